#include "pipeline/composition_tuned.h"

#include <cstddef>

#include "pipeline/composition.h"
#include "pipeline/row_bands.h"
#include "plugin/work_buffers.h"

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
  FILTER_PROC_INFO* fpip;
  int mask_type;
  PIXEL_YC filled;
  PIXEL_YC unfilled;
  PIXEL_YC white;
};

PIXEL_YC* frame_row(const FILTER_PROC_INFO* fpip, int y) {
  return fpip->ycp_edit + static_cast<std::ptrdiff_t>(y) * fpip->max_w;
}

const unsigned char* mask_row(int y) { return mask_plane + static_cast<std::ptrdiff_t>(y) * PLANE_STRIDE; }

// Bit k set where mask byte x + k equals value.
inline int matches(const unsigned char* mask, int x, unsigned char value) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value))));
}

// Mask type 1 (and any other but 2 and 3): the filled pixels in the first mask colour. A run of
// 16 filled pixels is written whole; fills cover large areas, so most runs are all or nothing.
void paint_filled_band(int first_row, int end_row, void* context) {
  const compose_job& job = *static_cast<const compose_job*>(context);
  const colour_run run(job.filled);
  const int w = job.fpip->w;
  for (int y = first_row; y < end_row; ++y) {
    PIXEL_YC* row = frame_row(job.fpip, y);
    const unsigned char* mask = mask_row(y);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      int bits = matches(mask, x, MASK_FILLED);
      if (bits == 0xFFFF) {
        run.store(row + x);
        continue;
      }
      for (; bits != 0; bits &= bits - 1) row[x + __builtin_ctz(static_cast<unsigned>(bits))] = job.filled;
    }
    for (; x < w; ++x)
      if (mask[x] == MASK_FILLED) row[x] = job.filled;
  }
}

// Mask type 2: every pixel that is not filled in the second mask colour.
void paint_unfilled_band(int first_row, int end_row, void* context) {
  const compose_job& job = *static_cast<const compose_job*>(context);
  const colour_run run(job.unfilled);
  const int w = job.fpip->w;
  for (int y = first_row; y < end_row; ++y) {
    PIXEL_YC* row = frame_row(job.fpip, y);
    const unsigned char* mask = mask_row(y);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      int bits = ~matches(mask, x, MASK_FILLED) & 0xFFFF;
      if (bits == 0xFFFF) {
        run.store(row + x);
        continue;
      }
      for (; bits != 0; bits &= bits - 1) row[x + __builtin_ctz(static_cast<unsigned>(bits))] = job.unfilled;
    }
    for (; x < w; ++x)
      if (mask[x] != MASK_FILLED) row[x] = job.unfilled;
  }
}

// Mask type 3: every pixel in one of the two mask colours.
void paint_matte_band(int first_row, int end_row, void* context) {
  const compose_job& job = *static_cast<const compose_job*>(context);
  const colour_run filled_run(job.filled), unfilled_run(job.unfilled);
  const int w = job.fpip->w;
  for (int y = first_row; y < end_row; ++y) {
    PIXEL_YC* row = frame_row(job.fpip, y);
    const unsigned char* mask = mask_row(y);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      const int bits = matches(mask, x, MASK_FILLED);
      if (bits == 0xFFFF) {
        filled_run.store(row + x);
      } else if (bits == 0) {
        unfilled_run.store(row + x);
      } else {
        for (int k = 0; k < 16; ++k) row[x + k] = (bits >> k) & 1 ? job.filled : job.unfilled;
      }
    }
    for (; x < w; ++x) row[x] = mask[x] == MASK_FILLED ? job.filled : job.unfilled;
  }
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

// The contour-line view: line pixels halfway to white.
void lighten_lines_band(int first_row, int end_row, void* context) {
  const compose_job& job = *static_cast<const compose_job*>(context);
  const int w = job.fpip->w;
  for (int y = first_row; y < end_row; ++y) {
    // Line pixels are scattered over the frame, which is far larger than the caches: the
    // pixels of a few rows ahead are requested while this row is done.
    if (y + ROWS_AHEAD < end_row) {
      const char* ahead = reinterpret_cast<const char*>(frame_row(job.fpip, y + ROWS_AHEAD));
      const unsigned char* ahead_mask = mask_row(y + ROWS_AHEAD);
      for (int x = 0; x + 16 <= w; x += 16) {
        const int bits = matches(ahead_mask, x, MASK_LINE);
        if (bits == 0) continue;
        const int first = x + __builtin_ctz(static_cast<unsigned>(bits));
        const int last = x + 31 - __builtin_clz(static_cast<unsigned>(bits));
        for (int at = first * 6; at < last * 6 + 6; at += 64) _mm_prefetch(ahead + at, _MM_HINT_T0);
        _mm_prefetch(ahead + last * 6 + 5, _MM_HINT_T0);
      }
    }
    PIXEL_YC* row = frame_row(job.fpip, y);
    const unsigned char* mask = mask_row(y);
    int x = 0;
    for (; x + 16 <= w; x += 16)
      for (int bits = matches(mask, x, MASK_LINE); bits != 0; bits &= bits - 1)
        lighten(row[x + __builtin_ctz(static_cast<unsigned>(bits))], job.white);
    for (; x < w; ++x)
      if (mask[x] == MASK_LINE) lighten(row[x], job.white);
  }
}

}  // namespace

bool compose_output_tuned(int mask_type, FILTER_PROC_INFO* fpip) {
  compose_job job{fpip, mask_type, mask_yc1, mask_yc2, white_yc};
  row_band_body body = paint_filled_band;
  if (mask_type == 2) body = paint_unfilled_band;
  if (mask_type == 3) body = paint_matte_band;
  run_row_bands(fpip->h, body, &job);
  return true;
}

bool lighten_contour_lines_tuned(FILTER_PROC_INFO* fpip) {
  compose_job job{fpip, 0, mask_yc1, mask_yc2, white_yc};
  run_row_bands(fpip->h, lighten_lines_band, &job);
  return true;
}

#else

bool compose_output_tuned(int, FILTER_PROC_INFO*) { return false; }
bool lighten_contour_lines_tuned(FILTER_PROC_INFO*) { return false; }

#endif
