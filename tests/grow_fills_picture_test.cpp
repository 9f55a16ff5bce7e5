// Coloring-book line art drawn here (outlined shapes, anti-aliased and hard-edged lines 1 to 4
// pixels wide) through the whole pass, with a fill point in most regions, then the fills grown.
// Each region's paper is found from the drawing itself, never from the filter's planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fill/grow_fills.h"
#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/work_buffers.h"
#include "tests/correction_support.h"
#include "tests/filter2_support.h"

namespace {

constexpr int W = 512;
constexpr int H = 352;
constexpr double PI = 3.14159265358979323846;

struct point {
  double x, y;
};

double segment_distance(point p, point a, point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// A stroke of ink along a curve: its distance from the curve's centre line at p.
struct stroke {
  enum kind_t { circle, ellipse, polygon } kind;
  point centre;
  double rx, ry;  // radius (circle), half axes (ellipse)
  std::vector<point> corners;  // polygon, closed unless open
  bool open;
  double width;
  bool anti_aliased;

  double distance(point p) const {
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    switch (kind) {
      case circle:
        return std::fabs(std::hypot(dx, dy) - rx);
      case ellipse: {
        // First-order distance from the level set: close enough within a few pixels of it.
        const double g = dx * dx / (rx * rx) + dy * dy / (ry * ry) - 1.0;
        const double gradient = 2.0 * std::hypot(dx / (rx * rx), dy / (ry * ry));
        return gradient > 0 ? std::fabs(g) / gradient : rx;
      }
      case polygon: {
        double best = 1e9;
        const std::size_t n = corners.size();
        for (std::size_t i = 0; i + (open ? 1 : 0) < n; ++i)
          best = std::min(best, segment_distance(p, corners[i], corners[(i + 1) % n]));
        return best;
      }
    }
    return 1e9;
  }
  bool inks(point p) const { return distance(p) <= width / 2; }
};

stroke circle_stroke(double cx, double cy, double r, double width, bool anti_aliased) {
  return stroke{stroke::circle, {cx, cy}, r, r, {}, false, width, anti_aliased};
}
stroke ellipse_stroke(double cx, double cy, double rx, double ry, double width, bool anti_aliased) {
  return stroke{stroke::ellipse, {cx, cy}, rx, ry, {}, false, width, anti_aliased};
}
stroke polygon_stroke(std::vector<point> corners, double width, bool anti_aliased, bool open = false) {
  return stroke{stroke::polygon, {0, 0}, 0, 0, std::move(corners), open, width, anti_aliased};
}

std::vector<point> rotated_square(point centre, double half, double degrees) {
  std::vector<point> corners;
  for (int i = 0; i < 4; ++i) {
    const double a = (degrees + 45 + 90 * i) * PI / 180;
    corners.push_back({centre.x + half * std::sqrt(2.0) * std::cos(a), centre.y + half * std::sqrt(2.0) * std::sin(a)});
  }
  return corners;
}

struct picture {
  std::vector<stroke> strokes;
  std::vector<point> fill_points;
  std::vector<point> unfilled;  // a point inside each region that gets no fill point
};

// Shapes joined into one web of lines, as the outlines of a drawing are, so that the hole
// filling closes none of their outlines.
picture coloring_book_page() {
  picture p;
  const auto line = [&p](point a, point b, double width, bool anti_aliased) {
    p.strokes.push_back(polygon_stroke({a, b}, width, anti_aliased, true));
  };
  // A border along the frame's edges, and the paper inside it.
  p.strokes.push_back(polygon_stroke({{1, 1}, {W - 1.5, 1}, {W - 1.5, H - 1.5}, {1, H - 1.5}}, 2, true));
  p.fill_points.push_back({250, 150});
  // A circle halved by a chord that meets its outline, hung from the border.
  const double chord_half = std::sqrt(70.0 * 70.0 - 5.0 * 5.0);
  p.strokes.push_back(circle_stroke(95, 95, 70, 3, true));
  line({95 - chord_half, 100}, {95 + chord_half, 100}, 2, true);
  line({95, 1}, {95, 25}, 2, true);
  p.fill_points.push_back({95, 60});
  p.fill_points.push_back({95, 140});
  // An ellipse drawn with a one-pixel line, left unfilled.
  p.strokes.push_back(ellipse_stroke(285, 75, 95, 45, 1, true));
  line({164, 90}, {191, 75}, 2, true);
  p.unfilled.push_back({285, 75});
  // A hard-edged frame 4 pixels wide around a hard-edged circle: a ring and a disc.
  p.strokes.push_back(polygon_stroke({{400, 15}, {500, 15}, {500, 135}, {400, 135}}, 4, false));
  p.strokes.push_back(circle_stroke(450, 75, 28, 2, false));
  line({379, 75}, {401, 75}, 1.5, true);
  line({450, 17}, {450, 47}, 1, false);
  p.fill_points.push_back({412, 27});
  p.fill_points.push_back({450, 75});
  // A narrow band, and below it a circle left unfilled, joined by a hard-edged line.
  p.strokes.push_back(polygon_stroke({{395, 175}, {495, 195}, {493, 207}, {393, 187}}, 1, true));
  line({450, 136}, {450, 186}, 2, true);
  p.fill_points.push_back({444, 191});
  p.strokes.push_back(circle_stroke(455, 285, 42, 2, true));
  line({455, 199}, {455, 244}, 1, false);
  p.unfilled.push_back({455, 285});
  // A triangle and a square turned by 30 degrees.
  p.strokes.push_back(polygon_stroke({{30, 330}, {190, 185}, {215, 330}}, 2, true));
  line({95, 165}, {119.6, 248.8}, 2, true);
  p.fill_points.push_back({150, 300});
  p.strokes.push_back(polygon_stroke(rotated_square({320, 240}, 55, 30), 1.5, true));
  line({191, 186}, {244, 259}, 2, true);
  p.fill_points.push_back({320, 240});
  return p;
}

// Ink coverage of every pixel: anti-aliased strokes over 4 × 4 samples, hard-edged ones by the
// pixel's centre.
std::vector<double> ink_coverage(const picture& p) {
  std::vector<double> coverage(static_cast<std::size_t>(W) * H, 0.0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int inked = 0;
      for (int s = 0; s < 16; ++s) {
        const point sample{x + (s % 4 + 0.5) / 4, y + (s / 4 + 0.5) / 4};
        for (const stroke& st : p.strokes)
          if (st.anti_aliased && st.inks(sample)) {
            ++inked;
            break;
          }
      }
      double c = inked / 16.0;
      for (const stroke& st : p.strokes)
        if (!st.anti_aliased && st.inks({x + 0.5, y + 0.5})) c = 1.0;
      coverage[static_cast<std::size_t>(y) * W + x] = c;
    }
  return coverage;
}

// The grey of a pixel with that much ink on white paper.
unsigned char grey_of(double coverage) { return static_cast<unsigned char>(std::lround(255 - coverage * 235)); }

host_frame draw(const std::vector<double>& coverage) {
  host_frame frame(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char v = grey_of(coverage[static_cast<std::size_t>(y) * W + x]);
      frame.set_rgb(x, y, PIXEL{v, v, v});
    }
  return frame;
}

// Regions of the drawing: 4-connected paper pixels (no ink at all). -1 on ink.
std::vector<int> paper_regions(const std::vector<double>& coverage) {
  std::vector<int> region(coverage.size(), -1);
  int next = 0;
  std::vector<int> pending;
  for (int start = 0; start < W * H; ++start) {
    if (coverage[start] != 0.0 || region[start] >= 0) continue;
    region[start] = next;
    pending.push_back(start);
    while (!pending.empty()) {
      const int at = pending.back();
      pending.pop_back();
      const int x = at % W, y = at / W;
      const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : neighbours) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= W || n[1] >= H) continue;
        const int i = n[1] * W + n[0];
        if (coverage[i] == 0.0 && region[i] < 0) {
          region[i] = next;
          pending.push_back(i);
        }
      }
    }
    ++next;
  }
  return region;
}

struct region_count {
  int paper = 0;
  int unfilled = 0;
  double unfilled_share() const { return paper == 0 ? 0.0 : static_cast<double>(unfilled) / paper; }
};

template <typename FilledAt>
std::vector<region_count> count_paper(const std::vector<int>& region, int regions, FilledAt filled_at) {
  std::vector<region_count> counts(static_cast<std::size_t>(regions));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int r = region[static_cast<std::size_t>(y) * W + x];
      if (r < 0) continue;
      ++counts[r].paper;
      if (!filled_at(x, y)) ++counts[r].unfilled;
    }
  return counts;
}

std::vector<region_count> count_paper(const std::vector<int>& region, int regions) {
  return count_paper(region, regions, [](int x, int y) { return mask_plane[plane_index(x, y)] == 2; });
}

int region_at(const std::vector<int>& region, point p) {
  return region[static_cast<std::size_t>(p.y) * W + static_cast<std::size_t>(p.x)];
}

TEST(GrowFillsPicture, FillsReachTheirLinesWithoutLeaking) {
  const picture page = coloring_book_page();
  const std::vector<double> coverage = ink_coverage(page);
  const std::vector<int> region = paper_regions(coverage);
  const int regions = *std::max_element(region.begin(), region.end()) + 1;

  // The drawing has the regions it was drawn with: every point on paper, each in its own.
  std::vector<int> filled_regions, unfilled_regions;
  for (point p : page.fill_points) filled_regions.push_back(region_at(region, p));
  for (point p : page.unfilled) unfilled_regions.push_back(region_at(region, p));
  std::vector<int> all = filled_regions;
  all.insert(all.end(), unfilled_regions.begin(), unfilled_regions.end());
  for (int r : all) ASSERT_GE(r, 0);
  std::sort(all.begin(), all.end());
  ASSERT_EQ(std::unique(all.begin(), all.end()), all.end()) << "two points share a region";

  host_session session(GetFilterTable());
  ASSERT_TRUE(session.init());
  correction_count = 0;
  for (point p : page.fill_points) append_record(0, 0, 1, static_cast<int>(p.x), static_cast<int>(p.y));
  host_frame frame = draw(coverage);
  ASSERT_TRUE(session.process(frame));
  const std::vector<unsigned char> after_fills(mask_plane, mask_plane + PLANE_BYTES);
  const std::vector<region_count> before = count_paper(region, regions);

  for (int reach = 1; reach <= GROW_FILLS_MAX_REACH; ++reach) {
    std::copy(after_fills.begin(), after_fills.end(), mask_plane);
    grow_fills(mask_plane, PLANE_STRIDE, W, H, reach);
    const std::vector<region_count> after = count_paper(region, regions);
    std::printf("reach %d, unfilled paper of each filled region, before -> after:", reach);
    for (int r : filled_regions)
      std::printf(" %.1f%% -> %.2f%%", 100 * before[r].unfilled_share(), 100 * after[r].unfilled_share());
    std::printf("\n");
    for (std::size_t i = 0; i < filled_regions.size(); ++i) {
      const int r = filled_regions[i];
      SCOPED_TRACE("the region of the fill point at " + std::to_string(page.fill_points[i].x) + "," +
                   std::to_string(page.fill_points[i].y) + ", reach " + std::to_string(reach));
      EXPECT_GT(before[r].unfilled_share(), 0.02) << "the drawing shows no rim to close";
      if (reach >= 2) {
        EXPECT_LE(after[r].unfilled_share(), 0.01);
      }
      EXPECT_LE(after[r].unfilled, before[r].unfilled);
    }
    // Background stays background; a region without a fill point loses at most the flank that
    // the edge map put on its side of a thin line.
    int background_before = 0, background_after = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        background_before += after_fills[static_cast<std::size_t>(plane_index(x, y))] == 0 ? 1 : 0;
        background_after += mask_plane[plane_index(x, y)] == 0 ? 1 : 0;
      }
    EXPECT_EQ(background_after, background_before) << "reach " << reach;
    for (int r : unfilled_regions) {
      SCOPED_TRACE("an unfilled region, reach " + std::to_string(reach));
      EXPECT_EQ(before[r].unfilled, before[r].paper);
      EXPECT_GE(after[r].unfilled_share(), 0.99);
    }
  }
}

// The same page through the AviUtl2 filter with "線下まで塗る" at 2, read from its output: a
// white-on-black matte of the fills.
class GrowFillsPictureFilter2 : public filter2_test {};

TEST_F(GrowFillsPictureFilter2, FillsReachTheirLinesAtTheOutput) {
  const picture page = coloring_book_page();
  const std::vector<double> coverage = ink_coverage(page);
  const std::vector<int> region = paper_regions(coverage);
  const int regions = *std::max_element(region.begin(), region.end()) + 1;

  rgba_image image(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char v = grey_of(coverage[static_cast<std::size_t>(y) * W + x]);
      image.at(x, y) = filter2::PixelRGBA{v, v, v, 255};
    }
  std::string csv;
  for (point p : page.fill_points)
    csv += "0, 0, 1, " + std::to_string(static_cast<int>(p.x)) + ", " + std::to_string(static_cast<int>(p.y)) + "\r\n";
  write("points.csv", csv);
  filter2_effect* e = host.create_effect();
  host.set_file(e, "手動修正CSV", path16("points.csv"));
  host.set_select(e, "ﾏｽｸType", 3);
  host.set_select(e, "ﾏｽｸ色1", 7);
  host.set_select(e, "ﾏｽｸ色2", 0);
  host.set_check(e, "*塗り絵輪郭線確認", false);
  host.set_track(e, "線下まで塗る", 2);
  ASSERT_TRUE(host.process(e, image, 0));

  const std::vector<region_count> after =
      count_paper(region, regions, [&image](int x, int y) { return image.at(x, y).r == 255; });
  for (point p : page.fill_points) {
    SCOPED_TRACE("the region of the fill point at " + std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_LE(after[region_at(region, p)].unfilled_share(), 0.01);
  }
  for (point p : page.unfilled) EXPECT_GE(after[region_at(region, p)].unfilled_share(), 0.99);
}

}  // namespace
