#include "lines/gap_bridging.h"
#include "lines/line_cleanup.h"

void complete_edges(frame_context& ctx, int w, int h, int completion_mode) {
  if (w <= 4 || h <= 4) return;
  // The scanned end of a pair stays four pixels clear of the right and bottom borders.
  const int last_scanned_x = w - 5;
  const int last_scanned_y = h - 5;
  if (completion_mode == 1) {
    bridge_gaps(ctx, w, h, last_scanned_x, last_scanned_y, ONE_PIXEL_GAPS, ONE_PIXEL_GAP_RULES);
  } else {
    bridge_gaps(ctx, w, h, last_scanned_x, last_scanned_y, ONE_AND_TWO_PIXEL_GAPS, ONE_AND_TWO_PIXEL_GAP_RULES);
  }
}
