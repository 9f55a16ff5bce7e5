// The thick-line thinning and the edge completion as their rules read: every line pixel of
// the scan area looks at its partners and lists the pixels between, on a plain w x h copy of
// the plane. The tests hold the stages to these on planes of every kind.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

struct reference_plane {
  int w, h;
  std::vector<unsigned char> pixels;
  unsigned char& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x]; }
  bool in_frame(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

inline void reference_set_listed(reference_plane& p, const std::vector<std::pair<int, int>>& listed, unsigned char v) {
  for (const auto& xy : listed) p.at(xy.first, xy.second) = v;
}

// Lists the pixels between each line pixel (x, y) of 0..last_x, 0..last_y and each partner
// at `steps` steps to the right, below, below left and below right.
inline void reference_list_gaps(reference_plane& p, int last_x, int last_y, int steps,
                                std::vector<std::pair<int, int>>& listed) {
  const int directions[4][2] = {{1, 0}, {0, 1}, {-1, 1}, {1, 1}};
  for (int y = 0; y <= last_y; ++y) {
    for (int x = 0; x <= last_x; ++x) {
      if (p.at(x, y) == 0) continue;
      for (const auto& d : directions) {
        const int px = x + steps * d[0], py = y + steps * d[1];
        if (!p.in_frame(px, py) || p.at(px, py) == 0) continue;
        for (int k = 1; k < steps; ++k) listed.emplace_back(x + k * d[0], y + k * d[1]);
      }
    }
  }
}

inline void reference_thin_thick_lines(reference_plane& p) {
  std::vector<std::pair<int, int>> listed;
  // Runs along rows over columns 0..w-2 and along columns over rows 0..h-2.
  for (int y = 0; y < p.h; ++y) {
    int start = 0;
    for (int x = 1; x <= p.w - 2; ++x) {
      if (p.at(x, y) == p.at(start, y)) continue;
      if (p.at(start, y) != 0 && x - start >= 5) {
        listed.emplace_back(start, y);
        listed.emplace_back(x - 1, y);
      }
      start = x;
    }
  }
  for (int x = 0; x < p.w; ++x) {
    int start = 0;
    for (int y = 1; y <= p.h - 2; ++y) {
      if (p.at(x, y) == p.at(x, start)) continue;
      if (p.at(x, start) != 0 && y - start >= 5) {
        listed.emplace_back(x, start);
        listed.emplace_back(x, y - 1);
      }
      start = y;
    }
  }
  reference_set_listed(p, listed, 0);
  listed.clear();
  reference_list_gaps(p, p.w - 3, p.h - 3, 2, listed);
  reference_set_listed(p, listed, 1);
}

inline void reference_complete_edges(reference_plane& p, int mode) {
  if (p.w <= 4 || p.h <= 4) return;
  std::vector<std::pair<int, int>> listed;
  reference_list_gaps(p, p.w - 5, p.h - 5, 2, listed);
  if (mode != 1) reference_list_gaps(p, p.w - 5, p.h - 5, 3, listed);
  reference_set_listed(p, listed, 1);
}
