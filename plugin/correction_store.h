// The 1.x host's view of the painting core: the host's checks and controls around the edits
// of the one painting context, and the step count in the settings window's title.
#pragma once

#include "correction/colour_recording.h"
#include "correction/painting.h"
#include "plugin/host_abi.h"
#include "plugin/work_buffers.h"

BOOL add_correction(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam);
BOOL undo_correction();
void clear_frame_fills(FILTER* fp, void* editp);
void clear_vanish_frames();
void update_step_title(HWND hwnd);

BOOL record_colours_under_pen(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam);

// The colour marks of the core on the one context (the last processed frame).
void mark_colour_box(int x, int y, int set, int w);
void mark_dab_colours(int x, int y, int pen_size, int set, int w);
void mark_dab_colours_reference(int x, int y, int pen_size, int set, int w);

// The settings in effect, from the host's controls.
painting_settings painting_settings_of(const FILTER* fp);
// A main-window mouse message as the core's event at the host's current frame.
pointer_event pointer_event_of(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam);

extern char step_title[256];
