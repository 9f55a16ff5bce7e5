#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fill/fill.h"
#include "plugin/work_buffers.h"
#include "tests/fill_support.h"
#include "tests/test_support.h"

namespace {

using rows = std::vector<std::string>;

class HoleFill : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }
};

struct hole_case {
  const char* name;
  rows before;
  int limit;
  rows after;
};

TEST_F(HoleFill, FillsUnfilledGroupsOfAtMostTheLimit) {
  const rows hole_of_12 = {"222222", "2..1.2", "21..12", "2...12", "222222"};
  const rows hole_of_12_filled = {"222222", "222222", "222222", "222222", "222222"};
  const hole_case cases[] = {
      {"a group of exactly the limit", hole_of_12, 12, hole_of_12_filled},
      {"one pixel over the limit", hole_of_12, 11, hole_of_12},
      {"groups bounded by the border",
       {"..2222", ".12..2", "222..2", "222222"},
       4,
       {"222222", "222222", "222222", "222222"}},
      {"a group of six at the border stays",
       {"..2222", "..2..2", "222..2", "222112"},
       5,
       {"222222", "222..2", "222..2", "222112"}},
      {"a line loop inside a filled area",
       {"2222222", "2111222", "21.1222", "2111222", "2222222"},
       9,
       {"2222222", "2222222", "2222222", "2222222", "2222222"}},
      {"a line loop one pixel too large", {"2222222", "2111222", "21.1222", "2111222", "2222222"}, 8,
       {"2222222", "2111222", "21.1222", "2111222", "2222222"}},
      {"corner-touching groups are counted apart",
       {"..2222", "..2222", "22...2", "22..12", "222222"},
       4,
       {"222222", "222222", "22...2", "22..12", "222222"}},
      {"each of them by itself",
       {"..2222", "..2222", "22..22", "22..22", "222222"},
       4,
       {"222222", "222222", "222222", "222222", "222222"}},
      {"a limit above every group", {"1..", ".2.", "..1"}, 9999, {"222", "222", "222"}},
  };
  for (const hole_case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare_work_buffers();
    set_plane(mask_plane, c.before);
    const int w = static_cast<int>(c.before[0].size());
    const int h = static_cast<int>(c.before.size());
    fill_islands(plugin_frame_context(), w, h, c.limit);
    EXPECT_EQ(plane_text(mask_plane, w, h), c.after);
    // Every unfilled pixel of the frame was walked; nothing beyond the frame was.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(fill_plane[plane_index(x, y)], c.before[y][x] == '2' ? 0 : 1);
    for (int y = 0; y <= h; ++y) EXPECT_EQ(mask_plane[plane_index(w, y)], 0);
    for (int x = 0; x <= w; ++x) EXPECT_EQ(mask_plane[plane_index(x, h)], 0);
  }
}

TEST_F(HoleFill, FrameWithoutFilledPixelsIsOneGroup) {
  struct frame_case {
    int size;
    bool filled;
  };
  for (const frame_case c : {frame_case{50, true}, frame_case{54, true}, frame_case{55, false}, frame_case{60, false}}) {
    SCOPED_TRACE(c.size);
    prepare_work_buffers();
    for (int i = 0; i < c.size; ++i) mask_plane[plane_index(i, i)] = 1;  // a diagonal line
    fill_islands(plugin_frame_context(), c.size, c.size, 3000);
    EXPECT_EQ(count_in_frame(mask_plane, c.size, c.size, 2), c.filled ? c.size * c.size : 0);
    EXPECT_EQ(count_in_frame(fill_plane, c.size, c.size, 1), c.size * c.size);
  }
}

TEST_F(HoleFill, GroupOverTheLimitListsNoMoreThanTheLimit) {
  const int w = 300;
  const int h = 200;
  const int limit = 3000;
  pixel_ptr_list[limit - 1] = 0xFFFFFFFFu;
  pixel_ptr_list[limit] = 0xFFFFFFFFu;
  mask_plane[plane_index(7, 9)] = 1;
  island_fill(plugin_frame_context(), 0, 0, w, h, limit);
  EXPECT_NE(pixel_ptr_list[limit - 1], 0xFFFFFFFFu);
  EXPECT_EQ(pixel_ptr_list[limit], 0xFFFFFFFFu);
  EXPECT_EQ(count_in_frame(mask_plane, w, h, 2), 0);
  EXPECT_EQ(count_in_frame(fill_plane, w, h, 1), w * h);  // the group stays walked
  // Its pixels then start no walk of their own.
  EXPECT_EQ(island_fill(plugin_frame_context(), 150, 100, w, h, limit), 0);
  EXPECT_EQ(count_in_frame(mask_plane, w, h, 2), 0);
}

TEST_F(HoleFill, IslandFillReportsTheOutcome) {
  set_plane(mask_plane, {"..2", "222", "2.."});
  EXPECT_EQ(island_fill(plugin_frame_context(), 0, 0, 3, 3, 2), 0);
  EXPECT_EQ(island_fill(plugin_frame_context(), 1, 2, 3, 3, 1), 2);
  EXPECT_EQ(island_fill(plugin_frame_context(), 2, 2, 3, 3, 1), 0);  // already walked: nothing happens
  EXPECT_EQ(plane_text(mask_plane, 3, 3), (rows{"222", "222", "2.."}));
}

TEST_F(HoleFill, PiledUpWalkStopsAndLeavesTheRestToLaterWalks) {
  // Walls of filled pixels in a comb: the walk from the top row piles up pending seeds at the
  // teeth it passes, stops at the limit and, being far over 3000 pixels, fills nothing. The
  // teeth it left pending are single pixels between walls and walked rows: later walks fill
  // them one by one. With 65 teeth of row 1 walled off, the last span before the stop leaves
  // 52,044 seeds pending, as in the region fill test.
  const int w = MAX_FRAME_SIZE;
  const int h = 200;
  set_comb(w, h, 0, 2);
  for (int x = 0; x < 2 * 65; ++x) mask_plane[plane_index(x, 1)] = 2;
  fill_islands(plugin_frame_context(), w, h, 3000);
  for (int x = 0; x < w; ++x) EXPECT_EQ(mask_plane[plane_index(x, 0)], 0) << x;
  EXPECT_EQ(mask_plane[plane_index(130, 1)], 2);
  EXPECT_EQ(mask_plane[plane_index(w - 2, 1)], 0);  // walked by the first walk
  EXPECT_EQ(mask_plane[plane_index(0, h - 2)], 0);
  EXPECT_EQ(count_in_frame(fill_plane, w, h, 1), w * h - (h / 2) * (w / 2) - 65);
}

}  // namespace
