// SSE2 paths of the output composition and the contour-line view, with rows split across the
// host's threads. Each gives the same frame as its plain twin in pipeline/composition.cpp, and
// returns false (nothing done) where it does not apply.
#pragma once

#include "plugin/host_abi.h"

bool compose_output_tuned(int mask_type, FILTER_PROC_INFO* fpip);
bool lighten_contour_lines_tuned(FILTER_PROC_INFO* fpip);
