// The output of a 1.x pass: the mask colours in the host's PIXEL_YC, and the mask and views
// written into the host's frame.
#pragma once

#include "pipeline/composition.h"
#include "plugin/host_abi.h"

extern PIXEL_YC mask_yc1;
extern PIXEL_YC mask_yc2;
extern PIXEL_YC white_yc;

void prepare_output_colours(FILTER* fp);
void compose_output(FILTER* fp, FILTER_PROC_INFO* fpip);
void draw_views(FILTER* fp, FILTER_PROC_INFO* fpip, int n);

// compose_output followed by draw_views, as the pass runs them.
void compose_output_and_draw_views(FILTER* fp, FILTER_PROC_INFO* fpip, int n);
