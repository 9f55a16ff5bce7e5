// Recording the colours under the pen into an instance's colour table.
#pragma once

#include "correction/painting.h"

// Marks (set non-zero) or unmarks (set zero) the colour box of picture pixel (x, y) with box
// width w percent, in the bit of the colour-recording area the pixel lies in.
void mark_colour_box(const painting_context& ctx, int x, int y, int set, int w);

// One dab of the pen at (x, y): the colour boxes of all its footprint pixels, their union
// marked once. The table ends exactly as after mark_colour_box for each footprint pixel.
void mark_dab_colours(const painting_context& ctx, int x, int y, int pen_size, int set, int w);
// The plain reference of mark_dab_colours: mark_colour_box for each footprint pixel in turn.
void mark_dab_colours_reference(const painting_context& ctx, int x, int y, int pen_size, int set, int w);

// Every entry of the colour table cleared.
void erase_colour_table(const colour_recording_target& colours);
