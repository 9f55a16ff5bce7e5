// The plain reference of grow_fills: path lengths relaxed over the whole frame until nothing
// shorter is found, then every line pixel within reach filled.
#include "fill/grow_fills.h"

#include "fill/grow_fills_steps.h"

namespace {

// The path length held by a pixel, or GROW_UNREACHED: 0 on a fill, the length of a grown
// pixel, nothing for background and unreached line pixels.
int length_at(const unsigned char* mask, int stride, int w, int h, int x, int y) {
  if (x < 0 || y < 0 || x >= w || y >= h) return GROW_UNREACHED;
  const unsigned char value = mask[y * stride + x];
  if (value == 2) return 0;
  if (is_grown_code(value)) return grown_length(value);
  return GROW_UNREACHED;
}

}  // namespace

void grow_fills_reference(unsigned char* mask, int stride, int w, int h, int reach) {
  if (reach <= 0) return;
  const int longest = grow_length_limit(reach);
  bool shortened = true;
  while (shortened) {
    shortened = false;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        unsigned char& pixel = mask[y * stride + x];
        if (pixel != 1 && !is_grown_code(pixel)) continue;
        int best = pixel == 1 ? GROW_UNREACHED : grown_length(pixel);
        for (const grow_step& step : GROW_STEPS) {
          const int from = length_at(mask, stride, w, h, x + step.dx, y + step.dy);
          if (from != GROW_UNREACHED && from + step.length < best) best = from + step.length;
        }
        if (best <= longest && (pixel == 1 || best < grown_length(pixel))) {
          pixel = grown_code(best);
          shortened = true;
        }
      }
    }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char& pixel = mask[y * stride + x];
      if (is_grown_code(pixel)) pixel = 2;
    }
}
