// Hostile input: files far too long, too short or not text at all, paths at the length
// limit, saves that cannot complete, frames at and past the size limit, controls at the
// limits of int, fills and contours past their fixed stacks, and a full correction log.
// What matters is that nothing is read or written outside its buffer, that a refused file or
// a failed save changes nothing, and that every frame either passes every stage or comes back
// untouched. The sanitizer build runs these too.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/correction_store.h"
#include "fill/fill.h"
#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/correction_support.h"
#include "tests/test_support.h"

// The file tests script the Linux stand-ins for Win32 and the Linux file system.
#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "plugin/data_files.h"
#include "plugin/file_dialog.h"
#include "tests/file_session.h"
#endif

namespace {

bool same(const PIXEL_YC& a, const PIXEL_YC& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

#ifndef _WIN32

// ---------------------------------------------------------------------------------------
// Files

constexpr std::size_t TABLE_FILE_BYTES = 16777408;

std::uint64_t checksum(const unsigned char* bytes, std::size_t size) {
  std::uint64_t sum = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) sum = (sum ^ bytes[i]) * 1099511628211ull;
  return sum;
}


class HostileFiles : public file_session_test {
 protected:
  void TearDown() override {
    for (const std::string& path : immutable_paths_) set_immutable(path, false);
    if (!mount_point_.empty()) umount2(mount_point_.c_str(), MNT_DETACH);
    file_session_test::TearDown();
  }

  int load_csv(const std::string& file) {
    session.load_dialog_answers.push_back(file);
    return load_correction_csv(fp(), editp());
  }
  int save_csv(const std::string& file) {
    session.save_dialog_answers.push_back(file);
    return save_correction_csv(fp(), editp());
  }
  int load_table(const std::string& file) {
    session.load_dialog_answers.push_back(file);
    return load_color_table_file(fp(), editp());
  }
  int save_table(const std::string& file) {
    session.save_dialog_answers.push_back(file);
    return save_color_table_file(fp(), editp());
  }

  // Sets or clears the immutable attribute (chattr +i), which stops root too. Returns 0 or
  // the errno of the refusal.
  int set_immutable(const std::string& path, bool on = true) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return errno;
    int flags = 0;
    int error = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
      error = errno;
    } else {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
    }
    close(fd);
    if (on && error == 0) immutable_paths_.push_back(path);
    return error;
  }

  // Mounts a tmpfs of the given size at a new folder; returns 0 or the errno of the refusal.
  int mount_small_disk(const std::string& folder, std::size_t bytes) {
    std::filesystem::create_directory(folder);
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return errno;
    mount_point_ = folder;
    return 0;
  }

  void fill_color_table_pattern() {
    for (std::size_t i = 0; i < COLOR_TABLE_BYTES; ++i) color_table[i] = static_cast<unsigned char>((i * 40503u) >> 7);
  }

 private:
  std::vector<std::string> immutable_paths_;
  std::string mount_point_;
};

TEST_F(HostileFiles, TwoMillionLinesFillTheLogsStorageAndTouchNothingElse) {
  constexpr int LINES = 2000000;
  std::string text;
  text.reserve(static_cast<std::size_t>(LINES) * 20);
  for (int i = 0; i < LINES; ++i) text += std::to_string(i) + ", 3, 2, " + std::to_string(i % 1000) + ", 7\r\n";
  write_file_bytes(path("two_million.csv"), text);
  text.clear();

  fill_color_table_pattern();
  const std::uint64_t table_sum = checksum(color_table, COLOR_TABLE_BYTES);
  const std::string header = std::string(reinterpret_cast<const char*>(&table_file_header), 128);
  settings_block[9] = 4321;
  const std::vector<int> tracks(session.track(), session.track() + TRACK_COUNT);

  ASSERT_EQ(load_csv(path("two_million.csv")), 1);
  ASSERT_EQ(correction_count, CORRECTION_CAPACITY);
  const correction_record& first = correction_log[0];
  const correction_record& last = correction_log[CORRECTION_CAPACITY - 1];
  EXPECT_EQ(first.frame, 0);
  EXPECT_EQ(last.frame, CORRECTION_CAPACITY - 1);
  EXPECT_EQ(last.x, (CORRECTION_CAPACITY - 1) % 1000);
  EXPECT_EQ(last.vanish_frame, VANISH_NEVER);
  EXPECT_EQ(checksum(color_table, COLOR_TABLE_BYTES), table_sum);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&table_file_header), 128), header);
  EXPECT_EQ(settings_block[9], 4321);
  EXPECT_EQ(std::vector<int>(session.track(), session.track() + TRACK_COUNT), tracks);
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

TEST_F(HostileFiles, BinaryJunkAsACsvYieldsOnlyRecordsOfTheFieldsRanges) {
  // NULs, stray CRs, bytes above 0x7F, digit runs far past 32 bits and a 100,000-byte
  // stretch without a line break.
  std::uint32_t random = 99;
  std::string junk;
  for (int i = 0; i < 1 << 20; ++i) {
    const std::uint32_t r = next_random(random);
    char c = static_cast<char>(r & 0xFF);
    if (i >= 300000 && i < 400000 && c == '\n') c = ',';
    if ((r >> 8) % 7 == 0) c = static_cast<char>('0' + (r >> 12) % 10);
    junk += c;
  }
  write_file_bytes(path("junk.csv"), junk);
  append_record(1, 1, 1, 1, 1);

  ASSERT_EQ(load_csv(path("junk.csv")), 1);
  EXPECT_GT(correction_count, 0);
  EXPECT_LE(correction_count, CORRECTION_CAPACITY);
  for (int i = 0; i < correction_count; ++i) {
    const correction_record& r = correction_log[i];
    ASSERT_GE(r.duration, 0);
    ASSERT_GE(r.pen_code, 0);
    ASSERT_LE(r.pen_code, 255);
    ASSERT_GE(r.x, 0);
    ASSERT_GE(r.y, 0);
    ASSERT_EQ(r.vanish_frame, VANISH_NEVER);
  }
  EXPECT_TRUE(platform_test::message_boxes().empty());
}

TEST_F(HostileFiles, ColourTableFilesOfEveryShortLengthAreRefusedAndChangeNothing) {
  // A proper file's first bytes: the tag, a header, settings and the table's start.
  table_file_header_record header{};
  std::memcpy(header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG));
  std::string whole(reinterpret_cast<const char*>(&header), sizeof(header));
  const std::int32_t words[SETTINGS_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 77, 3, 7, 7, 0, 1, 0};
  whole.append(reinterpret_cast<const char*>(words), sizeof(words));
  whole.append(COLOR_TABLE_BYTES, '\x01');
  ASSERT_EQ(whole.size(), TABLE_FILE_BYTES);

  fill_color_table_pattern();
  const std::uint64_t table_sum = checksum(color_table, COLOR_TABLE_BYTES);
  const std::string header_before(reinterpret_cast<const char*>(&table_file_header), 128);
  const std::string settings_before(reinterpret_cast<const char*>(settings_block), 64);
  const std::vector<int> tracks(session.track(), session.track() + TRACK_COUNT);
  const std::vector<int> checks(session.check(), session.check() + CHECK_COUNT);

  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 200; ++length) lengths.push_back(length);
  lengths.push_back(TABLE_FILE_BYTES - 1);
  for (const std::size_t length : lengths) {
    SCOPED_TRACE(length);
    platform_test::reset();
    write_file_bytes(path("short.mipo2"), whole.substr(0, length));
    ASSERT_EQ(load_table(path("short.mipo2")), 0);
    ASSERT_EQ(platform_test::message_boxes().size(), 1u);
    EXPECT_EQ(platform_test::message_boxes()[0].text, sjis("フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w"));
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&table_file_header), 128), header_before);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(settings_block), 64), settings_before);
    ASSERT_EQ(std::vector<int>(session.track(), session.track() + TRACK_COUNT), tracks);
    ASSERT_EQ(std::vector<int>(session.check(), session.check() + CHECK_COUNT), checks);
  }
  EXPECT_EQ(checksum(color_table, COLOR_TABLE_BYTES), table_sum);
  EXPECT_EQ(session.window_updates, 0);
}

// The default name that the dialogs should offer for a video path: the path without its
// extension and with the suffix, or nothing when that would not fit a 260-byte buffer.
std::string expected_default_name(const std::string& video, const std::string& suffix) {
  if (video.size() >= FILE_PATH_BYTES) return "";
  std::string stem = video;
  const std::size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && stem.find_first_of("/\\ ", dot) == std::string::npos) stem.resize(dot);
  return stem.size() + suffix.size() < FILE_PATH_BYTES ? stem + suffix : "";
}

TEST_F(HostileFiles, VideoPathsAtTheLengthLimitNeverOverflowTheDefaultName) {
  const std::string folder = dir() + "/";
  auto padded = [&](const std::string& tail, std::size_t length) {
    return folder + std::string(length - folder.size() - tail.size(), 'v') + tail;
  };
  const std::vector<std::string> videos = {
      padded(".avi", 259),                   // a stem of 255: no suffix fits
      padded("", 259),                       // no extension at all
      folder + "a." + std::string(259 - folder.size() - 2, 'e'),  // an extension of over 200 characters
      padded(".d/clip", 259),                // a dot only in a folder name
      padded(".avi", 258),
      padded(".avi", 260),                   // past MAX_PATH, as a host could still hand over
      padded(".avi", 1000),
      std::string(300, '.'),
  };
  for (const std::string& video : videos) {
    SCOPED_TRACE(video.size());
    session.file_name = video;
    session.dialog_calls.clear();
    EXPECT_EQ(save_color_table_file(fp(), editp()), 0);  // no answer: cancelled
    EXPECT_EQ(load_correction_csv(fp(), editp()), 0);
    ASSERT_EQ(session.dialog_calls.size(), 2u);
    EXPECT_EQ(session.dialog_calls[0].default_name, expected_default_name(video, "_ColorTable.mipo2"));
    EXPECT_EQ(session.dialog_calls[1].default_name, expected_default_name(video, "_HandWork.csv"));
    EXPECT_LT(session.dialog_calls[0].default_name.size(), static_cast<std::size_t>(FILE_PATH_BYTES));
    EXPECT_LT(session.dialog_calls[1].default_name.size(), static_cast<std::size_t>(FILE_PATH_BYTES));
  }
}

// Tests run as root, which file modes do not stop: the immutable attribute does.
TEST_F(HostileFiles, ASaveOntoAnImmutableFileReportsAndLeavesItIntact) {
  write_file_bytes(path("kept.csv"), "earlier corrections\r\n");
  write_file_bytes(path("kept.mipo2"), "earlier table");
  const int refused = set_immutable(path("kept.csv"));
  if (refused != 0) GTEST_SKIP() << "the immutable attribute cannot be set here: " << std::strerror(refused);
  ASSERT_EQ(set_immutable(path("kept.mipo2")), 0);
  append_record(1, 2, 3, 4, 5);

  EXPECT_EQ(save_csv(path("kept.csv")), 0);
  EXPECT_EQ(save_table(path("kept.mipo2")), 0);
  ASSERT_EQ(platform_test::message_boxes().size(), 2u);
  EXPECT_EQ(platform_test::message_boxes()[0].text, sjis("手動修正データ(CSV)ファイルが開けません[") + path("kept.csv") + "]");
  EXPECT_EQ(platform_test::message_boxes()[1].text,
            sjis("色抜きテーブルデータ(mipo)ファイルファイルが開けません[") + path("kept.mipo2") + "]");
  EXPECT_EQ(read_file_bytes(path("kept.csv")), "earlier corrections\r\n");
  EXPECT_EQ(read_file_bytes(path("kept.mipo2")), "earlier table");
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"kept.csv", "kept.mipo2"}));
}

TEST_F(HostileFiles, ASaveIntoAFolderThatTakesNoNewFileReportsAndLeavesTheOldOne) {
  // An immutable folder takes no temporary file beside the target; a path whose parent is a
  // file cannot be created at all (that needs no root to fail).
  std::filesystem::create_directory(path("locked"));
  write_file_bytes(path("locked/a.csv"), "earlier");
  write_file_bytes(path("plain_file"), "not a folder");
  append_record(1, 2, 3, 4, 5);

  EXPECT_EQ(save_csv(path("plain_file/a.csv")), 0);
  EXPECT_EQ(read_file_bytes(path("plain_file")), "not a folder");
  const int refused = set_immutable(path("locked"));
  if (refused != 0) GTEST_SKIP() << "the immutable attribute cannot be set here: " << std::strerror(refused);
  EXPECT_EQ(save_csv(path("locked/a.csv")), 0);
  EXPECT_EQ(save_table(path("locked/a.mipo2")), 0);
  ASSERT_EQ(platform_test::message_boxes().size(), 3u);
  EXPECT_EQ(read_file_bytes(path("locked/a.csv")), "earlier");
  EXPECT_EQ(directory_entries(path("locked")), (std::vector<std::string>{"a.csv"}));
}

TEST_F(HostileFiles, ASaveOntoAFullDiskReportsAndLeavesTheOldFileIntact) {
  const std::string disk = path("small_disk");
  const int refused = mount_small_disk(disk, 256 * 1024);
  if (refused != 0) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(refused);
  write_file_bytes(disk + "/a.csv", "earlier corrections\r\n");
  write_file_bytes(disk + "/a.mipo2", "earlier table");
  // Fill what is left to the last byte.
  {
    std::FILE* filler = std::fopen((disk + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fwrite(block.data(), 1, 1, filler) == 1) {
    }
    std::fclose(filler);
  }
  for (int i = 0; i < 100; ++i) append_record(i, 0, 2, i, i);

  EXPECT_EQ(save_csv(disk + "/a.csv"), 0);
  EXPECT_EQ(save_table(disk + "/a.mipo2"), 0);
  ASSERT_EQ(platform_test::message_boxes().size(), 2u);
  EXPECT_EQ(platform_test::message_boxes()[0].text, sjis("手動修正データ(CSV)ファイルが開けません[") + disk + "/a.csv]");
  EXPECT_EQ(read_file_bytes(disk + "/a.csv"), "earlier corrections\r\n");
  EXPECT_EQ(read_file_bytes(disk + "/a.mipo2"), "earlier table");
  EXPECT_EQ(directory_entries(disk), (std::vector<std::string>{"a.csv", "a.mipo2", "filler"}));
}

TEST_F(HostileFiles, ACsvSaveThatHitsTheFileSizeLimitLeavesTheOldFileIntact) {
  write_file_bytes(path("a.csv"), "earlier corrections\r\n");
  for (int i = 0; i < 10000; ++i) append_record(i, 0, 2, i % 2000, i % 1000);
  // Files may not grow past 64 KiB: the 10,000 lines (about 320 KB) cannot be written.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = save_csv(path("a.csv"));
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(result, 0);
  ASSERT_EQ(platform_test::message_boxes().size(), 1u);
  EXPECT_EQ(read_file_bytes(path("a.csv")), "earlier corrections\r\n");
  EXPECT_EQ(directory_entries(dir()), (std::vector<std::string>{"a.csv"}));
}

#endif  // _WIN32

// ---------------------------------------------------------------------------------------
// Frames

// Outlined boxes and a diagonal, dark on light, with a little noise: line art for every stage.
void draw_line_art(host_frame& frame, int seed) {
  std::uint32_t random = static_cast<std::uint32_t>(seed) * 2654435761u + 1u;
  const PIXEL paper{230, 235, 240};
  const PIXEL ink{20, 25, 30};
  frame.fill_rgb(paper);
  const int w = frame.w, h = frame.h;
  for (int box = 0; box < 12; ++box) {
    const int left = static_cast<int>(next_random(random) % static_cast<unsigned>(w));
    const int top = static_cast<int>(next_random(random) % static_cast<unsigned>(h));
    const int right = left + static_cast<int>(next_random(random) % static_cast<unsigned>(w / 3 + 1));
    const int bottom = top + static_cast<int>(next_random(random) % static_cast<unsigned>(h / 3 + 1));
    for (int y = top; y <= bottom && y < h; ++y)
      for (int x = left; x <= right && x < w; ++x)
        if (x == left || x == right || y == top || y == bottom) frame.set_rgb(x, y, ink);
  }
  for (int i = 0; i < w && i < h; ++i) frame.set_rgb(i, i, ink);
  for (int k = 0; k < (w * h) / 50; ++k)
    frame.set_rgb(static_cast<int>(next_random(random) % static_cast<unsigned>(w)),
                  static_cast<int>(next_random(random) % static_cast<unsigned>(h)), ink);
}

constexpr PIXEL_YC PADDING{-1234, 567, -890};

class HostileFrames : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }

  void all_checks_on() {
    for (int i = 0; i < CHECK_COUNT; ++i) session.check()[i] = 1;
  }

  // A frame of w x h with 5 pixels of padding per row, line art inside.
  static host_frame line_art_frame(int w, int h, int seed) {
    host_frame frame(w, h, w + 5);
    draw_line_art(frame, seed);
    for (int y = 0; y < h; ++y)
      for (int x = w; x < frame.max_w; ++x) frame.at(x, y) = PADDING;
    return frame;
  }

  static bool padding_untouched(const host_frame& frame) {
    for (int y = 0; y < frame.h; ++y)
      for (int x = frame.w; x < frame.max_w; ++x)
        if (!same(frame.at(x, y), PADDING)) return false;
    return true;
  }

  static bool mask_values_valid(int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (mask_plane[plane_index(x, y)] > 2) return false;
    return true;
  }

  // Fill points and strokes of every pen at the corners, the middle and outside the frame.
  static void corner_records(int w, int h, int n) {
    const int xs[] = {-3, 0, 1, w / 2, w - 2, w - 1, w, w + 4};
    const int ys[] = {-3, 0, 1, h / 2, h - 2, h - 1, h, h + 4};
    for (int x : xs)
      for (int y : ys)
        for (int pen : {1, 2, 5, 101, 103, 7})
          if (correction_count < CORRECTION_CAPACITY) append_record(n, 0, pen, x, y);
  }

  host_session session{GetFilterTable()};
};

TEST_F(HostileFrames, FramesAtTheSizeLimitPassEveryStageWithEveryCheckOnAndEveryEdgeType) {
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {1, 2048}, {2048, 1}, {2048, 2048}};
  all_checks_on();
  session.track()[TRACK_HOLE_FILL_LIMIT] = 9999;
  for (const auto& size : sizes) {
    const host_frame source = line_art_frame(size.w, size.h, size.w + size.h);
    correction_count = 0;
    corner_records(size.w, size.h, 7);
    for (int edge_type = 0; edge_type <= 2; ++edge_type) {
      SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << ", edge type " << edge_type);
      session.track()[TRACK_EDGE_TYPE] = edge_type;
      session.track()[TRACK_EDGE_COMPLETION] = 1 + edge_type % 2;
      session.track()[TRACK_MASK_TYPE] = edge_type + 1;
      session.current_frame = 7;
      host_frame frame = source;
      ASSERT_TRUE(session.process(frame));
      EXPECT_TRUE(padding_untouched(frame));
      EXPECT_TRUE(mask_values_valid(size.w, size.h));
      // A redraw of the same frame (from the cache) gives the same picture.
      host_frame again = source;
      ASSERT_TRUE(session.process(again));
      EXPECT_EQ(std::memcmp(frame.pixels.data(), again.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC)), 0);
    }
  }
}

TEST_F(HostileFrames, FramesTheBuffersCannotHoldPassThroughUntouched) {
  all_checks_on();
  append_record(0, 0, 1, 0, 0);
  append_record(0, 0, 5, 3, 3);
  const struct {
    int w, h, max_w;
  } sizes[] = {{2049, 1, 2049}, {1, 2049, 1},   {2049, 2049, 2049}, {4096, 16, 4096}, {0, 16, 16},
               {16, 0, 16},     {-5, 16, 16},   {16, -5, 16},       {16, 16, 15},     {INT_MIN, INT_MAX, 16}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " pitch " << size.max_w);
    // A small buffer for the sizes that are not real: the filter must not touch it at all.
    const bool real = size.w > 0 && size.h > 0 && size.max_w >= size.w;
    std::vector<PIXEL_YC> pixels(real ? static_cast<std::size_t>(size.max_w) * size.h : 16, PADDING);
    const std::vector<PIXEL_YC> before = pixels;
    FILTER_PROC_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.ycp_edit = pixels.data();
    info.w = size.w;
    info.h = size.h;
    info.max_w = size.max_w;
    info.max_h = size.h;
    info.editp = &session;
    cached_frame = -1;
    frame_w = 33;
    ASSERT_TRUE(session.filter()->func_proc(session.filter(), &info));
    EXPECT_EQ(std::memcmp(pixels.data(), before.data(), pixels.size() * sizeof(PIXEL_YC)), 0);
    EXPECT_EQ(cached_frame, -1);
    EXPECT_EQ(frame_w, 33);
  }
}

TEST_F(HostileFrames, ControlsAtTheLimitsOfIntPassSafely) {
  const host_frame source = line_art_frame(64, 48, 3);
  corner_records(64, 48, 5);
  for (const int value : {INT_MIN, INT_MIN + 1, -1, 256, 10000, INT_MAX}) {
    SCOPED_TRACE(value);
    for (int i = 0; i < TRACK_COUNT; ++i) session.track()[i] = value;
    for (int i = 0; i < CHECK_COUNT; ++i) session.check()[i] = value;
    cached_frame = -1;
    session.current_frame = 5;
    host_frame frame = source;
    ASSERT_TRUE(session.process(frame));
    EXPECT_TRUE(padding_untouched(frame));
    EXPECT_TRUE(mask_values_valid(64, 48));
  }
  // Sensitivities far below the range find no line at all: without corrections, fills or
  // a mask type that paints everything, the picture stays as it was.
  correction_count = 0;
  session.reset_controls();
  session.track()[TRACK_SENSITIVITY_UPPER] = INT_MIN;
  session.track()[TRACK_SENSITIVITY_LOWER] = INT_MIN;
  session.track()[TRACK_SPLIT_PERCENT] = INT_MAX;
  session.track()[TRACK_HOLE_FILL_LIMIT] = 0;
  host_frame frame = source;
  cached_frame = -1;
  ASSERT_TRUE(session.process(frame));
  EXPECT_EQ(std::memcmp(frame.pixels.data(), source.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC)), 0);
}

#ifndef _WIN32  // the main-window handlers look for the settings window's owner
TEST_F(HostileFrames, ColourRecordingWithAWidthFarOutOfRangeStaysWithinTheTable) {
  // The host's main window, and the settings window it owns.
  const HWND main_window = platform_test::create_top_level_window(nullptr, RECT{0, 0, 800, 600}, "");
  session.settings_window = platform_test::create_top_level_window(main_window, RECT{800, 0, 1100, 480}, "");
  session.filter()->hwnd = session.settings_window;
  host_frame frame = line_art_frame(16, 12, 4);
  ASSERT_TRUE(session.process(frame));  // the handlers work on the frame last shown
  session.check()[CHECK_RECORD_CORRECTIONS] = 0;
  session.check()[CHECK_RECORD_COLOURS] = 1;
  const struct {
    int width;
    bool whole_table;
  } rows[] = {{INT_MAX, true}, {1 << 24, true}, {-1, false}, {INT_MIN, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.width);
    std::memset(color_table, 0, COLOR_TABLE_BYTES);
    session.track()[TRACK_COLOUR_WIDTH] = r.width;
    session.send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON, mouse_position(3, 3));
    // A box wider than the colour range covers all of it; a negative width covers nothing.
    EXPECT_EQ(color_table[0] & 1, r.whole_table ? 1 : 0);
    EXPECT_EQ(color_table[COLOR_TABLE_BYTES - 1] & 1, r.whole_table ? 1 : 0);
  }
}

TEST_F(HostileFrames, DabsWithThePenControlsFarOutOfRangeAreStoredWithoutOverflow) {
  const HWND main_window = platform_test::create_top_level_window(nullptr, RECT{0, 0, 800, 600}, "");
  session.settings_window = platform_test::create_top_level_window(main_window, RECT{800, 0, 1100, 480}, "");
  session.filter()->hwnd = session.settings_window;
  session.check()[CHECK_RECORD_CORRECTIONS] = 1;
  for (const int value : {INT_MAX, INT_MAX - 50, INT_MIN, -1}) {
    SCOPED_TRACE(value);
    correction_count = 0;
    session.track()[TRACK_PEN_SIZE] = value;
    session.track()[TRACK_PEN_DURATION] = value;
    session.send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON | MK_CONTROL, mouse_position(3, 3));
    session.send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON, mouse_position(4, 3));
    EXPECT_EQ(correction_count, 2);
    host_frame frame = line_art_frame(16, 12, 4);
    ASSERT_TRUE(session.process(frame));
    EXPECT_TRUE(padding_untouched(frame));
  }
}
#endif

TEST_F(HostileFrames, FrameNumbersAndRecordsNearTheLimitsOfIntPassSafely) {
  all_checks_on();
  const host_frame source = line_art_frame(40, 30, 9);
  for (const int n : {INT_MIN, INT_MIN + 1, -1, 0, VANISH_NEVER, INT_MAX - 1, INT_MAX}) {
    SCOPED_TRACE(n);
    correction_count = 0;
    append_record(n, 32767, 1, 20, 15);         // reaches past INT_MAX when n is near it
    append_record(n, -32768, 3, 10, 10);        // a negative duration: never active
    append_record(INT_MAX, 32767, 5, 5, 5);
    append_record(INT_MIN, 0, 101, 30, 20, INT_MIN);
    append_record(n, 0, 1, 32767, -32768);      // far outside the frame
    append_record(n, 0, 2, -32768, 32767);
    std::vector<std::int32_t> vanish_before;
    for (int i = 0; i < correction_count; ++i) vanish_before.push_back(correction_log[i].vanish_frame);
    session.current_frame = n;
    host_frame frame = source;
    ASSERT_TRUE(session.process(frame));
    EXPECT_TRUE(padding_untouched(frame));
    EXPECT_TRUE(mask_values_valid(40, 30));
    // Auto-extinction only ever lowers a record's frame, to the current one.
    for (int i = 0; i < correction_count; ++i) {
      const std::int32_t was = vanish_before[static_cast<std::size_t>(i)];
      const std::int32_t now = correction_log[i].vanish_frame;
      EXPECT_TRUE(now == was || (now == n && n < was)) << "record " << i << ": " << was << " became " << now;
    }
  }
}

TEST_F(HostileFrames, AMillionRecordsWithEveryStageOn) {
  constexpr int W = 1024;
  constexpr int H = 768;
  constexpr int N = 500;
  all_checks_on();
  session.track()[TRACK_EDGE_COMPLETION] = 2;
  const host_frame source = line_art_frame(W, H, 11);
  std::uint32_t random = 5;
  for (int i = 0; i < CORRECTION_LIMIT; ++i) {
    const std::uint32_t r = next_random(random);
    const int pen = 1 + static_cast<int>(r % 5) + ((r >> 3) % 4 == 0 ? 100 : 0);
    append_record(N - static_cast<int>((r >> 5) % 40), static_cast<int>((r >> 11) % 50), pen,
                  static_cast<int>(next_random(random) % (W + 20)) - 10, static_cast<int>(next_random(random) % (H + 20)) - 10);
  }
  std::vector<std::int32_t> vanish_before(CORRECTION_LIMIT);
  for (int i = 0; i < CORRECTION_LIMIT; ++i) vanish_before[static_cast<std::size_t>(i)] = correction_log[i].vanish_frame;

  for (const int n : {N, N + 1}) {
    session.current_frame = n;
    host_frame frame = source;
    ASSERT_TRUE(session.process(frame));
    EXPECT_TRUE(padding_untouched(frame));
    EXPECT_TRUE(mask_values_valid(W, H));
    ASSERT_EQ(correction_count, CORRECTION_LIMIT);
    for (int i = 0; i < CORRECTION_LIMIT; ++i) {
      std::int32_t& was = vanish_before[static_cast<std::size_t>(i)];
      const std::int32_t now = correction_log[i].vanish_frame;
      ASSERT_TRUE(now == was || (now == n && n < was)) << "record " << i << ": " << was << " became " << now;
      was = now;
    }
  }
  // The log's whole storage, one past what the mouse may add.
  while (correction_count < CORRECTION_CAPACITY) append_record(N, 0, 1, correction_count % W, 0);
  host_frame frame = source;
  ASSERT_TRUE(session.process(frame));
  EXPECT_TRUE(padding_untouched(frame));
}

// ---------------------------------------------------------------------------------------
// Fills and contours past their fixed stacks

// Rows of background alternate with rows in which every other pixel is a wall: every wall
// row splits into one-pixel runs, each of which a span pushes as a seed of its own.
void set_comb(int w, int h, unsigned char wall) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask_plane[plane_index(x, y)] = (y % 2 == 1 && x % 2 == 1) ? wall : 0;
}

// Marks the bytes right of and below a w x h frame in mask_plane, and below it in fill_plane
// (each fill stage clears fill_plane over the frame's whole rows first).
void mark_around(int w, int h, unsigned char value) {
  for (int y = 0; y < h; ++y)
    if (w < MAX_FRAME_SIZE) mask_plane[plane_index(w, y)] = value;
  if (h < MAX_FRAME_SIZE) {
    std::memset(mask_plane + static_cast<std::size_t>(h) * PLANE_STRIDE, value, PLANE_STRIDE);
    std::memset(fill_plane + static_cast<std::size_t>(h) * PLANE_STRIDE, value, PLANE_STRIDE);
  }
}

bool around_still_marked(int w, int h, unsigned char value) {
  for (int y = 0; y < h; ++y)
    if (w < MAX_FRAME_SIZE && mask_plane[plane_index(w, y)] != value) return false;
  if (h < MAX_FRAME_SIZE)
    for (int x = 0; x < PLANE_STRIDE; ++x)
      if (mask_plane[plane_index(x, h)] != value || fill_plane[plane_index(x, h)] != value) return false;
  return true;
}

struct mask_counts {
  long background = 0, line = 0, filled = 0, other = 0;
};

mask_counts count_mask(int w, int h) {
  mask_counts c;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char v = mask_plane[plane_index(x, y)];
      if (v == 0) ++c.background;
      else if (v == 1) ++c.line;
      else if (v == 2) ++c.filled;
      else ++c.other;
    }
  return c;
}

class FixedStacks : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }
};

TEST_F(FixedStacks, ARegionThatPilesUpMoreThan50000SeedsIsLeftPartlyFilledInOrder) {
  // 512 x 512 piles up about 50,000 seeds; the full frame ends every span row with 2,048
  // pushes, the most one span can add past the limit.
  for (const int size : {512, MAX_FRAME_SIZE}) {
    SCOPED_TRACE(size);
    set_comb(size, size, 1);
    std::memset(fill_plane, 0, PLANE_BYTES);
    mark_around(size, size, 7);
    const long walls = count_mask(size, size).line;
    region_fill(plugin_frame_context(), 0, 0, size, size, 2);
    const mask_counts after = count_mask(size, size);
    EXPECT_GT(after.filled, 0);
    EXPECT_GT(after.background, 0);  // the stack limit ended the fill before the region's end
    EXPECT_EQ(after.line, walls);
    EXPECT_EQ(after.other, 0);
    EXPECT_TRUE(around_still_marked(size, size, 7));
  }
}

TEST_F(FixedStacks, FillPointsInSuchARegionStopInOrderToo) {
  constexpr int SIZE = 1024;
  set_comb(SIZE, SIZE, 1);
  mark_around(SIZE, SIZE, 7);
  append_record(0, 0, 1, 0, 0);
  append_record(0, 0, 1, SIZE - 2, SIZE - 2);
  append_record(0, 0, 1, 3000, 3000);  // outside the frame: skipped
  fill_points(plugin_frame_context(), SIZE, SIZE, 0, 1);
  const mask_counts after = count_mask(SIZE, SIZE);
  EXPECT_GT(after.filled, 0);
  EXPECT_GT(after.background, 0);
  EXPECT_EQ(after.other, 0);
  EXPECT_TRUE(around_still_marked(SIZE, SIZE, 7));
}

TEST_F(FixedStacks, AHoleWalkThatPilesUpMoreThan50000SeedsStopsInOrder) {
  // Filled pixels as the walls: the unfilled pixels between them are one group far larger
  // than the limit, walked in pieces as the stack fills up.
  for (const int size : {512, MAX_FRAME_SIZE}) {
    SCOPED_TRACE(size);
    set_comb(size, size, 2);
    mark_around(size, size, 7);
    const long walls = count_mask(size, size).filled;
    fill_islands(plugin_frame_context(), size, size, 9999);
    const mask_counts after = count_mask(size, size);
    EXPECT_GE(after.filled, walls);
    EXPECT_GT(after.background, 0);  // the first walk counted far more than 9,999 pixels
    EXPECT_EQ(after.line, 0);
    EXPECT_EQ(after.other, 0);
    EXPECT_TRUE(around_still_marked(size, size, 7));
  }
}

TEST_F(FixedStacks, AContourOfMoreThan30000PointsGetsNoChords) {
  // A comb of teeth 1,000 pixels long on a spine, all two pixels thick so that the outline
  // passes each pixel once. With 20 teeth the outline runs about 40,000 points, and each of
  // the spine's 78 outer pixels starts a trace that is abandoned; with 10 teeth it runs about
  // 20,000 and its inner corners are cut.
  constexpr int W = 1100;
  constexpr int H = 100;
  for (const int teeth : {20, 10}) {
    SCOPED_TRACE(teeth);
    std::memset(mask_plane, 0, PLANE_BYTES);
    for (int y = 5; y <= 5 + (teeth - 1) * 4 + 1; ++y) mask_plane[plane_index(5, y)] = mask_plane[plane_index(6, y)] = 1;
    for (int tooth = 0; tooth < teeth; ++tooth)
      for (int y = 5 + tooth * 4; y <= 6 + tooth * 4; ++y)
        for (int x = 5; x < 1005; ++x) mask_plane[plane_index(x, y)] = 1;
    mark_around(W, H, 7);
    std::vector<unsigned char> before(static_cast<std::size_t>(H) * PLANE_STRIDE);
    std::memcpy(before.data(), mask_plane, before.size());
    contour_rounding(plugin_frame_context(), W, H);
    long changed = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) changed += mask_plane[plane_index(x, y)] != before[static_cast<std::size_t>(plane_index(x, y))];
    if (teeth == 20) {
      EXPECT_EQ(changed, 0);
    } else {
      EXPECT_GT(changed, 0);
    }
    EXPECT_TRUE(around_still_marked(W, H, 7));
  }
}

}  // namespace
