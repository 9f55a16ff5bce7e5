#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lines/edge_map.h"
#include "plugin/work_buffers.h"
#include "tests/test_support.h"

namespace {

using edge_operator = void (*)(const unsigned char*, unsigned char*, int, int, int);

struct named_operator {
  const char* name;
  edge_operator run;
};

const named_operator SOBEL{"sobel", edge_sobel};
const named_operator COMPASS{"compass", edge_compass};
const named_operator FORWARD_DIFF{"forward diff", edge_forward_diff};

unsigned char& at(unsigned char* plane, int x, int y) { return plane[plane_index(x, y)]; }

// Writes value_of(x, y) into channel_plane over the frame.
void paint_source(int w, int h, const std::function<int(int, int)>& value_of) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(channel_plane, x, y) = static_cast<unsigned char>(value_of(x, y));
}

std::vector<int> row_of(const unsigned char* plane, int y, int w) {
  std::vector<int> row;
  for (int x = 0; x < w; ++x) row.push_back(plane[plane_index(x, y)]);
  return row;
}

std::vector<int> column_of(const unsigned char* plane, int x, int h) {
  std::vector<int> column;
  for (int y = 0; y < h; ++y) column.push_back(plane[plane_index(x, y)]);
  return column;
}

class EdgeMap : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }
};

TEST_F(EdgeMap, UniformFrameGivesNoEdgesWithEveryOperator) {
  for (const named_operator& op : {SOBEL, COMPASS, FORWARD_DIFF}) {
    SCOPED_TRACE(op.name);
    paint_source(9, 7, [](int, int) { return 137; });
    std::memset(edge_plane, 0xAB, PLANE_BYTES);
    op.run(channel_plane, edge_plane, PLANE_STRIDE, 9, 7);
    for (int y = 0; y < 7; ++y) EXPECT_EQ(row_of(edge_plane, y, 9), std::vector<int>(9, 0)) << "row " << y;
  }
}

// A vertical step between columns 4 and 5 of a 12 x 6 frame, from 0 up to `high`.
TEST_F(EdgeMap, VerticalStepMarksBothSidesOrOnlyTheLeftSide) {
  struct step_case {
    named_operator op;
    int high;
    int left, right;  // values in columns k-1 and k
  };
  const step_case cases[] = {
      {SOBEL, 255, 255, 255}, {COMPASS, 255, 255, 255}, {FORWARD_DIFF, 255, 255, 0},
      {SOBEL, 10, 56, 56},    {COMPASS, 10, 42, 42},    {FORWARD_DIFF, 10, 40, 0},
  };
  const int w = 12, h = 6, k = 5;
  for (const step_case& c : cases) {
    SCOPED_TRACE(std::string(c.op.name) + " step " + std::to_string(c.high));
    paint_source(w, h, [&](int x, int) { return x >= k ? c.high : 0; });
    c.op.run(channel_plane, edge_plane, PLANE_STRIDE, w, h);
    std::vector<int> expected(w, 0);
    expected[k - 1] = c.left;
    expected[k] = c.right;
    for (int y = 0; y < h; ++y) EXPECT_EQ(row_of(edge_plane, y, w), expected) << "row " << y;
  }
}

// A lone pixel 10 levels off a surround of 100 at (5, 4) of an 11 x 9 frame; the 3 x 3
// neighbourhood is row-major NW N NE / W C E / SW S SE, everything else must be 0.
TEST_F(EdgeMap, LonePixelAnswersAsEachOperatorDefines) {
  struct lone_case {
    named_operator op;
    int offset;
    int expected[9];
  };
  const lone_case cases[] = {
      {SOBEL, -10, {19, 28, 19, 28, 0, 28, 19, 28, 19}},
      {SOBEL, +10, {19, 28, 19, 28, 0, 28, 19, 28, 19}},
      {COMPASS, -10, {14, 14, 14, 14, 28, 14, 14, 14, 14}},
      {COMPASS, +10, {14, 14, 14, 14, 0, 14, 14, 14, 14}},
      {FORWARD_DIFF, -10, {40, 40, 0, 40, 40, 0, 0, 0, 0}},
      {FORWARD_DIFF, +10, {40, 40, 0, 40, 40, 0, 0, 0, 0}},
  };
  const int w = 11, h = 9, cx = 5, cy = 4;
  for (const lone_case& c : cases) {
    SCOPED_TRACE(std::string(c.op.name) + " offset " + std::to_string(c.offset));
    paint_source(w, h, [&](int x, int y) { return x == cx && y == cy ? 100 + c.offset : 100; });
    c.op.run(channel_plane, edge_plane, PLANE_STRIDE, w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool beside_centre = std::abs(x - cx) <= 1 && std::abs(y - cy) <= 1;
        const int expected = beside_centre ? c.expected[(y - cy + 1) * 3 + (x - cx + 1)] : 0;
        EXPECT_EQ(at(edge_plane, x, y), expected) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

// Row 0 takes itself as the row above, row h-1 itself as the row below, column 0 itself as
// the column on the left: a step right at those borders reads as a plain step.
TEST_F(EdgeMap, FrameBordersRepeatTheirOwnRowOrColumn) {
  const int w = 8, h = 7;
  struct border_case {
    named_operator op;
    int first, second;  // values at the two sides of the step, border side first
  };
  const border_case cases[] = {{SOBEL, 56, 56}, {COMPASS, 42, 42}, {FORWARD_DIFF, 40, 0}};
  for (const border_case& c : cases) {
    SCOPED_TRACE(c.op.name);

    paint_source(w, h, [](int, int y) { return y >= 1 ? 10 : 0; });  // step below row 0
    c.op.run(channel_plane, edge_plane, PLANE_STRIDE, w, h);
    std::vector<int> expected(h, 0);
    expected[0] = c.first;
    expected[1] = c.second;
    for (int x = 0; x < w; ++x) EXPECT_EQ(column_of(edge_plane, x, h), expected) << "row 0 step, column " << x;

    paint_source(w, h, [&](int, int y) { return y == h - 1 ? 10 : 0; });  // step above row h-1
    c.op.run(channel_plane, edge_plane, PLANE_STRIDE, w, h);
    expected.assign(h, 0);
    expected[h - 2] = c.first;
    expected[h - 1] = c.second;
    for (int x = 0; x < w; ++x) EXPECT_EQ(column_of(edge_plane, x, h), expected) << "row h-1 step, column " << x;

    paint_source(w, h, [](int x, int) { return x >= 1 ? 10 : 0; });  // step right of column 0
    c.op.run(channel_plane, edge_plane, PLANE_STRIDE, w, h);
    expected.assign(w, 0);
    expected[0] = c.first;
    expected[1] = c.second;
    for (int y = 0; y < h; ++y) EXPECT_EQ(row_of(edge_plane, y, w), expected) << "column 0 step, row " << y;
  }
}

TEST_F(EdgeMap, ForwardDifferenceInTheLastRowComparesOnlyWithTheRightNeighbour) {
  const int w = 6, h = 4;
  // Last row: 0 0 30 30 30 30 over rows of 200 above (a strong step upwards that must not count).
  paint_source(w, h, [&](int x, int y) { return y == h - 1 ? (x >= 2 ? 30 : 0) : 200; });
  edge_forward_diff(channel_plane, edge_plane, PLANE_STRIDE, w, h);
  EXPECT_EQ(row_of(edge_plane, h - 1, w), (std::vector<int>{0, 120, 0, 0, 0, 0}));
}

// Column w-1 is a copy of column w-2; nothing right of column w-1 or below row h-1 is read
// or written.
TEST_F(EdgeMap, LastColumnCopiesItsLeftNeighbourAndNothingOutsideIsTouched) {
  const int w = 7, h = 5;
  for (const named_operator& op : {SOBEL, COMPASS, FORWARD_DIFF}) {
    SCOPED_TRACE(op.name);
    // Columns w-3 and w-1 bright, w-2 dark: computing column w-1 from its own neighbourhood
    // would differ from the copy.
    const auto picture = [&](int x, int y) { return (x == w - 3 || x == w - 1) ? 10 : (x + y) % 3; };

    std::memset(channel_plane, 0, PLANE_BYTES);
    paint_source(w, h, picture);
    std::memset(edge_plane, 0xEE, PLANE_BYTES);
    op.run(channel_plane, edge_plane, PLANE_STRIDE, w, h);
    std::vector<std::vector<int>> clean_outside;
    for (int y = 0; y < h; ++y) clean_outside.push_back(row_of(edge_plane, y, w));

    for (int y = 0; y < h + 2; ++y)
      for (int x = 0; x < w + 2; ++x)
        if (x >= w || y >= h) at(channel_plane, x, y) = 255;
    std::memset(edge_plane, 0xEE, PLANE_BYTES);
    op.run(channel_plane, edge_plane, PLANE_STRIDE, w, h);
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(row_of(edge_plane, y, w), clean_outside[y]) << "row " << y;
      EXPECT_EQ(at(edge_plane, w - 1, y), at(edge_plane, w - 2, y)) << "row " << y;
      EXPECT_EQ(at(edge_plane, w, y), 0xEE) << "row " << y;
    }
    EXPECT_EQ(row_of(edge_plane, h, w + 1), std::vector<int>(w + 1, 0xEE));
  }
  // Column w-2 of the compass sees bright columns on both sides: 28; the copy carries it.
  paint_source(w, h, [&](int x, int) { return (x == w - 3 || x == w - 1) ? 10 : 0; });
  edge_compass(channel_plane, edge_plane, PLANE_STRIDE, w, h);
  EXPECT_EQ(at(edge_plane, w - 2, 2), 28);
  EXPECT_EQ(at(edge_plane, w - 1, 2), 28);
}

TEST_F(EdgeMap, OneRowFrameTakesItsRowAboveAndBelow) {
  struct one_row_case {
    named_operator op;
    int left, right;
  };
  const one_row_case cases[] = {{SOBEL, 56, 56}, {COMPASS, 42, 42}, {FORWARD_DIFF, 40, 0}};
  for (const one_row_case& c : cases) {
    SCOPED_TRACE(c.op.name);
    // The row below the frame is bright: reading it would add a horizontal edge.
    paint_source(8, 2, [](int x, int y) { return y == 1 ? 250 : (x >= 4 ? 10 : 0); });
    c.op.run(channel_plane, edge_plane, PLANE_STRIDE, 8, 1);
    EXPECT_EQ(row_of(edge_plane, 0, 8), (std::vector<int>{0, 0, 0, c.left, c.right, 0, 0, 0}));
  }
}

// The operators as their definitions read, pixel by pixel: clamped neighbourhood, the
// compass masks written out one by one.
int reference_value(int op, const std::vector<int>& src, int w, int h, int x, int y) {
  if (w >= 2 && x == w - 1) x = w - 2;
  const auto p = [&](int dx, int dy) {
    int sx = x + dx, sy = y + dy;
    if (sx < 0) sx = 0;
    if (sy < 0) sy = 0;
    if (sy > h - 1) sy = h - 1;
    return src[sy * w + sx];
  };
  const int NW = p(-1, -1), N = p(0, -1), NE = p(1, -1), W = p(-1, 0), C = p(0, 0), E = p(1, 0), SW = p(-1, 1),
            S = p(0, 1), SE = p(1, 1);
  if (op == 0) {
    const int gx = (NE + 2 * E + SE) - (NW + 2 * W + SW);
    const int gy = (SW + 2 * S + SE) - (NW + 2 * N + NE);
    const int v = static_cast<int>(std::sqrt(static_cast<double>(gx * gx + gy * gy)) * 1.41);
    return v > 255 ? 255 : v;
  }
  if (op == 1) {
    // Weights on NW N NE / W E / SW S SE for the masks N, NW, W, SW, S, SE, E, NE.
    const int masks[8][8] = {{1, 1, 1, 1, 1, -1, -1, -1}, {1, 1, 1, 1, -1, 1, -1, -1},
                             {1, 1, -1, 1, -1, 1, 1, -1}, {1, -1, -1, 1, -1, 1, 1, 1},
                             {-1, -1, -1, 1, 1, 1, 1, 1}, {-1, -1, 1, -1, 1, 1, 1, 1},
                             {-1, 1, 1, -1, 1, -1, 1, 1}, {1, 1, 1, -1, 1, -1, -1, 1}};
    const int ring[8] = {NW, N, NE, W, E, SW, S, SE};
    int best = -1000000;
    for (const auto& mask : masks) {
      int response = -2 * C;
      for (int i = 0; i < 8; ++i) response += mask[i] * ring[i];
      if (response > best) best = response;
    }
    const int v = static_cast<int>(best * 1.41);
    return v < 0 ? 0 : (v > 255 ? 255 : v);
  }
  int d = std::abs(C - E);
  if (std::abs(C - S) > d) d = std::abs(C - S);
  if (std::abs(C - SE) > d) d = std::abs(C - SE);
  return 4 * d > 255 ? 255 : 4 * d;
}

TEST_F(EdgeMap, OperatorsMatchTheirDefinitionsOnRandomPictures) {
  const named_operator ops[3] = {SOBEL, COMPASS, FORWARD_DIFF};
  std::mt19937 random(7);
  const int sizes[][2] = {{2, 1}, {2, 2}, {3, 1}, {3, 5}, {5, 3}, {9, 9}, {17, 6}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (int contrast : {12, 90, 255}) {
      std::vector<int> src(static_cast<std::size_t>(w * h));
      for (int& v : src) v = static_cast<int>(random() % static_cast<unsigned>(contrast + 1));
      paint_source(w, h, [&](int x, int y) { return src[y * w + x]; });
      for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(std::string(ops[op].name) + " " + std::to_string(w) + "x" + std::to_string(h));
        ops[op].run(channel_plane, edge_plane, PLANE_STRIDE, w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(at(edge_plane, x, y), reference_value(op, src, w, h, x, y)) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

// rgb_frame holds b, g, r per pixel, 8192 bytes per row.
void paint_rgb(int w, int h, const std::function<PIXEL(int, int)>& colour_of) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const PIXEL p = colour_of(x, y);
      unsigned char* bytes = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE + 3 * x;
      bytes[0] = p.b;
      bytes[1] = p.g;
      bytes[2] = p.r;
    }
  }
}

std::vector<std::vector<int>> edge_rows(int w, int h) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < h; ++y) rows.push_back(row_of(edge_plane, y, w));
  return rows;
}

TEST_F(EdgeMap, StepInOneChannelGivesTheSameMapAsTheStepInAllThree) {
  const int w = 10, h = 5, k = 4;
  for (int edge_type = 0; edge_type <= 2; ++edge_type) {
    SCOPED_TRACE("edge type " + std::to_string(edge_type));
    paint_rgb(w, h, [&](int x, int) {
      const unsigned char v = x >= k ? 60 : 50;
      return PIXEL{v, v, v};
    });
    build_edge_map(plugin_frame_context(), w, h, edge_type);
    const auto all_three = edge_rows(w, h);
    EXPECT_NE(all_three[2][k - 1], 0);
    for (int channel = 0; channel < 3; ++channel) {
      SCOPED_TRACE("channel " + std::to_string(channel));
      paint_rgb(w, h, [&](int x, int) {
        PIXEL p{200, 7, 90};
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&p);
        bytes[channel] = x >= k ? 60 : 50;
        return p;
      });
      build_edge_map(plugin_frame_context(), w, h, edge_type);
      EXPECT_EQ(edge_rows(w, h), all_three);
    }
  }
}

TEST_F(EdgeMap, EachPixelKeepsTheStrongestChannel) {
  const int w = 10, h = 4;
  // A weak blue step at column 3, a strong red step at column 6, green flat.
  paint_rgb(w, h, [](int x, int) {
    return PIXEL{static_cast<unsigned char>(x >= 3 ? 10 : 0), 40, static_cast<unsigned char>(x >= 6 ? 30 : 0)};
  });
  build_edge_map(plugin_frame_context(), w, h, 2);
  EXPECT_EQ(row_of(edge_plane, 1, w), (std::vector<int>{0, 0, 40, 0, 0, 120, 0, 0, 0, 0}));
  // The red channel was the last one taken.
  EXPECT_EQ(row_of(channel_plane, 1, w), (std::vector<int>{0, 0, 0, 0, 0, 0, 30, 30, 30, 30}));
}

TEST_F(EdgeMap, EdgeTypesOtherThanZeroAndOneSelectTheForwardDifference) {
  const int w = 10, h = 4, k = 4;
  paint_rgb(w, h, [&](int x, int) {
    const unsigned char v = x >= k ? 10 : 0;
    return PIXEL{v, v, v};
  });
  for (int edge_type : {2, 3, -1, 100}) {
    SCOPED_TRACE(edge_type);
    std::memset(edge_plane, 0xEE, PLANE_BYTES);
    build_edge_map(plugin_frame_context(), w, h, edge_type);
    EXPECT_EQ(row_of(edge_plane, 1, w), (std::vector<int>{0, 0, 0, 40, 0, 0, 0, 0, 0, 0}));
  }
  build_edge_map(plugin_frame_context(), w, h, 0);
  EXPECT_EQ(at(edge_plane, k, 1), 56);
  build_edge_map(plugin_frame_context(), w, h, 1);
  EXPECT_EQ(at(edge_plane, k, 1), 42);
}

TEST_F(EdgeMap, BuildLeavesBytesOutsideTheFrameAlone) {
  const int w = 6, h = 3;
  paint_rgb(w + 2, h + 2, [](int x, int y) { return PIXEL{static_cast<unsigned char>(x * 40), 0, static_cast<unsigned char>(y * 50)}; });
  for (unsigned char* plane : {channel_plane, edge_plane, edge_work_plane}) std::memset(plane, 0xEE, PLANE_BYTES);
  build_edge_map(plugin_frame_context(), w, h, 0);
  for (const unsigned char* plane : {channel_plane, edge_plane, edge_work_plane}) {
    for (int y = 0; y < h + 2; ++y) {
      for (int x = 0; x < w + 2; ++x) {
        if (x >= w || y >= h) {
          EXPECT_EQ(plane[plane_index(x, y)], 0xEE) << "at (" << x << ", " << y << ")";
        }
      }
    }
  }
}

}  // namespace
