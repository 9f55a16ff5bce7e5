// Recording the colours under the pen into color_table.
#pragma once

#include "plugin/host_abi.h"

BOOL record_colours_under_pen(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam);
void mark_colour_box(int x, int y, int set, int w);
