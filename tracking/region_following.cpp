#include "tracking/region_following.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "fill/span_walk.h"
#include "fill/span_walk_tuned.h"

namespace {

// Marks and labels the 4-connected background of mask around (x, y), as region_fill walks it.
region_extent label_region(follow_planes& planes, const unsigned char* mask, int x, int y) {
  region_extent region;
  region.label = planes.next_label++;
  region.left = planes.w;
  region.top = planes.h;
  unsigned char* const marks = planes.marks.data();
  std::uint32_t* const labels = planes.labels[planes.current].data();
  const int stride = planes.stride;
  auto take_span = [&](int at, int length) {
    std::fill(labels + at, labels + at + length, region.label);
    std::memset(marks + at, 1, static_cast<std::size_t>(length));
    const int row = at / stride, column = at % stride;
    region.size += length;
    region.left = std::min(region.left, column);
    region.right = std::max(region.right, column + length - 1);
    region.top = std::min(region.top, row);
    region.bottom = std::max(region.bottom, row);
  };
#if FM2_SPAN_WALK_SSE2
  if (!planes.reference_paths_only) {
    walk_spans_tuned(planes.stack.data(), x, y, planes.w, planes.h, marks, joins_same_value{mask, marks, stride, 0},
                     take_span);
    planes.regions.push_back(region);
    return region;
  }
#endif
  walk_spans(
      planes.stack.data(), stride, x, y, planes.w, planes.h, marks,
      [=](int at) { return mask[at] == 0 && marks[at] == 0; }, [&](int at) { take_span(at, 1); });
  planes.regions.push_back(region);
  return region;
}

const region_extent& region_of(const follow_planes& planes, std::uint32_t label) {
  return planes.regions[label - planes.frame_base];
}

// The background pixel's region in this frame, labelled on first use.
std::uint32_t label_at(follow_planes& planes, const unsigned char* mask, int at) {
  if (planes.marks[at] != 0) return planes.labels[planes.current][at];
  return label_region(planes, mask, at % planes.stride, at / planes.stride).label;
}

struct match {
  std::uint32_t label = 0;  // 0: no background pixel of this frame under the region
  int overlap = 0;
};

// The region of this frame holding most pixels of the region `from` of the frame before; of
// equal ones the one labelled first.
match best_match(follow_planes& planes, const unsigned char* mask, const region_extent& from) {
  const std::uint32_t* before = planes.labels[1 - planes.current].data();
  std::vector<std::pair<std::uint32_t, int>> counts;
  std::uint32_t run_label = 0;
  int run = 0;
  auto flush = [&]() {
    if (run == 0) return;
    auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == run_label; });
    if (found == counts.end()) counts.emplace_back(run_label, run);
    else found->second += run;
    run = 0;
  };
  for (int y = from.top; y <= from.bottom; ++y) {
    const int row = y * planes.stride;
    for (int x = from.left; x <= from.right; ++x) {
      const int at = row + x;
      if (before[at] != from.label || mask[at] != 0) continue;
      const std::uint32_t label = label_at(planes, mask, at);
      if (label != run_label) {
        flush();
        run_label = label;
      }
      ++run;
    }
  }
  flush();
  match best;
  for (const auto& c : counts)
    if (c.second > best.overlap || (c.second == best.overlap && c.first < best.label)) best = {c.first, c.second};
  return best;
}

}  // namespace

const char* follow_end_name(follow_end end) {
  switch (end) {
    case follow_end::following:
      return "following";
    case follow_end::range_end:
      return "end of its range";
    case follow_end::frames_end:
      return "end of the frames";
    case follow_end::leak:
      return "leak";
    case follow_end::lost:
      return "lost";
    case follow_end::merged:
      return "merged";
    case follow_end::on_line:
      return "on a line";
    case follow_end::outside_frame:
      return "outside the picture";
  }
  return "?";
}

void prepare_follow_planes(follow_planes& planes, int w, int h, int stride) {
  const std::size_t bytes = static_cast<std::size_t>(stride) * h;
  planes.w = w;
  planes.h = h;
  planes.stride = stride;
  for (auto& labels : planes.labels) labels.assign(bytes, 0);
  planes.marks.assign(bytes, 0);
  planes.stack.resize(static_cast<std::size_t>(fill_stack_capacity(w)));
  planes.current = 0;
  planes.frame_base = planes.next_label = 1;
  planes.regions.clear();
}

bool deepest_shared_pixel(const std::uint32_t* labels_a, std::uint32_t a, const std::uint32_t* labels_b,
                          std::uint32_t b, int stride, int left, int top, int right, int bottom,
                          std::vector<std::uint16_t>& distances, int& x, int& y) {
  if (right < left || bottom < top) return false;
  // One pixel of outside all round the box.
  const int bw = right - left + 3, bh = bottom - top + 3;
  distances.assign(static_cast<std::size_t>(bw) * bh, 0);
  constexpr std::uint16_t STRAIGHT = 3, DIAGONAL = 4, FAR = 65535;
  for (int yy = 1; yy < bh - 1; ++yy) {
    const int row = (top + yy - 1) * stride + left - 1;
    std::uint16_t* d = distances.data() + static_cast<std::size_t>(yy) * bw;
    const std::uint16_t* up = d - bw;
    for (int xx = 1; xx < bw - 1; ++xx) {
      if (labels_a[row + xx] != a || labels_b[row + xx] != b) continue;
      int v = FAR;
      v = std::min(v, d[xx - 1] + STRAIGHT);
      v = std::min(v, up[xx] + STRAIGHT);
      v = std::min(v, up[xx - 1] + DIAGONAL);
      v = std::min(v, up[xx + 1] + DIAGONAL);
      d[xx] = static_cast<std::uint16_t>(v);
    }
  }
  int best = 0;
  for (int yy = bh - 2; yy >= 1; --yy) {
    std::uint16_t* d = distances.data() + static_cast<std::size_t>(yy) * bw;
    const std::uint16_t* down = d + bw;
    for (int xx = bw - 2; xx >= 1; --xx) {
      if (d[xx] == 0) continue;
      int v = d[xx];
      v = std::min(v, d[xx + 1] + STRAIGHT);
      v = std::min(v, down[xx] + STRAIGHT);
      v = std::min(v, down[xx + 1] + DIAGONAL);
      v = std::min(v, down[xx - 1] + DIAGONAL);
      d[xx] = static_cast<std::uint16_t>(v);
      // Walking backwards, the last of equal distances seen is the first in row order.
      if (v >= best) {
        best = v;
        x = left + xx - 1;
        y = top + yy - 1;
      }
    }
  }
  return best > 0;
}

void follow_frame(follow_planes& planes, const unsigned char* mask, int n, std::vector<followed_point>& points,
                  const follow_limits& limits) {
  planes.current = 1 - planes.current;
  // Labels run upwards through the clip; near the top the planes start again from nothing.
  if (planes.next_label > 0xF0000000u) {
    for (auto& labels : planes.labels) std::fill(labels.begin(), labels.end(), 0);
    planes.next_label = 1;
    for (followed_point& p : points) p.region = region_extent{};
  }
  planes.frame_base = planes.next_label;
  planes.regions.clear();
  std::memset(planes.marks.data(), 0, planes.marks.size());
  const std::uint32_t* before = planes.labels[1 - planes.current].data();

  // The regions of the frame before that points leave, each matched once.
  struct step {
    std::uint32_t from = 0;
    region_extent from_region;
    match to;
    int from_size = 0, to_size = 0;
    follow_end end = follow_end::following;
    int merged_step = -1;
    int x = 0, y = 0;
  };
  std::vector<step> steps;
  std::vector<int> step_of(points.size(), -1);
  for (std::size_t i = 0; i < points.size(); ++i) {
    followed_point& p = points[i];
    if (p.end != follow_end::following || p.first_frame >= n || p.last_frame < n || p.frame != n - 1) continue;
    auto found = std::find_if(steps.begin(), steps.end(), [&](const step& s) { return s.from == p.region.label; });
    if (found == steps.end()) {
      step s;
      s.from = p.region.label;
      s.from_region = p.region;
      s.to = best_match(planes, mask, p.region);
      steps.push_back(s);
      found = steps.end() - 1;
    }
    step_of[i] = static_cast<int>(found - steps.begin());
  }

  // A region of this frame reached from two regions of the frame before: the line between
  // them is gone, and filling it would fill both.
  std::unordered_map<std::uint32_t, std::size_t> first_step_into;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    step& s = steps[k];
    s.from_size = s.from_region.size;
    s.to_size = s.to.label != 0 ? region_of(planes, s.to.label).size : 0;
    if (s.to.label == 0 || s.to.overlap < limits.smallest_overlap * s.from_size) {
      s.end = follow_end::lost;
    } else if (s.to_size > limits.largest_growth * s.from_size + limits.growth_slack) {
      s.end = follow_end::leak;
    } else {
      const auto inserted = first_step_into.emplace(s.to.label, k);
      if (!inserted.second) {
        s.end = follow_end::merged;
        s.merged_step = static_cast<int>(inserted.first->second);
        step& first = steps[inserted.first->second];
        first.end = follow_end::merged;
        if (first.merged_step < 0) first.merged_step = static_cast<int>(k);
      }
    }
  }
  for (step& s : steps) {
    if (s.end != follow_end::following) continue;
    const region_extent& to = region_of(planes, s.to.label);
    if (!deepest_shared_pixel(before, s.from, planes.labels[planes.current].data(), s.to.label, planes.stride,
                              std::max(s.from_region.left, to.left), std::max(s.from_region.top, to.top),
                              std::min(s.from_region.right, to.right), std::min(s.from_region.bottom, to.bottom),
                              planes.distances, s.x, s.y))
      s.end = follow_end::lost;
  }
  std::vector<int> point_of_step(steps.size(), -1);
  for (std::size_t i = 0; i < points.size(); ++i)
    if (step_of[i] >= 0 && point_of_step[static_cast<std::size_t>(step_of[i])] < 0)
      point_of_step[static_cast<std::size_t>(step_of[i])] = static_cast<int>(i);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (step_of[i] < 0) continue;
    followed_point& p = points[i];
    const step& s = steps[static_cast<std::size_t>(step_of[i])];
    p.from_size = s.from_size;
    p.to_size = s.to_size;
    p.overlap = s.to.overlap;
    p.end = s.end;
    if (s.end == follow_end::merged) p.merged_with = point_of_step[static_cast<std::size_t>(s.merged_step)];
    if (s.end != follow_end::following) continue;
    p.frame = n;
    p.x = s.x;
    p.y = s.y;
    p.region = region_of(planes, s.to.label);
    p.path.push_back({n, p.x, p.y});
  }

  for (followed_point& p : points) {
    if (p.end != follow_end::following || p.first_frame != n) continue;
    p.x = p.start_x;
    p.y = p.start_y;
    if (p.x < 0 || p.y < 0 || p.x >= planes.w || p.y >= planes.h) {
      p.end = follow_end::outside_frame;
      continue;
    }
    const int at = p.y * planes.stride + p.x;
    if (mask[at] != 0) {
      p.end = follow_end::on_line;
      continue;
    }
    p.frame = n;
    p.region = region_of(planes, label_at(planes, mask, at));
    p.path.push_back({n, p.x, p.y});
  }
  for (followed_point& p : points)
    if (p.end == follow_end::following && p.frame == n && p.last_frame == n) p.end = follow_end::range_end;
}

void end_following(std::vector<followed_point>& points) {
  for (followed_point& p : points)
    if (p.end == follow_end::following) p.end = follow_end::frames_end;
}
