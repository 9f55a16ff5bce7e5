// Line art from the edge map: threshold with the colour-table test, isolated-particle pass,
// and the copy of the line art into mask_plane.
#pragma once

#include "pipeline/frame_context.h"

// Rows above split_row use upper_threshold, the others lower_threshold; a pixel is a line
// when its edge strength is strictly greater and its colour is not removed in color_table.
void threshold_lines(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold, int split_row);
// Its plain scalar path, the reference for the tuned one.
void threshold_lines_reference(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold, int split_row);

// Toggles every pixel that disagrees with at least three of its four diagonal neighbours,
// deciding on the plane as it was before the pass. With the context's schedule the rows are
// decided in bands into fill_plane (its scratch) and taken back afterwards.
void remove_isolated_particles(frame_context& ctx, int w, int h);
void remove_isolated_particles_reference(frame_context& ctx, int w, int h);

// mask_plane := 1 wherever line_plane is non-zero (mask_plane was cleared before).
void copy_lines_to_mask(frame_context& ctx, int w, int h);

// The clear of mask_plane over the frame's rows (h × stride bytes) and copy_lines_to_mask
// in one pass.
void clear_mask_and_copy_lines(frame_context& ctx, int w, int h);
