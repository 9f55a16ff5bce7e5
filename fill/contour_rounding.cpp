#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fill/contour_walk.h"
#include "fill/fill.h"
#include "platform/win32.h"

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

bool is_line_at(const frame_context& ctx, int x, int y, int w, int h) {
  return x >= 0 && x < w && y >= 0 && y < h && ctx.mask_plane[ctx.index(x, y)] == 1;
}

// Follows the line pixels from (sx, sy) until it returns there. Returns the number of points
// stored (the start and the closing return included), or 0 when the start has no line
// neighbour or the contour does not fit into contour_points.
int trace_contour(frame_context& ctx, int sx, int sy, int w, int h) {
  contour_point* const contour_points = ctx.contour_points;
  contour_points[0] = {sx, sy};
  int count = 1;
  int cx = sx;
  int cy = sy;
  int direction = 2;
  for (;;) {
    int next = -1;
    for (int i = 0; i < 8 && next < 0; ++i) {
      const int candidate = (trace_restart[direction] + i) & 7;
      if (is_line_at(ctx, cx + trace_step[candidate].dx, cy + trace_step[candidate].dy, w, h)) next = candidate;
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

// The chords are drawn with the system's line walk, which hands each pixel to a callback with
// one pointer-sized word: the context.
void CALLBACK plot_chord_line_pixel(int x, int y, LPARAM context) {
  plot_chord_pixel(*reinterpret_cast<frame_context*>(context), x, y, 1);
}

void draw_chords(frame_context& ctx, int count) {
  for (int i = 0; i + 4 < count; ++i) {
    const contour_point& from = ctx.contour_points[i];
    const contour_point& to = ctx.contour_points[i + 4];
    LineDDA(from.x, from.y, to.x, to.y, plot_chord_line_pixel, reinterpret_cast<LPARAM>(&ctx));
  }
}

}  // namespace

void plot_chord_pixel(frame_context& ctx, int x, int y, unsigned char value) {
  const int at = ctx.index(x, y);
  ctx.mask_plane[at] = value;
  ctx.fill_plane[at] = 2;
}

namespace {

// What the scan does at an unvisited pixel: fill its background region, or trace the contour
// it starts (a line pixel right of a visited background pixel).
inline void round_at(frame_context& ctx, int x, int y, int w, int h) {
  const int at = ctx.index(x, y);
  if (ctx.mask_plane[at] == 0) {
    region_fill(ctx, x, y, w, h, 0);
  } else if (ctx.mask_plane[at - 1] == 0 && ctx.fill_plane[at - 1] == 1) {
    draw_chords(ctx, trace_contour(ctx, x, y, w, h));
  }
}

#if defined(__SSE2__)

constexpr int PROBE_POINTS = 9;

// The outlines learned during the current call are the context's; pixel_ptr_list holds their
// marks.
contour_planes frame_planes(const frame_context& ctx, int w, int h) {
  return {ctx.mask_plane, ctx.fill_plane, ctx.stride, w, h, ctx.pixel_ptr_list,
          static_cast<std::size_t>(ctx.stride) * static_cast<std::size_t>(ctx.largest_height)};
}

// round_at with the trace by table: a start known to be abandoned is skipped, and an
// abandoned trace teaches the answer for every other start on its outline.
inline void round_at_tuned(frame_context& ctx, const contour_planes& planes, int x, int y) {
  outline_knowledge& learned_outlines = *ctx.outlines;
  contour_point* const contour_points = ctx.contour_points;
  const int at = ctx.index(x, y);
  if (ctx.mask_plane[at] == 0) {
    region_fill(ctx, x, y, planes.w, planes.h, 0);
  } else if (ctx.mask_plane[at - 1] == 0 && ctx.fill_plane[at - 1] == 1) {
    trace_end end;
    if (anything_learned(learned_outlines)) {
      if (start_known_abandoned(planes, learned_outlines, x, y)) return;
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
unsigned rounding_starts(const frame_context& ctx, int row, int x, int count) {
  const unsigned char* const mask_plane = ctx.mask_plane;
  const unsigned char* const fill_plane = ctx.fill_plane;
  if (x + 16 > ctx.stride) {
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

// Bit k set where the line pixel at column x + k (k < 16) has the word of a start that the
// outline `id` lets go at once.
unsigned starts_let_go(const contour_planes& planes, int row, int x, std::uint32_t id) {
  const __m128i mask = _mm_set1_epi32(static_cast<int>(KNOWN_START_MASK));
  const __m128i known = _mm_set1_epi32(static_cast<int>(known_start_word(id)));
  const std::uint32_t* const words = planes.words + row + x;
  __m128i matches[4];
  for (int i = 0; i < 4; ++i)
    matches[i] = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * i)), mask), known);
  const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(matches[0], matches[1]), _mm_packs_epi32(matches[2], matches[3]));
  return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

// Bit k set where column x + k (k < 16) holds a line pixel.
unsigned line_bits(const frame_context& ctx, int row, int x) {
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.mask_plane + row + x));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(mask, _mm_set1_epi8(1))));
}

// The scan 16 columns at a time; after each fill or trace it goes on from the next column, on
// the planes as they are then. Starts that the outline answering the last one lets go are
// passed over 16 at a time too.
void contour_rounding_tuned(frame_context& ctx, int w, int h) {
  const contour_planes planes = frame_planes(ctx, w, h);
  outline_knowledge& knowledge = *ctx.outlines;
  begin_outline_knowledge(planes, knowledge);
  knowledge.last_answering_id = 0;
  for (int y = 0; y < h; ++y) {
    const int row = ctx.index(0, y);
    int x = 1;
    while (x <= w - 2) {
      const int count = w - 1 - x < 16 ? w - 1 - x : 16;
      unsigned bits = rounding_starts(ctx, row, x, count);
      if (bits != 0 && count == 16 && outline_is_live(knowledge, knowledge.last_answering_id))
        bits &= ~(starts_let_go(planes, row, x, knowledge.last_answering_id) & line_bits(ctx, row, x));
      if (bits == 0) {
        x += count;
        continue;
      }
      x += __builtin_ctz(bits);
      round_at_tuned(ctx, planes, x, y);
      ++x;
    }
  }
}

#endif

}  // namespace

void contour_rounding(frame_context& ctx, int w, int h) {
  std::memset(ctx.fill_plane, 0, static_cast<std::size_t>(h) * ctx.stride);
#if defined(__SSE2__)
  if (!ctx.reference_paths_only && ctx.outlines != nullptr) {
    contour_rounding_tuned(ctx, w, h);
    return;
  }
#endif
  for (int y = 0; y < h; ++y) {
    for (int x = 1; x <= w - 2; ++x) {
      if (ctx.fill_plane[ctx.index(x, y)] == 0) round_at(ctx, x, y, w, h);
    }
  }
}
