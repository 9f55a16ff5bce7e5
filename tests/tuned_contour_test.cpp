// Contour rounding on the tuned path (the trace by table, outlines learned once and mended at
// each chord) against the plain trace: the same mask and the same marks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "fill/chord_shapes.h"
#include "fill/fill.h"
#include "platform/win32.h"
#include "plugin/work_buffers.h"
#include "tests/fill_support.h"
#include "tests/tuned_support.h"

namespace {

enum art_kind { SCATTERED, STROKES, BOXES, WEB };

void set_line(int x, int y, int w, int h) {
  if (x >= 0 && x < w && y >= 0 && y < h) mask_plane[plane_index(x, y)] = 1;
}

// A lattice of lines every `spacing` pixels, each bending one pixel aside every few rows and
// jumping back, so that the lines cross into one web with gaps the background passes through:
// its outline runs far past a trace's limit.
void draw_web(int w, int h, int spacing) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x + (y / 7) % 5) % spacing == 0 || (y + (x / 9) % 4) % spacing == 0) set_line(x, y, w, h);
}

// Line art of one kind over a w x h frame; the bytes outside the frame are line pixels that
// no walk may take.
void draw_art(std::mt19937& random, art_kind kind, int w, int h, int density_percent) {
  std::memset(mask_plane, 1, PLANE_BYTES);
  for (int y = 0; y < h; ++y) std::memset(mask_plane + plane_index(0, y), 0, static_cast<std::size_t>(w));
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const long area = static_cast<long>(w) * h;
  switch (kind) {
    case SCATTERED:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (below(100) < density_percent) set_line(x, y, w, h);
      break;
    case STROKES:  // straight strokes one or two pixels thick, at any slope
      for (long n = area * density_percent / 2000 + 1; n > 0; --n) {
        const double x0 = below(w), y0 = below(h), dx = below(201) - 100, dy = below(201) - 100;
        const int length = 4 + below(60);
        const int thick = 1 + below(2);
        for (int t = 0; t < length; ++t) {
          const double scale = t / 100.0;
          const int x = static_cast<int>(x0 + dx * scale), y = static_cast<int>(y0 + dy * scale);
          for (int k = 0; k < thick; ++k) set_line(x + k, y, w, h);
        }
      }
      break;
    case BOXES:  // outlines of boxes, some crossing or touching others
      for (long n = area * density_percent / 3000 + 1; n > 0; --n) {
        const int left = below(w), top = below(h), right = left + 1 + below(24), bottom = top + 1 + below(24);
        for (int x = left; x <= right; ++x) set_line(x, top, w, h), set_line(x, bottom, w, h);
        for (int y = top; y <= bottom; ++y) set_line(left, y, w, h), set_line(right, y, w, h);
      }
      break;
    case WEB:
      draw_web(w, h, 8 + density_percent);
      break;
  }
}

struct art_case {
  art_kind kind;
  int w, h, density_percent;
};

std::string art_name(const art_case& c) {
  static const char* const kinds[] = {"scattered", "strokes", "boxes", "web"};
  return std::string(kinds[c.kind]) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " density " +
         std::to_string(c.density_percent);
}

TEST_F(TunedPaths, ContourRoundingOnLineArtOfEveryKind) {
  // Frames one, two and three pixels wide or high, lines in the first columns, dense art whose
  // outlines run past a trace's limit, and a few full-width and full-size frames.
  const art_case cases[] = {
      {SCATTERED, 1, 1, 50},     {SCATTERED, 1, 9, 60},     {SCATTERED, 2, 7, 60},     {SCATTERED, 3, 5, 50},
      {SCATTERED, 9, 2, 50},     {SCATTERED, 17, 13, 30},   {SCATTERED, 64, 48, 10},   {SCATTERED, 64, 48, 45},
      {SCATTERED, 120, 90, 35},  {SCATTERED, 250, 200, 45}, {SCATTERED, 2048, 24, 40}, {STROKES, 3, 40, 40},
      {STROKES, 100, 80, 20},    {STROKES, 300, 200, 60},   {STROKES, 640, 360, 35},   {BOXES, 50, 50, 50},
      {BOXES, 300, 200, 40},     {BOXES, 640, 360, 90},     {WEB, 300, 300, 8},        {WEB, 500, 260, 20},
      {STROKES, 2048, 2048, 3},
  };
  std::mt19937 random(15);
  for (const art_case& c : cases) {
    draw_art(random, c.kind, c.w, c.h, c.density_percent);
    expect_same_as_reference(art_name(c), [&] {
      contour_rounding(plugin_frame_context(), c.w, c.h);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
}

TEST_F(TunedPaths, ContourRoundingOnAWebCrossedByStrokes) {
  // Strokes that cross the web's cells join them into outlines far past the limit, on which
  // many starts take another first step than the outline there and cut across to it, and
  // whose chords change two states in a row next to a new pixel.
  const unsigned cases[][2] = {{1, 30}, {2, 40}, {4, 20}, {5, 30}};
  for (const auto& c : cases) {
    std::mt19937 random(c[0]);
    const int w = 900, h = 700, spacing = static_cast<int>(c[1]);
    draw_art(random, STROKES, w, h, 5);
    draw_web(w, h, spacing);
    expect_same_as_reference("seed " + std::to_string(c[0]) + ", web every " + std::to_string(spacing), [&] {
      contour_rounding(plugin_frame_context(), w, h);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
}

TEST_F(TunedPaths, ContourRoundingOnOutlinesAroundThePointLimit) {
  // The thin serpentine passes each pixel twice, once from either side: outlines of 29,995 to
  // 30,005 points, closed up to 30,000 and abandoned from 30,001 on.
  for (int points = 29995; points <= 30005; ++points) {
    const bool tail = points % 2 == 0;
    const int last_row_length = (points + (tail ? 0 : 1)) / 2 - 13999;
    std::memset(mask_plane, 0, PLANE_BYTES);
    serpentine::draw(last_row_length, tail);
    expect_same_as_reference("outline of " + std::to_string(points) + " points", [&] {
      contour_rounding(plugin_frame_context(), serpentine::w, serpentine::h);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
}

// Rows of a thin zigzag from column 2 to the last column, joined at alternate ends: one
// outline of about twice its pixels, passing each from either side, with a start at the left
// end of every row. Spurs of a few pixels hang from the rows: their contours close, and their
// chords change the zigzag's outline between its starts.
void draw_zigzag_with_spurs(std::mt19937& random, int w, int rows, int spurs) {
  const int h = 2 * rows + 12;
  std::memset(mask_plane, 0, PLANE_BYTES);
  for (int i = 0; i < rows; ++i) {
    const int y = 2 + 2 * i;
    for (int x = 2; x < w; ++x) set_line(x, y, w, h);
    if (i + 1 < rows) set_line(i % 2 == 0 ? w - 1 : 2, y + 1, w, h);
  }
  for (int n = 0; n < spurs; ++n) {
    const int x = 4 + static_cast<int>(random() % static_cast<unsigned>(w - 8));
    const int y = 2 + 2 * rows;  // below the last row, the open side of the zigzag
    const int length = 1 + static_cast<int>(random() % 6);
    const int slope = static_cast<int>(random() % 3) - 1;
    for (int t = 0; t < length; ++t) set_line(x + slope * t, y - 2 + 1 + t, w, h);
  }
}

TEST_F(TunedPaths, ContourRoundingWhereChordsChangeALongOutline) {
  std::mt19937 random(7);
  for (const int spurs : {0, 12, 80}) {
    const int w = 1100, rows = 16;
    draw_zigzag_with_spurs(random, w, rows, spurs);
    expect_same_as_reference(std::to_string(spurs) + " spurs", [&] {
      contour_rounding(plugin_frame_context(), w, 2 * rows + 12);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
}

// Bars two pixels thick from column 2 to the last but two, `spacing` rows apart and joined at
// alternate ends: one outline passing each of its pixels once, far past the limit, with starts
// only at the bars' left ends. Blocks of 2 x 2 stand on the bars here and there: the chords
// round their corners and change the outline between the starts. Thin spurs hang from a few
// bars: the outline passes their pixels twice, close together, and each is a start.
void draw_thick_serpentine(std::mt19937& random, int w, int h, int spacing, int blocks, int spurs = 0) {
  std::memset(mask_plane, 0, PLANE_BYTES);
  int bars = 0;
  for (int y = 2; y + 1 < h - 2; y += spacing, ++bars) {
    for (int x = 2; x < w - 2; ++x) set_line(x, y, w, h), set_line(x, y + 1, w, h);
    if (y + spacing + 1 < h - 2) {
      const int join_x = bars % 2 == 0 ? w - 4 : 2;
      for (int t = 2; t < spacing; ++t) set_line(join_x, y + t, w, h), set_line(join_x + 1, y + t, w, h);
    }
  }
  for (int n = 0; n < blocks; ++n) {
    const int x = 6 + static_cast<int>(random() % static_cast<unsigned>(w - 14));
    const int y = 2 + spacing * static_cast<int>(random() % static_cast<unsigned>(bars > 1 ? bars - 1 : 1)) + 2;
    set_line(x, y, w, h), set_line(x + 1, y, w, h), set_line(x, y + 1, w, h), set_line(x + 1, y + 1, w, h);
  }
  for (int n = 0; n < spurs; ++n) {
    const int x = 8 + static_cast<int>(random() % static_cast<unsigned>(w - 18));
    const int y = 2 + spacing * static_cast<int>(random() % static_cast<unsigned>(bars > 1 ? bars - 1 : 1)) + 2;
    for (int t = 0; t < spacing - 3; ++t) set_line(x, y + t, w, h);
  }
}

TEST_F(TunedPaths, ContourRoundingOnAThickOutlineFarPastTheLimit) {
  std::mt19937 random(11);
  const int cases[][5] = {{600, 300, 5, 0, 0}, {600, 300, 6, 40, 0}, {900, 200, 6, 120, 0}, {520, 420, 7, 60, 0},
                          {600, 300, 8, 0, 3}, {700, 320, 9, 30, 12}};
  for (const auto& c : cases) {
    draw_thick_serpentine(random, c[0], c[1], c[2], c[3], c[4]);
    expect_same_as_reference(std::to_string(c[0]) + "x" + std::to_string(c[1]) + ", bars every " + std::to_string(c[2]) +
                                 " rows, " + std::to_string(c[3]) + " blocks, " + std::to_string(c[4]) + " spurs",
                             [&] {
                               contour_rounding(plugin_frame_context(), c[0], c[1]);
                               return 0;
                             });
    if (HasFatalFailure()) return;
  }
}

TEST_F(TunedPaths, ContourRoundingFromScratchLeftByOtherStages) {
  // pixel_ptr_list holds whatever the stages before left there, and the tuned path's own marks
  // from earlier frames of other sizes: neither may change the result.
  std::mt19937 random(21);
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(PIXEL_LIST_ENTRIES); ++i)
    pixel_ptr_list[i] = static_cast<plane_offset>(random() % PLANE_BYTES);
  const int frames[][3] = {{1100, 16, 12}, {1300, 14, 30}, {1100, 16, 40}};
  for (const auto& f : frames) {
    draw_zigzag_with_spurs(random, f[0], f[1], f[2]);
    expect_same_as_reference(std::to_string(f[0]) + " wide, " + std::to_string(f[2]) + " spurs", [&] {
      contour_rounding(plugin_frame_context(), f[0], 2 * f[1] + 12);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
}

struct drawn_pixels {
  int count;
  int x[8];
  int y[8];
};

void CALLBACK note_pixel(int x, int y, LPARAM data) {
  drawn_pixels& drawn = *reinterpret_cast<drawn_pixels*>(data);
  if (drawn.count < 8) drawn.x[drawn.count] = x, drawn.y[drawn.count] = y;
  ++drawn.count;
}

// The tuned path draws its chords from shapes taken once from the line walk: at any start, a
// chord's shape must be what the line walk draws there.
TEST(ChordShapes, AreWhatTheLineWalkDrawsAtAnyStart) {
  chord_shapes shapes{};
  learn_chord_shapes(shapes);
  ASSERT_TRUE(shapes.made);
  ASSERT_TRUE(shapes.usable);
  std::mt19937 random(5);
  for (int trial = 0; trial < 200; ++trial) {
    const int sx = static_cast<int>(random() % 2048), sy = static_cast<int>(random() % 2048);
    for (int dy = -CHORD_REACH; dy <= CHORD_REACH; ++dy)
      for (int dx = -CHORD_REACH; dx <= CHORD_REACH; ++dx) {
        drawn_pixels drawn{};
        LineDDA(sx, sy, sx + dx, sy + dy, note_pixel, reinterpret_cast<LPARAM>(&drawn));
        const chord_shape& shape = shape_of_chord(shapes, dx, dy);
        ASSERT_EQ(drawn.count, shape.length) << dx << ", " << dy;
        for (int k = 0; k < shape.length; ++k) {
          ASSERT_EQ(drawn.x[k], sx + shape.dx[k]);
          ASSERT_EQ(drawn.y[k], sy + shape.dy[k]);
        }
      }
  }
}

}  // namespace
