#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/correction_store.h"
#include "fill/fill.h"
#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/fill_support.h"
#include "tests/test_support.h"

namespace {

class RegionFill : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }
};

using rows = std::vector<std::string>;

struct region_case {
  const char* name;
  rows before;
  int seed_x, seed_y, value;
  rows after;
};

TEST_F(RegionFill, FillsTheFourConnectedRegionOfTheSeedsValue) {
  const region_case cases[] = {
      {"corner-touching regions stay apart", {"..11", "..11", "11..", "11.."}, 0, 0, 2, {"2211", "2211", "11..", "11.."}},
      {"the other one of them", {"..11", "..11", "11..", "11.."}, 3, 3, 2, {"..11", "..11", "1122", "1122"}},
      {"reaches every border",
       {"...1...", ".1.1.1.", "...1..."},
       6,
       1,
       2,
       {"...1222", ".1.1212", "...1222"}},
      {"an enclosed pixel", {".....", ".111.", ".1.1.", ".111.", "....."}, 2, 2, 3,
       {".....", ".111.", ".131.", ".111.", "....."}},
      {"out through a gap", {".....", ".111.", ".1.1.", ".1.11", "....."}, 2, 2, 3,
       {"33333", "31113", "31313", "31311", "33333"}},
      {"winding region from its far end",
       {"11111", "....1", "111.1", "1...1", "1.111"},
       1,
       4,
       2,
       {"11111", "22221", "11121", "12221", "12111"}},
      {"a line pixel seeds nothing", {"...", ".1.", "..."}, 1, 1, 2, {"...", ".1.", "..."}},
      {"a region of another value", {"3333", "31.3", "3333"}, 0, 0, 2, {"2222", "21.2", "2222"}},
  };
  for (const region_case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare_work_buffers();
    set_plane(mask_plane, c.before);
    const int w = static_cast<int>(c.before[0].size());
    const int h = static_cast<int>(c.before.size());
    region_fill(plugin_frame_context(), c.seed_x, c.seed_y, w, h, c.value);
    EXPECT_EQ(plane_text(mask_plane, w, h), c.after);
    // Exactly the changed pixels carry a fill mark, and nothing beyond the frame is touched.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool filled = c.after[y][x] != c.before[y][x] || (c.after[y][x] == '0' + c.value);
        EXPECT_EQ(fill_plane[plane_index(x, y)], filled ? 1 : 0) << x << "," << y;
      }
    for (int y = 0; y <= h; ++y) EXPECT_EQ(mask_plane[plane_index(w, y)], 0);
    for (int x = 0; x <= w; ++x) EXPECT_EQ(mask_plane[plane_index(x, h)], 0);
    EXPECT_EQ(count_in_frame(fill_plane, MAX_FRAME_SIZE, MAX_FRAME_SIZE, 0),
              MAX_FRAME_SIZE * MAX_FRAME_SIZE - count_in_frame(fill_plane, w, h, 1));
  }
}

TEST_F(RegionFill, VisitedSeedDoesNothing) {
  set_plane(mask_plane, {"....", "....", "...."});
  set_plane(fill_plane, {"1...", "....", "...."});
  region_fill(plugin_frame_context(), 0, 0, 4, 3, 2);
  EXPECT_EQ(plane_text(mask_plane, 4, 3), (rows{"....", "....", "...."}));
}

TEST_F(RegionFill, StopsWithRegionPartlyFilledWhenPendingSeedsPileUp) {
  // Each open row of the widest frame leaves about 2,000 pending seeds behind, so the limit
  // is met some 25 open rows down. With 65 teeth of row 1 walled off, the last open row is
  // taken with 49,998 seeds pending and its span pushes 2,047 onto the 49,997 left: 52,044,
  // one short of the most that one span can leave.
  const int w = MAX_FRAME_SIZE;
  const int h = 200;
  set_comb(w, h, 0, 1);
  for (int x = 0; x < 2 * 65; ++x) mask_plane[plane_index(x, 1)] = 1;
  region_fill(plugin_frame_context(), 0, 0, w, h, 2);

  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(mask_plane[plane_index(x, 0)], 2) << x;
    EXPECT_EQ(mask_plane[plane_index(x, h - 2)], 0) << x;
  }
  // The teeth below row 0 are still pending, apart from the one the walk went down through.
  EXPECT_EQ(mask_plane[plane_index(130, 1)], 0);
  EXPECT_EQ(mask_plane[plane_index(w - 2, 1)], 2);
  const int filled = count_in_frame(mask_plane, w, h, 2);
  EXPECT_GT(filled, 25 * w);
  EXPECT_LT(filled, 40 * w);
  EXPECT_EQ(count_in_frame(fill_plane, w, h, 1), filled);
  for (int x = 0; x < w; ++x) EXPECT_EQ(fill_plane[plane_index(x, h)], 0);

  // The stack is free for the next fill.
  prepare_work_buffers();
  set_plane(mask_plane, {"..1..", "..1..", "....."});
  region_fill(plugin_frame_context(), 4, 0, 5, 3, 2);
  EXPECT_EQ(plane_text(mask_plane, 5, 3), (rows{"22122", "22122", "22222"}));
}

class FillPoints : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }

  // A 6 x 4 frame: a line in column 2 parts a left region from a right one.
  static constexpr int w = 6;
  static constexpr int h = 4;
  void set_two_regions() { set_plane(mask_plane, {"..1...", "..1...", "..1...", "..1..."}); }
  static rows left_filled() { return {"221...", "221...", "221...", "221..."}; }
  static rows nothing_filled() { return {"..1...", "..1...", "..1...", "..1..."}; }
  rows mask() const { return plane_text(mask_plane, w, h); }
};

TEST_F(FillPoints, FillsFromActivePenOnePointsOnly) {
  struct pen_case {
    int pen_code;
    bool fills;
  };
  const pen_case pens[] = {{1, true}, {101, true}, {9, true}, {2, false}, {3, false}, {105, false}, {102, false}};
  for (const pen_case& p : pens) {
    SCOPED_TRACE(p.pen_code);
    prepare_work_buffers();
    set_two_regions();
    add_record(0, 1, 10, 0, p.pen_code);
    fill_points(plugin_frame_context(), w, h, 10, 0);
    EXPECT_EQ(mask(), p.fills ? left_filled() : nothing_filled());
  }

  struct range_case {
    int frame, duration, n;
    bool fills;
  };
  const range_case ranges[] = {{10, 0, 10, true},  {10, 0, 9, false}, {10, 0, 11, false}, {10, 3, 13, true},
                               {10, 3, 14, false}, {10, 3, 9, false}, {10, 999, 1009, true}, {10, 999, 1010, false}};
  for (const range_case& r : ranges) {
    SCOPED_TRACE(testing::Message() << r.frame << "+" << r.duration << " at " << r.n);
    prepare_work_buffers();
    set_two_regions();
    add_record(1, 3, r.frame, r.duration);
    fill_points(plugin_frame_context(), w, h, r.n, 0);
    EXPECT_EQ(mask(), r.fills ? left_filled() : nothing_filled());
  }
}

TEST_F(FillPoints, PointOnLineFillsNothingAndIsExtinguishedOnlyWithAutoExtinction) {
  for (int auto_extinction = 0; auto_extinction <= 1; ++auto_extinction) {
    SCOPED_TRACE(auto_extinction);
    prepare_work_buffers();
    set_two_regions();
    correction_record& on_line = add_record(2, 1, 40, 20);
    fill_points(plugin_frame_context(), w, h, 50, auto_extinction);
    EXPECT_EQ(mask(), nothing_filled());
    EXPECT_EQ(on_line.vanish_frame, auto_extinction ? 50 : VANISH_NEVER);
  }
}

TEST_F(FillPoints, SecondPointInFilledRegionChangesNothing) {
  set_two_regions();
  correction_record& first = add_record(0, 0, 5, 0);
  correction_record& second = add_record(1, 2, 5, 0);
  fill_points(plugin_frame_context(), w, h, 5, 1);
  EXPECT_EQ(mask(), left_filled());
  // It found a filled pixel, not a line: it is not extinguished.
  EXPECT_EQ(first.vanish_frame, VANISH_NEVER);
  EXPECT_EQ(second.vanish_frame, VANISH_NEVER);

  prepare_work_buffers();
  set_two_regions();
  add_record(0, 0, 5, 0);
  add_record(4, 2, 5, 0);
  fill_points(plugin_frame_context(), w, h, 5, 1);
  EXPECT_EQ(mask(), (rows{"221222", "221222", "221222", "221222"}));
}

TEST_F(FillPoints, AutoExtinctionOnlyEverLowersTheVanishFrame) {
  prepare_work_buffers();
  correction_record& point = add_record(1, 1, 0, 999);
  // Runs frame n with the point's pixel on a line or on background.
  auto run = [&](int n, bool on_line, int auto_extinction) {
    set_two_regions();
    mask_plane[plane_index(1, 1)] = on_line ? 1 : 0;
    fill_points(plugin_frame_context(), w, h, n, auto_extinction);
    return mask_plane[plane_index(0, 0)] == 2;
  };
  struct step {
    int n;
    bool on_line;
    int auto_extinction;
    bool fills;
    int vanish_after;
  };
  const step steps[] = {
      {120, true, 1, false, 120},         // met a line at 120
      {130, false, 1, false, 120},        // later frames stay off
      {120, false, 1, false, 120},        // so does 120 itself
      {100, false, 1, true, 120},         // earlier frames still fill
      {80, true, 1, false, 80},           // an earlier contact lowers it
      {100, false, 1, false, 80},         //
      {120, true, 1, false, 80},          // never raised again
      {60, false, 1, true, 80},           //
      {100, false, 0, true, 80},          // without auto-extinction it is neither read
      {50, true, 0, false, 80},           // nor changed
  };
  for (const step& s : steps) {
    SCOPED_TRACE(testing::Message() << "frame " << s.n << (s.on_line ? " on a line" : "") << " auto " << s.auto_extinction);
    EXPECT_EQ(run(s.n, s.on_line, s.auto_extinction), s.fills);
    EXPECT_EQ(point.vanish_frame, s.vanish_after);
  }
  clear_vanish_frames();
  EXPECT_EQ(point.vanish_frame, VANISH_NEVER);
  EXPECT_TRUE(run(130, false, 1));
}

TEST_F(FillPoints, PointOutsideTheFrameIsSkipped) {
  const int outside[][2] = {{w, 0}, {0, h}, {30000, 1}, {1, 30000}, {30000, 30000}, {-1, 0}, {0, -1}, {-32768, -32768}};
  for (const auto& p : outside) {
    SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
    prepare_work_buffers();
    set_two_regions();
    correction_record& point = add_record(p[0], p[1], 0, 0);
    fill_points(plugin_frame_context(), w, h, 0, 1);
    EXPECT_EQ(mask(), nothing_filled());
    EXPECT_EQ(point.vanish_frame, VANISH_NEVER);
    // The plane bytes at those positions, where they exist, keep their background too.
    EXPECT_EQ(count_in_frame(mask_plane, MAX_FRAME_SIZE, MAX_FRAME_SIZE, 2), 0);
    EXPECT_EQ(count_in_frame(fill_plane, MAX_FRAME_SIZE, MAX_FRAME_SIZE, 1), 0);
  }
  // A point inside still fills after skipped ones.
  prepare_work_buffers();
  set_two_regions();
  add_record(30000, 30000, 0, 0);
  add_record(5, 3, 0, 0);
  fill_points(plugin_frame_context(), w, h, 0, 1);
  EXPECT_EQ(mask(), (rows{"..1222", "..1222", "..1222", "..1222"}));
}

TEST_F(FillPoints, ClearsFillMarksOfEarlierStagesOverTheFrame) {
  set_two_regions();
  std::memset(fill_plane, 1, static_cast<std::size_t>(h) * PLANE_STRIDE);
  add_record(0, 0, 0, 0);
  fill_points(plugin_frame_context(), w, h, 0, 0);
  EXPECT_EQ(mask(), left_filled());
}

// The whole frame road through the plug-in's func_proc: lines from a drawn frame, fill points
// from the correction log, holes closed by track 8.
TEST(FillThroughFrame, FillPointsColourTheirRegionOfTheFrame) {
  host_session session(GetFilterTable());
  ASSERT_TRUE(session.init());
  ASSERT_TRUE(work_buffers_ready());
  correction_count = 0;

  // A dark square outline, 3 pixels wide, on white.
  host_frame frame(48, 36);
  auto draw = [&frame] {
    frame.fill_rgb(PIXEL{255, 255, 255});
    for (int y = 6; y < 30; ++y)
      for (int x = 8; x < 40; ++x) {
        const bool outline = x < 11 || x >= 37 || y < 9 || y >= 27;
        if (outline) frame.set_rgb(x, y, PIXEL{0, 0, 0});
      }
  };
  draw();
  session.current_frame = 7;
  session.track()[TRACK_HOLE_FILL_LIMIT] = 0;
  correction_record& inside = add_record(24, 18, 7, 0);
  ASSERT_TRUE(session.process(frame));

  EXPECT_EQ(mask_plane[plane_index(24, 18)], 2);
  EXPECT_EQ(mask_plane[plane_index(15, 13)], 2);
  EXPECT_EQ(mask_plane[plane_index(9, 18)], 1);
  EXPECT_EQ(mask_plane[plane_index(2, 2)], 0);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 48; ++x) {
      if (x < 8 || x >= 40 || y < 6 || y >= 30) {
        EXPECT_NE(mask_plane[plane_index(x, y)], 2) << x << "," << y;
      }
    }
  EXPECT_EQ(inside.vanish_frame, VANISH_NEVER);

  // Hole filling with the default limit closes the small frame around the square as well.
  session.track()[TRACK_HOLE_FILL_LIMIT] = 3000;
  draw();
  ASSERT_TRUE(session.process(frame));
  EXPECT_EQ(count_in_frame(mask_plane, 48, 36, 2), 48 * 36);

  // With auto-extinction, a point on the outline switches itself off at this frame.
  session.track()[TRACK_HOLE_FILL_LIMIT] = 0;
  session.check()[CHECK_AUTO_EXTINCTION] = 1;
  correction_record& on_outline = add_record(9, 18, 0, 100);
  session.current_frame = 12;
  draw();
  ASSERT_TRUE(session.process(frame));
  EXPECT_EQ(on_outline.vanish_frame, 12);
  EXPECT_EQ(inside.vanish_frame, VANISH_NEVER);
  EXPECT_EQ(mask_plane[plane_index(24, 18)], 0);  // the inside point is active at frame 7 only

  session.exit();
}

}  // namespace
