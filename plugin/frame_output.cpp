/*
 * Connects the host's frame and settings to the composition code of the pipeline.
 * prepare_output_colours converts the chosen colours through the host and keeps them in the three
 * globals, so it has to run before the functions that draw with them. Those check the pointers
 * they need and leave the frame untouched if one is missing.
 */
#include "plugin/frame_output.h"

#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

PIXEL_YC mask_yc1 = {};
PIXEL_YC mask_yc2 = {};
PIXEL_YC white_yc = {};

namespace {

PIXEL_YC host_yc_of(const EXFUNC* host, PIXEL colour) {
  PIXEL_YC yc{};
  host->rgb2yc(&yc, &colour, 1);
  return yc;
}

frame_pixels<PIXEL_YC> host_frame_pixels(const FILTER_PROC_INFO* fpip) {
  return frame_pixels<PIXEL_YC>{fpip->ycp_edit, fpip->max_w, fpip->w, fpip->h};
}

output_colours<PIXEL_YC> prepared_colours() { return output_colours<PIXEL_YC>{mask_yc1, mask_yc2, white_yc}; }

}  // namespace

void prepare_output_colours(FILTER* fp) {
  // On an early return the colours keep their former values, which are zero at the start.
  if (fp == nullptr || fp->exfunc == nullptr || fp->exfunc->rgb2yc == nullptr || fp->track == nullptr) return;
  const EXFUNC* host = fp->exfunc;
  mask_yc1 = host_yc_of(host, colour_from_index(fp->track[TRACK_MASK_COLOUR1]));
  mask_yc2 = host_yc_of(host, colour_from_index(fp->track[TRACK_MASK_COLOUR2]));
  white_yc = host_yc_of(host, colour_from_index(WHITE_COLOUR_INDEX));
}

void compose_output(FILTER* fp, FILTER_PROC_INFO* fpip) {
  if (fp == nullptr || fp->track == nullptr || fpip == nullptr || fpip->ycp_edit == nullptr || mask_plane == nullptr)
    return;
  // Not a recursion: the arguments select the pipeline's function of the same name.
  compose_output(plugin_frame_context(), host_frame_pixels(fpip), fp->track[TRACK_MASK_TYPE], prepared_colours());
}

void draw_views(FILTER* fp, FILTER_PROC_INFO* fpip, int n) {
  if (fp == nullptr || fp->check == nullptr || fpip == nullptr || fpip->ycp_edit == nullptr || mask_plane == nullptr)
    return;
  const frame_context& ctx = plugin_frame_context();
  // Contours come first, so the fill point marks are drawn over them and are not lightened.
  if (fp->check[CHECK_SHOW_CONTOURS]) lighten_contour_lines(ctx, host_frame_pixels(fpip), white_yc);
  if (fp->check[CHECK_SHOW_FILL_POINTS])
    mark_fill_points(ctx, host_frame_pixels(fpip), n, fp->check[CHECK_AUTO_EXTINCTION] != 0, mask_yc2);
}

// Gathers the settings for a single pipeline call. Needs track and check together, so a missing
// check array also stops the mask from being composed.
void compose_output_and_draw_views(FILTER* fp, FILTER_PROC_INFO* fpip, int n) {
  if (fp == nullptr || fp->track == nullptr || fp->check == nullptr || fpip == nullptr || fpip->ycp_edit == nullptr ||
      mask_plane == nullptr)
    return;
  view_settings views{};
  views.mask_type = fp->track[TRACK_MASK_TYPE];
  views.show_contours = fp->check[CHECK_SHOW_CONTOURS] != 0;
  views.show_fill_points = fp->check[CHECK_SHOW_FILL_POINTS] != 0;
  views.auto_extinction = fp->check[CHECK_AUTO_EXTINCTION] != 0;
  views.frame_number = n;
  compose_output_and_draw_views(plugin_frame_context(), host_frame_pixels(fpip), prepared_colours(), views);
}
