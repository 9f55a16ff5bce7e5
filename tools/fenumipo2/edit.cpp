/*
 * Loads a whole input into memory and runs an editing session on it behind a local web server,
 * until Ctrl-C or until the server's loop ends. The frames are read first, then one of two filters
 * is prepared to paint them; the session gets the frames and filters, and the server is built on
 * the session. While a second thread serves requests, the main thread only waits. On the way out
 * the session is finished before the server is stopped, and the state read after that decides
 * which warnings about unsaved work are printed.
 */
#include "tools/fenumipo2/edit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "tools/fenumipo2/core_editing.h"
#include "tools/fenumipo2/editor_server.h"
#include "tools/fenumipo2/editor_session.h"
#include "tools/fenumipo2/filter2_runner.h"
#include "tools/fenumipo2/interrupt.h"
#include "tools/fenumipo2/progress.h"
#include "tools/fenumipo2/render.h"
#include "tools/fenumipo2/tool_error.h"

extern char** environ;

namespace {

// Divides by 2^30 in floating point and keeps one decimal, so 3 << 30 bytes read "3.0 GiB".
std::string gib(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
  return text;
}

// Returns the text only; the callers wrap it in a tool_error. frame_bytes must not be 0. The
// suggested count is rounded down so that it fits: at 1920x1080 a frame takes 6220800 bytes, and 3
// GiB hold 517 of them.
std::string too_long(const std::string& input, std::size_t frame_bytes) {
  return file_error(input, "the frames do not fit into the editor's " + gib(EDITOR_FRAME_MEMORY) +
                               " of memory; edit up to " + std::to_string(EDITOR_FRAME_MEMORY / frame_bytes) +
                               " frames at a time with --frames FIRST:LAST")
      .what();
}

std::string too_large(const std::string& input, int w, int h) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string most = std::to_string(MAX_FRAME_SIDE) + "x" + std::to_string(MAX_FRAME_SIDE);
  return file_error(input,
                    "its frames are " + size + ", larger than the " + most +
                        " the AviUtl 1.x filter takes (--api 1); drop --api 1 to paint through the AviUtl2 filter.\n"
                        "フレームが" + size + "で、AviUtl 1.x用フィルタ(--api 1)の" + most +
                        "を超えています。--api 1 を外すとAviUtl2用フィルタで編集できます。")
      .what();
}

// A folder of the editor's own for its snapshots of the correction records.
std::string snapshot_folder() {
  // An empty TMPDIR counts as unset; otherwise the pattern would start at the root folder.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fenumipo2-edit-XXXXXX";
  // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer. An empty
  // result means there is no folder, and edit_command then sets no snapshot path.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

// xdg-open runs on its own; a desktop without one leaves the printed address to the user.
void open_in_browser(const std::string& address) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output goes to /dev/null so that its messages do not mix with the lines printed in
  // the terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  // posix_spawnp returns 0 on success and an error number otherwise. The detached thread waits for
  // the child so that it does not stay a zombie; it copies pid because this function returns
  // first.
  if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

std::vector<rgb_image> read_frames_for_editing(const command_line& cl) {
  // With --api 1 larger frames are opened only to say what to do with them.
  set_largest_frame_side(MAX_FILTER2_FRAME_SIDE);
  std::unique_ptr<frame_source> source =
      open_frame_source(cl.input, find_ffmpeg(cl.ffmpeg), cl.frames, "", cl.background);
  // Only --api 1 is held to the smaller limit here; the other settings can pass larger frames on
  // to the AviUtl2 filter.
  if (cl.api == 1 && (source->width() > MAX_FRAME_SIDE || source->height() > MAX_FRAME_SIDE)) {
    source->close();
    throw tool_error(too_large(cl.input, source->width(), source->height()));
  }
  // Three bytes a pixel. The cast comes first so that the product is computed in size_t and not in
  // int.
  const std::size_t frame_bytes = static_cast<std::size_t>(source->width()) * source->height() * 3;
  // Refuses early, before decoding, but only on an exact frame count: an estimate that is too high
  // would turn away an input that fits. Unknown and estimated counts are left to the check inside
  // the loop.
  if (source->frame_count() > 0 && !source->count_is_estimate() &&
      static_cast<std::size_t>(source->frame_count()) * frame_bytes > EDITOR_FRAME_MEMORY)
    throw tool_error(too_long(cl.input, frame_bytes));
  std::vector<rgb_image> frames;
  rgb_image image;
  int number = 0;
  const auto start = std::chrono::steady_clock::now();
  progress_meter progress(progress_style_for_stderr(cl.quiet), source->frame_count(), source->count_is_estimate());
  while (!interrupt_requested() && source->next(image, number)) {
    // Counts the frame just read before it is stored, so the kept frames never exceed the limit;
    // filling it exactly is allowed.
    if ((frames.size() + 1) * frame_bytes > EDITOR_FRAME_MEMORY) {
      progress.end_line();
      source->close();
      throw tool_error(too_long(cl.input, frame_bytes));
    }
    frames.push_back(image);
    progress.update(static_cast<long>(frames.size()));
  }
  progress.end_line();
  set_largest_frame_side(MAX_FRAME_SIDE);
  // Tested before the empty case, so that Ctrl-C ahead of the first frame is reported as an
  // interruption and not as an input without frames.
  if (interrupt_requested()) throw tool_error("interrupted", EXIT_INTERRUPTED);
  if (frames.empty()) throw file_error(cl.input, "holds no frame");
  // The clock started after the source was opened, so opening is not counted. The check for an
  // empty result above keeps the average from dividing by zero.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("fenumipo2 edit: decoded %zu frames in %.1f s (%.1f ms a frame)\n", frames.size(), ms / 1000,
              ms / static_cast<double>(frames.size()));
  std::fflush(stdout);
  return frames;
}

int edit_command(const command_line& cl) {
  set_interrupt_note("\nfenumipo2: stopping the editor (Ctrl-C again to abort)\n");
  // The 1.x filter's table gives the page its controls whichever filter paints.
  plugin_runner plugin(choose_plugin_path(cl.api == 2 ? "" : cl.plugin));
  // Done before the frames are decoded, so that a value out of range ends the command before the
  // long read.
  check_control_ranges(cl.controls, plugin.table());
  std::vector<rgb_image> frames = read_frames_for_editing(cl);
  // The filter derives the default names of its files from the video's path, as the host
  // gives it: a full path.
  char* full = realpath(cl.input.c_str(), nullptr);
  // realpath gives null when it cannot resolve the input; the path is then used as typed.
  const std::string video_path = full != nullptr ? full : cl.input;
  std::free(full);

  // front() is valid because read_frames_for_editing throws when it has no frame to return.
  const bool larger_than_one_x = frames.front().w > MAX_FRAME_SIDE || frames.front().h > MAX_FRAME_SIDE;
  // --api 2 always takes this path and --api 1 never does. Without either, size or settings
  // decide: 2560x1440 goes through the AviUtl2 filter because 2560 is over 2048, while 1920x1080
  // with both settings at 0 stays with the 1.x filter.
  const bool through_core =
      cl.api == 2 || (cl.api == 0 && (larger_than_one_x || cl.grow_fills > 0 || cl.line_detection > 0));
  // Stays null when the 1.x filter paints, and that null is what the session receives. It is
  // declared before the session, so it is destroyed after it.
  std::unique_ptr<core_editing> core;
  if (through_core) {
    if (cl.api == 0 && !cl.quiet)
      std::printf("fenumipo2 edit: %s: painting through the AviUtl2 filter (--api 2)\n",
                  larger_than_one_x ? "the frames are larger than the AviUtl 1.x filter takes (2048x2048)"
                                    : "--grow-fills and --line-detection are settings of the AviUtl2 filter");
    // --plugin names the AviUtl2 filter only under --api 2; otherwise it was already given to the
    // 1.x choice above, and an empty string goes here.
    core = std::make_unique<core_editing>(choose_filter2_path(cl.api == 2 ? cl.plugin : ""), plugin.table(), video_path);
    core->load(cl.corrections, cl.colour_table);
    core->apply(cl.controls);
    core->set_grow_fills(cl.grow_fills);
    core->set_line_detection(cl.line_detection);
  } else {
    plugin.start(video_path, cl.frames.first);
    prepare_filter(plugin, cl.corrections, cl.colour_table, cl.controls, cl.quiet);
    // As the editor does, the host offers its threads for the filter's row bands.
    plugin.session().set_thread_count(static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))));
  }

  // The frames are handed over by move, so nothing below may read them from here.
  editor_session session(plugin, std::move(frames), cl.frames.first, core.get());
  const recovery_files recovery = prepare_recovery(video_path);
  session.keep_recovery(recovery);
  const std::string snapshots = snapshot_folder();
  // The added "/records.csv" is 12 bytes, within the 16 reserved, so the path stays inside the
  // length limit of the filter's file dialog.
  if (!snapshots.empty() && snapshots.size() + 16 <= DIALOG_NAME_LIMIT) session.set_snapshot_path(snapshots + "/records.csv");
  if (!recovery.found_corrections.empty())
    std::printf("fenumipo2 edit: an earlier session left a recovery copy of %d corrections: %s (the page offers it)\n",
                recovery.found_steps, recovery.found_corrections.c_str());
  if (!recovery.found_colour_table.empty())
    std::printf("fenumipo2 edit: an earlier session left a recovery copy of its colour table: %s (the page offers it)\n",
                recovery.found_colour_table.c_str());
  editor_server server(session, plugin.table(), random_token());
  // Comes before the thread starts: a port that cannot be opened throws here on the main thread,
  // and address() needs the port chosen here.
  server.bind(cl.port);
  // Set once run() returns for whatever reason, so the wait below also ends when the server stops
  // by itself. Atomic because two threads use it.
  std::atomic<bool> served{false};
  std::thread serving([&server, &served] {
    server.run();
    served = true;
  });
  std::printf("fenumipo2 edit: the editor is at %s\n", server.address().c_str());
  std::printf("fenumipo2 edit: Ctrl-C stops it\n");
  // Without the flush a piped or redirected stdout could hold the address back while the editor is
  // already waiting for its page.
  std::fflush(stdout);
  if (cl.open_browser) open_in_browser(server.address());

  while (!interrupt_requested() && !served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The pages hear that the editor stops, and where their work is, before the server goes.
  session.finish();
  // Leaves time for the requests waiting in api/events to be answered with the finished state
  // before their connections close.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server.stop();
  serving.join();
  if (!snapshots.empty()) rmdir(snapshots.c_str());
  // Read after the join, when no request can change the session any more.
  const editor_state last = session.state();
  if (last.corrections_unsaved) {
    std::fprintf(stderr, "fenumipo2: warning: the corrections changed since they were last saved (%d steps)\n",
                 last.step_count);
    if (!last.recovery_path.empty())
      std::fprintf(stderr, "fenumipo2: they are kept in %s (%d steps): the next fenumipo2 edit of this input offers "
                           "them, or load them with --corrections\n",
                   last.recovery_path.c_str(), last.recovery_steps);
  }
  if (last.colour_table_unsaved) {
    std::fprintf(stderr, "fenumipo2: warning: the colour table changed since it was last saved\n");
    if (!last.recovery_table_path.empty())
      std::fprintf(stderr, "fenumipo2: it is kept in %s\n", last.recovery_table_path.c_str());
  }
  // Unsaved work is only warned about; it does not change the exit status.
  return EXIT_OK;
}
