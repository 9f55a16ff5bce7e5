/*
 * Takes the host's calls and hands them on: setup and release of the work buffers, frame passes,
 * and window messages. func_init allocates the buffers and loads the pen cursors, and func_exit
 * releases the buffers. Frame calls share busy_flag, while window messages go to the mouse, key
 * and button handlers, whose results are returned unchanged.
 */
#include "plugin/callbacks.h"

#include "plugin/buttons.h"
#include "plugin/main_window.h"
#include "plugin/process_frame.h"
#include "plugin/work_buffers.h"

namespace {

// Pen size 3 at scale 2 gives 50000 + 30 + 2 = 50032.
constexpr int pen_cursor_resource_id(int pen_size, int scale) { return 50000 + 10 * pen_size + scale; }

}  // namespace

BOOL FM2_CDECL func_init(FILTER* fp) {
  allocate_work_buffers();
  const HINSTANCE instance = fp != nullptr ? fp->dll_hinst : nullptr;
  for (int pen_size = 1; pen_size <= 5; ++pen_size) {
    pen_cursor_1x[pen_size] = LoadCursorA(instance, MAKEINTRESOURCEA(pen_cursor_resource_id(pen_size, 1)));
    pen_cursor_2x[pen_size] = LoadCursorA(instance, MAKEINTRESOURCEA(pen_cursor_resource_id(pen_size, 2)));
  }
  return TRUE;
}

BOOL FM2_CDECL func_exit(FILTER*) {
  release_work_buffers();
  return TRUE;
}

BOOL FM2_CDECL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip) {
  // The guard is tested only with a host that may call from several threads at once.
  const bool host_may_overlap = fp != nullptr && fp->exfunc != nullptr && fp->exfunc->exec_multi_thread_func != nullptr;
  const int was_busy = busy_flag.exchange(1);
  // The early return leaves the flag at 1, because the pass that set it clears it at its end.
  if (was_busy != 0 && host_may_overlap) return TRUE;
  process_frame(fp, fpip);
  busy_flag.store(0);
  return TRUE;
}

BOOL FM2_CDECL func_WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* editp, FILTER* fp) {
  if (fp == nullptr) return FALSE;
  switch (message) {
    case WM_FILTER_MAIN_MOUSE_DOWN:
    case WM_FILTER_MAIN_MOUSE_MOVE:
      // The handler is not passed the message, so it cannot tell a press from a move by it.
      return handle_main_mouse(hwnd, wparam, lparam, editp, fp);
    case WM_FILTER_MAIN_KEY_DOWN:
      return handle_main_key(hwnd, wparam, editp, fp);
    case WM_FILTER_INIT:
      return create_settings_buttons(hwnd, fp);
    case WM_COMMAND:
      return handle_button_command(hwnd, wparam, editp, fp);
    default:
      return FALSE;
  }
}
