// The panel's file commands through our general host: a CSV saved by the 1.x filter imported
// into the project in one Undo step and exported back byte for byte, the refusals that leave
// the project and the files as they were, and the colour table saved as 1.x saves it.
#ifndef _WIN32  // the 1.x side scripts the Win32 stand-ins (platform/test_hooks.h)
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "aviutl2/project_files.h"
#include "aviutl2/utf16_text.h"
#include "correction/record_blocks.h"
#include "files/color_table_read.h"
#include "host/general_host.h"
#include "plugin/data_files.h"
#include "plugin/filter_settings.h"
#include "tests/correction_support.h"
#include "tests/file_session.h"

namespace {

// Item names count from 1 and block indexes from 0, so block 0 is kept under the name ending in 1.
std::u16string block_item(int b) { return u"手動修正データ" + utf16_of(std::to_string(b + 1)); }

// Adds a second host holding one object to the 1.x session of the base class. project_records and
// put_project_records read and write the effect's block items directly, so a test can prepare or
// inspect the project without leaving an Undo step of its own.
class ProjectFiles : public file_session_test {
 protected:
  void SetUp() override {
    file_session_test::SetUp();
    auto object = std::make_unique<general_object>();
    object->start = 0;
    object->end = 100;
    // A different effect stands first, so code that took effect 0 instead of looking for the
    // filter's own would miss the blocks.
    general_effect other;
    other.name = u"ぼかし";
    object->effects.push_back(other);
    general_effect effect;
    effect.name = u"フェヌみぽ２";
    // All-zero blocks stand for a project that never held records; later tests return to this
    // state by assigning zeros again.
    for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) effect.data[block_item(b)].assign(RECORD_BLOCK_BYTES, 0);
    effect.values[u"手動修正CSV"] = "";
    effect.values[u"色抜テーブル"] = "";
    object->effects.push_back(effect);
    // The raw pointer is taken before the move, which leaves the local pointer null. The object
    // itself stays at the same address, so focus remains valid while general.objects owns it.
    general.focus = object.get();
    general.objects.push_back(std::move(object));
  }

  // Index 1 depends on the order in which SetUp adds the two effects.
  general_effect& effect() { return general.objects[0]->effects[1]; }
  std::u16string path16(const std::string& name) const { return utf16_of(path(name)); }

  // A CSV as the 1.x filter saves its log.
  std::string saved_by_1x(const std::string& name) {
    // The save asks a dialog for its file name, so the answer has to be queued before the call.
    session.save_dialog_answers.push_back(path(name));
    EXPECT_EQ(save_correction_csv(fp(), editp()), 1);
    return read_file_bytes(path(name));
  }

  // Expects the blocks to be in the records state, so a call on blocks in another state fails the
  // test even when the caller only looks at the count.
  std::vector<correction_record> project_records() {
    auto blocks = std::make_unique<record_blocks>();
    for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
      const std::vector<unsigned char>& data = effect().data[block_item(b)];
      std::memcpy(blocks->bytes[b], data.data(), data.size());
    }
    // The unpacking is given no buffer size, so the buffer has room for as many records as the
    // blocks can hold and is cut to the real count afterwards.
    std::vector<correction_record> records(RECORD_BLOCKS_CAPACITY);
    int count = 0;
    EXPECT_EQ(unpack_record_blocks(*blocks, records.data(), count), record_blocks_state::records);
    records.resize(static_cast<std::size_t>(count));
    return records;
  }

  // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, not the
  // test that called it.
  void put_project_records(const std::vector<correction_record>& records) {
    auto blocks = std::make_unique<record_blocks>();
    ASSERT_TRUE(pack_record_blocks(records.data(), static_cast<int>(records.size()), *blocks));
    // Every block is written, including those the records do not reach, so nothing of an earlier,
    // longer log stays behind.
    for (int b = 0; b < RECORD_BLOCK_COUNT; ++b)
      effect().data[block_item(b)].assign(blocks->bytes[b], blocks->bytes[b] + RECORD_BLOCK_BYTES);
  }

  general_host general;
};

// Strokes painted on the 1.x main window, then records as the 1.x filter holds them at the
// edges of their ranges: long persistence, frames far into a long video, positions up to the
// largest frame.
void paint_a_1x_log(host_session& session) {
  // The log is global, so it is emptied here to hold only what this function adds.
  correction_count = 0;
  const HWND main_window = platform_test::create_top_level_window(nullptr, RECT{0, 0, 800, 600}, "");
  session.settings_window = platform_test::create_top_level_window(main_window, RECT{800, 0, 1100, 480}, "");
  session.filter()->hwnd = session.settings_window;
  host_frame frame(64, 48);
  frame.fill_rgb(PIXEL{200, 200, 200});
  EXPECT_TRUE(session.process(frame));  // the handlers paint on the frame last shown
  session.check()[CHECK_RECORD_CORRECTIONS] = 1;
  const struct {
    int frame, pen, duration;
    WPARAM keys;
    std::vector<std::pair<int, int>> points;
  } strokes[] = {
      {3, 1, 40, MK_LBUTTON, {{10, 12}}},
      {3, 4, 0, MK_LBUTTON, {{20, 20}, {24, 21}, {30, 26}}},
      {5, 2, 7, MK_LBUTTON | MK_CONTROL, {{22, 20}, {23, 20}}},
  };
  // The message carries only the keys and the position. Frame, pen and duration therefore have to
  // be in the session before the points of a stroke are sent.
  for (const auto& s : strokes) {
    session.current_frame = s.frame;
    session.track()[TRACK_PEN_SIZE] = s.pen;
    session.track()[TRACK_PEN_DURATION] = s.duration;
    for (const auto& p : s.points) session.send(WM_FILTER_MAIN_MOUSE_DOWN, s.keys, mouse_position(p.first, p.second));
  }
  // The strokes have 1 + 3 + 2 = 6 points, and at least one record is expected for each.
  EXPECT_GE(correction_count, 6);
  append_record(0, 0, 1, 0, 0);
  append_record(12, 30, 103, 5, 1000);
  append_record(1234567, 999, 5, 2047, 2047);
  // The first value is the largest 32-bit signed integer and 32767 the largest 16-bit one, so a
  // narrower or unsigned conversion on the way would show in the comparison.
  append_record(2147483647, 7, 102, 32767, 12);
  // Runs from (300, 0, 2, 100, 200) to (349, 1, 3, 149, 151), so neighbouring records differ in
  // all five values and a swapped order would be noticed.
  for (int i = 0; i < 50; ++i) append_record(300 + i, i % 3, 2 + i % 4, 100 + i, 200 - i);
}

TEST_F(ProjectFiles, ACsvSavedBy1xImportsInOneUndoStepAndExportsToTheSameBytes) {
  paint_a_1x_log(session);
  const std::string original = saved_by_1x("from_1x.csv");
  // A copy is needed because the load at the end of the test writes into correction_log again.
  const std::vector<correction_record> log_1x(correction_log, correction_log + correction_count);

  const project_file_result imported = import_csv_into_project(general.edit_handle(), path16("from_1x.csv"));
  ASSERT_TRUE(imported.ok) << utf8_of(imported.message);
  EXPECT_EQ(imported.records, correction_count);
  EXPECT_EQ(general.undo_steps.size(), 1u);
  const std::vector<correction_record> stored = project_records();
  ASSERT_EQ(stored.size(), log_1x.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Three fields are compared here to point at the first record that differs; the byte
    // comparisons further down cover the remaining ones.
    EXPECT_EQ(stored[i].frame, log_1x[i].frame);
    EXPECT_EQ(stored[i].pen_code, log_1x[i].pen_code);
    EXPECT_EQ(stored[i].x, log_1x[i].x);
  }

  const project_file_result exported = export_project_to_csv(general.edit_handle(), path16("back.csv"));
  ASSERT_TRUE(exported.ok) << utf8_of(exported.message);
  EXPECT_EQ(exported.records, correction_count);
  EXPECT_EQ(read_file_bytes(path("back.csv")), original);
  EXPECT_EQ(general.undo_steps.size(), 1u);  // an export changes nothing in the project

  // And 1.x loads the export as its own file.
  correction_count = 0;
  // The count was set to 0 first, so the records compared below can only come from this load.
  session.load_dialog_answers.push_back(path("back.csv"));
  ASSERT_EQ(load_correction_csv(fp(), editp()), 1);
  ASSERT_EQ(correction_count, static_cast<int>(log_1x.size()));
  EXPECT_EQ(std::memcmp(correction_log, log_1x.data(), log_1x.size() * sizeof(correction_record)), 0);
  // The exact listing also shows that the export left no temporary file in the folder.
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"back.csv", "from_1x.csv"}));
}

TEST_F(ProjectFiles, TheHostsUndoTakesAnImportBackWhole) {
  put_project_records({{5, 1, 3, 7, 8, VANISH_NEVER}, {6, 0, 1, 9, 9, VANISH_NEVER}});
  const auto data_before = effect().data;
  write_file_bytes(path("a.csv"), "1, 2, 3, 4, 5\r\n");
  ASSERT_TRUE(import_csv_into_project(general.edit_handle(), path16("a.csv")).ok);
  // Two records were there and the file has one line: an import replaces the log and does not
  // append to it.
  ASSERT_EQ(project_records().size(), 1u);
  EXPECT_EQ(project_records()[0].x, 4);
  ASSERT_TRUE(general.undo());
  EXPECT_EQ(effect().data, data_before);
  // The import was one step, and put_project_records made none, so nothing is left to undo.
  EXPECT_FALSE(general.undo());

  // Into a project that never held records, and an empty file: the project then holds none.
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) effect().data[block_item(b)].assign(RECORD_BLOCK_BYTES, 0);
  const auto never_held = effect().data;
  write_file_bytes(path("empty.csv"), "");
  const project_file_result empty = import_csv_into_project(general.edit_handle(), path16("empty.csv"));
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.records, 0);
  // project_records also expects the records state, so the blocks now say "zero records", which is
  // not the same as the all-zero blocks the undo below must restore.
  EXPECT_TRUE(project_records().empty());
  ASSERT_TRUE(general.undo());
  EXPECT_EQ(effect().data, never_held);
}

TEST_F(ProjectFiles, ARefusedImportChangesNothing) {
  put_project_records({{5, 1, 3, 7, 8, VANISH_NEVER}});
  std::filesystem::create_directory(path("folder.csv"));
  write_file_bytes(path("short_line.csv"),
                   "1, 2, 3, 4, 5\r\nframe, duration, pen, x, y\r\n\r\n7, 8, 9, 10\r\n1, 1, 1, 1, 1\r\n");
  // Each character is followed by a zero byte. The literal is split because "\0" directly before a
  // digit would be read as one octal escape, and the explicit length keeps the zero bytes and
  // drops only the terminator.
  const char utf16[] = "1\0,\0 \0" "2\0,\0 \0" "3\0,\0 \0" "4\0,\0 \0" "5\0\r\0\n\0";
  write_file_bytes(path("utf16.csv"), std::string(utf16, sizeof(utf16) - 1));
  std::string too_many;
  // The loop includes the capacity itself, giving 10913 lines with frames 0 to 10912, one more
  // than fits.
  for (int i = 0; i <= RECORD_BLOCKS_CAPACITY; ++i) too_many += std::to_string(i) + ",0,1,0,0\n";
  write_file_bytes(path("too_many.csv"), too_many);

  struct refusal {
    std::string file;
    const char* message_part;
  };
  const refusal cases[] = {
      {"missing.csv", "Cannot read"},
      {"folder.csv", "Cannot read"},
      {"short_line.csv", "Line 4 "},
      {"utf16.csv", "Line 1 "},
      {"too_many.csv", "More than 10912"},
  };
  // One snapshot serves all the cases: a refusal that wrote anything would still show after the
  // loop.
  const auto data_before = effect().data;
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.file);
    const project_file_result result = import_csv_into_project(general.edit_handle(), path16(c.file));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(utf8_of(result.message).find(c.message_part), std::string::npos) << utf8_of(result.message);
  }
  EXPECT_EQ(effect().data, data_before);
  EXPECT_TRUE(general.undo_steps.empty());

  // Exactly the capacity goes in.
  too_many.erase(too_many.rfind(std::to_string(RECORD_BLOCKS_CAPACITY) + ","));
  // The last line, the one starting with "10912,", has been cut off, so frames 0 to 10911 remain,
  // which is 10912 records.
  write_file_bytes(path("full.csv"), too_many);
  const project_file_result full = import_csv_into_project(general.edit_handle(), path16("full.csv"));
  EXPECT_TRUE(full.ok);
  EXPECT_EQ(full.records, RECORD_BLOCKS_CAPACITY);
}

TEST_F(ProjectFiles, WithoutAnEffectOrWhileTheHostWritesNothingIsImported) {
  write_file_bytes(path("a.csv"), "1, 2, 3, 4, 5\r\n");
  const auto data_before = effect().data;
  // The object is still focused here, so only the output state can cause the refusal. The state is
  // put back before the focus is removed, which keeps the two causes apart.
  general.edit_state = general2::EDIT_STATE_OUTPUT;
  EXPECT_FALSE(import_csv_into_project(general.edit_handle(), path16("a.csv")).ok);
  general.edit_state = general2::EDIT_STATE_EDITING;
  general.focus = nullptr;
  const project_file_result unfocused = import_csv_into_project(general.edit_handle(), path16("a.csv"));
  EXPECT_FALSE(unfocused.ok);
  EXPECT_NE(utf8_of(unfocused.message).find("No object"), std::string::npos);
  EXPECT_FALSE(export_project_to_csv(general.edit_handle(), path16("out.csv")).ok);
  EXPECT_EQ(effect().data, data_before);
  EXPECT_TRUE(general.undo_steps.empty());
  EXPECT_FALSE(file_exists(path("out.csv")));
}

TEST_F(ProjectFiles, AHostThatRefusesOneBlockGetsTheOldBlocksBack) {
  put_project_records({{5, 1, 3, 7, 8, VANISH_NEVER}});
  // A block the host does not keep: 1365 records reach into the second block.
  effect().data.erase(block_item(1));
  // Taken after the erase, since put_project_records would create the missing item again. The
  // comparison at the end thus also checks that the import did not add it.
  const auto data_before = effect().data;
  std::string text;
  for (int i = 0; i < RECORDS_PER_BLOCK + 1; ++i) text += std::to_string(i) + ",0,1,0,0\n";
  write_file_bytes(path("two_blocks.csv"), text);
  EXPECT_FALSE(import_csv_into_project(general.edit_handle(), path16("two_blocks.csv")).ok);
  // The first block may already have been accepted when the second is refused, so equality means
  // that it was written back.
  EXPECT_EQ(effect().data, data_before);
}

TEST_F(ProjectFiles, AProjectThatNeverHeldRecordsExportsItsCorrectionFile) {
  paint_a_1x_log(session);
  const std::string original = saved_by_1x("source.csv");
  // With all-zero blocks the export takes its records from the file named by this value.
  effect().values[u"手動修正CSV"] = path("source.csv");
  const project_file_result exported = export_project_to_csv(general.edit_handle(), path16("out.csv"));
  ASSERT_TRUE(exported.ok) << utf8_of(exported.message);
  EXPECT_EQ(read_file_bytes(path("out.csv")), original);

  // Over the file itself: the same bytes again, nothing left beside it.
  ASSERT_TRUE(export_project_to_csv(general.edit_handle(), path16("source.csv")).ok);
  // Source and target are the same file, so its contents must have been read before it is
  // replaced.
  EXPECT_EQ(read_file_bytes(path("source.csv")), original);
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"out.csv", "source.csv"}));

  // Once the project holds records, the file is no longer what it exports.
  put_project_records({{9, 9, 1, 9, 9, VANISH_NEVER}});
  ASSERT_TRUE(export_project_to_csv(general.edit_handle(), path16("out.csv")).ok);
  // The columns are padded to widths 6, 6, 4, 5 and 5, with a comma between them and CR LF at the
  // end.
  EXPECT_EQ(read_file_bytes(path("out.csv")), "     9,     9,   1,    9,    9\r\n");

  // A correction file that cannot be read is not exported as an empty one.
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) effect().data[block_item(b)].assign(RECORD_BLOCK_BYTES, 0);
  effect().values[u"手動修正CSV"] = path("gone.csv");
  EXPECT_FALSE(export_project_to_csv(general.edit_handle(), path16("out.csv")).ok);
  // The record exported before is still there, so the failed read was noticed before the target
  // was touched.
  EXPECT_EQ(read_file_bytes(path("out.csv")), "     9,     9,   1,    9,    9\r\n");
}

TEST_F(ProjectFiles, ARefusedExportLeavesTheFileThatWasThere) {
  put_project_records({{1, 2, 3, 4, 5, VANISH_NEVER}});
  write_file_bytes(path("table.mipo2"), "the colour table");
  effect().values[u"色抜テーブル"] = path("table.mipo2");
  // The "./" spells the same file differently, so comparing the two paths as plain text would not
  // find the match.
  const project_file_result into_table = export_project_to_csv(general.edit_handle(), path16("./table.mipo2"));
  EXPECT_FALSE(into_table.ok);
  EXPECT_NE(utf8_of(into_table.message).find("colour-table file"), std::string::npos);
  EXPECT_EQ(read_file_bytes(path("table.mipo2")), "the colour table");

  std::filesystem::create_directory(path("folder.csv"));
  // Three targets that cannot be written: an existing folder, a file in a folder that does not
  // exist, and an empty name.
  EXPECT_FALSE(export_project_to_csv(general.edit_handle(), path16("folder.csv")).ok);
  EXPECT_FALSE(export_project_to_csv(general.edit_handle(), path16("no_such_folder/a.csv")).ok);
  EXPECT_FALSE(export_project_to_csv(general.edit_handle(), u"").ok);

  // Damaged blocks are not exported as if they were records.
  write_file_bytes(path("kept.csv"), "earlier");
  effect().data[block_item(0)][12] = 7;  // a total the blocks do not hold
  const project_file_result damaged = export_project_to_csv(general.edit_handle(), path16("kept.csv"));
  EXPECT_FALSE(damaged.ok);
  EXPECT_NE(utf8_of(damaged.message).find("damaged"), std::string::npos);
  EXPECT_EQ(read_file_bytes(path("kept.csv")), "earlier");
  // Neither the missing folder nor a temporary file was created by the refused exports.
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"folder.csv", "kept.csv", "table.mipo2"}));
}

TEST_F(ProjectFiles, TheColourTableIsSavedWithThe1xBytesAndAFailedSaveKeepsTheOldFile) {
  table_file_header = table_file_header_record{};
  std::memcpy(table_file_header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG));
  table_file_header.area_rect[2] = area_rect_record{10, 20, 30, 40};
  // The values start at -100, -63, -26 and 11, so both signs are written.
  for (int i = 0; i < SETTINGS_WORDS; ++i) settings_block[i] = i * 37 - 100;
  // Touches every 4099th entry. The value is cut to one byte: entry 4099 gets 128, and entry 8198
  // gets 256, stored as 0.
  for (int i = 0; i < COLOR_TABLE_BYTES; i += 4099) color_table[i] = static_cast<unsigned char>(i >> 5);
  session.save_dialog_answers.push_back(path("by_1x.mipo2"));
  ASSERT_EQ(save_color_table_file(fp(), editp()), 1);

  const project_file_result saved =
      save_colour_table(path16("ours.mipo2"), table_file_header, settings_block, color_table);
  ASSERT_TRUE(saved.ok) << utf8_of(saved.message);
  const std::string ours = read_file_bytes(path("ours.mipo2"));
  EXPECT_EQ(ours.size(), static_cast<std::size_t>(TABLE_FILE_BYTES));
  // Compared inside EXPECT_TRUE, so a difference does not print both whole files.
  EXPECT_TRUE(ours == read_file_bytes(path("by_1x.mipo2")));

  std::filesystem::create_directory(path("folder.mipo2"));
  EXPECT_FALSE(save_colour_table(path16("folder.mipo2"), table_file_header, settings_block, color_table).ok);
  // A null table is refused although the target is writable, and the file saved above must survive
  // it.
  EXPECT_FALSE(save_colour_table(path16("ours.mipo2"), table_file_header, settings_block, nullptr).ok);
  EXPECT_TRUE(read_file_bytes(path("ours.mipo2")) == ours);
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"by_1x.mipo2", "folder.mipo2", "ours.mipo2"}));
}

}  // namespace
#endif  // _WIN32
