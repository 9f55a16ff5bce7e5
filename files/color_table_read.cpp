#include "files/color_table_read.h"

#include <cstring>

#include "plugin/work_buffers.h"

namespace {

constexpr long HEADER_BYTES = sizeof(table_file_header_record);
constexpr long SETTINGS_BYTES = sizeof(settings_block);
constexpr long TABLE_FILE_BYTES = HEADER_BYTES + SETTINGS_BYTES + COLOR_TABLE_BYTES;
static_assert(HEADER_BYTES == 128 && SETTINGS_BYTES == 64 && TABLE_FILE_BYTES == 16777408, "file layout");

// True when the stream holds at least `bytes` bytes; leaves its position undefined.
bool holds_at_least(std::FILE* stream, long bytes) {
  return std::fseek(stream, bytes - 1, SEEK_SET) == 0 && std::fgetc(stream) != EOF;
}

// The header and the settings into scratch records, once the tag matched and the file is
// known to be long enough; the stream is left at the table.
bool read_leading_records(std::FILE* stream, table_file_header_record& header,
                          std::int32_t (&settings)[SETTINGS_WORDS]) {
  if (std::fread(&header, 1, HEADER_BYTES, stream) < sizeof(TABLE_FORMAT_TAG)) return false;
  if (std::memcmp(header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG)) != 0) return false;
  if (!holds_at_least(stream, TABLE_FILE_BYTES) || std::fseek(stream, HEADER_BYTES, SEEK_SET) != 0) return false;
  return std::fread(settings, SETTINGS_BYTES, 1, stream) == 1;
}

}  // namespace

table_read_result read_color_table_stream(std::FILE* stream) {
  table_file_header_record header;
  std::int32_t settings[SETTINGS_WORDS];
  if (!read_leading_records(stream, header, settings)) return table_read_result::refused;

  auto* const staging = static_cast<unsigned char*>(VirtualAlloc(nullptr, COLOR_TABLE_BYTES, MEM_COMMIT, PAGE_READWRITE));
  const bool whole = std::fread(staging != nullptr ? staging : color_table, COLOR_TABLE_BYTES, 1, stream) == 1;
  if (staging != nullptr) {
    if (whole) std::memcpy(color_table, staging, COLOR_TABLE_BYTES);
    VirtualFree(staging, 0, MEM_RELEASE);
  }
  if (!whole) return staging != nullptr ? table_read_result::refused : table_read_result::table_part_read;
  std::memcpy(&table_file_header, &header, sizeof(header));
  std::memcpy(settings_block, settings, sizeof(settings));
  return table_read_result::loaded;
}
