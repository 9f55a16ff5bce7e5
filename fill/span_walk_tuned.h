// The span walk of span_walk.h with SSE2: the ends of a span and the runs of joining pixels in
// the rows above and below are found 16 pixels at a time (64 in the hole filling's wide spans),
// and a whole span is visited at once.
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
  // The fill points' regions: the wide steps measured slower there.
  static constexpr bool wide_spans = false;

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
  // The hole filling walks the background, often one region across the whole frame.
  static constexpr bool wide_spans = true;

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

// Bits k = 0 .. 63 for the 64 pixels from plane offset at, which lie inside one row.
template <typename Joins>
inline unsigned long long joining_bits_64(const Joins& j, int at) {
  unsigned long long bits = 0;
  for (int b = 0; b < 4; ++b) bits |= static_cast<unsigned long long>(j.joins_16(at + 16 * b)) << (16 * b);
  return bits;
}

// Right end (exclusive) of the span that starts at cx.
template <typename Joins>
inline int span_end(const Joins& j, int row, int cx, int w) {
  bool tried_wide = false;
  while (cx < w) {
    const int count = w - cx < 16 ? w - cx : 16;
    const unsigned all = (1u << count) - 1u;
    const unsigned bits = joining_bits(j, row, cx, count);
    if (bits == all) {
      cx += count;
      // A span longer than a block is often far longer (a background across the frame): 64
      // pixels a step, until the 64 that hold its end.
      if (Joins::wide_spans && !tried_wide) {
        tried_wide = true;
        while (cx + 64 <= w && joining_bits_64(j, row + cx) == ~0ull) cx += 64;
      }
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

constexpr int WIDE_SPAN = 256;

// Pushes one seed at the left end of each run of joining pixels in the rows above and below
// the span [x0, x1), in the order of their columns, the row above first in a column.
template <typename Joins>
inline void push_seeds(const Joins& j, fill_seed* stack, int& pending, int y, int h, int x0, int x1) {
  const bool has_above = y > 0, has_below = y < h - 1;
  const int above = (y - 1) * j.stride, below = (y + 1) * j.stride;
  unsigned above_carry = 0, below_carry = 0;  // the pixel left of the block joined
  int x = x0;
  // Wide spans 64 pixels a step; narrower ones measured faster 16 at a time.
  if (Joins::wide_spans && x1 - x0 >= WIDE_SPAN) for (; x + 64 <= x1; x += 64) {
    const unsigned long long above_bits = has_above ? joining_bits_64(j, above + x) : 0ull;
    const unsigned long long below_bits = has_below ? joining_bits_64(j, below + x) : 0ull;
    const unsigned long long above_starts = above_bits & ~((above_bits << 1) | above_carry);
    const unsigned long long below_starts = below_bits & ~((below_bits << 1) | below_carry);
    above_carry = static_cast<unsigned>(above_bits >> 63);
    below_carry = static_cast<unsigned>(below_bits >> 63);
    if ((above_starts | below_starts) == 0) continue;
    for (int b = 0; b < 4; ++b)
      push_run_starts(stack, pending, x + 16 * b, y, static_cast<unsigned>(above_starts >> (16 * b)) & 0xFFFFu,
                      static_cast<unsigned>(below_starts >> (16 * b)) & 0xFFFFu);
  }
  for (; x < x1; x += 16) {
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

// Takes the popped seed at column left + 8 of row y, where the 16 columns from left lie inside
// the frame, and follows the corridor it starts: while a span lies inside those columns with a
// pixel that does not join on either side, and leaves exactly one run to go on with, that run's
// seed is taken at once instead of being pushed and popped again. The window stays put, so the
// rows' loads wait on nothing but the row number. Visits the spans on the way and pushes the
// seeds of the last one; false, with nothing visited or pushed, when the popped seed's span does
// not lie inside the window.
template <typename Joins, typename VisitSpan>
inline bool walk_corridor(fill_seed* stack, int& pending, int left, int y, int h, const Joins& j, VisitSpan& visit_span) {
  int row = y * j.stride;
  unsigned here = j.joins_16(row + left);
  int bit = 8;
  for (bool popped = true;; popped = false) {
    // As in the walk a pixel at a time, a seed that does not join stands for the run left of it.
    const unsigned stops_left = ~here & ((1u << bit) - 1u);
    const unsigned stops_right = ~here & 0xFFFFu & ~((1u << bit) - 1u);
    if (stops_left == 0 || stops_right == 0) {
      if (popped) return false;
      push_seed(stack, pending, left + bit, y);
      return true;
    }
    const int first = 32 - __builtin_clz(stops_left);
    const int end = __builtin_ctz(stops_right);
    if (end <= first) return true;  // a first seed that does not join itself
    const unsigned span = ((1u << end) - 1u) & ~((1u << first) - 1u);
    const unsigned above_row = y > 0 ? j.joins_16(row - j.stride + left) : 0u;
    const unsigned below_row = y < h - 1 ? j.joins_16(row + j.stride + left) : 0u;
    const unsigned above = above_row & span;
    const unsigned below = below_row & span;
    const unsigned above_starts = above & ~(above << 1);
    const unsigned below_starts = below & ~(below << 1);
    visit_span(row + left + first, end - first);
    const unsigned starts = above_starts | below_starts;
    const bool one_way_on = starts != 0 && (starts & (starts - 1)) == 0 && (above_starts & below_starts) == 0;
    if (!one_way_on) {
      push_run_starts(stack, pending, left, y, above_starts, below_starts);
      return true;
    }
    // The pop would have gone on with this seed: it joins, so it is unmarked, and after a pop
    // at most FILL_STACK_ENTRIES - 2 seeds are pending, so pushing one does not reach the limit.
    bit = __builtin_ctz(starts);
    if (below_starts != 0) {
      ++y;
      row += j.stride;
      here = below_row;
    } else {
      --y;
      row -= j.stride;
      here = above_row;
    }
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
      if (walk_corridor(stack, pending, left, seed.y, h, j, visit_span)) continue;
    }
    const int x0 = span_start(j, row, seed.x);
    const int x1 = span_end(j, row, x0, w);
    if (x1 <= x0) continue;  // a first seed that does not join itself
    push_seeds(j, stack, pending, seed.y, h, x0, x1);
    visit_span(row + x0, x1 - x0);
  }
}

#endif
