// A .mipo2 file read as the filter loads it, for the tool's own uses of the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/table_file_format.h"

struct colour_table_contents {
  std::vector<unsigned char> table;
  std::int32_t settings[SETTINGS_WORDS] = {};
};

// Throws file_error naming the file when it cannot be opened or is not a whole colour table.
colour_table_contents read_colour_table_file(const std::string& path);
