#include "plugin/host_threads.h"

namespace {

const EXFUNC* band_host = nullptr;

struct band_job {
  row_band_body body;
  int rows;
  void* job;
};

void FM2_CDECL run_band(int thread_id, int thread_num, void* param1, void*) {
  const band_job& job = *static_cast<const band_job*>(param1);
  if (thread_num < 1 || thread_id < 0 || thread_id >= thread_num) return;
  const long long rows = job.rows;
  const int first = static_cast<int>(rows * thread_id / thread_num);
  const int end = static_cast<int>(rows * (thread_id + 1) / thread_num);
  if (first < end) job.body(first, end, job.job);
}

}  // namespace

void set_row_band_host(const EXFUNC* host) { band_host = host; }
const EXFUNC* row_band_host() { return band_host; }

bool run_on_host_threads(int rows, row_band_body body, void* job, void* schedule_data) {
  const EXFUNC* host = static_cast<const EXFUNC*>(schedule_data);
  if (host == nullptr || host->exec_multi_thread_func == nullptr) return false;
  band_job bands{body, rows, job};
  return host->exec_multi_thread_func(run_band, &bands, nullptr) != FALSE;
}
