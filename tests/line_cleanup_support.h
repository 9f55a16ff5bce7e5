// Small frames of line art for the tests of the thick-line thinning and the edge completion.
#pragma once

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plugin/work_buffers.h"
#include "tests/line_cleanup_reference.h"

// Inclusive rectangle of line pixels; a single pixel is {x, y, x, y}.
struct pixel_rect {
  int x0, y0, x1, y1;
};

inline pixel_rect pixel_at(int x, int y) { return {x, y, x, y}; }

// The frame's rows as text, '1' for a line pixel.
inline std::vector<std::string> line_rows(int w, int h, const std::vector<pixel_rect>& rects) {
  std::vector<std::string> rows(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
  for (const pixel_rect& r : rects)
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x) rows[y][x] = '1';
  return rows;
}

// The pixels just outside the frame are line pixels: a stage that reads or writes them shows.
constexpr int OUTSIDE_MARGIN = 4;

inline void load_line_frame(int w, int h, const std::vector<std::string>& rows) {
  for (int y = 0; y < h + OUTSIDE_MARGIN; ++y) {
    unsigned char* row = line_plane + static_cast<std::size_t>(y) * PLANE_STRIDE;
    for (int x = 0; x < w + OUTSIDE_MARGIN; ++x) {
      row[x] = (x >= w || y >= h) ? 1 : (rows[y][x] != '.' ? 1 : 0);
    }
  }
}

inline bool outside_untouched(int w, int h) {
  for (int y = 0; y < h + OUTSIDE_MARGIN; ++y)
    for (int x = 0; x < w + OUTSIDE_MARGIN; ++x)
      if ((x >= w || y >= h) && line_plane[static_cast<std::size_t>(y) * PLANE_STRIDE + x] != 1) return false;
  return true;
}

inline std::vector<std::string> frame_rows(int w, int h) {
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) row += line_plane[static_cast<std::size_t>(y) * PLANE_STRIDE + x] ? '1' : '.';
    rows.push_back(row);
  }
  return rows;
}

inline reference_plane random_plane(int w, int h, double density, std::mt19937& random) {
  reference_plane p{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w) * h)};
  std::bernoulli_distribution is_line(density);
  for (auto& v : p.pixels) v = is_line(random) ? 1 : 0;
  return p;
}

inline void load_reference_plane(const reference_plane& p) {
  for (int y = 0; y < p.h; ++y)
    std::memcpy(line_plane + static_cast<std::size_t>(y) * PLANE_STRIDE, &p.pixels[static_cast<std::size_t>(y) * p.w],
                static_cast<std::size_t>(p.w));
}

inline bool plane_matches(const reference_plane& p) {
  for (int y = 0; y < p.h; ++y)
    if (std::memcmp(line_plane + static_cast<std::size_t>(y) * PLANE_STRIDE, &p.pixels[static_cast<std::size_t>(y) * p.w],
                    static_cast<std::size_t>(p.w)) != 0)
      return false;
  return true;
}

inline reference_plane checkerboard_plane(int w, int h) {
  reference_plane p{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.at(x, y) = static_cast<unsigned char>((x + y) % 2);
  return p;
}
