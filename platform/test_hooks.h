// Scripting and observation hooks of the Linux stand-ins for Win32, for tests and tools.
// Windows builds use the real functions and have no such hooks.
#pragma once

#ifndef _WIN32

#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

#define FM2_HOOK_API __attribute__((visibility("default")))

namespace platform_test {

struct message_box_call {
  HWND owner;
  std::string text;     // as the plug-in passed it (Shift_JIS)
  std::string caption;  // as the plug-in passed it (Shift_JIS)
  UINT type;
  int answer;
};

struct window_info {
  HWND handle;
  HWND owner;   // for top-level windows
  HWND parent;  // for child controls
  std::string class_name;
  std::string text;  // Shift_JIS
  DWORD style;
  RECT rect;         // screen rectangle of top-level windows; for children, the position within the parent
  int control_id;
  HINSTANCE instance;
  HFONT font;
};

struct font_info {
  int height, width, escapement, orientation, weight;
  DWORD italic, underline, strike_out, char_set, out_precision, clip_precision, quality, pitch_and_family;
  std::string face_name;  // Shift_JIS
};

// Forgets every window, font, message box and cursor set, and every scripted answer.
FM2_HOOK_API void reset();

// Makes the n-th VirtualAlloc call from now fail (1 = the next one); 0 makes none fail.
FM2_HOOK_API void fail_allocation(int nth);
FM2_HOOK_API int live_allocations();

// Top-level windows of the test: a host main window and a settings window owned by it.
FM2_HOOK_API HWND create_top_level_window(HWND owner, RECT screen_rect, const char* text);
FM2_HOOK_API const window_info* find_window(HWND hwnd);
FM2_HOOK_API std::vector<window_info> child_windows(HWND parent);
FM2_HOOK_API const font_info* find_font(HFONT font);

FM2_HOOK_API void set_cursor_position(int x, int y);
// The resource id that a cursor handle from LoadCursorA was loaded with, or 0.
FM2_HOOK_API int cursor_resource_id(HCURSOR cursor);
FM2_HOOK_API int cursor_set_calls();

// The answer that message boxes give from now on; 0 restores the default, which is the
// answer that changes nothing (IDNO for a yes/no box, IDOK otherwise).
FM2_HOOK_API void set_message_box_answer(int answer);
FM2_HOOK_API const std::vector<message_box_call>& message_boxes();
// Asks a person: the handler sees each box as it opens (answer 0) and returns the answer, or 0
// for the default above. It runs on the thread that called MessageBoxA and may wait there.
using message_box_handler = std::function<int(const message_box_call&)>;
FM2_HOOK_API void set_message_box_handler(message_box_handler handler);
// Message box texts go to stderr unless silenced.
FM2_HOOK_API void set_message_box_echo(bool echo);

// The number that the next GetTempFileNameA call with unique 0 tries first (1..0xFFFF), so
// that a test can put a file in its way; 0 leaves it to the clock again.
FM2_HOOK_API void set_next_temp_file_number(unsigned number);

// Shift_JIS (code page 932) bytes as UTF-8, for people and for tests.
FM2_HOOK_API std::string cp932_to_utf8(const std::string& text);
FM2_HOOK_API std::string utf8_to_cp932(const std::string& text);

}  // namespace platform_test

#endif
