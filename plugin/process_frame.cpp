/*
 * Runs one video frame through the filter. The frame is first tested and left untouched if it
 * cannot be handled; then the controls are copied into the shared settings, the RGB copy and edge
 * map are renewed if stale, the mask is built, and the output and views are drawn. State is shared
 * through the globals of work_buffers, which the stages reach by way of one frame_context. The
 * host's threads are offered to the stages only between the start and the end of a pass.
 */
#include "plugin/process_frame.h"

#include <cstddef>

#include "lines/edge_map.h"
#include "pipeline/frame_pass.h"
#include "plugin/filter_settings.h"
#include "plugin/frame_output.h"
#include "plugin/host_threads.h"
#include "plugin/work_buffers.h"

namespace {

// The order matters: the pointers are tested before anything is read through them, and the host is
// asked before the buffers are looked at. False means the frame stays as it came.
bool frame_can_be_processed(FILTER* fp, FILTER_PROC_INFO* fpip) {
  if (fp == nullptr || fpip == nullptr || fp->exfunc == nullptr || fp->track == nullptr || fp->check == nullptr)
    return false;
  const EXFUNC* host = fp->exfunc;
  if (!host->is_editing(fpip->editp) && !host->is_saving(fpip->editp)) return false;
  if (dialog_busy != 0 || !work_buffers_ready()) return false;
  // Frames the buffers cannot hold pass through unchanged.
  if (fpip->ycp_edit == nullptr || fpip->w <= 0 || fpip->h <= 0) return false;
  // A side of 2048 is accepted and 2049 refused. A pitch below the width would make neighbouring
  // rows overlap.
  if (fpip->w > MAX_FRAME_SIZE || fpip->h > MAX_FRAME_SIZE || fpip->max_w < fpip->w) return false;
  return true;
}

void store_frame_settings(const FILTER* fp) {
  // Clears words 1 to 8 before the named ones are written; word 0 is left as it was.
  for (int word = 1; word <= 8; ++word) settings_block[word] = 0;
  settings_block[SETTINGS_HOLE_FILL_LIMIT] = fp->track[TRACK_HOLE_FILL_LIMIT];
  settings_block[SETTINGS_MASK_TYPE] = fp->track[TRACK_MASK_TYPE];
  settings_block[SETTINGS_MASK_COLOUR1] = fp->track[TRACK_MASK_COLOUR1];
  settings_block[SETTINGS_MASK_COLOUR2] = fp->track[TRACK_MASK_COLOUR2];
  settings_block[13] = 0;
  settings_block[SETTINGS_ROUND_CONTOURS] = fp->check[CHECK_ROUND_CONTOURS];
  settings_block[15] = 0;
}

// Converts the frame into rgb_frame and rebuilds the edge map when the frame number or the
// edge operator changed since the last pass.
void refresh_frame_cache(frame_context& ctx, FILTER* fp, FILTER_PROC_INFO* fpip, int edge_type) {
  // A new edge operator voids the cached frame number, so the test below fails and the map is
  // rebuilt even on the same frame. Moving only other sliders on a still frame skips both steps.
  if (cached_edge_type != edge_type) {
    cached_frame = -1;
    cached_edge_type = edge_type;
  }
  const int n = fp->exfunc->get_frame(fpip->editp);
  if (cached_frame == n) return;
  cached_frame = n;
  // Goes row by row because the pitches differ: the target advances 8192 bytes, the source max_w
  // pixels. The map is built only after the last row.
  for (int y = 0; y < fpip->h; ++y) {
    fp->exfunc->yc2rgb(reinterpret_cast<PIXEL*>(rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE),
                       fpip->ycp_edit + static_cast<std::size_t>(y) * fpip->max_w, fpip->w);
  }
  build_edge_map(ctx, fpip->w, fpip->h, edge_type);
}

// Takes the sliders as they are and turns any nonzero checkbox into true.
pass_settings pass_settings_of(const FILTER* fp) {
  const int* track = fp->track;
  const int* check = fp->check;
  pass_settings settings;
  settings.edge_type = track[TRACK_EDGE_TYPE];
  settings.sensitivity_upper = track[TRACK_SENSITIVITY_UPPER];
  settings.sensitivity_lower = track[TRACK_SENSITIVITY_LOWER];
  settings.split_percent = track[TRACK_SPLIT_PERCENT];
  settings.edge_completion = track[TRACK_EDGE_COMPLETION];
  settings.hole_fill_limit = track[TRACK_HOLE_FILL_LIMIT];
  settings.remove_particles = check[CHECK_REMOVE_PARTICLES] != 0;
  settings.thin_lines = check[CHECK_THIN_LINES] != 0;
  settings.round_contours = check[CHECK_ROUND_CONTOURS] != 0;
  settings.auto_extinction = check[CHECK_AUTO_EXTINCTION] != 0;
  return settings;
}

}  // namespace

void process_frame(FILTER* fp, FILTER_PROC_INFO* fpip) {
  if (!frame_can_be_processed(fp, fpip)) return;
  const int w = fpip->w;
  const int h = fpip->h;

  // Stages whose rows are independent may use the host's threads during this pass.
  set_row_band_host(fp->exfunc->exec_multi_thread_func != nullptr ? fp->exfunc : nullptr);
  // Must come after set_row_band_host, because the context picks its schedule from the host set
  // there.
  frame_context& ctx = plugin_frame_context();
  frame_h = h;
  frame_w = w;
  store_frame_settings(fp);
  prepare_output_colours(fp);
  refresh_frame_cache(ctx, fp, fpip, fp->track[TRACK_EDGE_TYPE]);

  const int n = fp->exfunc->get_frame(fpip->editp);
  build_mask(ctx, w, h, n, pass_settings_of(fp));
  compose_output_and_draw_views(fp, fpip, n);
  // Withdraws the threads, so a context refreshed outside a pass keeps its stages on the calling
  // thread.
  set_row_band_host(nullptr);
}
