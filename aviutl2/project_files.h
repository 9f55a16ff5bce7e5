// The painting panel's file commands: the project's correction records to and from the CSV
// that AviUtl 1.x reads, and an instance's colour table saved to its file. Each runs on the
// thread the panel lives on; a command that changes the project does it in one edit section.
#pragma once

#include <cstdint>
#include <string>

#include "aviutl2/general_abi.h"
#include "files/table_file_format.h"

struct project_file_result {
  bool ok = false;
  int records = 0;          // records read or written
  std::u16string message;   // for the panel's message line: Japanese, then English
};

// Reads a correction CSV into the data items of the focused object's first フェヌみぽ２
// effect, replacing the records there, in one edit section (one Undo step).
project_file_result import_csv_into_project(general2::EditHandle* edit, const std::u16string& path);

// Writes the focused effect's records to path as a CSV that AviUtl 1.x loads, staged.
project_file_result export_project_to_csv(general2::EditHandle* edit, const std::u16string& path);

// Writes a colour table file to path, staged: the file there is replaced whole or not at all.
project_file_result save_colour_table(const std::u16string& path, const table_file_header_record& header,
                                      const std::int32_t (&settings)[SETTINGS_WORDS], const unsigned char* table);
