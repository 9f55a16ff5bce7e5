// Clean-up of line_plane: thick-line thinning and edge completion.
#pragma once

#include "pipeline/frame_context.h"

void thin_thick_lines(frame_context& ctx, int w, int h);
void complete_edges(frame_context& ctx, int w, int h, int completion_mode);
