// Line extraction on a 1920 x 1080 cel: the edge map with each operator, and the clean-up
// stages on the line art that the default threshold makes of it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "lines/edge_map.h"
#include "lines/line_cleanup.h"
#include "pipeline/line_art.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int FRAME_W = 1920;
constexpr int FRAME_H = 1080;
constexpr int DEFAULT_THRESHOLD = 255 - 192;

// Puts the cel into rgb_frame once; the work buffers live for the whole run.
void load_cel() {
  static bool loaded = false;
  if (loaded) return;
  allocate_work_buffers();
  const host_frame cel = make_line_art_frame(FRAME_W, FRAME_H, 1);
  for (int y = 0; y < FRAME_H; ++y) {
    PIXEL* row = reinterpret_cast<PIXEL*>(rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE);
    for (int x = 0; x < FRAME_W; ++x) row[x] = cel.rgb(x, y);
  }
  loaded = true;
}

// The line art of the cel after the threshold and the isolated-particle pass, as the
// clean-up stages receive it with the default settings.
const std::vector<unsigned char>& cel_line_art() {
  static std::vector<unsigned char> line_art;
  if (!line_art.empty()) return line_art;
  load_cel();
  build_edge_map(FRAME_W, FRAME_H, 0);
  threshold_lines(FRAME_W, FRAME_H, DEFAULT_THRESHOLD, DEFAULT_THRESHOLD, FRAME_H * 70 / 100);
  remove_isolated_particles(FRAME_W, FRAME_H);
  line_art.assign(line_plane, line_plane + PLANE_BYTES);
  return line_art;
}

void restore_line_art() {
  const std::vector<unsigned char>& line_art = cel_line_art();
  for (int y = 0; y < FRAME_H; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * PLANE_STRIDE;
    std::memcpy(line_plane + row, line_art.data() + row, FRAME_W);
  }
}

void BM_build_edge_map(benchmark::State& state) {
  load_cel();
  const int edge_type = static_cast<int>(state.range(0));
  for (auto _ : state) {
    build_edge_map(FRAME_W, FRAME_H, edge_type);
    benchmark::DoNotOptimize(edge_plane[0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * FRAME_W * FRAME_H);
}
BENCHMARK(BM_build_edge_map)->ArgName("edge_type")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

template <typename Stage>
void time_cleanup(benchmark::State& state, Stage stage) {
  const std::vector<unsigned char>& line_art = cel_line_art();
  long line_pixels = 0;
  for (int y = 0; y < FRAME_H; ++y)
    for (int x = 0; x < FRAME_W; ++x) line_pixels += line_art[static_cast<std::size_t>(y) * PLANE_STRIDE + x];
  state.counters["line_pixels"] = static_cast<double>(line_pixels);
  for (auto _ : state) {
    state.PauseTiming();
    restore_line_art();
    state.ResumeTiming();
    stage();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * FRAME_W * FRAME_H);
}

void BM_thin_thick_lines(benchmark::State& state) {
  time_cleanup(state, [] { thin_thick_lines(FRAME_W, FRAME_H); });
}
BENCHMARK(BM_thin_thick_lines)->Unit(benchmark::kMillisecond);

void BM_complete_edges(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  time_cleanup(state, [mode] { complete_edges(FRAME_W, FRAME_H, mode); });
}
BENCHMARK(BM_complete_edges)->ArgName("mode")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The threshold and the particle pass, which run on every pass whatever the cache holds.
void BM_threshold_and_particles(benchmark::State& state) {
  cel_line_art();
  build_edge_map(FRAME_W, FRAME_H, 0);
  for (auto _ : state) {
    threshold_lines(FRAME_W, FRAME_H, DEFAULT_THRESHOLD, DEFAULT_THRESHOLD, FRAME_H * 70 / 100);
    remove_isolated_particles(FRAME_W, FRAME_H);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * FRAME_W * FRAME_H);
}
BENCHMARK(BM_threshold_and_particles)->Unit(benchmark::kMillisecond);

}  // namespace
