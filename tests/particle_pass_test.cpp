/*
 * Draws small pictures into the shared line_plane, runs remove_isolated_particles on them in place
 * and compares the result as text. A pixel toggles when at least three of its four diagonal
 * neighbours differ from it. Only columns 0..w-2 and rows 0..h-2 are centres that may change,
 * which explains the pixels left over at the right and bottom edges.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pipeline/line_art.h"
#include "plugin/work_buffers.h"
#include "tests/test_support.h"

namespace {

// Both pictures must be 7 wide and 5 high, the size the loop passes to the pass and to plane_text.
struct particle_case {
  const char* name;
  std::vector<std::string> before;
  std::vector<std::string> after;
};

class ParticlePass : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }
};

// In the diagonal line, (0, 0) has one set diagonal and three unset ones, so it is cleared, while
// (1, 1) has two of each and stays. In the last case (0, 1) has two set diagonals inside the frame
// and two outside; were the outside ones taken as set, it would become a line pixel.
TEST_F(ParticlePass, TogglesPixelsThatDisagreeWithThreeOfTheirFourDiagonals) {
  const particle_case cases[] = {
      {"lone pixel is cleared",
       {".......", ".......", "...1...", ".......", "......."},
       {".......", ".......", ".......", ".......", "......."}},
      {"hole among four set diagonals is set",
       {".......", "..1.1..", ".......", "..1.1..", "......."},
       {".......", ".......", "...1...", ".......", "......."}},
      {"three set diagonals are enough",
       {".......", "..1.1..", ".......", "..1....", "......."},
       {".......", ".......", "...1...", ".......", "......."}},
      {"two set diagonals are not",
       {".......", "..1.1..", ".......", ".......", "......."},
       {".......", ".......", ".......", ".......", "......."}},
      {"horizontal line is cleared where its pixels are centres",
       {".......", ".......", "1111111", ".......", "......."},
       {".......", ".......", "......1", ".......", "......."}},
      {"vertical line is cleared where its pixels are centres",
       {"..1....", "..1....", "..1....", "..1....", "..1...."},
       {".......", ".......", ".......", ".......", "..1...."}},
      {"diagonal line keeps its inner pixels",
       {"1......", ".1.....", "..1....", "...1...", "....1.."},
       {".......", ".1.....", "..1....", "...1...", "....1.."}},
      {"direct neighbours do not count",
       {".......", "...1...", "..111..", "...1...", "......."},
       {".......", "...1...", "..1.1..", "...1...", "......."}},
      {"diagonals outside the frame count as unset",
       {".1.....", ".......", ".1.....", ".......", "......."},
       {".......", ".......", ".......", ".......", "......."}},
  };
  for (const particle_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pass rewrites the plane in place, so the result of the previous case has to be wiped
    // first.
    std::memset(line_plane, 0, PLANE_BYTES);
    set_plane(line_plane, c.before);
    remove_isolated_particles(plugin_frame_context(), 7, 5);
    EXPECT_EQ(plane_text(line_plane, 7, 5), c.after);
  }
}

// (1, 1), (3, 1) and (1, 3) are lone pixels and are cleared; (2, 2) still becomes set since
// its three diagonals were set before the pass.
TEST_F(ParticlePass, DecidesEveryPixelOnThePlaneAsItWasBeforeThePass) {
  set_plane(line_plane, {".....", ".1.1.", ".....", ".1...", "....."});
  remove_isolated_particles(plugin_frame_context(), 5, 5);
  EXPECT_EQ(plane_text(line_plane, 5, 5), (std::vector<std::string>{".....", ".....", "..1..", ".....", "....."}));
}

// With h = 1 or w = 1 the range of centres is empty, so even lone pixels survive. The 9 x 1 run is
// compared over two rows to show that the row below the frame is left alone as well.
TEST_F(ParticlePass, FramesOfOneRowOrOneColumnHaveNoCentres) {
  set_plane(line_plane, {"1.1.1...1", "111111111"});
  remove_isolated_particles(plugin_frame_context(), 9, 1);
  remove_isolated_particles(plugin_frame_context(), 1, 2);
  EXPECT_EQ(plane_text(line_plane, 9, 2), (std::vector<std::string>{"1.1.1...1", "111111111"}));
  std::memset(line_plane, 0, PLANE_BYTES);
  set_plane(line_plane, {"1.", "..", "1.", ".."});
  remove_isolated_particles(plugin_frame_context(), 1, 4);
  EXPECT_EQ(plane_text(line_plane, 2, 4), (std::vector<std::string>{"1.", "..", "1.", ".."}));
}

// If the last row did not count as neighbours, (3, 3) would have four unset diagonals and be
// cleared. If it held centres, (2, 4) and (4, 4) would go, each having (3, 3) as its only set
// diagonal.
TEST_F(ParticlePass, LastRowAndLastColumnAreNeverCentresButCountAsNeighbours) {
  set_plane(line_plane, {".....", ".....", ".....", "...1.", "..1.1"});
  remove_isolated_particles(plugin_frame_context(), 5, 5);
  // (3, 3) has two set diagonals in the last row: it stays; the last row is never touched.
  EXPECT_EQ(plane_text(line_plane, 5, 5), (std::vector<std::string>{".....", ".....", ".....", "...1.", "..1.1"}));
}

}  // namespace
