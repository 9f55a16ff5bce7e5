// The ffmpeg and ffprobe programs: where they are, what a video holds, which encoders exist.
#pragma once

#include <string>

struct ffmpeg_programs {
  std::string ffmpeg;   // empty when not available
  std::string ffprobe;  // empty when not available
  bool available() const { return !ffmpeg.empty(); }
};

// choice: a path to the ffmpeg program, "none" to work without it, or "" to search PATH
// (the environment variable FENUMIPO2_FFMPEG gives the choice when the option does not).
// Throws a usage error when the chosen path is not a program.
ffmpeg_programs find_ffmpeg(const std::string& choice);

struct video_info {
  int w = 0;
  int h = 0;
  std::string rate = "30";   // frames per second, as ffmpeg writes it ("30000/1001")
  long frame_count = -1;     // -1 when unknown
  bool count_is_estimate = false;
  bool has_alpha = false;    // the pixel format carries transparency
};

// False with a short reason in error when ffprobe cannot read a video stream from path.
bool probe_video(const ffmpeg_programs& programs, const std::string& path, video_info& info, std::string& error);

// A path as ffmpeg must be given it so that a colon or a leading dash in it means nothing.
std::string ffmpeg_file_url(const std::string& path);

bool has_encoder(const ffmpeg_programs& programs, const std::string& name);
