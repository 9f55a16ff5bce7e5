// The correction CSV reader. Every input is first parsed as one line, against a plain model
// of the rule (runs of decimal digits, kept modulo 2^32, everything else a separator), and
// then loaded as a whole file through load_correction_csv, with the host's file dialog
// answering the file's path. The loaded log must hold exactly the records that the file's
// pieces yield, in order, and nothing may be written past them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/correction_store.h"
#include "files/correction_line.h"
#include "plugin/data_files.h"
#include "fuzz/fuzz_support.h"

namespace {

// The numbers of a text by the plain rule, at most five.
std::vector<std::uint32_t> model_numbers(const std::string& text) {
  std::vector<std::uint32_t> numbers;
  const char* digits = "0123456789";
  std::size_t start = text.find_first_of(digits);
  while (start != std::string::npos && numbers.size() < 5) {
    std::size_t end = text.find_first_not_of(digits, start);
    if (end == std::string::npos) end = text.size();
    std::uint64_t value = 0;
    for (std::size_t i = start; i < end; ++i) value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFFFFFFFu;
    numbers.push_back(static_cast<std::uint32_t>(value));
    start = end < text.size() ? text.find_first_of(digits, end) : std::string::npos;
  }
  return numbers;
}

void check_record(const correction_record& record, const std::vector<std::uint32_t>& numbers) {
  FUZZ_CHECK(record.frame == static_cast<std::int32_t>(numbers[0]));
  FUZZ_CHECK(record.duration == static_cast<std::int16_t>(numbers[1] & 0x7FFF));
  FUZZ_CHECK(record.pen_code == static_cast<std::int16_t>(numbers[2] & 0xFF));
  FUZZ_CHECK(record.x == static_cast<std::int16_t>(numbers[3] & 0x7FFF));
  FUZZ_CHECK(record.y == static_cast<std::int16_t>(numbers[4] & 0x7FFF));
  FUZZ_CHECK(record.vanish_frame == VANISH_NEVER);
}

void check_one_line(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::uint32_t> numbers = model_numbers(text);
  correction_record record{};
  record.vanish_frame = 12345;
  const bool yielded = parse_correction_line(text.data(), text.size(), record);
  FUZZ_CHECK(yielded == (numbers.size() == 5));
  if (yielded) {
    check_record(record, numbers);
  } else {
    FUZZ_CHECK(record.vanish_frame == 12345);
  }
}

// The pieces a line-by-line read with a 512-byte buffer sees: up to and including a line
// break, at most 511 characters, each ending at its first NUL as a C string does.
std::vector<std::string> read_pieces(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at < size) {
    std::size_t end = at;
    while (end < size && end - at < 511) {
      if (data[end++] == '\n') break;
    }
    std::string piece(reinterpret_cast<const char*>(data + at), end - at);
    const std::size_t nul = piece.find('\0');
    if (nul != std::string::npos) piece.resize(nul);
    pieces.push_back(piece);
    at = end;
  }
  return pieces;
}

constexpr int STALE_RECORDS = 7;

void check_whole_load(const std::uint8_t* data, std::size_t size) {
  host_session& session = fuzz_session();
  platform_test::reset();
  const std::string path = fuzz_scratch_path("input.csv");
  write_scratch_file(path, data, size);

  // A log that the load must replace, and marked slots past whatever it loads.
  correction_count = STALE_RECORDS;
  const std::vector<std::string> pieces = read_pieces(data, size);
  const std::size_t marked_to = pieces.size() + STALE_RECORDS + 2;
  for (std::size_t i = 0; i < marked_to; ++i) correction_log[i] = {-7, -7, -7, -7, -7, -7};

  session.load_dialog_answers.clear();
  session.load_dialog_answers.push_back(path);
  FUZZ_CHECK(load_correction_csv(session.filter(), &session) == 1);
  FUZZ_CHECK(dialog_busy == 0);
  FUZZ_CHECK(session.load_dialog_answers.empty());
  FUZZ_CHECK(platform_test::message_boxes().empty());

  int expected = 0;
  for (const std::string& piece : pieces) {
    const std::vector<std::uint32_t> numbers = model_numbers(piece);
    if (numbers.size() < 5) continue;
    FUZZ_CHECK(expected < correction_count);
    check_record(correction_log[expected], numbers);
    ++expected;
  }
  FUZZ_CHECK(correction_count == expected);
  // Slots past the loaded records keep what they held.
  for (std::size_t i = static_cast<std::size_t>(expected); i < marked_to; ++i) FUZZ_CHECK(correction_log[i].frame == -7);
  correction_count = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_one_line(data, size);
  check_whole_load(data, size);
  return 0;
}
