// The correction log: one record per pen dab, the pen footprints, and the edits the user
// can make to the log.
#pragma once

#include <cstdint>

#include "correction/correction_records.h"
#include "plugin/host_abi.h"
#include "plugin/work_buffers.h"

BOOL add_correction(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam);
BOOL undo_correction();
void clear_frame_fills(FILTER* fp, void* editp);
void clear_vanish_frames();
void update_step_title(HWND hwnd);

extern char step_title[256];
