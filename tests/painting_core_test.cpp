// The painting core on a context of its own, against the 1.x filter given the same strokes as
// main-window messages: the same records, the same undo and clearing, the same colour table.
#ifndef _WIN32  // the 1.x side scripts the Win32 stand-ins (platform/test_hooks.h)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "correction/colour_recording.h"
#include "correction/painting.h"
#include "plugin/correction_store.h"
#include "tests/painting_support.h"

namespace {

struct dab_point {
  int x;
  int y;
};

struct stroke {
  int frame;
  int pen_size;
  int duration;
  bool control;
  std::vector<dab_point> points;
};

// An instance's storage, as a front end other than 1.x keeps it.
struct own_instance {
  explicit own_instance(int capacity) : records(static_cast<std::size_t>(capacity)) {
    ctx.log.records = records.data();
    ctx.log.capacity = capacity;
  }
  std::vector<correction_record> records;
  painting_context ctx;
};

class painting_core_test : public painting_test {
 protected:
  // The stroke through the 1.x main window: pen and duration on the track bars, the host at
  // the stroke's frame, the button held along its points.
  void paint_in_1x(const stroke& s) {
    session->current_frame = s.frame;
    session->track()[TRACK_PEN_SIZE] = s.pen_size;
    session->track()[TRACK_PEN_DURATION] = s.duration;
    const WPARAM keys = MK_LBUTTON | (s.control ? MK_CONTROL : 0);
    for (const dab_point& p : s.points) session->send(WM_FILTER_MAIN_MOUSE_DOWN, keys, position(p.x, p.y));
  }

  static std::vector<paint_result> paint_in_core(painting_context& ctx, const stroke& s, bool colours = false) {
    painting_settings settings;
    settings.record_corrections = !colours;
    settings.record_colours = colours;
    settings.pen_size = s.pen_size;
    settings.pen_duration = s.duration;
    settings.colour_width = 4;
    std::vector<paint_result> results;
    for (const dab_point& p : s.points) {
      pointer_event event;
      event.x = p.x;
      event.y = p.y;
      event.left_button = true;
      event.control = s.control;
      event.frame = s.frame;
      results.push_back(paint(ctx, settings, event));
    }
    return results;
  }

  static void expect_same_log(const record_log& log) {
    ASSERT_EQ(log.count, correction_count);
    EXPECT_EQ(std::memcmp(log.records, correction_log, sizeof(correction_record) * static_cast<std::size_t>(log.count)), 0);
  }
};

const std::vector<stroke> STROKES = {
    {0, 1, 0, false, {{10, 10}}},                            // a fill point
    {3, 2, 5, false, {{4, 4}, {5, 4}, {5, 4}, {6, 5}}},      // a line, one dab held still
    {3, 3, 999, true, {{6, 5}, {7, 6}}},                     // erasing, the longest duration
    {120, 5, 12, false, {{-3, 2}, {2000, 30000}, {0, 0}}},   // outside the frame, kept signed
    {7, 4, 0, true, {{1, 1}}},                               // erasing pen 4
    {0x7FFFFFF0, 1, 30, false, {{2, 2}}},                    // a frame near the top of the range
};

TEST_F(painting_core_test, StrokesGiveTheRecordsOf1x) {
  session->check()[CHECK_RECORD_CORRECTIONS] = 1;
  own_instance own(CORRECTION_CAPACITY);
  for (const stroke& s : STROKES) {
    paint_in_1x(s);
    for (paint_result r : paint_in_core(own.ctx, s)) EXPECT_EQ(r, paint_result::recorded);
  }
  EXPECT_EQ(own.ctx.log.count, 11);  // 12 dabs, one held still
  expect_same_log(own.ctx.log);
}

TEST_F(painting_core_test, UndoClearingAndExtinctionAsIn1x) {
  session->check()[CHECK_RECORD_CORRECTIONS] = 1;
  own_instance own(CORRECTION_CAPACITY);
  for (const stroke& s : STROKES) {
    paint_in_1x(s);
    paint_in_core(own.ctx, s);
  }
  // U through the main window; 1..5 choose the pen and leave the log alone.
  EXPECT_EQ(key('U'), TRUE);
  EXPECT_TRUE(remove_last_record(own.ctx.log));
  expect_same_log(own.ctx.log);
  EXPECT_EQ(key_action_of('U').kind, key_action_kind::undo);
  for (int pen = 1; pen <= 5; ++pen) {
    const key_action action = key_action_of('0' + pen);
    EXPECT_EQ(action.kind, key_action_kind::choose_pen);
    EXPECT_EQ(action.pen_size, pen);
  }
  for (int other : {0, 0x30, 0x36, 0x75, 0x5A, 0x15})  // 0, '0', '6', 'u', 'Z'
    EXPECT_EQ(key_action_of(other).kind, key_action_kind::none) << other;

  // The fill points in force at frame 0 (the newest one, near the top of the range, was undone)
  // and the marks of extinction.
  for (int i = 0; i < correction_count; ++i) correction_log[i].vanish_frame = 40 + i;
  for (int i = 0; i < own.ctx.log.count; ++i) own.records[static_cast<std::size_t>(i)].vanish_frame = 40 + i;
  session->current_frame = 0;
  session->send(WM_COMMAND, 40124, 0);
  clear_fill_points_at(own.ctx.log, 0);
  expect_same_log(own.ctx.log);
  EXPECT_EQ(own.ctx.log.count, 9);
  session->send(WM_COMMAND, 40125, 0);
  forget_extinction(own.ctx.log);
  expect_same_log(own.ctx.log);
  EXPECT_EQ(own.records[0].vanish_frame, VANISH_NEVER);

  while (remove_last_record(own.ctx.log)) {
  }
  EXPECT_EQ(own.ctx.log.count, 0);
  EXPECT_FALSE(remove_last_record(own.ctx.log));
}

TEST_F(painting_core_test, AFullLogRefusesAndKeepsWhatItHolds) {
  own_instance own(3);
  const stroke s = {9, 2, 0, false, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {3, 1}}};
  const std::vector<paint_result> results = paint_in_core(own.ctx, s);
  const std::vector<paint_result> expected = {paint_result::recorded, paint_result::recorded, paint_result::recorded,
                                              paint_result::log_full, paint_result::log_full};
  EXPECT_EQ(results, expected);
  ASSERT_EQ(own.ctx.log.count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(own.records[static_cast<std::size_t>(i)].x, i + 1);
}

TEST_F(painting_core_test, EventsThatRecordNothing) {
  own_instance own(8);
  painting_settings on;
  on.record_corrections = true;
  pointer_event pressed;
  pressed.left_button = true;
  pointer_event hovering;

  EXPECT_EQ(paint(own.ctx, on, hovering), paint_result::not_handled);
  EXPECT_EQ(paint(own.ctx, painting_settings{}, pressed), paint_result::not_handled);
  painting_settings colours = on;
  colours.record_colours = true;  // no table and no picture in this context
  EXPECT_EQ(paint(own.ctx, colours, pressed), paint_result::not_handled);
  painting_context empty;
  EXPECT_EQ(paint(empty, on, pressed), paint_result::not_handled);
  EXPECT_EQ(own.ctx.log.count, 0);
}

TEST_F(painting_core_test, ColourRecordingGivesTheTableOf1x) {
  // A picture with two colour-recording areas in use, painted in both with and without Ctrl.
  set_last_frame(24, 20, 60, 120, 200);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) set_frame_pixel(x, y, 10 * x, 255 - 9 * y, (x * y) % 256);
  settings_block[SETTINGS_AREA_ENABLED_FIRST + 0] = 1;
  settings_block[SETTINGS_AREA_ENABLED_FIRST + 4] = 1;
  table_file_header.area_rect[0] = {0, 9, 0, 11};
  table_file_header.area_rect[4] = {5, 19, 6, 23};

  std::vector<unsigned char> own_picture(static_cast<std::size_t>(24 * 3 * 20));
  for (int y = 0; y < 20; ++y)
    std::memcpy(&own_picture[static_cast<std::size_t>(y) * 72], rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE, 72);
  auto own_table = std::make_unique<unsigned char[]>(COLOR_TABLE_BYTES);
  std::memset(own_table.get(), 0, COLOR_TABLE_BYTES);
  std::int32_t own_settings[SETTINGS_WORDS];
  std::memcpy(own_settings, settings_block, sizeof(own_settings));
  area_rect_record own_rects[7];
  std::memcpy(own_rects, table_file_header.area_rect, sizeof(own_rects));
  painting_context ctx;
  ctx.colours = {own_table.get(), own_settings, own_rects};
  ctx.picture = {own_picture.data(), 72, 24, 20};

  session->check()[CHECK_RECORD_COLOURS] = 1;
  session->track()[TRACK_COLOUR_WIDTH] = 4;
  const std::vector<stroke> strokes = {
      {0, 5, 0, false, {{3, 3}, {8, 8}, {20, 15}}},
      {0, 3, 0, true, {{8, 8}}},
      {0, 2, 0, false, {{23, 19}, {-1, 4}}},  // at and past the picture's edge
  };
  for (const stroke& s : strokes) {
    paint_in_1x(s);
    for (paint_result r : paint_in_core(ctx, s, true)) EXPECT_EQ(r, paint_result::colours_marked);
  }
  EXPECT_EQ(correction_count, 0);
  EXPECT_EQ(std::memcmp(own_table.get(), color_table, COLOR_TABLE_BYTES), 0);
  EXPECT_FALSE(entries_other_than(0).empty());

  erase_colour_table(ctx.colours);
  EXPECT_EQ(std::count(own_table.get(), own_table.get() + COLOR_TABLE_BYTES, 0), COLOR_TABLE_BYTES);
}

}  // namespace
#endif
