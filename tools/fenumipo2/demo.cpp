/*
 * Draws the built-in clip, saves it, runs it through the filter with corrections and a colour
 * table loaded from files, and writes the result, a contact sheet and copies of both files to one
 * folder. The filter gets its frames from memory; the saved input clip is not read back here. The
 * temporary files have to last until they are copied at the end, so their folder lives as long as
 * the command. An interrupted render ends the command early with its own exit status.
 */
#include "tools/fenumipo2/demo.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/fenumipo2/demo_scene.h"
#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/png_file.h"
#include "tools/fenumipo2/render.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

// A folder of its own under $TMPDIR for the files the demo loads, removed at the end.
class temporary_folder {
 public:
  temporary_folder() {
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp replaces the six X's in place,
    // so name holds the real path only after the call.
    std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fenumipo2-demo-XXXXXX";
    if (mkdtemp(&name[0]) == nullptr) throw tool_error(name + ": cannot create a temporary folder");
    path_ = name;
  }
  // rmdir removes only an empty folder, so the files go first.
  ~temporary_folder() {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(path_.c_str());
  }
  // The name is recorded before anything is written, so the destructor also covers a file whose
  // writing failed.
  std::string file(const std::string& name) {
    files_.push_back(join_path(path_, name));
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

void write_text_file(const std::string& path, const std::string& text) {
  std::string error;
  if (!write_file_atomically(path, std::vector<unsigned char>(text.begin(), text.end()), error)) throw tool_error(error);
}

void copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  std::string error;
  // When the source did not open, the write is skipped and error stays empty, which selects the
  // "cannot read" message.
  if (!in || !write_file_atomically(to, std::vector<unsigned char>(data.begin(), data.end()), error))
    throw tool_error(error.empty() ? from + ": cannot read" : error);
}

void write_clip(const std::vector<rgb_image>& frames, const std::string& output, const ffmpeg_programs& programs) {
  sink_request request;
  request.output = output;
  request.w = DEMO_WIDTH;
  request.h = DEMO_HEIGHT;
  request.rate = DEMO_RATE;
  request.frame_count = static_cast<long>(frames.size());
  std::unique_ptr<frame_sink> sink = open_frame_sink(request, programs);
  try {
    for (std::size_t n = 0; n < frames.size(); ++n) sink->write(frames[n], static_cast<int>(n));
    sink->finish();
  } catch (...) {
    // finish() is inside the try as well, so a failure while closing the clip discards it too.
    sink->discard();
    throw;
  }
}

}  // namespace

int demo_command(const command_line& cl) {
  const std::string dir = cl.output.empty() ? "fenumipo2-demo" : cl.output;
  const ffmpeg_programs programs = find_ffmpeg(cl.ffmpeg);
  // Created before the results folder, so a failure here leaves no new folder behind.
  plugin_runner plugin(choose_plugin_path(cl.plugin));
  std::string error;
  if (!make_directories(dir, error)) throw tool_error(error);

  // The corrections and the colour table go through files, as a user's would.
  temporary_folder temp;
  const std::string csv = temp.file("corrections.csv");
  const std::string table = temp.file("colour-table.mipo2");
  write_text_file(csv, demo_corrections_csv());
  if (!write_demo_colour_table(table, error)) throw tool_error(error);

  const std::vector<rgb_image> frames = demo_clip();
  const bool video = programs.available();
  const std::string input_name = join_path(dir, video ? "input.mkv" : "input");
  const std::string output_name = join_path(dir, video ? "output.mkv" : "output");
  write_clip(frames, input_name, programs);

  plugin.start(input_name, 0);
  prepare_filter(plugin, csv, table, demo_controls(), true);
  plugin.start_saving();

  sink_request request;
  request.output = output_name;
  request.w = DEMO_WIDTH;
  request.h = DEMO_HEIGHT;
  request.rate = DEMO_RATE;
  request.frame_count = DEMO_FRAMES;
  std::unique_ptr<frame_sink> sink = open_frame_sink(request, programs);
  std::unique_ptr<frame_source> source = memory_frame_source(frames, DEMO_RATE);

  // The outline reaches the point at x 168 in frame 20: its centre is then at 150 + 80 * 20 / 35 =
  // 195.7, which is 27.7 away and inside the ring of 27 to 30. The sheet therefore shows frames 0,
  // 19, 22 and 35.
  const std::vector<int> sheet_frames = demo_sheet_frames();
  std::vector<rgb_image> sheet_inputs, sheet_outputs;
  const render_result result = render_frames(
      *source, *sink, plugin, progress_style_for_stderr(cl.quiet), [&](const rgb_image& out, int n) {
        for (int f : sheet_frames)
          if (f == n) {
            // Both lists grow together because contact_sheet pairs them by index.
            sheet_inputs.push_back(frames[static_cast<std::size_t>(n)]);
            sheet_outputs.push_back(out);
          }
      });
  if (result.interrupted) {
    std::fprintf(stderr, "fenumipo2: demo interrupted; %s\n",
                 result.kept.empty() ? "no output written" : ("partial output: " + result.kept).c_str());
    return EXIT_INTERRUPTED;
  }

  const std::string sheet_name = join_path(dir, "contact-sheet.png");
  if (!write_png_file(sheet_name, contact_sheet(sheet_inputs, sheet_outputs), error)) throw tool_error(error);
  copy_file(csv, join_path(dir, "corrections.csv"));
  copy_file(table, join_path(dir, "colour-table.mipo2"));

  std::string frames_text;
  for (int f : sheet_frames) frames_text += (frames_text.empty() ? "" : ", ") + std::to_string(f);
  const char* in_kind = video ? "input.mkv " : "input/    ";
  const char* out_kind = video ? "output.mkv" : "output/   ";
  // dir cannot be empty here, since an empty option was replaced by the default name, so back() is
  // valid.
  std::printf("fenumipo2 demo: results in %s%s\n", dir.c_str(), dir.back() == '/' ? "" : "/");
  std::printf("  %s          the built-in clip: %d frames of %dx%d at %s fps%s\n", in_kind, DEMO_FRAMES, DEMO_WIDTH,
              DEMO_HEIGHT, DEMO_RATE, video ? " (FFV1)" : " (PNG images; ffmpeg was not found)");
  std::printf("  %s          the clip through the filter\n", out_kind);
  std::printf("  contact-sheet.png   input (left) and output (right) at frames %s\n", frames_text.c_str());
  std::printf("  corrections.csv     the corrections loaded with the filter's button\n");
  std::printf("  colour-table.mipo2  the colour table loaded with the filter's button\n");
  return EXIT_OK;
}
