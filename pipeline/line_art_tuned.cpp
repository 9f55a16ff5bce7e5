#include "pipeline/line_art_tuned.h"

#include <cstddef>
#include <cstring>

#include "pipeline/row_bands.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

inline __m128i load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

constexpr int ROWS_AHEAD = 3;

struct threshold_job {
  const frame_context* ctx;
  int w;
  int upper_threshold;
  int lower_threshold;
  int split_row;
};

// Most pixels lie below the threshold: 16 at a time are compared, and only those above look
// up their colour. The lookups land anywhere in the 16 MiB table, so a row's lookups are all
// requested (prefetched) before the first is used.
void threshold_band(int first_row, int end_row, void* context) {
  const threshold_job& job = *static_cast<const threshold_job*>(context);
  const frame_context& ctx = *job.ctx;
  const unsigned char* const color_table = ctx.color_table;
  const int w = job.w;
  int strong_x[LARGEST_FRAME_SIZE];
  int strong_index[LARGEST_FRAME_SIZE];
  for (int y = first_row; y < end_row; ++y) {
    const int threshold = y < job.split_row ? job.upper_threshold : job.lower_threshold;
    const unsigned char* edges = ctx.row_of(ctx.edge_plane, y);
    const unsigned char* colours = ctx.rgb_row(y);
    unsigned char* lines = ctx.row_of(ctx.line_plane, y);
    // The colours of the strong pixels of a few rows ahead are on their way while this row is
    // scanned.
    if (y + ROWS_AHEAD < end_row) {
      const int ahead_y = y + ROWS_AHEAD;
      const unsigned char* ahead_edges = ctx.row_of(ctx.edge_plane, ahead_y);
      const char* ahead_colours = reinterpret_cast<const char*>(ctx.rgb_row(ahead_y));
      const __m128i ahead_above = _mm_set1_epi8(static_cast<char>((ahead_y < job.split_row ? job.upper_threshold : job.lower_threshold) + 1));
      for (int x = 0; x + 16 <= w; x += 16) {
        const __m128i e = load(ahead_edges + x);
        const int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(e, ahead_above), e));
        if (bits != 0) _mm_prefetch(ahead_colours + 3 * (x + __builtin_ctz(static_cast<unsigned>(bits))), _MM_HINT_T0);
        if (bits & 0x8000) _mm_prefetch(ahead_colours + 3 * (x + 15), _MM_HINT_T0);
      }
    }
    int strong = 0;
    auto note = [&](int x) {
      const unsigned char* c = colours + 3 * x;
      const int index = (c[0] << 16) | (c[1] << 8) | c[2];
      _mm_prefetch(reinterpret_cast<const char*>(color_table + index), _MM_HINT_T0);
      strong_x[strong] = x;
      strong_index[strong++] = index;
    };
    // e > threshold exactly when max(e, threshold + 1) == e (unsigned bytes, threshold 0..254).
    const __m128i above = _mm_set1_epi8(static_cast<char>(threshold + 1));
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      const __m128i e = load(edges + x);
      store(lines + x, _mm_setzero_si128());
      for (int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(e, above), e)); bits != 0; bits &= bits - 1)
        note(x + __builtin_ctz(static_cast<unsigned>(bits)));
    }
    for (; x < w; ++x) {
      lines[x] = 0;
      if (edges[x] > threshold) note(x);
    }
    for (int i = 0; i < strong; ++i) lines[strong_x[i]] = static_cast<unsigned char>((color_table[strong_index[i]] & 1) ^ 1);
  }
}

// The original rows y-1, y and y+1 of line_plane, each with a 0 in column -1 (outside the frame
// counts as 0), held in a ring by row number mod 3 while the rows above are rewritten.
constexpr int ROW_PAD = 16;
constexpr int ROW_BYTES = ROW_PAD + LARGEST_FRAME_SIZE + 32;

// Toggles the 16 centres from x on: a 0 with at most one 0 among its four diagonal neighbours
// becomes 1, a non-zero value with at least three becomes 0.
inline __m128i toggled(const unsigned char* up, const unsigned char* mid, const unsigned char* down, int x) {
  const __m128i zero = _mm_setzero_si128();
  // Each compare gives -1 for a 0 neighbour: the sum is minus the number of 0 neighbours.
  const __m128i zeros = _mm_add_epi8(_mm_add_epi8(_mm_cmpeq_epi8(load(up + x - 1), zero), _mm_cmpeq_epi8(load(up + x + 1), zero)),
                                     _mm_add_epi8(_mm_cmpeq_epi8(load(down + x - 1), zero), _mm_cmpeq_epi8(load(down + x + 1), zero)));
  const __m128i centre = load(mid + x);
  const __m128i centre_zero = _mm_cmpeq_epi8(centre, zero);
  const __m128i becomes_one = _mm_and_si128(centre_zero, _mm_cmpgt_epi8(zeros, _mm_set1_epi8(-2)));
  const __m128i becomes_zero = _mm_cmplt_epi8(zeros, _mm_set1_epi8(-2));  // a 0 centre stays 0 anyway
  return _mm_or_si128(_mm_andnot_si128(becomes_zero, centre), _mm_and_si128(becomes_one, _mm_set1_epi8(1)));
}

struct copy_job {
  const frame_context* ctx;
  int w;
};

// mask_plane := 1 where line_plane is non-zero, else 0, over whole rows: the clear of the
// mask's rows and the copy of the lines in one pass.
void clear_and_copy_band(int first_row, int end_row, void* context) {
  const copy_job& job = *static_cast<const copy_job*>(context);
  const frame_context& ctx = *job.ctx;
  const int w = job.w;
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  for (int y = first_row; y < end_row; ++y) {
    const unsigned char* lines = ctx.row_of(ctx.line_plane, y);
    unsigned char* mask = ctx.row_of(ctx.mask_plane, y);
    int x = 0;
    for (; x + 16 <= w; x += 16) store(mask + x, _mm_andnot_si128(_mm_cmpeq_epi8(load(lines + x), zero), one));
    for (; x < w; ++x) mask[x] = lines[x] != 0 ? 1 : 0;
    std::memset(mask + w, 0, static_cast<std::size_t>(ctx.stride - w));
  }
}

struct particle_job {
  const frame_context* ctx;
  int w;
  int h;
};

// Rows first_row..end_row-1 (centres: rows 0..h-2) decided on line_plane as it is and
// written to the same rows of fill_plane; line_plane is not written, so bands on other threads
// read it as it was.
void decide_particle_rows(int first_row, int end_row, void* context) {
  const particle_job& job = *static_cast<const particle_job*>(context);
  const frame_context& ctx = *job.ctx;
  const int w = job.w;
  // Zeros stay in column -1 and past the frame: outside counts as 0.
  alignas(16) unsigned char buffers[3][ROW_BYTES];
  alignas(16) unsigned char rewritten[ROW_BYTES];
  std::memset(buffers, 0, sizeof(buffers));
  unsigned char* up = buffers[0];
  unsigned char* mid = buffers[1];
  unsigned char* down = buffers[2];
  auto take = [&](unsigned char* into, int y) {
    std::memcpy(into + ROW_PAD, ctx.row_of(ctx.line_plane, y), static_cast<std::size_t>(w));
  };
  if (first_row > 0) take(up, first_row - 1);
  take(mid, first_row);
  for (int y = first_row; y < end_row; ++y) {
    take(down, y + 1);
    for (int x = 0; x < w - 1; x += 16)
      _mm_store_si128(reinterpret_cast<__m128i*>(rewritten + x), toggled(up + ROW_PAD, mid + ROW_PAD, down + ROW_PAD, x));
    std::memcpy(ctx.row_of(ctx.fill_plane, y), rewritten, static_cast<std::size_t>(w - 1));
    unsigned char* const oldest = up;
    up = mid;
    mid = down;
    down = oldest;
  }
}

void take_particle_rows(int first_row, int end_row, void* context) {
  const particle_job& job = *static_cast<const particle_job*>(context);
  const frame_context& ctx = *job.ctx;
  for (int y = first_row; y < end_row; ++y)
    std::memcpy(ctx.row_of(ctx.line_plane, y), ctx.row_of(ctx.fill_plane, y), static_cast<std::size_t>(job.w - 1));
}

}  // namespace

// Every decision is taken on the plane as it was. With a schedule the rows are decided in
// bands into fill_plane and copied back afterwards; on the calling thread the rows above the
// current one are already rewritten, so their originals are kept in a ring.
bool remove_isolated_particles_tuned(frame_context& ctx, int w, int h) {
  if (w < 2 || h < 2) return true;  // no centre
  if (w > LARGEST_FRAME_SIZE) return false;
  if (ctx.schedule != nullptr && ctx.split_in_place_stages) {
    particle_job job{&ctx, w, h};
    run_row_bands(ctx, h - 1, decide_particle_rows, &job);
    run_row_bands(ctx, h - 1, take_particle_rows, &job);
    return true;
  }
  alignas(16) unsigned char ring[3][ROW_BYTES];
  alignas(16) unsigned char outside[ROW_BYTES];
  alignas(16) unsigned char rewritten[ROW_BYTES];
  std::memset(ring, 0, sizeof(ring));
  std::memset(outside, 0, sizeof(outside));
  auto keep = [&](int y) {
    std::memcpy(ring[y % 3] + ROW_PAD, ctx.row_of(ctx.line_plane, y), static_cast<std::size_t>(w));
  };
  keep(0);
  for (int y = 0; y <= h - 2; ++y) {
    keep(y + 1);
    const unsigned char* up = (y > 0 ? ring[(y - 1) % 3] : outside) + ROW_PAD;
    const unsigned char* mid = ring[y % 3] + ROW_PAD;
    const unsigned char* down = ring[(y + 1) % 3] + ROW_PAD;
    for (int x = 0; x < w - 1; x += 16) _mm_store_si128(reinterpret_cast<__m128i*>(rewritten + x), toggled(up, mid, down, x));
    // Columns 0..w-2 are centres; column w-1 is not.
    std::memcpy(ctx.row_of(ctx.line_plane, y), rewritten, static_cast<std::size_t>(w - 1));
  }
  return true;
}

bool threshold_lines_tuned(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold, int split_row) {
  if (upper_threshold < 0 || upper_threshold > 254 || lower_threshold < 0 || lower_threshold > 254) return false;
  if (w > LARGEST_FRAME_SIZE) return false;
  threshold_job job{&ctx, w, upper_threshold, lower_threshold, split_row};
  run_row_bands(ctx, h, threshold_band, &job);
  return true;
}

bool clear_mask_and_copy_lines_tuned(frame_context& ctx, int w, int h) {
  copy_job job{&ctx, w};
  run_row_bands(ctx, h, clear_and_copy_band, &job);
  return true;
}

#else

bool threshold_lines_tuned(frame_context&, int, int, int, int, int) { return false; }
bool remove_isolated_particles_tuned(frame_context&, int, int) { return false; }
bool clear_mask_and_copy_lines_tuned(frame_context&, int, int) { return false; }

#endif
