#include "correction/correction_store.h"

#include <cstring>

#include "plugin/filter_settings.h"

char step_title[256] = {};

namespace {

bool same_record(const correction_record& a, const correction_record& b) {
  return a.frame == b.frame && a.duration == b.duration && a.pen_code == b.pen_code && a.x == b.x && a.y == b.y &&
         a.vanish_frame == b.vanish_frame;
}

}  // namespace

BOOL add_correction(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam) {
  if (fp == nullptr || fp->exfunc == nullptr || correction_log == nullptr) return FALSE;
  const EXFUNC* host = fp->exfunc;
  if (!host->is_editing(editp) || host->is_saving(editp) || host->is_filter_active(fp) != TRUE) return FALSE;
  if (!fp->check[CHECK_RECORD_CORRECTIONS] || correction_count >= CORRECTION_LIMIT) return FALSE;

  correction_record& record = correction_log[correction_count];
  record.frame = host->get_frame(editp);
  record.duration = static_cast<std::int16_t>(fp->track[TRACK_PEN_DURATION]);
  const unsigned ctrl_offset = (wparam & MK_CONTROL) ? ERASING_PEN_OFFSET : 0;
  // Only the low 16 bits are kept: the sum wraps instead of overflowing for a pen size far
  // out of the control's range.
  record.pen_code = static_cast<std::int16_t>(static_cast<unsigned>(fp->track[TRACK_PEN_SIZE]) + ctrl_offset);
  record.x = static_cast<std::int16_t>(LOWORD(lparam));
  record.y = static_cast<std::int16_t>(HIWORD(lparam));
  record.vanish_frame = VANISH_NEVER;

  // A run of identical dabs (the button held still) is stored once.
  if (correction_count > 0 && same_record(record, correction_log[correction_count - 1])) return TRUE;
  ++correction_count;
  return TRUE;
}

BOOL undo_correction() {
  if (correction_count <= 0) return FALSE;
  --correction_count;
  return TRUE;
}

void clear_frame_fills(FILTER* fp, void* editp) {
  if (fp == nullptr || fp->exfunc == nullptr || correction_log == nullptr) return;
  const int n = fp->exfunc->get_frame(editp);
  int kept = 0;
  // Keeps the order of the records that stay; equal to removing each match and re-examining
  // the index it frees.
  for (int i = 0; i < correction_count; ++i) {
    const correction_record& record = correction_log[i];
    if (is_active_at(record, n) && pen_size_of(record) == 1) continue;
    if (kept != i) correction_log[kept] = record;
    ++kept;
  }
  correction_count = kept;
}

void clear_vanish_frames() {
  if (correction_log == nullptr) return;
  for (int i = 0; i < correction_count; ++i) correction_log[i].vanish_frame = VANISH_NEVER;
}

void update_step_title(HWND hwnd) {
  wsprintfA(step_title, "フェヌみぽ２(手動修正Step数=%d)", correction_count);
  SetWindowTextA(hwnd, step_title);
}
