#include "files/staged_file.h"

#include <cstring>

namespace {

constexpr char TEMPORARY_SUFFIX[] = ".tmp";

}  // namespace

bool open_staged_file(staged_file& file, const char* target) {
  const std::size_t length = std::strlen(target);
  if (length >= sizeof(file.target)) return false;
  std::memcpy(file.target, target, length + 1);
  file.in_place = length + sizeof(TEMPORARY_SUFFIX) > sizeof(file.temporary);
  if (!file.in_place) {
    std::memcpy(file.temporary, target, length);
    std::memcpy(file.temporary + length, TEMPORARY_SUFFIX, sizeof(TEMPORARY_SUFFIX));
  }
  file.stream = std::fopen(file.in_place ? file.target : file.temporary, "wb");
  return file.stream != nullptr;
}

bool commit_staged_file(staged_file& file) {
  bool written = std::ferror(file.stream) == 0;
  if (std::fclose(file.stream) != 0) written = false;
  file.stream = nullptr;
  if (file.in_place) return written;
  if (written && MoveFileExA(file.temporary, file.target, MOVEFILE_REPLACE_EXISTING)) return true;
  std::remove(file.temporary);
  return false;
}
