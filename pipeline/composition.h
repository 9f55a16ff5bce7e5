// The mask written into the host's frame by mask type, and the two optional views.
#pragma once

#include "plugin/host_abi.h"

// The mask colour 0..7 as a PIXEL: bit 0 blue, bit 1 red, bit 2 green (255 or 0 each).
PIXEL colour_from_index(int colour_index);

extern PIXEL_YC mask_yc1;
extern PIXEL_YC mask_yc2;
extern PIXEL_YC white_yc;

void prepare_output_colours(FILTER* fp);
void compose_output(FILTER* fp, FILTER_PROC_INFO* fpip);
void draw_views(FILTER* fp, FILTER_PROC_INFO* fpip, int n);

// compose_output followed by draw_views, as the pass runs them; the tuned path lightens the
// contour lines in the same pass over the frame as the composition.
void compose_output_and_draw_views(FILTER* fp, FILTER_PROC_INFO* fpip, int n);
