// The editor's undo by strokes. A stroke (button down to button up) may add many records to
// the filter's correction log, which itself undoes one record at a time; the history keeps,
// for every stroke, the step counts around it and the messages that made its records, so
// that a stroke can be undone by as many of the filter's own undos and redone by sending the
// same messages again under the same frame and pen.
#pragma once

#include <vector>

#include "tools/fenumipo2/editor_messages.h"

struct recorded_stroke {
  int frame_index = 0;  // the frame the stroke was painted on, from the editor's first
  int pen = 0;          // track 6 at the stroke
  int duration = 0;     // track 7 at the stroke
  int steps_before = 0;
  int steps_after = 0;
  std::vector<main_window_message> messages;  // the ones the filter took, in order
};

class stroke_history {
 public:
  // A stroke begins on the log as it is now.
  void begin(int frame_index, int pen, int duration, int steps);
  bool in_stroke() const { return open_; }
  void add(const main_window_message& message);
  // Ends the open stroke; one that left the log as it was is no step of its own.
  void end(int steps);
  // The log changed some other way (a button, a loaded file, a key U): what the history
  // holds no longer lines up with it.
  void forget();

  // The stroke to undo when the log holds steps records, or null.
  const recorded_stroke* undoable(int steps) const;
  const recorded_stroke* redoable(int steps) const;
  void undone();  // the undoable stroke went; it can be redone
  void redone();  // the redoable stroke is back

  int undo_count() const { return static_cast<int>(done_.size()); }
  int redo_count() const { return static_cast<int>(undone_.size()); }

 private:
  bool open_ = false;
  recorded_stroke current_;
  std::vector<recorded_stroke> done_;
  std::vector<recorded_stroke> undone_;
};
