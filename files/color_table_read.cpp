/*
 * Moves a header, a settings block and a colour table between a stream and an instance's buffers,
 * going through temporary storage on reading where memory allows.
 */
#include "files/color_table_read.h"

#include <cstring>

#include "platform/win32.h"

table_read_result read_color_table_stream(std::FILE* stream, const colour_table_records& into) {
  table_file_header_record header;
  std::int32_t settings[SETTINGS_WORDS];
  if (!read_table_leading_records(stream, header, settings)) return table_read_result::refused;

  auto* const staging = static_cast<unsigned char*>(VirtualAlloc(nullptr, COLOR_TABLE_BYTES, MEM_COMMIT, PAGE_READWRITE));
  // read_table_leading_records left the stream at the table, so no seek is needed.
  const bool whole = std::fread(staging != nullptr ? staging : into.table, COLOR_TABLE_BYTES, 1, stream) == 1;
  if (staging != nullptr) {
    if (whole) std::memcpy(into.table, staging, COLOR_TABLE_BYTES);
    VirtualFree(staging, 0, MEM_RELEASE);
  }
  if (!whole) return staging != nullptr ? table_read_result::refused : table_read_result::table_part_read;
  // Header and settings are replaced last, so they keep their old contents even when the table was
  // left part-read.
  std::memcpy(into.header, &header, sizeof(header));
  std::memcpy(into.settings, settings, sizeof(settings));
  return table_read_result::loaded;
}

bool write_color_table_stream(std::FILE* stream, const colour_table_records& from) {
  bool written = std::fwrite(from.header, sizeof(table_file_header_record), 1, stream) == 1;
  // fwrite stands before && so that it runs even after an earlier failure.
  written = std::fwrite(from.settings, TABLE_SETTINGS_BYTES, 1, stream) == 1 && written;
  return std::fwrite(from.table, COLOR_TABLE_BYTES, 1, stream) == 1 && written;
}
