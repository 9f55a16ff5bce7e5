// Stamping of painted corrections on a full-HD frame, and the composition of the output at
// each benchmark frame size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_support.h"
#include "plugin/correction_store.h"
#include "host/host.h"
#include "plugin/frame_output.h"
#include "pipeline/stamping.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int FRAME_W = 1920;
constexpr int FRAME_H = 1080;
constexpr int CURRENT_FRAME = 500;

bool buffers_ready() {
  if (!work_buffers_ready()) allocate_work_buffers();
  return work_buffers_ready();
}

std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// strokes strokes of 40 dabs each, as a mouse drag leaves them: pens 2 to 5, one in four
// with Ctrl, most of them active at CURRENT_FRAME, some near the frame's edges; then
// inactive_records records of other frames that the walk must pass over.
void fill_log(int strokes, int inactive_records) {
  correction_count = 0;
  std::uint32_t random = 12345u;
  for (int s = 0; s < strokes; ++s) {
    int x = static_cast<int>(next_random(random) % (FRAME_W + 20)) - 10;
    int y = static_cast<int>(next_random(random) % (FRAME_H + 20)) - 10;
    const int pen = 2 + static_cast<int>(next_random(random) % 4);
    const int code = (s % 4 == 3) ? pen + ERASING_PEN_OFFSET : pen;
    const int frame = (s % 5 == 4) ? CURRENT_FRAME + 10 : CURRENT_FRAME - 3;
    for (int d = 0; d < 40; ++d) {
      append_record(frame, 5, code, x, y);
      x += static_cast<int>(next_random(random) % 5) - 1;
      y += static_cast<int>(next_random(random) % 5) - 2;
    }
  }
  for (int i = 0; i < inactive_records; ++i)
    append_record(i % 400, 0, 2 + i % 4, static_cast<int>(next_random(random) % FRAME_W),
           static_cast<int>(next_random(random) % FRAME_H));
}

void BM_StampCorrections(benchmark::State& state) {
  if (!buffers_ready()) {
    state.SkipWithError("work buffers could not be allocated");
    return;
  }
  fill_log(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    stamp_corrections(plugin_frame_context(), FRAME_W, FRAME_H, CURRENT_FRAME);
    benchmark::ClobberMemory();
  }
  state.counters["records"] = correction_count;
  state.SetItemsProcessed(state.iterations() * correction_count);
  correction_count = 0;
}
BENCHMARK(BM_StampCorrections)
    ->Args({300, 0})
    ->Args({300, 1000000 - 300 * 40})
    ->ArgNames({"strokes", "inactive"})
    ->Unit(benchmark::kMicrosecond);

// A mask as the pipeline leaves it: the frame's dark ink as lines, some regions filled.
void build_mask(const host_frame& frame) {
  std::memset(mask_plane, 0, PLANE_BYTES);
  for (int y = 0; y < frame.h; ++y)
    for (int x = 0; x < frame.w; ++x) {
      const PIXEL p = frame.rgb(x, y);
      unsigned char m = 0;
      if (p.r < 80) m = 1;
      else if (((x / 240) + (y / 180)) % 2 == 0) m = 2;
      mask_plane[plane_index(x, y)] = m;
    }
}

void BM_ComposeOutputAndViews(benchmark::State& state) {
  if (!buffers_ready()) {
    state.SkipWithError("work buffers could not be allocated");
    return;
  }
  const int size = static_cast<int>(state.range(0));
  host_session session(GetFilterTable());
  session.track()[TRACK_MASK_TYPE] = static_cast<int>(state.range(1));
  session.check()[CHECK_SHOW_CONTOURS] = static_cast<int>(state.range(2));
  session.check()[CHECK_SHOW_FILL_POINTS] = static_cast<int>(state.range(2));
  host_frame frame = line_art_frame(bench_width(size), bench_height(size), 1);
  build_mask(frame);
  correction_count = 0;
  for (int i = 0; i < 200; ++i) append_record(CURRENT_FRAME, 0, 1, (i * 97) % frame.w, (i * 53) % frame.h);

  FILTER_PROC_INFO info = proc_info_for(frame, &session);
  for (auto _ : state) {
    prepare_output_colours(session.filter());
    compose_output_and_draw_views(session.filter(), &info, CURRENT_FRAME);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frame.w * frame.h);
  label_frame_size(state, size);
  correction_count = 0;
}
BENCHMARK(BM_ComposeOutputAndViews)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 3}, {0, 1}})
    ->ArgNames({"size", "mask_type", "views"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
