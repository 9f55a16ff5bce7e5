// The eight push buttons of the settings window.
#pragma once

#include "plugin/host_abi.h"

// Their control ids, which WM_COMMAND carries in the low 16 bits of wparam.
enum button_id : int {
  BUTTON_LOAD_CORRECTIONS = 40121,
  BUTTON_SAVE_CORRECTIONS = 40122,
  BUTTON_UNDO = 40123,
  BUTTON_CLEAR_FRAME_FILLS = 40124,
  BUTTON_CLEAR_VANISH_FRAMES = 40125,
  BUTTON_LOAD_COLOR_TABLE = 40126,
  BUTTON_SAVE_COLOR_TABLE = 40127,
  BUTTON_ERASE_COLOR_TABLE = 40128,
};

BOOL create_settings_buttons(HWND hwnd, FILTER* fp);
BOOL handle_button_command(HWND hwnd, WPARAM wparam, void* editp, FILTER* fp);

// The font of the eight buttons, made when the settings window is created.
extern HFONT button_font;
