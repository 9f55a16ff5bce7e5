// The beginning shared by the four file operations: the entry tests, the default name beside
// the edited video, the host's file dialog with dialog_busy held around it, and the message
// box that reports a failure.
#pragma once

#include "files/staged_file.h"
#include "plugin/host_abi.h"

struct data_file_kind {
  const char* default_suffix;  // appended to the video's path without its extension
  char dialog_filter[32];      // display text and pattern, NUL-separated, closed by an empty string
  const char* caption;         // of the failure message boxes
};

enum class file_choice { another_dialog_open, refused, cancelled, chosen };

// On chosen, path holds the name the user picked.
file_choice choose_data_file(FILTER* fp, void* editp, bool save, const data_file_kind& kind,
                             char (&path)[FILE_PATH_BYTES]);

// The video's path without its extension followed by suffix; empty when that does not fit
// into FILE_PATH_BYTES (no default is better than a cut-off one).
void make_default_name(const char* video_path, const char* suffix, char (&name)[FILE_PATH_BYTES]);

// format holds one %s, replaced by path.
void show_file_message(FILTER* fp, const data_file_kind& kind, const char* format, const char* path);

// What an operation reports for a choice that ends it before any file is touched.
inline int result_without_file(file_choice choice) { return choice == file_choice::another_dialog_open ? 1 : 0; }
