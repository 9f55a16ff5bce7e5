// Stages whose rows are independent split them into bands through the context's schedule;
// with none they run on the calling thread. The bodies may run on other threads: they call no
// Win32 function and no host service.
#pragma once

#include "pipeline/frame_context.h"

// Calls body over rows 0..rows-1 in consecutive bands and returns when all are done; every row
// is covered exactly once, whatever the schedule manages.
void run_row_bands(const frame_context& ctx, int rows, row_band_body body, void* job);
