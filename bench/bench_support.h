// Synthetic animation-like frames, correction logs and pipeline states shared by the benchmarks.
#pragma once

#include <vector>

#include "host/host.h"

// A cel of an animation: a shaded sky and ground, outlined shapes in flat colours with a
// shadow tone, anti-aliased dark ink a few pixels wide, and a little compression noise.
// Frame number `seed` moves the shapes a few pixels, as in consecutive frames of a shot.
host_frame make_line_art_frame(int w, int h, int seed);
// The same frame, made once and kept for the benchmark run.
const host_frame& line_art_frame(int w, int h, int seed);

// Points inside the shapes of make_line_art_frame(w, h, seed), where a user would set
// fill points.
struct scene_point {
  int x;
  int y;
};
std::vector<scene_point> shape_centres(int w, int h, int seed);

// A correction log as a user leaves it over frames 0 .. frames-1 of a shot: fill points in
// the shapes (a few per key frame, each held for some frames) and pen strokes of 20 to 40
// dabs (pens 2 to 5, one in four erasing). Hundreds of each; replaces correction_log.
void make_correction_log(int w, int h, int frames);

// Allocates the work buffers once; false when they cannot be allocated.
bool bench_buffers_ready();

// The frame's colours in rgb_frame, as the pipeline's frame cache leaves them.
void load_rgb_frame(const host_frame& frame);
