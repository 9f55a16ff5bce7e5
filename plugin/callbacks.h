// The callbacks the host calls through the registration table.
#pragma once

#include "plugin/host_abi.h"

#if defined(_WIN32)
#define FM2_EXPORT
#else
// Keeps the symbol visible in a Linux library built with hidden symbols.
#define FM2_EXPORT __attribute__((visibility("default")))
#endif

BOOL FM2_CDECL func_init(FILTER* fp);
BOOL FM2_CDECL func_exit(FILTER* fp);
BOOL FM2_CDECL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip);
BOOL FM2_CDECL func_WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* editp, FILTER* fp);

// C linkage keeps the name unmangled, so it can be looked up as written.
extern "C" FM2_EXPORT FILTER_DLL* FM2_EXPORT_CALL GetFilterTable(void);
