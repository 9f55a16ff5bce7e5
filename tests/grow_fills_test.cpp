// Fills growing into the line pixels around them: the rules on small masks, and the tuned
// stage held to its plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fill/grow_fills.h"

namespace {

using rows = std::vector<std::string>;
using grow_function = std::function<void(unsigned char*, int, int, int, int)>;

// Bytes outside the frame: a fill there must neither grow into the frame nor be changed.
constexpr unsigned char OUTSIDE = 2;

// A mask with `pad` bytes after each row and, with a pad, two rows below the frame, all outside
// bytes OUTSIDE. Without a pad the buffer ends with the frame, for the sanitizers to see a read
// past it.
struct mask_buffer {
  int w = 0;
  int h = 0;
  int stride = 0;
  int rows_below = 0;
  std::vector<unsigned char> bytes;

  mask_buffer(int width, int height, int pad = 3)
      : w(width),
        h(height),
        stride(width + pad),
        rows_below(pad == 0 ? 0 : 2),
        bytes(static_cast<std::size_t>(stride) * (height + rows_below), OUTSIDE) {}
  unsigned char& at(int x, int y) { return bytes[static_cast<std::size_t>(y) * stride + x]; }
  unsigned char* data() { return bytes.data(); }

  // '.' background, '#' line, '2' filled.
  static mask_buffer from(const rows& text) {
    mask_buffer m(static_cast<int>(text[0].size()), static_cast<int>(text.size()));
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) m.at(x, y) = text[y][x] == '#' ? 1 : (text[y][x] == '2' ? 2 : 0);
    return m;
  }
  rows text() {
    rows out;
    for (int y = 0; y < h; ++y) {
      std::string row;
      for (int x = 0; x < w; ++x) row += at(x, y) == 1 ? '#' : (at(x, y) == 2 ? '2' : (at(x, y) == 0 ? '.' : '?'));
      out.push_back(row);
    }
    return out;
  }
  bool outside_untouched() {
    for (int y = 0; y < h + rows_below; ++y)
      for (int x = 0; x < stride; ++x)
        if ((x >= w || y >= h) && at(x, y) != OUTSIDE) return false;
    return true;
  }
};

struct stage_path {
  const char* name;
  grow_function grow;
};

const stage_path PATHS[] = {{"tuned", grow_fills}, {"reference", grow_fills_reference}};

struct rule_case {
  const char* name;
  int reach;
  rows before;
  rows after;
};

TEST(GrowFills, EachRuleOnSmallMasks) {
  const rule_case cases[] = {
      {"a one-pixel line between two fills is taken", 1, {"22#22", "22#22"}, {"22222", "22222"}},
      {"a three-pixel line, reach 1: each fill takes its flank, the middle stays line", 1,
       {"22###22", "22###22"}, {"222#222", "222#222"}},
      {"a three-pixel line, reach 2: the middle pixel, as near to both fills, is filled", 2,
       {"22###22", "22###22"}, {"2222222", "2222222"}},
      {"a five-pixel line, reach 1: no fill passes the middle", 1, {"2#####2"}, {"22###22"}},
      {"a line between a fill and background, reach 1", 1, {"22###..#"}, {"222##..#"}},
      {"a line between a fill and background, reach 2", 2, {"22###..#"}, {"2222#..#"}},
      {"a line between a fill and background, reach 3: up to the far flank and no further", 3,
       {"22###..#"}, {"22222..#"}},
      {"a line beyond background is never reached", 3, {"2.#", "2.#"}, {"2.#", "2.#"}},
      {"the way round a background pixel is longer than the straight one", 2,
       {"2.#", "###"}, {"2.#", "22#"}},
      {"... and within reach 3", 3, {"2.#", "###"}, {"2.2", "222"}},
      {"a diagonal step counts as 4/3: reach 1 takes no diagonal neighbour", 1,
       {"###", "#2#", "###"}, {"#2#", "222", "#2#"}},
      {"a line pixel next to the frame's edge ignores the bytes outside", 3, {"#"}, {"#"}},
      {"reach 0 changes nothing", 0, {"2#", "#."}, {"2#", "#."}},
      {"a negative reach changes nothing", -1, {"2#", "#."}, {"2#", "#."}},
      {"a reach above 3 counts as 3", 9, {"2#####"}, {"2222##"}},
  };
  for (const stage_path& path : PATHS) {
    for (const rule_case& c : cases) {
      SCOPED_TRACE(std::string(path.name) + ": " + c.name);
      mask_buffer m = mask_buffer::from(c.before);
      path.grow(m.data(), m.stride, m.w, m.h, c.reach);
      EXPECT_EQ(m.text(), c.after);
      EXPECT_TRUE(m.outside_untouched());
    }
  }
}

// One filled pixel in a field of line: the fill takes exactly the disc of radius reach.
TEST(GrowFills, ReachIsARadius) {
  for (const stage_path& path : PATHS) {
    for (int reach = 1; reach <= 3; ++reach) {
      SCOPED_TRACE(std::string(path.name) + ", reach " + std::to_string(reach));
      mask_buffer m(9, 9);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) m.at(x, y) = 1;
      m.at(4, 4) = 2;
      path.grow(m.data(), m.stride, m.w, m.h, reach);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
          const int d2 = (x - 4) * (x - 4) + (y - 4) * (y - 4);
          EXPECT_EQ(m.at(x, y), d2 <= reach * reach ? 2 : 1) << x << "," << y;
        }
    }
  }
}

// Random masks of every value in runs, with fills in clumps among thick lines.
void paint_random_mask(std::mt19937& random, mask_buffer& m, int line_percent, int fill_percent) {
  for (int y = 0; y < m.h; ++y) {
    int x = 0;
    while (x < m.w) {
      const int roll = static_cast<int>(random() % 100);
      const unsigned char value = roll < line_percent ? 1 : (roll < line_percent + fill_percent ? 2 : 0);
      const int run = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < run && x < m.w; ++k, ++x) m.at(x, y) = value;
    }
  }
}

struct size_case {
  int w, h, line_percent, fill_percent;
};

const size_case SIZES[] = {{1, 1, 50, 50}, {1, 13, 60, 20}, {13, 1, 60, 20},  {16, 16, 50, 15},  {17, 5, 70, 10},
                           {18, 18, 80, 5}, {40, 40, 55, 15}, {100, 70, 65, 8}, {333, 41, 50, 10}, {2048, 12, 60, 10},
                           // Fills few and far apart: most rows have nothing within reach.
                           {300, 90, 70, 1}};

TEST(GrowFills, TunedGivesTheReferenceBytes) {
  std::mt19937 random(18);
  for (const size_case& s : SIZES) {
    for (int reach = 0; reach <= 4; ++reach) {
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " reach " + std::to_string(reach));
        mask_buffer expected(s.w, s.h, round == 0 ? 0 : 5);
        paint_random_mask(random, expected, s.line_percent, s.fill_percent);
        mask_buffer tuned = expected;
        grow_fills_reference(expected.data(), expected.stride, expected.w, expected.h, reach);
        grow_fills(tuned.data(), tuned.stride, tuned.w, tuned.h, reach);
        ASSERT_EQ(tuned.bytes, expected.bytes);
      }
    }
  }
}

// Neither the order of the scan nor a tie between fills shows: a mirrored or transposed mask
// gives the mirrored or transposed result.
TEST(GrowFills, ResultDoesNotDependOnTheScanOrder) {
  std::mt19937 random(81);
  const int w = 37, h = 23;
  for (int reach = 1; reach <= 3; ++reach) {
    mask_buffer m(w, h);
    paint_random_mask(random, m, 65, 10);
    mask_buffer mirrored(w, h);
    mask_buffer transposed(h, w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        mirrored.at(w - 1 - x, h - 1 - y) = m.at(x, y);
        transposed.at(y, x) = m.at(x, y);
      }
    grow_fills(m.data(), m.stride, w, h, reach);
    grow_fills(mirrored.data(), mirrored.stride, w, h, reach);
    grow_fills(transposed.data(), transposed.stride, h, w, reach);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(mirrored.at(w - 1 - x, h - 1 - y), m.at(x, y)) << "reach " << reach << " at " << x << "," << y;
        ASSERT_EQ(transposed.at(y, x), m.at(x, y)) << "reach " << reach << " at " << x << "," << y;
      }
  }
}

}  // namespace
