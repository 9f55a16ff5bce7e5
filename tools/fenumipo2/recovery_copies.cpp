#include "tools/fenumipo2/recovery_copies.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "tools/fenumipo2/plugin_runner.h"

std::string move_recovery_copy_aside(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "";
  const std::size_t dot = path.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
  char stamp[32];
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
  const std::string stem = path.substr(0, path.size() - extension.size()) + "-" + stamp;
  std::string aside = stem + extension;
  // Never over an older copy written in the same second.
  for (int n = 2; stat(aside.c_str(), &info) == 0 && n < 100; ++n) aside = stem + "-" + std::to_string(n) + extension;
  if (aside.size() > DIALOG_NAME_LIMIT || stat(aside.c_str(), &info) == 0 || std::rename(path.c_str(), aside.c_str()) != 0)
    return "";
  return aside;
}

// The recovery copies beside the input: INPUT.fenumipo2-recovery.csv and .mipo2. A copy an
// earlier session left is moved aside under the time it was written, so that this session's
// copies never overwrite it before the user has chosen.
recovery_files prepare_recovery(const std::string& video_path) {
  std::string base = video_path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  recovery_files files;
  files.corrections = base + ".fenumipo2-recovery.csv";
  files.colour_table = base + ".fenumipo2-recovery.mipo2";
  if (files.colour_table.size() > DIALOG_NAME_LIMIT) {
    std::fprintf(stderr, "fenumipo2: warning: no recovery copy is kept: %s is longer than the filter's %zu bytes\n",
                 files.colour_table.c_str(), DIALOG_NAME_LIMIT);
    return recovery_files{};
  }
  files.found_corrections = move_recovery_copy_aside(files.corrections);
  files.found_colour_table = move_recovery_copy_aside(files.colour_table);
  if (!files.found_corrections.empty()) {
    std::FILE* csv = std::fopen(files.found_corrections.c_str(), "rb");
    int c = 0;
    while (csv != nullptr && (c = std::fgetc(csv)) != EOF) files.found_steps += c == '\n';
    if (csv != nullptr) std::fclose(csv);
  }
  return files;
}

