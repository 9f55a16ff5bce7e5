// The span walks a span at a time against the walks a pixel at a time: the same mask, the
// same marks and the same results, also where the pending seeds reach the stack limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fill/fill.h"
#include "plugin/work_buffers.h"
#include "tests/fill_support.h"
#include "tests/tuned_support.h"

namespace {

// Walls (1) of the given density in random runs, some filled pixels (2), the rest 0; the bytes
// outside the frame hold values that must never be walked into.
void paint_maze(std::mt19937& random, int w, int h, int wall_percent, int filled_percent) {
  std::memset(mask_plane, 3, PLANE_BYTES);
  std::memset(fill_plane, 0, PLANE_BYTES);
  for (int y = 0; y < h; ++y) {
    int x = 0;
    while (x < w) {
      const int roll = static_cast<int>(random() % 100);
      const unsigned char value = roll < wall_percent ? 1 : (roll < wall_percent + filled_percent ? 2 : 0);
      const int run = value == 0 ? 1 + static_cast<int>(random() % 40) : 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < run && x < w; ++k, ++x) mask_plane[plane_index(x, y)] = value;
    }
  }
}

struct maze_case {
  int w, h, wall_percent, filled_percent;
};

const maze_case MAZES[] = {{1, 1, 0, 0},     {1, 9, 20, 10},   {9, 1, 20, 10},   {16, 16, 30, 0},   {17, 5, 60, 20},
                           {40, 40, 25, 25}, {100, 70, 45, 5}, {333, 41, 15, 15}, {2048, 24, 35, 10}, {2047, 9, 50, 0}};

std::string maze_name(const maze_case& m) {
  return std::to_string(m.w) + "x" + std::to_string(m.h) + " walls " + std::to_string(m.wall_percent) + "% filled " +
         std::to_string(m.filled_percent) + "%";
}

TEST_F(TunedPaths, RegionFillFromEverySortOfSeed) {
  std::mt19937 random(3);
  for (const maze_case& m : MAZES) {
    for (int round = 0; round < 3; ++round) {
      paint_maze(random, m.w, m.h, m.wall_percent, m.filled_percent);
      // Each fill starts from the planes the one before left, as the fill points of a frame do.
      for (int seed = 0; seed < 6; ++seed) {
        const int x = static_cast<int>(random() % m.w), y = static_cast<int>(random() % m.h);
        const int value = seed % 3 == 2 ? 0 : 2;
        expect_same_as_reference(maze_name(m) + " seed " + std::to_string(x) + "," + std::to_string(y), [&] {
          region_fill(plugin_frame_context(), x, y, m.w, m.h, value);
          return 0;
        });
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_F(TunedPaths, HoleFillingWithEveryLimit) {
  std::mt19937 random(4);
  for (const maze_case& m : MAZES) {
    paint_maze(random, m.w, m.h, m.wall_percent, m.filled_percent + 20);
    for (int limit : {1, 7, 60, 3000, 1 << 30}) {
      expect_same_as_reference(maze_name(m) + " limit " + std::to_string(limit), [&] {
        fill_islands(plugin_frame_context(), m.w, m.h, limit);
        return 0;
      });
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(TunedPaths, IslandFillFromAnySeedGivesTheReferenceResult) {
  std::mt19937 random(6);
  for (const maze_case& m : MAZES) {
    paint_maze(random, m.w, m.h, m.wall_percent, m.filled_percent + 20);
    for (int seed = 0; seed < 8; ++seed) {
      // Seeds on filled pixels too, which fill_islands never takes but island_fill accepts.
      const int x = static_cast<int>(random() % m.w), y = static_cast<int>(random() % m.h);
      const int limit = seed % 2 == 0 ? 40 : 5000;
      expect_same_as_reference(maze_name(m) + " island seed " + std::to_string(x) + "," + std::to_string(y),
                               [&] { return island_fill(plugin_frame_context(), x, y, m.w, m.h, limit); });
      if (HasFatalFailure()) return;
    }
  }
}

// An open background of 0 and 1 (lines join the regions of the hole filling) with scattered
// filled pixels (2), around holes walled in by 2: strips one or two rows high holding
// limit - 1, limit and limit + 1 pixels, at random columns so that they start, end and cross
// anywhere in the 64-pixel steps of the wide walk.
void paint_background_with_holes(std::mt19937& random, int w, int h, int limit, int holes) {
  std::memset(mask_plane, 3, PLANE_BYTES);
  std::memset(fill_plane, 0, PLANE_BYTES);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int roll = static_cast<int>(random() % 1000);
      mask_plane[plane_index(x, y)] = roll < 2 ? 2 : (roll < 30 ? 1 : 0);
    }
  for (int i = 0; i < holes; ++i) {
    const int rows = 1 + static_cast<int>(random() % 2);
    const int area = limit - 1 + static_cast<int>(random() % 3);
    const int length = (area + rows - 1) / rows;
    const int x0 = static_cast<int>(random() % static_cast<unsigned>(std::max(1, w - length - 1)));
    const int y0 = static_cast<int>(random() % static_cast<unsigned>(std::max(1, h - rows - 1)));
    for (int y = y0; y <= y0 + rows + 1 && y < h; ++y)
      for (int x = x0; x <= x0 + length + 1 && x < w; ++x) mask_plane[plane_index(x, y)] = 2;
    for (int k = 0; k < area; ++k) {
      const int x = x0 + 1 + k % length, y = y0 + 1 + k / length;
      if (x + 1 < w && y + 1 < h) mask_plane[plane_index(x, y)] = random() % 4 == 0 ? 1 : 0;
    }
  }
}

TEST_F(TunedPaths, HoleFillingOfWideBackgrounds) {
  std::mt19937 random(9);
  struct wide_case {
    int w, h, limit;
  };
  const wide_case cases[] = {{2048, 20, 63}, {2048, 20, 64}, {2047, 17, 65}, {1000, 30, 255},
                             {2048, 12, 256}, {333, 25, 257}, {2048, 16, 600}, {64, 40, 3000}};
  for (const wide_case& c : cases) {
    paint_background_with_holes(random, c.w, c.h, c.limit, 12);
    expect_same_as_reference(std::to_string(c.w) + "x" + std::to_string(c.h) + " limit " + std::to_string(c.limit), [&] {
      fill_islands(plugin_frame_context(), c.w, c.h, c.limit);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
  // An empty frame is one region, walked in whole rows.
  std::memset(mask_plane, 0, PLANE_BYTES);
  std::memset(fill_plane, 0, PLANE_BYTES);
  expect_same_as_reference("empty frame", [&] {
    fill_islands(plugin_frame_context(), MAX_FRAME_SIZE, 8, 3000);
    return 0;
  });
}

// Corridors one to three pixels wide carved into walls by random walks: they wind, turn back,
// branch, drift sideways out of any 16 columns and run along the frame's edges.
void paint_corridors(std::mt19937& random, int w, int h, int walks) {
  std::memset(mask_plane, 3, PLANE_BYTES);
  std::memset(fill_plane, 0, PLANE_BYTES);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask_plane[plane_index(x, y)] = 1;
  for (int walk = 0; walk < walks; ++walk) {
    int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
    const int width = 1 + static_cast<int>(random() % 3);
    for (int leg = 0; leg < 12; ++leg) {
      const int direction = static_cast<int>(random() % 6);  // down and up twice as often
      const int dx = direction == 0 ? 1 : direction == 1 ? -1 : 0;
      const int dy = direction == 2 || direction == 3 ? 1 : direction >= 4 ? -1 : 0;
      // Now and then a staircase: a step sideways with each row.
      const int drift = dx == 0 && random() % 4 == 0 ? (random() % 2 == 0 ? 1 : -1) : 0;
      const int length = 1 + static_cast<int>(random() % 60);
      for (int k = 0; k < length; ++k) {
        x = std::min(std::max(x + dx + drift, 0), w - 1);
        y = std::min(std::max(y + dy, 0), h - 1);
        for (int by = y; by < y + width && by < h; ++by)
          for (int bx = x; bx < x + width && bx < w; ++bx) mask_plane[plane_index(bx, by)] = 0;
      }
    }
  }
}

TEST_F(TunedPaths, CorridorsAreWalkedAsByTheReference) {
  std::mt19937 random(9);
  struct corridor_case {
    int w, h, walks;
  };
  for (const corridor_case& c : {corridor_case{16, 40, 3}, corridor_case{17, 17, 6}, corridor_case{40, 300, 20},
                                 corridor_case{300, 200, 80}, corridor_case{2048, 64, 200}}) {
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " corridors";
    for (int round = 0; round < 4; ++round) {
      paint_corridors(random, c.w, c.h, c.walks);
      for (int seed = 0; seed < 6; ++seed) {
        const int x = static_cast<int>(random() % c.w), y = static_cast<int>(random() % c.h);
        expect_same_as_reference(name + " fill from " + std::to_string(x) + "," + std::to_string(y), [&] {
          region_fill(plugin_frame_context(), x, y, c.w, c.h, seed % 2 == 0 ? 0 : 2);
          return 0;
        });
        if (HasFatalFailure()) return;
      }
      paint_corridors(random, c.w, c.h, c.walks);
      expect_same_as_reference(name + " contour rounding", [&] {
        contour_rounding(plugin_frame_context(), c.w, c.h);
        return 0;
      });
      if (HasFatalFailure()) return;
      // As holes: the walls become filled pixels and the corridors the islands between them.
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          unsigned char& pixel = mask_plane[plane_index(x, y)];
          pixel = pixel == 1 ? 2 : (pixel == 0 && random() % 9 == 0 ? 1 : 0);
        }
      std::memset(fill_plane, 0, PLANE_BYTES);
      expect_same_as_reference(name + " hole filling", [&] {
        fill_islands(plugin_frame_context(), c.w, c.h, 1 << 30);
        return 0;
      });
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(TunedPaths, WalksThatPileUpSeedsStopAtTheSamePixel) {
  // A comb over the full width piles up a pending seed per tooth for every open row it crosses.
  const int w = MAX_FRAME_SIZE, h = 160;
  set_comb(w, h, 0, 1);
  expect_same_as_reference("region fill on a comb", [&] {
    region_fill(plugin_frame_context(), 0, 0, w, h, 2);
    return 0;
  });
  if (HasFatalFailure()) return;
  ASSERT_GT(count_in_frame(mask_plane, w, h, 0), 0) << "the walk should stop at the stack limit";
  std::memset(fill_plane, 0, PLANE_BYTES);
  set_comb(w, h, 1, 2);
  expect_same_as_reference("island fill on a comb", [&] { return island_fill(plugin_frame_context(), 0, 0, w, h, 1 << 30); });
  if (HasFatalFailure()) return;
  std::memset(fill_plane, 0, PLANE_BYTES);
  expect_same_as_reference("hole filling on a comb", [&] {
    fill_islands(plugin_frame_context(), w, h, 1 << 30);
    return 0;
  });
}

TEST_F(TunedPaths, FillPointsAndContourRoundingGiveTheReferenceMask) {
  std::mt19937 random(8);
  for (const maze_case& m : MAZES) {
    paint_maze(random, m.w, m.h, m.wall_percent, 0);
    correction_count = 0;
    for (int i = 0; i < 12; ++i)
      add_record(static_cast<int>(random() % m.w), static_cast<int>(random() % m.h), 0, 5);
    expect_same_as_reference(maze_name(m) + " fill points", [&] {
      fill_points(plugin_frame_context(), m.w, m.h, 3, 0);
      return 0;
    });
    if (HasFatalFailure()) return;
    paint_maze(random, m.w, m.h, m.wall_percent, 0);
    expect_same_as_reference(maze_name(m) + " contour rounding", [&] {
      contour_rounding(plugin_frame_context(), m.w, m.h);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
}

}  // namespace
