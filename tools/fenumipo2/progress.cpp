/*
 * Turns a running frame count into progress text on a stream. update limits how often a report
 * appears, finish reports regardless of the interval, and both go through show, which takes the
 * wording from report. The clock starts in the constructor, so the rate is an average since then.
 */
#include "tools/fenumipo2/progress.h"

#include <unistd.h>

#include <cmath>

namespace {

constexpr int BAR_CELLS = 24;
constexpr auto BAR_INTERVAL = std::chrono::milliseconds(100);
constexpr auto LINE_INTERVAL = std::chrono::seconds(5);

// Rounds before splitting, so 59.6 gives 1:00 and not 0:60; 3725 gives 1:02:05.
std::string clock_text(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof(text), "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

progress_style progress_style_for_stderr(bool quiet) {
  if (quiet) return progress_style::quiet;
  return isatty(2) ? progress_style::bar : progress_style::lines;
}

progress_meter::progress_meter(progress_style style, long total, bool estimated, std::FILE* out)
    : style_(style), total_(total), estimated_(estimated), out_(out), start_(std::chrono::steady_clock::now()),
      last_shown_(start_) {}

// 50 frames of 200 in 10 seconds read "frame 50 of 200, 5.0 fps, 0:30 left". The time left is
// dropped when the total is unknown or already reached, or when the rate is zero.
std::string progress_meter::report(long done, long total, bool estimated, double seconds, bool finished) {
  std::string text = "frame " + std::to_string(done);
  if (total > 0) text += " of " + std::string(estimated ? "~" : "") + std::to_string(total);
  char rate[48];
  const double fps = seconds > 0 ? done / seconds : 0;
  std::snprintf(rate, sizeof(rate), ", %.1f fps", fps);
  text += rate;
  if (finished)
    text += ", " + clock_text(seconds) + " taken";
  else if (total > done && fps > 0)
    text += ", " + clock_text((total - done) / fps) + " left";
  return text;
}

void progress_meter::update(long done) {
  if (style_ == progress_style::quiet) return;
  const auto now = std::chrono::steady_clock::now();
  const auto interval = style_ == progress_style::bar ? std::chrono::steady_clock::duration(BAR_INTERVAL)
                                                      : std::chrono::steady_clock::duration(LINE_INTERVAL);
  // The bar's first report appears at once; the first line waits a full interval from the start,
  // so a run shorter than that prints just its final report.
  if (shown_ && now - last_shown_ < interval) return;
  if (!shown_ && style_ == progress_style::lines && now - start_ < interval) return;
  last_shown_ = now;
  show(done, false);
}

void progress_meter::finish(long done) {
  if (style_ == progress_style::quiet) return;
  show(done, true);
}

void progress_meter::end_line() {
  if (style_ == progress_style::bar && shown_) std::fputc('\n', out_);
  // A second call then adds no further newline.
  shown_ = false;
}

void progress_meter::show(long done, bool last) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // A guessed total that proved wrong is not shown at the end.
  const long total = last && estimated_ ? done : total_;
  const std::string text = report(done, total, estimated_ && !last, seconds, last);
  if (style_ == progress_style::lines) {
    std::fprintf(out_, "fenumipo2: %s\n", text.c_str());
  } else {
    std::string bar(BAR_CELLS, ' ');
    // Clamped because an estimated total can be passed. 50 of 200 fills 6 of the 24 cells; an
    // unknown total leaves the bar empty.
    const int filled = total > 0 ? static_cast<int>(std::min(1.0, static_cast<double>(done) / total) * BAR_CELLS) : 0;
    for (int i = 0; i < filled; ++i) bar[static_cast<std::size_t>(i)] = '#';
    // \r redraws the line; the trailing blanks cover a longer earlier text.
    std::fprintf(out_, "\r[%s] %s   ", bar.c_str(), text.c_str());
    if (last) std::fputc('\n', out_);
  }
  // A bar update has no newline, so a buffered stream could hold it back.
  std::fflush(out_);
  shown_ = true;
}
