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
