// Synthetic animation-like frames shared by the benchmarks.
#pragma once

#include "host/host.h"

// Outlined shapes over gradients with a little noise, as a cel of an animation looks.
host_frame make_line_art_frame(int w, int h, int seed);
