/*
 * Delivers frames one at a time from a video, a list of PNG images or memory, together with their
 * numbers in the input. open_frame_source looks at the path to choose the reader, and the
 * constructors check sizes and work out how many frames the range gives. A video is decoded by an
 * ffmpeg process from its beginning and frames before the range are dropped, while an image list
 * jumps straight to its first index. The size limit is shared by the readers of files and must be
 * set before a source is opened.
 */
#include "tools/fenumipo2/frame_source.h"

#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/png_file.h"
#include "tools/fenumipo2/subprocess.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Not a constant, because set_largest_frame_side replaces it when another limit applies.
int largest_frame_side = MAX_FRAME_SIDE;

void check_frame_size(const std::string& path, int w, int h) {
  if (w > largest_frame_side || h > largest_frame_side)
    throw file_error(path, "frames of " + size_text(w, h) + " are larger than the filter's limit of " +
                               size_text(largest_frame_side, largest_frame_side));
}

// With 5 frames and a range from 10 to the end it reads "--frames 10: starts after the last frame
// (the input has 5 frames, 0 to 4)". A negative last means an open end.
std::string range_problem(const frame_range& range, long count) {
  return "--frames " + std::to_string(range.first) + ":" + (range.last < 0 ? "" : std::to_string(range.last)) +
         " starts after the last frame (the input has " + std::to_string(count) + " frame" +
         (count == 1 ? "" : "s") + ", 0 to " + std::to_string(count - 1) + ")";
}

class video_source : public frame_source {
 public:
  video_source(const ffmpeg_programs& programs, const std::string& path, const frame_range& range,
               const std::string& rate, rgb_colour background)
      : programs_(programs), path_(path), range_(range), background_(background) {
    video_info info;
    std::string error;
    if (!probe_video(programs, path, info, error)) throw file_error(path, error);
    check_frame_size(path, info.w, info.h);
    w_ = info.w;
    h_ = info.h;
    has_alpha_ = info.has_alpha;
    rate_ = rate.empty() ? info.rate : rate;
    files_.push_back(path);
    if (info.frame_count >= 0) {
      // An estimated count may be too low, so it does not refuse the range; end_of_stream does so
      // later with the number of frames really decoded.
      if (range.first >= info.frame_count && !info.count_is_estimate)
        throw usage_error(range_problem(range, info.frame_count));
      long end = info.frame_count;
      // range.last is included, so the end is one past it: 100 frames with the range 10 to 19 give
      // end = 20 and count_ = 10. 1L makes the addition in long.
      if (range.last >= 0 && range.last + 1L < end) end = range.last + 1L;
      count_ = end > range.first ? end - range.first : 0;
      count_is_estimate_ = info.count_is_estimate;
    }
  }

  bool next(rgb_image& image, int& frame_number) override {
    if (finished_) return false;
    if (!decoder_.running()) start();
    image.resize(w_, h_);
    // Reads on until a frame lies in the range. For 2 to 3, frames 0 and 1 are decoded and
    // dropped, 2 and 3 are returned, and the next call finds position_ at 4 and stops the decoder
    // without reading the rest.
    for (;;) {
      if (range_.last >= 0 && position_ > range_.last) {
        close();
        return false;
      }
      if (!read_frame(image)) {
        end_of_stream();
        return false;
      }
      // Dropped frames are counted too, so the number is the frame's place in the whole video and
      // not in the range.
      frame_number = position_++;
      if (frame_number >= range_.first) {
        ++delivered_;
        return true;
      }
    }
  }

  // Stops a decoder that may still have frames to send, and makes later calls of next return false
  // instead of starting it again.
  void close() override {
    if (decoder_.running()) decoder_.stop();
    finished_ = true;
  }

 private:
  void start() {
    std::string error;
    // passthrough keeps ffmpeg from repeating or leaving out frames to hold a steady rate, which
    // would shift the frame numbers. Alpha is requested when the pixel format has it, so that the
    // background can be blended in here.
    if (!decoder_.start({programs_.ffmpeg, "-v", "error", "-nostdin", "-i", ffmpeg_file_url(path_), "-map",
                         "0:v:0", "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", has_alpha_ ? "rgba" : "rgb24",
                         "-"},
                        false, true, error))
      throw file_error(path_, error);
  }

  bool read_frame(rgb_image& image) {
    if (!has_alpha_) return decoder_.read_up_to(image.rgb.data(), image.byte_count()) == image.byte_count();
    // Four bytes a pixel instead of three: 921600 bytes of RGB need 1228800 of RGBA. The buffer is
    // kept for the next frame.
    rgba_.resize(image.byte_count() / 3 * 4);
    // Fewer bytes than a full frame mean the stream has ended; an incomplete last frame is not
    // delivered.
    if (decoder_.read_up_to(rgba_.data(), rgba_.size()) < rgba_.size()) return false;
    composite_on_background(rgba_.data(), rgba_.size() / 4, background_, image.rgb.data());
    return true;
  }

  void end_of_stream() {
    finished_ = true;
    // A decoder that failed and one that reached the end both look like a short read, and the exit
    // status tells them apart.
    const int status = decoder_.wait();
    if (status != 0) {
      const std::string why = decoder_.error_text();
      throw file_error(path_, "ffmpeg cannot decode this video" + (why.empty() ? std::string() : " (" + why + ")"));
    }
    if (position_ == 0) throw file_error(path_, "ffmpeg decoded no frame from this video");
    // Frames were decoded but none lay in the range. position_ is now the true number of frames,
    // so the message is right even where the count was an estimate.
    if (delivered_ == 0) throw usage_error(range_problem(range_, position_));
  }

  ffmpeg_programs programs_;
  std::string path_;
  frame_range range_;
  rgb_colour background_;
  bool has_alpha_ = false;
  std::vector<unsigned char> rgba_;
  child_process decoder_;
  int position_ = 0;
  long delivered_ = 0;
  bool finished_ = false;
};

// PNG images read one by one with libpng.
class png_list_source : public frame_source {
 public:
  png_list_source(std::vector<std::string> paths, const frame_range& range, const std::string& rate,
                  const std::string& folder, rgb_colour background)
      : background_(background) {
    files_ = std::move(paths);
    folder_ = folder;
    rate_ = rate.empty() ? "30" : rate;
    const long total = static_cast<long>(files_.size());
    if (range.first >= total) throw usage_error(range_problem(range, total));
    next_ = range.first;
    // end_ is one past the last index and held to the list: 10 images with the range 8 to 20 give
    // next_ = 8, end_ = 10 and 2 frames.
    end_ = range.last >= 0 && range.last + 1L < total ? range.last + 1 : static_cast<int>(total);
    count_ = end_ - next_;
    // Every size is checked before any frame is rendered.
    for (int n = next_; n < end_; ++n) {
      const std::string& path = files_[static_cast<std::size_t>(n)];
      int w = 0, h = 0;
      std::string error;
      if (!read_png_size(path, w, h, error)) throw file_error(path, error);
      // The first image of the range sets the size that the others must have, so the limit needs
      // testing just once.
      if (n == next_) {
        check_frame_size(path, w, h);
        w_ = w;
        h_ = h;
      } else {
        check_same_size(path, w, h);
      }
    }
  }

  bool next(rgb_image& image, int& frame_number) override {
    if (next_ >= end_) return false;
    const std::string& path = files_[static_cast<std::size_t>(next_)];
    std::string error;
    if (!read_png_file(path, image, background_, error, largest_frame_side)) throw file_error(path, error);
    // The file may have been replaced since its size was checked.
    check_same_size(path, image.w, image.h);
    // The number is the index in the list, not the one in the file name: for a pattern whose
    // images start at 3, that image is frame 0.
    frame_number = next_++;
    return true;
  }

 private:
  void check_same_size(const std::string& path, int w, int h) const {
    if (w != w_ || h != h_)
      throw file_error(path, "the image is " + size_text(w, h) + " but the first frame is " + size_text(w_, h_));
  }

  rgb_colour background_;
  int next_ = 0;
  int end_ = 0;
};

class memory_source : public frame_source {
 public:
  // Keeps a reference and not a copy, so the caller's vector must outlive this source. An empty
  // vector gives a size of 0x0 and no frames.
  memory_source(const std::vector<rgb_image>& frames, const std::string& rate) : frames_(frames) {
    w_ = frames.empty() ? 0 : frames[0].w;
    h_ = frames.empty() ? 0 : frames[0].h;
    count_ = static_cast<long>(frames.size());
    rate_ = rate;
  }
  bool next(rgb_image& image, int& frame_number) override {
    if (next_ >= frames_.size()) return false;
    // Copied, so changes made to the delivered image do not reach the stored frame.
    image = frames_[next_];
    frame_number = static_cast<int>(next_++);
    return true;
  }

 private:
  const std::vector<rgb_image>& frames_;
  std::size_t next_ = 0;
};

// The files of a numbered pattern, from the first number 0 to 4 that exists up to the first gap.
std::vector<std::string> pattern_files(const frame_pattern& pattern) {
  std::vector<std::string> files;
  int n = 0;
  while (n < 5 && !is_regular_file(frame_file_name(pattern, n))) ++n;
  // If 1, 2 and 4 exist, the list holds 1 and 2, as the missing 3 ends it.
  for (; is_regular_file(frame_file_name(pattern, n)); ++n) files.push_back(frame_file_name(pattern, n));
  return files;
}

}  // namespace

void set_largest_frame_side(int side) { largest_frame_side = side; }

std::unique_ptr<frame_source> open_frame_source(const std::string& input, const ffmpeg_programs& programs,
                                                const frame_range& range, const std::string& rate,
                                                rgb_colour background) {
  if (is_directory(input)) {
    std::vector<std::string> files = png_files_in(input);
    if (files.empty()) throw file_error(input, "the folder holds no PNG images");
    return std::make_unique<png_list_source>(std::move(files), range, rate, input, background);
  }
  // A file whose real name looks like a pattern exists as a path and is therefore opened as a
  // file.
  if (!path_exists(input) && looks_like_pattern(input)) {
    frame_pattern pattern;
    std::string error;
    if (!parse_frame_pattern(input, pattern, error)) throw file_error(input, error);
    std::vector<std::string> files = pattern_files(pattern);
    if (files.empty()) throw file_error(input, "no image matches this pattern (tried the numbers 0 to 4 first)");
    return std::make_unique<png_list_source>(std::move(files), range, rate, "", background);
  }
  const std::string problem = open_problem(input);
  if (!problem.empty()) throw file_error(input, problem);
  // A single image is a list of one, so a range that starts above 0 is refused there.
  if (lower_extension(input) == ".png")
    return std::make_unique<png_list_source>(std::vector<std::string>{input}, range, rate, "", background);
  // This asks for ffmpeg alone; a missing ffprobe is reported when the video is probed.
  if (!programs.available()) throw file_error(input, "reading a video needs the ffmpeg program, which was not found");
  return std::make_unique<video_source>(programs, input, range, rate, background);
}

std::unique_ptr<frame_source> memory_frame_source(const std::vector<rgb_image>& frames, const std::string& rate) {
  return std::make_unique<memory_source>(frames, rate);
}
