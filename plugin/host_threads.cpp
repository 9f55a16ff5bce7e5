#include "plugin/host_threads.h"

#include <atomic>

namespace {

const EXFUNC* band_host = nullptr;

// More host threads than this leave the whole job to the calling thread.
constexpr int MAX_BANDS = 256;

// Some bodies change their rows in place (the contour-line view lightens line pixels), so a
// band must never run twice. The first call from the host fixes how many bands there are;
// each band is claimed before it runs, and calls that disagree with the layout do nothing.
// The rows no band covered are run by the caller of the schedule.
struct band_job {
  row_band_body body;
  int rows;
  void* job;
  std::atomic<int> band_count{0};
  std::atomic<bool> claimed[MAX_BANDS] = {};
};

void FM2_CDECL run_band(int thread_id, int thread_num, void* param1, void*) {
  band_job& bands = *static_cast<band_job*>(param1);
  if (thread_num < 1 || thread_num > MAX_BANDS || thread_id < 0 || thread_id >= thread_num) return;
  int band_count = 0;
  if (!bands.band_count.compare_exchange_strong(band_count, thread_num) && band_count != thread_num) return;
  if (bands.claimed[thread_id].exchange(true)) return;
  const long long rows = bands.rows;
  const int first = static_cast<int>(rows * thread_id / thread_num);
  const int end = static_cast<int>(rows * (thread_id + 1) / thread_num);
  if (first < end) bands.body(first, end, bands.job);
}

}  // namespace

void set_row_band_host(const EXFUNC* host) { band_host = host; }
const EXFUNC* row_band_host() { return band_host; }

bool run_on_host_threads(int rows, row_band_body body, void* job, void* schedule_data) {
  const EXFUNC* host = static_cast<const EXFUNC*>(schedule_data);
  if (host == nullptr || host->exec_multi_thread_func == nullptr) return false;
  band_job bands{body, rows, job};
  // The answer is not trusted: a service may answer FALSE after running some bands, or TRUE
  // without running them all.
  return host->exec_multi_thread_func(run_band, &bands, nullptr) != FALSE;
}
