// The filter as the editor runs it: FenuMipo2.so loaded through GetFilterTable into our own
// host, the settings window made, the correction file and the colour table loaded with the
// filter's own buttons, then every frame passed through func_proc while the host saves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/buttons.h"
#include "host/host.h"
#include "tools/fenumipo2/controls.h"
#include "tools/fenumipo2/image.h"

// The host's file dialogs take names of up to 259 bytes.
constexpr std::size_t DIALOG_NAME_LIMIT = 259;

// The plug-in to load: the option's path, else $FENUMIPO2_PLUGIN, else the one built with
// this program (or FenuMipo2.so beside the executable).
std::string choose_plugin_path(const std::string& option);

class plugin_runner {
 public:
  // Loads the module; throws tool_error when it cannot be loaded.
  explicit plugin_runner(const std::string& plugin_path);
  ~plugin_runner();
  plugin_runner(const plugin_runner&) = delete;
  plugin_runner& operator=(const plugin_runner&) = delete;

  const FILTER_DLL* table() const { return module_.table; }

  // func_init, the settings window and WM_FILTER_INIT, with video_path open in the editor
  // and first_frame shown. Throws tool_error when the plug-in cannot start.
  void start(const std::string& video_path, int first_frame);

  // Presses "手動修正LOAD" (id 40121) and answers the file dialog with path. Returns the
  // number of corrections the filter now holds. Throws tool_error when it refuses the file.
  int load_corrections(const std::string& path);
  // Presses "色抜LOAD" (id 40126) and answers the file dialog with path. Throws tool_error
  // when it refuses the file. The file sets tracks 8 to 11 and check 4.
  void load_colour_table(const std::string& path);

  // Controls that lie outside their range (a colour table may bring such values).
  std::vector<std::string> controls_out_of_range() const;
  void apply(const std::vector<control_setting>& settings);
  int track(int index) const { return session_->track()[index]; }
  int check(int index) const { return session_->check()[index]; }

  // The settings window's title in UTF-8, and the step count the filter writes into it
  // ("フェヌみぽ２(手動修正Step数=%d)"); -1 before the filter has written one.
  std::string settings_title() const;
  int step_count() const;

  // From here on the host is saving: nothing can be loaded any more.
  void start_saving();
  // Runs the frame through func_proc as frame number frame_number, in place.
  void process(rgb_image& image, int frame_number);
  void process(host_frame& frame, int frame_number);

  host_session& session() { return *session_; }

 private:
  std::string refusal(const std::string& path, std::size_t boxes_before) const;

  plugin_module module_;
  std::unique_ptr<host_session> session_;
  bool started_ = false;
  host_frame frame_;
};

// Converts between the tool's rgb24 frames and the host's PIXEL_YC frames with the host's
// own colour conversion.
void rgb_to_host_frame(const rgb_image& image, host_frame& frame);
void host_frame_to_rgb(const host_frame& frame, rgb_image& image);
