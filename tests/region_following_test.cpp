// Fill points that follow their region, on drawn scenes whose regions are known in every
// frame: shapes moved, turned, scaled and bent; a line broken for a frame, a region leaving
// the picture, one covered, one split, and a cut. The frames go through the stages as the
// filter runs them, and the followed log is judged by the fills the filter then makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "correction/correction_records.h"
#include "lines/edge_map.h"
#include "pipeline/frame_pass.h"
#include "plugin/work_buffers.h"
#include "tests/test_support.h"
#include "tracking/follow_log.h"
#include "tracking/region_following.h"

namespace {

constexpr int W = 192;
constexpr int H = 144;
constexpr double PI = 3.14159265358979323846;

struct vec {
  double x, y;
};

// A closed outline; shapes later in a frame's list lie on top of earlier ones and hide them.
struct shape {
  std::vector<vec> outline;
  // A piece of the outline left undrawn: pixels within gap_radius of gap_at.
  vec gap_at{0, 0};
  double gap_radius = 0;
  // A straight line drawn inside the shape from (split_x, top) to (split_x, bottom).
  double split_x = -1;
};

bool inside(const std::vector<vec>& poly, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const vec a = poly[i], b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

std::vector<vec> rectangle(double x, double y, double w, double h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

std::vector<vec> ellipse(double cx, double cy, double rx, double ry) {
  std::vector<vec> p;
  for (int i = 0; i < 48; ++i) p.push_back({cx + rx * std::cos(2 * PI * i / 48), cy + ry * std::sin(2 * PI * i / 48)});
  return p;
}

std::vector<vec> turned_polygon(double cx, double cy, double r, int corners, double angle) {
  std::vector<vec> p;
  for (int i = 0; i < corners; ++i) {
    const double a = angle + 2 * PI * i / corners;
    const double radius = i % 2 == 0 ? r : 0.75 * r;
    p.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return p;
}

// A band whose top and bottom edges are waves moving along it.
std::vector<vec> bent_band(double x, double y, double w, double h, double phase) {
  std::vector<vec> p;
  for (int i = 0; i <= 20; ++i) p.push_back({x + w * i / 20, y + 4 * std::sin(phase + i * 0.45)});
  for (int i = 20; i >= 0; --i) p.push_back({x + w * i / 20, y + h + 4 * std::sin(phase + 1 + i * 0.45)});
  return p;
}

struct scene_frame {
  std::vector<shape> shapes;
  // For each region clicked in frame 0, the shape that holds it in this frame, -1 for none.
  std::vector<int> carriers;
};

// Which shape owns each pixel (the topmost whose inside holds it), -1 for the paper.
std::vector<int> owners(const scene_frame& f) {
  std::vector<int> owner(static_cast<std::size_t>(W) * H, -1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int s = static_cast<int>(f.shapes.size()) - 1; s >= 0; --s)
        if (inside(f.shapes[static_cast<std::size_t>(s)].outline, x + 0.5, y + 0.5)) {
          owner[static_cast<std::size_t>(y) * W + x] = s;
          break;
        }
  return owner;
}

// Ink where two 4-neighbours have different owners (a line two pixels wide on every edge),
// apart from the gaps, and the split lines.
std::vector<unsigned char> ink_of(const scene_frame& f, const std::vector<int>& owner) {
  std::vector<unsigned char> ink(static_cast<std::size_t>(W) * H, 0);
  auto at = [&](int x, int y) { return owner[static_cast<std::size_t>(y) * W + x]; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int o = at(x, y);
      bool edge = false;
      int other = o;
      const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H) continue;
        if (at(nx[k], ny[k]) != o) {
          edge = true;
          other = at(nx[k], ny[k]);
        }
      }
      if (edge) {
        // The gap of either shape meeting here.
        for (int s : {o, other}) {
          if (s < 0) continue;
          const shape& sh = f.shapes[static_cast<std::size_t>(s)];
          if (sh.gap_radius > 0 && std::hypot(x + 0.5 - sh.gap_at.x, y + 0.5 - sh.gap_at.y) < sh.gap_radius) edge = false;
        }
      }
      if (o >= 0) {
        const shape& sh = f.shapes[static_cast<std::size_t>(o)];
        if (sh.split_x >= 0 && std::fabs(x + 0.5 - sh.split_x) < 1.0) edge = true;
      }
      ink[static_cast<std::size_t>(y) * W + x] = edge ? 1 : 0;
    }
  return ink;
}

// The true region of shape s: its visible pixels off the ink, on the side of a split line
// that holds more of it, or less with smaller_part.
std::vector<unsigned char> truth_of(const scene_frame& f, const std::vector<int>& owner, const std::vector<unsigned char>& ink,
                                    int s, bool smaller_part) {
  std::vector<unsigned char> t(static_cast<std::size_t>(W) * H, 0);
  const shape& sh = f.shapes[static_cast<std::size_t>(s)];
  int left = 0, right = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (owner[static_cast<std::size_t>(y) * W + x] == s && !ink[static_cast<std::size_t>(y) * W + x])
        (x + 0.5 < sh.split_x ? left : right) += 1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      if (owner[i] != s || ink[i]) continue;
      if (sh.split_x >= 0 && ((x + 0.5 < sh.split_x) != ((left >= right) != smaller_part))) continue;
      t[i] = 1;
    }
  return t;
}

// The pixels of t farther than reach from every pixel outside it (4-steps): what a fill must
// cover, with the rim the edge map's flanks take off.
std::vector<unsigned char> core_of(const std::vector<unsigned char>& t, int reach) {
  std::vector<unsigned char> c = t;
  for (int r = 0; r < reach; ++r) {
    std::vector<unsigned char> next = c;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * W + x;
        if (!c[i]) continue;
        if (x == 0 || y == 0 || x == W - 1 || y == H - 1 || !c[i - 1] || !c[i + 1] || !c[i - W] || !c[i + W]) next[i] = 0;
      }
    c = next;
  }
  return c;
}

std::vector<unsigned char> grown(const std::vector<unsigned char>& t, int reach) {
  std::vector<unsigned char> g = t;
  for (int r = 0; r < reach; ++r) {
    std::vector<unsigned char> next = g;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * W + x;
        if (g[i]) continue;
        if ((x > 0 && g[i - 1]) || (x < W - 1 && g[i + 1]) || (y > 0 && g[i - W]) || (y < H - 1 && g[i + W])) next[i] = 1;
      }
    g = next;
  }
  return g;
}

// The frame's picture into rgb_frame (black ink on white paper) and its edge map, as the filter
// makes it on a host whose colour conversion is the identity.
void load_picture(const std::vector<unsigned char>& ink) {
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char v = ink[static_cast<std::size_t>(y) * W + x] ? 0 : 255;
      unsigned char* p = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE + 3 * x;
      p[0] = p[1] = p[2] = v;
    }
  build_edge_map(plugin_frame_context(), W, H, 0);
}

pass_settings default_settings(bool auto_extinction) {
  pass_settings s;
  s.sensitivity_upper = s.sensitivity_lower = 192;
  s.split_percent = 50;
  s.edge_completion = 1;
  s.hole_fill_limit = 0;
  s.auto_extinction = auto_extinction;
  return s;
}

struct scene {
  int frames;
  std::function<scene_frame(int)> frame;
  // The regions clicked in frame 0, at these points.
  std::vector<vec> clicks;
  // Clicks that lie in the smaller part of a region that splits.
  std::vector<bool> in_smaller_part;
};

struct pair_tally {
  int pairs = 0;        // (region, frame) with the region visible
  int filled = 0;       // of those, filled to 95 % of its core
  long leaked = 0;      // fill pixels beyond every true region and its line
  std::vector<std::vector<double>> coverage;  // [region][frame]
};

std::vector<correction_record> clicks_of(const scene& sc) {
  std::vector<correction_record> log;
  for (const vec& c : sc.clicks)
    log.push_back(correction_record{0, static_cast<std::int16_t>(sc.frames - 1), 1, static_cast<std::int16_t>(c.x),
                                    static_cast<std::int16_t>(c.y), VANISH_NEVER});
  return log;
}

// Follows the clicks of frame 0 through the scene, frame by frame, as fenumipo2 track does.
std::vector<followed_point> follow_scene(const scene& sc, std::vector<correction_record>& out,
                                         const follow_limits& limits = follow_limits(), bool plain_walk = false,
                                         std::uint32_t label_limit = 0xF0000000u) {
  prepare_work_buffers();
  const std::vector<correction_record> log = clicks_of(sc);
  std::vector<int> record_of;
  std::vector<followed_point> points = points_to_follow(log, 0, -1, record_of);
  follow_planes planes;
  prepare_follow_planes(planes, W, H, PLANE_STRIDE);
  planes.reference_paths_only = plain_walk;
  planes.label_limit = label_limit;
  for (int n = 0; n < sc.frames; ++n) {
    const scene_frame f = sc.frame(n);
    const std::vector<int> owner = owners(f);
    load_picture(ink_of(f, owner));
    frame_context& ctx = plugin_frame_context();
    ctx.correction_count = 0;
    build_line_mask(ctx, W, H, n, default_settings(false));
    follow_frame(planes, mask_plane, n, points, limits);
  }
  end_following(points);
  out = followed_log(log, points, record_of);
  return points;
}

// The filter's fills with log, frame by frame, against the true regions of the clicked shapes.
pair_tally judge(const scene& sc, const std::vector<correction_record>& log, bool auto_extinction) {
  prepare_work_buffers();
  correction_count = 0;
  for (const correction_record& r : log) correction_log[correction_count++] = r;
  pair_tally tally;
  tally.coverage.assign(sc.clicks.size(), std::vector<double>(static_cast<std::size_t>(sc.frames), 0.0));
  for (int n = 0; n < sc.frames; ++n) {
    const scene_frame f = sc.frame(n);
    const std::vector<int> owner = owners(f);
    const std::vector<unsigned char> ink = ink_of(f, owner);
    load_picture(ink);
    build_mask(plugin_frame_context(), W, H, n, default_settings(auto_extinction));
    std::vector<unsigned char> allowed(static_cast<std::size_t>(W) * H, 0);
    for (std::size_t k = 0; k < sc.clicks.size(); ++k) {
      if (f.carriers[k] < 0) continue;
      const bool smaller = k < sc.in_smaller_part.size() && sc.in_smaller_part[k];
      const std::vector<unsigned char> t = truth_of(f, owner, ink, f.carriers[k], smaller);
      const std::vector<unsigned char> around = grown(t, 3);
      for (std::size_t i = 0; i < around.size(); ++i) allowed[i] |= around[i];
      const std::vector<unsigned char> core = core_of(t, 2);
      int area = 0, covered = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          if (core[static_cast<std::size_t>(y) * W + x]) {
            ++area;
            covered += mask_plane[plane_index(x, y)] == 2 ? 1 : 0;
          }
      // A region of fewer than 30 core pixels is as good as gone.
      if (area < 30) continue;
      const double share = static_cast<double>(covered) / area;
      tally.coverage[k][static_cast<std::size_t>(n)] = share;
      ++tally.pairs;
      tally.filled += share >= 0.95 ? 1 : 0;
    }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (mask_plane[plane_index(x, y)] == 2 && !allowed[static_cast<std::size_t>(y) * W + x]) ++tally.leaked;
  }
  return tally;
}

// Moved, turned, scaled and bent over 16 frames.
scene motion_scene() {
  scene sc;
  sc.frames = 16;
  sc.frame = [](int k) {
    scene_frame f;
    f.shapes.push_back({rectangle(8 + 4.5 * k, 14 + 1.0 * k, 34, 34)});
    f.shapes.push_back({turned_polygon(146 - 2.5 * k, 40 + 1.5 * k, 28, 6, 0.16 * k)});
    f.shapes.push_back({ellipse(48 + 2.0 * k, 104 - 1.0 * k, 16 * std::pow(1.045, k), 11 * std::pow(1.045, k))});
    f.shapes.push_back({bent_band(100 - 1.5 * k, 88, 64, 30, 0.7 * k)});
    f.carriers = {0, 1, 2, 3};
    return f;
  };
  sc.clicks = {{25, 31}, {146, 40}, {48, 104}, {132, 103}};
  return sc;
}

constexpr int CUT_FRAME = 14;

// Events over 18 frames: a square leaving to the left (0), a square that a sliding panel
// covers (1, the panel is 4), a box whose line breaks in frame 6 (2), a box split by a line
// from frame 4 into two parts, clicked in each (3, 4); the shot cuts to another drawing at
// frame 14.
scene events_scene() {
  scene sc;
  sc.frames = 18;
  sc.frame = [](int k) {
    scene_frame f;
    if (k >= CUT_FRAME) {
      f.shapes.push_back({ellipse(60, 50, 50, 40)});
      f.shapes.push_back({rectangle(120, 70, 60, 60)});
      f.carriers = {-1, -1, -1, -1, -1};
      return f;
    }
    f.shapes.push_back({rectangle(40 - 6.0 * k, 16, 30, 30)});
    f.shapes.push_back({rectangle(118, 14, 34, 34)});
    shape leaky{rectangle(16 + 1.0 * k, 84, 44, 30)};
    if (k == 6) {
      leaky.gap_at = {16 + 1.0 * k + 22, 84};
      leaky.gap_radius = 4;
    }
    f.shapes.push_back(leaky);
    shape split{rectangle(100, 84, 66, 32)};
    if (k >= 4) split.split_x = 144;
    f.shapes.push_back(split);
    f.shapes.push_back({rectangle(176 - 6.0 * k, 6, 44, 50)});
    f.carriers = {0, 1, 2, 3, 3};
    return f;
  };
  sc.clicks = {{55, 31}, {135, 31}, {38, 99}, {133, 100}, {156, 100}};
  sc.in_smaller_part = {false, false, false, false, true};
  return sc;
}

void print_tally(const char* name, const pair_tally& followed, const pair_tally& unfollowed) {
  std::printf("%s: (region, frame) pairs filled to 95 %%: followed %d of %d, leaked %ld px; unfollowed %d of %d, "
              "leaked %ld px\n",
              name, followed.filled, followed.pairs, followed.leaked, unfollowed.filled, unfollowed.pairs,
              unfollowed.leaked);
}

TEST(RegionFollowing, MovedTurnedScaledAndBentRegionsAreFilledInEveryFrame) {
  const scene sc = motion_scene();
  std::vector<correction_record> out;
  const std::vector<followed_point> points = follow_scene(sc, out);
  for (std::size_t k = 0; k < points.size(); ++k) {
    EXPECT_EQ(points[k].end, follow_end::range_end) << "point " << k << ": " << follow_end_name(points[k].end);
    EXPECT_EQ(points[k].frame, sc.frames - 1) << "point " << k;
  }
  const pair_tally followed = judge(sc, out, true);
  const pair_tally unfollowed = judge(sc, clicks_of(sc), true);
  print_tally("moved, turned, scaled, bent", followed, unfollowed);
  for (std::size_t k = 0; k < sc.clicks.size(); ++k)
    for (int n = 0; n < sc.frames; ++n)
      EXPECT_GE(followed.coverage[k][static_cast<std::size_t>(n)], 0.95) << "region " << k << " frame " << n;
  EXPECT_EQ(followed.leaked, 0);
  EXPECT_LT(unfollowed.filled, followed.filled);

  // The plain paths label and count the same regions; labels numbered afresh at every frame
  // change nothing.
  for (const bool plain_walk : {true, false}) {
    std::vector<correction_record> again;
    follow_scene(sc, again, follow_limits(), plain_walk, plain_walk ? 0xF0000000u : 3u);
    ASSERT_EQ(again.size(), out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_TRUE(again[i].frame == out[i].frame && again[i].x == out[i].x && again[i].y == out[i].y)
          << "record " << i << (plain_walk ? " (plain paths)" : " (labels restarted)");
  }

  // One record per frame reached, persisting no further frame, in the click's place.
  ASSERT_EQ(out.size(), sc.clicks.size() * static_cast<std::size_t>(sc.frames));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].frame, static_cast<int>(i) % sc.frames);
    EXPECT_EQ(out[i].duration, 0);
    EXPECT_EQ(out[i].pen_code, 1);
  }
}

TEST(RegionFollowing, StopsAtTheExitTheCoverTheLeakAndTheCutAndFollowsEachPartOfASplit) {
  const scene sc = events_scene();
  std::vector<correction_record> out;
  const std::vector<followed_point> points = follow_scene(sc, out);
  const pair_tally followed = judge(sc, out, true);
  const pair_tally unfollowed = judge(sc, clicks_of(sc), true);
  print_tally("exit, cover, leak, split, cut", followed, unfollowed);
  for (std::size_t k = 0; k < points.size(); ++k)
    std::printf("  point %zu: frames 0 to %d, %s\n", k, points[k].frame, follow_end_name(points[k].end));

  // The exit: followed while it shows (its left side at 40 - 6k), gone from frame 12.
  EXPECT_NE(points[0].end, follow_end::range_end);
  EXPECT_GE(points[0].frame, 9);
  EXPECT_LE(points[0].frame, 11);
  // The cover: the panel hides the whole square from frame 9.
  EXPECT_NE(points[1].end, follow_end::range_end);
  EXPECT_GE(points[1].frame, 5);
  EXPECT_LE(points[1].frame, 8);
  // The leak: the line is broken in frame 6.
  EXPECT_EQ(points[2].end, follow_end::leak);
  EXPECT_EQ(points[2].frame, 5);
  // The split: each part carries its own point on, up to the cut.
  for (int k : {3, 4}) {
    EXPECT_EQ(points[static_cast<std::size_t>(k)].frame, CUT_FRAME - 1) << "point " << k;
    EXPECT_TRUE(points[static_cast<std::size_t>(k)].end == follow_end::lost ||
                points[static_cast<std::size_t>(k)].end == follow_end::leak)
        << "point " << k;
  }
  EXPECT_GT(points[4].x, 144);

  // Every frame it reached, each region is filled; nothing is filled outside the regions.
  for (std::size_t k = 0; k < points.size(); ++k)
    for (int n = 0; n <= points[k].frame; ++n) {
      const double share = followed.coverage[k][static_cast<std::size_t>(n)];
      if (share > 0) {
        EXPECT_GE(share, 0.95) << "region " << k << " frame " << n;
      }
    }
  EXPECT_EQ(followed.leaked, 0);
  // Left where it was clicked, the leaking box's point fills the paper at frame 6.
  EXPECT_GT(unfollowed.leaked, 1000);
}

// Two boxes whose shared wall is gone in frame 3: their points fall into one region.
TEST(RegionFollowing, TwoPointsFallingIntoOneRegionBothStop) {
  scene sc;
  sc.frames = 6;
  sc.frame = [](int k) {
    scene_frame f;
    if (k < 3) {
      f.shapes.push_back({rectangle(20, 20, 40, 40)});
      f.shapes.push_back({rectangle(59, 20, 40, 40)});
    } else {
      f.shapes.push_back({rectangle(20, 20, 79, 40)});
    }
    f.carriers = {0, k < 3 ? 1 : 0};
    return f;
  };
  sc.clicks = {{40, 40}, {80, 40}};
  follow_limits loose;
  loose.largest_growth = 3;  // so that the growth alone does not end them first
  std::vector<correction_record> out;
  const std::vector<followed_point> points = follow_scene(sc, out, loose);
  ASSERT_EQ(points.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(points[static_cast<std::size_t>(k)].end, follow_end::merged);
    EXPECT_EQ(points[static_cast<std::size_t>(k)].frame, 2);
    EXPECT_EQ(points[static_cast<std::size_t>(k)].merged_with, 1 - k);
  }
  // With the default limits the doubled region is a leak.
  follow_scene(sc, out);
  const std::vector<followed_point> strict = follow_scene(sc, out);
  EXPECT_EQ(strict[0].end, follow_end::leak);
  EXPECT_EQ(strict[0].frame, 2);
}

// Distances inside a shape: '#' is the overlap of the two regions.
struct depth_case {
  const char* name;
  std::vector<std::string> rows;
  int start_x, start_y;  // where a point climbs from
  int deepest_x, deepest_y, climbed_x, climbed_y;
};

TEST(RegionFollowing, DeepestPixelAndClimbStayInThePartAPointWasIn) {
  const depth_case cases[] = {
      // Equal depths along the middle row: the first in row order; a climb from a corner
      // stops at the first of them it reaches.
      {"box",
       {"#########", "#########", "#########", "#########", "#########"},
       0, 0, 2, 2, 2, 2},
      // A big lobe and a small one joined by a corridor: the deepest pixel is in the big lobe,
      // a point in the small lobe stays there.
      {"dumbbell",
       {"#######.....", "#######..###", "############", "#######..###", "#######....."},
       10, 2, 2, 2, 10, 2},
      // A start outside the overlap goes to the deepest pixel.
      {"outside start", {"###.", "###.", "###."}, 3, 0, 1, 1, 1, 1},
  };
  for (const depth_case& c : cases) {
    const int w = static_cast<int>(c.rows[0].size()) + 1, h = static_cast<int>(c.rows.size());
    std::vector<std::uint32_t> a(static_cast<std::size_t>(w) * h, 0), b(a.size(), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < static_cast<int>(c.rows[static_cast<std::size_t>(y)].size()); ++x)
        if (c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') {
          a[static_cast<std::size_t>(y) * w + x] = 7;
          b[static_cast<std::size_t>(y) * w + x] = 9;
        }
    shared_distances d;
    measure_shared_distances(a.data(), 7, b.data(), 9, w, 0, 0, w - 1, h - 1, d);
    int x = -1, y = -1;
    ASSERT_TRUE(deepest_pixel(d, x, y)) << c.name;
    EXPECT_EQ(x, c.deepest_x) << c.name;
    EXPECT_EQ(y, c.deepest_y) << c.name;
    x = c.start_x;
    y = c.start_y;
    ASSERT_TRUE(climb_to_depth(d, x, y)) << c.name;
    EXPECT_EQ(x, c.climbed_x) << c.name;
    EXPECT_EQ(y, c.climbed_y) << c.name;
    // Another label in either plane is outside.
    measure_shared_distances(a.data(), 7, b.data(), 8, w, 0, 0, w - 1, h - 1, d);
    EXPECT_FALSE(deepest_pixel(d, x, y)) << c.name;
  }
}

correction_record record(int frame, int duration, int pen, int x, int y) {
  return correction_record{frame, static_cast<std::int16_t>(duration), static_cast<std::int16_t>(pen),
                           static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), VANISH_NEVER};
}

TEST(RegionFollowing, FollowedLogReplacesEachFollowedPointInItsPlaceAndCopiesTheRest) {
  const std::vector<correction_record> log = {
      record(0, 5, 3, 10, 10),    // a pen stroke: copied
      record(2, 4, 1, 20, 20),    // followed to the end of its range
      record(3, 0, 1, 30, 30),    // its own frame only: copied
      record(1, 9, 101, 40, 40),  // erasing fill point: followed until the frames end at 5
      record(2, 4, 9, 20, 20),    // pen code 9 is pen 1: the same region as record 1
      record(0, 3, 1, 50, 50),    // on a line in its own frame: kept as it was
      record(9, 3, 1, 60, 60),    // its frame is after the frames given: copied
      record(-1, -3, 1, 70, 70),  // an empty range: copied
  };
  std::vector<int> record_of;
  std::vector<followed_point> points = points_to_follow(log, 0, 5, record_of);
  ASSERT_EQ(record_of, (std::vector<int>{1, 3, 4, 5}));
  points[0].path = {{2, 20, 20}, {3, 21, 20}, {4, 22, 21}, {5, 23, 21}, {6, 24, 22}};
  points[0].end = follow_end::range_end;
  points[1].path = {{1, 40, 40}, {2, 41, 40}, {3, 42, 40}, {4, 43, 41}, {5, 44, 41}};
  points[1].frame = 5;
  points[1].x = 44;
  points[1].y = 41;
  points[1].end = follow_end::frames_end;
  points[2].path = {{2, 20, 20}, {3, 21, 20}, {4, 25, 25}};
  points[2].end = follow_end::lost;
  points[3].end = follow_end::on_line;
  const std::vector<correction_record> out = followed_log(log, points, record_of);
  const std::vector<correction_record> expected = {
      log[0],
      record(2, 0, 1, 20, 20), record(3, 0, 1, 21, 20), record(4, 0, 1, 22, 21), record(5, 0, 1, 23, 21),
      record(6, 0, 1, 24, 22),
      log[2],
      record(1, 0, 101, 40, 40), record(2, 0, 101, 41, 40), record(3, 0, 101, 42, 40), record(4, 0, 101, 43, 41),
      record(5, 0, 101, 44, 41), record(6, 4, 101, 44, 41),
      record(4, 0, 9, 25, 25),
      log[5], log[6], log[7],
  };
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(std::memcmp(&out[i], &expected[i], sizeof(correction_record)), 0)
        << "record " << i << ": " << out[i].frame << "," << out[i].duration << "," << out[i].pen_code << ","
        << out[i].x << "," << out[i].y;
}

}  // namespace
