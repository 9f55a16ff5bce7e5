#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fill/contour_walk.h"
#include "fill/fill.h"
#include "pipeline/tuned_paths.h"
#include "plugin/work_buffers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

namespace {

// What the scan does at an unvisited pixel: fill its background region, or trace the contour
// it starts (a line pixel right of a visited background pixel).
inline void round_at(int x, int y, int w, int h) {
  const int at = plane_index(x, y);
  if (mask_plane[at] == 0) {
    region_fill(x, y, w, h, 0);
  } else if (mask_plane[at - 1] == 0 && fill_plane[at - 1] == 1) {
    draw_chords(trace_contour(x, y, w, h));
  }
}

#if defined(__SSE2__)

constexpr int PROBE_POINTS = 9;

// Outlines learned during the current call; pixel_ptr_list holds their marks.
outline_knowledge learned_outlines;

contour_planes frame_planes(int w, int h) {
  return {mask_plane, fill_plane, PLANE_STRIDE, w, h, pixel_ptr_list, static_cast<std::size_t>(PIXEL_LIST_ENTRIES)};
}

// round_at with the trace by table: a start known to be abandoned is skipped, and an
// abandoned trace teaches the answer for every other start on its outline.
inline void round_at_tuned(const contour_planes& planes, int x, int y) {
  const int at = plane_index(x, y);
  if (mask_plane[at] == 0) {
    region_fill(x, y, planes.w, planes.h, 0);
  } else if (mask_plane[at - 1] == 0 && fill_plane[at - 1] == 1) {
    trace_end end;
    if (anything_learned(learned_outlines)) {
      if (start_known_abandoned(planes, learned_outlines, at)) return;
      // A few steps first: past its first turns a trace is on the outline it follows for good.
      end = trace_contour_by_table(planes, x, y, contour_points, PROBE_POINTS);
      if (end.abandoned && !end.cycles_without_start) {
        if (start_off_known_outline(planes, learned_outlines, at, end)) return;
        end = trace_contour_by_table(planes, x, y, contour_points);
      }
    } else {
      end = trace_contour_by_table(planes, x, y, contour_points);
    }
    if (end.count > 0) {
      draw_chords_watched(planes, learned_outlines, contour_points, end.count);
    } else if (end.abandoned && !end.cycles_without_start) {
      learn_outline(planes, learned_outlines, end, contour_points);
    }
  }
}

// Bit k set where column x + k (k < count, x >= 1) is one that round_at acts on.
unsigned rounding_starts(int row, int x, int count) {
  if (x + 16 > PLANE_STRIDE) {
    unsigned bits = 0;
    for (int k = 0; k < count; ++k) {
      const int at = row + x + k;
      const bool acts = fill_plane[at] == 0 && (mask_plane[at] == 0 || (mask_plane[at - 1] == 0 && fill_plane[at - 1] == 1));
      bits |= acts ? 1u << k : 0u;
    }
    return bits;
  }
  auto load = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i zero = _mm_setzero_si128();
  const __m128i unvisited = _mm_cmpeq_epi8(load(fill_plane + row + x), zero);
  const __m128i background = _mm_cmpeq_epi8(load(mask_plane + row + x), zero);
  const __m128i after_visited_background = _mm_and_si128(_mm_cmpeq_epi8(load(mask_plane + row + x - 1), zero),
                                                         _mm_cmpeq_epi8(load(fill_plane + row + x - 1), _mm_set1_epi8(1)));
  const __m128i acts = _mm_and_si128(unvisited, _mm_or_si128(background, after_visited_background));
  return static_cast<unsigned>(_mm_movemask_epi8(acts)) & ((1u << count) - 1u);
}

// The scan 16 columns at a time; after each fill or trace it goes on from the next column, on
// the planes as they are then.
void contour_rounding_tuned(int w, int h) {
  const contour_planes planes = frame_planes(w, h);
  begin_outline_knowledge(planes, learned_outlines);
  for (int y = 0; y < h; ++y) {
    const int row = plane_index(0, y);
    int x = 1;
    while (x <= w - 2) {
      const int count = w - 1 - x < 16 ? w - 1 - x : 16;
      const unsigned bits = rounding_starts(row, x, count);
      if (bits == 0) {
        x += count;
        continue;
      }
      x += __builtin_ctz(bits);
      round_at_tuned(planes, x, y);
      ++x;
    }
  }
}

#endif

}  // namespace

void contour_rounding(int w, int h) {
  std::memset(fill_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
#if defined(__SSE2__)
  if (!reference_paths_only) {
    contour_rounding_tuned(w, h);
    return;
  }
#endif
  for (int y = 0; y < h; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      if (fill_plane[plane_index(x, y)] == 0) round_at(x, y, w, h);
    }
  }
}
