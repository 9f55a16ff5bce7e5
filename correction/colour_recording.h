// Recording the colours under the pen into color_table.
#pragma once

#include "plugin/host_abi.h"

BOOL record_colours_under_pen(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam);

// Marks (set non-zero) or unmarks (set zero) the colour box of frame pixel (x, y) with box
// width w percent, in the bit of the colour-recording area the pixel lies in.
void mark_colour_box(int x, int y, int set, int w);

// One dab of the pen at (x, y): the colour boxes of all its footprint pixels, their union
// marked once. The table ends exactly as after mark_colour_box for each footprint pixel.
void mark_dab_colours(int x, int y, int pen_size, int set, int w);
// The plain reference of mark_dab_colours: mark_colour_box for each footprint pixel in turn.
void mark_dab_colours_reference(int x, int y, int pen_size, int set, int w);
