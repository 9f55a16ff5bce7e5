#include "tools/fenumipo2/frame_source.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/subprocess.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

int largest_frame_side = MAX_FRAME_SIDE;

void check_frame_size(const std::string& path, int w, int h) {
  if (w > largest_frame_side || h > largest_frame_side)
    throw file_error(path, "frames of " + size_text(w, h) + " are larger than the filter's limit of " +
                               size_text(largest_frame_side, largest_frame_side));
}

std::string range_problem(const frame_range& range, long count) {
  return "--frames " + std::to_string(range.first) + ":" + (range.last < 0 ? "" : std::to_string(range.last)) +
         " starts after the last frame (the input has " + std::to_string(count) + " frame" +
         (count == 1 ? "" : "s") + ", 0 to " + std::to_string(count - 1) + ")";
}

class video_source : public frame_source {
 public:
  video_source(const ffmpeg_programs& programs, const std::string& path, const frame_range& range,
               const std::string& rate)
      : programs_(programs), path_(path), range_(range) {
    video_info info;
    std::string error;
    if (!probe_video(programs, path, info, error)) throw file_error(path, error);
    check_frame_size(path, info.w, info.h);
    w_ = info.w;
    h_ = info.h;
    rate_ = rate.empty() ? info.rate : rate;
    files_.push_back(path);
    if (info.frame_count >= 0) {
      if (range.first >= info.frame_count && !info.count_is_estimate)
        throw usage_error(range_problem(range, info.frame_count));
      long end = info.frame_count;
      if (range.last >= 0 && range.last + 1L < end) end = range.last + 1L;
      count_ = end > range.first ? end - range.first : 0;
      count_is_estimate_ = info.count_is_estimate;
    }
  }

  bool next(rgb_image& image, int& frame_number) override {
    if (finished_) return false;
    if (!decoder_.running()) start();
    image.resize(w_, h_);
    for (;;) {
      if (range_.last >= 0 && position_ > range_.last) {
        close();
        return false;
      }
      if (decoder_.read_up_to(image.rgb.data(), image.byte_count()) < image.byte_count()) {
        end_of_stream();
        return false;
      }
      frame_number = position_++;
      if (frame_number >= range_.first) {
        ++delivered_;
        return true;
      }
    }
  }

  void close() override {
    if (decoder_.running()) decoder_.stop();
    finished_ = true;
  }

 private:
  void start() {
    std::string error;
    if (!decoder_.start({programs_.ffmpeg, "-v", "error", "-nostdin", "-i", ffmpeg_file_url(path_), "-map",
                         "0:v:0", "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                        false, true, error))
      throw file_error(path_, error);
  }

  void end_of_stream() {
    finished_ = true;
    const int status = decoder_.wait();
    if (status != 0) {
      const std::string why = decoder_.error_text();
      throw file_error(path_, "ffmpeg cannot decode this video" + (why.empty() ? std::string() : " (" + why + ")"));
    }
    if (position_ == 0) throw file_error(path_, "ffmpeg decoded no frame from this video");
    if (delivered_ == 0) throw usage_error(range_problem(range_, position_));
  }

  ffmpeg_programs programs_;
  std::string path_;
  frame_range range_;
  child_process decoder_;
  int position_ = 0;
  long delivered_ = 0;
  bool finished_ = false;
};

// PNG images decoded by one ffmpeg process: the files' bytes go to its image2pipe demuxer
// from a thread of their own, the frames come back as rawvideo rgb24.
class png_list_source : public frame_source {
 public:
  png_list_source(const ffmpeg_programs& programs, std::vector<std::string> paths, const frame_range& range,
                  const std::string& rate, const std::string& folder)
      : programs_(programs) {
    files_ = std::move(paths);
    folder_ = folder;
    rate_ = rate.empty() ? "30" : rate;
    const long total = static_cast<long>(files_.size());
    if (range.first >= total) throw usage_error(range_problem(range, total));
    first_ = next_ = range.first;
    end_ = range.last >= 0 && range.last + 1L < total ? range.last + 1 : static_cast<int>(total);
    count_ = end_ - next_;
    // Every size is checked before any frame is rendered: ffmpeg would rescale a frame of
    // another size without a word.
    for (int n = first_; n < end_; ++n) {
      const std::string& path = files_[static_cast<std::size_t>(n)];
      int w = 0, h = 0;
      std::string error;
      if (!read_png_size(path, w, h, error)) throw file_error(path, error);
      if (n == first_) {
        check_frame_size(path, w, h);
        w_ = w;
        h_ = h;
      } else if (w != w_ || h != h_) {
        throw file_error(path, "the image is " + size_text(w, h) + " but the first frame is " + size_text(w_, h_));
      }
    }
    if (!programs_.available())
      throw file_error(files_[static_cast<std::size_t>(first_)],
                       "reading PNG images needs the ffmpeg program, which was not found");
  }

  ~png_list_source() override { close(); }

  bool next(rgb_image& image, int& frame_number) override {
    if (next_ >= end_) {
      close();
      return false;
    }
    if (!decoder_.running()) start();
    image.resize(w_, h_);
    if (decoder_.read_up_to(image.rgb.data(), image.byte_count()) < image.byte_count()) {
      const std::string why = decoder_.error_text();
      close();
      throw_for_undecodable_file(why);
    }
    frame_number = next_++;
    return true;
  }

  void close() override {
    if (decoder_.running()) decoder_.stop();
    if (feeder_.joinable()) feeder_.join();
  }

 private:
  void start() {
    std::string error;
    if (!decoder_.start({programs_.ffmpeg, "-v", "error", "-xerror", "-nostdin", "-f", "image2pipe", "-c:v", "png",
                         "-framerate", rate_, "-i", "-", "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt",
                         "rgb24", "-"},
                        true, true, error))
      throw file_error(files_[static_cast<std::size_t>(next_)], error);
    const int fd = decoder_.release_input();
    std::vector<std::string> files(files_.begin() + next_, files_.begin() + end_);
    feeder_ = std::thread([fd, files] { feed_files(fd, files); });
  }

  // The decoder may stop a few images after the one it could not read: they are tried one
  // by one to name the right file.
  [[noreturn]] void throw_for_undecodable_file(const std::string& why) {
    for (int n = next_; n < end_; ++n) {
      const std::string& path = files_[static_cast<std::size_t>(n)];
      child_process single;
      std::string error;
      rgb_image scratch;
      scratch.resize(w_, h_);
      if (!single.start({programs_.ffmpeg, "-v", "error", "-xerror", "-nostdin", "-f", "image2", "-pattern_type",
                         "none", "-i", ffmpeg_file_url(path), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
                         "-"},
                        false, true, error))
        throw file_error(path, error);
      const std::size_t got = single.read_up_to(scratch.rgb.data(), scratch.byte_count());
      if (single.wait() != 0 || got != scratch.byte_count()) {
        const std::string reason = single.error_text();
        throw file_error(path, "ffmpeg cannot decode this image" + (reason.empty() ? std::string() : " (" + reason + ")"));
      }
    }
    throw file_error(files_[static_cast<std::size_t>(next_)],
                     "ffmpeg stopped decoding the images here" + (why.empty() ? std::string() : " (" + why + ")"));
  }

  static void feed_files(int fd, const std::vector<std::string>& files) {
    // A decoder that stops early makes the writes fail with EPIPE instead of a signal.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    std::vector<char> buffer(1 << 16);
    for (const std::string& path : files) {
      std::FILE* f = std::fopen(path.c_str(), "rb");
      if (f == nullptr) break;
      bool ok = true;
      for (std::size_t n; ok && (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) {
        for (std::size_t done = 0; ok && done < n;) {
          const ssize_t w = ::write(fd, buffer.data() + done, n - done);
          if (w < 0 && errno == EINTR) continue;
          ok = w > 0;
          done += ok ? static_cast<std::size_t>(w) : 0;
        }
      }
      std::fclose(f);
      if (!ok) break;
    }
    ::close(fd);
  }

  ffmpeg_programs programs_;
  child_process decoder_;
  std::thread feeder_;
  int first_ = 0;
  int next_ = 0;
  int end_ = 0;
};

class memory_source : public frame_source {
 public:
  memory_source(const std::vector<rgb_image>& frames, const std::string& rate) : frames_(frames) {
    w_ = frames.empty() ? 0 : frames[0].w;
    h_ = frames.empty() ? 0 : frames[0].h;
    count_ = static_cast<long>(frames.size());
    rate_ = rate;
  }
  bool next(rgb_image& image, int& frame_number) override {
    if (next_ >= frames_.size()) return false;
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
  for (; is_regular_file(frame_file_name(pattern, n)); ++n) files.push_back(frame_file_name(pattern, n));
  return files;
}

}  // namespace

bool read_png_size(const std::string& path, int& w, int& h, std::string& error) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static const unsigned char end_chunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  unsigned char head[24];
  unsigned char tail[12] = {};
  const std::size_t got = std::fread(head, 1, sizeof(head), f);
  const bool has_tail = std::fseek(f, -12, SEEK_END) == 0 && std::fread(tail, 1, sizeof(tail), f) == sizeof(tail);
  std::fclose(f);
  if (got < sizeof(head) || std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    error = "not a PNG image";
    return false;
  }
  // A file cut short would let the decoder run into the next image of the sequence.
  if (!has_tail || std::memcmp(tail, end_chunk, sizeof(tail)) != 0) {
    error = "the PNG image is cut short (it does not end with IEND)";
    return false;
  }
  auto be32 = [&](int at) {
    return (static_cast<unsigned long>(head[at]) << 24) | (static_cast<unsigned long>(head[at + 1]) << 16) |
           (static_cast<unsigned long>(head[at + 2]) << 8) | static_cast<unsigned long>(head[at + 3]);
  };
  const unsigned long width = be32(16), height = be32(20);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    error = "the PNG header gives no valid size";
    return false;
  }
  w = static_cast<int>(width);
  h = static_cast<int>(height);
  return true;
}

void set_largest_frame_side(int side) { largest_frame_side = side; }

std::unique_ptr<frame_source> open_frame_source(const std::string& input, const ffmpeg_programs& programs,
                                                const frame_range& range, const std::string& rate) {
  if (is_directory(input)) {
    std::vector<std::string> files = png_files_in(input);
    if (files.empty()) throw file_error(input, "the folder holds no PNG images");
    return std::make_unique<png_list_source>(programs, std::move(files), range, rate, input);
  }
  if (!path_exists(input) && looks_like_pattern(input)) {
    frame_pattern pattern;
    std::string error;
    if (!parse_frame_pattern(input, pattern, error)) throw file_error(input, error);
    std::vector<std::string> files = pattern_files(pattern);
    if (files.empty()) throw file_error(input, "no image matches this pattern (tried the numbers 0 to 4 first)");
    return std::make_unique<png_list_source>(programs, std::move(files), range, rate, "");
  }
  const std::string problem = open_problem(input);
  if (!problem.empty()) throw file_error(input, problem);
  if (lower_extension(input) == ".png")
    return std::make_unique<png_list_source>(programs, std::vector<std::string>{input}, range, rate, "");
  if (!programs.available()) throw file_error(input, "reading a video needs the ffmpeg program, which was not found");
  return std::make_unique<video_source>(programs, input, range, rate);
}

std::unique_ptr<frame_source> memory_frame_source(const std::vector<rgb_image>& frames, const std::string& rate) {
  return std::make_unique<memory_source>(frames, rate);
}
