#include <cstddef>

#include "lines/byte_scan.h"
#include "lines/gap_bridging.h"
#include "lines/line_cleanup.h"

namespace {

constexpr int THICK_RUN_LENGTH = 5;

// Lists the two end pixels of every closed run of line pixels at least THICK_RUN_LENGTH
// long: along the rows over columns 0..w-2 and along the columns over rows 0..h-2. A run
// still open where its scan ends lists nothing. A run ends where a pixel differs from the one
// before it, to its left in a row and above it in a column, so both directions are counted
// in one sweep over the rows, keeping the start of the current run of every column. A listed
// run is followed by at least one other pixel, so every six pixels of a row or a column list
// at most two positions: the list cannot overflow.
int collect_thick_run_ends(frame_context& ctx, int w, int h) {
  int column_run_start[LARGEST_FRAME_SIZE] = {};
  plane_offset* const listed_at = ctx.pixel_ptr_list;
  int listed = 0;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = ctx.row_of(ctx.line_plane, y);
    // Row runs: a run ends before each column x in 1..w-2 with row[x] != row[x - 1].
    int run_start = 0;
    for (int x = first_difference(row + 1, row, 0, w - 2) + 1; x <= w - 2;
         x = first_difference(row + 1, row, x, w - 2) + 1) {
      if (row[run_start] != 0 && x - run_start >= THICK_RUN_LENGTH) {
        listed_at[listed++] = static_cast<plane_offset>(ctx.index(run_start, y));
        listed_at[listed++] = static_cast<plane_offset>(ctx.index(x - 1, y));
      }
      run_start = x;
    }
    // Column runs: a run ends above each row y in 1..h-2 where the pixel differs from the one above.
    if (y == 0 || y > h - 2) continue;
    const unsigned char* above = row - ctx.stride;
    for (int x = first_difference(row, above, 0, w); x < w; x = first_difference(row, above, x + 1, w)) {
      if (above[x] != 0 && y - column_run_start[x] >= THICK_RUN_LENGTH) {
        listed_at[listed++] = static_cast<plane_offset>(ctx.index(x, column_run_start[x]));
        listed_at[listed++] = static_cast<plane_offset>(ctx.index(x, y - 1));
      }
      column_run_start[x] = y;
    }
  }
  return listed;
}

}  // namespace

void thin_thick_lines(frame_context& ctx, int w, int h) {
  const int listed = collect_thick_run_ends(ctx, w, h);
  for (int i = 0; i < listed; ++i) ctx.line_plane[ctx.pixel_ptr_list[i]] = 0;
  bridge_gaps(ctx, w, h, w - 3, h - 3, ONE_PIXEL_GAPS, ONE_PIXEL_GAP_RULES);
}
