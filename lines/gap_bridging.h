// Filling of short gaps between two line pixels, shared by the thick-line thinning and the
// edge completion.
#pragma once

#include "pipeline/frame_context.h"

// A pair whose two ends are both line pixels makes a gap pixel between them a line pixel.
// The offsets are relative to the gap pixel: the scanned end is the left end of a
// horizontal pair and the upper end of every other pair.
struct gap_rule {
  int scanned_dx, scanned_dy;
  int partner_dx, partner_dy;
};

// Sets to 1 every pixel of line_plane that lies in a gap of one of the rules whose scanned
// end is in columns 0..last_scanned_x and rows 0..last_scanned_y and whose partner is in the
// frame. All pairs are judged on the plane as it was on entry.
// With the context's schedule the rows are judged in bands, into fill_plane (its scratch), and
// set afterwards.
void bridge_gaps(frame_context& ctx, int w, int h, int last_scanned_x, int last_scanned_y, const gap_rule* rules, int rule_count);
// The plain path on the calling thread, the reference for the banded one: the same bytes.
void bridge_gaps_reference(frame_context& ctx, int w, int h, int last_scanned_x, int last_scanned_y, const gap_rule* rules,
                           int rule_count);

// One-pixel gaps: two steps apart in a row, a column or either diagonal.
constexpr gap_rule ONE_PIXEL_GAPS[] = {
    {-1, 0, +1, 0},   // (x+1, y) between (x, y) and (x+2, y)
    {0, -1, 0, +1},   // (x, y+1) between (x, y) and (x, y+2)
    {+1, -1, -1, +1}, // (x-1, y+1) between (x, y) and (x-2, y+2)
    {-1, -1, +1, +1}, // (x+1, y+1) between (x, y) and (x+2, y+2)
};

// Gaps of one pixel as above, and of two pixels: three steps apart, each of the two gap
// pixels with its own rule.
constexpr gap_rule ONE_AND_TWO_PIXEL_GAPS[] = {
    {-1, 0, +1, 0},   {0, -1, 0, +1},    {+1, -1, -1, +1}, {-1, -1, +1, +1},
    {-1, 0, +2, 0},   {-2, 0, +1, 0},    // (x+1, y), (x+2, y) between (x, y) and (x+3, y)
    {0, -1, 0, +2},   {0, -2, 0, +1},    // (x, y+1), (x, y+2) between (x, y) and (x, y+3)
    {+1, -1, -2, +2}, {+2, -2, -1, +1},  // (x-1, y+1), (x-2, y+2) between (x, y) and (x-3, y+3)
    {-1, -1, +2, +2}, {-2, -2, +1, +1},  // (x+1, y+1), (x+2, y+2) between (x, y) and (x+3, y+3)
};

constexpr int ONE_PIXEL_GAP_RULES = sizeof(ONE_PIXEL_GAPS) / sizeof(ONE_PIXEL_GAPS[0]);
constexpr int ONE_AND_TWO_PIXEL_GAP_RULES = sizeof(ONE_AND_TWO_PIXEL_GAPS) / sizeof(ONE_AND_TWO_PIXEL_GAPS[0]);
