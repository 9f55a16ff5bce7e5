// Fill points followed from one full-HD cel to the next (the shapes moved a few pixels), with
// the line masks of both frames already built by the stages at their defaults.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "correction/correction_records.h"
#include "lines/edge_map.h"
#include "pipeline/frame_pass.h"
#include "plugin/work_buffers.h"
#include "tracking/region_following.h"

namespace {

constexpr int FOLLOWED_POINTS = 10;

pass_settings default_settings() {
  pass_settings s;
  s.sensitivity_upper = s.sensitivity_lower = 192;
  s.split_percent = 50;
  s.edge_completion = 1;
  return s;
}

// The line mask of frame `seed` of the shot, as the filter fills it.
std::vector<unsigned char> line_mask(int w, int h, int seed) {
  load_rgb_frame(line_art_frame(w, h, seed));
  correction_count = 0;
  frame_context& ctx = plugin_frame_context();
  build_edge_map(ctx, w, h, 0);
  build_line_mask(ctx, w, h, seed, default_settings());
  return std::vector<unsigned char>(mask_plane, mask_plane + static_cast<std::size_t>(h) * PLANE_STRIDE);
}

// Ten points in the shapes of the first frame; with_paper, the last of them in the paper
// around the shapes, the largest region of the cel.
std::vector<followed_point> clicks(int w, int h, const std::vector<unsigned char>& mask, bool with_paper) {
  std::vector<followed_point> points;
  for (const scene_point& c : shape_centres(w, h, 0)) {
    if (static_cast<int>(points.size()) == FOLLOWED_POINTS - (with_paper ? 1 : 0)) break;
    if (mask[static_cast<std::size_t>(plane_index(c.x, c.y))] != 0) continue;
    followed_point p;
    p.first_frame = 0;
    p.last_frame = 1;
    p.start_x = c.x;
    p.start_y = c.y;
    points.push_back(p);
  }
  if (with_paper) {
    followed_point p;
    p.last_frame = 1;
    for (int x = 4; x < w && points.size() < FOLLOWED_POINTS; x += 4)
      if (mask[static_cast<std::size_t>(plane_index(x, 4))] == 0) {
        p.start_x = x;
        p.start_y = 4;
        points.push_back(p);
      }
  }
  return points;
}

// Argument paper: 1 puts the last point into the paper around the shapes.
void BM_track_fill_points(benchmark::State& state) {
  if (!bench_buffers_ready()) {
    state.SkipWithError("no work buffers");
    return;
  }
  clear_colour_table();
  const int W = bench_width(1), H = bench_height(1);
  const std::vector<unsigned char> first = line_mask(W, H, 0), second = line_mask(W, H, 1);
  const std::vector<followed_point> start = clicks(W, H, first, state.range(0) != 0);
  follow_planes planes;
  prepare_follow_planes(planes, W, H, PLANE_STRIDE);
  std::vector<followed_point> points;
  int reached = 0;
  for (auto _ : state) {
    state.PauseTiming();
    points = start;
    follow_frame(planes, first.data(), 0, points);
    state.ResumeTiming();
    follow_frame(planes, second.data(), 1, points);
    benchmark::DoNotOptimize(points.data());
  }
  double area = 0, box = 0;
  for (const followed_point& p : points) {
    reached += p.frame == 1 ? 1 : 0;
    area += p.region.size;
    box += static_cast<double>(p.region.right - p.region.left + 1) * (p.region.bottom - p.region.top + 1);
  }
  state.counters["region_pixels"] = area;
  state.counters["box_pixels"] = box;
  state.counters["points"] = static_cast<double>(points.size());
  state.counters["reached"] = reached;
  label_frame_size(state, 1);
}
BENCHMARK(BM_track_fill_points)->Arg(0)->Arg(1)->ArgName("paper")->Unit(benchmark::kMillisecond);

}  // namespace
