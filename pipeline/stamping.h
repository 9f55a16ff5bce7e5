// Active corrections of pen sizes 2 to 5 drawn into (or erased from) mask_plane.
#pragma once

void stamp_corrections(int w, int h, int n);
