// Helpers of the fill tests: fill-point records and patterns that pile up pending seeds.
#pragma once

#include <cstdint>

#include "plugin/correction_store.h"
#include "plugin/work_buffers.h"
#include "tests/correction_support.h"

// Appends a record to the correction log as a dab would, and returns it.
inline correction_record& add_record(int x, int y, int frame, int duration, int pen_code = 1) {
  return append_record(frame, duration, pen_code, x, y);
}

// Even rows are open rows of `open`; odd rows are combs whose teeth (even x) are `open` and
// whose gaps (odd x) are `wall`. A depth-first span walk from row 0 leaves about one pending
// seed per tooth for every open row it crosses, so on a wide frame the pending seeds pass any
// fixed limit long before the last row.
inline void set_comb(int w, int h, unsigned char open, unsigned char wall) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool gap = (y % 2 == 1) && (x % 2 == 1);
      mask_plane[plane_index(x, y)] = gap ? wall : open;
    }
  }
}

inline int count_in_frame(const unsigned char* plane, int w, int h, unsigned char value) {
  int count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) count += plane[plane_index(x, y)] == value ? 1 : 0;
  return count;
}

// A thin serpentine across a frame 2000 pixels wide: row 0 from column 1, the other rows from
// column 0 to the last column, joined by single pixels alternately in the last column and in
// column 0. Only the ends of the path start traces, and both trace the whole contour: every
// pixel twice, the far end and each of the 14 corners once, the start again at the close, so
// the contour has 2 x (pixels in rows) - 1 points, one more with a tail pixel turning down
// from the last row's free end.
struct serpentine {
  static constexpr int w = 2000;
  static constexpr int rows_count = 8;
  static constexpr int top = 2;
  static constexpr int h = top + 2 * rows_count + 2;

  static void draw(int last_row_length, bool tail) {
    for (int i = 0; i < rows_count; ++i) {
      const int y = top + 2 * i;
      const bool last = i == rows_count - 1;
      const int left = i == 0 ? 1 : last ? w - last_row_length : 0;
      for (int x = left; x < w; ++x) mask_plane[plane_index(x, y)] = 1;
      if (!last) mask_plane[plane_index(i % 2 == 0 ? w - 1 : 0, y + 1)] = 1;
      if (last && tail) mask_plane[plane_index(left, y + 1)] = 1;
    }
  }
};
