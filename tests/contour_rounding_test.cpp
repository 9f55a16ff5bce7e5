/*
 * Checks how chords drawn across the contours of background regions cut sharp corners in the mask
 * plane. A test sets the mask, runs the rounding and then looks at two results: the mask, where
 * chords appear as new line pixels, and the fill plane, which holds 1 for visited background and 2
 * for chord pixels. The rounding writes to both shared planes, so the buffers are prepared again
 * for each case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fill/fill.h"
#include "plugin/work_buffers.h"
#include "tests/fill_support.h"
#include "tests/test_support.h"

namespace {

using rows = std::vector<std::string>;

// The strings of a case must all have the same length, since the first one gives the width of the
// frame.
struct contour_case {
  const char* name;
  rows before;
  rows after;
};

// In the square case the new pixels are (6, 3), (3, 6) and (6, 6). Cases with equal before and
// after pin down where the rounding must add nothing.
TEST(ContourRounding, CutsSharpCornersOfBackgroundRegionsOnly) {
  const contour_case cases[] = {
      {"a lone line pixel", {".....", ".....", "..1..", ".....", "....."}, {".....", ".....", "..1..", ".....", "....."}},
      {"A B C in a row: the one chord runs from A back to A",
       {".......", ".......", "..111..", ".......", "......."},
       {".......", ".......", "..111..", ".......", "......."}},
      {"a straight line across the frame",
       {"...1....", "...1....", "...1....", "...1....", "...1....", "...1...."},
       {"...1....", "...1....", "...1....", "...1....", "...1....", "...1...."}},
      {"a diagonal staircase",
       {"........", ".......1", "......11", ".....111", "....1111", "...11111", "..111111", ".1111111"},
       {"........", ".......1", "......11", ".....111", "....1111", "...11111", "..111111", ".1111111"}},
      {"a square: the chords of its outer contour cut three inner corners",
       {"..........", "..........", "..111111..", "..1....1..", "..1....1..", "..1....1..", "..1....1..",
        "..111111..", "..........", ".........."},
       {"..........", "..........", "..111111..", "..1...11..", "..1....1..", "..1....1..", "..11..11..",
        "..111111..", "..........", ".........."}},
      {"column 0 sealed off: column 1 starts no trace",
       {".1......", ".1......", ".1......", ".1......", ".111111.", ".1......", ".1......", ".1......"},
       {".1......", ".1......", ".1......", ".1......", ".111111.", ".1......", ".1......", ".1......"}},
      {"column 0 reached from below: traced from the second row on",
       {".1......", ".1......", ".1......", ".1......", ".111111.", ".1......", ".1......", "........"},
       {".1......", ".1......", ".11.....", ".111....", ".111111.", ".111....", ".1......", "........"}},
      {"a frame one pixel wide", {".", "1", "1", "."}, {".", "1", "1", "."}},
      {"a frame two pixels wide", {"..", "1.", ".1", "1.", "11", ".."}, {"..", "1.", ".1", "1.", "11", ".."}},
  };
  for (const contour_case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare_work_buffers();
    set_plane(mask_plane, c.before);
    const int w = static_cast<int>(c.before[0].size());
    const int h = static_cast<int>(c.before.size());
    std::memset(fill_plane, 7, static_cast<std::size_t>(h) * PLANE_STRIDE);  // marks of an earlier stage
    contour_rounding(plugin_frame_context(), w, h);
    EXPECT_EQ(plane_text(mask_plane, w, h), c.after);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (c.after[y][x] != c.before[y][x]) {
          EXPECT_EQ(fill_plane[plane_index(x, y)], 2) << x << "," << y;
        }
        // Only 0, 1 and 2 may be left, so a 7 still standing would show that the plane was not
        // cleared before use.
        EXPECT_LE(fill_plane[plane_index(x, y)], 2) << x << "," << y;
      }
  }
}

// A chord also runs over pixels that were line already, so the sides of the square carry a 2
// although the mask does not change there.
TEST(ContourRounding, MarksVisitedBackgroundAndChordPixels) {
  prepare_work_buffers();
  set_plane(mask_plane, {"..........", "..........", "..111111..", "..1....1..", "..1....1..", "..1....1..",
                         "..1....1..", "..111111..", "..........", ".........."});
  contour_rounding(plugin_frame_context(), 10, 10);
  // Both background regions were filled as visited; every chord pixel, the start points
  // included, carries mark 2; the inner corner at (3, 3) is reached by no chord.
  EXPECT_EQ(plane_text(fill_plane, 10, 10),
            (rows{"1111111111", "1111111111", "1122222211", "1121112211", "1121111211", "1121111211", "1122112211",
                  "1122222211", "1111111111", "1111111111"}));
}

// The limit is inclusive. A last row of 1001 pixels makes 15,000 in all and 2 * 15000 - 1 = 29999
// points; the tail adds one, and 30000 is still drawn, while 1002 pixels give 30001 and leave the
// mask as it was.
TEST(ContourRounding, ContourOverThirtyThousandPointsGetsNoChords) {
  // Rows before the last one hold 1999 + 6 x 2000 = 13,999 pixels.
  struct length_case {
    int last_row_length;
    bool tail;
    int points;
    bool drawn;
  };
  const length_case cases[] = {
      {1001, false, 29999, true}, {1001, true, 30000, true}, {1002, false, 30001, false}, {1400, true, 30798, false}};
  for (const length_case& c : cases) {
    SCOPED_TRACE(c.points);
    // Recomputes the points column from the row length and tail, so an edit to the table cannot
    // shift the tested limit unnoticed.
    ASSERT_EQ(2 * (13999 + c.last_row_length) - 1 + (c.tail ? 1 : 0), c.points);
    prepare_work_buffers();
    serpentine::draw(c.last_row_length, c.tail);
    const std::vector<unsigned char> before(mask_plane, mask_plane + PLANE_BYTES);
    contour_rounding(plugin_frame_context(), serpentine::w, serpentine::h);
    const bool changed = std::memcmp(before.data(), mask_plane, PLANE_BYTES) != 0;
    EXPECT_EQ(changed, c.drawn);
    // A contour over the limit must leave no chord marks either: it is dropped as a whole, not cut
    // short.
    EXPECT_EQ(count_in_frame(fill_plane, serpentine::w, serpentine::h, 2) > 0, c.drawn);
    if (c.drawn) {
      // The chords across each turn in the last column close the gap next to it.
      EXPECT_EQ(mask_plane[plane_index(serpentine::w - 3, serpentine::top + 1)], 1);
    }
  }
}

}  // namespace
