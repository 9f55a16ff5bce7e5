#include "lines/edge_map_tuned.h"

#include <cstddef>
#include <cstring>

#include "pipeline/row_bands.h"

#if FM2_EDGE_MAP_SSE2

namespace {

// A channel row keeps column -1 (a copy of column 0) just before column 0, and room after the
// frame for the 16-pixel steps that run past its last column.
constexpr int ROW_PAD = 16;
constexpr int ROW_BYTES = ROW_PAD + LARGEST_FRAME_SIZE + 48;

// Three consecutive rows of the frame split into channels, held in a ring by row number mod 3.
struct channel_rows {
  alignas(16) unsigned char bytes[3][3][ROW_BYTES];  // [row mod 3][channel b, g, r][column + ROW_PAD]

  unsigned char* row(int y, int channel) { return bytes[y % 3][channel] + ROW_PAD; }
};

// One riffle of 96 bytes held in six registers: the first 48 interleaved with the last 48.
inline void riffle(__m128i v[6]) {
  const __m128i n0 = _mm_unpacklo_epi8(v[0], v[3]), n1 = _mm_unpackhi_epi8(v[0], v[3]);
  const __m128i n2 = _mm_unpacklo_epi8(v[1], v[4]), n3 = _mm_unpackhi_epi8(v[1], v[4]);
  const __m128i n4 = _mm_unpacklo_epi8(v[2], v[5]), n5 = _mm_unpackhi_epi8(v[2], v[5]);
  v[0] = n0, v[1] = n1, v[2] = n2, v[3] = n3, v[4] = n4, v[5] = n5;
}

// The row of rgb_frame into the ring, with column -1 a copy of column 0.
void split_channels(const unsigned char* rgb, channel_rows& rows, int y, int w) {
  unsigned char* const out[3] = {rows.row(y, 0), rows.row(y, 1), rows.row(y, 2)};
  split_bgr_row(rgb, out[0], out[1], out[2], w);
  for (int c = 0; c < 3; ++c) out[c][-1] = out[c][0];
}

}  // namespace

// A riffle moves byte i of the 96 to position 2i mod 95, so five move byte 3p + c (pixel p,
// channel c) to 32·(3p + c) mod 95 = 32c + p: channel c lands in registers 2c and 2c + 1.
void split_bgr_row(const unsigned char* rgb, unsigned char* b, unsigned char* g, unsigned char* r, int w) {
  unsigned char* const out[3] = {b, g, r};
  for (int x = 0; x < w; x += 32) {
    const unsigned char* in = rgb + 3 * x;
    __m128i v[6];
    for (int k = 0; k < 6; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k));
    for (int round = 0; round < 5; ++round) riffle(v);
    for (int c = 0; c < 3; ++c) {
      _mm_store_si128(reinterpret_cast<__m128i*>(out[c] + x), v[2 * c]);
      _mm_store_si128(reinterpret_cast<__m128i*>(out[c] + x + 16), v[2 * c + 1]);
    }
  }
}

namespace {

inline __m128i load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The 16 pixels from x on of one channel's three rows, as the operators see them.
struct window16 {
  const unsigned char* up;
  const unsigned char* mid;
  const unsigned char* down;
};

inline __m128i widen_low(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i widen_high(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// Operator 0. Per channel: gx² + gy² of 16 pixels as four float vectors (exact integers).
struct sobel_operator {
  typedef __m128 response[4];

  static void half(__m128i ul, __m128i uc, __m128i ur, __m128i ml, __m128i mr, __m128i dl, __m128i dc, __m128i dr,
                   __m128* out) {
    const __m128i gx = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(ur, ul), _mm_sub_epi16(dr, dl)),
                                     _mm_slli_epi16(_mm_sub_epi16(mr, ml), 1));
    const __m128i gy = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(dl, dr), _mm_slli_epi16(dc, 1)),
                                     _mm_add_epi16(_mm_add_epi16(ul, ur), _mm_slli_epi16(uc, 1)));
    const __m128i low = _mm_unpacklo_epi16(gx, gy), high = _mm_unpackhi_epi16(gx, gy);
    out[0] = _mm_cvtepi32_ps(_mm_madd_epi16(low, low));
    out[1] = _mm_cvtepi32_ps(_mm_madd_epi16(high, high));
  }

  static void respond(const window16& w, int x, response& out) {
    const __m128i ul = load(w.up + x - 1), uc = load(w.up + x), ur = load(w.up + x + 1);
    const __m128i ml = load(w.mid + x - 1), mr = load(w.mid + x + 1);
    const __m128i dl = load(w.down + x - 1), dc = load(w.down + x), dr = load(w.down + x + 1);
    half(widen_low(ul), widen_low(uc), widen_low(ur), widen_low(ml), widen_low(mr), widen_low(dl), widen_low(dc),
         widen_low(dr), out);
    half(widen_high(ul), widen_high(uc), widen_high(ur), widen_high(ml), widen_high(mr), widen_high(dl),
         widen_high(dc), widen_high(dr), out + 2);
  }

  // The strength is non-decreasing in gx² + gy², so the strongest channel is the one with the
  // largest sum.
  static void keep_stronger(response& best, const response& other) {
    for (int k = 0; k < 4; ++k) best[k] = _mm_max_ps(best[k], other[k]);
  }

  static __m128i strength(const response& r) {
    const __m128i low = _mm_packs_epi32(sobel_strength_x4(r[0]), sobel_strength_x4(r[1]));
    const __m128i high = _mm_packs_epi32(sobel_strength_x4(r[2]), sobel_strength_x4(r[3]));
    return _mm_packus_epi16(low, high);
  }
};

// Operator 1. Each mask weighs five consecutive ring neighbours +1 and the other three -1, so
// the best mask is the one whose three -1 neighbours sum least: m = ring - 2·(least three) - 2·C.
struct compass_operator {
  typedef __m128i response[2];  // m of pixels 0..7 and 8..15, int16

  static __m128i half(const __m128i ring[8], __m128i c) {
    __m128i pair[8];
    for (int k = 0; k < 8; ++k) pair[k] = _mm_add_epi16(ring[k], ring[(k + 1) & 7]);
    __m128i least = _mm_add_epi16(pair[0], ring[2]);
    for (int k = 1; k < 8; ++k) least = _mm_min_epi16(least, _mm_add_epi16(pair[k], ring[(k + 2) & 7]));
    const __m128i total = _mm_add_epi16(_mm_add_epi16(pair[0], pair[2]), _mm_add_epi16(pair[4], pair[6]));
    return _mm_sub_epi16(total, _mm_slli_epi16(_mm_add_epi16(least, c), 1));
  }

  static void respond(const window16& w, int x, response& out) {
    // Ring order NW, N, NE, E, SE, S, SW, W.
    const __m128i ring_bytes[8] = {load(w.up + x - 1),   load(w.up + x),       load(w.up + x + 1),
                                   load(w.mid + x + 1),  load(w.down + x + 1), load(w.down + x),
                                   load(w.down + x - 1), load(w.mid + x - 1)};
    const __m128i c = load(w.mid + x);
    __m128i ring[8];
    for (int k = 0; k < 8; ++k) ring[k] = widen_low(ring_bytes[k]);
    out[0] = half(ring, widen_low(c));
    for (int k = 0; k < 8; ++k) ring[k] = widen_high(ring_bytes[k]);
    out[1] = half(ring, widen_high(c));
  }

  static void keep_stronger(response& best, const response& other) {
    best[0] = _mm_max_epi16(best[0], other[0]);
    best[1] = _mm_max_epi16(best[1], other[1]);
  }

  static __m128i strength(const response& r) {
    return _mm_packus_epi16(compass_strength_x8(r[0]), compass_strength_x8(r[1]));
  }
};

// Operator 2: the largest of |C - E|, |C - S|, |C - SE|, times 4, limited to 255.
struct forward_diff_operator {
  typedef __m128i response[1];

  static __m128i difference(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

  static void respond(const window16& w, int x, response& out) {
    const __m128i c = load(w.mid + x);
    out[0] = _mm_max_epu8(_mm_max_epu8(difference(c, load(w.mid + x + 1)), difference(c, load(w.down + x))),
                          difference(c, load(w.down + x + 1)));
  }

  static void keep_stronger(response& best, const response& other) { best[0] = _mm_max_epu8(best[0], other[0]); }

  static __m128i strength(const response& r) {
    const __m128i twice = _mm_adds_epu8(r[0], r[0]);
    return _mm_adds_epu8(twice, twice);
  }
};

struct edge_job {
  const frame_context* ctx;
  int w;
  int h;
  int edge_type;
};

// Rows first_row..end_row-1 of edge_plane, and of channel_plane (the red channel) and
// edge_work_plane (the red channel's strength) as the plain path leaves them.
template <typename Operator>
void edge_rows(const edge_job& job, int first_row, int end_row) {
  const frame_context& ctx = *job.ctx;
  const int w = job.w, h = job.h;
  channel_rows rows;
  std::memset(&rows, 0, sizeof(rows));
  alignas(16) unsigned char strongest[ROW_BYTES];
  alignas(16) unsigned char red_strength[ROW_BYTES];
  auto split = [&](int y) { split_channels(ctx.rgb_row(y), rows, y, w); };

  if (first_row > 0) split(first_row - 1);
  split(first_row);
  for (int y = first_row; y < end_row; ++y) {
    if (y + 1 < h) split(y + 1);
    const int up = y > 0 ? y - 1 : y;
    const int down = y + 1 < h ? y + 1 : y;
    window16 windows[3];
    for (int c = 0; c < 3; ++c) windows[c] = window16{rows.row(up, c), rows.row(y, c), rows.row(down, c)};

    // Columns 0..w-2 from their neighbourhood; column w-1 repeats column w-2.
    for (int x = 0; x < w - 1; x += 16) {
      typename Operator::response best, green, red;
      Operator::respond(windows[0], x, best);
      Operator::respond(windows[1], x, green);
      Operator::respond(windows[2], x, red);
      Operator::keep_stronger(best, green);
      Operator::keep_stronger(best, red);
      _mm_store_si128(reinterpret_cast<__m128i*>(strongest + x), Operator::strength(best));
      _mm_store_si128(reinterpret_cast<__m128i*>(red_strength + x), Operator::strength(red));
    }
    strongest[w - 1] = strongest[w - 2];
    red_strength[w - 1] = red_strength[w - 2];

    std::memcpy(ctx.row_of(ctx.edge_plane, y), strongest, static_cast<std::size_t>(w));
    std::memcpy(ctx.row_of(ctx.edge_work_plane, y), red_strength, static_cast<std::size_t>(w));
    std::memcpy(ctx.row_of(ctx.channel_plane, y), rows.row(y, 2), static_cast<std::size_t>(w));
  }
}

void edge_band(int first_row, int end_row, void* context) {
  const edge_job& job = *static_cast<const edge_job*>(context);
  if (job.edge_type == 0) edge_rows<sobel_operator>(job, first_row, end_row);
  else if (job.edge_type == 1) edge_rows<compass_operator>(job, first_row, end_row);
  else edge_rows<forward_diff_operator>(job, first_row, end_row);
}

}  // namespace

bool build_edge_map_tuned(frame_context& ctx, int w, int h, int edge_type) {
  if (w < 2 || h < 1 || w > LARGEST_FRAME_SIZE || h > LARGEST_FRAME_SIZE) return false;
  edge_job job{&ctx, w, h, edge_type};
  run_row_bands(ctx, h, edge_band, &job);
  return true;
}

#else

bool build_edge_map_tuned(frame_context&, int, int, int) { return false; }

#endif
