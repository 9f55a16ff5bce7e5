/*
 * Turns the host's mouse messages, control values and frame number into calls on the painting
 * core, and shows the number of recorded steps in a window title. The editing entry points first
 * test their pointers and the host's state, then build an event or read the controls, and act on
 * the context from plugin_painting_context. That context is fetched anew for each edit, so its
 * buffers and picture size are current.
 */
#include "plugin/correction_store.h"

#include <cstdint>

#include "plugin/filter_settings.h"

char step_title[256] = {};

namespace {

bool host_allows_editing(FILTER* fp, void* editp) {
  const EXFUNC* host = fp->exfunc;
  // Only an answer of exactly TRUE counts as active; another non-zero value refuses the edit.
  return host->is_editing(editp) && !host->is_saving(editp) && host->is_filter_active(fp) == TRUE;
}

}  // namespace

painting_settings painting_settings_of(const FILTER* fp) {
  painting_settings settings;
  settings.record_corrections = fp->check[CHECK_RECORD_CORRECTIONS] != 0;
  settings.record_colours = fp->check[CHECK_RECORD_COLOURS] != 0;
  settings.pen_size = fp->track[TRACK_PEN_SIZE];
  settings.pen_duration = fp->track[TRACK_PEN_DURATION];
  settings.colour_width = fp->track[TRACK_COLOUR_WIDTH];
  return settings;
}

pointer_event pointer_event_of(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam) {
  pointer_event event;
  // The halves are signed 16-bit values: a low word of 0xFFFF becomes x = -1, where LOWORD alone
  // would give 65535.
  event.x = static_cast<std::int16_t>(LOWORD(lparam));
  event.y = static_cast<std::int16_t>(HIWORD(lparam));
  event.left_button = (wparam & MK_LBUTTON) != 0;
  event.control = (wparam & MK_CONTROL) != 0;
  // Without a host there is no frame to ask for, and the event falls back to frame 0.
  event.frame = fp != nullptr && fp->exfunc != nullptr ? fp->exfunc->get_frame(editp) : 0;
  return event;
}

BOOL add_correction(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam) {
  if (fp == nullptr || fp->exfunc == nullptr || correction_log == nullptr) return FALSE;
  if (!host_allows_editing(fp, editp)) return FALSE;
  // A full log refuses the dab before an event is built; the records already there stay.
  if (!fp->check[CHECK_RECORD_CORRECTIONS] || correction_count >= CORRECTION_LIMIT) return FALSE;
  const pointer_event event = pointer_event_of(fp, editp, wparam, lparam);
  return add_record(plugin_painting_context().log, record_of_dab(painting_settings_of(fp), event)) ? TRUE : FALSE;
}

BOOL undo_correction() { return remove_last_record(plugin_painting_context().log) ? TRUE : FALSE; }

void clear_frame_fills(FILTER* fp, void* editp) {
  if (fp == nullptr || fp->exfunc == nullptr || correction_log == nullptr) return;
  clear_fill_points_at(plugin_painting_context().log, fp->exfunc->get_frame(editp));
}

void clear_vanish_frames() { forget_extinction(plugin_painting_context().log); }

void update_step_title(HWND hwnd) {
  wsprintfA(step_title, "フェヌみぽ２(手動修正Step数=%d)", correction_count);
  SetWindowTextA(hwnd, step_title);
}

BOOL record_colours_under_pen(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam) {
  if (fp == nullptr || fp->exfunc == nullptr || fp->track == nullptr || fp->check == nullptr) return FALSE;
  if (!host_allows_editing(fp, editp)) return FALSE;
  // The table and the picture that the marking works on are work buffers, so they must exist
  // first.
  if (!fp->check[CHECK_RECORD_COLOURS] || !work_buffers_ready()) return FALSE;
  const int x = static_cast<std::int16_t>(LOWORD(lparam));
  const int y = static_cast<std::int16_t>(HIWORD(lparam));
  // A dab marks colours with 1; with Control held it passes 0 instead.
  const int set = (wparam & MK_CONTROL) ? 0 : 1;
  mark_dab_colours(plugin_painting_context(), x, y, fp->track[TRACK_PEN_SIZE], set, fp->track[TRACK_COLOUR_WIDTH]);
  return TRUE;
}

// The added context argument selects the core's overload of the same name, so this does not call
// itself.
void mark_colour_box(int x, int y, int set, int w) { mark_colour_box(plugin_painting_context(), x, y, set, w); }

void mark_dab_colours(int x, int y, int pen_size, int set, int w) {
  mark_dab_colours(plugin_painting_context(), x, y, pen_size, set, w);
}

void mark_dab_colours_reference(int x, int y, int pen_size, int set, int w) {
  mark_dab_colours_reference(plugin_painting_context(), x, y, pen_size, set, w);
}
