// The coloring-book fills on frames of line art with several hundred regions, at each
// benchmark frame size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "bench/bench_support.h"
#include "plugin/correction_store.h"
#include "fill/fill.h"
#include "fill/grow_fills.h"
#include "plugin/work_buffers.h"

namespace {

// Scaled by area in place_fill_points, so that each frame size has about the same density of
// points.
constexpr int FILL_POINTS_AT_FULL_HD = 300;

std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Ink of the synthetic cel as line pixels, crossed by a wavy lattice every 60 pixels so that
// a full-HD frame falls into some 600 regions of very different shapes.
const std::vector<unsigned char>& line_art_mask(int size) {
  // Masks are built once per size and kept, so restoring one costs a copy and not a new drawing.
  static std::map<int, std::vector<unsigned char>> made;
  auto found = made.find(size);
  if (found != made.end()) return found->second;
  const int W = bench_width(size), H = bench_height(size);
  std::vector<unsigned char>& m = made[size];
  // The whole plane is zeroed, also beyond the frame, because prepare copies all PLANE_BYTES of
  // it.
  m.assign(static_cast<std::size_t>(PLANE_BYTES), 0);
  const host_frame& frame = line_art_frame(W, H, 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const PIXEL p = frame.rgb(x, y);
      // All three channels have to be dark, so a strong colour with one or two low channels is not
      // taken for ink.
      const bool ink = p.r < 100 && p.g < 100 && p.b < 100;
      // The offset shifts each line by a few pixels as it runs: the upright lines stand at x = 0,
      // 60, 120 in row 0 and at 59, 119 in row 7. Full HD divides into 32 by 18 cells, 576 before
      // the ink cuts them further.
      const bool lattice = (x + (y / 7) % 5) % 60 == 0 || (y + (x / 9) % 4) % 60 == 0;
      m[static_cast<std::size_t>(plane_index(x, y))] = (ink || lattice) ? 1 : 0;
    }
  return m;
}

// Starts each benchmark from the same planes, whatever an earlier one left. It has to come before
// code that uses the mask, since it also allocates the buffers.
void prepare(int size) {
  if (!work_buffers_ready()) allocate_work_buffers();
  std::memcpy(mask_plane, line_art_mask(size).data(), PLANE_BYTES);
  std::memset(fill_plane, 0, PLANE_BYTES);
}

void restore_mask(int size) {
  // Only the rows of the frame are copied, which is enough to undo changes inside it and keeps the
  // untimed part short.
  std::memcpy(mask_plane, line_art_mask(size).data(), static_cast<std::size_t>(bench_height(size)) * PLANE_STRIDE);
}

void place_fill_points(int size) {
  const int W = bench_width(size), H = bench_height(size);
  // Starts an empty log, so records of an earlier benchmark do not take part.
  correction_count = 0;
  std::uint32_t random = 12345;
  // Truncated after scaling: 133 points at 1280x720, 300 at full HD and 606 at 2048x2048.
  const int count = static_cast<int>(FILL_POINTS_AT_FULL_HD * (static_cast<double>(W) * H) / (1920.0 * 1080.0));
  for (int i = 0; i < count; ++i) {
    correction_record& r = correction_log[correction_count++];
    r.frame = 0;
    r.duration = 999;
    r.pen_code = 1;
    // Points fall anywhere in the frame, also on line pixels or twice in one region. The largest
    // side, 2048, fits easily in 16 bits.
    r.x = static_cast<std::int16_t>(next_random(random) % W);
    r.y = static_cast<std::int16_t>(next_random(random) % H);
    r.vanish_frame = VANISH_NEVER;
  }
}

void set_pixel_counters(benchmark::State& state, int size) {
  const std::int64_t pixels = static_cast<std::int64_t>(bench_width(size)) * bench_height(size);
  state.SetItemsProcessed(state.iterations() * pixels);
  // As a rate this would be pixels per second; inverted it is seconds per pixel, which the report
  // prints with an n suffix for nanoseconds.
  state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * pixels,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  label_frame_size(state, size);
}

void BM_fill_points(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int W = bench_width(size), H = bench_height(size);
  prepare(size);
  place_fill_points(size);
  for (auto _ : state) {
    state.PauseTiming();
    // The fill writes into the mask, so without this the second iteration would meet regions that
    // are already filled and measure far less work.
    restore_mask(size);
    state.ResumeTiming();
    fill_points(plugin_frame_context(), W, H, 10, 1);
    benchmark::DoNotOptimize(mask_plane[0]);
  }
  int filled = 0;
  // Looks at the result of the last iteration, outside the timing. A low share would show that the
  // points missed most regions.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) filled += mask_plane[plane_index(x, y)] == 2 ? 1 : 0;
  state.counters["filled_share"] = static_cast<double>(filled) / (static_cast<double>(W) * H);
  set_pixel_counters(state, size);
}
BENCHMARK(BM_fill_points)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

// One region covering the whole frame: the span walk's raw speed.
void BM_region_fill_whole_frame(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int W = bench_width(size), H = bench_height(size);
  prepare(size);
  for (auto _ : state) {
    state.PauseTiming();
    // Both planes are emptied for each iteration. With no line pixel left, the fill from the
    // centre can reach the whole frame.
    std::memset(mask_plane, 0, static_cast<std::size_t>(H) * PLANE_STRIDE);
    std::memset(fill_plane, 0, static_cast<std::size_t>(H) * PLANE_STRIDE);
    state.ResumeTiming();
    region_fill(plugin_frame_context(), W / 2, H / 2, W, H, 2);
    benchmark::DoNotOptimize(mask_plane[0]);
  }
  set_pixel_counters(state, size);
}
BENCHMARK(BM_region_fill_whole_frame)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

void BM_fill_islands(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int W = bench_width(size), H = bench_height(size);
  prepare(size);
  place_fill_points(size);
  fill_points(plugin_frame_context(), W, H, 10, 0);
  // A copy of the mask as the fill points leave it, limited to the frame's rows. Each iteration
  // starts from it, so the cost of fill_points stays out of the result.
  const std::vector<unsigned char> after_fill_points(mask_plane, mask_plane + static_cast<std::size_t>(H) * PLANE_STRIDE);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(mask_plane, after_fill_points.data(), after_fill_points.size());
    state.ResumeTiming();
    // The second benchmark argument is the limit, 3000 or 9999.
    fill_islands(plugin_frame_context(), W, H, static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(mask_plane[0]);
  }
  set_pixel_counters(state, size);
}
BENCHMARK(BM_fill_islands)->ArgsProduct({{0, 1, 2}, {3000, 9999}})->ArgNames({"size", "limit"})->Unit(benchmark::kMillisecond);

// The fills growing into their lines, on the mask that the fill points and the hole filling
// (at its default, 3000) leave; `reference` 1 runs the plain reference.
void BM_grow_fills(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int reach = static_cast<int>(state.range(1));
  // Chosen once before the loop; both functions share one signature, so the timed call is the same
  // for either.
  const auto grow = state.range(2) != 0 ? grow_fills_reference : grow_fills;
  const int W = bench_width(size), H = bench_height(size);
  prepare(size);
  place_fill_points(size);
  fill_points(plugin_frame_context(), W, H, 10, 1);
  // Has to follow fill_points and come before the snapshot, so that the growth starts from a mask
  // with both kinds of fill.
  fill_islands(plugin_frame_context(), W, H, 3000);
  const std::vector<unsigned char> after_fills(mask_plane, mask_plane + static_cast<std::size_t>(H) * PLANE_STRIDE);
  for (auto _ : state) {
    state.PauseTiming();
    // Growth turns line pixels into fill, so a second run on the same mask would find fewer lines
    // to grow into.
    std::memcpy(mask_plane, after_fills.data(), after_fills.size());
    state.ResumeTiming();
    grow(mask_plane, PLANE_STRIDE, W, H, reach);
    benchmark::DoNotOptimize(mask_plane[0]);
  }
  int lines_before = 0, lines_after = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The snapshot still holds the lines from before the growth, while mask_plane holds the last
      // result. At full HD, 207360 line pixels before and 103680 after give a line_share of 0.1
      // and a grown_share of 0.05.
      lines_before += after_fills[static_cast<std::size_t>(plane_index(x, y))] == 1 ? 1 : 0;
      lines_after += mask_plane[plane_index(x, y)] == 1 ? 1 : 0;
    }
  state.counters["line_share"] = static_cast<double>(lines_before) / (static_cast<double>(W) * H);
  state.counters["grown_share"] = static_cast<double>(lines_before - lines_after) / (static_cast<double>(W) * H);
  set_pixel_counters(state, size);
}
// The product gives nine runs of grow_fills. The extra Args adds a single reference run at full HD
// with reach 2, to be read against the grow_fills run with the same size and reach.
BENCHMARK(BM_grow_fills)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 3}, {0}})
    ->Args({1, 2, 1})
    ->ArgNames({"size", "reach", "reference"})
    ->Unit(benchmark::kMillisecond);

// Works on the bare line mask: no fill points are placed and no fill runs first, so the pixels
// going in are 0 or 1.
void BM_contour_rounding(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  prepare(size);
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration rounds the original contours and not ones already rounded.
    restore_mask(size);
    state.ResumeTiming();
    contour_rounding(plugin_frame_context(), bench_width(size), bench_height(size));
    benchmark::DoNotOptimize(mask_plane[0]);
  }
  set_pixel_counters(state, size);
}
BENCHMARK(BM_contour_rounding)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

}  // namespace
