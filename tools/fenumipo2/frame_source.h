// Where frames come from: a video decoded by ffmpeg and piped as rawvideo, a folder or a
// numbered pattern of PNG images read with libpng, one PNG image, or frames made in memory.
// Pictures with transparency are composited onto a background colour.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/fenumipo2/background.h"
#include "tools/fenumipo2/ffmpeg.h"
#include "tools/fenumipo2/image.h"

// Frames first to last of the input, both included; last -1 means to the end.
struct frame_range {
  int first = 0;
  int last = -1;
};

class frame_source {
 public:
  virtual ~frame_source() = default;
  int width() const { return w_; }
  int height() const { return h_; }
  // Frames that next() will deliver; -1 when unknown.
  long frame_count() const { return count_; }
  bool count_is_estimate() const { return count_is_estimate_; }
  const std::string& rate() const { return rate_; }
  // The files the frames are read from, which no output may replace.
  const std::vector<std::string>& input_files() const { return files_; }
  // The folder the frames come from, when the input is a folder.
  const std::string& input_folder() const { return folder_; }

  // The next frame and its number in the input (0-based); false after the last one.
  // Throws tool_error when a frame cannot be read.
  virtual bool next(rgb_image& image, int& frame_number) = 0;
  // Stops reading early (after Ctrl-C or an error elsewhere).
  virtual void close() {}

 protected:
  int w_ = 0;
  int h_ = 0;
  long count_ = -1;
  bool count_is_estimate_ = false;
  std::string rate_ = "30";
  std::vector<std::string> files_;
  std::string folder_;
};

// Classifies input (folder, pattern with %d, .png file, or a video) and opens it. rate: the
// frame rate to use ("" for the video's own, 30 for images). Throws tool_error naming the
// input when it is missing, unreadable, not decodable or has frames above 2048 x 2048.
// The largest frame side a source accepts (MAX_FRAME_SIDE unless set).
void set_largest_frame_side(int side);

std::unique_ptr<frame_source> open_frame_source(const std::string& input, const ffmpeg_programs& programs,
                                                const frame_range& range, const std::string& rate,
                                                rgb_colour background = WHITE_PAPER);

// Frames held in memory, numbered from 0 (the demo's clip).
std::unique_ptr<frame_source> memory_frame_source(const std::vector<rgb_image>& frames, const std::string& rate);

