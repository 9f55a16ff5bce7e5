// SSE2 paths of the line-art steps, with rows split across the host's threads. Each gives the
// same bytes as its plain twin in pipeline/line_art.cpp, and returns false (nothing done)
// where it does not apply.
#pragma once

#include "pipeline/frame_context.h"

// Thresholds outside 0..254 take the plain path.
bool threshold_lines_tuned(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold, int split_row);

// Works row by row in place, keeping the original rows it still needs; pixel_ptr_list is not
// used.
bool remove_isolated_particles_tuned(frame_context& ctx, int w, int h);

// mask_plane over the frame's rows (h × stride bytes) := 1 where line_plane is non-zero
// in columns 0..w-1, else 0: the clear of the mask and the copy of the lines in one pass.
bool clear_mask_and_copy_lines_tuned(frame_context& ctx, int w, int h);
