/*
 * Loads the filter plug-in and runs it inside a simulated host session. The constructor loads the
 * module and checks its table; start() then creates the session and must come before loading
 * files, applying settings or processing frames. Files go in through the filter's own dialog: an
 * answer is queued, the button's command is sent, and the effects are checked. Frames are
 * converted from RGB to the host's YC format, processed in place and converted back.
 */
#include "tools/fenumipo2/plugin_runner.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/test_hooks.h"
#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/tool_error.h"

#ifndef FM2_PLUGIN_PATH
// Used when the build sets no path. As a bare name, it is looked up in the current folder by
// choose_plugin_path.
#define FM2_PLUGIN_PATH "FenuMipo2.so"
#endif

namespace {


std::string executable_folder() {
  char buffer[4096];
  // readlink does not end the string, so one byte is kept free for the terminator. On failure the
  // empty result makes join_path return the bare plug-in name.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return "";
  buffer[n] = '\0';
  return directory_of(buffer);
}

// The limit counts bytes, not characters, and a name of exactly DIALOG_NAME_LIMIT bytes still
// passes.
void check_dialog_name(const std::string& path) {
  if (path.size() > DIALOG_NAME_LIMIT)
    throw file_error(path, "the name is longer than the " + std::to_string(DIALOG_NAME_LIMIT) +
                               " bytes the filter's file dialog takes; use a shorter path");
}

// The number in the settings window's title "フェヌみぽ２(手動修正Step数=%d)".
bool step_count_in_title(const std::string& title, int& count) {
  // Reads the digits after the last '=': a title ending in "=12)" gives 12. With no digit there
  // the result is false.
  const std::size_t eq = title.rfind('=');
  if (eq == std::string::npos) return false;
  std::size_t end = eq + 1;
  while (end < title.size() && title[end] >= '0' && title[end] <= '9') ++end;
  return end > eq + 1 && parse_int(title.substr(eq + 1, end - eq - 1), count);
}

}  // namespace

// The option wins, then a non-empty FENUMIPO2_PLUGIN. Neither is checked here, so a mistyped path
// fails on loading instead of silently choosing another plug-in. Next come the built-in path and
// the executable's folder, each only if the file exists. If neither does, the built-in path is
// returned for the loader to report.
std::string choose_plugin_path(const std::string& option) {
  if (!option.empty()) return option;
  const char* env = std::getenv("FENUMIPO2_PLUGIN");
  if (env != nullptr && *env != '\0') return env;
  if (is_regular_file(FM2_PLUGIN_PATH)) return FM2_PLUGIN_PATH;
  const std::string beside = join_path(executable_folder(), "FenuMipo2.so");
  return is_regular_file(beside) ? beside : FM2_PLUGIN_PATH;
}

// Line art is mostly long runs of one colour: a pixel like the one before it reuses its
// conversion.
void rgb_to_host_frame(const rgb_image& image, host_frame& frame) {
  if (frame.w != image.w || frame.h != image.h) frame.resize(image.w, image.h);
  for (int y = 0; y < image.h; ++y) {
    const unsigned char* p = image.row(y);
    PIXEL_YC* out = &frame.at(0, y);
    // The first pixel is read before the loop, so a row must hold at least one. A row of red, red,
    // blue needs two conversions: one here and one at the blue pixel.
    unsigned char last[3] = {p[0], p[1], p[2]};
    // PIXEL takes blue first while the image stores red first, hence the reversed indexes.
    PIXEL_YC converted = host_rgb_to_yc(PIXEL{p[2], p[1], p[0]});
    for (int x = 0; x < image.w; ++x, p += 3) {
      if (p[0] != last[0] || p[1] != last[1] || p[2] != last[2]) {
        last[0] = p[0];
        last[1] = p[1];
        last[2] = p[2];
        converted = host_rgb_to_yc(PIXEL{p[2], p[1], p[0]});
      }
      out[x] = converted;
    }
  }
}

// The way back from rgb_to_host_frame, with the same reuse for runs: a pixel is converted only
// when y, cb or cr differs from the one before.
void host_frame_to_rgb(const host_frame& frame, rgb_image& image) {
  if (image.w != frame.w || image.h != frame.h) image.resize(frame.w, frame.h);
  for (int y = 0; y < frame.h; ++y) {
    unsigned char* p = image.row(y);
    const PIXEL_YC* in = &frame.at(0, y);
    PIXEL_YC last = in[0];
    PIXEL converted = host_yc_to_rgb(last);
    for (int x = 0; x < frame.w; ++x, p += 3) {
      if (in[x].y != last.y || in[x].cb != last.cb || in[x].cr != last.cr) {
        last = in[x];
        converted = host_yc_to_rgb(last);
      }
      p[0] = converted.r;
      p[1] = converted.g;
      p[2] = converted.b;
    }
  }
}

plugin_runner::plugin_runner(const std::string& plugin_path) {
  std::string error;
  if (!load_plugin_module(plugin_path, module_, error))
    throw tool_error(error + " (give the plug-in with --plugin PATH or FENUMIPO2_PLUGIN)");
  if (module_.table == nullptr || module_.table->track_n != TRACK_CONTROLS ||
      module_.table->check_n != CHECK_CONTROLS || module_.table->func_proc == nullptr) {
    // The destructor does not run when a constructor throws, so the module has to be unloaded
    // here.
    unload_plugin_module(module_);
    throw tool_error(plugin_path + ": not the FenuMipo2 filter (its table does not have 12 track bars and 8 "
                                   "check boxes)");
  }
}

plugin_runner::~plugin_runner() {
  // The session was built on the module's table, so it must exit and be destroyed before the
  // module is unloaded. exit() is sent only if init() was reached and returned.
  if (started_) session_->exit();
  session_.reset();
  unload_plugin_module(module_);
}

void plugin_runner::start(const std::string& video_path, int first_frame) {
  platform_test::reset();
  // The filter's message boxes become the tool's own error messages.
  platform_test::set_message_box_echo(false);
  session_ = std::make_unique<host_session>(module_.table);
  session_->editing = true;
  session_->saving = false;
  session_->current_frame = first_frame;
  session_->file_name = video_path;
  HWND main_window = platform_test::create_top_level_window(nullptr, RECT{0, 0, 1280, 720}, "AviUtl");
  session_->settings_window = platform_test::create_top_level_window(main_window, RECT{0, 0, 320, 480}, "");
  // The filter gets its window handle before init(), so it is already set when the plug-in's code
  // first runs in this session.
  session_->filter()->hwnd = session_->settings_window;
  session_->init();
  // Set before the message is sent, so the destructor still calls exit() if sending throws.
  started_ = true;
  session_->send(WM_FILTER_INIT, 0, 0);
}

// boxes_before is the number of message boxes before the button was pressed. If there are more
// now, the text of the last one is given as the reason, converted from CP932 to UTF-8.
std::string plugin_runner::refusal(const std::string& path, std::size_t boxes_before) const {
  const auto& boxes = platform_test::message_boxes();
  if (boxes.size() > boxes_before)
    return path + ": the filter refused the file: " + platform_test::cp932_to_utf8(boxes.back().text);
  return path + ": the filter did not load the file";
}

// Succeeds only if a dialog opened and used up the queued path, no message box appeared and the
// title shows a step count. That count is returned.
int plugin_runner::load_corrections(const std::string& path) {
  check_dialog_name(path);
  const std::size_t boxes = platform_test::message_boxes().size();
  const std::size_t dialogs = session_->dialog_calls.size();
  session_->load_dialog_answers.assign(1, path);
  session_->send(WM_COMMAND, BUTTON_LOAD_CORRECTIONS, 0);
  const bool answered = session_->dialog_calls.size() > dialogs && session_->load_dialog_answers.empty();
  // An answer left in the queue could otherwise be taken by a later dialog.
  session_->load_dialog_answers.clear();
  const int count = step_count();
  if (!answered || platform_test::message_boxes().size() > boxes || count < 0) throw tool_error(refusal(path, boxes));
  return count;
}

std::string plugin_runner::settings_title() const {
  const auto* window = platform_test::find_window(session_->settings_window);
  return window != nullptr ? platform_test::cp932_to_utf8(window->text) : "";
}

// -1 when the title is missing or holds no number, which load_corrections treats as a failed load.
int plugin_runner::step_count() const {
  int count = 0;
  return step_count_in_title(settings_title(), count) ? count : -1;
}

// Works like load_corrections, but there is no count to read back, so a change in window_updates
// serves as the sign of success.
void plugin_runner::load_colour_table(const std::string& path) {
  check_dialog_name(path);
  const std::size_t boxes = platform_test::message_boxes().size();
  const std::size_t dialogs = session_->dialog_calls.size();
  const int updates = session_->window_updates;
  session_->load_dialog_answers.assign(1, path);
  session_->send(WM_COMMAND, BUTTON_LOAD_COLOR_TABLE, 0);
  const bool answered = session_->dialog_calls.size() > dialogs && session_->load_dialog_answers.empty();
  session_->load_dialog_answers.clear();
  // A load that took the file puts its values into the controls and shows them.
  if (!answered || platform_test::message_boxes().size() > boxes || session_->window_updates == updates)
    throw tool_error(refusal(path, boxes));
}

// Only reports and changes no value. Both ends of a track bar's range are allowed: with 0..100,
// 100 passes and 101 gives a note.
std::vector<std::string> plugin_runner::controls_out_of_range() const {
  std::vector<std::string> notes;
  const FILTER_DLL* t = module_.table;
  for (int i = 0; i < t->track_n; ++i) {
    const int v = session_->track()[i];
    if (v < t->track_s[i] || v > t->track_e[i])
      notes.push_back("--" + std::string(track_control(i).name) + " is " + std::to_string(v) + ", outside " +
                      std::to_string(t->track_s[i]) + ".." + std::to_string(t->track_e[i]));
  }
  for (int i = 0; i < t->check_n; ++i) {
    const int v = session_->check()[i];
    if (v != 0 && v != 1)
      notes.push_back("--" + std::string(check_control(i).name) + " is " + std::to_string(v) + ", not 0 or 1");
  }
  return notes;
}

void plugin_runner::apply(const std::vector<control_setting>& settings) {
  // Writes straight into the session's values without a range check, so each index must be valid
  // for its kind. If a control is listed twice, the later value stays.
  for (const control_setting& s : settings) (s.is_check ? session_->check() : session_->track())[s.index] = s.value;
}

void plugin_runner::start_saving() {
  session_->saving = true;
  session_->editing = true;
}

// frame_ is kept between calls, so its buffer is resized only when the picture size changes.
void plugin_runner::process(rgb_image& image, int frame_number) {
  rgb_to_host_frame(image, frame_);
  process(frame_, frame_number);
  host_frame_to_rgb(frame_, image);
}

void plugin_runner::process(host_frame& frame, int frame_number) {
  // Set before processing, so that the session has the number of this frame and not of the last
  // one.
  session_->current_frame = frame_number;
  session_->process(frame);
}
