// The span (scanline) walk shared by region_fill and island_fill: a depth-first 4-connected
// walk over mask_plane and fill_plane with an explicit stack of seeds.
#pragma once

#include <cstdint>

#include "fill/fill.h"

// Walks the 4-connected pixels around (x, y) for which joins(offset) holds, in spans from their
// left end, calling visit(offset) once for each; visit must set the pixel's visit mark in marks
// (fill_plane) so that joins no longer holds for it, and joins(offset) must include
// marks[offset] == 0. Offsets are y * stride + x; the stack holds fill_stack_capacity(w) seeds
// or more. Stops early, leaving the rest unvisited, when FILL_STACK_ENTRIES or more seeds are
// pending.
template <typename Joins, typename Visit>
void walk_spans(fill_seed* stack, int stride, int x, int y, int w, int h, const unsigned char* marks, Joins joins,
                Visit visit) {
  int pending = 0;
  stack[pending++] = {x, y};
  while (pending > 0 && pending < FILL_STACK_ENTRIES) {
    const fill_seed seed = stack[--pending];
    const int row = seed.y * stride;
    if (marks[row + seed.x] != 0) continue;
    int cx = seed.x;
    while (cx > 0 && joins(row + cx - 1)) --cx;

    const bool has_above = seed.y > 0;
    const bool has_below = seed.y < h - 1;
    const int above = row - stride;
    const int below = row + stride;
    bool above_seeded = false;
    bool below_seeded = false;
    for (; cx < w && joins(row + cx); ++cx) {
      visit(row + cx);
      if (has_above) {
        if (!joins(above + cx)) {
          above_seeded = false;
        } else if (!above_seeded) {
          stack[pending++] = {cx, seed.y - 1};
          above_seeded = true;
        }
      }
      if (has_below) {
        if (!joins(below + cx)) {
          below_seeded = false;
        } else if (!below_seeded) {
          stack[pending++] = {cx, seed.y + 1};
          below_seeded = true;
        }
      }
    }
  }
}
