/*
 * Works on file names as text and on the files behind them. Frame patterns are split once by
 * parse_frame_pattern into prefix, width and suffix, and the other pattern functions build or test
 * names from those parts. Whether two paths mean the same file is decided by device and inode, not
 * by spelling. Output helpers derive hidden temporary names in the target's own folder, so that a
 * finished file can be renamed into place.
 */
#include "tools/fenumipo2/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads errno, so it must be called before another library call can change it.
std::string system_reason() { return std::strerror(errno); }

}  // namespace

// A lone % followed by something other than % is enough, so "50%.png" counts as a pattern and
// parse_frame_pattern then gives the error. "100%%.png" does not count, since %% is skipped as a
// pair.
bool looks_like_pattern(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

// Walks the text once, adding plain characters to the prefix until the conversion is found and to
// the suffix after it. On failure pattern may be partly filled, so use it only after true.
bool parse_frame_pattern(const std::string& text, frame_pattern& pattern, std::string& error) {
  pattern = frame_pattern{};
  bool found = false;
  std::string* part = &pattern.prefix;
  const std::size_t name_at = text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *part += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int width = 0;
    // For "%06d" zero is true and the loop reads 0, then 6, giving width 6. "%6d" also gives 6 but
    // without the leading zero, and is refused. "%d" leaves width 0. The limit of 100 in the loop
    // stops a long run of digits from overflowing width.
    const bool zero = j < text.size() && text[j] == '0';
    while (j < text.size() && is_digit(text[j]) && width < 100) width = width * 10 + (text[j++] - '0');
    if (j >= text.size() || text[j] != 'd' || (width > 0 && !zero) || width > 18) {
      error = "the frame number in a name is written %d or %0Nd (such as %06d)";
      return false;
    }
    if (found) {
      error = "a name holds one frame number (%d) only";
      return false;
    }
    if (i < name_at) {
      error = "the frame number (%d) belongs in the file name, not in a folder name";
      return false;
    }
    found = true;
    pattern.width = width;
    part = &pattern.suffix;
    // j is at the 'd', and the loop's ++i then moves past it.
    i = j;
  }
  if (!found) {
    error = "the name holds no frame number (%d)";
    return false;
  }
  return true;
}

std::string frame_file_name(const frame_pattern& pattern, int frame) {
  char digits[32];
  // A frame wider than the padding is not cut: width 2 turns 7 into "07" and 123 into "123". Width
  // 0 means no padding.
  std::snprintf(digits, sizeof(digits), "%0*d", pattern.width, frame);
  return pattern.prefix + digits + pattern.suffix;
}

std::string pattern_text(const frame_pattern& pattern) {
  // The prefix and suffix hold single percent signs after parsing, so each is doubled again.
  // Prefix "100%_", width 4 and suffix ".png" give "100%%_%04d.png".
  auto escaped = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '%') out += '%';
      out += c;
    }
    return out;
  };
  return escaped(pattern.prefix) + (pattern.width > 0 ? "%0" + std::to_string(pattern.width) + "d" : "%d") +
         escaped(pattern.suffix);
}

bool pattern_produces(const frame_pattern& pattern, const std::string& path) {
  const std::string dir = directory_of(pattern.prefix + "0");
  const std::string name_prefix = file_name_of(pattern.prefix + "0");
  const std::string prefix = name_prefix.substr(0, name_prefix.size() - 1);
  // The folders are compared by identity, so "out" and "./out" match. Both must exist, otherwise
  // the answer is false.
  if (!same_file(dir, directory_of(path))) return false;
  const std::string name = file_name_of(path);
  if (name.size() <= prefix.size() + pattern.suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix) != 0) return false;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - pattern.suffix.size());
  if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), is_digit)) return false;
  // Building the name again checks the padding too. With "%04d", "0042" gives 42 and then "0042",
  // a match, while "42" also gives "0042" and does not match.
  return file_name_of(frame_file_name(pattern, std::stoi(digits))) == name;
}

// stat follows symbolic links, so a link and its target have the same identity. id is left
// unchanged on failure.
bool identity_of(const std::string& path, file_identity& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id.device = static_cast<unsigned long long>(st.st_dev);
  id.inode = static_cast<unsigned long long>(st.st_ino);
  return true;
}

bool same_identity(const file_identity& a, const file_identity& b) { return a.device == b.device && a.inode == b.inode; }

// False when either path does not exist, so an output still to be created is not equal to an
// input.
bool same_file(const std::string& a, const std::string& b) {
  file_identity ia, ib;
  return identity_of(a, ia) && identity_of(b, ib) && same_identity(ia, ib);
}

bool path_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string open_problem(const std::string& path) {
  // Tested first because fopen can open a folder for reading on Linux and would report no problem.
  if (is_directory(path)) return "is a folder, not a file";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return system_reason();
  std::fclose(f);
  return "";
}

// "out/a.png" gives "out", "/a.png" gives "/" and "a.png" gives ".".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lower_extension(const std::string& path) {
  const std::string name = file_name_of(path);
  const std::size_t dot = name.rfind('.');
  // A name that only starts with a dot, such as ".png", is a hidden file without an extension.
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

std::string join_path(const std::string& dir, const std::string& name) {
  // Leaving out "." keeps a bare name bare, so "a.png" does not turn into "./a.png".
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Creates parents first by calling itself: "a/b/c" makes "a", then "a/b", then "a/b/c". For "out/"
// the parent "out" is made first, and the second mkdir then reports EEXIST, which is accepted.
bool make_directories(const std::string& path, std::string& error) {
  if (path.empty() || is_directory(path)) return true;
  const std::string parent = directory_of(path);
  if (parent != path && parent != "." && parent != "/" && !make_directories(parent, error)) return false;
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    error = path + ": cannot create the folder: " + system_reason();
    return false;
  }
  return true;
}

// Compares runs of digits by value and other characters as unsigned bytes.
bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      std::size_t i_end = i, j_end = j;
      while (i_end < a.size() && is_digit(a[i_end])) ++i_end;
      while (j_end < b.size() && is_digit(b[j_end])) ++j_end;
      // Leading zeros are skipped but the last digit is kept, so "007" compares as "7" and "000"
      // as "0".
      std::size_t i_lead = i, j_lead = j;
      while (i_lead + 1 < i_end && a[i_lead] == '0') ++i_lead;
      while (j_lead + 1 < j_end && b[j_lead] == '0') ++j_lead;
      const std::size_t i_len = i_end - i_lead, j_len = j_end - j_lead;
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text. So 2 comes before 10, and no conversion can overflow.
      if (i_len != j_len) return i_len < j_len;
      const int c = a.compare(i_lead, i_len, b, j_lead, j_len);
      if (c != 0) return c < 0;
      i = i_end;
      j = j_end;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  // Names that differ only in leading zeros, such as "f01" and "f1", get here. Comparing the plain
  // text gives them a fixed order.
  return a < b;
}

// A folder that cannot be opened gives an empty list, just like one without PNG files.
std::vector<std::string> png_files_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    // Besides "." and "..", this leaves out the names made by temporary_name_beside, which start
    // with a dot.
    if (name.empty() || name[0] == '.') continue;
    const std::string path = join_path(dir, name);
    if (lower_extension(name) == ".png" && is_regular_file(path)) names.push_back(name);
  }
  closedir(d);
  // Sorted as bare names, since readdir promises no order; the folder is put in front afterwards.
  std::sort(names.begin(), names.end(), natural_less);
  for (std::string& name : names) name = join_path(dir, name);
  return names;
}

// The process id separates runs and the serial number separates calls within one run. For process
// 1234, the first name for "out/clip.mkv" is "out/.clip.fenumipo2-1234-0.mkv".
std::string temporary_name_beside(const std::string& path) {
  static std::atomic<int> serial{0};
  const std::string name = file_name_of(path);
  // Cut from the name itself because lower_extension would change "MKV" to "mkv".
  const std::string ext = lower_extension(name).empty() ? "" : name.substr(name.rfind('.'));
  const std::string stem = name.substr(0, name.size() - ext.size());
  const std::string dir = directory_of(path);
  const std::string temp = "." + stem + ".fenumipo2-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ext;
  return path.find('/') == std::string::npos ? temp : join_path(dir, temp);
}

std::string partial_name_of(const std::string& path) {
  const std::string name = file_name_of(path);
  const std::string ext = lower_extension(name).empty() ? "" : name.substr(name.rfind('.'));
  const std::string stem = name.substr(0, name.size() - ext.size());
  const std::string partial = stem + ".partial" + ext;
  return path.find('/') == std::string::npos ? partial : join_path(directory_of(path), partial);
}

// Writes everything to a temporary file and then renames it over path, so an error on the way
// leaves an existing file at path as it was.
bool write_file_atomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
  const std::string temp = temporary_name_beside(path);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    error = path + ": cannot write: " + system_reason();
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only in fclose, so a full disk can show up here first.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = path + ": cannot write: " + system_reason();
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    // The reason is taken before remove, which may change errno.
    error = path + ": cannot write: " + system_reason();
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
