/*
 * Checks the log of hand corrections: a dab appends a record built from the session's current
 * frame, its pen settings and the mouse position, undo takes the last one off, and
 * clear_frame_fills and clear_vanish_frames edit the records in place. The log is the global array
 * correction_log with correction_count as its length, so tests read both directly and sometimes
 * set the count to reach a limit. Smaller tests cover the rules for pen codes and active frames,
 * and the last one the step count in the window title.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/correction_store.h"
#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/correction_support.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include "platform/test_hooks.h"
#endif

namespace {

class CorrectionStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is global and outlives a test, while the tests count from an empty one, so it has to
    // be reset before the body runs. Without the check set below, add_correction refuses the dab.
    prepare_work_buffers();
    session.check()[CHECK_RECORD_CORRECTIONS] = 1;
  }

  BOOL dab(int x, int y, bool ctrl = false) {
    return add_correction(session.filter(), &session, ctrl ? MK_CONTROL : 0, mouse_position(x, y));
  }

  host_session session{GetFilterTable()};
};

std::vector<int> pen_codes_in_log() {
  std::vector<int> codes;
  for (int i = 0; i < correction_count; ++i) codes.push_back(correction_log[i].pen_code);
  return codes;
}

TEST_F(CorrectionStore, DabIsStoredWithFramePenDurationAndPosition) {
  session.current_frame = 40;
  session.track()[TRACK_PEN_SIZE] = 3;
  session.track()[TRACK_PEN_DURATION] = 999;
  ASSERT_TRUE(dab(100, 50, true));
  ASSERT_EQ(correction_count, 1);
  const correction_record& erasing = correction_log[0];
  EXPECT_EQ(erasing.frame, 40);
  EXPECT_EQ(erasing.duration, 999);
  EXPECT_EQ(erasing.pen_code, 103);
  EXPECT_EQ(erasing.x, 100);
  EXPECT_EQ(erasing.y, 50);
  EXPECT_EQ(erasing.vanish_frame, VANISH_NEVER);
  EXPECT_TRUE(is_erasing(erasing));
  EXPECT_EQ(pen_size_of(erasing), 3);

  // Positions outside the frame are kept as the host reports them, signed.
  session.track()[TRACK_PEN_SIZE] = 1;
  session.track()[TRACK_PEN_DURATION] = 0;
  // The low word of the mouse position carries -5 as 0xFFFB, which the signed 16-bit x of the
  // record reads as -5 again.
  ASSERT_TRUE(dab(-5, 3000));
  ASSERT_EQ(correction_count, 2);
  const correction_record& fill_point = correction_log[1];
  EXPECT_EQ(fill_point.pen_code, 1);
  EXPECT_FALSE(is_erasing(fill_point));
  EXPECT_EQ(pen_size_of(fill_point), 1);
  EXPECT_EQ(fill_point.x, -5);
  EXPECT_EQ(fill_point.y, 3000);
  EXPECT_EQ(fill_point.duration, 0);
}

TEST_F(CorrectionStore, PenSizeAndErasingFollowThePenCode) {
  struct row {
    int pen_code;
    bool erasing;
    int size;
  };
  // Codes from 100 up erase, and 100 comes off before the low three bits give the size: 101 gives
  // 1, though 101 & 7 is 5. Below 100 the bits are taken directly: 99 & 7 = 3 and -1 & 7 = 7.
  const row rows[] = {{1, false, 1},   {5, false, 5},  {99, false, 3}, {100, true, 0},
                      {101, true, 1},  {105, true, 5}, {107, true, 7}, {-1, false, 7}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.pen_code);
    correction_record record{};
    record.pen_code = static_cast<std::int16_t>(r.pen_code);
    EXPECT_EQ(is_erasing(record), r.erasing);
    EXPECT_EQ(pen_size_of(record), r.size);
  }
}

TEST_F(CorrectionStore, ActiveFromItsFrameThroughFramePlusDuration) {
  struct row {
    int frame, duration, n;
    bool active;
  };
  // Both ends count: frame 10 with duration 5 is active from 10 through 15, and duration 0 covers
  // one frame. With duration -1 the end, 9, lies before the start, so the record is not active
  // even at its own frame.
  const row rows[] = {{10, 5, 9, false},  {10, 5, 10, true},  {10, 5, 15, true},   {10, 5, 16, false},
                      {10, 0, 10, true},  {10, 0, 11, false}, {0, 999, 999, true}, {0, 999, 1000, false},
                      {10, -1, 10, false}, {-3, 2, -1, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.frame << "+" << r.duration << " at " << r.n);
    correction_record record{};
    record.frame = r.frame;
    record.duration = static_cast<std::int16_t>(r.duration);
    EXPECT_EQ(is_active_at(record, r.n), r.active);
  }
}

TEST_F(CorrectionStore, RefusesWithoutChangingTheLog) {
  ASSERT_TRUE(dab(1, 1));
  const correction_record first = correction_log[0];
  struct row {
    const char* why;
    bool editing, saving, active;
    int record_check;
  };
  const row rows[] = {{"no video open", false, false, true, 1},
                      {"saving", true, true, true, 1},
                      {"filter switched off", true, false, false, 1},
                      {"recording switched off", true, false, true, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    session.editing = r.editing;
    session.saving = r.saving;
    session.filter_active = r.active;
    session.check()[CHECK_RECORD_CORRECTIONS] = r.record_check;
    EXPECT_FALSE(dab(2, 2));
    EXPECT_EQ(correction_count, 1);
    EXPECT_EQ(std::memcmp(&correction_log[0], &first, sizeof(first)), 0);
  }
}

// A repeat returns TRUE without adding a record, so the return value tells that the dab was
// accepted, not that the log grew.
TEST_F(CorrectionStore, IdenticalDabsInARowAreStoredOnce) {
  session.current_frame = 7;
  EXPECT_TRUE(dab(10, 10));
  EXPECT_TRUE(dab(10, 10));
  EXPECT_TRUE(dab(10, 10));
  EXPECT_EQ(correction_count, 1);

  // Only the last record is compared: the same dab after another one is stored again.
  EXPECT_TRUE(dab(11, 10));
  EXPECT_TRUE(dab(10, 10));
  EXPECT_EQ(correction_count, 3);

  // Any changed field makes a new record: the Ctrl key, the duration, the frame.
  EXPECT_TRUE(dab(10, 10, true));
  session.track()[TRACK_PEN_DURATION] = 4;
  EXPECT_TRUE(dab(10, 10, true));
  session.current_frame = 8;
  EXPECT_TRUE(dab(10, 10, true));
  EXPECT_EQ(correction_count, 6);

  // A point that auto-extinction switched off differs from a fresh dab at the same place.
  correction_log[correction_count - 1].vanish_frame = 8;
  EXPECT_TRUE(dab(10, 10, true));
  EXPECT_EQ(correction_count, 7);
  EXPECT_EQ(correction_log[6].vanish_frame, VANISH_NEVER);
}

TEST_F(CorrectionStore, RefusesOnceTheLogHoldsAMillionRecords) {
  // Setting the count replaces 999999 real dabs. The next one lands at index 999999 and brings the
  // count to the limit.
  correction_count = CORRECTION_LIMIT - 1;
  ASSERT_TRUE(dab(3, 4));
  EXPECT_EQ(correction_count, 1000000);
  EXPECT_EQ(correction_log[CORRECTION_LIMIT - 1].x, 3);

  correction_record& next_slot = correction_log[CORRECTION_LIMIT];
  // A byte pattern in the slot after the last allowed record exposes a refused dab that writes
  // before it checks the limit. The storage must reach at least one record past CORRECTION_LIMIT
  // for this.
  std::memset(&next_slot, 0x5A, sizeof(next_slot));
  const correction_record before = next_slot;
  EXPECT_FALSE(dab(5, 6));
  EXPECT_EQ(correction_count, 1000000);
  EXPECT_EQ(std::memcmp(&next_slot, &before, sizeof(before)), 0);
}

TEST_F(CorrectionStore, UndoRemovesTheLastRecordOnly) {
  EXPECT_FALSE(undo_correction());
  EXPECT_EQ(correction_count, 0);

  ASSERT_TRUE(dab(1, 1));
  ASSERT_TRUE(dab(2, 2));
  EXPECT_TRUE(undo_correction());
  ASSERT_EQ(correction_count, 1);
  EXPECT_EQ(correction_log[0].x, 1);
  EXPECT_TRUE(undo_correction());
  EXPECT_FALSE(undo_correction());
  EXPECT_EQ(correction_count, 0);
}

// A record goes when it is active at the current frame and its pen size is 1: 8 + 3 = 11 and 5 +
// 10 = 15 reach frame 10, 5 + 4 = 9 does not, and code 9 has size 9 & 7 = 1. The distinct x values
// identify the survivors, and two doomed records side by side catch a removal that skips the one
// moved into the gap.
TEST_F(CorrectionStore, ClearFrameFillsRemovesTheActiveFillPointsAndKeepsTheOrder) {
  session.current_frame = 10;
  append_record(10, 0, 3, 0, 0);     // pen 3: stays
  append_record(20, 0, 1, 1, 0);     // fill point not yet active: stays
  append_record(10, 0, 1, 2, 0);     // active fill point: goes
  append_record(8, 3, 101, 3, 0);    // active erasing fill point next to it: goes
  append_record(10, 0, 2, 4, 0);     // pen 2: stays
  append_record(5, 10, 1, 5, 0);     // made earlier, still active: goes
  append_record(5, 4, 1, 6, 0);      // made earlier, over by frame 10: stays
  append_record(10, 0, 9, 7, 0);     // only the low three bits count: a fill point, goes
  append_record(10, 0, 102, 8, 0);   // erasing pen 2: stays
  clear_frame_fills(session.filter(), &session);

  std::vector<int> kept_x;
  for (int i = 0; i < correction_count; ++i) kept_x.push_back(correction_log[i].x);
  EXPECT_EQ(kept_x, (std::vector<int>{0, 1, 4, 6, 8}));
  EXPECT_EQ(pen_codes_in_log(), (std::vector<int>{3, 1, 2, 1, 102}));
}

// Works on the whole log, whatever frame is current, and leaves an empty log empty. The distinct
// pens and x values would show a record that was lost or moved.
TEST_F(CorrectionStore, ClearVanishFramesResetsEveryRecordAndNothingElse) {
  clear_vanish_frames();
  EXPECT_EQ(correction_count, 0);

  append_record(1, 0, 1, 0, 0, 5);
  append_record(2, 0, 3, 1, 0, 7);
  append_record(3, 0, 101, 2, 0);
  clear_vanish_frames();
  ASSERT_EQ(correction_count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(correction_log[i].vanish_frame, VANISH_NEVER);
    EXPECT_EQ(correction_log[i].x, i);
  }
  EXPECT_EQ(pen_codes_in_log(), (std::vector<int>{1, 3, 101}));
}

#ifndef _WIN32
// The number goes in after the conversion. Second bytes of Shift_JIS start at 0x40, so none can
// look like the percent sign, 0x25, to snprintf.
std::string expected_title(int count) {
  const std::string format = sjis("フェヌみぽ２(手動修正Step数=%d)");
  char text[256];
  std::snprintf(text, sizeof(text), format.c_str(), count);
  return text;
}

TEST_F(CorrectionStore, SettingsWindowTitleShowsTheStepCount) {
  const HWND window = platform_test::create_top_level_window(nullptr, RECT{0, 0, 300, 400}, "");

  update_step_title(window);
  EXPECT_EQ(platform_test::find_window(window)->text, expected_title(0));
  EXPECT_EQ(std::string(step_title), expected_title(0));

  ASSERT_TRUE(dab(1, 1));
  ASSERT_TRUE(dab(2, 2));
  update_step_title(window);
  EXPECT_EQ(platform_test::find_window(window)->text, expected_title(2));
  // Decoding to UTF-8 checks the text itself, because expected_title and the code under test could
  // share an encoding error.
  EXPECT_EQ(platform_test::cp932_to_utf8(platform_test::find_window(window)->text),
            "フェヌみぽ２(手動修正Step数=2)");

  // A refused dab at the limit leaves the count, and the title shows it unchanged.
  correction_count = CORRECTION_LIMIT;
  EXPECT_FALSE(dab(3, 3));
  update_step_title(window);
  EXPECT_EQ(platform_test::find_window(window)->text, expected_title(1000000));

  correction_count = 0;
  EXPECT_FALSE(undo_correction());
  update_step_title(window);
  EXPECT_EQ(platform_test::find_window(window)->text, expected_title(0));
}
#endif

}  // namespace
