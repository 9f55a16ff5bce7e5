// Line extraction on a cel at each benchmark frame size: the edge map with each operator, the
// threshold, and the clean-up stages on the line art that the default threshold makes of it.
// Arguments `threads` run the stages that split their rows on that many host threads.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "bench/bench_support.h"
#include "lines/edge_map.h"
#include "lines/line_cleanup.h"
#include "lines/line_detection.h"
#include "pipeline/line_art.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int DEFAULT_THRESHOLD = 255 - 192;
constexpr int SPLIT_PERCENT = 70;

// Puts the cel of this size into rgb_frame; the work buffers live for the whole run.
bool load_cel(benchmark::State& state, int size) {
  if (!bench_buffers_ready()) {
    state.SkipWithError("work buffers could not be allocated");
    return false;
  }
  load_rgb_frame(line_art_frame(bench_width(size), bench_height(size), 1));
  clear_colour_table();
  return true;
}

struct cel_planes {
  std::vector<unsigned char> thresholded;  // after the threshold
  std::vector<unsigned char> line_art;     // after the isolated-particle pass too
};

// The line art of the cel as the clean-up stages receive it with the default settings.
const cel_planes& cel_line_art(int size) {
  static std::map<int, cel_planes> made;
  auto found = made.find(size);
  if (found != made.end()) return found->second;
  const int w = bench_width(size), h = bench_height(size);
  cel_planes& planes = made[size];
  build_edge_map(plugin_frame_context(), w, h, 0);
  threshold_lines(plugin_frame_context(), w, h, DEFAULT_THRESHOLD, DEFAULT_THRESHOLD, h * SPLIT_PERCENT / 100);
  planes.thresholded.assign(line_plane, line_plane + static_cast<std::size_t>(h) * PLANE_STRIDE);
  remove_isolated_particles(plugin_frame_context(), w, h);
  planes.line_art.assign(line_plane, line_plane + static_cast<std::size_t>(h) * PLANE_STRIDE);
  return planes;
}

void restore_lines(const std::vector<unsigned char>& from) { std::memcpy(line_plane, from.data(), from.size()); }

void BM_build_edge_map(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int edge_type = static_cast<int>(state.range(1));
  if (!load_cel(state, size)) return;
  bench_host_threads threads(static_cast<int>(state.range(2)));
  for (auto _ : state) {
    build_edge_map(plugin_frame_context(), bench_width(size), bench_height(size), edge_type);
    benchmark::DoNotOptimize(edge_plane[0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * bench_width(size) * bench_height(size));
  label_frame_size(state, size);
}
BENCHMARK(BM_build_edge_map)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 2}})
    ->ArgNames({"size", "edge_type", "threads"})
    ->Unit(benchmark::kMillisecond);

// The stage runs on the line art restored before each iteration (untimed).
template <typename Stage>
void time_on_restored(benchmark::State& state, int size, const std::vector<unsigned char>& from, Stage stage) {
  long line_pixels = 0;
  for (unsigned char v : from) line_pixels += v != 0;
  state.counters["line_pixels"] = static_cast<double>(line_pixels);
  for (auto _ : state) {
    state.PauseTiming();
    restore_lines(from);
    state.ResumeTiming();
    stage();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * bench_width(size) * bench_height(size));
  label_frame_size(state, size);
}

// The threshold with the colour-table test, which runs on every pass whatever the cache holds.
void BM_threshold_lines(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  if (!load_cel(state, size)) return;
  const int w = bench_width(size), h = bench_height(size);
  cel_line_art(size);
  build_edge_map(plugin_frame_context(), w, h, 0);
  bench_host_threads threads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    threshold_lines(plugin_frame_context(), w, h, DEFAULT_THRESHOLD, DEFAULT_THRESHOLD, h * SPLIT_PERCENT / 100);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
  label_frame_size(state, size);
}
BENCHMARK(BM_threshold_lines)->ArgsProduct({{0, 1, 2}, {0, 2}})->ArgNames({"size", "threads"})->Unit(benchmark::kMillisecond);

void BM_remove_isolated_particles(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  if (!load_cel(state, size)) return;
  bench_host_threads threads(static_cast<int>(state.range(1)));
  time_on_restored(state, size, cel_line_art(size).thresholded,
                   [size] { remove_isolated_particles(plugin_frame_context(), bench_width(size), bench_height(size)); });
}
BENCHMARK(BM_remove_isolated_particles)
    ->ArgsProduct({{0, 1, 2}, {0, 2}})
    ->ArgNames({"size", "threads"})
    ->Unit(benchmark::kMillisecond);

void BM_thin_thick_lines(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  if (!load_cel(state, size)) return;
  time_on_restored(state, size, cel_line_art(size).line_art,
                   [size] { thin_thick_lines(plugin_frame_context(), bench_width(size), bench_height(size)); });
}
BENCHMARK(BM_thin_thick_lines)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

void BM_complete_edges(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  if (!load_cel(state, size)) return;
  time_on_restored(state, size, cel_line_art(size).line_art,
                   [size, mode] { complete_edges(plugin_frame_context(), bench_width(size), bench_height(size), mode); });
}
BENCHMARK(BM_complete_edges)->ArgsProduct({{0, 1, 2}, {1, 2}})->ArgNames({"size", "mode"})->Unit(benchmark::kMillisecond);

}  // namespace

// Finding the lines of the cel whole, each way: way 0 the edge map (Sobel) and its threshold,
// ways 1 to 3 the lightness and colour strengths (way 3: with their crests and the zones of
// drawn lines) and the threshold with hysteresis. `maps_only` 1 times the edge map or the
// strengths alone.
void BM_find_lines(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int way = static_cast<int>(state.range(1));
  const bool maps_only = state.range(2) != 0;
  if (!load_cel(state, size)) return;
  bench_host_threads threads(static_cast<int>(state.range(3)));
  const int w = bench_width(size), h = bench_height(size);
  frame_context& ctx = plugin_frame_context();
  const line_detection_tuning tuning = tuning_of_way(way);
  for (auto _ : state) {
    if (way == LINE_DETECTION_EDGE_MAP) {
      build_edge_map(ctx, w, h, 0);
      if (!maps_only) threshold_lines(ctx, w, h, DEFAULT_THRESHOLD, DEFAULT_THRESHOLD, h * SPLIT_PERCENT / 100);
    } else {
      build_line_strength(ctx, w, h, tuning);
      if (!maps_only)
        threshold_lines_connected(ctx, w, h, DEFAULT_THRESHOLD, DEFAULT_THRESHOLD, h * SPLIT_PERCENT / 100, tuning);
    }
    benchmark::DoNotOptimize(line_plane[0]);
    benchmark::ClobberMemory();
  }
  long line_pixels = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) line_pixels += line_plane[plane_index(x, y)] != 0;
  state.counters["line_pixels"] = static_cast<double>(line_pixels);
  state.SetItemsProcessed(state.iterations() * w * h);
  label_frame_size(state, size);
}
BENCHMARK(BM_find_lines)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}, {0, 1}, {0, 2}})
    ->ArgNames({"size", "way", "maps_only", "threads"})
    ->Unit(benchmark::kMillisecond);
