#include "files/staged_file.h"

#include <cstring>

namespace {

// Staging files are named "fm2", a hexadecimal number and ".tmp", as GetTempFileNameA makes them.
constexpr char STAGING_PREFIX[] = "fm2";

// The target's folder with its closing separator, or "." for a bare name.
void folder_of(const char* target, char (&folder)[FILE_PATH_BYTES]) {
  std::memcpy(folder, target, std::strlen(target) + 1);
  *PathFindFileNameA(folder) = '\0';
  if (folder[0] == '\0') std::memcpy(folder, ".", 2);
}

}  // namespace

bool open_staged_file(staged_file& file, const char* target) {
  const std::size_t length = std::strlen(target);
  if (length >= sizeof(file.target)) return false;
  std::memcpy(file.target, target, length + 1);
  char folder[FILE_PATH_BYTES];
  folder_of(target, folder);
  if (GetTempFileNameA(folder, STAGING_PREFIX, 0, file.staging) == 0) return false;
  file.stream = std::fopen(file.staging, "wb");
  if (file.stream == nullptr) std::remove(file.staging);
  return file.stream != nullptr;
}

bool commit_staged_file(staged_file& file) {
  bool written = std::ferror(file.stream) == 0;
  if (std::fclose(file.stream) != 0) written = false;
  file.stream = nullptr;
  if (written && MoveFileExA(file.staging, file.target, MOVEFILE_REPLACE_EXISTING)) return true;
  std::remove(file.staging);
  return false;
}
