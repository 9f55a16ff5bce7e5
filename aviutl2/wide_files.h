// Files named by the host's UTF-16 paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// What tells one version of a file from another: its modification time and size.
struct file_stamp {
  bool exists = false;
  std::int64_t modified = 0;
  std::int64_t size = 0;

  bool operator==(const file_stamp& o) const { return exists == o.exists && modified == o.modified && size == o.size; }
  bool operator!=(const file_stamp& o) const { return !(*this == o); }
};

file_stamp stamp_of(const std::u16string& path);
// Opened for reading without text translation; null when it cannot be opened.
std::FILE* open_for_reading(const std::u16string& path);

// A file written beside its target under a staging name of its own and moved over the target
// only when every byte was written and the file closed cleanly: a failed save leaves the file
// that was there as it was. The staging file is created exclusively, so a save never touches
// any file but its target and that staging copy.
struct staged_wide_file {
  std::FILE* stream = nullptr;
  std::u16string target;
  std::u16string staging;
};

// False, with nothing left behind, when no staging file can be made in the target's folder.
bool open_staged_file(staged_wide_file& file, const std::u16string& target);
// Closes the stream and moves the staging file over the target. False when a write, the close
// or the move failed; the staging file is then removed.
bool commit_staged_file(staged_wide_file& file);

// True when both paths name one existing file, however each is spelt.
bool same_file(const std::u16string& a, const std::u16string& b);
