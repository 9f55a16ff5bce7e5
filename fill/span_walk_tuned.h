// The span walk of span_walk.h with SSE2: the ends of a span and the runs of joining pixels in
// the rows above and below are found 16 pixels at a time, and a whole span is visited at once.
// It takes the same seeds in the same order as walk_spans, so it visits the same pixels, leaves
// the same marks and stops at the same point when the stack fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fill/span_walk.h"

#if defined(__SSE2__)
#define FM2_SPAN_WALK_SSE2 1
#include <emmintrin.h>

// The joining test of a walk, one pixel or 16 at a time. `joins_16(at)` returns bit k set when
// the pixel at plane offset at + k joins; it may read the 16 bytes from `at` of mask_plane and
// fill_plane.
struct joins_same_value {
  const unsigned char* mask;
  const unsigned char* marks;
  int stride;
  unsigned char target;

  bool joins(int at) const { return mask[at] == target && marks[at] == 0; }
  unsigned joins_16(int at) const {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + at));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + at));
    const __m128i same = _mm_cmpeq_epi8(m, _mm_set1_epi8(static_cast<char>(target)));
    const __m128i unvisited = _mm_cmpeq_epi8(v, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(same, unvisited)));
  }
};

struct joins_unfilled {
  const unsigned char* mask;
  const unsigned char* marks;
  int stride;

  bool joins(int at) const { return mask[at] != 2 && marks[at] == 0; }
  unsigned joins_16(int at) const {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + at));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + at));
    const unsigned filled = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_set1_epi8(2))));
    const unsigned unvisited = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    return unvisited & ~filled;
  }
};

// Bits k = 0 .. count-1 (count <= 16) for the pixels from column x of the row starting at plane
// offset row. The 16-byte load never leaves the row, so it never leaves the plane.
template <typename Joins>
inline unsigned joining_bits(const Joins& j, int row, int x, int count) {
  if (x + 16 <= j.stride) return j.joins_16(row + x) & ((1u << count) - 1u);
  unsigned bits = 0;
  for (int k = 0; k < count; ++k) bits |= j.joins(row + x + k) ? 1u << k : 0u;
  return bits;
}

// Left end of the span: from cx, step left while the pixel to the left joins.
template <typename Joins>
inline int span_start(const Joins& j, int row, int cx) {
  while (cx >= 16) {
    const unsigned bits = j.joins_16(row + cx - 16);
    if (bits == 0xFFFFu) {
      cx -= 16;
      continue;
    }
    // The highest pixel that does not join stops the walk just right of it.
    return cx - 16 + (31 - __builtin_clz(~bits & 0xFFFFu)) + 1;
  }
  while (cx > 0 && j.joins(row + cx - 1)) --cx;
  return cx;
}

// Right end (exclusive) of the span that starts at cx.
template <typename Joins>
inline int span_end(const Joins& j, int row, int cx, int w) {
  while (cx < w) {
    const int count = w - cx < 16 ? w - cx : 16;
    const unsigned all = (1u << count) - 1u;
    const unsigned bits = joining_bits(j, row, cx, count);
    if (bits == all) {
      cx += count;
      continue;
    }
    return cx + __builtin_ctz(~bits & all);
  }
  return cx;
}

// One store for the whole seed: the pop that usually follows at once reads it back in one
// load, which two separate stores of x and y would make wait.
inline void push_seed(fill_seed* stack, int& pending, int x, int y) {
  const std::uint64_t packed = static_cast<std::uint32_t>(x) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32;
  static_assert(sizeof(fill_seed) == sizeof packed && offsetof(fill_seed, y) == 4, "a seed is x then y, 4 bytes each");
  std::memcpy(stack + pending++, &packed, sizeof packed);
}

// Pushes a seed in row y - 1 at column x + k for each bit k of above_starts and in row y + 1
// for each bit of below_starts, in the order of their columns, the row above first in a column.
inline void push_run_starts(fill_seed* stack, int& pending, int x, int y, unsigned above_starts, unsigned below_starts) {
  for (unsigned starts = above_starts | below_starts; starts != 0; starts &= starts - 1) {
    const int k = __builtin_ctz(starts);
    if ((above_starts >> k) & 1u) push_seed(stack, pending, x + k, y - 1);
    if ((below_starts >> k) & 1u) push_seed(stack, pending, x + k, y + 1);
  }
}

// Pushes one seed at the left end of each run of joining pixels in the rows above and below
// the span [x0, x1), in the order of their columns, the row above first in a column.
template <typename Joins>
inline void push_seeds(const Joins& j, fill_seed* stack, int& pending, int y, int h, int x0, int x1) {
  const bool has_above = y > 0, has_below = y < h - 1;
  const int above = (y - 1) * j.stride, below = (y + 1) * j.stride;
  unsigned above_carry = 0, below_carry = 0;  // the pixel left of the block joined
  for (int x = x0; x < x1; x += 16) {
    const int count = x1 - x < 16 ? x1 - x : 16;
    const unsigned above_bits = has_above ? joining_bits(j, above, x, count) : 0u;
    const unsigned below_bits = has_below ? joining_bits(j, below, x, count) : 0u;
    const unsigned above_starts = above_bits & ~((above_bits << 1) | above_carry);
    const unsigned below_starts = below_bits & ~((below_bits << 1) | below_carry);
    above_carry = (above_bits >> (count - 1)) & 1u;
    below_carry = (below_bits >> (count - 1)) & 1u;
    push_run_starts(stack, pending, x, y, above_starts, below_starts);
  }
}

// visit_span(at, length) visits the pixels at plane offsets at .. at + length - 1 and must set
// their marks in fill_plane, so that they no longer join.
template <typename Joins, typename VisitSpan>
void walk_spans_tuned(fill_seed* stack, int x, int y, int w, int h, const unsigned char* marks, const Joins& j,
                      VisitSpan visit_span) {
  int pending = 0;
  stack[pending++] = {x, y};
  while (pending > 0 && pending < FILL_STACK_ENTRIES) {
    const fill_seed seed = stack[--pending];
    const int row = seed.y * j.stride;
    if (marks[row + seed.x] != 0) continue;
    // Narrow spans (corridors of a few pixels) lie inside the 16 columns around their seed:
    // their ends and the runs above and below come from one load of each row.
    const int left = seed.x - 8;
    if (left >= 0 && left + 16 <= w) {
      const unsigned here = j.joins_16(row + left);
      const unsigned stops_left = ~here & 0xFFu;
      const unsigned stops_right = ~here & 0xFF00u;
      if (stops_left != 0 && stops_right != 0) {
        const int first = 32 - __builtin_clz(stops_left);
        const int end = __builtin_ctz(stops_right);
        if (end <= first) continue;  // a first seed that does not join itself
        const unsigned span = ((1u << end) - 1u) & ~((1u << first) - 1u);
        const unsigned above = seed.y > 0 ? j.joins_16(row - j.stride + left) & span : 0u;
        const unsigned below = seed.y < h - 1 ? j.joins_16(row + j.stride + left) & span : 0u;
        const unsigned above_starts = above & ~(above << 1);
        const unsigned below_starts = below & ~(below << 1);
        push_run_starts(stack, pending, left, seed.y, above_starts, below_starts);
        visit_span(row + left + first, end - first);
        continue;
      }
    }
    const int x0 = span_start(j, row, seed.x);
    const int x1 = span_end(j, row, x0, w);
    if (x1 <= x0) continue;  // a first seed that does not join itself
    push_seeds(j, stack, pending, seed.y, h, x0, x1);
    visit_span(row + x0, x1 - x0);
  }
}

#endif
