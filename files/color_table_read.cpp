/*
 * Reads the leading records into locals and the table into a temporary block before replacing the
 * shared buffers. Header and settings are copied last, so a failure leaves both unchanged even
 * when the table was read in place.
 */
#include "files/color_table_read.h"

#include <cstring>

#include "files/table_file_format.h"
#include "plugin/work_buffers.h"

table_read_result read_color_table_stream(std::FILE* stream) {
  table_file_header_record header;
  std::int32_t settings[SETTINGS_WORDS];
  if (!read_table_leading_records(stream, header, settings)) return table_read_result::refused;

  auto* const staging = static_cast<unsigned char*>(VirtualAlloc(nullptr, COLOR_TABLE_BYTES, MEM_COMMIT, PAGE_READWRITE));
  // One item of the full size: fread gives 1 only for a complete table, and 0 for a short one.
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
