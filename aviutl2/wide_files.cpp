#include "aviutl2/wide_files.h"

#if defined(_WIN32)
#include <windows.h>
#include <wchar.h>

namespace {

const wchar_t* wide(const std::u16string& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

}  // namespace

file_stamp stamp_of(const std::u16string& path) {
  // The file time in 100 ns steps: a save within the same second is still seen.
  file_stamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(wide(path), GetFileExInfoStandard, &info)) return stamp;
  stamp.exists = true;
  stamp.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
  stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return stamp;
}

std::FILE* open_for_reading(const std::u16string& path) { return _wfopen(wide(path), L"rb"); }

#else

#include <sys/stat.h>

namespace {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_of(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

file_stamp stamp_of(const std::u16string& path) {
  file_stamp stamp;
  struct stat info;
  if (stat(utf8_of(path).c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.size = static_cast<std::int64_t>(info.st_size);
  return stamp;
}

std::FILE* open_for_reading(const std::u16string& path) { return std::fopen(utf8_of(path).c_str(), "rb"); }

#endif
