// The 1.x host's threads as the stages' row-band schedule: exec_multi_thread_func.
#pragma once

#include "pipeline/frame_context.h"
#include "plugin/host_abi.h"

// The host whose threads the stages may use; process_frame sets it for the length of a pass
// and clears it after. Null (the default) keeps every stage on the calling thread.
void set_row_band_host(const EXFUNC* host);
const EXFUNC* row_band_host();

// The schedule handed to the stages through the context; schedule_data is the EXFUNC.
bool run_on_host_threads(int rows, row_band_body body, void* job, void* schedule_data);
