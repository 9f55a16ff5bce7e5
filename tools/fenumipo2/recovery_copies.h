// The editor's recovery copies: where they go beside the input, and an earlier copy moved
// aside so that a new one never overwrites it.
#pragma once

#include <string>

// Where the editor keeps its recovery copies, and an earlier session's copy found at start.
struct recovery_files {
  std::string corrections;   // the CSV the editor writes after every stroke
  std::string colour_table;  // the .mipo2 it writes after every stroke that changed the table
  std::string found_corrections;   // an earlier session's copies, or empty
  std::string found_colour_table;
  int found_steps = 0;
};

// INPUT.fenumipo2-recovery.csv and .mipo2 beside video_path, with the copies found there moved
// aside; none (a warning printed) when the names are too long for the filter's file dialogs.
recovery_files prepare_recovery(const std::string& video_path);

// Renames the copy at path to one named after the time it was written
// (NAME-YYYYMMDD-HHMMSS.EXT); returns the new name, or empty when there is no copy or it cannot
// be moved.
std::string move_recovery_copy_aside(const std::string& path);
