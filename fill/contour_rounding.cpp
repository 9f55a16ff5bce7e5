#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fill/fill.h"
#include "plugin/work_buffers.h"

namespace {

struct contour_point {
  std::int32_t x;
  std::int32_t y;
};

struct neighbour_step {
  int dx;
  int dy;
};

// By direction index; a rising index turns counter-clockwise on the screen (y grows downward).
constexpr neighbour_step trace_step[8] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

// Where the search for the next point begins, by the direction of the last step.
constexpr int trace_restart[8] = {7, 7, 1, 1, 3, 3, 5, 5};

constexpr bool restart_follows_rule() {
  for (int d = 0; d < 8; ++d) {
    if (trace_restart[d] != (d + (d % 2 == 0 ? 7 : 6)) % 8) return false;
  }
  return true;
}
static_assert(restart_follows_rule(), "the search restarts just past the way back to the last point");

contour_point contour_points[CONTOUR_MAX_POINTS];

bool is_line_at(int x, int y, int w, int h) {
  return x >= 0 && x < w && y >= 0 && y < h && mask_plane[plane_index(x, y)] == 1;
}

// Follows the line pixels from (sx, sy) until it returns there. Returns the number of points
// stored (the start and the closing return included), or 0 when the start has no line
// neighbour or the contour does not fit into contour_points.
int trace_contour(int sx, int sy, int w, int h) {
  contour_points[0] = {sx, sy};
  int count = 1;
  int cx = sx;
  int cy = sy;
  int direction = 2;
  for (;;) {
    int next = -1;
    for (int i = 0; i < 8 && next < 0; ++i) {
      const int candidate = (trace_restart[direction] + i) & 7;
      if (is_line_at(cx + trace_step[candidate].dx, cy + trace_step[candidate].dy, w, h)) next = candidate;
    }
    if (next < 0) return 0;
    if (count == CONTOUR_MAX_POINTS) return 0;
    cx += trace_step[next].dx;
    cy += trace_step[next].dy;
    direction = next;
    contour_points[count++] = {cx, cy};
    if (cx == sx && cy == sy) return count;
  }
}

void draw_chords(int count) {
  for (int i = 0; i + 4 < count; ++i) {
    const contour_point& from = contour_points[i];
    const contour_point& to = contour_points[i + 4];
    LineDDA(from.x, from.y, to.x, to.y, plot_chord_pixel, 1);
  }
}

}  // namespace

void CALLBACK plot_chord_pixel(int x, int y, LPARAM value) {
  const int at = plane_index(x, y);
  mask_plane[at] = static_cast<unsigned char>(value);
  fill_plane[at] = 2;
}

void contour_rounding(int w, int h) {
  std::memset(fill_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
  for (int y = 0; y < h; ++y) {
    const int row = plane_index(0, y);
    for (int x = 1; x <= w - 2; ++x) {
      const int at = row + x;
      if (fill_plane[at] != 0) continue;
      if (mask_plane[at] == 0) {
        region_fill(x, y, w, h, 0);
      } else if (mask_plane[at - 1] == 0 && fill_plane[at - 1] == 1) {
        draw_chords(trace_contour(x, y, w, h));
      }
    }
  }
}
