// The records of the colour-table file (.mipo2): its 128-byte header, the 16-word settings
// block and the 16 MiB colour table, each written byte for byte as in memory.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int COLOR_TABLE_BYTES = 1 << 24;

struct area_rect_record {
  std::int32_t top;
  std::int32_t bottom;
  std::int32_t left;
  std::int32_t right;
};

struct table_file_header_record {
  char format_tag[15];
  char unused;
  area_rect_record area_rect[7];  // colour-recording areas 1..7
};
static_assert(sizeof(table_file_header_record) == 128, "the table file header is 128 bytes");

constexpr char TABLE_FORMAT_TAG[15] = "FenuMipo FV1.0";

// Words of the settings block (16 int32).
constexpr int SETTINGS_WORDS = 16;
constexpr int SETTINGS_AREA_ENABLED_FIRST = 1;  // words 1..7: area k in use
constexpr int SETTINGS_HOLE_FILL_LIMIT = 9;
constexpr int SETTINGS_MASK_TYPE = 10;
constexpr int SETTINGS_MASK_COLOUR1 = 11;
constexpr int SETTINGS_MASK_COLOUR2 = 12;
constexpr int SETTINGS_ROUND_CONTOURS = 14;

constexpr long TABLE_HEADER_BYTES = sizeof(table_file_header_record);
constexpr long TABLE_SETTINGS_BYTES = SETTINGS_WORDS * 4;
constexpr long TABLE_FILE_BYTES = TABLE_HEADER_BYTES + TABLE_SETTINGS_BYTES + COLOR_TABLE_BYTES;
static_assert(TABLE_HEADER_BYTES == 128 && TABLE_SETTINGS_BYTES == 64 && TABLE_FILE_BYTES == 16777408, "file layout");

// Reads and checks the header and the settings from the stream's start into the records given,
// once the tag matched and the file is known to be whole; leaves the stream at the table.
// False for a foreign, short or unreadable file.
bool read_table_leading_records(std::FILE* stream, table_file_header_record& header,
                                std::int32_t (&settings)[SETTINGS_WORDS]);

// Reads a whole table file from the stream's start: the header and settings into the records
// given, the table into table (COLOR_TABLE_BYTES). The table is read only once the tag matched
// and the file is known to be whole; false for a foreign, short or unreadable file (only a read
// error in the table itself leaves table part-read).
bool read_table_file(std::FILE* stream, table_file_header_record& header, std::int32_t (&settings)[SETTINGS_WORDS],
                     unsigned char* table);
