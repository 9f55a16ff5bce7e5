#include "pipeline/row_bands.h"

#include <atomic>

#include "pipeline/tuned_paths.h"

namespace {

const EXFUNC* band_host = nullptr;

// Below this many rows a band would cost more to hand over than to compute.
constexpr int MIN_ROWS_PER_BAND = 16;

// More host threads than this leave the whole job to the calling thread.
constexpr int MAX_BANDS = 256;

// Some bodies change their rows in place (the contour-line view lightens line pixels), so a
// band must never run twice. The first call from the host fixes how many bands there are;
// each band is claimed before it runs, and calls that disagree with the layout do nothing.
struct band_job {
  row_band_body body;
  int rows;
  void* context;
  std::atomic<int> band_count{0};
  std::atomic<bool> claimed[MAX_BANDS] = {};
};

void run_band_once(band_job& job, int band, int band_count) {
  if (job.claimed[band].exchange(true)) return;
  const long long rows = job.rows;
  const int first = static_cast<int>(rows * band / band_count);
  const int end = static_cast<int>(rows * (band + 1) / band_count);
  if (first < end) job.body(first, end, job.context);
}

void FM2_CDECL run_band(int thread_id, int thread_num, void* param1, void*) {
  band_job& job = *static_cast<band_job*>(param1);
  if (thread_num < 1 || thread_num > MAX_BANDS || thread_id < 0 || thread_id >= thread_num) return;
  int band_count = 0;
  if (!job.band_count.compare_exchange_strong(band_count, thread_num) && band_count != thread_num) return;
  run_band_once(job, thread_id, thread_num);
}

}  // namespace

void set_row_band_host(const EXFUNC* host) { band_host = host; }

void run_row_bands(int rows, row_band_body body, void* context) {
  if (rows <= 0) return;
  if (reference_paths_only || band_host == nullptr || band_host->exec_multi_thread_func == nullptr ||
      rows < 2 * MIN_ROWS_PER_BAND) {
    body(0, rows, context);
    return;
  }
  band_job job{body, rows, context};
  // The answer is not trusted: a service may answer FALSE after running some bands, or TRUE
  // without running them all. What it left undone runs here.
  band_host->exec_multi_thread_func(run_band, &job, nullptr);
  const int band_count = job.band_count.load();
  if (band_count == 0) {
    body(0, rows, context);
    return;
  }
  for (int band = 0; band < band_count; ++band) run_band_once(job, band, band_count);
}
