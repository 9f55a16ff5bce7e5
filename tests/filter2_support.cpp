/*
 * Draws repeatable test pictures, and sets or counts threads for the tests of the worker pool. A
 * cel takes all its randomness from one seeded generator in a fixed order, so equal arguments give
 * equal bytes. The thread helpers go through an environment variable and the kernel's task list;
 * on Windows the setter does nothing and the count is -1.
 */
#include "tests/filter2_support.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

struct lcg {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest 8 are dropped.
    return state >> 8;
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

}  // namespace

rgba_image make_cel(int w, int h, std::uint32_t seed, int frame) {
  rgba_image image(w, h);
  lcg random{seed * 2654435761u + 17};
  const filter2::PixelRGBA paper{static_cast<std::uint8_t>(200 + random.below(55)),
                                 static_cast<std::uint8_t>(200 + random.below(55)),
                                 static_cast<std::uint8_t>(200 + random.below(55)), 255};
  for (auto& p : image.pixels) p = paper;
  const int shapes = 3 + random.below(6);
  for (int s = 0; s < shapes; ++s) {
    // The frame is added after the draw, so the sequence stays the same and shapes only drift: per
    // frame, shape 0 moves by (-1, 0), shape 1 by (0, 1) and shape 2 by (1, -1).
    const int cx = random.below(w) + frame * (s % 3 - 1);
    const int cy = random.below(h) + frame * ((s + 1) % 3 - 1);
    const int r = 2 + random.below(w < h ? w / 3 + 1 : h / 3 + 1);
    const filter2::PixelRGBA fill{static_cast<std::uint8_t>(random.below(256)), static_cast<std::uint8_t>(random.below(256)),
                                  static_cast<std::uint8_t>(random.below(256)), 255};
    const bool round = random.below(2) == 0;
    for (int y = cy - r - 2; y <= cy + r + 2; ++y) {
      if (y < 0 || y >= h) continue;
      for (int x = cx - r - 2; x <= cx + r + 2; ++x) {
        if (x < 0 || x >= w) continue;
        const int dx = x - cx, dy = y - cy;
        // Squared distance, for squares the larger axis alone. With r = 5, an offset of 5 along
        // one axis is fill, 6 and 7 are outline, and 8 is untouched.
        const int d = round ? dx * dx + dy * dy : (dx * dx > dy * dy ? dx * dx : dy * dy);
        if (d <= r * r) image.at(x, y) = fill;
        else if (d <= (r + 2) * (r + 2)) image.at(x, y) = filter2::PixelRGBA{20, 16, 24, 255};
      }
    }
  }
  for (auto& p : image.pixels) {
    const int grain = random.below(7) - 3;
    auto add = [&](std::uint8_t& c) { c = static_cast<std::uint8_t>(c + grain < 0 ? 0 : (c + grain > 255 ? 255 : c + grain)); };
    add(p.r), add(p.g), add(p.b);
    p.a = static_cast<std::uint8_t>(random.below(256));
  }
  return image;
}

void draw_dark_row(rgba_image& image, int x0, int x1, int y) {
  // Only the right and bottom edges are clipped, so x0 and y must not be negative.
  for (int yy = y; yy < y + 2 && yy < image.h; ++yy)
    for (int x = x0; x <= x1 && x < image.w; ++x) image.at(x, yy) = filter2::PixelRGBA{0, 0, 0, 255};
}

void set_pool_workers(int workers) {
#if defined(_WIN32)
  (void)workers;
#else
  if (workers < 0) unsetenv("FM2_FILTER2_WORKERS");
  else setenv("FM2_FILTER2_WORKERS", std::to_string(workers).c_str(), 1);
#endif
}

int process_thread_count() {
#if defined(_WIN32)
  return -1;
#else
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.is_directory() ? 1 : 0;
  return count;
#endif
}

int settled_thread_count(int expected) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int count = process_thread_count();
  // An unknown count of -1 ends the wait at once.
  while (count != expected && count >= 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = process_thread_count();
  }
  return count;
}
