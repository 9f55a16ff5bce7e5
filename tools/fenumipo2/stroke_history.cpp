/*
 * Keeps finished strokes on two stacks, one to undo and one to redo, and matches them to the log
 * by step count. A stroke that took the log from 5 to 9 is offered for undo only at 9, and for
 * redo only at 5. The caller changes the log itself, then reports it with undone() or redone().
 */
#include "tools/fenumipo2/stroke_history.h"

#include <utility>

void stroke_history::begin(int frame_index, int pen, int duration, int steps) {
  current_ = recorded_stroke{};
  current_.frame_index = frame_index;
  current_.pen = pen;
  current_.duration = duration;
  current_.steps_before = steps;
  open_ = true;
}

void stroke_history::add(const main_window_message& message) {
  if (open_) current_.messages.push_back(message);
}

void stroke_history::end(int steps) {
  if (!open_) return;
  open_ = false;
  current_.steps_after = steps;
  // No record was added, so the strokes waiting for redo stay valid and are kept.
  if (steps == current_.steps_before) return;
  // A stroke that did not only add records (the log was full, or changed underneath) cannot
  // be undone by undoing records.
  if (steps < current_.steps_before) {
    forget();
    return;
  }
  done_.push_back(std::move(current_));
  undone_.clear();
}

void stroke_history::forget() {
  open_ = false;
  done_.clear();
  undone_.clear();
}

const recorded_stroke* stroke_history::undoable(int steps) const {
  if (open_ || done_.empty() || done_.back().steps_after != steps) return nullptr;
  return &done_.back();
}

const recorded_stroke* stroke_history::redoable(int steps) const {
  if (open_ || undone_.empty() || undone_.back().steps_before != steps) return nullptr;
  return &undone_.back();
}

void stroke_history::undone() {
  // The stack must not be empty here: call this only after undoable() returned a stroke.
  undone_.push_back(std::move(done_.back()));
  done_.pop_back();
}

void stroke_history::redone() {
  done_.push_back(std::move(undone_.back()));
  undone_.pop_back();
}
