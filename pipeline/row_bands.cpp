#include "pipeline/row_bands.h"

#include "pipeline/tuned_paths.h"

namespace {

const EXFUNC* band_host = nullptr;

// Below this many rows a band would cost more to hand over than to compute.
constexpr int MIN_ROWS_PER_BAND = 16;

struct band_job {
  row_band_body body;
  int rows;
  void* context;
};

void FM2_CDECL run_band(int thread_id, int thread_num, void* param1, void*) {
  const band_job& job = *static_cast<const band_job*>(param1);
  if (thread_num < 1 || thread_id < 0 || thread_id >= thread_num) return;
  const long long rows = job.rows;
  const int first = static_cast<int>(rows * thread_id / thread_num);
  const int end = static_cast<int>(rows * (thread_id + 1) / thread_num);
  if (first < end) job.body(first, end, job.context);
}

}  // namespace

void set_row_band_host(const EXFUNC* host) { band_host = host; }

void run_row_bands(int rows, row_band_body body, void* context) {
  if (rows <= 0) return;
  if (!reference_paths_only && band_host != nullptr && band_host->exec_multi_thread_func != nullptr &&
      rows >= 2 * MIN_ROWS_PER_BAND) {
    band_job job{body, rows, context};
    if (band_host->exec_multi_thread_func(run_band, &job, nullptr)) return;
  }
  body(0, rows, context);
}
