#include "correction/colour_recording.h"

BOOL record_colours_under_pen(FILTER*, void*, WPARAM, LPARAM) { return FALSE; }
void mark_colour_box(int, int, int, int) {}
