/*
 * Converts correction records to and from lines of decimal numbers. Reading parses each piece of
 * text straight into the next free slot of the log and advances only on success, so text with
 * fewer than five numbers takes up no slot. Writing formats each record into a local buffer and
 * carries on after a failed write, reporting it at the end.
 */
#include "files/correction_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "correction/correction_records.h"

bool parse_correction_line(const char* text, std::size_t length, correction_record& record) {
  std::uint32_t numbers[5] = {};
  int found = 0;
  bool in_number = false;
  for (std::size_t i = 0; i < length && found < 5; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') {
      // Wraps modulo 2^32 by design: the low bits are what the fields keep.
      numbers[found] = numbers[found] * 10u + (c - '0');
      in_number = true;
    } else if (in_number) {
      in_number = false;
      ++found;
    }
  }
  // A number that runs to the end of the text has no separator after it to count it.
  if (in_number) ++found;
  if (found < 5) return false;

  record.frame = static_cast<std::int32_t>(numbers[0]);
  // The mask keeps the low 15 bits, so the field is never negative: 40000 becomes 7232. The pen
  // code keeps 8 bits, so 300 becomes 44.
  record.duration = static_cast<std::int16_t>(numbers[1] & 0x7FFF);
  record.pen_code = static_cast<std::int16_t>(numbers[2] & 0xFF);
  record.x = static_cast<std::int16_t>(numbers[3] & 0x7FFF);
  record.y = static_cast<std::int16_t>(numbers[4] & 0x7FFF);
  record.vanish_frame = VANISH_NEVER;
  return true;
}

int format_correction_line(const correction_record& record, char (&line)[CORRECTION_LINE_MAX]) {
  // The widest values take 11 + 4 * 6 characters, the separators 8 and the line end 2; these 45
  // fit the buffer, so no line is cut short.
  const int written = std::snprintf(line, sizeof(line), "%6d, %5d, %3d, %4d, %4d\r\n", record.frame, record.duration,
                                    record.pen_code, record.x, record.y);
  return written < 0 ? 0 : written;
}

int read_correction_lines(std::FILE* stream, correction_record* log, int capacity) {
  // A read takes at most 511 characters; a longer line arrives in pieces, each parsed alone.
  char line[512];
  int count = 0;
  while (count < capacity && std::fgets(line, sizeof(line), stream) != nullptr) {
    if (parse_correction_line(line, std::strlen(line), log[count])) ++count;
  }
  return count;
}

bool write_correction_lines(std::FILE* stream, const correction_record* log, int count) {
  bool written = true;
  char line[CORRECTION_LINE_MAX];
  for (int i = 0; i < count; ++i) {
    const int length = format_correction_line(log[i], line);
    if (std::fwrite(line, 1, static_cast<std::size_t>(length), stream) != static_cast<std::size_t>(length)) written = false;
  }
  return written;
}
