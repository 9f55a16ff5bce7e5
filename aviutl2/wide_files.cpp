/*
 * Stamps and opens files through the platform's own calls: Windows takes the UTF-16 path as it is,
 * other systems get it converted to UTF-8. In both branches a failed query returns the default
 * stamp, with exists false. Modification times differ in unit and starting point between the
 * branches, so stamps compare only with stamps from the same platform.
 */
#include "aviutl2/wide_files.h"

#if defined(_WIN32)
#include <windows.h>
#include <wchar.h>

namespace {

// wchar_t is 16 bits wide on Windows, so the cast changes no data. The pointer is valid only while
// path lives unchanged.
const wchar_t* wide(const std::u16string& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

}  // namespace

file_stamp stamp_of(const std::u16string& path) {
  // The file time in 100 ns steps: a save within the same second is still seen.
  file_stamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &info)) return stamp;
  stamp.exists = true;
  // Widened to 64 bits before the shift; a 32-bit half shifted by 32 would be undefined.
  stamp.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
  stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return stamp;
}

std::FILE* open_for_reading(const std::u16string& path) { return _wfopen(wide(path), L"rb"); }

#else

#include <sys/stat.h>

#include "aviutl2/utf16_text.h"

file_stamp stamp_of(const std::u16string& path) {
  file_stamp stamp;
  struct stat info;
  if (stat(utf8_of(path).c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  // Nanoseconds, widened before the multiplication so that a 32-bit time_t cannot overflow.
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.size = static_cast<std::int64_t>(info.st_size);
  return stamp;
}

std::FILE* open_for_reading(const std::u16string& path) { return std::fopen(utf8_of(path).c_str(), "rb"); }

#endif
