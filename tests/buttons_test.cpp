/*
 * Presses the buttons of the settings window and checks what they do to the correction log, the
 * colour table, the title and the dialogs. A press is a WM_COMMAND sent through the session, which
 * hands back the handler's return value, so its effects can be read straight after. The log with
 * its count, the colour table and the title are shared state: a test sets them, presses, then
 * compares. File dialogs take queued answers and message boxes a preset one, both of which must be
 * in place before the press.
 */
#ifndef _WIN32  // these tests script and observe the Win32 stand-ins (platform/test_hooks.h)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/buttons.h"
#include "plugin/correction_store.h"
#include "plugin/work_buffers.h"
#include "tests/file_session.h"
#include "tests/test_support.h"

namespace {

class SettingsButtons : public file_session_test {
 protected:
  // Code 0 is BN_CLICKED, what an ordinary press sends. WM_COMMAND carries the id in the low word
  // of WPARAM and the code in the high word.
  BOOL command(int id, int code = 0) { return session.send(WM_COMMAND, command_wparam(id, code), 0); }

  // Appends at correction_count and raises it, so the log must have room. The fixed 3 and 4 come
  // back as the last two fields of the CSV line in the save test.
  void add_record(int frame, int duration, int pen_code, std::int32_t vanish = VANISH_NEVER) {
    correction_log[correction_count++] = {frame, static_cast<std::int16_t>(duration),
                                          static_cast<std::int16_t>(pen_code), 3, 4, vanish};
  }

  // The window text is held in Shift_JIS while this source is not, so expected titles go through
  // sjis() before the comparison.
  std::string step_title_of(int count) const {
    return sjis("フェヌみぽ２(手動修正Step数=" + std::to_string(count) + ")");
  }

  // Plants a known text, so that a test can tell a rewritten title from one left alone.
  void set_title(const char* text) { SetWindowTextA(settings, text); }
};

TEST_F(SettingsButtons, InitCreatesEightButtonsInOneColumnWithTheirFont) {
  EXPECT_EQ(session.send(WM_FILTER_INIT, 0, 0), FALSE);

  struct expected_button {
    int y;
    const char* label;
    int id;
  };
  // In the order the child windows are expected back. The tops are 20 apart and the buttons 18
  // high, which leaves 2 pixels between neighbours: the first ends at 318, the second starts at
  // 320.
  const expected_button expected[8] = {
      {300, "手動修正Undo", 40123},   {320, "手動修正LOAD", 40121},   {340, "手動修正SAVE", 40122},
      {360, "現Fの塗潰全ｸﾘｱ", 40124}, {380, "自動消滅情報ｸﾘｱ", 40125}, {400, "色抜抹消", 40128},
      {420, "色抜LOAD", 40126},       {440, "色抜SAVE", 40127},
  };
  const std::vector<platform_test::window_info> buttons = platform_test::child_windows(settings);
  // Must stop the test on any other count, because the loop below indexes eight entries.
  ASSERT_EQ(buttons.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(expected[i].label);
    const platform_test::window_info& b = buttons[static_cast<std::size_t>(i)];
    EXPECT_EQ(b.class_name, "BUTTON");
    EXPECT_EQ(b.text, sjis(expected[i].label));
    EXPECT_EQ(b.control_id, expected[i].id);
    // Compared as a whole, so one style bit added or dropped fails the test.
    EXPECT_EQ(b.style, 0x50030C00u);
    EXPECT_EQ(b.rect.left, 206);
    EXPECT_EQ(b.rect.top, expected[i].y);
    EXPECT_EQ(b.rect.right - b.rect.left, 100);
    EXPECT_EQ(b.rect.bottom - b.rect.top, 18);
    EXPECT_EQ(b.instance, fp()->dll_hinst);
    EXPECT_EQ(b.font, button_font);
  }

  const platform_test::font_info* font = platform_test::find_font(button_font);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->height, 12);
  EXPECT_EQ(font->width, 0);
  EXPECT_EQ(font->escapement, 0);
  EXPECT_EQ(font->orientation, 0);
  EXPECT_EQ(font->weight, 500);
  EXPECT_EQ(font->italic, 0u);
  EXPECT_EQ(font->underline, 0u);
  EXPECT_EQ(font->strike_out, 0u);
  EXPECT_EQ(font->char_set, 128u);
  EXPECT_EQ(font->out_precision, 0u);
  EXPECT_EQ(font->clip_precision, 0u);
  EXPECT_EQ(font->quality, 2u);
  EXPECT_EQ(font->pitch_and_family, 0x30u);
  EXPECT_EQ(font->face_name, sjis("ＭＳ Ｐゴシック"));
  // The same name spelled as Shift_JIS bytes, so that the check does not rest on sjis() alone.
  EXPECT_EQ(font->face_name, std::string("\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e"));
}

TEST_F(SettingsButtons, UndoReturnsWhetherARecordWentAndShowsTheCount) {
  // An empty log gives FALSE, yet the title is still written, with 0 steps.
  EXPECT_EQ(command(40123), FALSE);
  EXPECT_EQ(title(), step_title_of(0));

  add_record(0, 0, 1);
  add_record(0, 0, 2);
  session.editing = false;  // the button works without an open video
  EXPECT_EQ(command(40123), TRUE);
  EXPECT_EQ(correction_count, 1);
  EXPECT_EQ(title(), step_title_of(1));
}

TEST_F(SettingsButtons, LoadCorrectionsRewritesTheTitleEvenWhenCancelled) {
  add_record(0, 0, 1);
  set_title("before");
  // No answer is queued, so the dialog ends without a file: the record stays, but "before" gives
  // way to the count.
  EXPECT_EQ(command(40121), TRUE);
  EXPECT_EQ(session.dialog_calls.size(), 1u);
  EXPECT_EQ(correction_count, 1);
  EXPECT_EQ(title(), step_title_of(1));

  write_file_bytes(path("a.csv"), "1,0,1,5,5\r\n2,0,1,6,6\r\n3,0,1,7,7\r\n");
  session.load_dialog_answers.push_back(path("a.csv"));
  EXPECT_EQ(command(40121), TRUE);
  // The file's three records replace the one in the log; appending would give 4.
  EXPECT_EQ(correction_count, 3);
  EXPECT_EQ(title(), step_title_of(3));
}

TEST_F(SettingsButtons, ClearingAutoExtinctionLeavesTheTitle) {
  add_record(0, 5, 1, 3);
  add_record(0, 5, 1, 4);
  set_title("before");
  // The number of records does not change here, so the title has nothing new to show.
  EXPECT_EQ(command(40125), TRUE);
  EXPECT_EQ(correction_log[0].vanish_frame, VANISH_NEVER);
  EXPECT_EQ(correction_log[1].vanish_frame, VANISH_NEVER);
  EXPECT_EQ(title(), "before");
}

TEST_F(SettingsButtons, ClearingTheFramesFillsIgnoresTheNotificationCode) {
  for (int code : {0, 1, 0x1234, 0xFFFF}) {
    SCOPED_TRACE(code);
    // Empties the log again for the next code; otherwise the two survivors of the last round would
    // be counted too.
    correction_count = 0;
    add_record(10, 5, 1);    // fill point active at 12: goes
    add_record(10, 5, 3);    // pen 3: stays
    add_record(10, 5, 101);  // erasing fill point: goes
    add_record(13, 5, 1);    // starts later: stays
    session.current_frame = 12;
    set_title("before");
    EXPECT_EQ(command(40124, code), TRUE);
    ASSERT_EQ(correction_count, 2);
    // The survivors close up in their old order: the second record moves to index 0, the fourth to
    // index 1.
    EXPECT_EQ(correction_log[0].pen_code, 3);
    EXPECT_EQ(correction_log[1].frame, 13);
    EXPECT_EQ(title(), step_title_of(2));
  }
}

TEST_F(SettingsButtons, EraseAsksAndClearsTheWholeTableOnlyOnYes) {
  std::memset(color_table, 0xFF, COLOR_TABLE_BYTES);
  EXPECT_EQ(command(40128), TRUE);  // the default answer is No
  ASSERT_EQ(platform_test::message_boxes().size(), 1u);
  const auto& box = platform_test::message_boxes()[0];
  EXPECT_EQ(box.text, sjis("色抜きテーブルのデータを初期化するの。"));
  EXPECT_EQ(box.caption, sjis("フェヌみぽ２フィルタ"));
  EXPECT_EQ(box.type, MB_YESNO);
  EXPECT_EQ(box.owner, settings);
  EXPECT_EQ(color_table[0], 0xFF);
  EXPECT_EQ(color_table[COLOR_TABLE_BYTES - 1], 0xFF);

  platform_test::set_message_box_answer(IDYES);
  EXPECT_EQ(command(40128), TRUE);
  // The whole table is compared, since its first and last byte alone would miss a clear that skips
  // the middle.
  const std::vector<unsigned char> zeros(COLOR_TABLE_BYTES, 0);
  EXPECT_TRUE(std::memcmp(color_table, zeros.data(), COLOR_TABLE_BYTES) == 0);
}

TEST_F(SettingsButtons, EraseWithoutWorkBuffersAsksNothing) {
  release_work_buffers();
  // With Yes preset, a question asked by mistake would go on to the clearing; the empty list shows
  // that it was not asked.
  platform_test::set_message_box_answer(IDYES);
  EXPECT_EQ(command(40128), TRUE);
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

TEST_F(SettingsButtons, FileButtonsOpenTheirDialogsAndReturnTrueWhateverTheResult) {
  struct file_button {
    int id;
    bool save;
    const char* filter;
  };
  const file_button buttons[] = {{40121, false, "CSVFile (*.csv)|*.csv"},
                                 {40122, true, "CSVFile (*.csv)|*.csv"},
                                 {40126, false, "MipoFile (*.mipo2)|*.mipo2"},
                                 {40127, true, "MipoFile (*.mipo2)|*.mipo2"}};
  for (const file_button& b : buttons) {
    SCOPED_TRACE(b.id);
    // The calls pile up over the loop, so they are cleared to count this button's dialog alone.
    session.dialog_calls.clear();
    EXPECT_EQ(command(b.id), TRUE);
    ASSERT_EQ(session.dialog_calls.size(), 1u);
    EXPECT_EQ(session.dialog_calls[0].save, b.save);
    EXPECT_EQ(session.dialog_calls[0].filter, b.filter);
  }

  // Without an open video the same four buttons open no dialog, but still return TRUE.
  session.editing = false;
  session.dialog_calls.clear();
  for (const file_button& b : buttons) EXPECT_EQ(command(b.id), TRUE);
  EXPECT_TRUE(session.dialog_calls.empty());
}

TEST_F(SettingsButtons, SaveButtonsWriteTheirFiles) {
  add_record(4, 0, 2);
  color_table[42] = 1;
  // Answers are used up in order: the first press gets the CSV path, the second the table's.
  session.save_dialog_answers = {path("a.csv"), path("a.mipo2")};
  EXPECT_EQ(command(40122), TRUE);
  EXPECT_EQ(command(40127), TRUE);
  EXPECT_EQ(read_file_bytes(path("a.csv")), "     4,     0,   2,    3,    4\r\n");
  // The table follows 128 header bytes and 64 settings bytes, so its byte 42 is byte 234 of the
  // file.
  EXPECT_EQ(read_file_bytes(path("a.mipo2")).at(192 + 42), 1);
}

TEST_F(SettingsButtons, OtherControlsReturnTrueOnlyForNotificationOne) {
  struct other_case {
    int id, code;
    BOOL expected;
  };
  // 40120 and 40129 lie just outside the buttons' ids 40121 to 40128. The result follows the code
  // alone: 1 gives TRUE, 0 and 2 give FALSE.
  const other_case cases[] = {{40120, 0, FALSE}, {40120, 1, TRUE}, {40129, 2, FALSE},
                              {0, 1, TRUE},      {1, 0, FALSE},    {0xFFFF, 1, TRUE}};
  // One record and a known title, so that an undo, a clear or a title update set off by a foreign
  // id would show.
  add_record(0, 0, 1);
  set_title("before");
  for (const other_case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(command(c.id, c.code), c.expected);
  }
  EXPECT_EQ(correction_count, 1);
  EXPECT_EQ(title(), "before");
  EXPECT_TRUE(session.dialog_calls.empty());
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

}  // namespace
#endif  // _WIN32
