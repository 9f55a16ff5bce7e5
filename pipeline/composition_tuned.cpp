#include "pipeline/composition_tuned.h"

#include <cstddef>

#include "pipeline/composition.h"
#include "pipeline/row_bands.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

constexpr unsigned char MASK_LINE = 1;
constexpr unsigned char MASK_FILLED = 2;
constexpr int ROWS_AHEAD = 3;

// 16 copies of one PIXEL_YC: 96 bytes in six registers.
struct colour_run {
  __m128i bytes[6];

  explicit colour_run(PIXEL_YC colour) {
    alignas(16) PIXEL_YC pixels[16];
    for (PIXEL_YC& p : pixels) p = colour;
    for (int k = 0; k < 6; ++k) bytes[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(pixels) + k);
  }

  void store(PIXEL_YC* to) const {
    for (int k = 0; k < 6; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(to) + k, bytes[k]);
  }
};

struct compose_job {
  const frame_context* ctx;
  frame_pixels<PIXEL_YC> frame;
  bool lighten_lines;
  PIXEL_YC filled;
  PIXEL_YC unfilled;
  PIXEL_YC white;
};


// Bit k set where mask byte x + k equals value.
inline int matches(const unsigned char* mask, int x, unsigned char value) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value))));
}

inline short halfway(short component, short white_component) {
  // int division truncates toward zero: -3 with 0 gives -1.
  return static_cast<short>((static_cast<int>(component) + static_cast<int>(white_component)) / 2);
}

inline void lighten(PIXEL_YC& pixel, const PIXEL_YC& white) {
  pixel.y = halfway(pixel.y, white.y);
  pixel.cb = halfway(pixel.cb, white.cb);
  pixel.cr = halfway(pixel.cr, white.cr);
}

// The pixels of mask type 1 (and any type but 2 and 3): the filled ones in the first mask
// colour. A run of 16 filled pixels is written whole; fills cover large areas, so most runs are
// all or nothing.
struct paint_filled {
  static void block(PIXEL_YC* row, int x, int filled_bits, const compose_job& job, const colour_run& filled,
                    const colour_run&) {
    if (filled_bits == 0xFFFF) {
      filled.store(row + x);
      return;
    }
    for (int bits = filled_bits; bits != 0; bits &= bits - 1)
      row[x + __builtin_ctz(static_cast<unsigned>(bits))] = job.filled;
  }
  static void pixel(PIXEL_YC& p, bool is_filled, const compose_job& job) {
    if (is_filled) p = job.filled;
  }
};

// Mask type 2: every pixel that is not filled in the second mask colour.
struct paint_unfilled {
  static void block(PIXEL_YC* row, int x, int filled_bits, const compose_job& job, const colour_run&,
                    const colour_run& unfilled) {
    if (filled_bits == 0) {
      unfilled.store(row + x);
      return;
    }
    for (int bits = ~filled_bits & 0xFFFF; bits != 0; bits &= bits - 1)
      row[x + __builtin_ctz(static_cast<unsigned>(bits))] = job.unfilled;
  }
  static void pixel(PIXEL_YC& p, bool is_filled, const compose_job& job) {
    if (!is_filled) p = job.unfilled;
  }
};

// Mask type 3: every pixel in one of the two mask colours.
struct paint_matte {
  static void block(PIXEL_YC* row, int x, int filled_bits, const compose_job& job, const colour_run& filled,
                    const colour_run& unfilled) {
    if (filled_bits == 0xFFFF) {
      filled.store(row + x);
    } else if (filled_bits == 0) {
      unfilled.store(row + x);
    } else {
      for (int k = 0; k < 16; ++k) row[x + k] = (filled_bits >> k) & 1 ? job.filled : job.unfilled;
    }
  }
  static void pixel(PIXEL_YC& p, bool is_filled, const compose_job& job) { p = is_filled ? job.filled : job.unfilled; }
};

// The mask into the frame, and with the contour-line view the line pixels halfway to white
// after their mask colour, in one pass over each row.
template <typename Paint>
void compose_band(int first_row, int end_row, void* context) {
  const compose_job& job = *static_cast<const compose_job*>(context);
  const colour_run filled(job.filled), unfilled(job.unfilled);
  const frame_context& ctx = *job.ctx;
  const int w = job.frame.w;
  for (int y = first_row; y < end_row; ++y) {
    // Line pixels are scattered over the frame, which is far larger than the caches: the
    // pixels of a few rows ahead are requested while this row is done.
    if (job.lighten_lines && y + ROWS_AHEAD < end_row) {
      const char* ahead = reinterpret_cast<const char*>(job.frame.row(y + ROWS_AHEAD));
      const unsigned char* ahead_mask = ctx.row_of(ctx.mask_plane, y + ROWS_AHEAD);
      for (int x = 0; x + 16 <= w; x += 16) {
        const int bits = matches(ahead_mask, x, MASK_LINE);
        if (bits == 0) continue;
        const int first = x + __builtin_ctz(static_cast<unsigned>(bits));
        const int last = x + 31 - __builtin_clz(static_cast<unsigned>(bits));
        for (int at = first * 6; at < last * 6 + 6; at += 64) _mm_prefetch(ahead + at, _MM_HINT_T0);
        _mm_prefetch(ahead + last * 6 + 5, _MM_HINT_T0);
      }
    }
    PIXEL_YC* row = job.frame.row(y);
    const unsigned char* mask = ctx.row_of(ctx.mask_plane, y);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      Paint::block(row, x, matches(mask, x, MASK_FILLED), job, filled, unfilled);
      if (!job.lighten_lines) continue;
      for (int bits = matches(mask, x, MASK_LINE); bits != 0; bits &= bits - 1)
        lighten(row[x + __builtin_ctz(static_cast<unsigned>(bits))], job.white);
    }
    for (; x < w; ++x) {
      Paint::pixel(row[x], mask[x] == MASK_FILLED, job);
      if (job.lighten_lines && mask[x] == MASK_LINE) lighten(row[x], job.white);
    }
  }
}

}  // namespace

bool compose_output_tuned(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame, int mask_type,
                          bool lighten_lines, const output_colours<PIXEL_YC>& colours) {
  compose_job job{&ctx, frame, lighten_lines, colours.filled, colours.unfilled, colours.white};
  row_band_body body = compose_band<paint_filled>;
  if (mask_type == 2) body = compose_band<paint_unfilled>;
  if (mask_type == 3) body = compose_band<paint_matte>;
  run_row_bands(ctx, frame.h, body, &job);
  return true;
}

#else

bool compose_output_tuned(const frame_context&, const frame_pixels<PIXEL_YC>&, int, bool,
                          const output_colours<PIXEL_YC>&) {
  return false;
}

#endif
