/*
 * Stamps, opens, compares and replaces files named by UTF-16 paths, with one body for Windows and
 * one for POSIX behind the same functions. A save takes two calls on one staged_wide_file:
 * open_staged_file creates a temporary file in the target's folder and hands out its stream, the
 * caller writes to it, and commit_staged_file closes it and renames it over the target. Sharing a
 * folder lets the last step be a rename instead of a copy. A successful open has to be followed by
 * the commit, the only code here that closes that stream.
 */
#include "aviutl2/wide_files.h"

#if defined(_WIN32)
#include <windows.h>
#include <wchar.h>

namespace {

// wchar_t is 16 bits wide on Windows, so the units pass unchanged. The pointer belongs to path and
// ends with it.
const wchar_t* wide(const std::u16string& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

}  // namespace

file_stamp stamp_of(const std::u16string& path) {
  // The file time in 100 ns steps: a save within the same second is still seen.
  file_stamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA info;
  // On failure the default stamp goes back, so two failed look-ups compare equal.
  if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &info)) return stamp;
  stamp.exists = true;
  // Each half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1
  // and low 5 give 4294967301.
  stamp.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
  stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return stamp;
}

std::FILE* open_for_reading(const std::u16string& path) { return _wfopen(wide(path), L"rb"); }

namespace {

// The target's folder with its closing separator, or "." for a bare name.
std::wstring folder_of(const std::u16string& target) {
  // "C:\a\b.txt" gives "C:\a\", and "D:b.txt" gives "D:" because the colon also ends a folder
  // part.
  const std::size_t cut = target.find_last_of(u"\\/:");
  if (cut == std::u16string::npos) return L".";
  return std::wstring(reinterpret_cast<const wchar_t*>(target.c_str()), cut + 1);
}

bool identity_of(const std::u16string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 asks for attributes only and all sharing is allowed, so a file that another program
  // holds open can still be identified. The backup flag is what lets a folder be opened.
  const HANDLE handle = CreateFileW(wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return known;
}

}  // namespace

bool open_staged_file(staged_wide_file& file, const std::u16string& target) {
  // Reset first, so that after a failed open the commit sees a null stream and touches no file.
  file.stream = nullptr;
  file.target = target;
  file.staging.clear();
  wchar_t staging[MAX_PATH];
  // With the number 0 the call picks a free name and also creates the empty file, which reserves
  // the name until _wfopen opens it again.
  if (target.empty() || GetTempFileNameW(folder_of(target).c_str(), L"fm2", 0, staging) == 0) return false;
  file.staging.assign(reinterpret_cast<const char16_t*>(staging));
  file.stream = _wfopen(staging, L"wb");
  if (file.stream == nullptr) DeleteFileW(staging);
  return file.stream != nullptr;
}

bool commit_staged_file(staged_wide_file& file) {
  if (file.stream == nullptr) return false;
  // The error flag has to be read before fclose ends the stream. fclose writes out the last
  // buffered bytes, so a full disk may show only there.
  bool written = std::ferror(file.stream) == 0;
  if (std::fclose(file.stream) != 0) written = false;
  file.stream = nullptr;
  if (written && MoveFileExW(wide(file.staging), wide(file.target), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(wide(file.staging));
  return false;
}

bool same_file(const std::u16string& a, const std::u16string& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (a.empty() || b.empty() || !identity_of(a, first) || !identity_of(b, second)) return false;
  // A file index is unique only within its volume, hence the serial number too.
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

#else

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "aviutl2/utf16_text.h"

file_stamp stamp_of(const std::u16string& path) {
  file_stamp stamp;
  struct stat info;
  if (stat(utf8_of(path).c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  // Nanoseconds here, 100 ns steps on Windows: stamps are comparable only within one platform.
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.size = static_cast<std::int64_t>(info.st_size);
  return stamp;
}

std::FILE* open_for_reading(const std::u16string& path) { return std::fopen(utf8_of(path).c_str(), "rb"); }

bool open_staged_file(staged_wide_file& file, const std::u16string& target) {
  file.stream = nullptr;
  file.target = target;
  file.staging.clear();
  if (target.empty()) return false;
  const std::string path = utf8_of(target);
  const std::size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string("./") : path.substr(0, cut + 1);
  // Named and created as GetTempFileName does: "fm2", a hexadecimal number, ".tmp", exclusively,
  // with the mode a new file of the user gets.
  static std::atomic<unsigned> calls{0};
  // The remainder plus 1 lies in 1 to 65535. The call counter separates calls made by one process
  // within the same second.
  unsigned next = static_cast<unsigned>(getpid() ^ time(nullptr) ^ (calls++ * 40503u)) % 0xFFFF + 1;
  std::string name;
  int fd = -1;
  for (unsigned tries = 0; tries < 0xFFFF && fd < 0; ++tries) {
    char number[16];
    std::snprintf(number, sizeof(number), "%X", next);
    // Wraps from 65535 back to 1, so the loop tries each number once at most.
    next = next % 0xFFFF + 1;
    name = folder + "fm2" + number + ".tmp";
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name is worth another number; a missing folder would fail for all of them.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return false;
  file.stream = fdopen(fd, "wb");
  if (file.stream == nullptr) {
    // The descriptor passes to the stream only when fdopen succeeds, so here it is closed by hand.
    close(fd);
    std::remove(name.c_str());
    return false;
  }
  file.staging = utf16_of(name);
  return true;
}

bool commit_staged_file(staged_wide_file& file) {
  if (file.stream == nullptr) return false;
  bool written = std::ferror(file.stream) == 0;
  if (std::fclose(file.stream) != 0) written = false;
  file.stream = nullptr;
  const std::string staging = utf8_of(file.staging);
  if (written && std::rename(staging.c_str(), utf8_of(file.target).c_str()) == 0) return true;
  std::remove(staging.c_str());
  return false;
}

bool same_file(const std::u16string& a, const std::u16string& b) {
  struct stat first;
  struct stat second;
  if (a.empty() || b.empty() || stat(utf8_of(a).c_str(), &first) != 0 || stat(utf8_of(b).c_str(), &second) != 0)
    return false;
  // stat follows symbolic links, so a link and the file it leads to count as the same.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

#endif
