/*
 * Carries a correction file's fill points from the command line to a written CSV of followed
 * points. track_command checks the inputs, starts the filter plugin for its settings, loads the
 * records and hands each frame's line mask to a fill_point_follower, which holds the log, the
 * points and the record index of each point, and leaves the work on a frame to follow_frame.
 * Frames go in by rising number, then finish is called, then report, which reads the end reasons
 * that finish completes. The output is written after the frame loop, so an interrupt or an
 * exception during it writes nothing.
 */
#include "tools/fenumipo2/track.h"

#include <algorithm>
#include <cstdio>

#include "files/correction_line.h"
#include "pipeline/tuned_paths.h"
#include "tools/fenumipo2/ffmpeg.h"
#include "tools/fenumipo2/filter2_runner.h"
#include "tools/fenumipo2/frame_source.h"
#include "tools/fenumipo2/interrupt.h"
#include "tools/fenumipo2/colour_table_reading.h"
#include "tools/fenumipo2/line_masks.h"
#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/progress.h"
#include "tools/fenumipo2/render.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

// This must accept the same records as points_to_follow does before its frame range test, because
// report steps through the records and the points side by side. A duration of 0 covers one frame
// and leaves nothing to follow.
bool is_followable(const correction_record& r) { return pen_size_of(r) == 1 && r.duration > 0; }

// The index counts from 0 and is printed from 1. The duration counts the frames after the first,
// so a duration of 4 at frame 10 covers frames 10 to 14 and is given as 5 frames.
std::string describe(const correction_record& r, int index) {
  char text[128];
  std::snprintf(text, sizeof(text), "record %d (frame %d at %d,%d, %d frames)", index + 1, r.frame, r.x, r.y,
                r.duration + 1);
  return text;
}

std::string why(const followed_point& p, const std::vector<int>& record_of) {
  char text[256];
  const int next = p.frame + 1;
  switch (p.end) {
    case follow_end::range_end:
      return "end of its range";
    case follow_end::frames_end:
      std::snprintf(text, sizeof(text), "the frames ended; the rest of its range keeps a fill point at %d,%d", p.x, p.y);
      return text;
    case follow_end::leak:
      std::snprintf(text, sizeof(text), "leak: its region would grow from %d to %d pixels in frame %d", p.from_size,
                    p.to_size, next);
      return text;
    case follow_end::lost:
      std::snprintf(text, sizeof(text),
                    "lost: only %d of its %d pixels lie in one region of frame %d (it left the picture, was hidden "
                    "or the shot cut)",
                    p.overlap, p.from_size, next);
      return text;
    case follow_end::merged:
      // merged_with is an index into the points, not the log, so it goes through record_of before
      // 1 is added to match the numbering of describe.
      std::snprintf(text, sizeof(text), "merged: in frame %d it falls into one region with record %d", next,
                    p.merged_with >= 0 ? record_of[static_cast<std::size_t>(p.merged_with)] + 1 : 0);
      return text;
    case follow_end::on_line:
      return "lies on a line in its own frame";
    case follow_end::outside_frame:
      return "lies outside the picture";
    case follow_end::following:
      break;
  }
  return follow_end_name(p.end);
}

}  // namespace

// Takes the points that start within frames, narrows them to those active at only_active_at when
// that is given, and then joins their ranges into first_ and last_. With no points the early
// return leaves the empty range 0 to -1.
fill_point_follower::fill_point_follower(std::vector<correction_record> log, const frame_range& frames,
                                         int only_active_at)
    : log_(std::move(log)), frames_(frames), only_active_at_(only_active_at) {
  points_ = points_to_follow(log_, frames.first, frames.last, record_of_);
  if (only_active_at != ANY_FRAME) {
    // Compacts both arrays in place and in step, so that points_[j] still belongs to
    // record_of_[j]. If points 0 and 2 of three are active, point 2 moves to slot 1 and both
    // arrays shrink to 2.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < points_.size(); ++j) {
      if (!is_active_at(log_[static_cast<std::size_t>(record_of_[j])], only_active_at)) continue;
      points_[kept] = points_[j];
      record_of_[kept++] = record_of_[j];
    }
    points_.resize(kept);
    record_of_.resize(kept);
  }
  if (points_.empty()) return;
  first_ = points_.front().first_frame;
  last_ = points_.front().last_frame;
  for (const followed_point& p : points_) {
    first_ = std::min(first_, p.first_frame);
    last_ = std::max(last_, p.last_frame);
  }
  // A range may run past the frames given: a point for frames 10 to 50 with frames.last 30 asks
  // for frames up to 30. A negative frames.last sets no end.
  if (frames.last >= 0) last_ = std::min(last_, frames.last);
}

void fill_point_follower::add_frame(const unsigned char* mask, int stride, int w, int h, int frame_number) {
  if (planes_.stride != stride || planes_.w != w || planes_.h != h) {
    prepare_follow_planes(planes_, w, h, stride);
    // Copied only when the planes are prepared, so changing the switch between frames of the same
    // size has no effect on this follower.
    planes_.reference_paths_only = reference_paths_only;
  }
  follow_frame(planes_, mask, frame_number, points_);
}

// Points still being followed become frames_end first, since followed_log keeps the rest of a
// range for that end alone. A repeated call builds the same log again.
std::vector<correction_record> fill_point_follower::finish() {
  if (!finished_) end_following(points_);
  finished_ = true;
  return followed_log(log_, points_, record_of_);
}

// One cursor is enough because record_of_ rises: points_to_follow adds records in log order and
// the constructor keeps that order. The activity test must match the constructor's, or records
// dropped there would be reported as outside the frames given.
std::vector<std::string> fill_point_follower::report() const {
  std::vector<std::string> lines;
  std::size_t next_point = 0;
  for (std::size_t i = 0; i < log_.size(); ++i) {
    const correction_record& r = log_[i];
    if (!is_followable(r) || (only_active_at_ != ANY_FRAME && !is_active_at(r, only_active_at_))) continue;
    if (next_point < record_of_.size() && record_of_[next_point] == static_cast<int>(i)) {
      const followed_point& p = points_[next_point++];
      if (p.path.empty()) {
        lines.push_back(describe(r, static_cast<int>(i)) + ": not followed, kept as it was: " + why(p, record_of_));
      } else {
        char reached[96];
        // The path holds one step per frame reached, so a range of 10 to 20 followed as far as 14
        // reads "frames 10 to 14 (5 of 11)".
        std::snprintf(reached, sizeof(reached), ": frames %d to %d (%zu of %d), ", p.first_frame, p.frame, p.path.size(),
                      p.last_frame - p.first_frame + 1);
        lines.push_back(describe(r, static_cast<int>(i)) + reached + why(p, record_of_) + "; last at " +
                        std::to_string(p.x) + "," + std::to_string(p.y));
      }
    } else {
      lines.push_back(describe(r, static_cast<int>(i)) + ": not followed, kept as it was: its frame is outside the "
                                                         "frames given");
    }
  }
  return lines;
}

// Each line is appended by the length that format_correction_line returns, so the one buffer is
// reused without counting on a terminator.
std::string correction_csv_text(const std::vector<correction_record>& log) {
  std::string text;
  char line[CORRECTION_LINE_MAX];
  for (const correction_record& r : log) text.append(line, static_cast<std::size_t>(format_correction_line(r, line)));
  return text;
}

int track_command(const command_line& cl) {
  const ffmpeg_programs programs = find_ffmpeg(cl.ffmpeg);
  plugin_runner plugin(choose_plugin_path(cl.api == 2 ? "" : cl.plugin));
  check_control_ranges(cl.controls, plugin.table());
  for (const std::string& path : {cl.corrections, cl.colour_table}) {
    if (path.empty()) continue;
    const std::string problem = open_problem(path);
    if (!problem.empty()) throw file_error(path, problem);
  }
  // The video is compared along with the two data files, as writing the output would replace it.
  // Empty paths stand for options not given and are passed over.
  for (const std::string& path : {cl.corrections, cl.colour_table, cl.input})
    if (!path.empty() && same_file(path, cl.output))
      throw usage_error("-o " + cl.output + ": that is an input of this run; write the followed points to another file");

  // The settings in effect: the colour table's stored settings, then the command line's.
  plugin.start(cl.input, cl.frames.first);
  prepare_filter(plugin, cl.corrections, cl.colour_table, cl.controls, cl.quiet);
  pass_settings settings = pass_settings_of(plugin);
  settings.line_detection = cl.line_detection;

  // Sized to the full capacity for reading, then shrunk to the number of records read.
  std::vector<correction_record> log(static_cast<std::size_t>(CORRECTION_CAPACITY));
  {
    std::FILE* stream = std::fopen(cl.corrections.c_str(), "rb");
    if (stream == nullptr) throw file_error(cl.corrections, "cannot be opened");
    log.resize(static_cast<std::size_t>(read_correction_lines(stream, log.data(), CORRECTION_CAPACITY)));
    std::fclose(stream);
  }

  // The follower gets its own copy of the log; this one is still needed for the line masks and the
  // closing count.
  fill_point_follower follower(log, cl.frames);
  frame_range needed = cl.frames;
  long frames_read = 0;
  // With nothing to follow the clip is not opened, and finish returns the records as they were
  // read.
  if (follower.has_points()) {
    needed.first = follower.first_frame();
    needed.last = follower.last_frame();
    // Only api 1 is held to the smaller side here, since with api 0 the choice below needs the
    // frame size, known once the source is open.
    set_largest_frame_side(cl.api == 1 ? MAX_FRAME_SIDE : MAX_FILTER2_FRAME_SIDE);
    std::unique_ptr<frame_source> source = open_frame_source(cl.input, programs, needed, "", cl.background);
    const bool larger_than_one_x = source->width() > MAX_FRAME_SIDE || source->height() > MAX_FRAME_SIDE;
    // Api 2 always takes this path and api 1 never does. Api 0 takes it for a frame larger than
    // MAX_FRAME_SIDE or when grow_fills or line_detection is above 0; the mask maker then gets a
    // null exfunc.
    const bool filter2 = cl.api == 2 || (cl.api == 0 && (larger_than_one_x || cl.grow_fills > 0 || cl.line_detection > 0));
    std::vector<unsigned char> table;
    if (!cl.colour_table.empty()) table = read_colour_table_file(cl.colour_table).table;
    line_mask_maker masks(source->width(), source->height(), settings, filter2 ? nullptr : plugin.session().filter()->exfunc,
                          std::move(table), log);

    set_interrupt_note("\nfenumipo2: stopping after this frame; nothing is written (Ctrl-C again to abort)\n");
    progress_meter meter(progress_style_for_stderr(cl.quiet), source->frame_count(), source->count_is_estimate());
    rgb_image image;
    int frame_number = 0;
    try {
      while (!interrupt_requested() && source->next(image, frame_number)) {
        follower.add_frame(masks.make(image, frame_number), masks.stride(), image.w, image.h, frame_number);
        meter.update(++frames_read);
      }
    } catch (...) {
      meter.end_line();
      source->close();
      throw;
    }
    // Tested again after the loop, so an interrupt during the last frame also discards the run.
    if (interrupt_requested()) {
      source->close();
      meter.end_line();
      std::fprintf(stderr, "fenumipo2: interrupted after %ld frame%s; nothing written\n", frames_read,
                   frames_read == 1 ? "" : "s");
      return EXIT_INTERRUPTED;
    }
    meter.finish(frames_read);
  }

  const std::vector<correction_record> out = follower.finish();
  // Following multiplies records: one fill point with a duration of 500 can become 501, so a log
  // that fitted when loaded may not fit when followed.
  if (out.size() > static_cast<std::size_t>(CORRECTION_CAPACITY))
    throw tool_error("the followed points make " + std::to_string(out.size()) + " records, more than the " +
                     std::to_string(CORRECTION_CAPACITY) + " the filter loads; follow part of them (--frames)");
  const std::string text = correction_csv_text(out);
  std::string error;
  if (!write_file_atomically(cl.output, std::vector<unsigned char>(text.begin(), text.end()), error))
    throw file_error(cl.output, error);
  if (!cl.quiet) {
    for (const std::string& line : follower.report()) std::printf("fenumipo2: %s\n", line.c_str());
    std::printf("fenumipo2: %zu of %zu records followed over %ld frame%s; %zu records written to %s\n",
                follower.points().size(), log.size(), frames_read, frames_read == 1 ? "" : "s", out.size(),
                cl.output.c_str());
  }
  return EXIT_OK;
}
