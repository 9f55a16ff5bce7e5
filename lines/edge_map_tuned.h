// The SSE2 edge map: one pass over rgb_frame that splits the channels row by row, runs the
// operator on all three and keeps the strongest, with rows split across the host's threads.
// Gives the same bytes in edge_plane, channel_plane and edge_work_plane as the plain path.
#pragma once

#include "pipeline/frame_context.h"

#if defined(__SSE2__)
#define FM2_EDGE_MAP_SSE2 1
#include <emmintrin.h>

// Strength of four Sobel sums of squares s = gx² + gy² (0 .. 2 × 1020², held exactly as
// floats) as int32 lanes: ⌊√s × 1.41⌋ as the plain path computes it in double, not yet
// limited to 255. Single precision gives the same value for every s of the range but one:
// at 21345 (which no gx² + gy² reaches, as 3 divides it an odd number of times) it gives 206
// where double gives 205, and that lane is put right.
inline __m128i sobel_strength_x4(__m128 sum_of_squares) {
  const __m128 root = _mm_sqrt_ps(sum_of_squares);
  const __m128i strength = _mm_cvttps_epi32(_mm_mul_ps(root, _mm_set1_ps(1.41f)));
  const __m128 one_too_many = _mm_cmpeq_ps(sum_of_squares, _mm_set1_ps(21345.0f));  // all ones: -1
  return _mm_add_epi32(strength, _mm_castps_si128(one_too_many));
}

// Strength of eight compass responses m (int16 lanes, any value an 8-bit neighbourhood gives)
// as int16 lanes 0..255: 0 for m <= 0, else ⌊m × 1.41⌋ limited to 255. From m = 181 on the
// value is 255; below, ⌊141 m / 100⌋ equals the double product, and t / 100 for t <= 25521
// is (t × 41944) >> 22.
inline __m128i compass_strength_x8(__m128i m) {
  const __m128i limited = _mm_min_epi16(_mm_max_epi16(m, _mm_setzero_si128()), _mm_set1_epi16(181));
  const __m128i scaled = _mm_mullo_epi16(limited, _mm_set1_epi16(141));
  return _mm_srli_epi16(_mm_mulhi_epu16(scaled, _mm_set1_epi16(static_cast<short>(41944))), 6);
}
#endif

#if FM2_EDGE_MAP_SSE2
// Splits the first w pixels of an rgb_frame row (b, g, r bytes, readable 96 bytes a step) into
// its three channel rows, 32 pixels a step: each output row needs room up to w rounded up to 32
// and must be 16-byte aligned.
void split_bgr_row(const unsigned char* rgb, unsigned char* b, unsigned char* g, unsigned char* r, int w);
#endif

// The SSE2 path of build_edge_map; false (nothing done) where it does not apply: no SSE2, or a
// frame narrower than two columns.
bool build_edge_map_tuned(frame_context& ctx, int w, int h, int edge_type);
