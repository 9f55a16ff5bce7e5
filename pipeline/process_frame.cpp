#include "pipeline/process_frame.h"

#include <cstring>

#include "fill/fill.h"
#include "lines/edge_map.h"
#include "lines/line_cleanup.h"
#include "pipeline/composition.h"
#include "pipeline/line_art.h"
#include "pipeline/row_bands.h"
#include "pipeline/stamping.h"
#include "pipeline/tuned_paths.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

bool frame_can_be_processed(FILTER* fp, FILTER_PROC_INFO* fpip) {
  if (fp == nullptr || fpip == nullptr || fp->exfunc == nullptr || fp->track == nullptr || fp->check == nullptr)
    return false;
  const EXFUNC* host = fp->exfunc;
  if (!host->is_editing(fpip->editp) && !host->is_saving(fpip->editp)) return false;
  if (dialog_busy != 0 || !work_buffers_ready()) return false;
  // Frames the buffers cannot hold pass through unchanged.
  if (fpip->ycp_edit == nullptr || fpip->w <= 0 || fpip->h <= 0) return false;
  if (fpip->w > MAX_FRAME_SIZE || fpip->h > MAX_FRAME_SIZE || fpip->max_w < fpip->w) return false;
  return true;
}

void store_frame_settings(const FILTER* fp) {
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
void refresh_frame_cache(FILTER* fp, FILTER_PROC_INFO* fpip, int edge_type) {
  if (cached_edge_type != edge_type) {
    cached_frame = -1;
    cached_edge_type = edge_type;
  }
  const int n = fp->exfunc->get_frame(fpip->editp);
  if (cached_frame == n) return;
  cached_frame = n;
  for (int y = 0; y < fpip->h; ++y) {
    fp->exfunc->yc2rgb(reinterpret_cast<PIXEL*>(rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE),
                       fpip->ycp_edit + static_cast<std::size_t>(y) * fpip->max_w, fpip->w);
  }
  build_edge_map(fpip->w, fpip->h, edge_type);
}

// 255 - sensitivity. Only whether an edge strength (0..255) lies above it matters, so a
// value out of the control's range is held to -1..255 instead of overflowing.
int edge_threshold(int sensitivity) {
  const long long threshold = 255LL - sensitivity;
  return threshold < -1 ? -1 : (threshold > 255 ? 255 : static_cast<int>(threshold));
}

// h * percent / 100, held to 0..h: rows above it use the upper threshold.
int split_row_of(int h, int percent) {
  const long long row = static_cast<long long>(h) * percent / 100;
  return row < 0 ? 0 : (row > h ? h : static_cast<int>(row));
}

}  // namespace

void process_frame(FILTER* fp, FILTER_PROC_INFO* fpip) {
  if (!frame_can_be_processed(fp, fpip)) return;
  const int* track = fp->track;
  const int* check = fp->check;
  const int w = fpip->w;
  const int h = fpip->h;

  // Stages whose rows are independent may use the host's threads during this pass.
  set_row_band_host(fp->exfunc->exec_multi_thread_func != nullptr ? fp->exfunc : nullptr);
  frame_h = h;
  frame_w = w;
  store_frame_settings(fp);
  prepare_output_colours(fp);
  refresh_frame_cache(fp, fpip, track[TRACK_EDGE_TYPE]);

  // Nothing touches mask_plane between its clear and the copy of the lines, so the tuned path
  // clears its rows in the same pass as the copy.
  const bool clear_with_copy = !reference_paths_only;
  if (!clear_with_copy) std::memset(mask_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
  threshold_lines(w, h, edge_threshold(track[TRACK_SENSITIVITY_UPPER]), edge_threshold(track[TRACK_SENSITIVITY_LOWER]),
                  split_row_of(h, track[TRACK_SPLIT_PERCENT]));
  if (check[CHECK_REMOVE_PARTICLES]) remove_isolated_particles(w, h);
  if (check[CHECK_THIN_LINES]) thin_thick_lines(w, h);
  if (track[TRACK_EDGE_COMPLETION] != 0) complete_edges(w, h, track[TRACK_EDGE_COMPLETION]);
  if (clear_with_copy) clear_mask_and_copy_lines(w, h);
  else copy_lines_to_mask(w, h);
  if (check[CHECK_ROUND_CONTOURS]) contour_rounding(w, h);

  const int n = fp->exfunc->get_frame(fpip->editp);
  stamp_corrections(w, h, n);
  fill_points(w, h, n, check[CHECK_AUTO_EXTINCTION]);
  if (track[TRACK_HOLE_FILL_LIMIT] != 0) fill_islands(w, h, track[TRACK_HOLE_FILL_LIMIT]);

  compose_output_and_draw_views(fp, fpip, n);
  set_row_band_host(nullptr);
}
