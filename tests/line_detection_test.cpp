// The other ways of finding the lines: the strength map (with the crests and zones of way 3) on
// its tuned path against its plain reference, the threshold with hysteresis, and the ways on
// scenes of flat regions with drawn lines and with colour steps, drawn and (native build)
// through H.264.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lines/edge_map.h"
#include "lines/line_crests.h"
#include "lines/line_detection.h"
#include "tests/line_scenes.h"
#include "tests/test_support.h"
#include "tests/tuned_support.h"

namespace {

// A frame of small colour differences, some steps and dark lines, from `random`, with bytes
// past its right edge painted too.
void paint_frame(std::mt19937& random, int w, int h, int contrast) {
  std::uniform_int_distribution<int> spread(0, contrast);
  for (int y = 0; y < h; ++y) {
    unsigned char* row = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE;
    const int painted = w + 40 < MAX_FRAME_SIZE ? w + 40 : MAX_FRAME_SIZE;
    for (int x = 0; x < painted; ++x) {
      const bool line = (x + 2 * y) % 37 == 0 || y % 29 == 3;
      const int step = x > w / 3 ? 12 : 0;
      for (int c = 0; c < 3; ++c) {
        const int base = line ? 20 : 100 + 40 * c + (c == 1 ? step : -step);
        const int v = base + spread(random) - contrast / 2;
        row[3 * x + c] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
}

std::vector<unsigned char> copy_of(const unsigned char* plane) { return std::vector<unsigned char>(plane, plane + PLANE_BYTES); }

void expect_plane(const std::vector<unsigned char>& expected, const unsigned char* actual, const std::string& what) {
  if (std::memcmp(expected.data(), actual, PLANE_BYTES) == 0) return;
  for (int i = 0; i < PLANE_BYTES; ++i)
    ASSERT_EQ(actual[i], expected[i]) << what << " differs at (" << i % PLANE_STRIDE << ", " << i / PLANE_STRIDE << ")";
}

// The plain path and the dispatching one (on `threads` host threads), from the same plane
// contents: edge_plane, edge_work_plane and channel_plane whole (the last two hold the strengths
// and zones of the way that keeps crests, else neither path touches them), then the lines each
// threshold makes of them.
void compare_with_reference(int w, int h, const line_detection_tuning& tuning, int threads, const std::string& what) {
  SCOPED_TRACE(what);
  frame_context& ctx = plugin_frame_context();
  for (unsigned char* plane : {edge_plane, edge_work_plane, channel_plane, line_plane}) std::memset(plane, 0xA5, PLANE_BYTES);
  build_line_strength_reference(ctx, w, h, tuning);
  const std::vector<unsigned char> edges = copy_of(edge_plane), strengths = copy_of(edge_work_plane),
                                   zones = copy_of(channel_plane);
  threshold_lines_connected_reference(ctx, w, h, 63, 40, h / 2, tuning);
  const std::vector<unsigned char> lines = copy_of(line_plane);

  for (unsigned char* plane : {edge_plane, edge_work_plane, channel_plane, line_plane}) std::memset(plane, 0xA5, PLANE_BYTES);
  host_threads host(threads);
  build_line_strength(plugin_frame_context(), w, h, tuning);
  expect_plane(edges, edge_plane, "edge_plane");
  expect_plane(strengths, edge_work_plane, "edge_work_plane");
  expect_plane(zones, channel_plane, "channel_plane");
  threshold_lines_connected(plugin_frame_context(), w, h, 63, 40, h / 2, tuning);
  expect_plane(lines, line_plane, "line_plane");
}

TEST_F(TunedPaths, LineStrengthGivesTheReferenceBytes) {
  std::mt19937 random(2027);
  const int sizes[][3] = {{1, 1, 0},  {1, 4, 0},  {2, 1, 0},   {2, 2, 0},    {3, 3, 0},     {5, 7, 0},
                          {16, 3, 0}, {33, 9, 0}, {64, 33, 2}, {257, 19, 0}, {333, 97, 3},  {1920, 64, 2}};
  for (const auto& size : sizes) {
    for (int contrast : {4, 60, 255}) {
      paint_frame(random, size[0], size[1], contrast);
      for (int way = 1; way <= LINE_DETECTION_LAST; ++way) {
        compare_with_reference(size[0], size[1], tuning_of_way(way), size[2],
                               std::to_string(size[0]) + "x" + std::to_string(size[1]) + " contrast " +
                                   std::to_string(contrast) + " way " + std::to_string(way));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Tunings no way uses take branches of their own on the tuned path: crests only everywhere (no
// drawn-line level), chroma weights that are not a power of two, or 0, and crossings of every
// strength, or none.
TEST_F(TunedPaths, CrestTuningsOfNoWayGiveTheReferenceBytes) {
  std::mt19937 random(31);
  line_detection_tuning everywhere = tuning_of_way(LINE_DETECTION_CRESTS), uneven = everywhere, unweighed = everywhere;
  line_detection_tuning all_crossings = everywhere, no_crossings = everywhere;
  everywhere.line_level = 0;
  uneven.chroma_weight = 5;
  unweighed.chroma_weight = 0;
  all_crossings.crossing_floor = -1, all_crossings.crossing_ceiling = 300;
  no_crossings.crossing_ceiling = no_crossings.crossing_floor;
  const int sizes[][3] = {{17, 5, 0}, {18, 6, 0}, {97, 41, 3}, {1920, 16, 0}};
  for (const auto& size : sizes) {
    paint_frame(random, size[0], size[1], 60);
    for (const auto& [tuning, name] : {std::pair{everywhere, "crests everywhere"}, std::pair{uneven, "chroma weight 5"},
                                       std::pair{unweighed, "chroma weight 0"}, std::pair{all_crossings, "all crossings"},
                                       std::pair{no_crossings, "no crossings"}}) {
      compare_with_reference(size[0], size[1], tuning, size[2],
                             std::to_string(size[0]) + "x" + std::to_string(size[1]) + " " + name);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(TunedPaths, LineStrengthOfTheLargestFrameGivesTheReferenceBytes) {
  std::mt19937 random(9);
  paint_frame(random, MAX_FRAME_SIZE, MAX_FRAME_SIZE, 255);
  for (int way : {LINE_DETECTION_COMPRESSED_VIDEO, LINE_DETECTION_CRESTS})
    compare_with_reference(MAX_FRAME_SIZE, MAX_FRAME_SIZE, tuning_of_way(way), 2, "2048x2048 way " + std::to_string(way));
}

class LineDetection : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }

  void fill_frame(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set_pixel(x, y, r, g, b);
  }
  void set_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    unsigned char* p = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE + 3 * x;
    p[0] = b, p[1] = g, p[2] = r;
  }
  int strength(int x, int y) const { return edge_plane[plane_index(x, y)]; }
};

TEST_F(LineDetection, StrengthOfFlatFramesAndOfSteps) {
  frame_context& ctx = plugin_frame_context();
  const line_detection_tuning tuning = tuning_of_way(LINE_DETECTION_COLOUR_STEPS);
  fill_frame(20, 12, 120, 140, 160);
  build_line_strength(ctx, 20, 12, tuning);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(strength(x, y), 0) << x << "," << y;

  // A lightness step of 10 levels in every channel between columns 9 and 10: lightness moves by
  // 40 quarter levels, gx = 160, the chroma not at all.
  for (int y = 0; y < 12; ++y)
    for (int x = 10; x < 20; ++x) set_pixel(x, y, 110, 130, 150);
  build_line_strength(ctx, 20, 12, tuning);
  const int expected = static_cast<int>(160 * tuning.gain);
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(strength(8, y), 0);
    EXPECT_EQ(strength(9, y), expected);
    EXPECT_EQ(strength(10, y), expected);
    EXPECT_EQ(strength(11, y), 0);
  }

  // A step in hue alone, red up and blue down with the same lightness, shows through the chroma.
  fill_frame(20, 12, 120, 140, 160);
  for (int y = 6; y < 12; ++y)
    for (int x = 0; x < 20; ++x) set_pixel(x, y, 128, 138, 164);
  build_line_strength(ctx, 20, 12, tuning);
  EXPECT_GT(strength(10, 5), 255 - 192);
  EXPECT_EQ(strength(10, 2), 0);
}

TEST_F(LineDetection, WeakEdgesHoldOnlyWhereTheyJoinStrongOnes) {
  frame_context& ctx = plugin_frame_context();
  fill_frame(12, 6, 200, 200, 200);
  // Threshold 60: 'S' strong (200), 'w' weak (40, above 30), 'f' too faint (30). A strong pixel
  // with a weak chain from it (diagonal steps too), a weak run of its own, a faint pixel.
  const char* rows[6] = {"............",
                         ".Sww........",
                         "....w.......",
                         ".....wf.....",
                         "........wwww",
                         "............"};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) {
      const char c = rows[y][x];
      edge_plane[plane_index(x, y)] = c == 'S' ? 200 : (c == 'w' ? 40 : (c == 'f' ? 30 : 0));
    }
  const line_detection_tuning tuning = tuning_of_way(LINE_DETECTION_COLOUR_STEPS);
  threshold_lines_connected(ctx, 12, 6, 60, 60, 0, tuning);
  EXPECT_EQ(plane_text(line_plane, 12, 6), (std::vector<std::string>{"............", ".111........", "....1.......",
                                                                       ".....1......", "............", "............"}));

  // A removed colour is never a line and breaks the chain behind it.
  set_pixel(4, 2, 1, 2, 3);
  color_table[(3 << 16) | (2 << 8) | 1] = 1;
  threshold_lines_connected(ctx, 12, 6, 60, 60, 0, tuning);
  EXPECT_EQ(plane_text(line_plane, 12, 6), (std::vector<std::string>{"............", ".111........", "............",
                                                                       "............", "............", "............"}));
}

TEST_F(LineDetection, CompressedVideoWayKeepsWeakEdgesOnlyOnTheirCrest) {
  frame_context& ctx = plugin_frame_context();
  fill_frame(8, 7, 200, 200, 200);
  // Threshold 60, weak above 30. A strong row with weaker rows fading away below it (the flank of
  // a line, as compression rings it), and weak pixels nearly as strong continuing it to the right
  // (a faint step meeting the line).
  const unsigned char rows[7][8] = {{0, 0, 0, 0, 0, 0, 0, 0},     {65, 65, 65, 65, 55, 55, 0, 0},
                                    {50, 50, 50, 50, 0, 0, 0, 0}, {40, 40, 0, 0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0, 0, 0, 0},     {0, 0, 0, 0, 0, 0, 0, 0},
                                    {0, 0, 0, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 8; ++x) edge_plane[plane_index(x, y)] = rows[y][x];
  threshold_lines_connected(ctx, 8, 7, 60, 60, 0, tuning_of_way(LINE_DETECTION_COLOUR_STEPS));
  EXPECT_EQ(plane_text(line_plane, 8, 4), (std::vector<std::string>{"........", "111111..", "1111....", "11......"}));
  threshold_lines_connected(ctx, 8, 7, 60, 60, 0, tuning_of_way(LINE_DETECTION_COMPRESSED_VIDEO));
  EXPECT_EQ(plane_text(line_plane, 8, 4), (std::vector<std::string>{"........", "111111..", "........", "........"}));
}

// Whether a 4-connected path of non-line pixels leads from (x0, y0) to (x1, y1).
bool reaches(int w, int h, int x0, int y0, int x1, int y1) {
  std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
  std::vector<int> stack{y0 * w + x0};
  seen[stack[0]] = 1;
  while (!stack.empty()) {
    const int at = stack.back(), x = at % w, y = at / w;
    stack.pop_back();
    if (x == x1 && y == y1) return true;
    const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
      const int q = n[1] * w + n[0];
      if (seen[q] || line_plane[plane_index(n[0], n[1])] != 0) continue;
      seen[q] = 1;
      stack.push_back(q);
    }
  }
  return false;
}

TEST_F(LineDetection, CrestWayKeepsADrawnLineThinAndJoinsAStepToIt) {
  frame_context& ctx = plugin_frame_context();
  constexpr int W = 64, H = 32;
  // A dark line in columns 10 and 11; beside it, in rows 0 to 7, a bright ring 14 levels up in
  // column 14 (as an encoder leaves one); right of the line a step 8 levels darker from row 16 on,
  // with no line, that runs into it.
  fill_frame(W, H, 180, 180, 180);
  for (int y = 0; y < H; ++y) {
    for (int x = 12; x < W; ++x)
      if (y >= 16) set_pixel(x, y, 172, 172, 172);
    set_pixel(10, y, 30, 30, 30);
    set_pixel(11, y, 30, 30, 30);
    if (y < 8) set_pixel(14, y, 194, 194, 194);
  }
  const auto lines_of = [&](int way) {
    build_line_strength(ctx, W, H, tuning_of_way(way));
    threshold_lines_connected(ctx, W, H, 63, 63, 0, tuning_of_way(way));
  };
  lines_of(LINE_DETECTION_COLOUR_STEPS);
  EXPECT_NE(line_plane[plane_index(15, 5)], 0) << "the ring joins the line on way 1";

  lines_of(LINE_DETECTION_CRESTS);
  for (int y = 0; y < 8; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    int first = W, last = -1;
    for (int x = 0; x < W; ++x)
      if (line_plane[plane_index(x, y)] != 0) first = first < x ? first : x, last = x;
    // The line's crests at both flanks, widened a pixel each way; the ring apart from them.
    EXPECT_EQ(first, 8);
    EXPECT_EQ(last, 13);
  }
  // The step holds all the way to the line: no way round its end from one side to the other.
  EXPECT_FALSE(reaches(W, H, 40, 6, 40, 26));
  EXPECT_TRUE(reaches(W, H, 40, 6, 20, 2));
}

TEST_F(LineDetection, GradientDirectionsOfTheTensor) {
  struct gradient_case {
    int wide, skew;
    unsigned char direction;
  };
  const gradient_case cases[] = {{100, 0, GRADIENT_ACROSS_COLUMNS},  {-100, 0, GRADIENT_ACROSS_ROWS},
                                 {0, 100, GRADIENT_FALLING_DIAGONAL}, {0, -100, GRADIENT_RISING_DIAGONAL},
                                 {50, 50, GRADIENT_ACROSS_COLUMNS},   {-50, -50, GRADIENT_ACROSS_ROWS},
                                 {49, 50, GRADIENT_FALLING_DIAGONAL}, {0, 0, GRADIENT_ACROSS_COLUMNS},
                                 {-2147483647 - 1, 2147483647, GRADIENT_ACROSS_ROWS}};
  for (const gradient_case& c : cases)
    EXPECT_EQ(gradient_direction_of(c.wide, c.skew), c.direction) << c.wide << ", " << c.skew;
}

// The pass over a scene by way, with the default settings: the share of each region filled
// from one point, and the regions whose fill crossed into a neighbour.
struct scene_figures {
  double coverage = 0;
  int crossed = 0;
};
scene_figures figures_of(const scene_picture& p, int way) {
  find_lines(p, way, tuning_of_way(way));
  const std::vector<region_result> results = measure_regions(p);
  scene_figures f;
  int counted = 0;
  for (const region_result& r : results) {
    if (r.share == 0 && !r.crossed) continue;  // no pixel of its own
    f.coverage += r.share, ++counted;
    if (r.crossed) ++f.crossed;
  }
  f.coverage = counted ? 100 * f.coverage / counted : 0;
  return f;
}

TEST_F(LineDetection, DrawnScenesColourStepsHoldAndLinesFillOnWayOne) {
  std::vector<scene_region_note> notes;
  const scene_picture steps = make_steps_scene(480, 270, notes);
  const scene_figures today = figures_of(steps, LINE_DETECTION_EDGE_MAP);
  const scene_figures colour_steps = figures_of(steps, LINE_DETECTION_COLOUR_STEPS);
  EXPECT_GT(today.crossed, 20);
  // Steps of 2 and 4 levels in lightness, of 2 in hue: three cells, six regions.
  EXPECT_LE(colour_steps.crossed, 6);
  // The way that keeps crests: the same steps hold.
  EXPECT_LE(figures_of(steps, LINE_DETECTION_CRESTS).crossed, 8);

  const scene_picture lines = make_lines_scene(480, 270, notes);
  for (int way = 0; way <= LINE_DETECTION_LAST; ++way) {
    SCOPED_TRACE("way " + std::to_string(way));
    const scene_figures f = figures_of(lines, way);
    EXPECT_EQ(f.crossed, 0);
    EXPECT_GT(f.coverage, 98.0);
  }
}

#if FM2_TESTS_RUN_FFMPEG
// Through H.264 4:2:0 at crf 23, as the ffmpeg program encodes it.
TEST_F(LineDetection, EncodedScenesKeepTheirFillsOnTheWayForThem) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  char dir_template[] = "/tmp/fm2-line-detection-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  std::vector<scene_region_note> notes;
  scene_picture encoded;
  ASSERT_TRUE(scene_through_video(make_lines_scene(960, 540, notes), false, 23, dir, encoded));
  const scene_figures today = figures_of(encoded, LINE_DETECTION_EDGE_MAP);
  const scene_figures compressed = figures_of(encoded, LINE_DETECTION_COMPRESSED_VIDEO);
  EXPECT_EQ(compressed.crossed, 0);
  EXPECT_GT(compressed.coverage, today.coverage);
  EXPECT_GT(compressed.coverage, 99.0);

  ASSERT_TRUE(scene_through_video(make_steps_scene(960, 540, notes), false, 23, dir, encoded));
  EXPECT_GT(figures_of(encoded, LINE_DETECTION_EDGE_MAP).crossed, 30);
  // Steps of 2 to 6 levels in lightness, 2 to 8 in hue: seven cells.
  EXPECT_LE(figures_of(encoded, LINE_DETECTION_COLOUR_STEPS).crossed, 14);
  std::system(("rm -rf " + dir).c_str());
}

// The smallest step of each kind from which no region's fill crosses into another, or -1.
int holds_from(const std::vector<region_result>& results, const std::vector<scene_region_note>& notes, int kind) {
  int holds = -1;
  for (int levels = 20; levels >= 1; --levels) {
    bool any = false, crossed = false;
    for (std::size_t i = 0; i < results.size(); ++i)
      if (notes[i].step_levels == levels && notes[i].step_kind == kind) any = true, crossed = crossed || results[i].crossed;
    if (!any) continue;
    if (crossed) break;
    holds = levels;
  }
  return holds;
}

// The way that keeps crests after H.264: drawn lines stay as thin as on the drawn scene (within
// a point of its coverage, no fill crossing a line) and steps of 10 levels hold up to crf 28,
// also at half size, where the outlines are thin and a step's crest ends a few pixels short of
// theirs.
TEST_F(LineDetection, EncodedScenesKeepStepsAndThinLinesOnTheCrestWay) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  char dir_template[] = "/tmp/fm2-line-detection-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  std::vector<scene_region_note> notes;
  const scene_picture lines = make_lines_scene(960, 540, notes);
  const scene_figures drawn = figures_of(lines, LINE_DETECTION_CRESTS);
  scene_picture encoded;
  ASSERT_TRUE(scene_through_video(lines, false, 23, dir, encoded));
  const scene_figures crf23 = figures_of(encoded, LINE_DETECTION_CRESTS);
  EXPECT_EQ(crf23.crossed, 0);
  EXPECT_GT(crf23.coverage, drawn.coverage - 1.0);

  const scene_picture steps = make_steps_scene(960, 540, notes);
  find_lines(steps, LINE_DETECTION_CRESTS, tuning_of_way(LINE_DETECTION_CRESTS));
  std::vector<region_result> results = measure_regions(steps);
  for (int kind = 0; kind < 2; ++kind) EXPECT_EQ(holds_from(results, notes, kind), 6) << "drawn, kind " << kind;
  ASSERT_TRUE(scene_through_video(steps, false, 28, dir, encoded));
  find_lines(encoded, LINE_DETECTION_CRESTS, tuning_of_way(LINE_DETECTION_CRESTS));
  results = measure_regions(encoded);
  for (int kind = 0; kind < 2; ++kind) {
    const int holds = holds_from(results, notes, kind);
    EXPECT_TRUE(holds > 0 && holds <= 10) << "crf 28, kind " << kind << " holds from " << holds;
  }
  ASSERT_TRUE(scene_through_video(steps, true, 28, dir, encoded));
  find_lines(encoded, LINE_DETECTION_CRESTS, tuning_of_way(LINE_DETECTION_CRESTS));
  results = measure_regions(encoded);
  for (int kind = 0; kind < 2; ++kind) {
    const int holds = holds_from(results, notes, kind);
    EXPECT_TRUE(holds > 0 && holds <= 10) << "half size, crf 28, kind " << kind << " holds from " << holds;
  }
  std::system(("rm -rf " + dir).c_str());
}
#endif

}  // namespace
