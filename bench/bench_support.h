// Synthetic animation-like frames, correction logs and pipeline states shared by the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "host/host.h"

// The frame sizes of the stage benchmarks: argument `size` 0, 1, 2.
constexpr int BENCH_FRAME_SIZES[3][2] = {{1280, 720}, {1920, 1080}, {2048, 2048}};
inline int bench_width(int size) { return BENCH_FRAME_SIZES[size][0]; }
inline int bench_height(int size) { return BENCH_FRAME_SIZES[size][1]; }
// Shows the frame size among a benchmark's counters.
void label_frame_size(benchmark::State& state, int size);

// The floor of a pass: one memcpy of a frame of that many bytes per iteration.
void run_memcpy_floor(benchmark::State& state, std::size_t bytes);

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

// Appends a record as a loaded file would (up to the log's limit of new records).
void append_record(int frame, int duration, int pen_code, int x, int y);

// Allocates the work buffers once; false when they cannot be allocated.
bool bench_buffers_ready();

// No colour removed: the colour-recording benchmarks leave marks in color_table that would
// change the line art of every benchmark after them.
void clear_colour_table();

// The frame's colours in rgb_frame, as the pipeline's frame cache leaves them.
void load_rgb_frame(const host_frame& frame);

// The host's threads for the stages while a benchmark runs, as process_frame offers them
// during a pass; 0 leaves every stage on the calling thread.
class bench_host_threads {
 public:
  explicit bench_host_threads(int threads);
  ~bench_host_threads();
  bench_host_threads(const bench_host_threads&) = delete;
  bench_host_threads& operator=(const bench_host_threads&) = delete;

 private:
  std::unique_ptr<host_session> session_;
};
