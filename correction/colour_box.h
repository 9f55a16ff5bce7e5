// The box of colours that one picture pixel marks in the colour table, and the bit it marks them in.
#pragma once

#include "correction/painting.h"

struct colour_box {
  int low[3];   // per colour byte, inclusive, clamped into 0..255
  int high[3];  // inclusive; high < low leaves the box empty
  unsigned char bit;
};

constexpr int COLOUR_AREA_COUNT = 7;

// False when (x, y) is outside the picture (or there is no picture yet).
bool colour_box_of_pixel(const painting_context& ctx, int x, int y, int w, colour_box& box);

inline int colour_table_index(int c0, int c1, int c2) { return c0 << 16 | c1 << 8 | c2; }

// The footprint of a pen size; sizes outside 1..5 cover nothing.
inline const pen_footprint& footprint_of_pen(int pen_size) {
  return PEN_FOOTPRINTS[pen_size >= 1 && pen_size <= 5 ? pen_size : 0];
}
