// A file written beside its target under a temporary name and put in place only when every
// byte was written and the file closed cleanly, so that a failed save leaves the file that
// was at the target as it was.
#pragma once

#include <cstdio>

#include "files/file_dialog.h"

struct staged_file {
  std::FILE* stream = nullptr;
  char target[FILE_PATH_BYTES] = {};
  char temporary[FILE_PATH_BYTES] = {};
  // The target itself is written when the temporary name would not fit a path buffer.
  bool in_place = false;
};

// Opens the stream for writing without text translation; false when it cannot be created.
bool open_staged_file(staged_file& file, const char* target);

// Closes the stream and moves the temporary over the target. False when a write, the close or
// the move failed; the temporary is then removed.
bool commit_staged_file(staged_file& file);
