// The SSE2 path of the output composition, with rows split across the host's threads. With
// lighten_lines it also draws the contour-line view, row by row right after the composition of
// the row. It gives the same frame as the plain paint and lighten loops of
// pipeline/composition.cpp, and returns false (nothing done) where it does not apply.
#pragma once

#include "pipeline/composition.h"

bool compose_output_tuned(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame, int mask_type,
                          bool lighten_lines, const output_colours<PIXEL_YC>& colours);
