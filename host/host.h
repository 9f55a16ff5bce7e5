// Our own host: loads a filter plug-in the way the editor does (dlopen or LoadLibrary, then
// GetFilterTable), offers the services the plug-in calls, and drives its callbacks.
// Tests and tools use it to exercise the plug-in through its binary interface.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "plugin/host_abi.h"

struct plugin_module {
  void* handle = nullptr;
  FILTER_DLL* table = nullptr;
};

// Loads a plug-in module; on failure returns false with a message in error.
bool load_plugin_module(const std::string& path, plugin_module& module, std::string& error);
void unload_plugin_module(plugin_module& module);

// The host's documented integer colour conversion (results clamped).
PIXEL_YC host_rgb_to_yc(PIXEL p);
PIXEL host_yc_to_rgb(PIXEL_YC c);

// A frame in the host's format: PIXEL_YC rows max_w pixels apart.
struct host_frame {
  int w = 0;
  int h = 0;
  int max_w = 0;
  std::vector<PIXEL_YC> pixels;

  host_frame() = default;
  host_frame(int width, int height, int pitch = 0) { resize(width, height, pitch); }
  void resize(int width, int height, int pitch = 0);
  PIXEL_YC& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * max_w + x]; }
  const PIXEL_YC& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * max_w + x]; }
  void set_rgb(int x, int y, PIXEL p) { at(x, y) = host_rgb_to_yc(p); }
  PIXEL rgb(int x, int y) const { return host_yc_to_rgb(at(x, y)); }
  void fill_rgb(PIXEL p);
};

// The FILTER_PROC_INFO the host hands the plug-in for this frame.
FILTER_PROC_INFO proc_info_for(host_frame& frame, void* editp, int frame_number = 0);

class host_session {
 public:
  // table: the plug-in's registration table; the session's FILTER starts from a copy of it
  // with the controls at their defaults.
  explicit host_session(FILTER_DLL* table, HINSTANCE instance = nullptr);
  ~host_session();
  host_session(const host_session&) = delete;
  host_session& operator=(const host_session&) = delete;

  FILTER* filter() { return &filter_; }
  int* track() { return track_; }
  int* check() { return check_; }
  void reset_controls();

  // What the services report.
  bool editing = true;
  bool saving = false;
  bool filter_active = true;
  int current_frame = 0;
  std::string file_name;  // the edited video's path, Shift_JIS

  // File dialogs: each call takes the next answer; an empty answer (or none left) cancels.
  struct dialog_call {
    bool save;
    std::string filter;  // display text and pattern pairs joined by '|'
    std::string default_name;
  };
  std::deque<std::string> load_dialog_answers;
  std::deque<std::string> save_dialog_answers;
  std::vector<dialog_call> dialog_calls;
  // Runs while a dialog is open, before it answers.
  std::function<void()> while_dialog_open;

  int window_updates = 0;

  // 0 removes exec_multi_thread_func from the services; n >= 1 runs its work on n threads.
  void set_thread_count(int threads);
  int thread_count() const { return threads_; }

  HWND settings_window = nullptr;

  BOOL init();
  BOOL exit();
  // Runs func_proc on the frame as frame number current_frame.
  BOOL process(host_frame& frame);
  BOOL send(UINT message, WPARAM wparam, LPARAM lparam);

  static host_session* current();

  // Service entry points (public so that free functions can reach the session).
  BOOL answer_dialog(bool save, LPSTR name, LPSTR filter, LPSTR def);
  void run_threads(MULTI_THREAD_FUNC func, void* param1, void* param2);

 private:
  FILTER_DLL* table_;
  FILTER filter_;
  EXFUNC exfunc_;
  int track_[32];
  int check_[32];
  int threads_ = 0;
};
