// Where frames go: a lossless video encoded by ffmpeg (FFV1 in .mkv, PNG in .mov, lossless
// H.264 in .mp4), a folder or numbered pattern of PNG images, or one PNG image. Nothing
// appears under a final name until it is complete.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/fenumipo2/ffmpeg.h"
#include "tools/fenumipo2/image.h"

class frame_sink {
 public:
  virtual ~frame_sink() = default;
  // Frames arrive in order with their numbers in the input. Throws tool_error.
  virtual void write(const rgb_image& image, int frame_number) = 0;
  // Completes the output under its final name(s). Throws tool_error.
  virtual void finish() = 0;
  // After Ctrl-C: keeps the frames written so far when they make a playable output, under
  // names that say so; returns where they are, or "" when nothing was kept.
  virtual std::string keep_partial() = 0;
  // After an error: removes everything this sink wrote.
  virtual void discard() = 0;
  // The output as the user named it (a file, or a pattern for a sequence).
  virtual std::string description() const = 0;
};

struct sink_request {
  std::string output;
  int w = 0;
  int h = 0;
  std::string rate = "30";
  long frame_count = -1;  // -1 when unknown
  // Files that must never be replaced, and the input folder (if any) that must not receive frames.
  std::vector<std::string> protected_files;
  std::string input_folder;
};

// Classifies the output (video by extension, pattern with %d, .png file, folder) and checks
// it against the inputs. Throws tool_error with exit status 2 for an unusable output name.
std::unique_ptr<frame_sink> open_frame_sink(const sink_request& request, const ffmpeg_programs& programs);
