/*
 * Follows regions of background from one frame to the next by the pixels they share. follow_frame
 * keeps the labels of two frames in two planes that swap roles, counts how a point's old region
 * spreads over the new regions, ends points whose region is lost, leaks or merges, and moves the
 * others to a deep pixel of the shared area. A region is labelled when a pixel of it is first
 * asked for, and labels rise from frame to frame, so those from frame_base up belong to the
 * current one. prepare_follow_planes must run before the first frame; marks, regions and distances
 * are working state kept in the planes.
 */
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
  // Each label taken here is matched by one push to planes.regions, which is what lets region_of
  // use the label less frame_base as an index.
  region.label = planes.next_label++;
  region.left = planes.w;
  region.top = planes.h;
  unsigned char* const marks = planes.marks.data();
  std::uint32_t* const labels = planes.labels[planes.current].data();
  const int stride = planes.stride;
  // Takes a run within one row by the offset of its leftmost pixel: with a stride of 100, offset
  // 305 and length 4 are columns 5 to 8 of row 3. Both walks report through it, so labels, marks,
  // size and box are kept in one place.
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
  // This walk reports single pixels. Marking each as it is taken makes the test refuse it
  // afterwards, so no pixel is counted twice.
  walk_spans(
      planes.stack.data(), stride, x, y, planes.w, planes.h, marks,
      [=](int at) { return mask[at] == 0 && marks[at] == 0; }, [&](int at) { take_span(at, 1); });
  planes.regions.push_back(region);
  return region;
}

// Holds for labels of the current frame only: with frame_base 41, label 43 is regions[2]. The
// reference points into a vector that label_region appends to, so it must not be kept across a new
// labelling.
const region_extent& region_of(const follow_planes& planes, std::uint32_t label) {
  return planes.regions[label - planes.frame_base];
}

// The background pixel's region in this frame, labelled on first use.
std::uint32_t label_at(follow_planes& planes, const unsigned char* mask, int at) {
  // The mark decides, not the label: this plane was last written two frames ago and may still hold
  // an old label where no mark is set. Callers check that the pixel is background before they come
  // here.
  if (planes.marks[at] != 0) return planes.labels[planes.current][at];
  return label_region(planes, mask, at % planes.stride, at / planes.stride).label;
}

struct overlap_count {
  std::uint32_t label;
  int pixels;
};

// Counts of pixels per region of this frame, kept in runs: neighbouring pixels mostly lie in
// one region.
class overlap_tally {
 public:
  std::uint32_t run_label = 0xFFFFFFFFu;  // no label: a run is started by its first pixel
  int run = 0;
  // The list is searched once per run rather than once per pixel. Labels 7 7 7 9 7 make runs of 3,
  // 1 and 1, which add up to 4 pixels for 7 and 1 for 9.
  void add(std::uint32_t label) {
    if (label != run_label) {
      flush();
      run_label = label;
    }
    ++run;
  }
  std::vector<overlap_count> counts() {
    flush();
    return std::move(counts_);
  }
  void flush() {
    if (run == 0) return;
    auto found = std::find_if(counts_.begin(), counts_.end(), [&](const overlap_count& c) { return c.label == run_label; });
    if (found == counts_.end()) counts_.push_back({run_label, run});
    else found->pixels += run;
    run = 0;
  }

 private:
  std::vector<overlap_count> counts_;
};

// How many pixels of the region `from` of the frame before lie in each region of this frame,
// in the order the regions were first met. Labels from earlier frames are all below this
// frame's, so a pixel whose label is the run's was labelled in this frame.
std::vector<overlap_count> overlaps_of(follow_planes& planes, const unsigned char* mask, const region_extent& from) {
  const std::uint32_t* before = planes.labels[1 - planes.current].data();
  const std::uint32_t* now = planes.labels[planes.current].data();
  overlap_tally tally;
  for (int y = from.top; y <= from.bottom; ++y) {
    const int row = y * planes.stride;
    int x = from.left;
#if FM2_SPAN_WALK_SSE2
    if (!planes.reference_paths_only) {
      // Four pixels at a time while every pixel of the region among them lies in the run's region.
      const __m128i region = _mm_set1_epi32(static_cast<int>(from.label));
      // The bound keeps the four pixels inside the region's box. For columns 10 to 19 it handles
      // 10 to 17, and the plain loop below finishes 18 and 19.
      for (; x + 4 <= from.right + 1; x += 4) {
        const int at = row + x;
        const __m128i was = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(before + at)), region);
        const int in = _mm_movemask_ps(_mm_castsi128_ps(was));
        if (in == 0) continue;
        const __m128i is = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(now + at)),
                                           _mm_set1_epi32(static_cast<int>(tally.run_label)));
        if ((_mm_movemask_ps(_mm_castsi128_ps(is)) & in) == in) {
          // Pixels that carry the run's label are known to be background labelled in this frame,
          // so mask and marks need not be read. A pattern of 1011 adds 3 to the run.
          tally.run += __builtin_popcount(static_cast<unsigned>(in));
          continue;
        }
        // label_at may label a whole region here, writing into the plane that now points to, so
        // later steps find those pixels labelled. Pixels that have become line are counted for no
        // region.
        for (int k = 0; k < 4; ++k)
          if ((in >> k) & 1 && mask[at + k] == 0) tally.add(label_at(planes, mask, at + k));
      }
    }
#endif
    for (; x <= from.right; ++x) {
      const int at = row + x;
      if (before[at] != from.label || mask[at] != 0) continue;
      tally.add(label_at(planes, mask, at));
    }
  }
  return tally.counts();
}

// The one holding most; of equal ones the one labelled first. Null when there is none.
const overlap_count* largest_overlap(const std::vector<overlap_count>& counts) {
  // The result points into counts, which must stay alive and unchanged while it is used.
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
  // Numbering starts at 1 because 0 in a label plane means no label.
  planes.frame_base = planes.next_label = 1;
  planes.regions.clear();
  // follow_frame carries on only points whose own frame is 0 or more and equals last_frame, so the
  // first frame after this can start points but not continue them.
  planes.last_frame = -1;
}

// Renumbers the last frame's labels from 1 and leaves the order of the regions alone, so region_of
// still finds them with frame_base 1. With a base of 1001, label 1003 becomes 3 and anything below
// the base becomes 0. It must run before the planes swap, while current still means the last
// frame.
void restart_labels(follow_planes& planes, std::vector<followed_point>& points) {
  std::vector<std::uint32_t>& last = planes.labels[planes.current];
  const std::uint32_t base = planes.frame_base;
  for (std::uint32_t& label : last) label = label >= base ? label - base + 1 : 0;
  // Labels left in the older plane could otherwise equal the new low numbers.
  std::fill(planes.labels[1 - planes.current].begin(), planes.labels[1 - planes.current].end(), 0);
  for (region_extent& r : planes.regions) r.label = r.label - base + 1;
  for (followed_point& p : points)
    p.region.label = p.region.label >= base ? p.region.label - base + 1 : 0;
  planes.frame_base = 1;
  planes.next_label = static_cast<std::uint32_t>(planes.regions.size()) + 1;
}

// Measures how deep each pixel lies in the overlap of region a and region b, in two passes that
// add 3 for a straight step and 4 for a diagonal one. Pixels outside the overlap or the window
// count as 0. In an overlap of 3 by 3 pixels the outer ones get 3 and the centre gets 6.
void measure_shared_distances(const std::uint32_t* labels_a, std::uint32_t a, const std::uint32_t* labels_b,
                              std::uint32_t b, int stride, int left, int top, int right, int bottom,
                              shared_distances& distances) {
  // A border of zeros one pixel wide surrounds the window, so the passes can read neighbours
  // without bounds tests. Columns 10 to 12 are stored as a width of 5 starting at column 9.
  distances.left = left - 1;
  distances.top = top - 1;
  distances.width = right >= left ? right - left + 3 : 0;
  distances.height = bottom >= top ? bottom - top + 3 : 0;
  const int bw = distances.width, bh = distances.height;
  distances.values.assign(static_cast<std::size_t>(bw) * bh, 0);
  constexpr int STRAIGHT = 3, DIAGONAL = 4, UNREACHED = 65535;
  for (int yy = 1; yy < bh - 1; ++yy) {
    const int row = (top + yy - 1) * stride + left - 1;
    std::uint16_t* d = distances.values.data() + static_cast<std::size_t>(yy) * bw;
    const std::uint16_t* up = d - bw;
    for (int xx = 1; xx < bw - 1; ++xx) {
      if (labels_a[row + xx] != a || labels_b[row + xx] != b) continue;
      // The sums are made in int and the value only falls from 65535, so it fits the 16 bits it is
      // stored in.
      int v = UNREACHED;
      v = std::min(v, d[xx - 1] + STRAIGHT);
      v = std::min(v, up[xx] + STRAIGHT);
      v = std::min(v, up[xx - 1] + DIAGONAL);
      v = std::min(v, up[xx + 1] + DIAGONAL);
      d[xx] = static_cast<std::uint16_t>(v);
    }
  }
  // The first pass knows only the edges above and to the left. This one runs backwards to bring in
  // those below and to the right, and skips zeros so that pixels outside the overlap stay outside.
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

// Of equally deep pixels the first in reading order wins. When nothing is shared it returns false
// and leaves x and y untouched.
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

// Walks uphill to the nearest peak, not to the deepest pixel of all, which keeps a point close to
// where it was. Each step must raise the depth, so the walk ends; of equal neighbours the earlier
// in DX and DY wins, straight ones before diagonal ones. It steps only onto pixels above 0, so it
// never stands on the zero border.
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
  // Labels run upwards through the clip; near the top the last frame's are numbered afresh.
  if (planes.next_label > planes.label_limit) restart_labels(planes, points);
  // From here the other plane holds the last frame's labels, and this frame's are written over
  // those of two frames ago.
  planes.current = 1 - planes.current;
  // The marks of the frame before lie in the boxes of the regions it labelled.
  long long boxes = 0;
  for (const region_extent& r : planes.regions)
    boxes += static_cast<long long>(r.right - r.left + 1) * (r.bottom - r.top + 1);
  // Once the boxes add up to half the picture, one clear of the whole plane replaces the row by
  // row clears. For 640 by 480 that is from 153600 pixels up. Boxes may overlap, so the sum can
  // exceed the area they cover.
  if (boxes * 2 >= static_cast<long long>(planes.w) * planes.h) {
    std::memset(planes.marks.data(), 0, planes.marks.size());
  } else {
    for (const region_extent& r : planes.regions)
      for (int y = r.top; y <= r.bottom; ++y)
        std::memset(planes.marks.data() + static_cast<std::size_t>(y) * planes.stride + r.left, 0,
                    static_cast<std::size_t>(r.right - r.left + 1));
  }
  planes.frame_base = planes.next_label;
  // The list may be emptied only after the marks are cleared, since its boxes say where the marks
  // are.
  planes.regions.clear();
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
    // A point's region label means something only in the plane of the frame just before, so a
    // point that was not placed in that frame is passed over.
    if (p.end != follow_end::following || p.first_frame >= n || p.last_frame < n || p.frame < 0 ||
        p.frame != planes.last_frame)
      continue;
    auto found = std::find_if(sources.begin(), sources.end(), [&](const source& s) { return s.region.label == p.region.label; });
    if (found == sources.end()) {
      sources.push_back({p.region, overlaps_of(planes, mask, p.region)});
      found = sources.end() - 1;
    }
    choice& c = choices[i];
    // The source index also stands for the old region in the merge test: points from the same
    // region that arrive together are not a merge.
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
    // The mark is tested before the label is trusted. A pixel without one lies in no region
    // labelled so far, so it cannot be among the overlaps.
    if (mask[at] == 0 && planes.marks[at] != 0 && planes.labels[planes.current][at] != best->label) {
      const std::uint32_t here = planes.labels[planes.current][at];
      auto part = std::find_if(found->overlaps.begin(), found->overlaps.end(),
                               [&](const overlap_count& o) { return o.label == here; });
      if (part != found->overlaps.end()) {
        const int size = region_of(planes, here).size;
        // Here the share is of the new part, not of the old region: if part_share were 0.5, a part
        // of 40 pixels would need 20 of them to come from the old region.
        if (size >= limits.smallest_part && part->pixels >= limits.part_share * size) c.to = *part;
      }
    }
    c.to_size = region_of(planes, c.to.label).size;
    p.overlap = c.to.pixels;
    p.to_size = c.to_size;
    const bool part_of_split = c.to.label != best->label;
    // The smaller part of a split naturally holds little of the old region, so it is spared the
    // overlap test but not the growth test. With a largest_growth of 2 and a slack of 50, a region
    // of 100 pixels may reach 250, and 251 is a leak.
    if (!part_of_split && c.to.pixels < limits.smallest_overlap * from.size) p.end = follow_end::lost;
    else if (c.to_size > limits.largest_growth * from.size + limits.growth_slack) p.end = follow_end::leak;
  }

  // A region of this frame reached from two regions of the frame before: the line between
  // them is gone, and filling it would fill both.
  // The first point into each region, and for a region reached from two, a point of another.
  std::unordered_map<std::uint32_t, std::pair<std::size_t, long>> into;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (choices[i].source < 0 || points[i].end != follow_end::following) continue;
    // Needs a pass of its own, because the first point into a region cannot know yet whether one
    // from elsewhere follows. If points 0 and 1 leave one region and point 2 another, all into the
    // same region, the entry is (0, 2): points 0 and 1 name 2 as their partner, and point 2 names
    // 0. Points already lost or leaked take no part.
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

  // The new place: the deepest pixel of the overlap near where the point was, the distances
  // measured in a window around it (points that reached the same place share them). A point
  // whose place left the overlap goes to the deepest pixel of the whole overlap.
  struct placement {
    int source;
    std::uint32_t to;
    int from_x, from_y;
    bool found;
    int x, y;
  };
  std::vector<placement> placements;
  const std::uint32_t* now = planes.labels[planes.current].data();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const choice& c = choices[i];
    followed_point& p = points[i];
    if (c.source < 0 || p.end != follow_end::following) continue;
    auto found = std::find_if(placements.begin(), placements.end(), [&](const placement& q) {
      return q.source == c.source && q.to == c.to.label && q.from_x == p.x && q.from_y == p.y;
    });
    if (found == placements.end()) {
      const region_extent& from = sources[static_cast<std::size_t>(c.source)].region;
      const region_extent& to = region_of(planes, c.to.label);
      const int left = std::max(from.left, to.left), top = std::max(from.top, to.top);
      const int right = std::min(from.right, to.right), bottom = std::min(from.bottom, to.bottom);
      const int reach = limits.depth_window;
      placement q{c.source, c.to.label, p.x, p.y, false, p.x, p.y};
      // The window reaches depth_window pixels each way, clipped to the box the two regions have
      // in common. Pixels beyond its edge count as outside, so it limits the depth found as well
      // as the work.
      measure_shared_distances(before, from.label, now, to.label, planes.stride, std::max(left, p.x - reach),
                               std::max(top, p.y - reach), std::min(right, p.x + reach), std::min(bottom, p.y + reach),
                               planes.distances);
      // A depth of 0 means that the old place is no longer in the overlap, so there is nothing to
      // climb from and the whole common box is measured instead.
      if (planes.distances.at(p.x, p.y) > 0) {
        q.found = climb_to_depth(planes.distances, q.x, q.y);
      } else {
        measure_shared_distances(before, from.label, now, to.label, planes.stride, left, top, right, bottom,
                                 planes.distances);
        q.found = deepest_pixel(planes.distances, q.x, q.y);
      }
      placements.push_back(q);
      found = placements.end() - 1;
    }
    if (!found->found) {
      p.end = follow_end::lost;
      continue;
    }
    p.frame = n;
    p.x = found->x;
    p.y = found->y;
    // Copied rather than referred to, because the next frame empties planes.regions before it
    // needs this box and size.
    p.region = region_of(planes, c.to.label);
    p.path.push_back({n, p.x, p.y});
  }

  // Points that begin in this frame come after the merge test, so they cannot end others in it.
  // They stay exactly where the record put them; moving to a deeper pixel starts with the next
  // frame.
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
  // Runs after both placing and starting, so a point that reached its last frame is finished now
  // and end_following does not take it for one cut short.
  for (followed_point& p : points)
    if (p.end == follow_end::following && p.frame == n && p.last_frame <= n) p.end = follow_end::range_end;
  planes.last_frame = n;
}

// Call it after the last frame: follow_frame acts only on points still marked as following, so
// none of them moves after this.
void end_following(std::vector<followed_point>& points) {
  for (followed_point& p : points)
    if (p.end == follow_end::following) p.end = follow_end::frames_end;
}
