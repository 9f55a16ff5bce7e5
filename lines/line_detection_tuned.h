// The SSE2 path of the line strength: the two rows of each 2 × 2 block split into channels
// once, their lightness and block chroma held in a ring of four rows, and the gradients, the
// weighed sum and the square root (or logarithm) of eight pixels at a time, with rows split
// across the host's threads; for the way that keeps crests, its crests and zones sixteen columns
// at a time. Gives the same bytes as the plain path.
#pragma once

#include "lines/line_detection.h"

// False (nothing done) where it does not apply: no SSE2, a frame narrower than two columns or
// larger than the stages take.
bool build_line_strength_tuned(frame_context& ctx, int w, int h, const line_detection_tuning& tuning);

// The marks of the threshold with hysteresis for one row of w strengths: 3 above strong, 2 above
// weak (and not above strong), 0 else; thresholds -1..255.
void mark_row_tuned(const unsigned char* edges, unsigned char* marks, int w, int weak, int strong);
// Where zones is not 0, a mark (not 0) whose strength is not above line_level (0..255) becomes 2.
void weaken_in_zones_tuned(const unsigned char* edges, const unsigned char* zones, unsigned char* marks, int w,
                           int line_level);
// The first x in [from, end) whose mark is 3 (strong), or end. Strong edges are sparse.
int first_strong_tuned(const unsigned char* marks, int from, int end);
// Marks of the joined (1) stay 1, every other byte of the row becomes 0.
void keep_joined_row_tuned(unsigned char* lines, int w);
