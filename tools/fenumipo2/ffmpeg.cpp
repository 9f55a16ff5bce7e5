/*
 * Finds the ffmpeg and ffprobe programs and runs them to learn what a video holds and which
 * encoders are built in. find_ffmpeg comes first: its result is handed to the other calls, and an
 * empty path in it means that program is not there. probe_video runs ffprobe and turns its
 * key=value lines into a video_info, while has_encoder runs ffmpeg and searches the list it
 * prints. Nothing is kept between calls, so asking again starts a new process.
 */
#include "tools/fenumipo2/ffmpeg.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/subprocess.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

std::string find_in_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current directory. The regular file test is needed
    // besides access(), which also succeeds on a directory that may be entered.
    const std::string candidate = join_path(dir.empty() ? "." : dir, program);
    if (access(candidate.c_str(), X_OK) == 0 && is_regular_file(candidate)) return candidate;
  }
  return "";
}

// Takes "30000/1001" as 30000 / 1001 = 29.97 and "25" as 25 / 1. The "0/0" of an unknown rate and
// an empty string fail, and fps is then left as it was.
bool parse_rate(const std::string& text, double& fps) {
  const std::size_t slash = text.find('/');
  const double num = std::atof(text.substr(0, slash).c_str());
  const double den = slash == std::string::npos ? 1.0 : std::atof(text.substr(slash + 1).c_str());
  if (num <= 0 || den <= 0) return false;
  fps = num / den;
  return true;
}

// ffmpeg's pixel formats that carry an alpha channel, by their names (palettes may too).
bool pixel_format_has_alpha(const std::string& format) {
  // These must open the name: "ya" takes ya8 but not yuv420p, and "gbrap" takes gbrap10le but not
  // gbrp.
  for (const char* prefix : {"yuva", "gbrap", "ya"})
    if (format.rfind(prefix, 0) == 0) return true;
  for (const char* part : {"rgba", "bgra", "argb", "abgr", "ayuv", "vuya", "uyva"})
    if (format.find(part) != std::string::npos) return true;
  return format == "pal8";
}

}  // namespace

std::string ffmpeg_file_url(const std::string& path) { return "file:" + path; }

ffmpeg_programs find_ffmpeg(const std::string& choice) {
  std::string wanted = choice;
  if (wanted.empty()) {
    const char* env = std::getenv("FENUMIPO2_FFMPEG");
    if (env != nullptr) wanted = env;
  }
  ffmpeg_programs programs;
  if (wanted == "none") return programs;
  if (wanted.empty()) {
    programs.ffmpeg = find_in_path("ffmpeg");
    programs.ffprobe = find_in_path("ffprobe");
  } else if (access(wanted.c_str(), X_OK) == 0 && is_regular_file(wanted)) {
    // An ffmpeg given by path is paired with the ffprobe in its own folder if there is one, else
    // with the one in PATH. When neither exists the field stays empty and probe_video reports it.
    programs.ffmpeg = wanted;
    const std::string beside = join_path(directory_of(wanted), "ffprobe");
    programs.ffprobe = access(beside.c_str(), X_OK) == 0 ? beside : find_in_path("ffprobe");
  } else {
    throw usage_error(wanted + ": not a program that can be run (give the ffmpeg program, or 'none')");
  }
  return programs;
}

bool probe_video(const ffmpeg_programs& programs, const std::string& path, video_info& info, std::string& error) {
  if (programs.ffprobe.empty()) {
    error = "reading a video needs the ffprobe program, which was not found";
    return false;
  }
  std::string output;
  if (!run_for_output({programs.ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                       "stream=width,height,pix_fmt,avg_frame_rate,r_frame_rate,nb_frames:stream_side_data=rotation:"
                       "format=duration",
                       "-of", "default=noprint_wrappers=1", ffmpeg_file_url(path)},
                      output, error)) {
    error = "ffmpeg cannot read this file (" + error + ")";
    return false;
  }
  std::istringstream lines(output);
  std::string line, avg_rate, real_rate, frames, duration;
  int rotation = 0;
  bool has_stream = false;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "width") {
      info.w = std::atoi(value.c_str());
      has_stream = true;
    } else if (key == "height") {
      info.h = std::atoi(value.c_str());
    } else if (key == "pix_fmt") {
      info.has_alpha = pixel_format_has_alpha(value);
    } else if (key == "avg_frame_rate") {
      avg_rate = value;
    } else if (key == "r_frame_rate") {
      real_rate = value;
    } else if (key == "nb_frames") {
      frames = value;
    } else if (key == "duration") {
      duration = value;
    } else if (key == "rotation") {
      // The sign does not matter later: -90 and 270 both leave 90 after % 180 and swap the sides,
      // while 180 leaves 0 and does not.
      rotation = std::atoi(value.c_str());
    }
  }
  // atoi gives 0 for text that is not a number, so an unreadable size is refused here too.
  if (!has_stream || info.w <= 0 || info.h <= 0) {
    error = "holds no video that ffmpeg can decode";
    return false;
  }
  // ffmpeg turns the picture upright while decoding.
  if (std::abs(rotation) % 180 == 90) std::swap(info.w, info.h);
  // When neither rate parses, info.rate keeps its default and fps stays 0, which also rules out
  // the estimate below.
  double fps = 0;
  if (parse_rate(avg_rate, fps)) {
    info.rate = avg_rate;
  } else if (parse_rate(real_rate, fps)) {
    info.rate = real_rate;
  }
  if (!frames.empty() && frames != "N/A" && std::atol(frames.c_str()) > 0) {
    info.frame_count = std::atol(frames.c_str());
  } else if (fps > 0 && std::atof(duration.c_str()) > 0) {
    // For example 10.01 seconds at 30000/1001 give 300 frames. The flag tells callers not to
    // refuse a frame number on the strength of this count.
    info.frame_count = std::lround(std::atof(duration.c_str()) * fps);
    info.count_is_estimate = true;
  }
  return true;
}

bool has_encoder(const ffmpeg_programs& programs, const std::string& name) {
  if (!programs.available()) return false;
  std::string output, error;
  if (!run_for_output({programs.ffmpeg, "-hide_banner", "-encoders"}, output, error)) return false;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string flags, encoder;
    // The name is the second word of a line, after the flags. Whole words are compared, so libx264
    // does not pass for libx264rgb.
    if (words >> flags >> encoder && encoder == name) return true;
  }
  return false;
}
