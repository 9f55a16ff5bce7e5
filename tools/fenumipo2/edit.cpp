/*
 * Loads the whole input into memory, sets the filter up on it and serves the editor from a second
 * thread while the calling thread waits for Ctrl-C. The plugin has to be started and prepared
 * before the session is built on it, and the server has to be bound before it runs. At the end the
 * serving thread is joined first, and then the session's last state decides which warnings about
 * unsaved work are printed.
 */
#include "tools/fenumipo2/edit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "tools/fenumipo2/editor_server.h"
#include "tools/fenumipo2/editor_session.h"
#include "tools/fenumipo2/interrupt.h"
#include "tools/fenumipo2/render.h"
#include "tools/fenumipo2/tool_error.h"

extern char** environ;

namespace {

std::string gib(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
  return text;
}

// The division rounds down, so the suggested count fits: frames of 1920x1080 take 6220800 bytes
// each, which gives 517.
std::string too_long(const std::string& input, std::size_t frame_bytes) {
  return file_error(input, "the frames do not fit into the editor's " + gib(EDITOR_FRAME_MEMORY) +
                               " of memory; edit up to " + std::to_string(EDITOR_FRAME_MEMORY / frame_bytes) +
                               " frames at a time with --frames FIRST:LAST")
      .what();
}

// xdg-open runs on its own; a desktop without one leaves the printed address to the user.
void open_in_browser(const std::string& address) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  // The child is waited for in a detached thread, so it does not stay behind as a zombie and the
  // editor does not wait for it.
  if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

std::vector<rgb_image> read_frames_for_editing(const command_line& cl) {
  std::unique_ptr<frame_source> source =
      open_frame_source(cl.input, find_ffmpeg(cl.ffmpeg), cl.frames, "", cl.background);
  const std::size_t frame_bytes = static_cast<std::size_t>(source->width()) * source->height() * 3;
  // An exact count lets an oversized input fail before a frame is read; unknown and estimated
  // counts are left to the check in the loop.
  if (source->frame_count() > 0 && !source->count_is_estimate() &&
      static_cast<std::size_t>(source->frame_count()) * frame_bytes > EDITOR_FRAME_MEMORY)
    throw tool_error(too_long(cl.input, frame_bytes));
  std::vector<rgb_image> frames;
  rgb_image image;
  int number = 0;
  while (!interrupt_requested() && source->next(image, number)) {
    if ((frames.size() + 1) * frame_bytes > EDITOR_FRAME_MEMORY) {
      source->close();
      throw tool_error(too_long(cl.input, frame_bytes));
    }
    frames.push_back(image);
  }
  // Tested before the empty check, so an interrupt ahead of the first frame is not reported as an
  // input without frames.
  if (interrupt_requested()) throw tool_error("interrupted", EXIT_INTERRUPTED);
  if (frames.empty()) throw file_error(cl.input, "holds no frame");
  return frames;
}

int edit_command(const command_line& cl) {
  set_interrupt_note("\nfenumipo2: stopping the editor (Ctrl-C again to abort)\n");
  plugin_runner plugin(choose_plugin_path(cl.plugin));
  // Checked before the frames are read, so a wrong value fails without a long load.
  check_control_ranges(cl.controls, plugin.table());
  std::vector<rgb_image> frames = read_frames_for_editing(cl);
  // The filter derives the default names of its files from the video's path, as the host
  // gives it: a full path.
  char* full = realpath(cl.input.c_str(), nullptr);
  // realpath gives null when it cannot resolve the path; the path as typed is used then.
  const std::string video_path = full != nullptr ? full : cl.input;
  std::free(full);
  plugin.start(video_path, cl.frames.first);
  prepare_filter(plugin, cl.corrections, cl.colour_table, cl.controls, cl.quiet);
  // As the editor does, the host offers its threads for the filter's row bands.
  plugin.session().set_thread_count(static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))));

  editor_session session(plugin, std::move(frames), cl.frames.first);
  editor_server server(session, plugin.table(), random_token());
  server.bind(cl.port);
  // Lets the waiting loop end when the server stops by itself.
  std::atomic<bool> served{false};
  std::thread serving([&server, &served] {
    server.run();
    served = true;
  });
  std::printf("fenumipo2 edit: the editor is at %s\n", server.address().c_str());
  std::printf("fenumipo2 edit: Ctrl-C stops it\n");
  // Output to a pipe is buffered, and the address has to appear while the editor runs.
  std::fflush(stdout);
  if (cl.open_browser) open_in_browser(server.address());

  while (!interrupt_requested() && !served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.stop();
  serving.join();
  const editor_state last = session.state();
  if (last.corrections_unsaved)
    std::fprintf(stderr, "fenumipo2: warning: the corrections changed since they were last saved (%d steps)\n",
                 last.step_count);
  if (last.colour_table_unsaved)
    std::fprintf(stderr, "fenumipo2: warning: the colour table changed since it was last saved\n");
  return EXIT_OK;
}
