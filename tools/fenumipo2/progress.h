// Progress on standard error: a redrawn bar on a terminal (frame n of N, frames per second,
// time left), a plain line every few seconds otherwise, nothing with --quiet.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

enum class progress_style { bar, lines, quiet };

// The style for standard error: a bar on a terminal, lines otherwise, none when quiet.
progress_style progress_style_for_stderr(bool quiet);

class progress_meter {
 public:
  // total: frames expected, -1 when unknown; estimated: the total is a guess.
  progress_meter(progress_style style, long total, bool estimated, std::FILE* out = stderr);
  void update(long done);
  // The last report, with the time taken.
  void finish(long done);
  // Ends a bar's line without a report, before an error message.
  void end_line();
  // The text of one report, for the bar and the lines alike.
  static std::string report(long done, long total, bool estimated, double seconds, bool finished);

 private:
  void show(long done, bool last);

  progress_style style_;
  long total_;
  bool estimated_;
  std::FILE* out_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_shown_;
  bool shown_ = false;
};
