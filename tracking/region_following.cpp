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

struct overlap_count {
  std::uint32_t label;
  int pixels;
};

// How many pixels of the region `from` of the frame before lie in each region of this frame,
// in the order the regions were first met.
std::vector<overlap_count> overlaps_of(follow_planes& planes, const unsigned char* mask, const region_extent& from) {
  const std::uint32_t* before = planes.labels[1 - planes.current].data();
  std::vector<overlap_count> counts;
  std::uint32_t run_label = 0;
  int run = 0;
  auto flush = [&]() {
    if (run == 0) return;
    auto found = std::find_if(counts.begin(), counts.end(), [&](const overlap_count& c) { return c.label == run_label; });
    if (found == counts.end()) counts.push_back({run_label, run});
    else found->pixels += run;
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
  return counts;
}

// The one holding most; of equal ones the one labelled first. Null when there is none.
const overlap_count* largest_overlap(const std::vector<overlap_count>& counts) {
  const overlap_count* best = nullptr;
  for (const overlap_count& c : counts)
    if (best == nullptr || c.pixels > best->pixels || (c.pixels == best->pixels && c.label < best->label)) best = &c;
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

void measure_shared_distances(const std::uint32_t* labels_a, std::uint32_t a, const std::uint32_t* labels_b,
                              std::uint32_t b, int stride, int left, int top, int right, int bottom,
                              shared_distances& distances) {
  distances.left = left - 1;
  distances.top = top - 1;
  distances.width = right >= left ? right - left + 3 : 0;
  distances.height = bottom >= top ? bottom - top + 3 : 0;
  const int bw = distances.width, bh = distances.height;
  distances.values.assign(static_cast<std::size_t>(bw) * bh, 0);
  constexpr int STRAIGHT = 3, DIAGONAL = 4, FAR = 65535;
  for (int yy = 1; yy < bh - 1; ++yy) {
    const int row = (top + yy - 1) * stride + left - 1;
    std::uint16_t* d = distances.values.data() + static_cast<std::size_t>(yy) * bw;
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
  for (int yy = bh - 2; yy >= 1; --yy) {
    std::uint16_t* d = distances.values.data() + static_cast<std::size_t>(yy) * bw;
    const std::uint16_t* down = d + bw;
    for (int xx = bw - 2; xx >= 1; --xx) {
      if (d[xx] == 0) continue;
      int v = d[xx];
      v = std::min(v, d[xx + 1] + STRAIGHT);
      v = std::min(v, down[xx] + STRAIGHT);
      v = std::min(v, down[xx + 1] + DIAGONAL);
      v = std::min(v, down[xx - 1] + DIAGONAL);
      d[xx] = static_cast<std::uint16_t>(v);
    }
  }
}

bool deepest_pixel(const shared_distances& distances, int& x, int& y) {
  int best = 0;
  for (int yy = 0; yy < distances.height; ++yy) {
    const std::uint16_t* d = distances.values.data() + static_cast<std::size_t>(yy) * distances.width;
    for (int xx = 0; xx < distances.width; ++xx)
      if (d[xx] > best) {
        best = d[xx];
        x = distances.left + xx;
        y = distances.top + yy;
      }
  }
  return best > 0;
}

bool climb_to_depth(const shared_distances& distances, int& x, int& y) {
  if (distances.at(x, y) == 0 && !deepest_pixel(distances, x, y)) return false;
  constexpr int DX[8] = {0, -1, 1, 0, -1, 1, -1, 1}, DY[8] = {-1, 0, 0, 1, -1, -1, 1, 1};
  for (;;) {
    int best = distances.at(x, y), step = -1;
    for (int k = 0; k < 8; ++k) {
      const int v = distances.at(x + DX[k], y + DY[k]);
      if (v > best) {
        best = v;
        step = k;
      }
    }
    if (step < 0) return true;
    x += DX[step];
    y += DY[step];
  }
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

  // The regions of the frame before that points leave, each measured once.
  struct source {
    region_extent region;
    std::vector<overlap_count> overlaps;
  };
  std::vector<source> sources;
  struct choice {
    int source = -1;
    overlap_count to{0, 0};
    int to_size = 0;
  };
  std::vector<choice> choices(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    followed_point& p = points[i];
    if (p.end != follow_end::following || p.first_frame >= n || p.last_frame < n || p.frame != n - 1) continue;
    auto found = std::find_if(sources.begin(), sources.end(), [&](const source& s) { return s.region.label == p.region.label; });
    if (found == sources.end()) {
      sources.push_back({p.region, overlaps_of(planes, mask, p.region)});
      found = sources.end() - 1;
    }
    choice& c = choices[i];
    c.source = static_cast<int>(found - sources.begin());
    const region_extent& from = found->region;
    p.from_size = from.size;
    const overlap_count* best = largest_overlap(found->overlaps);
    if (best == nullptr) {
      p.end = follow_end::lost;
      p.overlap = p.to_size = 0;
      continue;
    }
    c.to = *best;
    // A region that split: the point goes with the part that lies where it was, when that part
    // came from the region (most of it lay there) and is not a crumb.
    const int at = p.y * planes.stride + p.x;
    if (mask[at] == 0 && planes.marks[at] != 0 && planes.labels[planes.current][at] != best->label) {
      const std::uint32_t here = planes.labels[planes.current][at];
      auto part = std::find_if(found->overlaps.begin(), found->overlaps.end(),
                               [&](const overlap_count& o) { return o.label == here; });
      if (part != found->overlaps.end()) {
        const int size = region_of(planes, here).size;
        if (size >= limits.smallest_part && part->pixels >= limits.part_share * size) c.to = *part;
      }
    }
    c.to_size = region_of(planes, c.to.label).size;
    p.overlap = c.to.pixels;
    p.to_size = c.to_size;
    const bool part_of_split = c.to.label != best->label;
    if (!part_of_split && c.to.pixels < limits.smallest_overlap * from.size) p.end = follow_end::lost;
    else if (c.to_size > limits.largest_growth * from.size + limits.growth_slack) p.end = follow_end::leak;
  }

  // A region of this frame reached from two regions of the frame before: the line between
  // them is gone, and filling it would fill both.
  // The first point into each region, and for a region reached from two, a point of another.
  std::unordered_map<std::uint32_t, std::pair<std::size_t, long>> into;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (choices[i].source < 0 || points[i].end != follow_end::following) continue;
    const auto inserted = into.emplace(choices[i].to.label, std::make_pair(i, -1L));
    auto& first = inserted.first->second;
    if (!inserted.second && first.second < 0 && choices[first.first].source != choices[i].source)
      first.second = static_cast<long>(i);
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (choices[i].source < 0 || points[i].end != follow_end::following) continue;
    const auto& first = into.at(choices[i].to.label);
    if (first.second < 0) continue;
    points[i].end = follow_end::merged;
    const std::size_t other = choices[first.first].source != choices[i].source ? first.first : static_cast<std::size_t>(first.second);
    points[i].merged_with = static_cast<int>(other);
  }

  // The new place: the deepest pixel of the overlap near where the point was. The distances
  // are measured once for each pair of regions, and every point moving between them climbs.
  std::vector<bool> placed(points.size(), false);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (choices[i].source < 0 || points[i].end != follow_end::following || placed[i]) continue;
    const region_extent& from = sources[static_cast<std::size_t>(choices[i].source)].region;
    const region_extent& to = region_of(planes, choices[i].to.label);
    measure_shared_distances(before, from.label, planes.labels[planes.current].data(), to.label, planes.stride,
                             std::max(from.left, to.left), std::max(from.top, to.top), std::min(from.right, to.right),
                             std::min(from.bottom, to.bottom), planes.distances);
    for (std::size_t j = i; j < points.size(); ++j) {
      if (choices[j].source != choices[i].source || choices[j].to.label != choices[i].to.label ||
          points[j].end != follow_end::following)
        continue;
      placed[j] = true;
      followed_point& p = points[j];
      int x = p.x, y = p.y;
      if (!climb_to_depth(planes.distances, x, y)) {
        p.end = follow_end::lost;
        continue;
      }
      p.frame = n;
      p.x = x;
      p.y = y;
      p.region = to;
      p.path.push_back({n, x, y});
    }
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
