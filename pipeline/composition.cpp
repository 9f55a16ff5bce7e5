#include "pipeline/composition.h"

PIXEL_YC mask_yc1 = {};
PIXEL_YC mask_yc2 = {};
PIXEL_YC white_yc = {};

PIXEL colour_from_index(int colour_index) {
  PIXEL p{};
  p.b = (colour_index & 1) ? 255 : 0;
  p.r = (colour_index & 2) ? 255 : 0;
  p.g = (colour_index & 4) ? 255 : 0;
  return p;
}

void prepare_output_colours(FILTER*) {}
void compose_output(FILTER*, FILTER_PROC_INFO*) {}
void draw_views(FILTER*, FILTER_PROC_INFO*, int) {}
