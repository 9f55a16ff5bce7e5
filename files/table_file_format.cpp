/*
 * Tests tag and length before anything large is read, so a rejected file leaves the caller's table
 * untouched.
 */
#include "files/table_file_format.h"

#include <cstring>

namespace {

// True when the stream holds at least `bytes` bytes; leaves its position undefined.
bool holds_at_least(std::FILE* stream, long bytes) {
  // A seek past the end can succeed, so only reading the last required byte, offset 16777407 for a
  // table file, proves the length.
  return std::fseek(stream, bytes - 1, SEEK_SET) == 0 && std::fgetc(stream) != EOF;
}

}  // namespace

bool read_table_leading_records(std::FILE* stream, table_file_header_record& header,
                                std::int32_t (&settings)[SETTINGS_WORDS]) {
  if (std::fread(&header, 1, TABLE_HEADER_BYTES, stream) < sizeof(TABLE_FORMAT_TAG)) return false;
  if (std::memcmp(header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG)) != 0) return false;
  // The length probe moved the stream far past the settings, hence the seek back to byte 128.
  if (!holds_at_least(stream, TABLE_FILE_BYTES) || std::fseek(stream, TABLE_HEADER_BYTES, SEEK_SET) != 0) return false;
  return std::fread(settings, TABLE_SETTINGS_BYTES, 1, stream) == 1;
}

bool read_table_file(std::FILE* stream, table_file_header_record& header, std::int32_t (&settings)[SETTINGS_WORDS],
                     unsigned char* table) {
  return read_table_leading_records(stream, header, settings) &&
         std::fread(table, COLOR_TABLE_BYTES, 1, stream) == 1;
}
