// Active corrections of pen sizes 2 to 5 drawn into (or erased from) mask_plane.
#pragma once

#include "pipeline/frame_context.h"

void stamp_corrections(frame_context& ctx, int w, int h, int n);
