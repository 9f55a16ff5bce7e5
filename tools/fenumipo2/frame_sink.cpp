/*
 * Picks a writer by the output's name and passes frames to ffmpeg as raw RGB through a pipe, or to
 * the built-in PNG writer when images are wanted and ffmpeg is not there. open_frame_sink settles
 * the kind of output and refuses names that would hit an input, before a process starts or a file
 * is made. The video and sequence sinks start their encoder at the first frame and see its exit
 * status in finish, whereas the single image is complete when write returns. On failure a sink
 * cleans up first and then throws.
 */
#include "tools/fenumipo2/frame_sink.h"

#include <cstdio>

#include "tools/fenumipo2/interrupt.h"
#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/png_file.h"
#include "tools/fenumipo2/subprocess.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

// Raw video has no header, so size, pixel format and rate must be told to ffmpeg. It cuts the
// stream by size alone: at 640x480 a frame is 640 * 480 * 3 = 921600 bytes, and an image of
// another size would shift all that follow. -nostdin keeps ffmpeg from reading the piped pixels as
// key commands.
std::vector<std::string> raw_input_arguments(const std::string& ffmpeg, int w, int h, const std::string& rate) {
  return {ffmpeg, "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
          std::to_string(w) + "x" + std::to_string(h), "-framerate", rate, "-i", "-"};
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Encodes into a temporary file that finish renames to the output. temp_ is non-empty just while
// such a file may exist, and discard relies on that.
class video_sink : public frame_sink {
 public:
  video_sink(const ffmpeg_programs& programs, const sink_request& request, std::vector<std::string> codec)
      : programs_(programs), request_(request), codec_(std::move(codec)) {}

  // After finish or keep_partial temp_ is empty, so this leaves the finished video alone; after an
  // exception it removes the unfinished one.
  ~video_sink() override { discard(); }

  void write(const rgb_image& image, int) override {
    if (!encoder_.running()) start();
    if (!encoder_.write_all(image.rgb.data(), image.byte_count())) fail("ffmpeg stopped taking frames");
    ++frames_;
  }

  void finish() override {
    // With no frame written there is neither a process nor a temporary name yet, and the steps
    // below need both.
    if (!encoder_.running()) start();
    // The exit status must be known before the rename, or a broken file could take the output's
    // name.
    if (encoder_.wait() != 0) fail("ffmpeg could not write the video");
    if (std::rename(temp_.c_str(), request_.output.c_str()) != 0) fail("cannot rename the finished video into place");
    // The name now belongs to no file, so it is taken off the list and cleared to keep discard
    // from acting on it.
    forget_temporary_file(temp_);
    temp_.clear();
  }

  std::string keep_partial() override {
    // Without a single frame there is nothing playable to keep.
    if (!encoder_.running() || frames_ == 0) {
      discard();
      return "";
    }
    const std::string partial = partial_name_of(request_.output);
    // The encoder has to end properly for the file to be complete, so it is waited for here and
    // not stopped as in discard. If it fails, or the rename does, nothing is kept.
    if (encoder_.wait() != 0 || std::rename(temp_.c_str(), partial.c_str()) != 0) {
      discard();
      return "";
    }
    forget_temporary_file(temp_);
    temp_.clear();
    return partial;
  }

  // May be called repeatedly: the second time no encoder runs and temp_ is empty.
  void discard() override {
    if (encoder_.running()) encoder_.stop();
    if (!temp_.empty()) {
      std::remove(temp_.c_str());
      forget_temporary_file(temp_);
      temp_.clear();
    }
  }

  std::string description() const override { return request_.output; }

 private:
  void start() {
    std::string error;
    if (!make_directories(directory_of(request_.output), error)) throw tool_error(error);
    temp_ = temporary_name_beside(request_.output);
    // Registered before ffmpeg starts, so there is no moment at which the file exists unlisted.
    register_temporary_file(temp_);
    std::vector<std::string> args = raw_input_arguments(programs_.ffmpeg, request_.w, request_.h, request_.rate);
    append(args, codec_);
    args.push_back(ffmpeg_file_url(temp_));
    if (!encoder_.start(args, true, false, error)) fail(error);
  }

  [[noreturn]] void fail(const std::string& what) {
    // The encoder's message is fetched before discard stops the process, then added to the error
    // in brackets.
    const std::string why = encoder_.error_text();
    discard();
    throw file_error(request_.output, what + (why.empty() ? std::string() : " (" + why + ")"));
  }

  ffmpeg_programs programs_;
  sink_request request_;
  std::vector<std::string> codec_;
  child_process encoder_;
  std::string temp_;
  long frames_ = 0;
};

// A numbered PNG sequence. With ffmpeg the images are compressed and written by its image2
// muxer, each under a temporary name first; without it the built-in writer does the same.
class png_sequence_sink : public frame_sink {
 public:
  png_sequence_sink(const ffmpeg_programs& programs, const sink_request& request, const frame_pattern& pattern)
      : programs_(programs), request_(request), pattern_(pattern) {}

  // Unlike the video sink this leaves the images on disk, since each of them is a finished file;
  // removing them takes a call to discard.
  ~png_sequence_sink() override {
    if (encoder_.running()) encoder_.stop();
  }

  void write(const rgb_image& image, int frame_number) override {
    // first_ is -1 until a frame arrives. It gives ffmpeg its start number, and together with
    // last_ it tells discard and description which files are meant.
    if (first_ < 0) {
      first_ = frame_number;
      std::string error;
      if (!make_directories(directory_of(frame_file_name(pattern_, 0)), error)) throw tool_error(error);
    }
    last_ = frame_number;
    if (!programs_.available()) {
      std::string error;
      if (!write_png_file(frame_file_name(pattern_, frame_number), image, error)) throw tool_error(error);
      return;
    }
    if (!encoder_.running()) start();
    if (!encoder_.write_all(image.rgb.data(), image.byte_count())) fail("ffmpeg stopped taking frames");
  }

  void finish() override {
    if (encoder_.running() && encoder_.wait() != 0) fail("ffmpeg could not write the images");
  }

  std::string keep_partial() override {
    if (first_ < 0) return "";
    // The images already have their final names, so there is nothing to rename; the encoder just
    // has to finish those it was given.
    if (encoder_.running() && encoder_.wait() != 0) {
      discard();
      return "";
    }
    return description();
  }

  void discard() override {
    if (encoder_.running()) encoder_.stop();
    // Goes through the numbers from first_ to last_. Some may have no file yet, and remove simply
    // fails for those. Resetting first_ makes a second call do nothing.
    for (int n = first_; first_ >= 0 && n <= last_; ++n) std::remove(frame_file_name(pattern_, n).c_str());
    first_ = -1;
  }

  std::string description() const override {
    if (first_ < 0) return pattern_text(pattern_);
    // Frames 3 to 7 of out/%06d.png read "out/000003.png to 000007.png"; the folder is not
    // repeated.
    if (first_ == last_) return frame_file_name(pattern_, first_);
    return frame_file_name(pattern_, first_) + " to " + file_name_of(frame_file_name(pattern_, last_));
  }

 private:
  void start() {
    std::vector<std::string> args = raw_input_arguments(programs_.ffmpeg, request_.w, request_.h, request_.rate);
    // ffmpeg does the numbering itself, counting up from first_, so names match frame numbers as
    // long as frames arrive without gaps: starting at 10, the third image is number 12.
    append(args, {"-c:v", "png", "-pix_fmt", "rgb24", "-f", "image2", "-atomic_writing", "1", "-start_number",
                  std::to_string(first_), ffmpeg_file_url(pattern_text(pattern_))});
    std::string error;
    if (!encoder_.start(args, true, false, error)) fail(error);
  }

  [[noreturn]] void fail(const std::string& what) {
    const std::string why = encoder_.error_text();
    // discard resets first_, so the description in the error below is the pattern and not a range
    // of files.
    discard();
    throw file_error(description(), what + (why.empty() ? std::string() : " (" + why + ")"));
  }

  ffmpeg_programs programs_;
  sink_request request_;
  frame_pattern pattern_;
  child_process encoder_;
  int first_ = -1;
  int last_ = -1;
};

class single_png_sink : public frame_sink {
 public:
  single_png_sink(const ffmpeg_programs& programs, const sink_request& request)
      : programs_(programs), request_(request) {}

  void write(const rgb_image& image, int) override {
    // Catches a second frame when the frame count was unknown at opening and open_frame_sink could
    // not refuse it.
    if (written_)
      throw file_error(request_.output,
                       "one PNG image holds one frame: give a folder or a pattern such as out/%06d.png");
    written_ = true;
    std::string error;
    if (!make_directories(directory_of(request_.output), error)) throw tool_error(error);
    if (!programs_.available()) {
      if (!write_png_file(request_.output, image, error)) throw tool_error(error);
      return;
    }
    const std::string temp = temporary_name_beside(request_.output);
    child_process encoder;
    // The size is taken from the image itself, not from the request.
    std::vector<std::string> args = raw_input_arguments(programs_.ffmpeg, image.w, image.h, request_.rate);
    append(args, {"-frames:v", "1", "-c:v", "png", "-pix_fmt", "rgb24", "-f", "image2", "-update", "1",
                  ffmpeg_file_url(temp)});
    register_temporary_file(temp);
    // Each step runs only if the one before succeeded, so the rename happens after ffmpeg has
    // taken the whole frame and exited with 0.
    const bool ok = encoder.start(args, true, false, error) && encoder.write_all(image.rgb.data(), image.byte_count()) &&
                    encoder.wait() == 0 && std::rename(temp.c_str(), request_.output.c_str()) == 0;
    forget_temporary_file(temp);
    if (!ok) {
      std::remove(temp.c_str());
      // error is filled when the process could not be started; for later failures the encoder's
      // own message is used.
      const std::string why = error.empty() ? encoder.error_text() : error;
      throw file_error(request_.output, "cannot write the image" + (why.empty() ? std::string() : " (" + why + ")"));
    }
  }

  // Nothing is left to do, as write has already put the image under its final name.
  void finish() override {}
  std::string keep_partial() override { return written_ ? request_.output : ""; }
  void discard() override {
    if (written_) std::remove(request_.output.c_str());
    written_ = false;
  }
  std::string description() const override { return request_.output; }

 private:
  ffmpeg_programs programs_;
  sink_request request_;
  bool written_ = false;
};

void refuse_input_as_output(const sink_request& request, const std::string& output) {
  for (const std::string& input : request.protected_files)
    if (same_file(input, output))
      throw usage_error(output + ": this is an input (" + input + "); choose another output name");
}

// Checks the folder as a whole and then the single names: with in/000004.png protected, the
// pattern in/%06d.png is refused before a frame is written.
void refuse_pattern_over_inputs(const sink_request& request, const frame_pattern& pattern) {
  const std::string folder = directory_of(frame_file_name(pattern, 0));
  if (!request.input_folder.empty() && same_file(folder, request.input_folder))
    throw usage_error(request.output + ": writes into the input folder " + request.input_folder +
                      "; choose another folder");
  for (const std::string& input : request.protected_files)
    if (pattern_produces(pattern, input))
      throw usage_error(request.output + ": would replace the input " + input + "; choose another output name");
}

// Expects .mkv, .mov or .mp4; the last is what remains after the two tests. The container is named
// with -f, so it does not depend on how the temporary file is called.
std::vector<std::string> video_codec_for(const std::string& output, const std::string& ext,
                                         const ffmpeg_programs& programs) {
  // bgr0 holds the same 8 bits per colour as rgb24 plus an unused byte, so nothing is lost.
  if (ext == ".mkv") return {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-f", "matroska"};
  if (ext == ".mov") return {"-c:v", "png", "-pix_fmt", "rgb24", "-f", "mov"};
  if (!has_encoder(programs, "libx264rgb"))
    throw usage_error(output + ": this ffmpeg has no lossless H.264 encoder (libx264); write .mkv or .mov instead");
  // The RGB variant of the encoder avoids a conversion to YUV, which would change colours even
  // with -qp 0.
  return {"-c:v", "libx264rgb", "-qp", "0", "-preset", "medium", "-pix_fmt", "rgb24", "-f", "mp4"};
}

}  // namespace

std::unique_ptr<frame_sink> open_frame_sink(const sink_request& request, const ffmpeg_programs& programs) {
  const std::string& output = request.output;
  if (output.empty()) throw usage_error("no output given (-o OUTPUT)");
  const std::string ext = lower_extension(output);
  // "out" and "out/" mean a folder even if it does not exist yet, while "out/%04d" counts as a
  // pattern and is refused below for its missing .png. back() is valid because an empty name was
  // refused above.
  const bool folder = is_directory(output) || output.back() == '/' || (ext.empty() && !looks_like_pattern(output));

  if (ext == ".mkv" || ext == ".mov" || ext == ".mp4") {
    if (!programs.available())
      throw usage_error(output + ": writing a video needs the ffmpeg program, which was not found; give a folder "
                                 "to write PNG images");
    // Video extensions are tested before folders, so an existing folder called clip.mkv ends here.
    if (is_directory(output)) throw usage_error(output + ": is a folder");
    refuse_input_as_output(request, output);
    return std::make_unique<video_sink>(programs, request, video_codec_for(output, ext, programs));
  }
  if (folder || looks_like_pattern(output)) {
    if (!folder && ext != ".png")
      throw usage_error(output + ": frames are written as PNG images, so the pattern must end in .png");
    frame_pattern pattern;
    std::string error;
    const std::string text = folder ? join_path(output, "%06d.png") : output;
    if (!parse_frame_pattern(text, pattern, error)) throw usage_error(output + ": " + error);
    refuse_pattern_over_inputs(request, pattern);
    return std::make_unique<png_sequence_sink>(programs, request, pattern);
  }
  if (ext == ".png") {
    // An unknown count is -1 and passes; the sink then refuses the second frame.
    if (request.frame_count > 1)
      throw usage_error(output + ": one PNG image holds one frame but the input gives " +
                        std::to_string(request.frame_count) + "; give a folder or a pattern such as out/%06d.png");
    refuse_input_as_output(request, output);
    return std::make_unique<single_png_sink>(programs, request);
  }
  throw usage_error(output + ": unknown kind of output; write .mkv (FFV1), .mov (PNG), .mp4 (lossless H.264), "
                             "a folder, or PNG names such as out/%06d.png");
}
