// Helpers of the fill tests: fill-point records and patterns that pile up pending seeds.
#pragma once

#include <cstdint>

#include "correction/correction_store.h"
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
