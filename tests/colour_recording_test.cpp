/*
 * Checks how a pen dab on the last frame records colours: a footprint pixel inside the frame spans
 * a box of similar colours, and one bit is set, or cleared with Ctrl, in the color_table byte of
 * each colour in that box. The fixture's dab puts pen size and width percent into the session and
 * sends a mouse message; the tests then list the table entries that differ from a background
 * value. Table, area flags and area rectangles are globals, so tests with several rounds reset
 * them in between. The last test compares mark_dab_colours with its reference version over varied
 * frames.
 */
#ifndef _WIN32  // these tests script and observe the Win32 stand-ins (platform/test_hooks.h)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/correction_store.h"
#include "tests/painting_support.h"

namespace {

class colour_recording_test : public painting_test {
 protected:
  void SetUp() override {
    painting_test::SetUp();
    session->check()[CHECK_RECORD_COLOURS] = 1;
    platform_test::set_cursor_position(PAINT_MAIN_WINDOW_RECT.left + 5, 500);
  }

  BOOL dab(int x, int y, int pen_size, int width, bool ctrl = false) {
    session->track()[TRACK_PEN_SIZE] = pen_size;
    session->track()[TRACK_COLOUR_WIDTH] = width;
    return mouse(ctrl ? MK_LBUTTON | MK_CONTROL : MK_LBUTTON, x, y);
  }

  // Areas are numbered from 1: the in-use flag sits at settings_block[k] but the rectangle at
  // area_rect[k - 1]. Both ends of a rectangle are inclusive, so 3, 3, 4, 4 is the single pixel x
  // 4, y 3.
  static void use_area(int k, int top, int bottom, int left, int right) {
    settings_block[k] = 1;
    table_file_header.area_rect[k - 1] = area_rect_record{top, bottom, left, right};
  }

  static std::vector<unsigned char> table_copy() { return std::vector<unsigned char>(color_table, color_table + COLOR_TABLE_BYTES); }
  static void restore_table(const std::vector<unsigned char>& table) { std::memcpy(color_table, table.data(), table.size()); }
};

// Linear congruential generator modulo 2^32. The low bits of such a state repeat after short
// periods, so they are shifted out and 24 bits come back.
std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void fill_table_randomly(std::uint32_t seed, unsigned char keep_mask) {
  // Zero is a fixed point of the xorshift steps below and would fill the table with zeros; adding
  // 1 makes seed 0, used by the first trial of the union test, start from 1.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (int i = 0; i < COLOR_TABLE_BYTES; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::uint64_t word = state;
    for (int b = 0; b < 8; ++b, word >>= 8) color_table[i + b] = static_cast<unsigned char>(word & keep_mask);
  }
}

// Bounds are inclusive. The nesting yields ascending table indexes, the order the comparisons with
// entries_other_than need; colour 250, 98, 10 becomes 250 << 16 | 98 << 8 | 10 = 16409098.
std::vector<std::pair<int, int>> box_entries(int low0, int high0, int low1, int high1, int low2, int high2, int value) {
  std::vector<std::pair<int, int>> entries;
  for (int e0 = low0; e0 <= high0; ++e0)
    for (int e1 = low1; e1 <= high1; ++e1)
      for (int e2 = low2; e2 <= high2; ++e2) entries.emplace_back(e0 << 16 | e1 << 8 | e2, value);
  return entries;
}

// The half-width is the byte times the width percent, divided by 200 and rounded down. At width 4,
// 255 gives 5, so 250 to 260 is cut to 255; 100 gives 2; and 10 gives 0, leaving that byte exact.
TEST_F(colour_recording_test, BoxSpansTheWidthPercentOfEachByteClampedToTheByteRange) {
  set_last_frame(4, 4, 0, 0, 0);
  set_frame_pixel(1, 2, 255, 100, 10);
  EXPECT_EQ(dab(1, 2, 1, 4), TRUE);
  EXPECT_EQ(entries_other_than(0), box_entries(250, 255, 98, 102, 10, 10, 1));

  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  EXPECT_EQ(dab(0, 0, 1, 32), TRUE);  // black: half-width 0 at any width
  EXPECT_EQ(entries_other_than(0), box_entries(0, 0, 0, 0, 0, 0, 1));

  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  set_frame_pixel(3, 3, 49, 50, 199);
  EXPECT_EQ(dab(3, 3, 1, 4), TRUE);
  EXPECT_EQ(entries_other_than(0), box_entries(49, 49, 49, 51, 196, 202, 1));

  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  set_frame_pixel(3, 3, 219, 255, 7);
  EXPECT_EQ(dab(3, 3, 1, 32), TRUE);  // 35, 40 and 1 either side
  EXPECT_EQ(entries_other_than(0), box_entries(184, 254, 215, 255, 6, 8, 1));

  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  EXPECT_EQ(dab(1, 2, 1, 0), TRUE);
  EXPECT_EQ(entries_other_than(0), box_entries(255, 255, 100, 100, 10, 10, 1));
}

TEST_F(colour_recording_test, FootprintPixelsOutsideTheFrameAreSkipped) {
  set_last_frame(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) set_frame_pixel(x, y, 10 + x, 20 + y, 30);
  // With a different colour in every pixel and width 0, the marked entries name the pixels
  // reached: 4 + 4 + 3 + 2 = 13 of them, the rest of the pen lying left of or above the frame.
  EXPECT_EQ(dab(0, 0, 5, 0), TRUE);
  std::vector<std::pair<int, int>> expected;
  const int widths[4] = {4, 4, 3, 2};  // dx >= 0 of the pen-5 rows dy = 0..3
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < widths[y]; ++x) expected.emplace_back(colour_index(10 + x, 20 + y, 30), 1);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_other_than(0), expected);

  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  EXPECT_EQ(dab(7, 5, 2, 0), TRUE);  // pen 2 grows right and down: only (7, 5) is in the frame
  EXPECT_EQ(entries_other_than(0), box_entries(17, 17, 25, 25, 30, 30, 1));
}

// Without a frame there is no colour to read, but the dab still reports TRUE, so TRUE does not
// mean that the table changed.
TEST_F(colour_recording_test, NothingIsRecordedBeforeTheFirstFrameYetTheDabIsDone) {
  EXPECT_EQ(dab(0, 0, 5, 32), TRUE);
  EXPECT_TRUE(entries_other_than(0).empty());
}

// Each refusal has one cause, since the previous condition is restored first. FALSE must come with
// an untouched table, which the final line checks once for all four calls.
TEST_F(colour_recording_test, RefusedWithoutCheck1OrWhileTheHostRefuses) {
  set_last_frame(4, 4, 100, 100, 100);
  session->check()[CHECK_RECORD_COLOURS] = 0;
  EXPECT_EQ(record_colours_under_pen(session->filter(), session.get(), MK_LBUTTON, position(1, 1)), FALSE);
  session->check()[CHECK_RECORD_COLOURS] = 1;
  session->saving = true;
  EXPECT_EQ(record_colours_under_pen(session->filter(), session.get(), MK_LBUTTON, position(1, 1)), FALSE);
  session->saving = false;
  session->filter_active = false;
  EXPECT_EQ(record_colours_under_pen(session->filter(), session.get(), MK_LBUTTON, position(1, 1)), FALSE);
  session->filter_active = true;
  session->editing = false;
  EXPECT_EQ(record_colours_under_pen(session->filter(), session.get(), MK_LBUTTON, position(1, 1)), FALSE);
  EXPECT_TRUE(entries_other_than(0).empty());
}

TEST_F(colour_recording_test, WithoutAreasOnlyBit0ChangesAndCtrlClearsIt) {
  set_last_frame(4, 4, 100, 150, 200);
  std::memset(color_table, 0xFE, COLOR_TABLE_BYTES);
  EXPECT_EQ(dab(1, 1, 3, 4), TRUE);
  EXPECT_EQ(entries_other_than(0xFE), box_entries(98, 102, 147, 153, 196, 204, 0xFF));
  EXPECT_EQ(dab(1, 1, 3, 4, true), TRUE);
  EXPECT_TRUE(entries_other_than(0xFE).empty());
}

TEST_F(colour_recording_test, CtrlDabClearsExactlyTheEntriesThePlainDabMarked) {
  set_last_frame(12, 12);
  std::uint32_t random = 7;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      set_frame_pixel(x, y, 180 + next_random(random) % 40, 60 + next_random(random) % 30, next_random(random) % 256);

  fill_table_randomly(1, 0xFE);  // bit 0 clear everywhere
  const std::vector<unsigned char> before = table_copy();
  EXPECT_EQ(dab(5, 6, 4, 12), TRUE);
  const std::vector<unsigned char> marked = table_copy();
  EXPECT_NE(marked, before);
  EXPECT_EQ(dab(5, 6, 4, 12, true), TRUE);
  EXPECT_TRUE(std::memcmp(color_table, before.data(), before.size()) == 0);

  // Bit 0 set by anyone before: the Ctrl dab clears it in exactly the same entries.
  for (int i = 0; i < COLOR_TABLE_BYTES; ++i) color_table[i] = static_cast<unsigned char>(before[i] | 1);
  EXPECT_EQ(dab(5, 6, 4, 12, true), TRUE);
  for (int i = 0; i < COLOR_TABLE_BYTES; ++i) {
    // Bit 0 was clear in every byte of before, so the entries the plain dab changed are exactly
    // its boxes; there the Ctrl dab brings back before[i], elsewhere the added bit must remain.
    const bool in_box = marked[i] != before[i];
    ASSERT_EQ(color_table[i], in_box ? before[i] : (before[i] | 1)) << i;
  }
}

// Area k owns the bit 1 << k, and bit 0 serves pixels in no area in use. For pixel x 4, y 3, areas
// 2 and 5 both match and the higher wins: 1 << 5 = 0x20. The corner cases show that both ends of a
// rectangle count, while a right edge of 3 misses x 4.
TEST_F(colour_recording_test, HighestAreaInUseHoldingThePixelChoosesTheBit) {
  struct area_case {
    const char* name;
    void (*arrange)();
    int expected_bit;
  };
  const area_case cases[] = {
      {"no area", [] {}, 0x01},
      {"areas 2 and 5 hold it", [] { use_area(2, 0, 9, 0, 9); use_area(5, 3, 3, 4, 4); }, 0x20},
      {"area 3 elsewhere", [] { use_area(3, 5, 9, 0, 9); }, 0x01},
      {"area 6 holds it but is not in use",
       [] { table_file_header.area_rect[5] = area_rect_record{0, 9, 0, 9}; }, 0x01},
      {"area 1 by its top left corner", [] { use_area(1, 3, 8, 4, 8); }, 0x02},
      {"area 7 by its bottom right corner, area 4 too", [] { use_area(7, 0, 3, 0, 4); use_area(4, 0, 9, 0, 9); }, 0x80},
      {"area 2 one column short", [] { use_area(2, 0, 9, 0, 3); }, 0x01},
  };
  for (const area_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(settings_block, 0, sizeof(settings_block));
    std::memset(table_file_header.area_rect, 0, sizeof(table_file_header.area_rect));
    c.arrange();
    set_last_frame(10, 10, 60, 70, 80);
    std::memset(color_table, 0x00, COLOR_TABLE_BYTES);
    EXPECT_EQ(dab(4, 3, 1, 4), TRUE);
    EXPECT_EQ(entries_other_than(0), box_entries(59, 61, 69, 71, 79, 81, c.expected_bit));
  }
}

TEST_F(colour_recording_test, AreaBitLeavesTheOtherBitsAlone) {
  use_area(5, 0, 9, 0, 9);
  set_last_frame(10, 10, 60, 70, 80);
  std::memset(color_table, 0xDF, COLOR_TABLE_BYTES);
  EXPECT_EQ(dab(4, 3, 1, 4), TRUE);
  EXPECT_EQ(entries_other_than(0xDF), box_entries(59, 61, 69, 71, 79, 81, 0xFF));
  std::memset(color_table, 0xFF, COLOR_TABLE_BYTES);
  EXPECT_EQ(dab(4, 3, 1, 4, true), TRUE);
  EXPECT_EQ(entries_other_than(0xFF), box_entries(59, 61, 69, 71, 79, 81, 0xDF));
}

// The union of a dab's boxes must leave the same table bytes as marking each box in turn.
TEST_F(colour_recording_test, DabThroughTheUnionEqualsOneBoxPerFootprintPixel) {
  constexpr int size = 20;
  std::uint32_t random = 12345;
  std::vector<unsigned char> reference;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    set_last_frame(size, size);
    const int kind = trial % 4;
    const int base0 = 150 + next_random(random) % 100, base1 = next_random(random) % 256, base2 = 200;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        if (kind == 0)  // flat bright colour
          set_frame_pixel(x, y, base0, base1, base2);
        else if (kind == 1)  // bright colours that vary a little
          set_frame_pixel(x, y, base0 + next_random(random) % 6, 230 + next_random(random) % 26, 255 - x - y);
        else if (kind == 2)  // anything
          set_frame_pixel(x, y, next_random(random) % 256, next_random(random) % 256, next_random(random) % 256);
        else  // a line through a gradient
          set_frame_pixel(x, y, x == y ? 20 : 8 * x, x == y ? 30 : 12 * y, 128);
      }
    // Clearing the flags is enough: rectangles left from an earlier trial are ignored until
    // use_area turns their area on and overwrites them.
    std::memset(settings_block, 0, sizeof(settings_block));
    for (int k = 1; k <= 7; ++k) {
      if (next_random(random) % 3 != 0) continue;
      const int top = static_cast<int>(next_random(random) % size) - 2, left = static_cast<int>(next_random(random) % size) - 2;
      use_area(k, top, top + static_cast<int>(next_random(random) % 8), left, left + static_cast<int>(next_random(random) % 8));
    }
    // Pen size cycles through 5 values and frame kind through 4, so 20 trials meet each pairing
    // once and 40 twice. The first five trials use width 32, one for each pen size; later widths
    // run from 0 to 32.
    const int pen = 1 + trial % 5;
    const int width = trial < 5 ? 32 : static_cast<int>(next_random(random) % 33);
    const int x = static_cast<int>(next_random(random) % (size + 6)) - 3;
    const int y = static_cast<int>(next_random(random) % (size + 6)) - 3;
    const int set = (trial / 5) % 2 == 0;

    // Random bytes hold both states of a bit, so marking and clearing both show. Both versions
    // must start from the same bytes, and the reference result has to be copied out before
    // restore_table overwrites it.
    fill_table_randomly(trial, 0xFF);
    const std::vector<unsigned char> before = table_copy();
    mark_dab_colours_reference(x, y, pen, set, width);
    reference = table_copy();
    restore_table(before);
    mark_dab_colours(x, y, pen, set, width);
    ASSERT_TRUE(std::memcmp(color_table, reference.data(), reference.size()) == 0)
        << "pen " << pen << " width " << width << " at " << x << "," << y << " set " << set;
  }
}

}  // namespace
#endif  // _WIN32
