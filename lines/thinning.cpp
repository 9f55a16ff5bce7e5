#include <cstddef>

#include "lines/gap_bridging.h"
#include "lines/line_cleanup.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int THICK_RUN_LENGTH = 5;

// Lists the two end pixels of every closed run of line pixels at least THICK_RUN_LENGTH
// long: along the rows over columns 0..w-2 and along the columns over rows 0..h-2. A run
// still open where its scan ends lists nothing. Both directions are counted in one sweep
// over the rows, the columns with a running value and start per column. A listed run is
// followed by at least one other pixel, so every six pixels of a row or a column list at
// most two positions: the list cannot overflow.
int collect_thick_run_ends(int w, int h) {
  int column_value[MAX_FRAME_SIZE];
  int column_start[MAX_FRAME_SIZE];
  int listed = 0;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = line_plane + static_cast<std::size_t>(y) * PLANE_STRIDE;
    if (w >= 2) {
      int run_value = row[0];
      int run_start = 0;
      for (int x = 1; x <= w - 2; ++x) {
        if (row[x] == run_value) continue;
        if (run_value != 0 && x - run_start >= THICK_RUN_LENGTH) {
          pixel_ptr_list[listed++] = static_cast<plane_offset>(plane_index(run_start, y));
          pixel_ptr_list[listed++] = static_cast<plane_offset>(plane_index(x - 1, y));
        }
        run_value = row[x];
        run_start = x;
      }
    }
    if (y > h - 2) continue;
    if (y == 0) {
      for (int x = 0; x < w; ++x) {
        column_value[x] = row[x];
        column_start[x] = 0;
      }
      continue;
    }
    for (int x = 0; x < w; ++x) {
      if (row[x] == column_value[x]) continue;
      if (column_value[x] != 0 && y - column_start[x] >= THICK_RUN_LENGTH) {
        pixel_ptr_list[listed++] = static_cast<plane_offset>(plane_index(x, column_start[x]));
        pixel_ptr_list[listed++] = static_cast<plane_offset>(plane_index(x, y - 1));
      }
      column_value[x] = row[x];
      column_start[x] = y;
    }
  }
  return listed;
}

}  // namespace

void thin_thick_lines(int w, int h) {
  const int listed = collect_thick_run_ends(w, h);
  for (int i = 0; i < listed; ++i) line_plane[pixel_ptr_list[i]] = 0;
  bridge_gaps(w, h, w - 3, h - 3, ONE_PIXEL_GAPS, ONE_PIXEL_GAP_RULES);
}
