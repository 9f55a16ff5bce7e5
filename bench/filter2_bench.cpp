// The AviUtl2 filter's whole pass through our filter2 host, at full HD, at 2048 x 2048 (the
// largest 1.x frame, beside BM_Pass) and at 4K UHD: a miss alternates two frames, a hit redraws
// one; threads 0 leaves the filter's pool its own size (the machine's cores), 1 and 2 force
// one and two threads in all. The memory an instance takes with its first frame is measured as
// the growth of the process's resident set, reported per megapixel. The floor: a memcpy of
// the RGBA frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/filter2_host.h"

namespace {

constexpr int CURRENT_FRAME = 101;
constexpr int SIZES[3][2] = {{1920, 1080}, {2048, 2048}, {3840, 2160}};

rgba_image rgba_of(const host_frame& frame) {
  rgba_image image(frame.w, frame.h);
  for (int y = 0; y < frame.h; ++y)
    for (int x = 0; x < frame.w; ++x) {
      const PIXEL p = frame.rgb(x, y);
      image.at(x, y) = filter2::PixelRGBA{p.r, p.g, p.b, 255};
    }
  return image;
}

// Resident bytes of the process (Linux), 0 where unknown.
long long resident_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long long pages_total = 0, pages_resident = 0;
  const int read = std::fscanf(f, "%lld %lld", &pages_total, &pages_resident);
  std::fclose(f);
  return read == 2 ? pages_resident * 4096 : 0;
}

void BM_Filter2Pass(benchmark::State& state) {
  const int w = SIZES[state.range(0)][0], h = SIZES[state.range(0)][1];
  const bool hit = state.range(1) != 0;
  const int threads = static_cast<int>(state.range(2));
  const rgba_image originals[2] = {rgba_of(make_line_art_frame(w, h, CURRENT_FRAME)),
                                   rgba_of(make_line_art_frame(w, h, CURRENT_FRAME + 1))};
  // The module reads the pool's size when its first band starts.
  if (threads > 0) setenv("FM2_FILTER2_WORKERS", std::to_string(threads - 1).c_str(), 1);
  filter2_host host;
  std::string error;
  const bool loaded = host.load(FM2_FILTER2_PATH, error);
  if (loaded) {
    filter2_effect* starter = host.create_effect();
    rgba_image small(64, 64);
    host.process(starter, small, 0);
    host.destroy_effect(starter);
  }
  unsetenv("FM2_FILTER2_WORKERS");
  if (!loaded) {
    state.SkipWithError(error.c_str());
    return;
  }
  filter2_effect* effect = host.create_effect();
  rgba_image frame = originals[0];
  const long long before = resident_bytes();
  host.process(effect, frame, CURRENT_FRAME);
  const long long grown = resident_bytes() - before;
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!hit) turn ^= 1;
    frame = originals[turn];
    state.ResumeTiming();
    host.process(effect, frame, CURRENT_FRAME + turn);
    benchmark::ClobberMemory();
  }
  state.counters["instance_MiB"] = static_cast<double>(grown) / (1 << 20);
  state.counters["bytes_per_pixel"] = static_cast<double>(grown) / (static_cast<double>(w) * h);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_Filter2Pass)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}})
    ->ArgNames({"size", "hit", "threads"})
    ->UseRealTime()  // the filter runs on the host's thread: this one's processor time is no clock
    ->Unit(benchmark::kMillisecond);

void BM_Filter2Floor_Memcpy(benchmark::State& state) {
  const int w = SIZES[state.range(0)][0], h = SIZES[state.range(0)][1];
  const std::size_t bytes = static_cast<std::size_t>(w) * h * sizeof(filter2::PixelRGBA);
  run_memcpy_floor(state, bytes);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_Filter2Floor_Memcpy)->DenseRange(0, 2)->ArgName("size")->Unit(benchmark::kMillisecond);

}  // namespace
