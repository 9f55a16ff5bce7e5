// Threads of the filter's own for the stages' row bands. The AviUtl2 host calls the filter
// on one of its threads and never twice at once for one instance, so without them a frame
// would use one core. One pool serves every instance: each call hands its bands as a job of
// its own, works on them itself, and waits only for the bands of that job.
#pragma once

#include "pipeline/frame_context.h"

constexpr int LARGEST_BAND_POOL = 16;

// The stages' row-band schedule (schedule_data is unused). Starts the workers on first use;
// false, with no band run, when the pool has no workers.
bool run_on_band_pool(int rows, row_band_body body, void* job, void* schedule_data);

// Asks every worker to leave and waits until they have: at unload, when no call is running.
// A later band starts them again.
void stop_band_pool();

// Workers the pool starts with: the machine's logical processors less one (the calling thread
// is the other), 1 to LARGEST_BAND_POOL. The Linux build, which the tests and benchmarks use,
// takes FM2_FILTER2_WORKERS (0 to LARGEST_BAND_POOL; 0: every band on the calling thread)
// instead when it is set, read at each start.
int band_pool_size();

// Workers running now (0 before the first band and after stop_band_pool).
int band_pool_running();

// Starts the workers on first use, as a band does; false when every band would run on the
// calling thread (a pool without workers). Stages then take their paths for one thread.
bool band_pool_may_split();
