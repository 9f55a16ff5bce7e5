#include <cstddef>
#include <cstring>

#include "fill/fill.h"
#include "fill/span_walk.h"
#include "fill/span_walk_tuned.h"

namespace {

#if FM2_SPAN_WALK_SSE2

// The walk of island_fill a span at a time. Like the pixel walk it lists the positions of the
// first limit pixels it visits, in the order it visits them.
int island_fill_tuned(frame_context& ctx, int x, int y, int w, int h, int limit) {
  unsigned char* const mask = ctx.mask_plane;
  unsigned char* const marks = ctx.fill_plane;
  plane_offset* const listed = ctx.pixel_ptr_list;
  int count = 0;
  walk_spans_tuned(ctx.island_stack, x, y, w, h, marks, joins_unfilled{mask, marks, ctx.stride}, [&](int at, int length) {
    std::memset(marks + at, 1, static_cast<std::size_t>(length));
    // In 64 bits: the limit comes from the hole-fill track, which a loaded colour-table file
    // may set to any int.
    const long long room = static_cast<long long>(limit) - count;
    const int kept = length < room ? length : (room > 0 ? static_cast<int>(room) : 0);
    for (int k = 0; k < kept; ++k) listed[count + k] = static_cast<plane_offset>(at + k);
    count += length;
  });
  if (count > limit) return 2;
  for (int i = 0; i < count; ++i) mask[listed[i]] = 2;
  return 0;
}

// Bit k set where column x + k (k < count) may seed a walk: not visited, mask 0 or 1.
unsigned seed_candidates(const frame_context& ctx, int row, int x, int count) {
  const unsigned char* const mask_plane = ctx.mask_plane;
  const unsigned char* const fill_plane = ctx.fill_plane;
  if (x + 16 > ctx.stride) {
    unsigned bits = 0;
    for (int k = 0; k < count; ++k)
      bits |= (fill_plane[row + x + k] == 0 && mask_plane[row + x + k] <= 1) ? 1u << k : 0u;
    return bits;
  }
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask_plane + row + x));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fill_plane + row + x));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_cmpeq_epi8(_mm_and_si128(m, _mm_set1_epi8(static_cast<char>(0xFE))), zero);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(low, _mm_cmpeq_epi8(v, zero)))) & ((1u << count) - 1u);
}

// Bit k set where column x + k (k < 64) may seed a walk, for 64 columns inside the row.
unsigned long long seed_candidates_64(const frame_context& ctx, int row, int x) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i high_bits = _mm_set1_epi8(static_cast<char>(0xFE));
  __m128i blocks[4];
  for (int b = 0; b < 4; ++b) {
    const int at = row + x + 16 * b;
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.mask_plane + at));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.fill_plane + at));
    blocks[b] = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(m, high_bits), zero), _mm_cmpeq_epi8(v, zero));
  }
  // Most blocks of a frame hold no seed: one test for all four.
  const __m128i any = _mm_or_si128(_mm_or_si128(blocks[0], blocks[1]), _mm_or_si128(blocks[2], blocks[3]));
  if (_mm_movemask_epi8(any) == 0) return 0;
  unsigned long long bits = 0;
  for (int b = 0; b < 4; ++b)
    bits |= static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(blocks[b]))) << (16 * b);
  return bits;
}

// fill_islands' scan, 64 columns at a time and 16 in the last ones of a row; after a walk the
// scan goes on from the next column, on the marks the walk left.
void fill_islands_tuned(frame_context& ctx, int w, int h, int limit) {
  for (int y = 0; y < h; ++y) {
    const int row = ctx.index(0, y);
    int x = 0;
    while (x < w) {
      if (x + 64 <= w) {
        const unsigned long long bits = seed_candidates_64(ctx, row, x);
        if (bits == 0) {
          x += 64;
          continue;
        }
        x += __builtin_ctzll(bits);
        island_fill_tuned(ctx, x, y, w, h, limit);
        ++x;
        continue;
      }
      const int count = w - x < 16 ? w - x : 16;
      const unsigned bits = seed_candidates(ctx, row, x, count);
      if (bits == 0) {
        x += count;
        continue;
      }
      x += __builtin_ctz(bits);
      island_fill_tuned(ctx, x, y, w, h, limit);
      ++x;
    }
  }
}

#endif

}  // namespace

int island_fill(frame_context& ctx, int x, int y, int w, int h, int limit) {
  if (ctx.fill_plane[ctx.index(x, y)] != 0) return 0;
#if FM2_SPAN_WALK_SSE2
  if (!ctx.reference_paths_only) return island_fill_tuned(ctx, x, y, w, h, limit);
#endif
  unsigned char* const mask = ctx.mask_plane;
  unsigned char* const marks = ctx.fill_plane;
  plane_offset* const listed = ctx.pixel_ptr_list;
  int count = 0;
  // Only the first limit positions are kept: a larger group is never filled.
  walk_spans(
      ctx.island_stack, ctx.stride, x, y, w, h, marks, [=](int at) { return mask[at] != 2 && marks[at] == 0; },
      [=, &count](int at) {
        marks[at] = 1;
        ++count;
        if (count <= limit) listed[count - 1] = static_cast<plane_offset>(at);
      });
  if (count > limit) return 2;
  for (int i = 0; i < count; ++i) mask[listed[i]] = 2;
  return 0;
}

void fill_islands(frame_context& ctx, int w, int h, int limit) {
  std::memset(ctx.fill_plane, 0, static_cast<std::size_t>(h) * ctx.stride);
#if FM2_SPAN_WALK_SSE2
  if (!ctx.reference_paths_only) {
    fill_islands_tuned(ctx, w, h, limit);
    return;
  }
#endif
  for (int y = 0; y < h; ++y) {
    const int row = ctx.index(0, y);
    for (int x = 0; x < w; ++x) {
      if (ctx.fill_plane[row + x] == 0 && ctx.mask_plane[row + x] <= 1) island_fill(ctx, x, y, w, h, limit);
    }
  }
}
