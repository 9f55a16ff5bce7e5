/*
 * Creates no buttons; commands count as handled when wparam's high word is 1.
 */
#include "correction/buttons.h"

BOOL create_settings_buttons(HWND, FILTER*) { return FALSE; }
BOOL handle_button_command(HWND, WPARAM wparam, void*, FILTER*) { return HIWORD(wparam) == 1 ? TRUE : FALSE; }
