// Reading and writing a colour-table file (.mipo2) from and into the records of an instance.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files/table_file_format.h"

// The three records a colour-table file holds, as an instance keeps them.
struct colour_table_records {
  table_file_header_record* header = nullptr;
  std::int32_t* settings = nullptr;  // SETTINGS_WORDS
  unsigned char* table = nullptr;    // COLOR_TABLE_BYTES
};

enum class table_read_result {
  loaded,           // all three records replaced
  refused,          // another format, a short file or a failed read: nothing changed
  table_part_read,  // a read failed part-way through a table read in place: the table is mixed
};

// The table is read into a staging copy and put in place only once the whole file was read.
// Only when the address space cannot spare the staging copy is it read straight into the
// table, and only then can a failed read leave it part-read.
table_read_result read_color_table_stream(std::FILE* stream, const colour_table_records& into);

// The three records, byte for byte; false when a write failed.
bool write_color_table_stream(std::FILE* stream, const colour_table_records& from);
