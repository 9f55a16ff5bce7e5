#include "lines/line_detection_tuned.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pipeline/row_bands.h"

namespace {

// Each row keeps column -1 (a copy of column 0) before column 0.
constexpr int ROW_VALUES = LARGEST_FRAME_SIZE + 2;

// Lightness and the chroma of the pixels' blocks of three consecutive rows, by row number mod 3.
struct colour_rows {
  std::int16_t lightness[3][ROW_VALUES];
  std::int16_t blue[3][ROW_VALUES];
  std::int16_t red[3][ROW_VALUES];
};

inline int lightness_of(const unsigned char* bgr) { return (77 * bgr[2] + 150 * bgr[1] + 29 * bgr[0]) >> 6; }

void load_row(const frame_context& ctx, colour_rows& rows, int y, int w, int h) {
  const int slot = y % 3;
  std::int16_t* lightness = rows.lightness[slot] + 1;
  std::int16_t* blue = rows.blue[slot] + 1;
  std::int16_t* red = rows.red[slot] + 1;
  const unsigned char* top = ctx.rgb_row(y & ~1);
  const unsigned char* bottom = ctx.rgb_row((y | 1) < h ? (y | 1) : (y & ~1));
  const unsigned char* own = ctx.rgb_row(y);
  for (int x = 0; x < w; ++x) lightness[x] = static_cast<std::int16_t>(lightness_of(own + 3 * x));
  for (int x = 0; x < w; x += 2) {
    const int x1 = x + 1 < w ? x + 1 : x;
    const unsigned char* p[4] = {top + 3 * x, top + 3 * x1, bottom + 3 * x, bottom + 3 * x1};
    int b = 0, r = 0;
    for (const unsigned char* q : p) {
      const int l = lightness_of(q);
      b += 4 * q[0] - l;
      r += 4 * q[2] - l;
    }
    blue[x] = static_cast<std::int16_t>((b + 2) >> 2);
    red[x] = static_cast<std::int16_t>((r + 2) >> 2);
    if (x + 1 < w) blue[x + 1] = blue[x], red[x + 1] = red[x];
  }
  lightness[-1] = lightness[0];
  blue[-1] = blue[0];
  red[-1] = red[0];
}

inline int sobel_x(const std::int16_t* up, const std::int16_t* mid, const std::int16_t* down, int x) {
  return (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
}
inline int sobel_y(const std::int16_t* up, const std::int16_t* down, int x) {
  return (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
}
inline unsigned squares(int gx, int gy) { return static_cast<unsigned>(gx * gx) + static_cast<unsigned>(gy * gy); }

struct strength_job {
  const frame_context* ctx;
  int w;
  int h;
  line_detection_tuning tuning;
};

void strength_band(int first_row, int end_row, void* context) {
  const strength_job& job = *static_cast<const strength_job*>(context);
  const frame_context& ctx = *job.ctx;
  const int w = job.w, h = job.h;
  const unsigned weight = static_cast<unsigned>(job.tuning.chroma_weight);
  const float gain = job.tuning.gain;
  colour_rows rows;
  if (first_row > 0) load_row(ctx, rows, first_row - 1, w, h);
  load_row(ctx, rows, first_row, w, h);
  for (int y = first_row; y < end_row; ++y) {
    if (y + 1 < h) load_row(ctx, rows, y + 1, w, h);
    const int up = (y > 0 ? y - 1 : y) % 3, mid = y % 3, down = (y + 1 < h ? y + 1 : y) % 3;
    const std::int16_t* l[3] = {rows.lightness[up] + 1, rows.lightness[mid] + 1, rows.lightness[down] + 1};
    const std::int16_t* b[3] = {rows.blue[up] + 1, rows.blue[mid] + 1, rows.blue[down] + 1};
    const std::int16_t* r[3] = {rows.red[up] + 1, rows.red[mid] + 1, rows.red[down] + 1};
    unsigned char* out = ctx.row_of(ctx.edge_plane, y);
    unsigned char* directions = ctx.row_of(ctx.edge_work_plane, y);
    // The strengths first, in a loop of its own that the compiler vectorises.
    for (int x = 0; x < w - 1; ++x) {
      const unsigned chroma = squares(sobel_x(b[0], b[1], b[2], x), sobel_y(b[0], b[2], x)) +
                              squares(sobel_x(r[0], r[1], r[2], x), sobel_y(r[0], r[2], x));
      const unsigned sum = squares(sobel_x(l[0], l[1], l[2], x), sobel_y(l[0], l[2], x)) + (chroma >> 4) * weight;
      const float strength = std::sqrt(static_cast<float>(sum)) * gain;
      out[x] = strength < 255.0f ? static_cast<unsigned char>(static_cast<int>(strength)) : 255;
    }
    out[w - 1] = out[w - 2];
    // A pixel of strength 0 is never weak: its direction is left 0, as the plain path leaves it.
    for (int x = 0; x < w - 1; ++x) {
      if (out[x] == 0) {
        directions[x] = 0;
        continue;
      }
      const int lx = sobel_x(l[0], l[1], l[2], x), ly = sobel_y(l[0], l[2], x);
      const int bx = sobel_x(b[0], b[1], b[2], x), by = sobel_y(b[0], b[2], x);
      const int rx = sobel_x(r[0], r[1], r[2], x), ry = sobel_y(r[0], r[2], x);
      const unsigned sl = squares(lx, ly), sb = (squares(bx, by) >> 4) * weight, sr = (squares(rx, ry) >> 4) * weight;
      directions[x] = sl >= sb && sl >= sr ? gradient_direction(lx, ly)
                                           : (sb >= sr ? gradient_direction(bx, by) : gradient_direction(rx, ry));
    }
    directions[w - 1] = directions[w - 2];
  }
}

}  // namespace

bool build_line_strength_tuned(frame_context& ctx, int w, int h, const line_detection_tuning& tuning) {
  if (w < 2 || h < 1 || w > LARGEST_FRAME_SIZE || h > LARGEST_FRAME_SIZE) return false;
  strength_job job{&ctx, w, h, tuning};
  run_row_bands(ctx, h, strength_band, &job);
  return true;
}
