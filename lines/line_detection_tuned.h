// The fast path of the line strength: lightness and block chroma computed once per row into a
// ring of three rows, then the gradients of a whole row in loops the compiler vectorises, with
// rows split across the host's threads. Gives the same bytes as the plain path.
#pragma once

#include "lines/line_detection.h"

// False (nothing done) where it does not apply: a frame narrower than two columns or larger
// than the stages take.
bool build_line_strength_tuned(frame_context& ctx, int w, int h, const line_detection_tuning& tuning);
