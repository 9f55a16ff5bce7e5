// fenumipo2 track: the fill points of a correction file followed through their ranges, each
// replaced by one fill point per frame at the place its region moved to.
#pragma once

#include <string>
#include <vector>

#include "correction/correction_records.h"
#include "tools/fenumipo2/command_line.h"
#include "tracking/follow_log.h"

// The fill points of a log followed over frames handed in increasing order; the caller makes
// each frame's line mask (line_masks.h). The planes are sized at the first frame.
class fill_point_follower {
 public:
  // Only fill points whose own frame lies within frames are followed; with only_active_at,
  // only those of them active at that frame (the others are neither followed nor reported).
  static constexpr int ANY_FRAME = -2147483647 - 1;
  fill_point_follower(std::vector<correction_record> log, const frame_range& frames, int only_active_at = ANY_FRAME);

  // The frames following needs, both included; last < first when there is nothing to follow.
  int first_frame() const { return first_; }
  int last_frame() const { return last_; }
  bool has_points() const { return !points_.empty(); }

  void add_frame(const unsigned char* mask, int stride, int w, int h, int frame_number);
  // The followed log (after the last frame added).
  std::vector<correction_record> finish();

  const std::vector<followed_point>& points() const { return points_; }
  // The record (index in the log) of each point.
  const std::vector<int>& records() const { return record_of_; }
  // One line per followed point, and per fill point left as it was: the frames it reached
  // and why it stopped.
  std::vector<std::string> report() const;

 private:
  std::vector<correction_record> log_;
  frame_range frames_;
  std::vector<followed_point> points_;
  std::vector<int> record_of_;
  int only_active_at_;
  follow_planes planes_;
  int first_ = 0, last_ = -1;
  bool finished_ = false;
};

// The CSV text of a log, as the filter saves it.
std::string correction_csv_text(const std::vector<correction_record>& log);

// fenumipo2 track; returns the exit status.
int track_command(const command_line& cl);
