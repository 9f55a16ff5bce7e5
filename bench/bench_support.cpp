#include "bench/bench_support.h"

#include <cstdint>

namespace {

std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace

host_frame make_line_art_frame(int w, int h, int seed) {
  host_frame frame(w, h);
  std::uint32_t random = static_cast<std::uint32_t>(seed) * 2654435761u + 1u;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      PIXEL p;
      p.r = static_cast<unsigned char>(160 + (x * 60) / (w > 1 ? w : 1));
      p.g = static_cast<unsigned char>(170 + (y * 50) / (h > 1 ? h : 1));
      p.b = static_cast<unsigned char>(200 - (x + y) % 40);
      const int noise = static_cast<int>(next_random(random) % 5) - 2;
      p.r = static_cast<unsigned char>(p.r + noise);
      frame.set_rgb(x, y, p);
    }
  }
  // Outlined circles and rectangles in dark ink, a few pixels wide, moving with the seed.
  const int shapes = 24;
  for (int s = 0; s < shapes; ++s) {
    const int cx = static_cast<int>(next_random(random) % static_cast<std::uint32_t>(w));
    const int cy = static_cast<int>(next_random(random) % static_cast<std::uint32_t>(h));
    const int radius = 20 + static_cast<int>(next_random(random) % 120);
    const int shift = seed * 3;
    for (int y = cy - radius - 2; y <= cy + radius + 2; ++y) {
      for (int x = cx - radius - 2 + shift; x <= cx + radius + 2 + shift; ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const int dx = x - cx - shift, dy = y - cy;
        const int d2 = dx * dx + dy * dy;
        const bool ring = (s % 2 == 0) ? (d2 >= (radius - 2) * (radius - 2) && d2 <= radius * radius)
                                       : ((dx * dx <= radius * radius && dy * dy <= radius * radius) &&
                                          (dx * dx >= (radius - 2) * (radius - 2) || dy * dy >= (radius - 2) * (radius - 2)));
        if (ring) frame.set_rgb(x, y, PIXEL{30, 25, 20});
      }
    }
  }
  return frame;
}
