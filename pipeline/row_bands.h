// Stages whose rows are independent split them across the host's threads, when the host
// offers exec_multi_thread_func; otherwise they run on the calling thread. The bodies run on
// the host's threads: they call no Win32 function and no host service.
#pragma once

#include "plugin/host_abi.h"

// The host whose threads the stages may use; process_frame sets it for the length of a pass
// and clears it after. Null (the default) keeps every stage on the calling thread.
void set_row_band_host(const EXFUNC* host);

typedef void (*row_band_body)(int first_row, int end_row, void* context);

// Calls body over rows 0..rows-1 in consecutive bands, one per host thread, and returns when
// all are done; with no host threads, one call covers every row. Every row is passed to body
// exactly once, whatever the host's service does and answers: bands it did not run are run
// here afterwards, and a band it runs twice runs once.
void run_row_bands(int rows, row_band_body body, void* context);
