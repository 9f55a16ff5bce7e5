#include "plugin/main_window.h"

#include <cstdint>

#include "correction/painting.h"
#include "plugin/correction_store.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

constexpr WPARAM KEY_CODE_MASK = 0x7F;
// The main window's frame lies between its left edge and the first image column.
constexpr int MAIN_WINDOW_BORDER = 5;
constexpr double LARGEST_SCALE_1_RATIO = 1.5;
constexpr double LARGEST_SCALE_2_RATIO = 2.5;

bool host_accepts_input(FILTER* fp, void* editp) {
  if (fp == nullptr || fp->exfunc == nullptr || fp->track == nullptr || fp->check == nullptr) return false;
  const EXFUNC* host = fp->exfunc;
  return host->is_editing(editp) && !host->is_saving(editp) && host->is_filter_active(fp) == TRUE;
}

// Zoom of the host's main window, estimated from where the pointer is on the screen and
// which image column it is over.
double display_ratio(const POINT& pointer, const RECT& main_window, LPARAM lparam) {
  const int image_x = static_cast<std::int16_t>(LOWORD(lparam));
  if (image_x == 0) return 1.0;
  // 32-bit difference, wrapping as the host's registers do rather than overflowing.
  const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(pointer.x) -
                                                static_cast<std::uint32_t>(main_window.left) -
                                                static_cast<std::uint32_t>(MAIN_WINDOW_BORDER));
  return static_cast<double>(offset) / static_cast<double>(image_x);
}

// Returns false when the settings window has no owner: the message is then not handled.
bool show_pen_cursor(HWND hwnd, LPARAM lparam, int pen_size) {
  POINT pointer = {0, 0};
  GetCursorPos(&pointer);
  const HWND main_window = GetWindow(hwnd, GW_OWNER);
  if (main_window == nullptr) return false;
  RECT rect = {0, 0, 0, 0};
  GetWindowRect(main_window, &rect);
  // The pen size comes from the host's track bar (1..5); anything else has no cursor.
  if (pen_size < 1 || pen_size > 5) return true;
  const double ratio = display_ratio(pointer, rect, lparam);
  if (ratio <= LARGEST_SCALE_1_RATIO) {
    SetCursor(pen_cursor_1x[pen_size]);
  } else if (ratio <= LARGEST_SCALE_2_RATIO) {
    SetCursor(pen_cursor_2x[pen_size]);
  }
  return true;
}

}  // namespace

BOOL handle_main_mouse(HWND hwnd, WPARAM wparam, LPARAM lparam, void* editp, FILTER* fp) {
  if (!host_accepts_input(fp, editp)) return FALSE;
  const bool record_corrections = fp->check[CHECK_RECORD_CORRECTIONS] != 0;
  const bool record_colours = fp->check[CHECK_RECORD_COLOURS] != 0;
  if (record_corrections || record_colours) {
    if (!show_pen_cursor(hwnd, lparam, fp->track[TRACK_PEN_SIZE])) return FALSE;
  }
  if ((wparam & MK_LBUTTON) == 0) return FALSE;
  if (record_colours) return record_colours_under_pen(fp, editp, wparam, lparam);
  if (!record_corrections || correction_log == nullptr) return FALSE;
  const BOOL added = add_correction(fp, editp, wparam, lparam);
  update_step_title(hwnd);
  return added;
}

BOOL handle_main_key(HWND hwnd, WPARAM wparam, void* editp, FILTER* fp) {
  if (!host_accepts_input(fp, editp)) return FALSE;
  const key_action action = key_action_of(static_cast<int>(wparam & KEY_CODE_MASK));
  if (action.kind == key_action_kind::undo) {
    const BOOL undone = undo_correction();
    update_step_title(hwnd);
    return undone;
  }
  if (action.kind == key_action_kind::choose_pen) {
    fp->track[TRACK_PEN_SIZE] = action.pen_size;
    fp->exfunc->filter_window_update(fp);
    // The frame does not depend on the pen size: no redraw.
    return FALSE;
  }
  return FALSE;
}
