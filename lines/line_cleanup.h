// Clean-up of line_plane: thick-line thinning and edge completion.
#pragma once

void thin_thick_lines(int w, int h);
void complete_edges(int w, int h, int completion_mode);
