/*
 * Both handlers ignore their arguments and return FALSE, changing no state.
 */
#include "correction/main_window.h"

BOOL handle_main_mouse(HWND, WPARAM, LPARAM, void*, FILTER*) { return FALSE; }
BOOL handle_main_key(HWND, WPARAM, void*, FILTER*) { return FALSE; }
