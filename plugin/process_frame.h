// The per-frame driver: entry tests, frame cache, line art, corrections, fills, output.
#pragma once

#include "plugin/host_abi.h"

void process_frame(FILTER* fp, FILTER_PROC_INFO* fpip);
