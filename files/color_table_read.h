// Reading an open colour-table file into table_file_header, settings_block and color_table.
#pragma once

#include <cstdio>

enum class table_read_result {
  loaded,           // all three records replaced
  refused,          // another format, a short file or a failed read: nothing changed
  table_part_read,  // a read failed part-way through a table read in place: color_table is mixed
};

// The table is read into a staging copy and put in place only once the whole file was read.
// Only when the address space cannot spare the staging copy is it read straight into
// color_table, and only then can a failed read leave it part-read.
table_read_result read_color_table_stream(std::FILE* stream);
