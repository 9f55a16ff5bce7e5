// The steps of the frame pass that no stage benchmark covers (the host's conversion into
// rgb_frame, the mask clear with the copy of the lines), the whole pass through func_proc
// (cache miss and hit), and the floor: one memcpy of the frame's PIXEL_YC bytes. At each
// benchmark frame size.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "host/host.h"
#include "lines/edge_map.h"
#include "pipeline/line_art.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int SHOT_FRAMES = 240;
constexpr int CURRENT_FRAME = 101;

bool ready(benchmark::State& state) {
  if (bench_buffers_ready()) return true;
  state.SkipWithError("work buffers could not be allocated");
  return false;
}

// The host's yc2rgb, row by row into rgb_frame, as the frame cache converts a new frame.
void BM_convert_to_rgb(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  host_frame frame = line_art_frame(bench_width(size), bench_height(size), CURRENT_FRAME);
  host_session session(GetFilterTable());
  const EXFUNC* host = session.filter()->exfunc;
  for (auto _ : state) {
    for (int y = 0; y < frame.h; ++y)
      host->yc2rgb(reinterpret_cast<PIXEL*>(rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE), &frame.at(0, y),
                   frame.w);
    benchmark::ClobberMemory();
  }
  label_frame_size(state, size);
}
BENCHMARK(BM_convert_to_rgb)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

// The mask cleared over the frame's rows and the line art copied in as 1, in one pass as the
// frame pass does it.
void BM_clear_mask_and_copy_lines(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const int w = bench_width(size), h = bench_height(size);
  load_rgb_frame(line_art_frame(w, h, CURRENT_FRAME));
  clear_colour_table();
  build_edge_map(plugin_frame_context(), w, h, 0);
  threshold_lines(plugin_frame_context(), w, h, 63, 63, h * 70 / 100);
  bench_host_threads threads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    clear_mask_and_copy_lines(plugin_frame_context(), w, h);
    benchmark::ClobberMemory();
  }
  label_frame_size(state, size);
}
BENCHMARK(BM_clear_mask_and_copy_lines)
    ->ArgsProduct({{0, 1, 2}, {0, 2}})
    ->ArgNames({"size", "threads"})
    ->Unit(benchmark::kMillisecond);

// The whole pass as the host runs it: func_proc on the frame, with the default settings or
// with every stage of the line clean-up and the views switched on, and a correction log of a
// whole shot. A miss alternates two consecutive frame numbers (each with its own picture); a
// hit redraws the same frame. The frame is restored from its original before each call
// (untimed), as the host hands over a fresh frame every time.
void BM_Pass(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const bool hit = state.range(1) != 0;
  const int threads = static_cast<int>(state.range(2));
  const bool all_stages = state.range(3) != 0;
  const int w = bench_width(size), h = bench_height(size);
  const host_frame* originals[2] = {&line_art_frame(w, h, CURRENT_FRAME), &line_art_frame(w, h, CURRENT_FRAME + 1)};
  host_frame frame = *originals[0];
  make_correction_log(w, h, SHOT_FRAMES);
  clear_colour_table();

  host_session session(GetFilterTable());
  session.set_thread_count(threads);
  session.init();
  if (all_stages) {
    session.check()[CHECK_THIN_LINES] = 1;
    session.check()[CHECK_ROUND_CONTOURS] = 1;
    session.check()[CHECK_SHOW_FILL_POINTS] = 1;
    session.track()[TRACK_EDGE_COMPLETION] = 2;
  }
  cached_frame = -1;
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!hit) turn ^= 1;
    session.current_frame = CURRENT_FRAME + turn;
    std::memcpy(frame.pixels.data(), originals[turn]->pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC));
    state.ResumeTiming();
    session.process(frame);
    benchmark::ClobberMemory();
  }
  label_frame_size(state, size);
}
BENCHMARK(BM_Pass)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 2, 8}, {0, 1}})
    ->ArgNames({"size", "hit", "threads", "all_stages"})
    ->Unit(benchmark::kMillisecond);

// The floor: one memcpy of the frame's PIXEL_YC bytes.
void BM_Floor_Memcpy(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::size_t bytes = static_cast<std::size_t>(bench_width(size)) * bench_height(size) * sizeof(PIXEL_YC);
  run_memcpy_floor(state, bytes);
  label_frame_size(state, size);
}
BENCHMARK(BM_Floor_Memcpy)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

}  // namespace
