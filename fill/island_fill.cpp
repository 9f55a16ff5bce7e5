#include <cstddef>
#include <cstring>

#include "fill/fill.h"
#include "fill/span_walk.h"
#include "fill/span_walk_tuned.h"
#include "pipeline/tuned_paths.h"
#include "plugin/work_buffers.h"

namespace {

fill_seed island_stack[FILL_STACK_CAPACITY];

#if FM2_SPAN_WALK_SSE2

// The walk of island_fill a span at a time. Like the pixel walk it lists the positions of the
// first limit pixels it visits, in the order it visits them.
int island_fill_tuned(int x, int y, int w, int h, int limit) {
  unsigned char* const mask = mask_plane;
  unsigned char* const marks = fill_plane;
  plane_offset* const listed = pixel_ptr_list;
  int count = 0;
  walk_spans_tuned(island_stack, x, y, w, h, marks, joins_unfilled{mask, marks}, [&](int at, int length) {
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
unsigned seed_candidates(int row, int x, int count) {
  if (x + 16 > PLANE_STRIDE) {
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

// fill_islands' scan, 16 columns at a time; after a walk the scan goes on from the next
// column, on the marks the walk left.
void fill_islands_tuned(int w, int h, int limit) {
  for (int y = 0; y < h; ++y) {
    const int row = plane_index(0, y);
    int x = 0;
    while (x < w) {
      const int count = w - x < 16 ? w - x : 16;
      const unsigned bits = seed_candidates(row, x, count);
      if (bits == 0) {
        x += count;
        continue;
      }
      x += __builtin_ctz(bits);
      island_fill_tuned(x, y, w, h, limit);
      ++x;
    }
  }
}

#endif

}  // namespace

int island_fill(int x, int y, int w, int h, int limit) {
  if (fill_plane[plane_index(x, y)] != 0) return 0;
#if FM2_SPAN_WALK_SSE2
  if (!reference_paths_only) return island_fill_tuned(x, y, w, h, limit);
#endif
  const unsigned char* const mask = mask_plane;
  unsigned char* const marks = fill_plane;
  plane_offset* const listed = pixel_ptr_list;
  int count = 0;
  // Only the first limit positions are kept: a larger group is never filled.
  walk_spans(
      island_stack, x, y, w, h, marks, [=](int at) { return mask[at] != 2 && marks[at] == 0; },
      [=, &count](int at) {
        marks[at] = 1;
        ++count;
        if (count <= limit) listed[count - 1] = static_cast<plane_offset>(at);
      });
  if (count > limit) return 2;
  for (int i = 0; i < count; ++i) mask_plane[listed[i]] = 2;
  return 0;
}

void fill_islands(int w, int h, int limit) {
  std::memset(fill_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
#if FM2_SPAN_WALK_SSE2
  if (!reference_paths_only) {
    fill_islands_tuned(w, h, limit);
    return;
  }
#endif
  for (int y = 0; y < h; ++y) {
    const int row = plane_index(0, y);
    for (int x = 0; x < w; ++x) {
      if (fill_plane[row + x] == 0 && mask_plane[row + x] <= 1) island_fill(x, y, w, h, limit);
    }
  }
}
