// The main-window messages the editor sends to the filter, as the host sends them to
// func_WndProc.
#pragma once

#include "plugin/host_abi.h"

// One message of the editor's main window, as the host sends it to func_WndProc.
struct main_window_message {
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  int screen_x = 0;  // where GetCursorPos finds the pointer
  int screen_y = 0;
};

// The host's main window lies at the screen's top-left corner; the image starts 5 pixels in,
// where the filter expects it when it estimates the display's zoom.
constexpr int MAIN_WINDOW_IMAGE_LEFT = 5;

// A mouse message at image position (x, y) seen at zoom (screen pixels per image pixel).
main_window_message mouse_message(UINT message, int x, int y, bool left_button, bool ctrl, bool shift, double zoom);
main_window_message key_message(int virtual_key);
