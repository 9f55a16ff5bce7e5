// The eight push buttons of the settings window.
#pragma once

#include "plugin/host_abi.h"

BOOL create_settings_buttons(HWND hwnd, FILTER* fp);
BOOL handle_button_command(HWND hwnd, WPARAM wparam, void* editp, FILTER* fp);

// The font of the eight buttons, made when the settings window is created.
extern HFONT button_font;
