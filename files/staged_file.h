// A file written beside its target under a staging name of its own and put in place only when
// every byte was written and the file closed cleanly, so that a failed save leaves the file
// that was at the target as it was. The staging file is created exclusively under a name no
// file had (GetTempFileNameA), so a save never creates, changes or removes any file but its
// target and that staging copy.
#pragma once

#include <cstdio>

#include "platform/win32.h"

constexpr int FILE_PATH_BYTES = 260;

struct staged_file {
  std::FILE* stream = nullptr;
  char target[FILE_PATH_BYTES] = {};
  char staging[FILE_PATH_BYTES] = {};
};

// Creates the staging file in the target's folder and opens it for writing without text
// translation; false, with nothing left behind, when no staging file can be made there.
bool open_staged_file(staged_file& file, const char* target);

// Closes the stream and moves the staging file over the target. False when a write, the
// close or the move failed; the staging file is then removed.
bool commit_staged_file(staged_file& file);
