/*
 * Loads a colour table's settings and bytes from disk, or throws a file_error built with the path.
 */
#include "tools/fenumipo2/colour_table_reading.h"

#include <cstdio>

#include "tools/fenumipo2/tool_error.h"

colour_table_contents read_colour_table_file(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) throw file_error(path, "cannot be opened");
  colour_table_contents contents;
  // Sized first, because read_table_file gets only a bare pointer to fill.
  contents.table.resize(COLOR_TABLE_BYTES);
  table_file_header_record header;
  const bool whole = read_table_file(stream, header, contents.settings, contents.table.data());
  // Closed before the result is checked, so the throw below cannot leak the stream.
  std::fclose(stream);
  if (!whole) throw file_error(path, "not a colour table of this filter (FenuMipo FV1.0), or cut short");
  return contents;
}
