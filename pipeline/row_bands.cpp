#include "pipeline/row_bands.h"

#include <cstring>

namespace {

// Below this many rows a band would cost more to hand over than to compute.
constexpr int MIN_ROWS_PER_BAND = 16;

// The rows each band covered are marked, so that after a schedule that gave up part way only
// the rows no band reached are run: running a row twice is not harmless for every stage (the
// contour-line view lightens in place).
struct marked_job {
  row_band_body body;
  void* job;
  unsigned char* row_done;
};

void run_and_mark(int first_row, int end_row, void* context) {
  const marked_job& marked = *static_cast<const marked_job*>(context);
  marked.body(first_row, end_row, marked.job);
  std::memset(marked.row_done + first_row, 1, static_cast<std::size_t>(end_row - first_row));
}

}  // namespace

void run_row_bands(const frame_context& ctx, int rows, row_band_body body, void* job) {
  if (rows <= 0) return;
  if (ctx.reference_paths_only || ctx.schedule == nullptr || rows < 2 * MIN_ROWS_PER_BAND || rows > LARGEST_FRAME_SIZE) {
    body(0, rows, job);
    return;
  }
  unsigned char row_done[LARGEST_FRAME_SIZE];
  std::memset(row_done, 0, static_cast<std::size_t>(rows));
  marked_job marked{body, job, row_done};
  // A schedule that gave up leaves rows unmarked; so would one that claimed success wrongly.
  ctx.schedule(rows, run_and_mark, &marked, ctx.schedule_data);
  for (int first = 0; first < rows;) {
    if (row_done[first] != 0) {
      ++first;
      continue;
    }
    int end = first;
    while (end < rows && row_done[end] == 0) ++end;
    body(first, end, job);
    first = end;
  }
}
