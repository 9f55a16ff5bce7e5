#include "lines/line_detection_tuned.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lines/edge_map_tuned.h"
#include "lines/line_crests.h"
#include "pipeline/row_bands.h"

#if FM2_EDGE_MAP_SSE2

namespace {

// Rows of values keep column -1 (a copy of column 0) before column 0 and room after the frame
// for the steps of 32 that run past its last column.
constexpr int ROW_PAD = 8;
constexpr int ROW_VALUES = ROW_PAD + LARGEST_FRAME_SIZE + 40;

// Lightness and the chroma of the pixels' blocks of four consecutive rows, by row number mod 4
// (a band's row needs the rows either side, and the rows come two at a time, a block's pair),
// and the channels of the two rows of one block.
constexpr int RING_ROWS = 4;
struct colour_rows {
  alignas(16) std::int16_t lightness[RING_ROWS][ROW_VALUES];
  alignas(16) std::int16_t blue[RING_ROWS][ROW_VALUES];
  alignas(16) std::int16_t red[RING_ROWS][ROW_VALUES];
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

// Rows top (even) and top + 1, where it lies inside the frame, into their slots: each row's
// lightness, and the chroma of their blocks, which the two rows share.
void load_block_rows(const frame_context& ctx, colour_rows& rows, int top, int w, int h) {
  const int bottom = top + 1 < h ? top + 1 : top;
  const int slots[2] = {top % RING_ROWS, bottom % RING_ROWS};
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
  std::int16_t* lightness[2] = {rows.lightness[slots[0]] + ROW_PAD, rows.lightness[slots[1]] + ROW_PAD};
  std::int16_t* blue[2] = {rows.blue[slots[0]] + ROW_PAD, rows.blue[slots[1]] + ROW_PAD};
  std::int16_t* red[2] = {rows.red[slots[0]] + ROW_PAD, rows.red[slots[1]] + ROW_PAD};
  const __m128i zero = _mm_setzero_si128();
  for (int x = 0; x < w; x += 8) {
    __m128i l[2], b[2], r[2];
    for (int k = 0; k < 2; ++k) {
      b[k] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(channels[k][0] + x)), zero);
      const __m128i g = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(channels[k][1] + x)), zero);
      r[k] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(channels[k][2] + x)), zero);
      l[k] = lightness_of(b[k], g, r[k]);
    }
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
    for (int k = 0; k < 2; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lightness[k] + x), l[k]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(blue[k] + x), blue_pairs);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(red[k] + x), red_pairs);
    }
  }
  for (int k = 0; k < 2; ++k) {
    lightness[k][-1] = lightness[k][0];
    blue[k][-1] = blue[k][0];
    red[k][-1] = red[k][0];
  }
}

// The rows of a band come in block pairs: next_top is the first pair not yet loaded.
inline void load_rows_through(const frame_context& ctx, colour_rows& rows, int& next_top, int row, int w, int h) {
  for (; next_top <= row; next_top += 2) load_block_rows(ctx, rows, next_top, w, h);
}

// The first block pair a band beginning at first_row loads: the one holding the row above it.
inline int first_top_of_band(int first_row) { return (first_row > 0 ? first_row - 1 : 0) & ~1; }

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

// Sobel gradients of eight pixels of one plane's three rows.
inline void sobel_gradients(const std::int16_t* up, const std::int16_t* mid, const std::int16_t* down, int x, __m128i& gx,
                            __m128i& gy) {
  const __m128i ul = load(up + x - 1), uc = load(up + x), ur = load(up + x + 1);
  const __m128i ml = load(mid + x - 1), mr = load(mid + x + 1);
  const __m128i dl = load(down + x - 1), dc = load(down + x), dr = load(down + x + 1);
  gx = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(ur, dr), _mm_slli_epi16(mr, 1)),
                     _mm_add_epi16(_mm_add_epi16(ul, dl), _mm_slli_epi16(ml, 1)));
  gy = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(dl, dr), _mm_slli_epi16(dc, 1)),
                     _mm_add_epi16(_mm_add_epi16(ul, ur), _mm_slli_epi16(uc, 1)));
}

inline __m128i absolute(__m128i v) {
  const __m128i sign = _mm_srai_epi32(v, 31);
  return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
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

// Eight int32 lanes (two vectors) to eight bytes, each clamped to 0..255.
inline void store_bytes(const __m128i lanes[2], unsigned char* out) {
  const __m128i words = _mm_min_epi16(_mm_packs_epi32(lanes[0], lanes[1]), _mm_set1_epi16(255));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

// The way that keeps crests: strengths 16 log2(sum) − offset into edge_work_plane and the
// gradient's direction into channel_plane. A chroma weight that is a power of two weighs by a
// shift, which gives the product's bits.
template <bool weight_by_shift>
void log_strength_rows(const strength_job& job, int first_row, int end_row) {
  const frame_context& ctx = *job.ctx;
  const int w = job.w, h = job.h;
  const __m128i weight = _mm_set1_epi32(job.tuning.chroma_weight);
  int weight_bits = 0;
  while ((2 << weight_bits) <= job.tuning.chroma_weight) ++weight_bits;
  const __m128i shift = _mm_cvtsi32_si128(weight_bits);
  auto weighed = [&](__m128i v) { return weight_by_shift ? _mm_sll_epi32(v, shift) : times(v, weight); };
  const __m128i offset = _mm_set1_epi32(job.tuning.log_offset);
  const __m128i zero = _mm_setzero_si128();
  colour_rows rows;
  std::memset(&rows, 0, sizeof(rows));
  alignas(16) unsigned char strengths[LARGEST_FRAME_SIZE + 16];
  alignas(16) unsigned char directions[LARGEST_FRAME_SIZE + 16];
  int next_top = first_top_of_band(first_row);
  for (int y = first_row; y < end_row; ++y) {
    load_rows_through(ctx, rows, next_top, y + 1 < h ? y + 1 : y, w, h);
    const int up = (y > 0 ? y - 1 : y) % RING_ROWS, mid = y % RING_ROWS, down = (y + 1 < h ? y + 1 : y) % RING_ROWS;
    const std::int16_t* const planes[3][3] = {
        {rows.lightness[up] + ROW_PAD, rows.lightness[mid] + ROW_PAD, rows.lightness[down] + ROW_PAD},
        {rows.blue[up] + ROW_PAD, rows.blue[mid] + ROW_PAD, rows.blue[down] + ROW_PAD},
        {rows.red[up] + ROW_PAD, rows.red[mid] + ROW_PAD, rows.red[down] + ROW_PAD}};
    for (int x = 0; x < w - 1; x += 8) {
      __m128i gx[3], gy[3];
      for (int c = 0; c < 3; ++c) sobel_gradients(planes[c][0], planes[c][1], planes[c][2], x, gx[c], gy[c]);
      const __m128i negative_gy = _mm_sub_epi16(zero, gy[0]);
      const __m128i pairs[2] = {_mm_unpacklo_epi16(gx[0], gy[0]), _mm_unpackhi_epi16(gx[0], gy[0])};
      const __m128i signed_pairs[2] = {_mm_unpacklo_epi16(gx[0], negative_gy), _mm_unpackhi_epi16(gx[0], negative_gy)};
      const __m128i swapped[2] = {_mm_unpacklo_epi16(gy[0], gx[0]), _mm_unpackhi_epi16(gy[0], gx[0])};
      // Both chroma planes in one multiply-add: blue's and red's gradient side by side.
      const __m128i chroma_x[2] = {_mm_unpacklo_epi16(gx[1], gx[2]), _mm_unpackhi_epi16(gx[1], gx[2])};
      const __m128i chroma_y[2] = {_mm_unpacklo_epi16(gy[1], gy[2]), _mm_unpackhi_epi16(gy[1], gy[2])};
      __m128i strength[2], direction[2];
      for (int k = 0; k < 2; ++k) {
        const __m128i x_squares = _mm_madd_epi16(chroma_x[k], chroma_x[k]);
        const __m128i y_squares = _mm_madd_epi16(chroma_y[k], chroma_y[k]);
        const __m128i products = _mm_madd_epi16(chroma_x[k], chroma_y[k]);
        const __m128i chroma = _mm_srli_epi32(_mm_add_epi32(x_squares, y_squares), 4);
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pairs[k], pairs[k]), weighed(chroma));
        const __m128i bits = _mm_castps_si128(_mm_cvtepi32_ps(sum));
        strength[k] = _mm_sub_epi32(_mm_srli_epi32(bits, 19), offset);
        const __m128i w_sum = _mm_add_epi32(_mm_madd_epi16(pairs[k], signed_pairs[k]),
                                            weighed(_mm_srai_epi32(_mm_sub_epi32(x_squares, y_squares), 4)));
        const __m128i s_sum = _mm_add_epi32(_mm_madd_epi16(pairs[k], swapped[k]),
                                            weighed(_mm_srai_epi32(_mm_slli_epi32(products, 1), 4)));
        const __m128i on_axis = _mm_xor_si128(_mm_cmpgt_epi32(absolute(s_sum), absolute(w_sum)), _mm_set1_epi32(-1));
        const __m128i axis = _mm_and_si128(_mm_cmpgt_epi32(zero, w_sum), _mm_set1_epi32(GRADIENT_ACROSS_ROWS));
        const __m128i diagonal = _mm_sub_epi32(_mm_set1_epi32(GRADIENT_RISING_DIAGONAL),
                                               _mm_and_si128(_mm_cmpgt_epi32(s_sum, zero), _mm_set1_epi32(2)));
        direction[k] = _mm_or_si128(_mm_and_si128(on_axis, axis), _mm_andnot_si128(on_axis, diagonal));
      }
      store_bytes(strength, strengths + x);
      store_bytes(direction, directions + x);
    }
    strengths[w - 1] = strengths[w - 2];
    directions[w - 1] = directions[w - 2];
    std::memcpy(ctx.row_of(ctx.edge_work_plane, y), strengths, static_cast<std::size_t>(w));
    std::memcpy(ctx.row_of(ctx.channel_plane, y), directions, static_cast<std::size_t>(w));
  }
}

void log_strength_band(int first_row, int end_row, void* context) {
  const strength_job& job = *static_cast<const strength_job*>(context);
  const int weight = job.tuning.chroma_weight;
  if (weight > 0 && (weight & (weight - 1)) == 0) log_strength_rows<true>(job, first_row, end_row);
  else log_strength_rows<false>(job, first_row, end_row);
}

struct crest_job {
  frame_context* ctx;
  int w;
  int h;
  line_detection_tuning tuning;
};

// Sixteen crests at a time where both neighbours lie inside the row; the plain path at its ends.
void crest_row_tuned(const frame_context& ctx, int y, int w, int h, const crest_levels& levels, unsigned char* out,
                     unsigned char* crossings, std::uint64_t* line_bits) {
  const unsigned char* directions = ctx.row_of(ctx.channel_plane, y);
  const unsigned char* up = ctx.row_of(ctx.edge_work_plane, y > 0 ? y - 1 : y);
  const unsigned char* mid = ctx.row_of(ctx.edge_work_plane, y);
  const unsigned char* down = ctx.row_of(ctx.edge_work_plane, y + 1 < h ? y + 1 : y);
  auto at = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto pick = [](__m128i d, __m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    const __m128i r0 = _mm_and_si128(_mm_cmpeq_epi8(d, _mm_setzero_si128()), v0);
    const __m128i r1 = _mm_and_si128(_mm_cmpeq_epi8(d, _mm_set1_epi8(1)), v1);
    const __m128i r2 = _mm_and_si128(_mm_cmpeq_epi8(d, _mm_set1_epi8(2)), v2);
    const __m128i r3 = _mm_and_si128(_mm_cmpeq_epi8(d, _mm_set1_epi8(3)), v3);
    return _mm_or_si128(_mm_or_si128(r0, r1), _mm_or_si128(r2, r3));
  };
  // s >= ahead and s >= behind (unsigned), not equal to both.
  auto crest_lanes = [](__m128i s, __m128i ahead, __m128i behind) {
    const __m128i at_least_ahead = _mm_cmpeq_epi8(_mm_max_epu8(s, ahead), s);
    const __m128i at_least_behind = _mm_cmpeq_epi8(_mm_max_epu8(s, behind), s);
    const __m128i level = _mm_and_si128(_mm_cmpeq_epi8(s, ahead), _mm_cmpeq_epi8(s, behind));
    return _mm_andnot_si128(level, _mm_and_si128(at_least_ahead, at_least_behind));
  };
  auto clamped = [](int v) { return _mm_set1_epi8(static_cast<char>(v < 0 ? 0 : (v > 255 ? 255 : v))); };
  // floor < s <= ceiling: s differs from min(s, floor) and equals min(s, ceiling).
  const __m128i floor = clamped(levels.crossing_floor), ceiling = clamped(levels.crossing_ceiling);
  const bool below_floor_possible = levels.crossing_floor >= 0;
  crest_span(ctx, y, w, h, levels, 0, 1, out, crossings);
  auto sixteen = [&](int x) {
    const __m128i d = _mm_and_si128(at(directions + x), _mm_set1_epi8(3));
    const __m128i s = at(mid + x);
    const __m128i east = at(mid + x + 1), west = at(mid + x - 1), south = at(down + x), north = at(up + x);
    const __m128i south_east = at(down + x + 1), north_west = at(up + x - 1);
    const __m128i north_east = at(up + x + 1), south_west = at(down + x - 1);
    const __m128i ahead = pick(d, east, south_east, south, north_east);
    const __m128i behind = pick(d, west, north_west, north, south_west);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(crest_lanes(s, ahead, behind), s));
    if (crossings == nullptr) return;
    __m128i in_band = _mm_cmpeq_epi8(_mm_min_epu8(s, ceiling), s);
    if (below_floor_possible) in_band = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_min_epu8(s, floor), s), in_band);
    // At right angles: direction d + 2 (mod 4).
    const __m128i across_ahead = pick(d, south, north_east, east, south_east);
    const __m128i across_behind = pick(d, north, south_west, west, north_west);
    const __m128i crossing = _mm_and_si128(in_band, crest_lanes(s, across_ahead, across_behind));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(crossings + x), _mm_and_si128(crossing, s));
  };
  int x = 1;
  for (; x + 16 <= w - 1; x += 16) sixteen(x);
  // The last columns but one as sixteen more, overlapping the ones before: the same bytes again.
  if (x < w - 1 && w - 17 >= 1) sixteen(w - 17), x = w - 1;
  crest_span(ctx, y, w, h, levels, x, w, out, crossings);
  // Sixteen bits at a time from the bytes above line_level; the row's bytes past w are not
  // looked at, so the last word gets its bits one by one.
  const int words = (w + 63) / 64;
  std::memset(line_bits, 0, sizeof(std::uint64_t) * words);
  const int line_level = levels.line_level;
  const __m128i level = clamped(line_level);
  int c = 0;
  for (; c + 16 <= w; c += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + c));
    // v > level: v differs from min(v, level).
    const __m128i not_above = _mm_cmpeq_epi8(_mm_min_epu8(v, level), v);
    const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(not_above)) & 0xFFFFu;
    line_bits[c / 64] |= static_cast<std::uint64_t>(mask) << (c % 64);
  }
  for (; c < w; ++c)
    if (out[c] > line_level) line_bits[c / 64] |= std::uint64_t{1} << (c % 64);
}

// All ones in the lanes whose bit of the sixteen is set, the lowest bit in the first lane.
inline __m128i lanes_of_bits(unsigned bits) {
  const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  __m128i v = _mm_cvtsi32_si128(static_cast<int>(bits));
  v = _mm_unpacklo_epi8(v, v);
  v = _mm_unpacklo_epi16(v, v);
  v = _mm_unpacklo_epi32(v, v);
  return _mm_cmpeq_epi8(_mm_and_si128(v, select), select);
}

// Bits x..x+15 of a row's words, all of them inside the row.
inline unsigned sixteen_bits_at(const std::uint64_t* bits, int x) {
  const int word = x / 64, shift = x % 64;
  std::uint64_t v = bits[word] >> shift;
  if (shift > 48) v |= bits[word + 1] << (64 - shift);
  return static_cast<unsigned>(v & 0xFFFFu);
}

void bytes_of_bits_tuned(const std::uint64_t* bits, int w, unsigned char* out) {
  const __m128i one = _mm_set1_epi8(1);
  int x = 0;
  for (; x + 16 <= w; x += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(lanes_of_bits(sixteen_bits_at(bits, x)), one));
  for (; x < w; ++x) out[x] = static_cast<unsigned char>(bits[x / 64] >> (x % 64) & 1);
}

// Sixteen columns at a time between the row's ends, which take the plain steps.
void keep_crest_row_tuned(const unsigned char* const crest_rows[3], const unsigned char* const* crossing_rows,
                          const unsigned char* strengths, const std::uint64_t* close, int w, unsigned char* out) {
  // The strongest of the 3 × 3 block around x in three rows.
  auto block_max = [w](const unsigned char* const rows[3], int x) {
    auto column = [&](int c) {
      const unsigned char a = rows[0][c] > rows[1][c] ? rows[0][c] : rows[1][c];
      return rows[2][c] > a ? rows[2][c] : a;
    };
    const unsigned char left = column(x > 0 ? x - 1 : x), right = column(x + 1 < w ? x + 1 : x), own = column(x);
    const unsigned char m = own > left ? own : left;
    return right > m ? right : m;
  };
  auto keep = [&](int x) {
    const unsigned char thin = block_max(crest_rows, x);
    const unsigned char s = strengths[x];
    const bool is_close = close == nullptr || (close[x / 64] >> (x % 64) & 1) != 0;
    const unsigned char crossing = is_close && crossing_rows != nullptr ? block_max(crossing_rows, x) : 0;
    out[x] = is_close ? (crossing > thin ? crossing : thin) : (s < thin ? thin : s);
  };
  auto at = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto block_lanes = [&](const unsigned char* const rows[3], int x) {
    auto column = [&](int c) { return _mm_max_epu8(_mm_max_epu8(at(rows[0] + c), at(rows[1] + c)), at(rows[2] + c)); };
    return _mm_max_epu8(_mm_max_epu8(column(x - 1), column(x)), column(x + 1));
  };
  auto sixteen = [&](int x) {
    const __m128i thin = block_lanes(crest_rows, x);
    if (close == nullptr) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), thin);
      return;
    }
    // Where close, thin (or a crossing); elsewhere the larger of thin and the strength.
    const unsigned bits = sixteen_bits_at(close, x);
    const __m128i near = lanes_of_bits(bits);
    __m128i kept = _mm_max_epu8(thin, _mm_andnot_si128(near, at(strengths + x)));
    if (crossing_rows != nullptr && bits != 0) kept = _mm_max_epu8(kept, _mm_and_si128(near, block_lanes(crossing_rows, x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), kept);
  };
  keep(0);
  int x = 1;
  for (; x + 16 <= w - 1; x += 16) sixteen(x);
  // The last columns but one as sixteen more, overlapping the ones before: the same bytes again.
  if (x < w - 1 && w - 17 >= 1) sixteen(w - 17), x = w - 1;
  for (; x < w; ++x) keep(x);
}

void crest_band(int first_row, int end_row, void* context) {
  const crest_job& job = *static_cast<const crest_job*>(context);
  constexpr crest_row_steps tuned_steps{crest_row_tuned, keep_crest_row_tuned, bytes_of_bits_tuned};
  keep_crests_across_gradient(*job.ctx, first_row, end_row, job.w, job.h, job.tuning, tuned_steps);
}

void zone_band(int first_row, int end_row, void* context) {
  const crest_job& job = *static_cast<const crest_job*>(context);
  mark_line_zones(*job.ctx, first_row, end_row, job.w);
}

void strength_band(int first_row, int end_row, void* context) {
  const strength_job& job = *static_cast<const strength_job*>(context);
  const frame_context& ctx = *job.ctx;
  const int w = job.w, h = job.h;
  const __m128i weight = _mm_set1_epi32(job.tuning.chroma_weight);
  const __m128 gain = _mm_set1_ps(job.tuning.gain);
  colour_rows rows;
  std::memset(&rows, 0, sizeof(rows));
  alignas(16) unsigned char strengths[LARGEST_FRAME_SIZE + 16];
  int next_top = first_top_of_band(first_row);
  for (int y = first_row; y < end_row; ++y) {
    load_rows_through(ctx, rows, next_top, y + 1 < h ? y + 1 : y, w, h);
    const int up = (y > 0 ? y - 1 : y) % RING_ROWS, mid = y % RING_ROWS, down = (y + 1 < h ? y + 1 : y) % RING_ROWS;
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

void weaken_in_zones_tuned(const unsigned char* edges, const unsigned char* zones, unsigned char* marks, int w,
                           int line_level) {
  const __m128i level = _mm_set1_epi8(static_cast<char>(line_level));
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edges + x));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zones + x));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + x));
    // In a zone, marked, and e <= level (e equals min(e, level)).
    const __m128i weaken = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(z, zero), _mm_cmpeq_epi8(m, zero)),
                                            _mm_cmpeq_epi8(_mm_min_epu8(e, level), e));
    const __m128i out = _mm_or_si128(_mm_and_si128(weaken, _mm_set1_epi8(2)), _mm_andnot_si128(weaken, m));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(marks + x), out);
  }
  for (; x < w; ++x)
    if (zones[x] != 0 && marks[x] != 0 && edges[x] <= line_level) marks[x] = 2;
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

void keep_joined_row_tuned(unsigned char* lines, int w) {
  const __m128i one = _mm_set1_epi8(1);
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lines + x), _mm_and_si128(_mm_cmpeq_epi8(m, one), one));
  }
  for (; x < w; ++x) lines[x] = lines[x] == 1 ? 1 : 0;
}

bool build_line_strength_tuned(frame_context& ctx, int w, int h, const line_detection_tuning& tuning) {
  if (w < 2 || h < 1 || w > LARGEST_FRAME_SIZE || h > LARGEST_FRAME_SIZE) return false;
  if (tuning.chroma_weight < 0 || tuning.chroma_weight > 32) return false;
  strength_job job{&ctx, w, h, tuning};
  if (!tuning.crests_across_gradient || tuning.log_offset <= 0) {
    if (tuning.crests_across_gradient) return false;
    run_row_bands(ctx, h, strength_band, &job);
    return true;
  }
  run_row_bands(ctx, h, log_strength_band, &job);
  crest_job crests{&ctx, w, h, tuning};
  run_row_bands(ctx, h, crest_band, &crests);
  run_row_bands(ctx, h, zone_band, &crests);
  return true;
}

#else

bool build_line_strength_tuned(frame_context&, int, int, const line_detection_tuning&) { return false; }

void weaken_in_zones_tuned(const unsigned char* edges, const unsigned char* zones, unsigned char* marks, int w,
                           int line_level) {
  for (int x = 0; x < w; ++x)
    if (zones[x] != 0 && marks[x] != 0 && edges[x] <= line_level) marks[x] = 2;
}

void mark_row_tuned(const unsigned char* edges, unsigned char* marks, int w, int weak, int strong) {
  for (int x = 0; x < w; ++x) marks[x] = static_cast<unsigned char>(edges[x] > strong ? 3 : (edges[x] > weak ? 2 : 0));
}

void keep_joined_row_tuned(unsigned char* lines, int w) {
  for (int x = 0; x < w; ++x) lines[x] = lines[x] == 1 ? 1 : 0;
}

int first_strong_tuned(const unsigned char* marks, int from, int end) {
  for (int x = from; x < end; ++x)
    if (marks[x] == 3) return x;
  return end;
}

#endif
