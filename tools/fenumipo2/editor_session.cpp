/*
 * Runs an editing session in which public calls become jobs on a single worker thread, the only
 * thread that calls into the filter once the constructor has finished. perform() queues a job and
 * waits; work() runs it without holding mutex_, and publish() then copies the worker's state into
 * published_ and wakes the waiters. A question from the filter blocks the worker in ask() until
 * answer() supplies a reply, and perform() turns new jobs away meanwhile. Each operation goes
 * either to core_ or, when that is null, to the 1.x plug-in through its host session. Fields used
 * by both sides are guarded by mutex_, while the worker's own fields have no lock and must stay on
 * the worker.
 */
#include "tools/fenumipo2/editor_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

#include "platform/test_hooks.h"
#include "tools/fenumipo2/png_file.h"

namespace {

// Wall and processor time of the calling thread since it was made.
class stopwatch {
 public:
  stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(thread_cpu_ms()) {}
  double wall_ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count();
  }
  // Must be called on the thread that made the stopwatch: the clock counts the calling thread's
  // processor time, so a reading from another thread would subtract unrelated values.
  double cpu_ms() const { return thread_cpu_ms() - cpu_; }

 private:
  static double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are joined into milliseconds: 2 s and 500000000 ns give 2000 + 500 =
    // 2500.
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

bool is_mouse_message(UINT message) {
  return message == WM_FILTER_MAIN_MOUSE_DOWN || message == WM_FILTER_MAIN_MOUSE_MOVE ||
         message == WM_FILTER_MAIN_MOUSE_UP;
}

// The key the filter reads as undo: the low seven bits of the key code are 'U'.
bool is_undo_key(WPARAM key) { return (key & 0x7F) == 0x55; }
// The digit keys '1' to '5', with the same seven-bit mask as the undo key, so 0xB1 counts as '1'
// as well.
bool is_pen_key(WPARAM key) { return (key & 0x7F) >= 0x31 && (key & 0x7F) <= 0x35; }

// Leaves out busy, which perform() sets only on the copy it returns, and sequence, which publish()
// chooses from this result. A question is compared by id and kind alone, since each one asked gets
// a new id.
bool shows_the_same(const editor_state& a, const editor_state& b) {
  return a.frame == b.frame && a.view_version == b.view_version && a.title == b.title && a.step_count == b.step_count &&
         std::equal(a.track, a.track + TRACK_CONTROLS, b.track) && std::equal(a.check, a.check + CHECK_CONTROLS, b.check) &&
         a.cursor_id == b.cursor_id && a.corrections_unsaved == b.corrections_unsaved &&
         a.colour_table_unsaved == b.colour_table_unsaved && a.question.id == b.question.id &&
         a.question.kind == b.question.kind && a.undo_strokes == b.undo_strokes && a.redo_strokes == b.redo_strokes &&
         a.recovery_path == b.recovery_path && a.recovery_steps == b.recovery_steps &&
         a.recovery_table_path == b.recovery_table_path && a.stopped == b.stopped &&
         a.corrections_version == b.corrections_version && a.notice == b.notice;
}

void note_kept_aside(const std::string& path) {
  if (!path.empty()) std::fprintf(stderr, "fenumipo2: the unsaved work a load replaced is kept in %s\n", path.c_str());
}

void remove_file(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}

// Packs x into the low word and y into the high word. The unsigned 16-bit step keeps a negative x
// from spreading its sign into y's half: (-1, 2) becomes 0x0002FFFF. Both values must already fit
// in a short.
LPARAM image_position(int x, int y) {
  const auto low = static_cast<std::uint16_t>(static_cast<std::int16_t>(x));
  const auto high = static_cast<std::uint16_t>(static_cast<std::int16_t>(y));
  return static_cast<LPARAM>((static_cast<std::uint32_t>(high) << 16) | low);
}

// Without this a far-off coordinate would wrap to the other side when packed: 40000 would turn
// into -25536, whereas here it stays at 32767.
int clamp_to_short(int v) { return std::max(-32768, std::min(32767, v)); }

}  // namespace

// The message carries two positions: lparam is in image pixels, and screen_x and screen_y are the
// same point scaled by the zoom and moved by the image's offset. At zoom 1.5, x = 10 lies 15
// pixels beyond the offset.
main_window_message mouse_message(UINT message, int x, int y, bool left_button, bool ctrl, bool shift, double zoom) {
  main_window_message m;
  m.message = message;
  m.wparam = (left_button ? MK_LBUTTON : 0) | (ctrl ? MK_CONTROL : 0) | (shift ? MK_SHIFT : 0);
  m.lparam = image_position(clamp_to_short(x), clamp_to_short(y));
  // Written as a negated comparison so that NaN is caught together with zero and negative zooms;
  // infinity needs the second test.
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1;
  m.screen_x = MAIN_WINDOW_IMAGE_LEFT + static_cast<int>(std::lround(x * zoom));
  m.screen_y = MAIN_WINDOW_IMAGE_LEFT + static_cast<int>(std::lround(y * zoom));
  return m;
}

main_window_message key_message(int virtual_key) {
  main_window_message m;
  m.message = WM_FILTER_MAIN_KEY_DOWN;
  m.wparam = static_cast<WPARAM>(virtual_key);
  return m;
}

// The 1.x filter's buttons, top to bottom, as the painting core answers them.
constexpr std::pair<int, const char*> CORE_BUTTONS[] = {
    {BUTTON_UNDO, "手動修正Undo"},
    {BUTTON_LOAD_CORRECTIONS, "手動修正LOAD"},
    {BUTTON_SAVE_CORRECTIONS, "手動修正SAVE"},
    {BUTTON_CLEAR_FRAME_FILLS, "現Fの塗潰全ｸﾘｱ"},
    {BUTTON_CLEAR_VANISH_FRAMES, "自動消滅情報ｸﾘｱ"},
    {BUTTON_ERASE_COLOR_TABLE, "色抜抹消"},
    {BUTTON_LOAD_COLOR_TABLE, "色抜LOAD"},
    {BUTTON_SAVE_COLOR_TABLE, "色抜SAVE"},
};

// Needs at least one frame, as the first redraw reads index 0. That redraw and publish() run on
// the constructing thread before the worker exists, so state() and view_since() have a picture and
// a state from the start. The worker must start last, once the callbacks and buttons it relies on
// are in place.
editor_session::editor_session(plugin_runner& plugin, std::vector<rgb_image> frames, int first_frame,
                               core_editing* core)
    : plugin_(plugin), core_(core), frames_(std::move(frames)), first_frame_(first_frame) {
  // Otherwise the first question would measure the page's silence from the clock's epoch and could
  // give up at once.
  page_seen_ = std::chrono::steady_clock::now();
  if (core_ != nullptr) {
    for (const auto& [id, label] : CORE_BUTTONS) buttons_.push_back({id, label});
    core_->message_box = [this](const std::string& text, const std::string& caption, bool yes_no) {
      editor_question q;
      q.kind = question_kind::message;
      q.text = text;
      q.caption = caption;
      q.yes_no = yes_no;
      return ask(q);
    };
    core_->file_dialog = [this](const core_file_question& question) {
      editor_question q;
      q.kind = question.save ? question_kind::save_file : question_kind::open_file;
      q.default_name = question.default_name;
      q.filter = question.filter;
      std::string path;
      if (ask(q) == IDOK) {
        // answer() writes answer_path_ on another thread, so it is read under the lock. ask() has
        // released mutex_ by now; holding it across that call would deadlock.
        std::lock_guard<std::mutex> guard(mutex_);
        path = answer_path_;
      }
      // press_button() reads this afterwards to tell a chosen file from a cancelled dialog.
      dialog_named_ = !path.empty();
      return path;
    };
    set_filter_frame(first_frame_);
    redraw();
    publish();
    worker_ = std::thread([this] { work(); });
    return;
  }
  host_session& host = plugin_.session();
  std::vector<platform_test::window_info> children = platform_test::child_windows(host.settings_window);
  // Sorting by the top edge gives the page the buttons in the order they have in the settings
  // window, whatever order the child windows are listed in.
  std::sort(children.begin(), children.end(),
            [](const platform_test::window_info& a, const platform_test::window_info& b) { return a.rect.top < b.rect.top; });
  for (const platform_test::window_info& child : children)
    if (child.class_name == "BUTTON") buttons_.push_back({child.control_id, platform_test::cp932_to_utf8(child.text)});

  ask_page_for_message_boxes();
  host.while_dialog_open = [this, &host] {
    // This refers to the host's own list and is used again after ask() returns, so the list must
    // not change while the question is open.
    const host_session::dialog_call& call = host.dialog_calls.back();
    editor_question q;
    q.kind = call.save ? question_kind::save_file : question_kind::open_file;
    q.default_name = call.default_name;
    q.filter = call.filter;
    std::string path;
    if (ask(q) == IDOK) {
      std::lock_guard<std::mutex> guard(mutex_);
      path = answer_path_;
    }
    // No answer in the queue is the host's Cancel.
    std::deque<std::string>& answers = call.save ? host.save_dialog_answers : host.load_dialog_answers;
    // An answer left from an earlier dialog must not be taken for this one.
    answers.clear();
    if (!path.empty()) answers.push_back(path);
    dialog_named_ = !path.empty();
  };

  host.current_frame = first_frame_;
  redraw();
  publish();
  worker_ = std::thread([this] { work(); });
}

// A separate method because press_file_button() replaces the handler for its own call and has to
// install this one again afterwards.
void editor_session::ask_page_for_message_boxes() {
  platform_test::set_message_box_handler([this](const platform_test::message_box_call& call) {
    editor_question q;
    q.kind = question_kind::message;
    q.text = platform_test::cp932_to_utf8(call.text);
    q.caption = platform_test::cp932_to_utf8(call.caption);
    // The low four bits of the type hold the button set and higher bits the icon and other
    // options, so a yes/no box with a question icon, 0x24, still gives 4, which is MB_YESNO.
    q.yes_no = (call.type & 0xF) == MB_YESNO;
    return ask(q);
  });
}

editor_session::~editor_session() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Ends the wait in work() and the one in ask(), so the worker can be joined even while a
    // question is open. Jobs still in the queue are dropped.
    stopping_ = true;
  }
  changed_.notify_all();
  // The join comes before the callbacks are removed: they capture this, and the worker may be
  // inside one of them until it ends.
  worker_.join();
  if (core_ != nullptr) {
    core_->message_box = nullptr;
    core_->file_dialog = nullptr;
    return;
  }
  platform_test::set_message_box_handler(nullptr);
  plugin_.session().while_dialog_open = nullptr;
}

BOOL editor_session::send_to_filter(const main_window_message& m) {
  if (core_ != nullptr) return core_->send(m.message, m.wparam, m.lparam, m.screen_x);
  // The pointer is moved before the message goes out, so that a filter asking for the cursor
  // position while it handles the message finds the matching place.
  platform_test::set_cursor_position(m.screen_x, m.screen_y);
  return plugin_.session().send(m.message, m.wparam, m.lparam);
}

BOOL editor_session::send_to_filter(UINT message, WPARAM wparam, LPARAM lparam) {
  if (core_ != nullptr) return core_->send(message, wparam, lparam);
  return plugin_.session().send(message, wparam, lparam);
}

// Returns a reference to the filter's own value, so replay() can overwrite a setting and put it
// back without going through apply().
int& editor_session::track_value(int index) { return core_ != nullptr ? core_->track(index) : plugin_.session().track()[index]; }
int& editor_session::check_value(int index) { return core_ != nullptr ? core_->check(index) : plugin_.session().check()[index]; }

// A negative count from the filter is treated as no steps, so the differences taken for strokes
// start from zero or more.
int editor_session::steps() const { return std::max(0, core_ != nullptr ? core_->step_count() : plugin_.step_count()); }

void editor_session::set_filter_frame(int number) {
  if (core_ != nullptr)
    core_->current_frame = number;
  else
    plugin_.session().current_frame = number;
}

// press_button() compares this count before and after a press to learn whether the filter showed a
// box.
std::size_t editor_session::message_box_count() const {
  return core_ != nullptr ? static_cast<std::size_t>(core_->message_boxes_shown()) : platform_test::message_boxes().size();
}

int editor_session::last_message_box_answer() const {
  if (core_ != nullptr) return core_->last_message_box_answer();
  return platform_test::message_boxes().empty() ? 0 : platform_test::message_boxes().back().answer;
}

void editor_session::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      // Noted under the lock before the job runs: publish() copies it to finished_job_, and
      // answer() uses it to know which job to wait for.
      running_job_ = jobs_.front().first;
      job = std::move(jobs_.front().second);
      jobs_.pop_front();
    }
    // An exception leaving the thread would end the program. Caught here, it still lets publish()
    // mark the job finished, so the caller waiting for it is released.
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fenumipo2: %s\n", e.what());
    }
    publish();
  }
}

// Must not be called from a job: the worker would wait for a job that only it can run.
editor_state editor_session::perform(std::function<void()> job) {
  std::unique_lock<std::mutex> lock(mutex_);
  page_seen_ = std::chrono::steady_clock::now();
  // The worker is blocked in ask() here, so a job queued now could not start until the question
  // closes. The caller gets the last published state with busy set, and published_ itself stays as
  // it was.
  if (question_.kind != question_kind::none) {
    editor_state s = published_;
    s.busy = true;
    return s;
  }
  const long id = ++next_job_;
  jobs_.emplace_back(id, std::move(job));
  changed_.notify_all();
  return wait_for(id, lock);
}

// Expects the lock to be held. Jobs run in the order of their numbers, so finished_job_ at 8 means
// that 7 is done too. An open question also ends the wait, and the state returned then carries
// that question and not yet the job's result.
editor_state editor_session::wait_for(long job, std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return finished_job_ >= job || question_.kind != question_kind::none || stopping_; });
  return published_;
}

editor_state editor_session::state() {
  std::lock_guard<std::mutex> guard(mutex_);
  return published_;
}

editor_state editor_session::answer(long question_id, int answer, const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  page_seen_ = std::chrono::steady_clock::now();
  // An answer to a question already closed, by a repeated click or by the silence limit, changes
  // nothing and returns the current state.
  if (question_.kind == question_kind::none || question_.id != question_id) return published_;
  answered_ = true;
  answer_ = answer;
  answer_path_ = path;
  const long job = running_job_;
  changed_.notify_all();
  // question_ still holds the answered question until the worker wakes, so a differing id is
  // needed to recognise a following one. If question 4 is answered and the same job asks question
  // 5, this returns with 5 open; otherwise it returns once the job has finished.
  changed_.wait(lock, [&] {
    return finished_job_ >= job || (question_.kind != question_kind::none && question_.id != question_id) || stopping_;
  });
  return published_;
}

void editor_session::page_alive() {
  std::lock_guard<std::mutex> guard(mutex_);
  page_seen_ = std::chrono::steady_clock::now();
}

void editor_session::page_gone() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Puts the last sign of the page back at the clock's epoch, so that ask() finds the silence
    // limit exceeded at its next check. A later sign of life or action sets it to the present
    // again.
    page_seen_ = std::chrono::steady_clock::time_point{};
  }
  changed_.notify_all();
}

// On the worker, inside a call into the plug-in: waits for the page's answer.
int editor_session::ask(editor_question question) {
  std::unique_lock<std::mutex> lock(mutex_);
  question.id = ++next_question_;
  question_ = question;
  // Only the question is added to the published state; its other fields remain those of the last
  // finished job, since the present one is still in the middle of a call into the filter.
  published_.question = question;
  answered_ = false;
  changed_.notify_all();
  // The wait releases the lock, so answer() and page_alive() can get in. Passing time notifies
  // nobody, hence the check every 250 ms; a page that keeps reporting itself moves page_seen_
  // forward and holds the question open.
  while (!answered_ && !stopping_ && std::chrono::steady_clock::now() - page_seen_ < PAGE_SILENCE_LIMIT)
    changed_.wait_for(lock, std::chrono::milliseconds(250));
  int answer = answered_ ? answer_ : 0;
  // Nobody answered: the answer that changes nothing.
  if (answer == 0) answer = question.kind != question_kind::message ? IDCANCEL : question.yes_no ? IDNO : IDOK;
  question_ = editor_question{};
  published_.question = question_;
  return answer;
}

// The host draws the frame from its own copy of the input each time; the conversion into the
// host's format is kept while the frame stays the same.
void editor_session::redraw() {
  const stopwatch watch;
  rgb_image output;
  if (core_ != nullptr) {
    core_->process(frames_[static_cast<std::size_t>(frame_)], output, first_frame_ + frame_);
  } else {
    // The index starts at -1, which matches no frame, so the first redraw always converts.
    if (source_host_index_ != frame_) {
      rgb_to_host_frame(frames_[static_cast<std::size_t>(frame_)], source_host_);
      source_host_index_ = frame_;
    }
    // The plug-in draws into the frame it is given, so it gets a copy and the converted input
    // stays usable for the next redraw.
    work_host_ = source_host_;
    plugin_.process(work_host_, first_frame_ + frame_);
    host_frame_to_rgb(work_host_, output);
  }
  // Taken only now, so that state() and answer() are not held up while the filter draws;
  // view_since() reads the history and these times under the same lock.
  std::lock_guard<std::mutex> guard(mutex_);
  history_.add(std::move(output));
  redraw_ms_ = watch.wall_ms();
  redraw_cpu_ms_ = watch.cpu_ms();
}

// Runs on the worker after a job, and once in the constructor before the worker starts. The
// filter's values and the worker's fields are gathered without the lock, which is held only to
// exchange the published state.
void editor_session::publish() {
  editor_state s;
  s.frame = first_frame_ + frame_;
  s.title = core_ != nullptr ? core_->settings_title() : plugin_.settings_title();
  s.step_count = steps();
  for (int i = 0; i < TRACK_CONTROLS; ++i) s.track[i] = track_value(i);
  for (int i = 0; i < CHECK_CONTROLS; ++i) s.check[i] = check_value(i);
  s.cursor_id = core_ != nullptr ? core_->cursor_id() : platform_test::cursor_resource_id(GetCursor());
  s.notice = notice_;
  s.corrections_unsaved = corrections_unsaved_;
  s.colour_table_unsaved = colour_table_unsaved_;
  s.undo_strokes = strokes_.undo_count();
  s.redo_strokes = strokes_.redo_count();
  s.recovery_path = recovery_written_;
  s.recovery_steps = recovery_steps_;
  s.recovery_table_path = table_recovery_written_;
  s.stopped = stopped_;
  s.corrections_version = corrections_version_;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // A job that changed nothing the page shows (a read of the records) is no news.
    s.sequence = shows_the_same(s, published_) ? published_.sequence : ++sequence_;
    s.view_version = history_.version();
    s.question = question_;
    published_ = s;
    // Set in the same locked section as published_, so a caller that sees its job finished also
    // gets the state that job left.
    finished_job_ = running_job_;
  }
  changed_.notify_all();
}

editor_state editor_session::send_messages(const std::vector<main_window_message>& messages) {
  // The messages are copied into the job because perform() can return for another job's question
  // while this one is still queued.
  return perform([this, messages] {
    bool changed = false;
    for (const main_window_message& m : messages) {
      // Read before the message is sent, as the modes decide what a taken mouse message is counted
      // as. With both on, it counts as a colour table change and no stroke is recorded.
      const bool recording_colours = check_value(1) != 0, recording_corrections = check_value(0) != 0;
      if (m.message == WM_FILTER_MAIN_MOUSE_DOWN && (m.wparam & MK_LBUTTON) != 0) notice_.clear();
      // The stroke begins before the press reaches the filter, so the step count noted here
      // excludes whatever the press adds. Pen and duration are noted with it because replay() sets
      // them again.
      if (m.message == WM_FILTER_MAIN_MOUSE_DOWN && (m.wparam & MK_LBUTTON) != 0 && recording_corrections &&
          !recording_colours && !strokes_.in_stroke())
        strokes_.begin(frame_, track_value(6), track_value(7), steps());
      const BOOL taken = send_to_filter(m);
      // A pen chosen within a stroke is part of it.
      if (m.message == WM_FILTER_MAIN_KEY_DOWN && is_pen_key(m.wparam)) strokes_.add(m);
      // Counted after the release has been sent, so records the filter adds on release belong to
      // the stroke.
      if (m.message == WM_FILTER_MAIN_MOUSE_UP) strokes_.end(steps());
      if (core_ != nullptr) {
        // The reason stays in notice_ through the moves that follow, until the next left press
        // clears it.
        const std::string refusal = core_->take_refusal();
        if (!refusal.empty()) notice_ = refusal;
      }
      if (taken == FALSE) continue;
      changed = true;
      if (is_mouse_message(m.message)) {
        if (recording_colours) {
          colour_table_unsaved_ = true;
          table_since_recovery_ = true;
        } else if (recording_corrections) {
          note_corrections_changed();
          strokes_.add(m);
        }
      } else if (m.message == WM_FILTER_MAIN_KEY_DOWN && is_undo_key(m.wparam)) {
        note_corrections_changed();
        // The undo key takes back records one by one, so the step counts noted for whole strokes
        // would no longer fit.
        strokes_.forget();
      }
    }
    // The host redraws once for what a run of messages changed.
    if (changed) redraw();
    // A drag may arrive in several calls; waiting for the end of the stroke avoids saving a file
    // for each run of moves.
    if (!strokes_.in_stroke()) write_recovery();
  });
}

editor_state editor_session::undo_stroke() {
  return perform([this] {
    const recorded_stroke* stroke = strokes_.undoable(steps());
    // A stroke that took the count from 12 to 15 needs three undo keys. Without a stroke to undo,
    // one key is sent.
    const int undos = stroke != nullptr ? stroke->steps_after - stroke->steps_before : 1;
    bool changed = false;
    // The key is sent before the old value of changed is looked at, so every undo goes out and a
    // single success is enough to count as a change.
    for (int i = 0; i < undos; ++i) changed = send_to_filter(WM_FILTER_MAIN_KEY_DOWN, 'U', 0) != FALSE || changed;
    if (stroke != nullptr)
      strokes_.undone();
    else
      strokes_.forget();
    if (!changed) return;
    note_corrections_changed();
    redraw();
    write_recovery();
  });
}

// The stroke's messages again, under the frame, pen and duration it was painted with, and
// in correction mode; what the user has set now is put back afterwards.
void editor_session::replay(const recorded_stroke& stroke) {
  // Messages go straight to the filter and not through send_messages(), so the replay is not
  // recorded as a new stroke. frame_ itself is never changed, which is why the filter's frame can
  // be restored from it at the end.
  const int pen = track_value(6), duration = track_value(7);
  const int corrections = check_value(0), colours = check_value(1);
  set_filter_frame(first_frame_ + stroke.frame_index);
  track_value(6) = stroke.pen;
  track_value(7) = stroke.duration;
  check_value(0) = 1;
  check_value(1) = 0;
  for (const main_window_message& m : stroke.messages) send_to_filter(m);
  // The page's last mouse message is an up: the replayed stroke ends as the painted one did.
  if (core_ != nullptr) core_->end_stroke();
  set_filter_frame(first_frame_ + frame_);
  track_value(6) = pen;
  track_value(7) = duration;
  check_value(0) = corrections;
  check_value(1) = colours;
}

editor_state editor_session::redo_stroke() {
  return perform([this] {
    const recorded_stroke* stroke = strokes_.redoable(steps());
    if (stroke == nullptr) return;
    const int expected = stroke->steps_after;
    replay(*stroke);
    // Undoing the stroke later sends as many undo keys as its noted steps. If it was noted as 12
    // to 15 and the replay ends at 14, that number would be wrong, so the history is dropped.
    if (steps() == expected)
      strokes_.redone();
    else
      strokes_.forget();
    note_corrections_changed();
    redraw();
    write_recovery();
  });
}

// The file buttons of the filter pressed for the editor itself: the dialog is answered with
// path, and a refusal of the filter is kept from the page. True when the filter took the file.
bool editor_session::press_file_button(int id, const std::string& path) {
  // An empty or overlong name fails here, before the filter's handlers are touched.
  if (path.empty() || path.size() > DIALOG_NAME_LIMIT) return false;
  if (core_ != nullptr) {
    // The page's handlers are set aside and must be put back before returning, because the
    // temporary ones refer to local variables. As the page's dialog handler does not run,
    // dialog_named_ keeps its value.
    auto page_dialogs = std::move(core_->file_dialog);
    auto page_boxes = std::move(core_->message_box);
    bool answered = false, refused = false;
    core_->file_dialog = [&answered, &path](const core_file_question&) {
      answered = true;
      return path;
    };
    core_->message_box = [&refused](const std::string&, const std::string&, bool) {
      refused = true;
      return IDOK;
    };
    core_->send(WM_COMMAND, static_cast<WPARAM>(id), 0);
    core_->file_dialog = std::move(page_dialogs);
    core_->message_box = std::move(page_boxes);
    return answered && !refused;
  }
  host_session& host = plugin_.session();
  const bool save = id == BUTTON_SAVE_CORRECTIONS || id == BUTTON_SAVE_COLOR_TABLE;
  std::function<void()> page_dialogs = std::move(host.while_dialog_open);
  // A std::function that has been moved from may still hold a callable, so it is emptied
  // explicitly; otherwise the page could be asked.
  host.while_dialog_open = nullptr;
  bool refused = false;
  platform_test::set_message_box_handler([&refused](const platform_test::message_box_call&) {
    refused = true;
    return IDOK;
  });
  std::deque<std::string>& answers = save ? host.save_dialog_answers : host.load_dialog_answers;
  answers.assign(1, path);
  const std::size_t dialogs = host.dialog_calls.size();
  host.send(WM_COMMAND, static_cast<WPARAM>(id), 0);
  // The path leaves the queue when the host hands it to a dialog. If it is still there, no dialog
  // of the expected kind took it, and it is cleared so that a later dialog cannot.
  const bool answered = answers.empty();
  answers.clear();
  // The editor's own dialogs, two for every stroke, are not kept.
  if (host.dialog_calls.size() > dialogs) host.dialog_calls.resize(dialogs);
  ask_page_for_message_boxes();
  host.while_dialog_open = std::move(page_dialogs);
  return answered && !refused;
}

void editor_session::write_recovery() {
  if (corrections_since_recovery_ && corrections_unsaved_ && !recovery_.corrections.empty()) {
    // Cleared before the attempt, so a failed save is not repeated on every call; the next change
    // sets it again.
    corrections_since_recovery_ = false;
    if (press_file_button(BUTTON_SAVE_CORRECTIONS, recovery_.corrections)) {
      recovery_written_ = recovery_.corrections;
      recovery_steps_ = steps();
    } else if (!recovery_failed_) {
      // One flag serves both copies, so a failure of either prints the only warning of the
      // session.
      recovery_failed_ = true;
      std::fprintf(stderr, "fenumipo2: warning: cannot write the recovery copy %s\n", recovery_.corrections.c_str());
    }
  }
  if (table_since_recovery_ && colour_table_unsaved_ && !recovery_.colour_table.empty()) {
    table_since_recovery_ = false;
    if (press_file_button(BUTTON_SAVE_COLOR_TABLE, recovery_.colour_table))
      table_recovery_written_ = recovery_.colour_table;
    else if (!recovery_failed_) {
      recovery_failed_ = true;
      std::fprintf(stderr, "fenumipo2: warning: cannot write the recovery copy %s\n", recovery_.colour_table.c_str());
    }
  }
}

// The two flags end at different times: corrections_unsaved_ lasts until the user saves or loads a
// file, corrections_since_recovery_ only until the next attempt at a recovery copy.
void editor_session::note_corrections_changed() {
  corrections_unsaved_ = true;
  corrections_since_recovery_ = true;
  ++corrections_version_;
}

std::string editor_session::corrections_csv() {
  std::string text;
  perform([this, &text] {
    // The recovery copy holds the records as they are, when it was written since they changed.
    const bool copy_is_current = !recovery_written_.empty() && !corrections_since_recovery_ && corrections_unsaved_;
    const std::string& path = copy_is_current ? recovery_written_ : snapshot_path_;
    if (path.empty() || (!copy_is_current && !press_file_button(BUTTON_SAVE_CORRECTIONS, path))) return;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
    std::fclose(file);
    // Only the snapshot is temporary; the recovery copy has to remain on disk.
    if (!copy_is_current) std::remove(path.c_str());
  });
  return text;
}

// Stored without a lock although jobs read it on the worker, so it has to be called before the
// first action.
void editor_session::keep_recovery(recovery_files files) { recovery_ = std::move(files); }

editor_state editor_session::answer_recovery(bool load) {
  return perform([this, load] {
    // The found paths are cleared at the end, so a second answer does nothing.
    if (recovery_.found_corrections.empty() && recovery_.found_colour_table.empty()) return;
    if (load) {
      const auto refused = [](const std::string& path) {
        std::fprintf(stderr, "fenumipo2: warning: the filter did not take the recovery copy %s; it stays there\n",
                     path.c_str());
      };
      if (!recovery_.found_corrections.empty()) {
        if (press_file_button(BUTTON_LOAD_CORRECTIONS, recovery_.found_corrections)) {
          // Loaded records count as unsaved, since they come from a recovery copy and not from a
          // file the user saved. write_recovery() below therefore puts them into this session's
          // own copy.
          note_corrections_changed();
          strokes_.forget();
        } else {
          refused(recovery_.found_corrections);
        }
      }
      if (!recovery_.found_colour_table.empty()) {
        if (press_file_button(BUTTON_LOAD_COLOR_TABLE, recovery_.found_colour_table)) {
          colour_table_unsaved_ = true;
          table_since_recovery_ = true;
        } else {
          refused(recovery_.found_colour_table);
        }
      }
      redraw();
      write_recovery();
    }
    // Only the paths are forgotten here, whether the copies were loaded, declined or refused.
    recovery_.found_corrections.clear();
    recovery_.found_colour_table.clear();
    recovery_.found_steps = 0;
  });
}

editor_state editor_session::finish() {
  return perform([this] {
    // Unsaved work without a copy, for example after a failed attempt, is marked again so that
    // write_recovery() tries once more.
    corrections_since_recovery_ = corrections_since_recovery_ || (corrections_unsaved_ && recovery_written_.empty());
    table_since_recovery_ = table_since_recovery_ || (colour_table_unsaved_ && table_recovery_written_.empty());
    write_recovery();
    // Set within the job, so the publish() that follows carries it and releases the callers in
    // wait_for_change(). If a question is open, perform() turns finish() away and this is not
    // reached.
    stopped_ = true;
  });
}

editor_state editor_session::wait_for_change(long seen, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On a timeout the state returned may be the one already seen, so the caller has to compare its
  // sequence.
  changed_.wait_for(lock, timeout, [&] { return published_.sequence > seen || published_.stopped || stopping_; });
  return published_;
}

editor_state editor_session::set_controls(const std::vector<control_setting>& settings) {
  return perform([this, settings] {
    if (core_ != nullptr)
      core_->apply(settings);
    else
      plugin_.apply(settings);
    redraw();
  });
}

editor_state editor_session::show_frame(int frame) {
  return perform([this, frame] {
    // Numbers outside the input go to the nearest end: with 50 frames from 100, frame 200 gives
    // index 49, shown as 149, and frame 20 gives index 0.
    const int index = std::max(0, std::min(frame_count() - 1, frame - first_frame_));
    if (index == frame_) return;
    frame_ = index;
    set_filter_frame(first_frame_ + frame_);
    redraw();
  });
}

editor_state editor_session::press_button(int id) {
  return perform([this, id] {
    const auto clear_dialog_answers = [this] {
      if (core_ != nullptr) return;
      plugin_.session().load_dialog_answers.clear();
      plugin_.session().save_dialog_answers.clear();
    };
    // Leftover answers are removed before the press, so the filter cannot take one meant for
    // another dialog, and again once the press has been handled.
    clear_dialog_answers();
    const std::size_t boxes = message_box_count();
    dialog_named_ = false;
    const BOOL result = send_to_filter(WM_COMMAND, static_cast<WPARAM>(id), 0);
    // A file was read or written when a name was given and the filter said nothing.
    const bool given = dialog_named_;
    const bool silent = message_box_count() == boxes;
    switch (id) {
      case BUTTON_LOAD_CORRECTIONS:
      case BUTTON_SAVE_CORRECTIONS:
        if (given && silent) {
          // With this false, write_recovery() at the end of the job makes no new copy of what was
          // just saved or loaded.
          corrections_unsaved_ = false;
          // Saved, what the copy held is in the file the user chose; loaded over, the work it
          // held is kept aside.
          if (id == BUTTON_SAVE_CORRECTIONS)
            remove_file(recovery_written_);
          else if (!recovery_written_.empty())
            note_kept_aside(move_recovery_copy_aside(recovery_written_));
          recovery_written_.clear();
          recovery_steps_ = 0;
        }
        // Does not require silence: once a file was named, the records may have been replaced even
        // if a box appeared, so the strokes are dropped.
        if (id == BUTTON_LOAD_CORRECTIONS && given) {
          strokes_.forget();
          ++corrections_version_;
        }
        break;
      case BUTTON_UNDO:
      case BUTTON_CLEAR_FRAME_FILLS:
        // An undo counts only when the filter reports a change, while clearing the frame's fills
        // is counted whatever it returns.
        if (result != FALSE || id == BUTTON_CLEAR_FRAME_FILLS) {
          note_corrections_changed();
          strokes_.forget();
        }
        break;
      case BUTTON_LOAD_COLOR_TABLE:
      case BUTTON_SAVE_COLOR_TABLE:
        if (given && silent) {
          colour_table_unsaved_ = false;
          if (id == BUTTON_SAVE_COLOR_TABLE)
            remove_file(table_recovery_written_);
          else if (!table_recovery_written_.empty())
            note_kept_aside(move_recovery_copy_aside(table_recovery_written_));
          table_recovery_written_.clear();
        }
        break;
      case BUTTON_ERASE_COLOR_TABLE:
        // The table counts as changed only if the filter asked and the last box was answered with
        // yes; a press without a box leaves the flags alone.
        if (!silent && last_message_box_answer() == IDYES) {
          colour_table_unsaved_ = true;
          table_since_recovery_ = true;
        }
        break;
      default:
        break;
    }
    clear_dialog_answers();
    if (result != FALSE) redraw();
    write_recovery();
  });
}

view_update editor_session::view_since(long have) {
  view_update update;
  std::shared_ptr<const rgb_image> picture;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Version, area and picture are taken under one lock so that they belong together. The shared
    // pointer keeps the picture alive while it is encoded below without the lock, even if a redraw
    // replaces it in the history.
    update.version = history_.version();
    update.area = history_.needed_since(have);
    picture = history_.picture();
    update.redraw_ms = redraw_ms_;
    update.redraw_cpu_ms = redraw_cpu_ms_;
  }
  // Nothing to send: png stays null and the encoding times stay 0.
  if (update.area.empty()) return update;
  const stopwatch watch;
  const bool whole = update.area.w == picture->w && update.area.h == picture->h;
  update.png = std::make_shared<const std::vector<unsigned char>>(
      encode_png(whole ? *picture : crop(*picture, update.area), png_effort::fast));
  update.encode_ms = watch.wall_ms();
  update.encode_cpu_ms = watch.cpu_ms();
  return update;
}

std::shared_ptr<const std::vector<unsigned char>> editor_session::source_png(int frame) {
  const int index = std::max(0, std::min(frame_count() - 1, frame - first_frame_));
  // A separate mutex, so encoding an input frame does not hold up the worker or the state calls.
  // Only the last frame asked for is kept; a second caller for it waits and shares the result, and
  // a caller still holding the previous PNG keeps it alive through its pointer.
  std::lock_guard<std::mutex> guard(source_mutex_);
  if (index != source_frame_ || !source_) {
    source_ = std::make_shared<const std::vector<unsigned char>>(
        encode_png(frames_[static_cast<std::size_t>(index)], png_effort::fast));
    source_frame_ = index;
  }
  return source_;
}
