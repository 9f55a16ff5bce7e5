// The filter as the editor page drives it. Every action reaches the plug-in as the editor
// would send it (main-window mouse and key messages, WM_COMMAND for the buttons, track and
// check values followed by a redraw), on one worker thread: the plug-in's globals are not
// thread-safe, and the server's threads only queue work and wait for its outcome.
//
// The filter's own questions (file names, message boxes) wait on the worker for the page's
// answer. An action returns as soon as it is done or a question is open; the page answers,
// and the answer returns the same way. When the page goes away, or stops saying that it is
// there, an open question is answered with Cancel (a file dialog) or No / OK (a message box).
//
// Around the filter's one-record undo the session keeps the strokes (stroke_history), so that
// the page undoes and redoes whole strokes, and after every stroke it has the filter save the
// unsaved corrections (and a changed colour table) into recovery copies beside the input.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/fenumipo2/controls.h"
#include "tools/fenumipo2/core_editing.h"
#include "tools/fenumipo2/editor_track.h"
#include "tools/fenumipo2/editor_messages.h"
#include "tools/fenumipo2/image.h"
#include "tools/fenumipo2/plugin_runner.h"
#include "tools/fenumipo2/recovery_copies.h"
#include "tools/fenumipo2/stroke_history.h"
#include "tools/fenumipo2/view_history.h"

enum class question_kind { none, message, open_file, save_file };

struct editor_question {
  long id = 0;
  question_kind kind = question_kind::none;
  std::string text;          // a message box's text, UTF-8
  std::string caption;       // a message box's caption, UTF-8
  bool yes_no = false;       // MB_YESNO, else MB_OK
  std::string default_name;  // a file dialog's default name
  std::string filter;        // a file dialog's filter, "display|pattern|..."
};

// What the page shows; taken on the worker after every action.
struct editor_state {
  int frame = 0;
  long view_version = 0;
  std::string title;
  int step_count = 0;
  int track[TRACK_CONTROLS] = {};
  int check[CHECK_CONTROLS] = {};
  int cursor_id = 0;  // the pen cursor the filter last set, 0 for none
  bool corrections_unsaved = false;
  bool colour_table_unsaved = false;
  editor_question question;  // kind none when nothing is asked
  bool busy = false;         // an action could not start because a question is open
  long sequence = 0;         // grows with every state published
  int undo_strokes = 0;      // strokes that U undoes as a whole
  int redo_strokes = 0;
  std::string recovery_path;  // the recovery copy of the corrections, empty while none is kept
  int recovery_steps = 0;     // the records in it
  std::string recovery_table_path;  // the recovery copy of a changed colour table
  bool stopped = false;             // the editor is stopping; nothing more is taken
  long corrections_version = 0;     // grows whenever the correction records change
  std::string notice;               // why the last stroke was not stored; empty when it was
};


// The part of the filtered frame that a page at an earlier version needs.
struct view_update {
  long version = 0;
  image_rect area;  // where png goes in the frame; empty when nothing changed
  std::shared_ptr<const std::vector<unsigned char>> png;
  // Milliseconds of the redraw that made this version and of this encoding, each as wall
  // time and as processor time of the thread that did it (for the latency benchmark).
  double redraw_ms = 0, redraw_cpu_ms = 0, encode_ms = 0, encode_cpu_ms = 0;
};

struct settings_button {
  int id;
  std::string label;  // UTF-8
};

class editor_session {
 public:
  // plugin: started, with its files loaded; frames: the input, numbered from first_frame.
  // With core, the editor paints through it and the AviUtl2 filter instead, and plugin (then
  // not started) only lends its registration table.
  editor_session(plugin_runner& plugin, std::vector<rgb_image> frames, int first_frame, core_editing* core = nullptr);
  ~editor_session();
  editor_session(const editor_session&) = delete;
  editor_session& operator=(const editor_session&) = delete;

  int width() const { return frames_.front().w; }
  int height() const { return frames_.front().h; }
  int first_frame() const { return first_frame_; }
  int frame_count() const { return static_cast<int>(frames_.size()); }
  // Which filter paints and draws: the AviUtl 1.x filter, or the painting core and the
  // AviUtl2 filter.
  bool paints_through_core() const { return core_ != nullptr; }
  // The eight buttons the filter made in its settings window, top to bottom.
  const std::vector<settings_button>& buttons() const { return buttons_; }

  // The actions. Each returns once it is done, or once the filter asks a question.
  editor_state send_messages(const std::vector<main_window_message>& messages);
  editor_state set_controls(const std::vector<control_setting>& settings);
  editor_state show_frame(int frame);
  editor_state press_button(int id);
  // Undoes the last stroke as a whole (the filter's own undo, as often as the stroke added
  // records); when the last change was no stroke, one record, as the key U does.
  editor_state undo_stroke();
  editor_state redo_stroke();
  // Loads the earlier session's recovery copies (load) or leaves them where they are.
  editor_state answer_recovery(bool load);
  // Writes the recovery copies if anything is unsaved and publishes that the editor stops.
  editor_state finish();
  // Waits until a state after sequence seen is published, or until timeout.
  editor_state wait_for_change(long seen, std::chrono::milliseconds timeout);
  // answer: IDOK, IDYES, IDNO or IDCANCEL; path: the file name for a file dialog's OK.
  editor_state answer(long question_id, int answer, const std::string& path);
  editor_state state();

  // Follows the fill points active at the current frame through their ranges, as fenumipo2
  // track does, on the frames held here, and loads the followed log into the filter: one step
  // that undo_follow takes back while the log is as the follow left it (editor_track.cpp).
  editor_state follow_fill_points(std::shared_ptr<follow_outcome> outcome);
  editor_state undo_follow(std::shared_ptr<follow_outcome> outcome);
  follow_progress following_progress() const { return {follow_done_.load(), follow_total_.load()}; }
  // Where recovery copies go, and a file name for snapshots of the records (in a folder of
  // the editor's own); before the first action.
  void keep_recovery(recovery_files files);
  void set_snapshot_path(std::string path) { snapshot_path_ = std::move(path); }
  // The correction records as the filter saves them ("frame,duration,pen,x,y" lines).
  std::string corrections_csv();
  const recovery_files& recovery() const { return recovery_; }

  // The page says it is there (every few seconds), or that it is going.
  void page_alive();
  void page_gone();

  // The frame through the filter, as far as it changed since version have (0: all of it).
  view_update view_since(long have);
  // The input frame as a PNG (no plug-in call; any thread).
  std::shared_ptr<const std::vector<unsigned char>> source_png(int frame);

  // How long an open question waits for a page that has stopped saying it is there.
  static constexpr std::chrono::seconds PAGE_SILENCE_LIMIT{15};

 private:
  editor_state perform(std::function<void()> job);
  editor_state wait_for(long job, std::unique_lock<std::mutex>& lock);
  void work();
  int ask(editor_question question);
  void redraw();
  void publish();
  void ask_page_for_message_boxes();
  void note_corrections_changed();
  bool press_file_button(int id, const std::string& path);
  void write_recovery();
  void replay(const recorded_stroke& stroke);
  // The filter in use, whichever it is.
  BOOL send_to_filter(const main_window_message& m);  // with the pointer where m has it
  BOOL send_to_filter(UINT message, WPARAM wparam, LPARAM lparam);
  int& track_value(int index);
  int& check_value(int index);
  int steps() const;
  void set_filter_frame(int number);
  std::size_t message_box_count() const;
  int last_message_box_answer() const;

  plugin_runner& plugin_;
  core_editing* const core_;
  const std::vector<rgb_image> frames_;
  const int first_frame_;
  std::vector<settings_button> buttons_;

  // Owned by the worker.
  int frame_ = 0;
  bool corrections_unsaved_ = false;
  bool colour_table_unsaved_ = false;
  bool dialog_named_ = false;  // the last file dialog was given a name
  host_frame source_host_;  // the current input frame in the host's format
  int source_host_index_ = -1;
  host_frame work_host_;
  stroke_history strokes_;
  recovery_files recovery_;
  bool corrections_since_recovery_ = false;
  bool table_since_recovery_ = false;
  std::string recovery_written_;  // the copy that holds the corrections now, or empty
  std::string table_recovery_written_;
  int recovery_steps_ = 0;
  bool stopped_ = false;
  bool recovery_failed_ = false;  // said once
  long corrections_version_ = 0;
  std::string snapshot_path_;
  std::string notice_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<long, std::function<void()>>> jobs_;
  long next_job_ = 0;
  long finished_job_ = 0;
  long running_job_ = 0;
  bool stopping_ = false;
  editor_question question_;
  long next_question_ = 0;
  bool answered_ = false;
  int answer_ = 0;
  std::string answer_path_;
  std::chrono::steady_clock::time_point page_seen_;
  editor_state published_;
  long sequence_ = 0;
  view_history history_;
  double redraw_ms_ = 0, redraw_cpu_ms_ = 0;
  std::mutex source_mutex_;
  int source_frame_ = -1;
  std::shared_ptr<const std::vector<unsigned char>> source_;
  std::thread worker_;
  // The log before the last follow and the one it loaded, as CSV text (worker's).
  std::string log_before_follow_, followed_log_;
  std::atomic<long> follow_done_{0}, follow_total_{0};
};
