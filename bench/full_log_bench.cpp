// One frame through func_proc on a full-HD cel with a correction log of 1,000,000 records
// and every stage on: all eight checks, edge completion, hole filling at its largest; and
// the same with contour rounding off, to show what the log itself costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "plugin/correction_store.h"
#include "fill/fill.h"
#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int FRAME_W = 1920;
constexpr int FRAME_H = 1080;
constexpr int CURRENT_FRAME = 5000;

std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// records records as an editing session leaves them: one in five a fill point, one in four
// strokes with Ctrl, durations up to 30 frames. spread_frames 0 makes every record active at
// CURRENT_FRAME; otherwise the records are spread over that many frames before it.
void fill_log(int records, int spread_frames) {
  correction_count = 0;
  std::uint32_t random = 777u;
  for (int i = 0; i < records; ++i) {
    const std::uint32_t r = next_random(random);
    const int pen = (r % 5 == 0) ? 1 : 2 + static_cast<int>((r >> 4) % 4);
    correction_record& record = correction_log[correction_count++];
    record.frame = spread_frames > 0 ? CURRENT_FRAME - static_cast<int>((r >> 8) % spread_frames) : CURRENT_FRAME;
    record.duration = static_cast<std::int16_t>((r >> 20) % 31);
    record.pen_code = static_cast<std::int16_t>((r >> 6) % 4 == 0 ? pen + ERASING_PEN_OFFSET : pen);
    record.x = static_cast<std::int16_t>(next_random(random) % FRAME_W);
    record.y = static_cast<std::int16_t>(next_random(random) % FRAME_H);
    record.vanish_frame = VANISH_NEVER;
  }
}

// state.range(0): spread of the records in frames (0: all active). state.range(1): 1 for a
// redraw of the cached frame, 0 for a new frame number every pass (edge map rebuilt).
// state.range(2): check 4 (contour rounding), the one stage whose cost depends most on the
// picture, on or off.
void BM_FrameWithMillionRecordLog(benchmark::State& state) {
  host_session session(GetFilterTable());
  if (!work_buffers_ready()) allocate_work_buffers();
  if (!work_buffers_ready()) {
    state.SkipWithError("work buffers could not be allocated");
    return;
  }
  for (int i = 0; i < CHECK_COUNT; ++i) session.check()[i] = 1;
  session.check()[CHECK_ROUND_CONTOURS] = static_cast<int>(state.range(2));
  session.track()[TRACK_EDGE_COMPLETION] = 2;
  session.track()[TRACK_HOLE_FILL_LIMIT] = 9999;
  fill_log(CORRECTION_LIMIT, static_cast<int>(state.range(0)));
  const bool redraw = state.range(1) != 0;
  const host_frame source = make_line_art_frame(FRAME_W, FRAME_H, 1);
  host_frame frame = source;
  int n = CURRENT_FRAME;
  session.current_frame = n;
  session.process(frame);  // fills the frame cache and settles auto-extinction
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(frame.pixels.data(), source.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC));
    if (!redraw) cached_frame = -1;
    state.ResumeTiming();
    session.process(frame);
    benchmark::ClobberMemory();
  }
  state.counters["records"] = correction_count;
  correction_count = 0;
}
BENCHMARK(BM_FrameWithMillionRecordLog)
    ->ArgNames({"spread", "redraw", "round"})
    ->Args({10000, 1, 1})
    ->Args({10000, 0, 1})
    ->Args({0, 1, 1})
    ->Args({0, 0, 1})
    ->Args({10000, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// A serpentine of bars two pixels thick, joined alternately at the top and the bottom, over
// a size x size frame: one outline far longer than a trace may run, with a start pixel on
// every row of every bar; on the plain path each start is traced to the limit and abandoned
// again.
void BM_ContourRoundingSerpentine(benchmark::State& state) {
  if (!work_buffers_ready()) allocate_work_buffers();
  const int size = static_cast<int>(state.range(0));
  std::vector<unsigned char> mask(static_cast<std::size_t>(size) * PLANE_STRIDE, 0);
  for (int bar = 0; 4 * bar + 1 < size - 2; ++bar) {
    const int x = 2 + 4 * bar;
    for (int y = 2; y < size - 2; ++y) mask[static_cast<std::size_t>(y) * PLANE_STRIDE + x] = mask[static_cast<std::size_t>(y) * PLANE_STRIDE + x + 1] = 1;
    const int join_y = bar % 2 == 0 ? size - 4 : 2;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 6 && x + dx < size - 2; ++dx) mask[static_cast<std::size_t>(join_y + dy) * PLANE_STRIDE + x + dx] = 1;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(mask_plane, mask.data(), mask.size());
    state.ResumeTiming();
    contour_rounding(plugin_frame_context(), size, size);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ContourRoundingSerpentine)->Arg(128)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
