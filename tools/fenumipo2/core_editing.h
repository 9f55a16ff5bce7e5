// The editor's second way of painting: the page's mouse and key messages and the settings
// window's buttons become events of the painting core on a record log of the editor's own,
// and every redraw hands the records to the AviUtl2 filter (FenuMipo2-aviutl2.so through our
// filter2 host) in its data items, as a project keeps them. It takes frames up to the AviUtl2
// filter's 8192 a side and that filter's own settings ("線下まで塗る", "線の検出"), which the
// AviUtl 1.x filter cannot.
//
// It answers the messages as the 1.x filter's window procedure does (TRUE when the frame
// changed, the step count in the title, a pen cursor by the display's zoom), so that the
// editor's session drives both the same way. The correction file it saves is the one the
// 1.x filter writes for the same records.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "correction/painting.h"
#include "correction/record_blocks.h"
#include "files/table_file_format.h"
#include "plugin/host_abi.h"
#include "tools/fenumipo2/controls.h"
#include "tools/fenumipo2/filter2_runner.h"
#include "tools/fenumipo2/image.h"

struct core_file_question {
  bool save = false;
  std::string default_name;
  std::string filter;  // "display|pattern|..."
};

class core_editing {
 public:
  // The records the project's data items hold: a stroke that would pass it is refused.
  static constexpr int CAPACITY = RECORD_BLOCKS_CAPACITY;

  // filter2_path: the AviUtl2 filter; controls: the 1.x registration table, whose controls
  // the page shows and whose defaults the settings start at; video_path: the input, from
  // which the file dialogs take their default names. Throws tool_error.
  core_editing(const std::string& filter2_path, const FILTER_DLL* controls, std::string video_path);
  ~core_editing();
  core_editing(const core_editing&) = delete;
  core_editing& operator=(const core_editing&) = delete;

  // The files edit was given, loaded as the buttons load them; throws tool_error when one is
  // refused.
  void load(const std::string& corrections, const std::string& colour_table);
  void apply(const std::vector<control_setting>& settings);
  void set_grow_fills(int reach) { filter_.set_grow_fills(reach); }
  void set_line_detection(int way) { filter_.set_line_detection(way); }

  int& track(int index) { return track_[index]; }
  int& check(int index) { return check_[index]; }
  int current_frame = 0;

  // A main-window message (mouse, key) or WM_COMMAND of a button; screen_x is where the
  // pointer is on the screen, for the zoom the pen cursor is chosen by.
  BOOL send(UINT message, WPARAM wparam, LPARAM lparam, int screen_x = 0);

  // Ends the stroke in progress, as a release of the button does.
  void end_stroke();

  int step_count() const { return log_.count; }
  std::string settings_title() const;
  int cursor_id() const { return cursor_id_; }
  // What the last refused stroke says to the user, taken once; empty when none was refused.
  std::string take_refusal();

  // The frame through the AviUtl2 filter with the records and the colour table as they are.
  // The pen records the colours of the last frame processed; input stays as it is while it is
  // the frame shown (the editor holds its frames for the whole session).
  void process(const rgb_image& input, rgb_image& output, int frame_number);

  // The questions the buttons ask; an empty name is the dialog's Cancel. Without an answerer
  // the file dialog is cancelled and a message box answered OK (No for a question).
  std::function<std::string(const core_file_question&)> file_dialog;
  std::function<int(const std::string& text, const std::string& caption, bool yes_no)> message_box;
  int message_boxes_shown() const { return message_boxes_; }
  int last_message_box_answer() const { return last_answer_; }

 private:
  BOOL pointer(UINT message, WPARAM wparam, LPARAM lparam, int screen_x);
  BOOL key(WPARAM wparam);
  BOOL button(int id);
  int ask(const std::string& text, const std::string& caption, bool yes_no);
  std::string choose_file(bool save, const char* suffix, const char* filter);
  bool load_corrections(const std::string& path);
  bool save_corrections(const std::string& path);
  bool load_colour_table(const std::string& path);
  bool save_colour_table(const std::string& path);
  void store_table_settings();
  void hand_table_to_filter();

  filter2_runner filter_;
  std::string video_path_;
  int track_[TRACK_CONTROLS] = {};
  int check_[CHECK_CONTROLS] = {};
  std::vector<correction_record> records_;
  record_log log_;
  bool in_stroke_ = false;
  stroke_state stroke_;
  int cursor_id_ = 0;
  std::string refusal_;
  std::string notice_;  // the last message box's text, for load()'s error
  int message_boxes_ = 0;
  int last_answer_ = 0;

  // The colour table as the 1.x filter keeps it: header, settings and the 16 MiB table.
  table_file_header_record header_{};
  std::int32_t settings_[SETTINGS_WORDS] = {};
  std::vector<unsigned char> table_;
  bool table_changed_ = false;       // since the filter was last handed it
  std::string table_folder_;         // the filter reads the table from a copy in here
  int table_copy_ = 0;               // which of its two names the filter was given last
  // The picture the pen records the colours of: the last frame processed, b, g, r.
  std::vector<unsigned char> picture_;
  int picture_w_ = 0, picture_h_ = 0;
  const rgb_image* picture_source_ = nullptr;  // the frame it was made from, which the caller keeps
  int picture_frame_ = -1;
};
