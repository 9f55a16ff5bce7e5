/*
 * Sends mouse and key messages to the filter through a scripted session and checks both the BOOL
 * answer and what the message changed: the correction log, the colour table, the cursor, the pen
 * size track bar and the settings window's title. The check boxes, track bars and host flags have
 * to be set before a message goes out, because they decide how it is handled. The log, its count
 * and the colour table are globals shared with the filter, so the expected counts rely on each
 * test starting with them empty.
 */
#ifndef _WIN32  // these tests script and observe the Win32 stand-ins (platform/test_hooks.h)
#include <gtest/gtest.h>

#include "plugin/correction_store.h"
#include "tests/painting_support.h"

namespace {

using main_window_test = painting_test;

// Puts the pointer offset screen pixels right of the main window's left edge.
void point_at(int offset) { platform_test::set_cursor_position(PAINT_MAIN_WINDOW_RECT.left + offset, 500); }

// A picture and a pen size are in place, so neither can be the reason that nothing happens; two
// messages with three key states give six attempts, none of which may even set the cursor.
TEST_F(main_window_test, BothChecksOffMouseChangesNothing) {
  set_last_frame(16, 16, 120, 130, 140);
  session->track()[TRACK_PEN_SIZE] = 3;
  for (UINT message : {WM_FILTER_MAIN_MOUSE_DOWN, WM_FILTER_MAIN_MOUSE_MOVE}) {
    for (WPARAM keys : {WPARAM{0}, MK_LBUTTON, MK_LBUTTON | MK_CONTROL}) {
      EXPECT_EQ(session->send(message, keys, position(5, 5)), FALSE);
    }
  }
  EXPECT_EQ(platform_test::cursor_set_calls(), 0);
  EXPECT_EQ(correction_count, 0);
  EXPECT_TRUE(entries_other_than(0).empty());
  EXPECT_EQ(settings_title(), "settings");
}

TEST_F(main_window_test, EitherCheckWithoutButtonOnlySetsTheCursor) {
  set_last_frame(16, 16, 120, 130, 140);
  for (int check : {CHECK_RECORD_CORRECTIONS, CHECK_RECORD_COLOURS}) {
    SCOPED_TRACE(check);
    // Clears the check of the pass before, so each check is tried alone.
    session->reset_controls();
    session->check()[check] = 1;
    session->track()[TRACK_PEN_SIZE] = 3;
    // The scale is (offset - 5) / image x, here (15 - 5) / 10 = 1, and the cursor id is 50000 + 10
    // * pen size + scale: 50031 for pen 3.
    point_at(5 + 10);
    EXPECT_EQ(mouse(0, 10, 10), FALSE);
    EXPECT_EQ(platform_test::cursor_resource_id(GetCursor()), 50031);
    EXPECT_EQ(mouse(MK_CONTROL, 10, 10), FALSE);
  }
  // Two checks with two moves each: setting the same cursor again counts too, and the total runs
  // on over both passes.
  EXPECT_EQ(platform_test::cursor_set_calls(), 4);
  EXPECT_EQ(correction_count, 0);
  EXPECT_TRUE(entries_other_than(0).empty());
  EXPECT_EQ(settings_title(), "settings");
}

// Ratios up to 1.5, negative ones included, take the cursor for scale 1, those above 1.5 and up to
// 2.5 the one for scale 2, and larger ones none. The ratio must not be cut to a whole number: (156
// - 5) / 100 = 1.51 already belongs to scale 2.
TEST_F(main_window_test, DisplayRatioOfTheOwnerWindowChoosesTheCursorScale) {
  struct ratio_case {
    int image_x;
    int offset;  // pointer's screen x minus the main window's left edge
    int expected_id;  // 0: the cursor is left alone
  };
  const ratio_case cases[] = {
      {100, 155, 50041},  // 1.5
      {100, 156, 50042},  // 1.51
      {100, 205, 50042},  // 2.0
      {100, 255, 50042},  // 2.5
      {100, 256, 0},      // 2.51
      {100, 305, 0},      // 3.0
      {0, 905, 50041},    // image x 0 counts as 1.0
      {-40, 205, 50041},  // negative ratio
      {100, 0, 50041},    // pointer left of the picture: negative ratio
      {4, 5 + 9, 50042},  // 2.25
  };
  session->check()[CHECK_RECORD_CORRECTIONS] = 1;
  session->track()[TRACK_PEN_SIZE] = 4;
  for (const ratio_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image_x << " at " << c.offset);
    // Removes the cursor of the case before, so that id 0 proves none was set; calls_before is
    // read afterwards to keep this call out of the difference.
    SetCursor(nullptr);
    const int calls_before = platform_test::cursor_set_calls();
    point_at(c.offset);
    EXPECT_EQ(mouse(0, c.image_x, 7), FALSE);
    EXPECT_EQ(platform_test::cursor_resource_id(GetCursor()), c.expected_id);
    EXPECT_EQ(platform_test::cursor_set_calls() - calls_before, c.expected_id != 0 ? 1 : 0);
  }
}

TEST_F(main_window_test, CursorFollowsThePenSize) {
  session->check()[CHECK_RECORD_COLOURS] = 1;
  for (int pen = 1; pen <= 5; ++pen) {
    session->track()[TRACK_PEN_SIZE] = pen;
    point_at(5 + 50);
    mouse(0, 50, 0);
    EXPECT_EQ(platform_test::cursor_resource_id(GetCursor()), 50000 + 10 * pen + 1);
    point_at(5 + 100);
    mouse(0, 50, 0);
    EXPECT_EQ(platform_test::cursor_resource_id(GetCursor()), 50000 + 10 * pen + 2);
  }
}

// The new settings window has no owner, so there is no main window to measure the pointer against,
// and the message ends before the cursor, the log or the title is touched.
TEST_F(main_window_test, WithoutAnOwnerWindowThePaintingIsNotHandled) {
  set_last_frame(16, 16, 120, 130, 140);
  session->settings_window = platform_test::create_top_level_window(nullptr, PAINT_SETTINGS_WINDOW_RECT, "alone");
  for (int check : {CHECK_RECORD_CORRECTIONS, CHECK_RECORD_COLOURS}) {
    session->reset_controls();
    session->check()[check] = 1;
    EXPECT_EQ(mouse(MK_LBUTTON, 3, 3), FALSE);
  }
  EXPECT_EQ(platform_test::cursor_set_calls(), 0);
  EXPECT_EQ(correction_count, 0);
  EXPECT_TRUE(entries_other_than(0).empty());
  EXPECT_EQ(settings_title(), "alone");
}

TEST_F(main_window_test, LeftButtonWithCheck0AddsCorrectionsAndRewritesTheTitle) {
  session->check()[CHECK_RECORD_CORRECTIONS] = 1;
  session->track()[TRACK_PEN_SIZE] = 3;
  session->track()[TRACK_PEN_DURATION] = 12;
  session->current_frame = 40;
  EXPECT_EQ(session->send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON | MK_CONTROL, position(-7, 300)), TRUE);
  EXPECT_EQ(mouse(MK_LBUTTON | MK_CONTROL, -7, 300), TRUE);  // the same dab again is stored once
  ASSERT_EQ(correction_count, 1);
  const correction_record& record = correction_log[0];
  EXPECT_EQ(record.frame, 40);
  EXPECT_EQ(record.duration, 12);
  // Ctrl adds 100 to the pen size: 3 becomes 103.
  EXPECT_EQ(record.pen_code, 103);
  EXPECT_EQ(record.x, -7);
  EXPECT_EQ(record.y, 300);
  EXPECT_EQ(settings_title(), sjis("フェヌみぽ２(手動修正Step数=1)"));

  // A refused dab still rewrites the title.
  correction_count = CORRECTION_LIMIT;
  // Only the count is raised, not the log filled: the limit has to be checked before a record is
  // written.
  EXPECT_EQ(mouse(MK_LBUTTON, 1, 1), FALSE);
  EXPECT_EQ(correction_count, CORRECTION_LIMIT);
  EXPECT_EQ(settings_title(), sjis("フェヌみぽ２(手動修正Step数=1000000)"));
}

TEST_F(main_window_test, MissingCorrectionLogRefusesTheDabWithoutTouchingTheTitle) {
  session->check()[CHECK_RECORD_CORRECTIONS] = 1;
  correction_record* const log = correction_log;
  // The pointer is put back before the first expectation, so a failing one can't leave the global
  // log null.
  correction_log = nullptr;
  const BOOL result = mouse(MK_LBUTTON, 1, 1);
  correction_log = log;
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(correction_count, 0);
  EXPECT_EQ(settings_title(), "settings");
  // The cursor is set before the log is looked at, so it changes although the dab is refused.
  EXPECT_EQ(platform_test::cursor_set_calls(), 1);
}

TEST_F(main_window_test, BothChecksOnRecordColoursAndAddNoCorrection) {
  set_last_frame(16, 16, 120, 130, 140);
  session->check()[CHECK_RECORD_CORRECTIONS] = 1;
  session->check()[CHECK_RECORD_COLOURS] = 1;
  // With width 0 only the exact colour under the pen is marked, and the flat picture turns both
  // dabs into one table entry.
  session->track()[TRACK_COLOUR_WIDTH] = 0;
  EXPECT_EQ(session->send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON, position(2, 2)), TRUE);
  EXPECT_EQ(mouse(MK_LBUTTON, 3, 2), TRUE);
  EXPECT_EQ(correction_count, 0);
  EXPECT_EQ(settings_title(), "settings");
  const auto entries = entries_other_than(0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, colour_index(120, 130, 140));
  EXPECT_EQ(entries[0].second, 1);
}

TEST_F(main_window_test, HostStateRefusesMouseAndKeys) {
  set_last_frame(16, 16, 120, 130, 140);
  session->check()[CHECK_RECORD_CORRECTIONS] = 1;
  session->check()[CHECK_RECORD_COLOURS] = 1;
  // Gives U something to undo, so a count still at 1 shows that the key was refused.
  correction_log[0] = correction_record{0, 0, 1, 0, 0, VANISH_NEVER};
  correction_count = 1;
  for (int refusal = 0; refusal < 3; ++refusal) {
    SCOPED_TRACE(refusal);
    // Each pass breaks one condition only: 0 is not editing, 1 is saving, 2 has the filter
    // switched off.
    session->editing = refusal != 0;
    session->saving = refusal == 1;
    session->filter_active = refusal != 2;
    EXPECT_EQ(mouse(MK_LBUTTON, 2, 2), FALSE);
    EXPECT_EQ(key('U'), FALSE);
    EXPECT_EQ(key('4'), FALSE);
  }
  EXPECT_EQ(platform_test::cursor_set_calls(), 0);
  EXPECT_EQ(correction_count, 1);
  EXPECT_EQ(session->track()[TRACK_PEN_SIZE], 1);
  EXPECT_EQ(session->window_updates, 0);
  EXPECT_TRUE(entries_other_than(0).empty());
  EXPECT_EQ(settings_title(), "settings");
}

// The code is masked with 0x7F before it is compared: 0xB3 becomes 0x33, which is '3', while 0x61
// stays outside '1' to '5'. The answer is FALSE even when the pen changes, so the window update is
// what shows that the key was taken.
TEST_F(main_window_test, DigitKeysSetThePenSizeOnTheLowSevenBits) {
  struct key_case {
    WPARAM code;
    int pen_size;  // 0: no change
  };
  const key_case cases[] = {{'1', 1}, {'5', 5}, {0x131, 1}, {0xB3, 3}, {0x7F34, 4},
                            {'0', 0}, {'6', 0}, {0x61, 0},  {0x100, 0}};
  // The two bits of checks run through the four on/off combinations of the boxes.
  for (int checks = 0; checks < 4; ++checks) {
    session->check()[CHECK_RECORD_CORRECTIONS] = checks & 1;
    session->check()[CHECK_RECORD_COLOURS] = checks >> 1;
    for (const key_case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.code << " checks " << checks);
      // No case chooses pen 2, so each accepted key shows as a change.
      session->track()[TRACK_PEN_SIZE] = 2;
      const int updates_before = session->window_updates;
      EXPECT_EQ(key(c.code), FALSE);
      EXPECT_EQ(session->track()[TRACK_PEN_SIZE], c.pen_size != 0 ? c.pen_size : 2);
      EXPECT_EQ(session->window_updates - updates_before, c.pen_size != 0 ? 1 : 0);
    }
  }
  EXPECT_EQ(settings_title(), "settings");
}

// On an empty log U answers FALSE but still rewrites the title, with a count of 0.
TEST_F(main_window_test, KeyUUndoesTheLastRecordAndRewritesTheTitle) {
  EXPECT_EQ(key('U'), FALSE);
  EXPECT_EQ(settings_title(), sjis("フェヌみぽ２(手動修正Step数=0)"));

  correction_log[0] = correction_record{0, 0, 1, 0, 0, VANISH_NEVER};
  correction_log[1] = correction_record{0, 0, 2, 5, 5, VANISH_NEVER};
  correction_count = 2;
  // Undo does not depend on the corrections check: here only colour recording is on.
  session->check()[CHECK_RECORD_COLOURS] = 1;
  EXPECT_EQ(key(0x1D5), TRUE);  // low seven bits 0x55
  EXPECT_EQ(correction_count, 1);
  EXPECT_EQ(settings_title(), sjis("フェヌみぽ２(手動修正Step数=1)"));
  EXPECT_EQ(key('u'), FALSE);  // 0x75 is not U
  EXPECT_EQ(correction_count, 1);
}

}  // namespace
#endif  // _WIN32
