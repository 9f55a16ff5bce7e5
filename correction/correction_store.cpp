#include "correction/correction_store.h"

char step_title[256] = {};

BOOL add_correction(FILTER*, void*, WPARAM, LPARAM) { return FALSE; }
BOOL undo_correction() { return FALSE; }
void clear_frame_fills(FILTER*, void*) {}
void clear_vanish_frames() {}
void update_step_title(HWND) {}
