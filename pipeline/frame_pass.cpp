/*
 * Builds the mask of one frame in a fixed order: threshold to lines, optional line cleanups, copy
 * into the mask, contour rounding and correction stamps, then point fills and island fills. The
 * planes of the context carry the result from stage to stage, so moving a stage changes what the
 * later ones see.
 */
#include "pipeline/frame_pass.h"

#include <cstring>

#include "fill/fill.h"
#include "lines/line_cleanup.h"
#include "lines/line_detection.h"
#include "pipeline/line_art.h"
#include "pipeline/stamping.h"

int edge_threshold(int sensitivity) {
  // Sensitivity 0 gives 255, which no strength byte is above, and 256 or more gives -1, which
  // every byte is above. long long keeps the subtraction from overflowing for very negative
  // settings.
  const long long threshold = 255LL - sensitivity;
  return threshold < -1 ? -1 : (threshold > 255 ? 255 : static_cast<int>(threshold));
}

int split_row_of(int h, int percent) {
  // Rounds down: 480 rows at 33 percent give row 158. Percentages outside 0..100 end up at 0 or h.
  const long long row = static_cast<long long>(h) * percent / 100;
  return row < 0 ? 0 : (row > h ? h : static_cast<int>(row));
}

void build_line_mask(frame_context& ctx, int w, int h, int n, const pass_settings& settings) {
  // Nothing touches mask_plane between its clear and the copy of the lines, so the tuned path
  // clears its rows in the same pass as the copy.
  const bool clear_with_copy = !ctx.reference_paths_only;
  if (!clear_with_copy) std::memset(ctx.mask_plane, 0, static_cast<std::size_t>(h) * ctx.stride);
  const int upper = edge_threshold(settings.sensitivity_upper), lower = edge_threshold(settings.sensitivity_lower);
  const int split_row = split_row_of(h, settings.split_percent);
  if (settings.line_detection != LINE_DETECTION_EDGE_MAP)
    threshold_lines_connected(ctx, w, h, upper, lower, split_row,
                              settings.line_tuning ? *settings.line_tuning : tuning_of_way(settings.line_detection));
  else
    threshold_lines(ctx, w, h, upper, lower, split_row);
  if (settings.remove_particles) remove_isolated_particles(ctx, w, h);
  if (settings.thin_lines) thin_thick_lines(ctx, w, h);
  if (settings.edge_completion != 0) complete_edges(ctx, w, h, settings.edge_completion);
  if (clear_with_copy) clear_mask_and_copy_lines(ctx, w, h);
  else copy_lines_to_mask(ctx, w, h);
  if (settings.round_contours) contour_rounding(ctx, w, h);

  stamp_corrections(ctx, w, h, n);
}

void build_mask(frame_context& ctx, int w, int h, int n, const pass_settings& settings) {
  build_line_mask(ctx, w, h, n, settings);
  fill_points(ctx, w, h, n, settings.auto_extinction ? 1 : 0);
  if (settings.hole_fill_limit != 0) fill_islands(ctx, w, h, settings.hole_fill_limit);
}
