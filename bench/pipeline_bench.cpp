// Every stage of the frame pass on its own, the whole pass through func_proc (cache miss and
// hit), and the floor: one memcpy of the frame's PIXEL_YC bytes. Frames of 1280 x 720,
// 1920 x 1080 and 2048 x 2048.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "fill/fill.h"
#include "host/host.h"
#include "lines/edge_map.h"
#include "lines/line_cleanup.h"
#include "pipeline/line_art.h"
#include "pipeline/row_bands.h"
#include "pipeline/stamping.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int SHOT_FRAMES = 240;
constexpr int CURRENT_FRAME = 101;
constexpr int FRAME_SIZES[3][2] = {{1280, 720}, {1920, 1080}, {2048, 2048}};

// The default settings: thresholds 63 above and below the split at 70 %, completion 1, hole
// filling 3000.
constexpr int UPPER_THRESHOLD = 255 - 192;
constexpr int LOWER_THRESHOLD = 255 - 192;
constexpr int SPLIT_PERCENT = 70;
constexpr int HOLE_FILL_LIMIT = 3000;

typedef std::vector<unsigned char> plane_copy;

plane_copy save_plane(const unsigned char* plane, int h) {
  return plane_copy(plane, plane + static_cast<std::size_t>(h) * PLANE_STRIDE);
}

void restore_plane(unsigned char* plane, const plane_copy& copy) { std::memcpy(plane, copy.data(), copy.size()); }

// The planes between the stages of one pass with every stage switched on, captured once per
// frame size: each stage benchmark starts from the input the pass gives it.
struct stage_inputs {
  int w = 0;
  int h = 0;
  host_frame frame;
  plane_copy lines_after_threshold, lines_after_particles, lines_after_thinning, lines_after_completion;
  plane_copy mask_after_copy, mask_after_stamping, mask_after_fill_points;
};

const stage_inputs& inputs_for(int size_index) {
  static std::unique_ptr<stage_inputs> cached;
  const int w = FRAME_SIZES[size_index][0], h = FRAME_SIZES[size_index][1];
  if (cached && cached->w == w && cached->h == h) {
    // Other benchmarks replace the log and rgb_frame.
    make_correction_log(w, h, SHOT_FRAMES);
    load_rgb_frame(cached->frame);
    return *cached;
  }
  cached.reset(new stage_inputs);
  stage_inputs& in = *cached;
  in.w = w;
  in.h = h;
  in.frame = line_art_frame(w, h, CURRENT_FRAME);
  make_correction_log(w, h, SHOT_FRAMES);
  load_rgb_frame(in.frame);
  build_edge_map(w, h, 0);
  std::memset(mask_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
  threshold_lines(w, h, UPPER_THRESHOLD, LOWER_THRESHOLD, h * SPLIT_PERCENT / 100);
  in.lines_after_threshold = save_plane(line_plane, h);
  remove_isolated_particles(w, h);
  in.lines_after_particles = save_plane(line_plane, h);
  thin_thick_lines(w, h);
  in.lines_after_thinning = save_plane(line_plane, h);
  complete_edges(w, h, 1);
  in.lines_after_completion = save_plane(line_plane, h);
  copy_lines_to_mask(w, h);
  in.mask_after_copy = save_plane(mask_plane, h);
  stamp_corrections(w, h, CURRENT_FRAME);
  in.mask_after_stamping = save_plane(mask_plane, h);
  fill_points(w, h, CURRENT_FRAME, 0);
  in.mask_after_fill_points = save_plane(mask_plane, h);
  return in;
}

void label_size(benchmark::State& state, int size_index) {
  state.counters["w"] = FRAME_SIZES[size_index][0];
  state.counters["h"] = FRAME_SIZES[size_index][1];
}

// The host's threads for the stages, as process_frame offers them during a pass.
struct host_threads {
  std::unique_ptr<host_session> session;
  explicit host_threads(int threads) {
    if (threads <= 0) return;
    session.reset(new host_session(GetFilterTable()));
    session->set_thread_count(threads);
    set_row_band_host(session->filter()->exfunc);
  }
  ~host_threads() { set_row_band_host(nullptr); }
};

// Runs stage() on input restored from `from` into `plane` before each iteration (untimed).
template <typename Stage>
void run_on_restored(benchmark::State& state, unsigned char* plane, const plane_copy& from, Stage stage) {
  for (auto _ : state) {
    state.PauseTiming();
    restore_plane(plane, from);
    state.ResumeTiming();
    stage();
    benchmark::ClobberMemory();
  }
}

bool ready(benchmark::State& state) {
  if (bench_buffers_ready()) return true;
  state.SkipWithError("work buffers could not be allocated");
  return false;
}

void BM_Stage_ConvertToRgb(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const stage_inputs& in = inputs_for(size);
  host_session session(GetFilterTable());
  const EXFUNC* host = session.filter()->exfunc;
  host_frame frame = in.frame;
  for (auto _ : state) {
    for (int y = 0; y < in.h; ++y)
      host->yc2rgb(reinterpret_cast<PIXEL*>(rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE),
                   &frame.at(0, y), in.w);
    benchmark::ClobberMemory();
  }
  label_size(state, size);
}

void BM_Stage_EdgeMap(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const int edge_type = static_cast<int>(state.range(1));
  const stage_inputs& in = inputs_for(size);
  host_threads threads(static_cast<int>(state.range(2)));
  for (auto _ : state) {
    build_edge_map(in.w, in.h, edge_type);
    benchmark::ClobberMemory();
  }
  label_size(state, size);
}

void BM_Stage_Threshold(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const stage_inputs& in = inputs_for(size);
  host_threads threads(static_cast<int>(state.range(1)));
  build_edge_map(in.w, in.h, 0);
  for (auto _ : state) {
    threshold_lines(in.w, in.h, UPPER_THRESHOLD, LOWER_THRESHOLD, in.h * SPLIT_PERCENT / 100);
    benchmark::ClobberMemory();
  }
  label_size(state, size);
}

void BM_Stage_ParticlePass(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const stage_inputs& in = inputs_for(size);
  run_on_restored(state, line_plane, in.lines_after_threshold, [&] { remove_isolated_particles(in.w, in.h); });
  label_size(state, size);
}

void BM_Stage_Thinning(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const stage_inputs& in = inputs_for(size);
  run_on_restored(state, line_plane, in.lines_after_particles, [&] { thin_thick_lines(in.w, in.h); });
  label_size(state, size);
}

void BM_Stage_Completion(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const stage_inputs& in = inputs_for(size);
  run_on_restored(state, line_plane, in.lines_after_thinning, [&] { complete_edges(in.w, in.h, mode); });
  label_size(state, size);
}

// The mask cleared over the frame's rows and the line art copied in as 1.
void BM_Stage_ClearAndCopy(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const stage_inputs& in = inputs_for(size);
  host_threads threads(static_cast<int>(state.range(1)));
  restore_plane(line_plane, in.lines_after_completion);
  for (auto _ : state) {
    std::memset(mask_plane, 0, static_cast<std::size_t>(in.h) * PLANE_STRIDE);
    copy_lines_to_mask(in.w, in.h);
    benchmark::ClobberMemory();
  }
  label_size(state, size);
}

void BM_Stage_Rounding(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const stage_inputs& in = inputs_for(size);
  run_on_restored(state, mask_plane, in.mask_after_copy, [&] { contour_rounding(in.w, in.h); });
  label_size(state, size);
}

void BM_Stage_FillPoints(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const stage_inputs& in = inputs_for(size);
  run_on_restored(state, mask_plane, in.mask_after_stamping, [&] { fill_points(in.w, in.h, CURRENT_FRAME, 0); });
  label_size(state, size);
  state.counters["records"] = correction_count;
}

void BM_Stage_HoleFill(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const stage_inputs& in = inputs_for(size);
  run_on_restored(state, mask_plane, in.mask_after_fill_points,
                  [&] { fill_islands(in.w, in.h, HOLE_FILL_LIMIT); });
  label_size(state, size);
}

// The whole pass as the host runs it: func_proc on the frame, with the default settings or
// with every stage of the line clean-up and the views switched on. A miss alternates two
// consecutive frame numbers (each with its own picture); a hit redraws the same frame. The
// frame is restored from its original before each call (untimed), as the host hands over a
// fresh frame every time.
void BM_Pass(benchmark::State& state) {
  if (!ready(state)) return;
  const int size = static_cast<int>(state.range(0));
  const bool hit = state.range(1) != 0;
  const int threads = static_cast<int>(state.range(2));
  const bool all_stages = state.range(3) != 0;
  const int w = FRAME_SIZES[size][0], h = FRAME_SIZES[size][1];
  const host_frame* originals[2] = {&line_art_frame(w, h, CURRENT_FRAME), &line_art_frame(w, h, CURRENT_FRAME + 1)};
  host_frame frame = *originals[0];
  make_correction_log(w, h, SHOT_FRAMES);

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
  label_size(state, size);
}

// The floor: one memcpy of the frame's PIXEL_YC bytes.
void BM_Floor_Memcpy(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::size_t bytes = static_cast<std::size_t>(FRAME_SIZES[size][0]) * FRAME_SIZES[size][1] * sizeof(PIXEL_YC);
  std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  label_size(state, size);
}

BENCHMARK(BM_Stage_ConvertToRgb)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_EdgeMap)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 2}})
    ->ArgNames({"size", "edge_type", "threads"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Threshold)->ArgsProduct({{0, 1, 2}, {0, 2}})->ArgNames({"size", "threads"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_ParticlePass)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Thinning)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Completion)->ArgsProduct({{0, 1, 2}, {1, 2}})->ArgNames({"size", "mode"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_ClearAndCopy)->ArgsProduct({{0, 1, 2}, {0, 2}})->ArgNames({"size", "threads"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Rounding)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_FillPoints)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_HoleFill)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 2}, {0, 1}})
    ->ArgNames({"size", "hit", "threads", "all_stages"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Memcpy)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

}  // namespace
