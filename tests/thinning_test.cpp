/*
 * Tests thin_thick_lines, which first takes the end pixels off long runs in line_plane and then
 * fills gaps of one pixel between line pixels. Hand-made cases load a frame, thin it and compare
 * the result, pinning down the run length, the frame edges and the order of the steps. The last
 * tests compare against reference_thin_thick_lines on random and full-size planes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lines/line_cleanup.h"
#include "plugin/work_buffers.h"
#include "tests/line_cleanup_support.h"
#include "tests/test_support.h"

namespace {

// A rectangle gives left, top, right and bottom, all inclusive: {2, 6, 8, 6} is the run of 7
// pixels from column 2 to column 8 in row 6.
struct thinning_case {
  const char* name;
  int w, h;
  std::vector<pixel_rect> before;
  std::vector<pixel_rect> after;
};

class Thinning : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }

  // Besides the frame itself, the bytes around it must come through unchanged, so that a scan
  // running over an edge is noticed.
  void check(const thinning_case& c) {
    SCOPED_TRACE(c.name);
    load_line_frame(c.w, c.h, line_rows(c.w, c.h, c.before));
    thin_thick_lines(plugin_frame_context(), c.w, c.h);
    EXPECT_EQ(frame_rows(c.w, c.h), line_rows(c.w, c.h, c.after));
    EXPECT_TRUE(outside_untouched(c.w, c.h));
  }
};

TEST_F(Thinning, RunsOfFiveOrMoreLoseBothEnds) {
  // A run is trimmed only if it ends before the last two positions along its own direction: at
  // width 12 one ending in column 9 loses both ends, one ending in column 10 keeps them. Across
  // its direction there is no such limit, so a horizontal run in the last row is still trimmed.
  // The 6 x 6 block loses columns 4 and 9 through its rows, and rows 4 and 9 through its columns.
  const thinning_case cases[] = {
      {"horizontal run of 7", 20, 20, {{2, 6, 8, 6}}, {{3, 6, 7, 6}}},
      {"horizontal run of 5", 20, 20, {{2, 6, 6, 6}}, {{3, 6, 5, 6}}},
      {"horizontal run of 4 stays", 20, 20, {{2, 6, 5, 6}}, {{2, 6, 5, 6}}},
      {"vertical run of 7", 20, 20, {{9, 2, 9, 8}}, {{9, 3, 9, 7}}},
      {"vertical run of 4 stays", 20, 20, {{9, 2, 9, 5}}, {{9, 2, 9, 5}}},
      {"6 x 6 block becomes 4 x 4", 20, 20, {{4, 4, 9, 9}}, {{5, 5, 8, 8}}},
      {"empty plane", 20, 20, {}, {}},
      {"run from column 0 closed before the end", 12, 5, {{0, 2, 9, 2}}, {{1, 2, 8, 2}}},
      {"run reaching column w-2 is still open", 12, 5, {{0, 2, 10, 2}}, {{0, 2, 10, 2}}},
      {"run reaching column w-1 is still open", 12, 5, {{0, 2, 11, 2}}, {{0, 2, 11, 2}}},
      {"run reaching row h-2 is still open", 10, 10, {{4, 3, 4, 8}}, {{4, 3, 4, 8}}},
      {"run reaching row h-1 is still open", 10, 10, {{4, 3, 4, 9}}, {{4, 3, 4, 9}}},
      {"run of 5 in the last row", 10, 10, {{1, 9, 5, 9}}, {{2, 9, 4, 9}}},
      {"run of 5 in the last column", 10, 10, {{9, 1, 9, 5}}, {{9, 2, 9, 4}}},
  };
  for (const thinning_case& c : cases) check(c);
}

TEST_F(Thinning, OnePixelGapsAreBridgedWhereTheirScannedEndLies) {
  // The last two rows and columns are left out even where the gap does not run towards them: at
  // height 10 a horizontal gap is filled in row 7 but not in row 8. An anti-diagonal gap is judged
  // by its upper right pixel, so (7, 3) and (5, 5) are joined through (6, 4).
  const thinning_case cases[] = {
      {"horizontal gap", 20, 20, {pixel_at(3, 3), pixel_at(5, 3)}, {{3, 3, 5, 3}}},
      {"vertical gap", 20, 20, {pixel_at(3, 3), pixel_at(3, 5)}, {{3, 3, 3, 5}}},
      {"diagonal gap", 20, 20, {pixel_at(3, 3), pixel_at(5, 5)}, {pixel_at(3, 3), pixel_at(4, 4), pixel_at(5, 5)}},
      {"anti-diagonal gap", 20, 20, {pixel_at(6, 2), pixel_at(4, 4)}, {pixel_at(6, 2), pixel_at(5, 3), pixel_at(4, 4)}},
      {"gap of two stays open", 20, 20, {pixel_at(3, 3), pixel_at(6, 3)}, {pixel_at(3, 3), pixel_at(6, 3)}},
      {"gap in row h-3", 10, 10, {pixel_at(3, 7), pixel_at(5, 7)}, {{3, 7, 5, 7}}},
      {"gap in row h-2 stays open", 10, 10, {pixel_at(3, 8), pixel_at(5, 8)}, {pixel_at(3, 8), pixel_at(5, 8)}},
      {"gap in column w-3", 10, 10, {pixel_at(7, 3), pixel_at(7, 5)}, {{7, 3, 7, 5}}},
      {"gap in column w-2 stays open", 10, 10, {pixel_at(8, 3), pixel_at(8, 5)}, {pixel_at(8, 3), pixel_at(8, 5)}},
      {"anti-diagonal from column w-3", 10, 10, {pixel_at(7, 3), pixel_at(5, 5)},
       {pixel_at(7, 3), pixel_at(6, 4), pixel_at(5, 5)}},
      {"anti-diagonal from column w-2 stays open", 10, 10, {pixel_at(8, 3), pixel_at(6, 5)},
       {pixel_at(8, 3), pixel_at(6, 5)}},
  };
  for (const thinning_case& c : cases) check(c);
}

TEST_F(Thinning, EachPassJudgesThePlaneAsThePreviousStepLeftIt) {
  // In the first case trimming widens the gap to two pixels, columns 1 and 2, which is too wide to
  // fill. In the second, (3, 3) would be filled if the new pixel (3, 2) counted as a line within
  // the same pass.
  const thinning_case cases[] = {
      // (2, 5) is removed as the end of the run before the gap to (0, 5) is judged.
      {"bridging sees the shortened run", 20, 20, {pixel_at(0, 5), {2, 5, 8, 5}}, {pixel_at(0, 5), {3, 5, 7, 5}}},
      // Filling (3, 2) does not make a new pair with (3, 4) in the same pass.
      {"filled gaps make no new pairs", 20, 20, {pixel_at(2, 2), pixel_at(4, 2), pixel_at(3, 4)},
       {{2, 2, 4, 2}, pixel_at(3, 4)}},
      // The row and the column both list the corner of an L; clearing it twice is harmless.
      // The shortened arms then bridge (4, 4) between (5, 3) and (3, 5).
      {"corner listed twice", 20, 20, {{3, 3, 9, 3}, {3, 3, 3, 9}}, {{4, 3, 8, 3}, {3, 4, 3, 8}, pixel_at(4, 4)}},
  };
  for (const thinning_case& c : cases) check(c);
}

TEST_F(Thinning, MatchesTheRulesOnRandomPlanes) {
  std::mt19937 random(11);
  // Several of these frames are narrower or lower than the margins of two and three pixels at the
  // far edges, so limits such as w - 3 drop to zero or below. No run of five fits in the smallest
  // ones.
  const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}, {4, 7}, {5, 5}, {6, 11}, {12, 12}, {31, 17}};
  for (const auto& size : sizes) {
    // Sparse planes give mostly gaps, dense ones mostly long runs.
    for (double density : {0.2, 0.5, 0.8, 0.95}) {
      SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " density " + std::to_string(density));
      for (int round = 0; round < 4; ++round) {
        // The generator is shared by all rounds, so each plane differs from the last, while the
        // fixed seed repeats the same series on every run.
        reference_plane expected = random_plane(size[0], size[1], density, random);
        // The plane is loaded before the reference thins expected in place; the other way round,
        // the tested code would start from an already thinned plane.
        load_reference_plane(expected);
        thin_thick_lines(plugin_frame_context(), expected.w, expected.h);
        reference_thin_thick_lines(expected);
        ASSERT_TRUE(plane_matches(expected));
      }
    }
  }
}

TEST_F(Thinning, FullSizeDensePlanesStayWithinThePositionList) {
  const int size = MAX_FRAME_SIZE;
  std::memset(line_plane, 1, PLANE_BYTES);
  thin_thick_lines(plugin_frame_context(), size, size);
  // Every run reaches the far edge and is still open there, so nothing is trimmed, and a full
  // plane has no gap to fill: no byte may become 0.
  EXPECT_EQ(std::memchr(line_plane, 0, PLANE_BYTES), nullptr);

  // Every 0 of a checkerboard lies in a gap.
  reference_plane expected = checkerboard_plane(size, size);
  load_reference_plane(expected);
  thin_thick_lines(plugin_frame_context(), size, size);
  reference_thin_thick_lines(expected);
  EXPECT_TRUE(plane_matches(expected));
}

}  // namespace
