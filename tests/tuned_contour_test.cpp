// Contour rounding on the tuned path (the trace by table, outlines learned once and mended at
// each chord) against the plain trace: the same mask and the same marks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "fill/fill.h"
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
      if ((x + (y / 5) % 4) % spacing == 0 || (y + (x / 6) % 3) % spacing == 0) set_line(x, y, w, h);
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
      contour_rounding(c.w, c.h);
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
      contour_rounding(serpentine::w, serpentine::h);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
}

TEST_F(TunedPaths, ContourRoundingWhereChordsChangeALongOutline) {
  // A web whose outline is abandoned from start after start, with boxes on its lines whose
  // contours close: their chords change the web's outline between the starts, so that some
  // of its starts close and others stay abandoned, and starts in column 1 beside it.
  std::mt19937 random(7);
  for (const int spacing : {12, 17}) {
    const int w = 420, h = 300;
    draw_art(random, WEB, w, h, spacing - 8);
    for (int n = 0; n < 60; ++n) {
      const int left = static_cast<int>(random() % w), top = static_cast<int>(random() % h);
      const int size = 2 + static_cast<int>(random() % 7);
      for (int i = 0; i <= size; ++i) {
        set_line(left + i, top, w, h), set_line(left + i, top + size, w, h);
        set_line(left, top + i, w, h), set_line(left + size, top + i, w, h);
      }
    }
    for (int y = 0; y < h; y += 3) set_line(1, y, w, h);
    expect_same_as_reference("web every " + std::to_string(spacing) + " pixels", [&] {
      contour_rounding(w, h);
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
  const art_case frames[] = {{WEB, 500, 260, 4}, {WEB, 300, 300, 9}, {SCATTERED, 250, 200, 45}, {WEB, 500, 260, 4}};
  for (const art_case& c : frames) {
    draw_art(random, c.kind, c.w, c.h, c.density_percent);
    expect_same_as_reference(art_name(c), [&] {
      contour_rounding(c.w, c.h);
      return 0;
    });
    if (HasFatalFailure()) return;
  }
}

}  // namespace
