// The colour-table loader on fuzzed file bytes. The first byte chooses how the rest becomes
// a file: as it is (short files of every kind), behind the format tag, or behind the tag and
// padded to the full length less or more a few bytes (the 16 MiB table). A file is taken
// exactly when it starts with the tag and holds the whole table; a taken file is copied byte
// for byte into the header, the settings and the table and its settings go into the controls;
// a refused file changes nothing at all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/data_files.h"
#include "fuzz/fuzz_support.h"
#include "plugin/filter_settings.h"

namespace {

constexpr std::size_t HEADER_BYTES = sizeof(table_file_header_record);
constexpr std::size_t SETTINGS_BYTES = sizeof(settings_block);
constexpr std::size_t WHOLE_FILE_BYTES = static_cast<std::size_t>(TABLE_FILE_BYTES);

enum file_shape : std::uint8_t { AS_GIVEN, BEHIND_TAG, PADDED_SHORT, PADDED_LONG, SHAPE_COUNT };

struct controls {
  int track[TRACK_COUNT];
  int check[CHECK_COUNT];
};

// The state a refused load must leave alone: a table of a pattern, a header, settings and
// control values that no input starts with.
struct known_state {
  std::vector<unsigned char> table;
  table_file_header_record header;
  std::int32_t settings[SETTINGS_WORDS];
  controls values;
};

const known_state& prepared_state() {
  static const known_state state = [] {
    known_state s;
    s.table.resize(COLOR_TABLE_BYTES);
    for (std::size_t i = 0; i < s.table.size(); ++i) s.table[i] = static_cast<unsigned char>((i * 2654435761u) >> 11);
    std::memset(&s.header, 0x5A, sizeof(s.header));
    std::memcpy(s.header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG));
    for (int i = 0; i < SETTINGS_WORDS; ++i) s.settings[i] = 1000 + i;
    for (int i = 0; i < TRACK_COUNT; ++i) s.values.track[i] = -100 - i;
    for (int i = 0; i < CHECK_COUNT; ++i) s.values.check[i] = -200 - i;
    return s;
  }();
  return state;
}

void restore_state(host_session& session) {
  const known_state& s = prepared_state();
  std::memcpy(color_table, s.table.data(), COLOR_TABLE_BYTES);
  std::memcpy(&table_file_header, &s.header, HEADER_BYTES);
  std::memcpy(settings_block, s.settings, SETTINGS_BYTES);
  std::memcpy(session.track(), s.values.track, sizeof(s.values.track));
  std::memcpy(session.check(), s.values.check, sizeof(s.values.check));
}

bool state_unchanged(host_session& session) {
  const known_state& s = prepared_state();
  return std::memcmp(color_table, s.table.data(), COLOR_TABLE_BYTES) == 0 &&
         std::memcmp(&table_file_header, &s.header, HEADER_BYTES) == 0 &&
         std::memcmp(settings_block, s.settings, SETTINGS_BYTES) == 0 &&
         std::memcmp(session.track(), s.values.track, sizeof(s.values.track)) == 0 &&
         std::memcmp(session.check(), s.values.check, sizeof(s.values.check)) == 0;
}

// A file as given bytes followed, up to its length, by a repeated block made from them, so
// that a file of 16 MiB is written and compared piece by piece.
struct file_plan {
  std::vector<unsigned char> given;
  std::size_t length = 0;
  unsigned char block[4096] = {};

  unsigned char at(std::size_t i) const { return i < given.size() ? given[i] : block[i % sizeof(block)]; }

  // Calls piece(offset, bytes, count) for consecutive pieces covering [from, to).
  template <typename F>
  void for_each_piece(std::size_t from, std::size_t to, F piece) const {
    std::size_t i = from;
    for (; i < to && i < given.size(); ++i) piece(i, &given[i], 1);
    while (i < to) {
      const std::size_t in_block = i % sizeof(block);
      std::size_t count = sizeof(block) - in_block;
      if (count > to - i) count = to - i;
      piece(i, block + in_block, count);
      i += count;
    }
  }
};

file_plan make_file(const std::uint8_t* data, std::size_t size) {
  const file_shape shape = size > 0 ? static_cast<file_shape>(data[0] % SHAPE_COUNT) : AS_GIVEN;
  const std::uint8_t* body = size > 0 ? data + 1 : data;
  const std::size_t body_size = size > 0 ? size - 1 : 0;
  file_plan file;
  if (shape != AS_GIVEN) file.given.assign(TABLE_FORMAT_TAG, TABLE_FORMAT_TAG + sizeof(TABLE_FORMAT_TAG));
  file.given.insert(file.given.end(), body, body + body_size);
  file.length = file.given.size();
  if (shape == PADDED_SHORT || shape == PADDED_LONG) {
    // The last byte says how far from the full length the file ends.
    const std::size_t distance = body_size > 0 ? body[body_size - 1] : 0;
    file.length = shape == PADDED_SHORT ? WHOLE_FILE_BYTES - distance : WHOLE_FILE_BYTES + distance;
    for (std::size_t j = 0; j < sizeof(file.block); ++j)
      file.block[j] = static_cast<unsigned char>(file.given[j % file.given.size()] ^ (j >> 4));
  }
  return file;
}

void write_file(const std::string& path, const file_plan& file) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  file.for_each_piece(0, file.length, [&](std::size_t, const unsigned char* bytes, std::size_t count) {
    FUZZ_CHECK(std::fwrite(bytes, 1, count, out) == count);
  });
  FUZZ_CHECK(std::fclose(out) == 0);
}

// True when memory holds the file's bytes from offset on.
bool memory_matches(const void* memory, const file_plan& file, std::size_t offset, std::size_t count) {
  const unsigned char* m = static_cast<const unsigned char*>(memory);
  bool same = true;
  file.for_each_piece(offset, offset + count, [&](std::size_t i, const unsigned char* bytes, std::size_t n) {
    same = same && std::memcmp(m + (i - offset), bytes, n) == 0;
  });
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A refused load leaves the state as prepared; only a taken one needs it put back.
  static bool state_changed = true;
  host_session& session = fuzz_session();
  platform_test::reset();
  if (state_changed) restore_state(session);
  state_changed = false;
  const file_plan file = make_file(data, size);
  const std::string path = fuzz_scratch_path("input.mipo2");
  write_file(path, file);

  const int updates_before = session.window_updates;
  session.load_dialog_answers.clear();
  session.load_dialog_answers.push_back(path);
  const int result = load_color_table_file(session.filter(), &session);
  FUZZ_CHECK(dialog_busy == 0);

  bool tagged = file.length >= sizeof(TABLE_FORMAT_TAG);
  for (std::size_t i = 0; tagged && i < sizeof(TABLE_FORMAT_TAG); ++i) tagged = file.at(i) == static_cast<unsigned char>(TABLE_FORMAT_TAG[i]);
  const bool whole = tagged && file.length >= WHOLE_FILE_BYTES;
  if (!whole) {
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(platform_test::message_boxes().size() == 1);
    FUZZ_CHECK(session.window_updates == updates_before);
    FUZZ_CHECK(state_unchanged(session));
    return 0;
  }
  state_changed = true;
  FUZZ_CHECK(result == 1);
  FUZZ_CHECK(platform_test::message_boxes().empty());
  FUZZ_CHECK(session.window_updates == updates_before + 1);
  FUZZ_CHECK(memory_matches(&table_file_header, file, 0, HEADER_BYTES));
  FUZZ_CHECK(memory_matches(settings_block, file, HEADER_BYTES, SETTINGS_BYTES));
  FUZZ_CHECK(memory_matches(color_table, file, HEADER_BYTES + SETTINGS_BYTES, COLOR_TABLE_BYTES));
  const int* track = session.track();
  FUZZ_CHECK(track[TRACK_HOLE_FILL_LIMIT] == settings_block[SETTINGS_HOLE_FILL_LIMIT]);
  FUZZ_CHECK(track[TRACK_MASK_TYPE] == settings_block[SETTINGS_MASK_TYPE]);
  FUZZ_CHECK(track[TRACK_MASK_COLOUR1] == settings_block[SETTINGS_MASK_COLOUR1]);
  FUZZ_CHECK(track[TRACK_MASK_COLOUR2] == settings_block[SETTINGS_MASK_COLOUR2]);
  FUZZ_CHECK(session.check()[CHECK_ROUND_CONTOURS] == settings_block[SETTINGS_ROUND_CONTOURS]);
  // The other controls stay as they were.
  const known_state& s = prepared_state();
  for (int i = 0; i < TRACK_HOLE_FILL_LIMIT; ++i) FUZZ_CHECK(track[i] == s.values.track[i]);
  for (int i = 0; i < CHECK_COUNT; ++i)
    if (i != CHECK_ROUND_CONTOURS) FUZZ_CHECK(session.check()[i] == s.values.check[i]);
  return 0;
}
