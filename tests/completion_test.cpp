/*
 * Checks how gaps between line pixels are closed in the line plane. A hand-made case loads its
 * pixels, runs the completion over the frame and compares the result with the expected pixels,
 * then checks that the plane outside the frame is untouched. Random and checkerboard planes are
 * compared with a reference implementation instead. The work buffers are prepared by the fixture
 * before a plane is loaded.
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

// A rectangle is given as left, top, right, bottom with both ends included, so {3, 3, 5, 3} is the
// three pixels from (3, 3) to (5, 3).
struct completion_case {
  const char* name;
  int w, h, mode;
  std::vector<pixel_rect> before;
  std::vector<pixel_rect> after;
};

class Completion : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }

  void check(const completion_case& c) {
    SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(c.mode));
    load_line_frame(c.w, c.h, line_rows(c.w, c.h, c.before));
    complete_edges(plugin_frame_context(), c.w, c.h, c.mode);
    EXPECT_EQ(frame_rows(c.w, c.h), line_rows(c.w, c.h, c.after));
    EXPECT_TRUE(outside_untouched(c.w, c.h));
  }
};

// A gap is one 0 between two set pixels on a row, column or diagonal. Both ends must have been set
// in the loaded plane: with (2, 2), (4, 2) and (3, 4), the pixel (3, 2) is filled, but (3, 3)
// between it and (3, 4) stays open.
TEST_F(Completion, ModeOneFillsGapsOfOnePixel) {
  const completion_case cases[] = {
      {"horizontal", 20, 20, 1, {pixel_at(3, 3), pixel_at(5, 3)}, {{3, 3, 5, 3}}},
      {"vertical", 20, 20, 1, {pixel_at(3, 3), pixel_at(3, 5)}, {{3, 3, 3, 5}}},
      {"diagonal", 20, 20, 1, {pixel_at(3, 3), pixel_at(5, 5)}, {pixel_at(3, 3), pixel_at(4, 4), pixel_at(5, 5)}},
      {"anti-diagonal", 20, 20, 1, {pixel_at(6, 2), pixel_at(4, 4)}, {pixel_at(6, 2), pixel_at(5, 3), pixel_at(4, 4)}},
      {"gap of two stays open", 20, 20, 1, {pixel_at(3, 3), pixel_at(6, 3)}, {pixel_at(3, 3), pixel_at(6, 3)}},
      {"filled gaps make no new pairs", 20, 20, 1, {pixel_at(2, 2), pixel_at(4, 2), pixel_at(3, 4)},
       {{2, 2, 4, 2}, pixel_at(3, 4)}},
      {"empty plane", 20, 20, 1, {}, {}},
  };
  for (const completion_case& c : cases) check(c);
}

// A gap may span one or two pixels here, and pixels already set inside it do no harm. Modes 0 and
// 3 give the same result, so of the modes tried only 1 is limited to a single pixel.
TEST_F(Completion, ModeTwoAlsoFillsGapsOfTwoPixels) {
  const completion_case cases[] = {
      {"horizontal", 20, 20, 2, {pixel_at(3, 3), pixel_at(6, 3)}, {{3, 3, 6, 3}}},
      {"vertical", 20, 20, 2, {pixel_at(3, 3), pixel_at(3, 6)}, {{3, 3, 3, 6}}},
      {"diagonal", 20, 20, 2, {pixel_at(3, 3), pixel_at(6, 6)},
       {pixel_at(3, 3), pixel_at(4, 4), pixel_at(5, 5), pixel_at(6, 6)}},
      {"anti-diagonal", 20, 20, 2, {pixel_at(6, 2), pixel_at(3, 5)},
       {pixel_at(6, 2), pixel_at(5, 3), pixel_at(4, 4), pixel_at(3, 5)}},
      {"gap of one", 20, 20, 2, {pixel_at(3, 3), pixel_at(5, 3)}, {{3, 3, 5, 3}}},
      {"middle pixel already set", 20, 20, 2, {pixel_at(3, 3), pixel_at(4, 3), pixel_at(6, 3)}, {{3, 3, 6, 3}}},
      {"both middle pixels already set", 20, 20, 2, {{3, 3, 6, 3}}, {{3, 3, 6, 3}}},
      {"gap of three stays open", 20, 20, 2, {pixel_at(3, 3), pixel_at(7, 3)}, {pixel_at(3, 3), pixel_at(7, 3)}},
      {"mode 3 acts as mode 2", 20, 20, 3, {pixel_at(3, 3), pixel_at(6, 3)}, {{3, 3, 6, 3}}},
      {"mode 0 acts as mode 2", 20, 20, 0, {pixel_at(3, 3), pixel_at(3, 6)}, {{3, 3, 3, 6}}},
      {"empty plane", 20, 20, 2, {}, {}},
  };
  for (const completion_case& c : cases) check(c);
}

// The scanned end of a pair must lie in columns 0..w-5 and rows 0..h-5.
TEST_F(Completion, PairsStartingInTheLastFourRowsOrColumnsStayOpen) {
  // The scanned end is the left one on a row, the upper one on a column and the upper right one on
  // an anti-diagonal. With w = 10 its last column is 5: (5, 3) and (7, 3) are joined, (6, 3) and
  // (8, 3) are not. The far end may lie in the last four columns or rows.
  const completion_case cases[] = {
      {"from column w-5", 10, 10, 1, {pixel_at(5, 3), pixel_at(7, 3)}, {{5, 3, 7, 3}}},
      {"from column w-4", 10, 10, 1, {pixel_at(6, 3), pixel_at(8, 3)}, {pixel_at(6, 3), pixel_at(8, 3)}},
      {"from row h-5", 10, 10, 1, {pixel_at(3, 5), pixel_at(3, 7)}, {{3, 5, 3, 7}}},
      {"from row h-4", 10, 10, 1, {pixel_at(3, 6), pixel_at(3, 8)}, {pixel_at(3, 6), pixel_at(3, 8)}},
      {"anti-diagonal from column w-5", 10, 10, 1, {pixel_at(5, 3), pixel_at(3, 5)},
       {pixel_at(5, 3), pixel_at(4, 4), pixel_at(3, 5)}},
      {"anti-diagonal from column w-4", 10, 10, 1, {pixel_at(6, 3), pixel_at(4, 5)}, {pixel_at(6, 3), pixel_at(4, 5)}},
      {"two-pixel gap from column w-5", 10, 10, 2, {pixel_at(5, 3), pixel_at(8, 3)}, {{5, 3, 8, 3}}},
      {"two-pixel gap from column w-4", 10, 10, 2, {pixel_at(6, 3), pixel_at(9, 3)}, {pixel_at(6, 3), pixel_at(9, 3)}},
      {"two-pixel gap from row h-5", 10, 10, 2, {pixel_at(3, 5), pixel_at(3, 8)}, {{3, 5, 3, 8}}},
      {"two-pixel gap from row h-4", 10, 10, 2, {pixel_at(3, 6), pixel_at(3, 9)}, {pixel_at(3, 6), pixel_at(3, 9)}},
      {"two-pixel anti-diagonal needs column 3", 10, 10, 2, {pixel_at(3, 1), pixel_at(0, 4)},
       {pixel_at(3, 1), pixel_at(2, 2), pixel_at(1, 3), pixel_at(0, 4)}},
  };
  for (const completion_case& c : cases) check(c);
}

TEST_F(Completion, NarrowAndLowFramesChangeOnlyFromFivePixelsUp) {
  // For a width of 4, w - 5 is negative and no pair can start; at width 5 only column 0 is left,
  // which is why the pair from column 1 stays open.
  const completion_case cases[] = {
      {"4 wide", 4, 10, 2, {pixel_at(0, 3), pixel_at(2, 3), pixel_at(0, 5), pixel_at(0, 7)},
       {pixel_at(0, 3), pixel_at(2, 3), pixel_at(0, 5), pixel_at(0, 7)}},
      {"4 high", 10, 4, 2, {pixel_at(3, 0), pixel_at(5, 0), pixel_at(3, 2)}, {pixel_at(3, 0), pixel_at(5, 0), pixel_at(3, 2)}},
      {"5 wide", 5, 10, 1, {pixel_at(0, 3), pixel_at(2, 3)}, {{0, 3, 2, 3}}},
      {"5 wide, pair from column 1", 5, 10, 1, {pixel_at(1, 3), pixel_at(3, 3)}, {pixel_at(1, 3), pixel_at(3, 3)}},
  };
  for (const completion_case& c : cases) check(c);
}

TEST_F(Completion, MatchesTheRulesOnRandomPlanes) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(5);
  const int sizes[][2] = {{1, 1}, {4, 4}, {4, 9}, {9, 4}, {5, 5}, {5, 10}, {6, 6}, {7, 12}, {13, 8}, {33, 21}};
  for (int mode : {1, 2}) {
    for (const auto& size : sizes) {
      for (double density : {0.1, 0.3, 0.6, 0.9}) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                     " density " + std::to_string(density));
        for (int round = 0; round < 4; ++round) {
          reference_plane expected = random_plane(size[0], size[1], density, random);
          // The plane is loaded before the reference runs, because the reference changes expected
          // in place.
          load_reference_plane(expected);
          complete_edges(plugin_frame_context(), expected.w, expected.h, mode);
          reference_complete_edges(expected, mode);
          ASSERT_TRUE(plane_matches(expected));
        }
      }
    }
  }
}

TEST_F(Completion, FullSizeDensePlanesStayWithinThePositionList) {
  const int size = MAX_FRAME_SIZE;
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    // With no 0 in the plane there is nothing to fill, and the search over all its bytes shows
    // that none was cleared.
    std::memset(line_plane, 1, PLANE_BYTES);
    complete_edges(plugin_frame_context(), size, size, mode);
    EXPECT_EQ(std::memchr(line_plane, 0, PLANE_BYTES), nullptr);

    // Every 0 of a checkerboard lies in a gap, most of them in several.
    reference_plane expected = checkerboard_plane(size, size);
    load_reference_plane(expected);
    complete_edges(plugin_frame_context(), size, size, mode);
    reference_complete_edges(expected, mode);
    EXPECT_TRUE(plane_matches(expected));
  }
}

}  // namespace
