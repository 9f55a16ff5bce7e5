/*
 * Checks that the colour table file survives a save and a load, and that refused, missing, cut-off
 * or unreadable files leave the program's data alone. The state under test is global:
 * table_file_header, settings_block and color_table, which a save writes in that order and a load
 * fills again, together with the controls. Control values reach settings_block when a frame is
 * processed, so a test that saves them must process one first. Most tests go through the file
 * dialog with a queued answer; the last one reads from a stdio stream that fails at a chosen byte.
 */
#ifndef _WIN32  // these tests script and observe the Win32 stand-ins (platform/test_hooks.h)
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/color_table_read.h"
#include "plugin/data_files.h"
#include "plugin/file_dialog.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/file_session.h"
#include "tests/test_support.h"

namespace {

// 128 header bytes, 64 settings bytes and 16777216 table bytes. Kept as a plain number instead of
// a sum of the program's constants, so a record that changes its size fails the tests.
constexpr std::size_t TABLE_FILE_BYTES = 16777408;

// Fills the table with bytes that vary with their position, so a shifted or cut-off copy shows,
// which a constant fill would hide. The shift drops the low 13 bits, so small seeds change few
// bytes: byte 0 is 0 for seed 7 as for seed 9. The work buffers must exist.
void fill_color_table_pattern(unsigned seed) {
  for (std::size_t i = 0; i < COLOR_TABLE_BYTES; ++i)
    color_table[i] = static_cast<unsigned char>((i * 2654435761u + seed) >> 13);
}

// Takes the size explicitly, so NUL bytes inside a record are kept and whole records can be
// compared as strings.
std::string memory_bytes(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

// A file as the save writes it, from explicit parts.
std::string table_file(const table_file_header_record& header, const std::int32_t (&words)[SETTINGS_WORDS],
                       char table_byte) {
  // words is a reference to an array, so sizeof gives all 64 bytes; a pointer parameter would give
  // just the pointer's size.
  return memory_bytes(&header, sizeof(header)) + memory_bytes(words, sizeof(words)) +
         std::string(COLOR_TABLE_BYTES, table_byte);
}

// True when the file's table part equals color_table.
bool table_matches(const std::string& file_bytes) {
  // The size is tested first, so that memcmp cannot run past the end of a short file. The table
  // starts at 128 + 64 = 192, and bytes after it are ignored.
  return file_bytes.size() >= 192 + COLOR_TABLE_BYTES &&
         std::memcmp(file_bytes.data() + 192, color_table, COLOR_TABLE_BYTES) == 0;
}

// The zeroing leaves everything after the tag 0. A load insists on the NUL in the tag's fifteenth
// byte, as the refused files below show.
table_file_header_record valid_header() {
  table_file_header_record header{};
  std::memcpy(header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG));
  return header;
}

class ColorTableFile : public file_session_test {
 protected:
  // Queues the dialog's answer before the call that uses it. An empty name goes in as it is and
  // stands for a cancelled dialog; any other is placed in the test's folder. Tests in which no
  // dialog may open call the function directly, since an unused answer would be left for the next
  // dialog.
  int save(const std::string& name) {
    session.save_dialog_answers.push_back(name.empty() ? name : path(name));
    return save_color_table_file(fp(), editp());
  }
  int load(const std::string& name) {
    session.load_dialog_answers.push_back(name.empty() ? name : path(name));
    return load_color_table_file(fp(), editp());
  }
  // Takes the current control values over into settings_block, which is what a save writes. The
  // picture itself does not matter here.
  void process_one_frame() {
    host_frame frame(16, 16);
    frame.fill_rgb(PIXEL{40, 80, 120});
    session.process(frame);
  }
};

TEST_F(ColorTableFile, SaveWritesHeaderSettingsAndTableAndLoadRestoresThemAndTheControls) {
  fill_color_table_pattern(7);
  table_file_header.area_rect[2] = {10, 20, 30, 40};
  session.track()[TRACK_HOLE_FILL_LIMIT] = 1234;
  session.track()[TRACK_MASK_TYPE] = 2;
  session.track()[TRACK_MASK_COLOUR1] = 5;
  session.track()[TRACK_MASK_COLOUR2] = 3;
  session.check()[CHECK_ROUND_CONTOURS] = 1;
  // Without this frame the file would hold the settings from before the controls were changed.
  process_one_frame();

  ASSERT_EQ(save("a.mipo2"), 1);
  const std::string bytes = read_file_bytes(path("a.mipo2"));
  ASSERT_EQ(bytes.size(), TABLE_FILE_BYTES);
  // The length 15 is given so that the closing NUL is part of the comparison.
  EXPECT_EQ(bytes.substr(0, 15), std::string("FenuMipo FV1.0\0", 15));
  EXPECT_EQ(bytes.substr(0, 128), memory_bytes(&table_file_header, 128));
  EXPECT_EQ(bytes.substr(128, 64), memory_bytes(settings_block, 64));
  // Words 9 to 12 hold the hole fill limit, the mask type and the two mask colours, and word 14
  // the contour check.
  EXPECT_EQ(settings_block[9], 1234);
  EXPECT_EQ(settings_block[14], 1);
  EXPECT_TRUE(table_matches(bytes));
  // The target is the one entry, so the save left no temporary file behind.
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"a.mipo2"}));
  EXPECT_TRUE(platform_test::message_boxes().empty());
  EXPECT_EQ(dialog_busy, 0);

  const std::string saved_header = memory_bytes(&table_file_header, 128);
  // Table, rectangles and controls are wiped after the save, so the values found after the load
  // can only come from the file.
  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  std::memset(&table_file_header.area_rect, 0, sizeof(table_file_header.area_rect));
  session.reset_controls();
  ASSERT_EQ(load("a.mipo2"), 1);
  EXPECT_TRUE(table_matches(bytes));
  EXPECT_EQ(memory_bytes(&table_file_header, 128), saved_header);
  EXPECT_EQ(session.track()[TRACK_HOLE_FILL_LIMIT], 1234);
  EXPECT_EQ(session.track()[TRACK_MASK_TYPE], 2);
  EXPECT_EQ(session.track()[TRACK_MASK_COLOUR1], 5);
  EXPECT_EQ(session.track()[TRACK_MASK_COLOUR2], 3);
  EXPECT_EQ(session.check()[CHECK_ROUND_CONTOURS], 1);
  // A load redraws the settings window once; refused and cancelled loads below leave this count at
  // 0.
  EXPECT_EQ(session.window_updates, 1);
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

TEST_F(ColorTableFile, DialogOffersTheMipoFilterAndTheNameBesideTheVideo) {
  struct name_case {
    std::string video;
    std::string default_name;
  };
  // The extension is cut at the last dot, so "take.2.mp4" keeps "take.2". A dot in a folder name
  // does not count: "folder.v2/clip" keeps its full path.
  const std::vector<name_case> cases = {
      {"clip.avi", "clip_ColorTable.mipo2"},
      {"clip", "clip_ColorTable.mipo2"},
      {"take.2.mp4", "take.2_ColorTable.mipo2"},
      {"folder.v2/clip", "folder.v2/clip_ColorTable.mipo2"},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.video);
    session.file_name = path(c.video);
    session.dialog_calls.clear();
    // Both dialogs are cancelled; all that matters here is which name and filter they were opened
    // with.
    EXPECT_EQ(save(""), 0);
    EXPECT_EQ(load(""), 0);
    ASSERT_EQ(session.dialog_calls.size(), 2u);
    EXPECT_TRUE(session.dialog_calls[0].save);
    EXPECT_FALSE(session.dialog_calls[1].save);
    for (const auto& call : session.dialog_calls) {
      EXPECT_EQ(call.filter, "MipoFile (*.mipo2)|*.mipo2");
      EXPECT_EQ(call.default_name, path(c.default_name));
    }
  }
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

TEST(DefaultName, ANameThatWouldNotFitThePathBufferIsNotOffered) {
  char name[FILE_PATH_BYTES];
  const std::string suffix = "_ColorTable.mipo2";
  // The longest stem that fits: stem, the 17 characters of the suffix and the closing NUL fill
  // FILE_PATH_BYTES exactly.
  const std::string fitting_stem(FILE_PATH_BYTES - 1 - suffix.size(), 'a');
  make_default_name((fitting_stem + ".avi").c_str(), suffix.c_str(), name);
  EXPECT_EQ(std::string(name), fitting_stem + suffix);

  // One character more than fits. The video path itself is still shorter than the buffer, because
  // ".avi" has 4 characters and the suffix 17, so it is the length of the result that decides. The
  // answer is an empty name, not a shortened one.
  const std::string long_stem = fitting_stem + "b";
  make_default_name((long_stem + ".avi").c_str(), suffix.c_str(), name);
  EXPECT_EQ(std::string(name), "");

  // A video path that does not fit the buffer at all.
  make_default_name(std::string(400, 'c').c_str(), suffix.c_str(), name);
  EXPECT_EQ(std::string(name), "");
}

TEST_F(ColorTableFile, ALongVideoPathOpensTheDialogWithoutADefaultName) {
  // The stem and the suffix make 255 + 17 = 272 characters even before the folder is added. The
  // dialog still opens, with an empty name.
  session.file_name = path(std::string(255, 'v') + ".avi");
  EXPECT_EQ(save(""), 0);
  ASSERT_EQ(session.dialog_calls.size(), 1u);
  EXPECT_EQ(session.dialog_calls[0].default_name, "");
}

TEST_F(ColorTableFile, RefusedFilesChangeNothing) {
  table_file_header_record header = valid_header();
  // None of these values may turn up after a refusal: the hole fill limit, for one, is 77 here and
  // must still be 3000 in the controls.
  std::int32_t words[SETTINGS_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 77, 3, 7, 7, 0, 1, 0};
  const std::string good = table_file(header, words, 1);
  std::string wrong_version = good;
  // Turns the tag's "FV1.0" into "FV1.1".
  wrong_version[13] = '1';
  std::string no_terminator = good;
  no_terminator[14] = 'x';
  struct refused_case {
    const char* what;
    std::string bytes;
  };
  // The first two files have the right size and a wrong tag. The next three have a good tag and
  // too few bytes, and the last two end inside the tag.
  const std::vector<refused_case> cases = {
      {"another version", wrong_version},
      {"fifteenth byte not NUL", no_terminator},
      {"one byte short", good.substr(0, TABLE_FILE_BYTES - 1)},
      {"header and settings only", good.substr(0, 192)},
      {"tag only", good.substr(0, 15)},
      {"shorter than the tag", good.substr(0, 10)},
      {"empty", ""},
  };

  fill_color_table_pattern(3);
  // Copies of the three records, taken once before the loop: no case may change them, so they hold
  // for all of them.
  const std::vector<unsigned char> table_before(color_table, color_table + COLOR_TABLE_BYTES);
  const std::string header_before = memory_bytes(&table_file_header, 128);
  const std::string settings_before = memory_bytes(settings_block, 64);
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the message box of the previous case, so that exactly one is expected each time.
    platform_test::reset();
    write_file_bytes(path("bad.mipo2"), c.bytes);
    EXPECT_EQ(load("bad.mipo2"), 0);
    ASSERT_EQ(platform_test::message_boxes().size(), 1u);
    const auto& box = platform_test::message_boxes()[0];
    // The text is the same for a wrong tag and for a file that is too short.
    EXPECT_EQ(box.text, sjis("フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w"));
    EXPECT_EQ(box.caption, sjis("フェヌみぽ２フィルタ"));
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_EQ(box.owner, settings);
    EXPECT_TRUE(std::memcmp(table_before.data(), color_table, COLOR_TABLE_BYTES) == 0);
    EXPECT_EQ(memory_bytes(&table_file_header, 128), header_before);
    EXPECT_EQ(memory_bytes(settings_block, 64), settings_before);
    EXPECT_EQ(session.track()[TRACK_HOLE_FILL_LIMIT], 3000);
    EXPECT_EQ(session.window_updates, 0);
  }
}

TEST_F(ColorTableFile, LoadPutsValuesOutsideTheControlRangesInAsTheyAre) {
  table_file_header_record header = valid_header();
  // The fourth member of an area rectangle is its right edge, unlike in a Win32 RECT, so right is
  // 4 after the load and not 3.
  header.area_rect[0] = {1, 2, 3, 4};
  // Word 9 goes to the hole fill limit, words 10 to 12 to the mask type and colours, word 14 to
  // the contour check. The load does not clamp: -7 and 99 must arrive unchanged.
  std::int32_t words[SETTINGS_WORDS] = {5, 1, 0, 0, 0, 0, 0, 1, 0, 20000, -7, 99, 8, 0, 5, 0};
  // Bytes after the table are not part of the file's records.
  write_file_bytes(path("odd.mipo2"), table_file(header, words, 0x41) + "trailing");
  ASSERT_EQ(load("odd.mipo2"), 1);
  EXPECT_EQ(session.track()[TRACK_HOLE_FILL_LIMIT], 20000);
  EXPECT_EQ(session.track()[TRACK_MASK_TYPE], -7);
  EXPECT_EQ(session.track()[TRACK_MASK_COLOUR1], 99);
  EXPECT_EQ(session.track()[TRACK_MASK_COLOUR2], 8);
  EXPECT_EQ(session.check()[CHECK_ROUND_CONTOURS], 5);
  EXPECT_EQ(settings_block[0], 5);
  EXPECT_EQ(settings_block[7], 1);
  EXPECT_EQ(table_file_header.area_rect[0].right, 4);
  EXPECT_EQ(color_table[0], 0x41);
  EXPECT_EQ(color_table[COLOR_TABLE_BYTES - 1], 0x41);
  EXPECT_EQ(session.window_updates, 1);
}

TEST_F(ColorTableFile, AMissingFileIsReportedWithItsPath) {
  fill_color_table_pattern(1);
  const unsigned char first = color_table[12345];
  EXPECT_EQ(load("missing.mipo2"), 0);
  ASSERT_EQ(platform_test::message_boxes().size(), 1u);
  // The path is appended as it is; only the fixed text goes through sjis().
  EXPECT_EQ(platform_test::message_boxes()[0].text,
            sjis("色抜きテーブルデータ(mipo)ファイルが開けません[") + path("missing.mipo2") + "]");
  EXPECT_EQ(platform_test::message_boxes()[0].caption, sjis("フェヌみぽ２フィルタ"));
  EXPECT_EQ(color_table[12345], first);
  EXPECT_EQ(session.window_updates, 0);
}

TEST_F(ColorTableFile, AFailedSaveIsReportedAndLeavesTheEarlierFile) {
  // A failed save has its own text, which differs from that of a failed load.
  const std::string save_failed_prefix = sjis("色抜きテーブルデータ(mipo)ファイルファイルが開けません[");

  // The folder does not exist: nothing can be created.
  EXPECT_EQ(save("no_such_folder/a.mipo2"), 0);
  ASSERT_EQ(platform_test::message_boxes().size(), 1u);
  EXPECT_EQ(platform_test::message_boxes()[0].text, save_failed_prefix + path("no_such_folder/a.mipo2") + "]");
  EXPECT_EQ(platform_test::message_boxes()[0].caption, sjis("フェヌみぽ２フィルタ"));

  // The target is a folder: the file is written but cannot take its place.
  std::filesystem::create_directory(path("folder.mipo2"));
  EXPECT_EQ(save("folder.mipo2"), 0);
  // The boxes are not reset between the two saves, so the second failure is entry 1.
  ASSERT_EQ(platform_test::message_boxes().size(), 2u);
  EXPECT_EQ(platform_test::message_boxes()[1].text, save_failed_prefix + path("folder.mipo2") + "]");
  EXPECT_TRUE(std::filesystem::is_directory(path("folder.mipo2")));
  // The file that was written first is removed again when it cannot replace the folder.
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"folder.mipo2"}));
}

TEST_F(ColorTableFile, AWriteErrorIsReportedAndLeavesTheEarlierFile) {
  write_file_bytes(path("a.mipo2"), "earlier file");
  // Files may not grow past 1 MiB: the 16 MiB table cannot be written.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
  // save can report.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later: the limit and the handler are process-wide and must be
  // restored before anything else writes a file.
  const int result = save("a.mipo2");
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(result, 0);
  ASSERT_EQ(platform_test::message_boxes().size(), 1u);
  EXPECT_EQ(platform_test::message_boxes()[0].text,
            sjis("色抜きテーブルデータ(mipo)ファイルファイルが開けません[") + path("a.mipo2") + "]");
  // The old content is intact and the folder holds nothing else, so the unfinished new file is
  // gone too.
  EXPECT_EQ(read_file_bytes(path("a.mipo2")), "earlier file");
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"a.mipo2"}));
}

TEST_F(ColorTableFile, ASaveReplacesAnEarlierFile) {
  // 100 bytes longer than a table file, so a save that wrote over the old file without cutting it
  // would show in the size.
  write_file_bytes(path("a.mipo2"), std::string(TABLE_FILE_BYTES + 100, 'x'));
  fill_color_table_pattern(9);
  ASSERT_EQ(save("a.mipo2"), 1);
  const std::string bytes = read_file_bytes(path("a.mipo2"));
  ASSERT_EQ(bytes.size(), TABLE_FILE_BYTES);
  EXPECT_TRUE(table_matches(bytes));
}

TEST_F(ColorTableFile, OperationsAreRefusedWithoutAnEditedVideoOrBuffers) {
  struct refusal {
    const char* what;
    bool editing, saving, with_editp, with_buffers;
  };
  // The columns are editing, saving, with_editp and with_buffers. The case without buffers must
  // stay last, because the loop releases them and does not prepare them again.
  const refusal cases[] = {
      {"no video open", false, false, true, true},
      {"saving", true, true, true, true},
      {"no edit handle", true, false, false, true},
      {"no work buffers", true, false, true, false},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    session.editing = c.editing;
    session.saving = c.saving;
    if (!c.with_buffers) release_work_buffers();
    void* handle = c.with_editp ? editp() : nullptr;
    EXPECT_EQ(save_color_table_file(fp(), handle), 0);
    EXPECT_EQ(load_color_table_file(fp(), handle), 0);
    EXPECT_EQ(save_color_table_file(nullptr, handle), 0);
  }
  // These refusals are silent: no dialog and no message box, whatever the reason.
  EXPECT_TRUE(session.dialog_calls.empty());
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

TEST_F(ColorTableFile, ACancelledDialogChangesNothing) {
  fill_color_table_pattern(5);
  const unsigned char sample = color_table[777];
  EXPECT_EQ(save(""), 0);
  EXPECT_EQ(load(""), 0);
  EXPECT_EQ(session.dialog_calls.size(), 2u);
  EXPECT_EQ(directory_entries(dir()), std::vector<std::string>{});
  EXPECT_EQ(color_table[777], sample);
  EXPECT_EQ(session.window_updates, 0);
  EXPECT_TRUE(platform_test::message_boxes().empty());
  // The busy flag has to fall after a cancel as well, or later frames and file operations would
  // stay blocked.
  EXPECT_EQ(dialog_busy, 0);
}

TEST_F(ColorTableFile, WhileTheDialogIsOpenFramesAndOtherFileOperationsWait) {
  session.track()[TRACK_HOLE_FILL_LIMIT] = 1;
  process_one_frame();
  ASSERT_EQ(settings_block[SETTINGS_HOLE_FILL_LIMIT], 1);

  // Starts at -1, so that a callback that never ran cannot pass for a result.
  int busy_seen = -1;
  int nested_result = -1;
  std::size_t dialogs_inside = 0;
  // Runs inside the save, while its dialog is open. The frame must not take over the new limit 2,
  // and the nested load must return without a dialog of its own.
  session.while_dialog_open = [&] {
    busy_seen = dialog_busy;
    session.track()[TRACK_HOLE_FILL_LIMIT] = 2;
    process_one_frame();
    nested_result = load_color_table_file(fp(), editp());
    dialogs_inside = session.dialog_calls.size();
  };
  ASSERT_EQ(save("a.mipo2"), 1);
  EXPECT_EQ(busy_seen, 1);
  EXPECT_EQ(settings_block[SETTINGS_HOLE_FILL_LIMIT], 1);  // the frame was not processed
  // While another dialog is open a load returns 1 without having read anything, so 1 alone does
  // not mean that a file was loaded.
  EXPECT_EQ(nested_result, 1);
  // The one dialog counted is that of the save itself.
  EXPECT_EQ(dialogs_inside, 1u);
  EXPECT_EQ(dialog_busy, 0);

  // The saved file holds the settings of the last frame processed before the dialog.
  EXPECT_EQ(read_file_bytes(path("a.mipo2")).substr(128 + 4 * SETTINGS_HOLE_FILL_LIMIT, 4),
            std::string("\x01\0\0\0", 4));
}

// A stream of a file's bytes whose reads fail in the 4 KiB from byte fail_at on, as a disk
// with a bad sector makes them.
struct failing_source {
  std::string bytes;
  off64_t position = 0;
  // First byte of the unreadable range. Set to the file's size, it leaves every byte readable, and
  // only a read that starts at the end fails.
  off64_t fail_at = 0;
  static constexpr off64_t BAD_BYTES = 4096;
};

// Read function for fopencookie: returns the number of bytes given, 0 at the end, or -1 with errno
// set. A read that starts in the bad range fails; one that starts before it gets the good bytes
// first. With fail_at 150, a read of 4096 bytes from 0 returns 150, and the next one, from 150,
// fails.
ssize_t read_failing(void* cookie, char* buffer, size_t size) {
  auto& source = *static_cast<failing_source*>(cookie);
  if (source.position >= source.fail_at && source.position < source.fail_at + failing_source::BAD_BYTES) {
    errno = EIO;
    return -1;
  }
  off64_t end = std::min<off64_t>(source.position + static_cast<off64_t>(size), static_cast<off64_t>(source.bytes.size()));
  if (source.position < source.fail_at) end = std::min(end, source.fail_at);
  // Also covers a position beyond the end, which seek_failing allows; without it the length below
  // would be negative.
  if (end <= source.position) return 0;
  std::memcpy(buffer, source.bytes.data() + source.position, static_cast<size_t>(end - source.position));
  const ssize_t count = static_cast<ssize_t>(end - source.position);
  source.position = end;
  return count;
}

// Seek function for fopencookie: offset comes in relative to whence and must go out as the new
// absolute position. A target before the start is refused and leaves the position as it was.
int seek_failing(void* cookie, off64_t* offset, int whence) {
  auto& source = *static_cast<failing_source*>(cookie);
  const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source.position
                                                                     : static_cast<off64_t>(source.bytes.size());
  if (base + *offset < 0) return -1;
  source.position = base + *offset;
  *offset = source.position;
  return 0;
}

TEST(ColorTableRead, AReadThatFailsPartWayChangesNothingWhileAStagingCopyCanBeHad) {
  // This test has no session fixture, so it prepares the buffers behind color_table itself.
  prepare_work_buffers();
  const table_file_header_record header = valid_header();
  std::int32_t words[SETTINGS_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 77, 3, 7, 7, 0, 1, 0};
  failing_source source;
  source.bytes = table_file(header, words, 5);
  const off64_t whole = static_cast<off64_t>(source.bytes.size());

  // What the table must hold afterwards: its old bytes, the file's bytes, or the file's bytes up
  // to the failure and old ones after it.
  enum class table_after { as_before, from_file, part_read };
  struct read_case {
    const char* what;
    off64_t fail_at;
    bool staging_copy;
    table_read_result result;
    table_after table;
  };
  // The half-way failures start at 192 + 8388608 = 8388800. In the last-sector case the bad range
  // stops one byte before the end, so the file's final byte can still be read. Only a failure
  // inside the table without a staging copy may leave the table changed.
  const read_case cases[] = {
      {"whole file", whole, true, table_read_result::loaded, table_after::from_file},
      {"whole file, no memory for a staging copy", whole, false, table_read_result::loaded, table_after::from_file},
      {"fails half-way through the table", 192 + COLOR_TABLE_BYTES / 2, true, table_read_result::refused,
       table_after::as_before},
      {"fails in the table's last sector", whole - failing_source::BAD_BYTES - 1, true, table_read_result::refused,
       table_after::as_before},
      {"fails in the settings", 150, true, table_read_result::refused, table_after::as_before},
      {"fails in the settings, no memory for a staging copy", 150, false, table_read_result::refused,
       table_after::as_before},
      {"fails half-way through the table, no memory for a staging copy", 192 + COLOR_TABLE_BYTES / 2, false,
       table_read_result::table_part_read, table_after::part_read},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.what);
    fill_color_table_pattern(11);
    // Fill values that differ from the file's, so that a record taken over too early shows.
    std::memset(&table_file_header.area_rect, 0x3C, sizeof(table_file_header.area_rect));
    std::memset(settings_block, 0x2A, sizeof(settings_block));
    const std::vector<unsigned char> table_before(color_table, color_table + COLOR_TABLE_BYTES);
    const std::string header_before = memory_bytes(&table_file_header, 128);
    const std::string settings_before = memory_bytes(settings_block, 64);
    const int allocations_before = platform_test::live_allocations();

    // All cases share one source, so it must be rewound for each new stream.
    source.position = 0;
    source.fail_at = c.fail_at;
    std::FILE* stream = fopencookie(&source, "rb", cookie_io_functions_t{read_failing, nullptr, seek_failing, nullptr});
    ASSERT_NE(stream, nullptr);
    // Set after the stream is opened and taken back before it is closed, so the forced failure
    // covers the read alone.
    platform_test::fail_allocation(c.staging_copy ? 0 : 1);
    EXPECT_EQ(read_color_table_stream(stream, plugin_colour_table_records()), c.result);
    platform_test::fail_allocation(0);
    std::fclose(stream);

    // The staging copy must be released on every way out, failed reads included.
    EXPECT_EQ(platform_test::live_allocations(), allocations_before);
    const bool loaded = c.result == table_read_result::loaded;
    // Header and settings are taken over only after a complete load; even a table read in part
    // leaves them as they were.
    EXPECT_EQ(memory_bytes(&table_file_header, 128), loaded ? source.bytes.substr(0, 128) : header_before);
    EXPECT_EQ(memory_bytes(settings_block, 64), loaded ? source.bytes.substr(128, 64) : settings_before);
    switch (c.table) {
      case table_after::as_before:
        EXPECT_TRUE(std::memcmp(color_table, table_before.data(), COLOR_TABLE_BYTES) == 0);
        break;
      case table_after::from_file:
        EXPECT_TRUE(table_matches(source.bytes));
        break;
      case table_after::part_read:
        // The pattern puts 0 in byte 0, so the 5 must come from the file. The last byte lies
        // behind the failure and keeps its old value.
        EXPECT_EQ(color_table[0], 5);
        EXPECT_EQ(color_table[COLOR_TABLE_BYTES - 1], table_before[COLOR_TABLE_BYTES - 1]);
        break;
    }
  }
}

}  // namespace
#endif  // _WIN32
