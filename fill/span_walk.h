// The span (scanline) walk shared by region_fill and island_fill: a depth-first 4-connected
// walk over mask_plane and fill_plane with an explicit stack of seeds.
#pragma once

#include <cstdint>

#include "fill/fill.h"
#include "plugin/work_buffers.h"

struct fill_seed {
  std::int32_t x;
  std::int32_t y;
};

// The limit is tested only before a seed is taken, so the seeds one span pushes land on top of
// up to FILL_STACK_ENTRIES - 1 pending ones: at most one per run of joining pixels in each of the
// two neighbouring rows, ceil(w / 2) per row, MAX_FRAME_SIZE in all.
constexpr int SPAN_SEED_OVERSHOOT = MAX_FRAME_SIZE;
constexpr int FILL_STACK_CAPACITY = FILL_STACK_ENTRIES + SPAN_SEED_OVERSHOOT;

// Walks the 4-connected pixels around (x, y) for which joins(offset) holds, in spans from
// their left end, calling visit(offset) once for each; visit must set the pixel's visit mark in
// marks (fill_plane) so that joins no longer holds for it, and joins(offset) must include
// marks[offset] == 0. Stops early, leaving the rest unvisited, when FILL_STACK_ENTRIES or more
// seeds are pending.
template <typename Joins, typename Visit>
void walk_spans(fill_seed* stack, int x, int y, int w, int h, const unsigned char* marks, Joins joins, Visit visit) {
  int pending = 0;
  stack[pending++] = {x, y};
  while (pending > 0 && pending < FILL_STACK_ENTRIES) {
    const fill_seed seed = stack[--pending];
    const int row = plane_index(0, seed.y);
    if (marks[row + seed.x] != 0) continue;
    int cx = seed.x;
    while (cx > 0 && joins(row + cx - 1)) --cx;

    const bool has_above = seed.y > 0;
    const bool has_below = seed.y < h - 1;
    const int above = row - PLANE_STRIDE;
    const int below = row + PLANE_STRIDE;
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
