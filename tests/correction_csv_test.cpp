/*
 * Checks how the correction log is written to and read from CSV text, first on single lines and
 * then on files chosen through scripted dialogs. Saving writes one line of five numbers per record
 * and leaves vanish_frame out; loading replaces the log with a record for each line, or piece of a
 * long line, that yields five numbers. The log, its count and dialog_busy are globals, so tests
 * fill the log with set_log before an operation and read it back with log_fields. Return values,
 * message boxes and folder contents show how cancelled, failed and refused operations end.
 */
#ifndef _WIN32  // these tests script and observe the Win32 stand-ins (platform/test_hooks.h)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/correction_store.h"
#include "files/correction_line.h"
#include "plugin/data_files.h"
#include "plugin/work_buffers.h"
#include "tests/file_session.h"
#include "tests/test_support.h"

namespace {

// The five values a CSV line carries. vanish_frame is left out because it is not stored in the
// file, so tests that care about it check it apart.
struct fields {
  int frame, duration, pen_code, x, y;
  bool operator==(const fields& o) const {
    return frame == o.frame && duration == o.duration && pen_code == o.pen_code && x == o.x && y == o.y;
  }
};

std::ostream& operator<<(std::ostream& out, const fields& f) {
  return out << "{" << f.frame << ", " << f.duration << ", " << f.pen_code << ", " << f.x << ", " << f.y << "}";
}

fields fields_of(const correction_record& r) { return {r.frame, r.duration, r.pen_code, r.x, r.y}; }

correction_record record_of(const fields& f, std::int32_t vanish = VANISH_NEVER) {
  return {f.frame, static_cast<std::int16_t>(f.duration), static_cast<std::int16_t>(f.pen_code),
          static_cast<std::int16_t>(f.x), static_cast<std::int16_t>(f.y), vanish};
}

std::vector<fields> log_fields() {
  std::vector<fields> out;
  for (int i = 0; i < correction_count; ++i) out.push_back(fields_of(correction_log[i]));
  return out;
}

void set_log(const std::vector<fields>& records, std::int32_t vanish = VANISH_NEVER) {
  correction_count = 0;
  for (const fields& f : records) correction_log[correction_count++] = record_of(f, vanish);
}

// A sign or a decimal point is just a separator: -5 reads as 5, and 1.5 as 1 and 5. Values that
// are too large lose their high bits: the frame keeps 32 bits, the pen code 8 (300 - 256 = 44),
// and duration, x and y 15 (40000 - 32768 = 7232, 70000 - 65536 = 4464).
TEST(CorrectionLine, EveryNonDigitSeparatesAndOnlyTheFirstFiveNumbersCount) {
  struct line_case {
    const char* text;
    bool yields;
    fields expected;
  };
  const line_case cases[] = {
      {"    12,    30, 103,    5, 1000\r\n", true, {12, 30, 103, 5, 1000}},
      {"1,2,3,4,5", true, {1, 2, 3, 4, 5}},
      {"-5, -6, 1, -10, 20\n", true, {5, 6, 1, 10, 20}},
      {"1.5, 2, 3, 4\n", true, {1, 5, 2, 3, 4}},
      {"11 12 13 14 15 16 17\n", true, {11, 12, 13, 14, 15}},
      {"f=1\tdur=2;pen+3 x4y5 tail 99", true, {1, 2, 3, 4, 5}},
      {"0, 0, 300, 0, 0\n", true, {0, 0, 44, 0, 0}},
      {"4294967295, 40000, 511, 70000, 32768\n", true, {-1, 7232, 255, 4464, 0}},
      {"4294967303, 0, 1, 0, 0", true, {7, 0, 1, 0, 0}},  // 2^32 + 7
      {"2147483648, 32767, 255, 32767, 32767", true, {-2147483647 - 1, 32767, 255, 32767, 32767}},
      {"99999999999999999999, 1, 1, 1, 1", true, {1661992959, 1, 1, 1, 1}},  // modulo 2^32
      {"7, 8, 9, 10\n", false, {}},
      {"frame, duration, pen, x, y\r\n", false, {}},
      {"\r\n", false, {}},
      {"", false, {}},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.text);
    correction_record record{};
    // A marker value: a line that yields must replace it with VANISH_NEVER, while a rejected line
    // must leave it alone.
    record.vanish_frame = 123;
    const bool yielded = parse_correction_line(c.text, std::strlen(c.text), record);
    ASSERT_EQ(yielded, c.yields);
    if (c.yields) {
      EXPECT_EQ(fields_of(record), c.expected);
      EXPECT_EQ(record.vanish_frame, VANISH_NEVER);
    } else {
      EXPECT_EQ(record.vanish_frame, 123);
    }
  }
}

TEST(CorrectionLine, TheTextEndsAtItsLengthAndANulIsASeparator) {
  // The literal is split so that the digit 4 is not taken into the octal escape. Length 5 covers
  // 1,2,3 and yields too few numbers; sizeof less 1 is 11, which takes in the embedded NUL and
  // drops just the closing one.
  const char text[] = "1,2,3\0" "4,5,6";
  correction_record record{};
  EXPECT_FALSE(parse_correction_line(text, 5, record));
  ASSERT_TRUE(parse_correction_line(text, sizeof(text) - 1, record));
  EXPECT_EQ(fields_of(record), (fields{1, 2, 3, 4, 5}));
}

TEST(CorrectionLine, SavedFormIsRightAlignedWithCrLf) {
  char line[CORRECTION_LINE_MAX];
  // Each value is the lowest of its type, giving the longest line, 45 characters with CR and LF,
  // which CORRECTION_LINE_MAX has to hold. The columns widen rather than cut digits.
  const int length = format_correction_line(record_of({-2147483647 - 1, -32768, -32768, -32768, -32768}), line);
  EXPECT_EQ(std::string(line, static_cast<std::size_t>(length)), "-2147483648, -32768, -32768, -32768, -32768\r\n");
}

class CorrectionCsv : public file_session_test {
 protected:
  // The answer has to be queued before the call that opens the dialog. An empty name is passed on
  // as it is, standing for a cancelled dialog, instead of becoming a path in the test folder.
  int save(const std::string& name) {
    session.save_dialog_answers.push_back(name.empty() ? name : path(name));
    return save_correction_csv(fp(), editp());
  }
  int load(const std::string& name) {
    session.load_dialog_answers.push_back(name.empty() ? name : path(name));
    return load_correction_csv(fp(), editp());
  }
};

TEST_F(CorrectionCsv, SaveWritesOneRightAlignedLinePerRecordWithCrLf) {
  // Columns are at least 6, 5, 3, 4 and 4 characters wide; the 7 digits of 1234567 push its line
  // out by one. The vanish frame 55 appears nowhere in the file.
  set_log({{12, 30, 103, 5, 1000}, {-3, 0, 1, -7, 20}, {1234567, 999, 5, 2047, 2047}}, 55);
  ASSERT_EQ(save("a.csv"), 1);
  EXPECT_EQ(read_file_bytes(path("a.csv")),
            "    12,    30, 103,    5, 1000\r\n"
            "    -3,     0,   1,   -7,   20\r\n"
            "1234567,   999,   5, 2047, 2047\r\n");
  ASSERT_EQ(session.dialog_calls.size(), 1u);
  EXPECT_TRUE(session.dialog_calls[0].save);
  EXPECT_EQ(session.dialog_calls[0].filter, "CSVFile (*.csv)|*.csv");
  EXPECT_EQ(session.dialog_calls[0].default_name, path("clip_HandWork.csv"));
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"a.csv"}));
  EXPECT_TRUE(platform_test::message_boxes().empty());

  correction_count = 0;
  ASSERT_EQ(save("empty.csv"), 1);
  EXPECT_TRUE(file_exists(path("empty.csv")));
  EXPECT_EQ(read_file_bytes(path("empty.csv")), "");
}

TEST_F(CorrectionCsv, SavedRecordsLoadBackWithAutoExtinctionReset) {
  const std::vector<fields> records = {{0, 0, 1, 0, 0}, {5, 999, 105, 32767, 12}, {2147483647, 7, 3, 100, 200}};
  set_log(records, 17);
  ASSERT_EQ(save("a.csv"), 1);
  set_log({{9, 9, 9, 9, 9}});
  ASSERT_EQ(load("a.csv"), 1);
  EXPECT_EQ(log_fields(), records);
  for (int i = 0; i < correction_count; ++i) EXPECT_EQ(correction_log[i].vanish_frame, VANISH_NEVER);
  ASSERT_EQ(session.dialog_calls.size(), 2u);
  EXPECT_FALSE(session.dialog_calls[1].save);
  EXPECT_EQ(session.dialog_calls[1].filter, "CSVFile (*.csv)|*.csv");
  EXPECT_EQ(session.dialog_calls[1].default_name, path("clip_HandWork.csv"));
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

TEST_F(CorrectionCsv, LoadReadsEveryLineThatYieldsFiveNumbers) {
  write_file_bytes(path("mixed.csv"),
                   "frame, duration, pen, x, y\r\n"
                   "\r\n"
                   "1,2,3,4,5\n"
                   "-5, -6, 1, 10, 20\r\n"
                   "7, 8, 9, 10\n"
                   "1.5, 2, 3, 4\r\n"
                   "11 12 13 14 15 16 17\n"
                   "0, 0, 300, 0, 0\n"
                   "9, 9, 1, 9, 9");
  ASSERT_EQ(load("mixed.csv"), 1);
  EXPECT_EQ(log_fields(), (std::vector<fields>{{1, 2, 3, 4, 5},
                                               {5, 6, 1, 10, 20},
                                               {1, 5, 2, 3, 4},
                                               {11, 12, 13, 14, 15},
                                               {0, 0, 44, 0, 0},
                                               {9, 9, 1, 9, 9}}));
}

TEST_F(CorrectionCsv, ALineLongerThanOneReadIsParsedInPiecesOf511Characters) {
  // The first piece ends inside the number 99: "1,2,3,4," ... "9" | "9,8,7,6,5".
  std::string first_piece = "1,2,3,4,";
  // 8 characters, 502 spaces and a 9 make 511. The split turns one line into two records and the
  // number 99 into a 9 that ends the first and a 9 that starts the second.
  first_piece += std::string(510 - first_piece.size(), ' ') + "9";
  ASSERT_EQ(first_piece.size(), 511u);
  write_file_bytes(path("long.csv"), first_piece + "9,8,7,6,5\r\n" + "20,21,22,23,24\r\n");
  ASSERT_EQ(load("long.csv"), 1);
  EXPECT_EQ(log_fields(), (std::vector<fields>{{1, 2, 3, 4, 9}, {9, 8, 7, 6, 5}, {20, 21, 22, 23, 24}}));
}

// A file that opens is enough for success: load returns 1 and drops the two earlier records
// although nothing replaces them.
TEST_F(CorrectionCsv, AFileWithoutAUsableLineEmptiesTheLog) {
  set_log({{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}});
  write_file_bytes(path("none.csv"), "frame, duration, pen, x, y\r\n1, 2, 3, 4\r\n");
  EXPECT_EQ(load("none.csv"), 1);
  EXPECT_EQ(correction_count, 0);
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

TEST_F(CorrectionCsv, ACancelledDialogOrAMissingFileLeavesTheLog) {
  set_log({{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}});
  EXPECT_EQ(load(""), 0);
  EXPECT_EQ(save(""), 0);
  EXPECT_EQ(correction_count, 2);
  EXPECT_TRUE(platform_test::message_boxes().empty());
  EXPECT_EQ(directory_entries(dir()), std::vector<std::string>{});

  // Unlike a cancel, a file that cannot be opened is reported. The log keeps its two records, so
  // it must not be emptied before the open succeeds.
  EXPECT_EQ(load("missing.csv"), 0);
  EXPECT_EQ(correction_count, 2);
  ASSERT_EQ(platform_test::message_boxes().size(), 1u);
  const auto& box = platform_test::message_boxes()[0];
  EXPECT_EQ(box.text, sjis("手動修正データ(CSV)ファイルが開けません[") + path("missing.csv") + "]");
  EXPECT_EQ(box.caption, sjis("フェヌ塗り絵フィルタ"));
  EXPECT_EQ(box.type, MB_OK);
  EXPECT_EQ(box.owner, settings);
}

TEST_F(CorrectionCsv, AFailedSaveIsReportedAndLeavesTheEarlierFile) {
  set_log({{1, 1, 1, 1, 1}});
  EXPECT_EQ(save("no_such_folder/a.csv"), 0);
  // A folder already holds the target name, so the save cannot put a file there. The folder as the
  // sole entry afterwards shows that neither attempt left a staging file.
  std::filesystem::create_directory(path("folder.csv"));
  EXPECT_EQ(save("folder.csv"), 0);
  ASSERT_EQ(platform_test::message_boxes().size(), 2u);
  EXPECT_EQ(platform_test::message_boxes()[0].text,
            sjis("手動修正データ(CSV)ファイルが開けません[") + path("no_such_folder/a.csv") + "]");
  EXPECT_EQ(platform_test::message_boxes()[1].text,
            sjis("手動修正データ(CSV)ファイルが開けません[") + path("folder.csv") + "]");
  EXPECT_EQ(platform_test::message_boxes()[1].caption, sjis("フェヌ塗り絵フィルタ"));
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"folder.csv"}));
}

TEST_F(CorrectionCsv, ALongPathIsSavedThroughAShortStagingNameOrRefusedWithTheOldFileKept) {
  // 259 characters in a short folder: a staging name beside it still fits.
  const std::string target = path(std::string(259 - dir().size() - 1 - 4, 'n') + ".csv");
  ASSERT_EQ(target.size(), 259u);
  set_log({{1, 2, 3, 4, 5}});
  session.save_dialog_answers.push_back(target);
  ASSERT_EQ(save_correction_csv(fp(), editp()), 1);
  EXPECT_EQ(read_file_bytes(target), "     1,     2,   3,    4,    5\r\n");
  EXPECT_EQ(directory_entries(dir()).size(), 1u);

  // A folder of 250 characters takes no staging name: the save is refused, never written in
  // place, and the old file stays.
  const std::string folder = dir() + "/" + std::string(250 - dir().size() - 1, 'f');
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // At 256 characters this target is shorter than the 259 saved above, so the refusal comes from
  // the missing room for a staging name, not from the target's own length.
  const std::string short_target = folder + "/a.csv";
  write_file_bytes(short_target, "earlier");
  session.save_dialog_answers.push_back(short_target);
  EXPECT_EQ(save_correction_csv(fp(), editp()), 0);
  EXPECT_EQ(read_file_bytes(short_target), "earlier");
  EXPECT_EQ(directory_entries(folder), std::vector<std::string>{"a.csv"});
  ASSERT_EQ(platform_test::message_boxes().size(), 1u);
  EXPECT_EQ(platform_test::message_boxes()[0].text, sjis("手動修正データ(CSV)ファイルが開けません[") + short_target + "]");
}

TEST_F(CorrectionCsv, LoadStopsAtTheLogsStorage) {
  std::string text;
  text.reserve(static_cast<std::size_t>(CORRECTION_CAPACITY + 3) * 14);
  // Line i carries frame i, so the last stored frame shows that the first CORRECTION_CAPACITY
  // lines were kept and the three beyond were dropped, with the load still returning 1.
  for (int i = 0; i < CORRECTION_CAPACITY + 3; ++i) text += std::to_string(i) + ",0,1,0,0\n";
  write_file_bytes(path("big.csv"), text);
  ASSERT_EQ(load("big.csv"), 1);
  ASSERT_EQ(correction_count, CORRECTION_CAPACITY);
  EXPECT_EQ(correction_log[CORRECTION_CAPACITY - 1].frame, CORRECTION_CAPACITY - 1);
}

TEST_F(CorrectionCsv, WhileTheDialogIsOpenOtherFileOperationsReturnAtOnce) {
  set_log({{1, 1, 1, 1, 1}});
  int busy_seen = -1;
  int nested_save = -1;
  int nested_load = -1;
  // Runs while the dialog of the outer load is open. The nested calls return 1 without opening a
  // dialog of their own, so 1 does not always mean that a file was written or read. The starting
  // values of -1 prove that this callback ran.
  session.while_dialog_open = [&] {
    busy_seen = dialog_busy;
    nested_save = save_correction_csv(fp(), editp());
    nested_load = load_color_table_file(fp(), editp());
  };
  EXPECT_EQ(load(""), 0);
  EXPECT_EQ(busy_seen, 1);
  EXPECT_EQ(nested_save, 1);
  EXPECT_EQ(nested_load, 1);
  EXPECT_EQ(session.dialog_calls.size(), 1u);
  EXPECT_EQ(dialog_busy, 0);
  EXPECT_EQ(correction_count, 1);
}

// Refusal comes before the dialog opens, so the answers queued by save and load stay unused. Each
// state is tested alone: editing is restored before saving is set.
TEST_F(CorrectionCsv, OperationsAreRefusedWithoutAnEditedVideo) {
  set_log({{1, 1, 1, 1, 1}});
  session.editing = false;
  EXPECT_EQ(save("a.csv"), 0);
  EXPECT_EQ(load("a.csv"), 0);
  session.editing = true;
  session.saving = true;
  EXPECT_EQ(save("a.csv"), 0);
  EXPECT_EQ(load("a.csv"), 0);
  EXPECT_TRUE(session.dialog_calls.empty());
  EXPECT_EQ(correction_count, 1);
}

}  // namespace
#endif  // _WIN32
