#include "lines/line_detection_tuned.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lines/edge_map_tuned.h"
#include "pipeline/row_bands.h"

#if FM2_EDGE_MAP_SSE2

namespace {

// Rows of values keep column -1 (a copy of column 0) before column 0 and room after the frame
// for the steps of 32 that run past its last column.
constexpr int ROW_PAD = 8;
constexpr int ROW_VALUES = ROW_PAD + LARGEST_FRAME_SIZE + 40;

// Lightness and the chroma of the pixels' blocks of three consecutive rows, by row number mod 3,
// and the channels of the two rows of one block.
struct colour_rows {
  alignas(16) std::int16_t lightness[3][ROW_VALUES];
  alignas(16) std::int16_t blue[3][ROW_VALUES];
  alignas(16) std::int16_t red[3][ROW_VALUES];
  alignas(16) unsigned char channels[2][3][LARGEST_FRAME_SIZE + 48];
};

inline __m128i load(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Lightness (77 r + 150 g + 29 b) >> 6 of eight pixels, from their channel bytes widened to 16
// bits; the sum stays below 65536, so 16-bit wrapping products add up exactly.
inline __m128i lightness_of(__m128i b, __m128i g, __m128i r) {
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(77)), _mm_mullo_epi16(g, _mm_set1_epi16(150))),
                                    _mm_mullo_epi16(b, _mm_set1_epi16(29)));
  return _mm_srli_epi16(sum, 6);
}

// Chroma 4 c - L summed over horizontal pairs: four int32 lanes from eight pixels.
inline __m128i pair_sums(__m128i c, __m128i l) {
  return _mm_madd_epi16(_mm_sub_epi16(_mm_slli_epi16(c, 2), l), _mm_set1_epi16(1));
}

void load_row(const frame_context& ctx, colour_rows& rows, int y, int w, int h) {
  const int slot = y % 3;
  std::int16_t* lightness = rows.lightness[slot] + ROW_PAD;
  std::int16_t* blue = rows.blue[slot] + ROW_PAD;
  std::int16_t* red = rows.red[slot] + ROW_PAD;
  const int top = y & ~1, bottom = (y | 1) < h ? (y | 1) : top;
  unsigned char* channels[2][3];
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < 3; ++c) channels[k][c] = rows.channels[k][c];
  split_bgr_row(ctx.rgb_row(top), channels[0][0], channels[0][1], channels[0][2], w);
  if (bottom != top) split_bgr_row(ctx.rgb_row(bottom), channels[1][0], channels[1][1], channels[1][2], w);
  else
    for (int c = 0; c < 3; ++c) std::memcpy(channels[1][c], channels[0][c], static_cast<std::size_t>(w));
  // A block cut by the last column repeats it.
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < 3; ++c) channels[k][c][w] = channels[k][c][w - 1];
  const int own = y == top ? 0 : 1;
  const __m128i zero = _mm_setzero_si128();
  for (int x = 0; x < w; x += 8) {
    __m128i l[2], b[2], r[2];
    for (int k = 0; k < 2; ++k) {
      b[k] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(channels[k][0] + x)), zero);
      const __m128i g = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(channels[k][1] + x)), zero);
      r[k] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(channels[k][2] + x)), zero);
      l[k] = lightness_of(b[k], g, r[k]);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lightness + x), l[own]);
    // (sum of the block's four + 2) >> 2, then each block's value for both of its pixels.
    const __m128i two = _mm_set1_epi32(2);
    const __m128i blue_blocks = _mm_srai_epi32(
        _mm_add_epi32(_mm_add_epi32(pair_sums(b[0], l[0]), pair_sums(b[1], l[1])), two), 2);
    const __m128i red_blocks = _mm_srai_epi32(
        _mm_add_epi32(_mm_add_epi32(pair_sums(r[0], l[0]), pair_sums(r[1], l[1])), two), 2);
    // Each int32 lane (low half the value, high half its sign) becomes two int16 lanes holding
    // the value: the low half copied into the high half.
    const __m128i blue_pairs = _mm_or_si128(_mm_and_si128(blue_blocks, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(blue_blocks, 16));
    const __m128i red_pairs = _mm_or_si128(_mm_and_si128(red_blocks, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(red_blocks, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + x), blue_pairs);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(red + x), red_pairs);
  }
  lightness[-1] = lightness[0];
  blue[-1] = blue[0];
  red[-1] = red[0];
}

// Sobel gx² + gy² of eight pixels of one plane's three rows, as two vectors of four int32.
inline void sobel_squares(const std::int16_t* up, const std::int16_t* mid, const std::int16_t* down, int x, __m128i out[2]) {
  const __m128i ul = load(up + x - 1), uc = load(up + x), ur = load(up + x + 1);
  const __m128i ml = load(mid + x - 1), mr = load(mid + x + 1);
  const __m128i dl = load(down + x - 1), dc = load(down + x), dr = load(down + x + 1);
  const __m128i gx = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(ur, dr), _mm_slli_epi16(mr, 1)),
                                   _mm_add_epi16(_mm_add_epi16(ul, dl), _mm_slli_epi16(ml, 1)));
  const __m128i gy = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(dl, dr), _mm_slli_epi16(dc, 1)),
                                   _mm_add_epi16(_mm_add_epi16(ul, ur), _mm_slli_epi16(uc, 1)));
  const __m128i low = _mm_unpacklo_epi16(gx, gy), high = _mm_unpackhi_epi16(gx, gy);
  out[0] = _mm_madd_epi16(low, low);
  out[1] = _mm_madd_epi16(high, high);
}

// Four unsigned int32 lanes times a small factor, exactly (SSE2 has no 32-bit mullo).
inline __m128i times(__m128i v, __m128i factor) {
  const __m128i even = _mm_mul_epu32(v, factor);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), factor);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

struct strength_job {
  const frame_context* ctx;
  int w;
  int h;
  line_detection_tuning tuning;
};

void strength_band(int first_row, int end_row, void* context) {
  const strength_job& job = *static_cast<const strength_job*>(context);
  const frame_context& ctx = *job.ctx;
  const int w = job.w, h = job.h;
  const __m128i weight = _mm_set1_epi32(job.tuning.chroma_weight);
  const __m128 gain = _mm_set1_ps(job.tuning.gain);
  colour_rows rows;
  std::memset(&rows, 0, sizeof(rows));
  alignas(16) unsigned char strengths[LARGEST_FRAME_SIZE + 16];
  if (first_row > 0) load_row(ctx, rows, first_row - 1, w, h);
  load_row(ctx, rows, first_row, w, h);
  for (int y = first_row; y < end_row; ++y) {
    if (y + 1 < h) load_row(ctx, rows, y + 1, w, h);
    const int up = (y > 0 ? y - 1 : y) % 3, mid = y % 3, down = (y + 1 < h ? y + 1 : y) % 3;
    const std::int16_t* const planes[3][3] = {
        {rows.lightness[up] + ROW_PAD, rows.lightness[mid] + ROW_PAD, rows.lightness[down] + ROW_PAD},
        {rows.blue[up] + ROW_PAD, rows.blue[mid] + ROW_PAD, rows.blue[down] + ROW_PAD},
        {rows.red[up] + ROW_PAD, rows.red[mid] + ROW_PAD, rows.red[down] + ROW_PAD}};
    for (int x = 0; x < w - 1; x += 8) {
      __m128i l[2], b[2], r[2];
      sobel_squares(planes[0][0], planes[0][1], planes[0][2], x, l);
      sobel_squares(planes[1][0], planes[1][1], planes[1][2], x, b);
      sobel_squares(planes[2][0], planes[2][1], planes[2][2], x, r);
      __m128i strength[2];
      for (int k = 0; k < 2; ++k) {
        const __m128i chroma = _mm_srli_epi32(_mm_add_epi32(b[k], r[k]), 4);
        const __m128i sum = _mm_add_epi32(l[k], times(chroma, weight));
        const __m128 root = _mm_mul_ps(_mm_sqrt_ps(_mm_cvtepi32_ps(sum)), gain);
        strength[k] = _mm_cvttps_epi32(root);
      }
      const __m128i words = _mm_min_epi16(_mm_packs_epi32(strength[0], strength[1]), _mm_set1_epi16(255));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(strengths + x), _mm_packus_epi16(words, words));
    }
    strengths[w - 1] = strengths[w - 2];
    std::memcpy(ctx.row_of(ctx.edge_plane, y), strengths, static_cast<std::size_t>(w));
  }
}

}  // namespace

// All ones in the lanes whose byte is above threshold (-1..255).
inline __m128i above(__m128i bytes, int threshold) {
  if (threshold < 0) return _mm_set1_epi8(-1);
  const __m128i excess = _mm_subs_epu8(bytes, _mm_set1_epi8(static_cast<char>(threshold)));
  return _mm_xor_si128(_mm_cmpeq_epi8(excess, _mm_setzero_si128()), _mm_set1_epi8(-1));
}

void mark_row_tuned(const unsigned char* edges, unsigned char* marks, int w, int weak, int strong) {
  int x = 0;
  if (weak <= strong) {
    for (; x + 16 <= w; x += 16) {
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edges + x));
      // Weak lanes get 2, strong ones 2 + 1.
      const __m128i m = _mm_add_epi8(_mm_and_si128(above(e, weak), _mm_set1_epi8(2)),
                                     _mm_and_si128(above(e, strong), _mm_set1_epi8(1)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(marks + x), m);
    }
  }
  for (; x < w; ++x) marks[x] = static_cast<unsigned char>(edges[x] > strong ? 3 : (edges[x] > weak ? 2 : 0));
}

int first_strong_tuned(const unsigned char* marks, int from, int end) {
  int x = from;
  const __m128i strong = _mm_set1_epi8(3);
  for (; x + 16 <= end; x += 16) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(m, strong)) != 0) break;
  }
  for (; x < end; ++x)
    if (marks[x] == 3) return x;
  return end;
}

bool build_line_strength_tuned(frame_context& ctx, int w, int h, const line_detection_tuning& tuning) {
  if (w < 2 || h < 1 || w > LARGEST_FRAME_SIZE || h > LARGEST_FRAME_SIZE) return false;
  if (tuning.chroma_weight < 0 || tuning.chroma_weight > 32) return false;
  if (tuning.crests_across_gradient) return false;
  strength_job job{&ctx, w, h, tuning};
  run_row_bands(ctx, h, strength_band, &job);
  return true;
}

#else

bool build_line_strength_tuned(frame_context&, int, int, const line_detection_tuning&) { return false; }

void mark_row_tuned(const unsigned char* edges, unsigned char* marks, int w, int weak, int strong) {
  for (int x = 0; x < w; ++x) marks[x] = static_cast<unsigned char>(edges[x] > strong ? 3 : (edges[x] > weak ? 2 : 0));
}

int first_strong_tuned(const unsigned char* marks, int from, int end) {
  for (int x = from; x < end; ++x)
    if (marks[x] == 3) return x;
  return end;
}

#endif
