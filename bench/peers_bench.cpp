// Our stages next to OpenCV doing the same job on the same full-HD frame, in the same binary:
// the Sobel edge map over three channels, the fills from the fill points, and the hole
// filling. OpenCV runs on one thread (cv::setNumThreads(1)), as our stages do without host
// threads.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "plugin/correction_store.h"
#include "fill/fill.h"
#include "lines/edge_map.h"
#include "lines/line_cleanup.h"
#include "pipeline/line_art.h"
#include "pipeline/stamping.h"
#include "plugin/work_buffers.h"

#ifdef FM2_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr int SHOT_FRAMES = 240;
constexpr int CURRENT_FRAME = 101;
constexpr int HOLE_FILL_LIMIT = 3000;

// The mask planes of a default pass on the frame, before and after the fill points.
struct peer_inputs {
  bool made = false;
  host_frame frame;
  std::vector<unsigned char> mask_before_fills;
  std::vector<unsigned char> mask_after_fills;
};

peer_inputs& inputs() {
  static peer_inputs in;
  if (!in.made) {
    in.made = true;
    in.frame = line_art_frame(W, H, CURRENT_FRAME);
    make_correction_log(W, H, SHOT_FRAMES);
    clear_colour_table();
    load_rgb_frame(in.frame);
    build_edge_map(plugin_frame_context(), W, H, 0);
    std::memset(mask_plane, 0, static_cast<std::size_t>(H) * PLANE_STRIDE);
    threshold_lines(plugin_frame_context(), W, H, 63, 63, H * 70 / 100);
    remove_isolated_particles(plugin_frame_context(), W, H);
    complete_edges(plugin_frame_context(), W, H, 1);
    copy_lines_to_mask(plugin_frame_context(), W, H);
    stamp_corrections(plugin_frame_context(), W, H, CURRENT_FRAME);
    in.mask_before_fills.assign(mask_plane, mask_plane + static_cast<std::size_t>(H) * PLANE_STRIDE);
    fill_points(plugin_frame_context(), W, H, CURRENT_FRAME, 0);
    in.mask_after_fills.assign(mask_plane, mask_plane + static_cast<std::size_t>(H) * PLANE_STRIDE);
  }
  // Other benchmarks replace the log and rgb_frame.
  make_correction_log(W, H, SHOT_FRAMES);
  load_rgb_frame(in.frame);
  return in;
}

bool ready(benchmark::State& state) {
  if (bench_buffers_ready()) return true;
  state.SkipWithError("work buffers could not be allocated");
  return false;
}

void restore_mask(const std::vector<unsigned char>& from) { std::memcpy(mask_plane, from.data(), from.size()); }

void BM_Peer_EdgeSobel_Ours(benchmark::State& state) {
  if (!ready(state)) return;
  inputs();
  for (auto _ : state) {
    build_edge_map(plugin_frame_context(), W, H, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_EdgeSobel_Ours)->Unit(benchmark::kMillisecond);

void BM_Peer_FillPoints_Ours(benchmark::State& state) {
  if (!ready(state)) return;
  const peer_inputs& in = inputs();
  for (auto _ : state) {
    state.PauseTiming();
    restore_mask(in.mask_before_fills);
    state.ResumeTiming();
    fill_points(plugin_frame_context(), W, H, CURRENT_FRAME, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_FillPoints_Ours)->Unit(benchmark::kMillisecond);

void BM_Peer_HoleFill_Ours(benchmark::State& state) {
  if (!ready(state)) return;
  const peer_inputs& in = inputs();
  for (auto _ : state) {
    state.PauseTiming();
    restore_mask(in.mask_after_fills);
    state.ResumeTiming();
    fill_islands(plugin_frame_context(), W, H, HOLE_FILL_LIMIT);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_HoleFill_Ours)->Unit(benchmark::kMillisecond);

#ifdef FM2_HAVE_OPENCV

struct single_threaded_opencv {
  single_threaded_opencv() { cv::setNumThreads(1); }
};

cv::Mat plane_mat(unsigned char* plane) { return cv::Mat(H, W, CV_8UC1, plane, PLANE_STRIDE); }

// The same job: Sobel dx and dy of each channel, magnitude scaled by 1.41 into bytes
// (saturated), the strongest channel per pixel.
void BM_Peer_EdgeSobel_OpenCV(benchmark::State& state) {
  if (!ready(state)) return;
  static single_threaded_opencv once;
  inputs();
  const cv::Mat frame(H, W, CV_8UC3, rgb_frame, RGB_STRIDE);
  cv::Mat dx, dy, fx, fy, magnitude, bytes, strongest;
  cv::Mat channels[3];
  cv::Mat edges = plane_mat(edge_work_plane);
  for (auto _ : state) {
    cv::Sobel(frame, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(frame, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    dx.convertTo(fx, CV_32F);
    dy.convertTo(fy, CV_32F);
    cv::magnitude(fx, fy, magnitude);
    magnitude.convertTo(bytes, CV_8U, 1.41);
    cv::split(bytes, channels);
    cv::max(channels[0], channels[1], strongest);
    cv::max(strongest, channels[2], edges);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_EdgeSobel_OpenCV)->Unit(benchmark::kMillisecond);

// The seeds of the fill points active in the frame, in log order.
std::vector<cv::Point> fill_point_seeds() {
  std::vector<cv::Point> seeds;
  for (int i = 0; i < correction_count; ++i) {
    const correction_record& record = correction_log[i];
    if (is_active_at(record, CURRENT_FRAME) && pen_size_of(record) == 1) seeds.emplace_back(record.x, record.y);
  }
  return seeds;
}

// cv::floodFill from the same seeds, 4-connected, exact value match, into the mask itself;
// a seed on a line or in a region already filled is skipped as fill_points skips it.
void BM_Peer_FillPoints_OpenCV(benchmark::State& state) {
  if (!ready(state)) return;
  static single_threaded_opencv once;
  const peer_inputs& in = inputs();
  const std::vector<cv::Point> seeds = fill_point_seeds();
  cv::Mat mask = plane_mat(mask_plane);
  for (auto _ : state) {
    state.PauseTiming();
    restore_mask(in.mask_before_fills);
    state.ResumeTiming();
    for (const cv::Point& seed : seeds)
      if (mask.at<unsigned char>(seed) == 0) cv::floodFill(mask, seed, cv::Scalar(2), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
    benchmark::ClobberMemory();
  }
  state.counters["seeds"] = static_cast<double>(seeds.size());
}
BENCHMARK(BM_Peer_FillPoints_OpenCV)->Unit(benchmark::kMillisecond);

// Hole filling with cv::connectedComponentsWithStats: the 4-connected groups of unfilled
// pixels, then every group of at most HOLE_FILL_LIMIT pixels filled.
void BM_Peer_HoleFill_OpenCV(benchmark::State& state) {
  if (!ready(state)) return;
  static single_threaded_opencv once;
  const peer_inputs& in = inputs();
  cv::Mat mask = plane_mat(mask_plane);
  cv::Mat unfilled, labels, stats, centroids;
  for (auto _ : state) {
    state.PauseTiming();
    restore_mask(in.mask_after_fills);
    state.ResumeTiming();
    cv::compare(mask, 2, unfilled, cv::CMP_NE);
    const int groups = cv::connectedComponentsWithStats(unfilled, labels, stats, centroids, 4, CV_32S);
    std::vector<unsigned char> small(static_cast<std::size_t>(groups), 0);
    for (int g = 1; g < groups; ++g) small[g] = stats.at<int>(g, cv::CC_STAT_AREA) <= HOLE_FILL_LIMIT;
    for (int y = 0; y < H; ++y) {
      const int* label = labels.ptr<int>(y);
      unsigned char* row = mask.ptr<unsigned char>(y);
      for (int x = 0; x < W; ++x)
        if (small[label[x]]) row[x] = 2;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_HoleFill_OpenCV)->Unit(benchmark::kMillisecond);

#endif  // FM2_HAVE_OPENCV

}  // namespace
