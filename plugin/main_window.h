// Mouse and keys on the host's main window: pen dabs, colour recording, cursor, pen size, undo.
#pragma once

#include "plugin/host_abi.h"

BOOL handle_main_mouse(HWND hwnd, WPARAM wparam, LPARAM lparam, void* editp, FILTER* fp);
BOOL handle_main_key(HWND hwnd, WPARAM wparam, void* editp, FILTER* fp);
