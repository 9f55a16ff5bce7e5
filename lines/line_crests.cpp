#include "lines/line_crests.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int WORD_BITS = 64;
constexpr int ROW_WORDS = (LARGEST_FRAME_SIZE + WORD_BITS - 1) / WORD_BITS;
// Rows of line-crest bits held: the zone's reach either side of one row.
constexpr int BIT_ROWS = 2 * LARGEST_LINE_ZONE_REACH + 1;

}  // namespace

namespace {

// v is a crest between ahead and behind: at least both, above one of them.
inline bool crest_between(int v, int ahead, int behind) { return v >= ahead && v >= behind && (v > ahead || v > behind); }

}  // namespace

void crest_span(const frame_context& ctx, int y, int w, int h, const crest_levels& levels, int from, int end,
                unsigned char* out, unsigned char* crossings) {
  const unsigned char* directions = ctx.row_of(ctx.channel_plane, y);
  const unsigned char* up = ctx.row_of(ctx.edge_work_plane, y > 0 ? y - 1 : y);
  const unsigned char* mid = ctx.row_of(ctx.edge_work_plane, y);
  const unsigned char* down = ctx.row_of(ctx.edge_work_plane, y + 1 < h ? y + 1 : y);
  // The neighbours of x along direction d: ahead (towards +x, or +y for d across rows) and behind.
  auto along = [&](int d, int x, int& ahead, int& behind) {
    const int dx = d == GRADIENT_ACROSS_ROWS ? 0 : 1;
    const unsigned char* ahead_row = d == GRADIENT_ACROSS_COLUMNS ? mid : (d == GRADIENT_RISING_DIAGONAL ? up : down);
    const unsigned char* behind_row = d == GRADIENT_ACROSS_COLUMNS ? mid : (d == GRADIENT_RISING_DIAGONAL ? down : up);
    ahead = x + dx < w ? ahead_row[x + dx] : 0;
    behind = x - dx >= 0 ? behind_row[x - dx] : 0;
  };
  for (int x = from; x < end; ++x) {
    const int d = directions[x] & 3;
    int ahead, behind;
    along(d, x, ahead, behind);
    // A run of equal strengths across the gradient (a crisp line two pixels wide gives one)
    // keeps both its ends: the line is found at both its flanks.
    const int v = mid[x];
    out[x] = crest_between(v, ahead, behind) ? static_cast<unsigned char>(v) : 0;
    if (crossings == nullptr) continue;
    along((d + 2) & 3, x, ahead, behind);
    const bool in_band = v > levels.crossing_floor && v <= levels.crossing_ceiling;
    crossings[x] = in_band && crest_between(v, ahead, behind) ? static_cast<unsigned char>(v) : 0;
  }
}

void crest_row_plain(const frame_context& ctx, int y, int w, int h, const crest_levels& levels, unsigned char* out,
                     unsigned char* crossings, std::uint64_t* line_bits) {
  crest_span(ctx, y, w, h, levels, 0, w, out, crossings);
  std::memset(line_bits, 0, sizeof(std::uint64_t) * ((w + 63) / 64));
  for (int x = 0; x < w; ++x)
    if (out[x] > levels.line_level) line_bits[x / 64] |= std::uint64_t{1} << (x % 64);
}

namespace {

// in shifted by k columns, either way, ORed into out; bits beyond the row's words are 0.
void or_shifted(const std::uint64_t* in, int words, int k, std::uint64_t* out) {
  for (int i = 0; i < words; ++i) {
    const std::uint64_t left = (in[i] >> k) | (i + 1 < words ? in[i + 1] << (WORD_BITS - k) : 0);
    const std::uint64_t right = (in[i] << k) | (i > 0 ? in[i - 1] >> (WORD_BITS - k) : 0);
    out[i] = in[i] | left | right;
  }
}

// Each bit set where a bit lies within reach columns of it: the reach grown 1, 3, 7, 15 by
// doubling, then by single columns to the rest.
void widen_bits(const std::uint64_t* in, int words, int reach, std::uint64_t* out) {
  std::uint64_t work[ROW_WORDS];
  std::memcpy(out, in, sizeof(std::uint64_t) * words);
  int grown = 0;
  while (grown < reach) {
    const int k = 2 * grown + 1 <= reach ? grown + 1 : 1;
    std::memcpy(work, out, sizeof(std::uint64_t) * words);
    or_shifted(work, words, k, out);
    grown += k;
  }
}

// The eight bytes (0 or 1) of each byte of bits, lowest bit first.
struct byte_spread_table {
  std::uint64_t spread[256];
  constexpr byte_spread_table() : spread() {
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b)
        if ((v >> b & 1) != 0) spread[v] |= std::uint64_t{1} << (8 * b);
  }
};
constexpr byte_spread_table BYTE_SPREAD{};

}  // namespace

// Most words are 0.
void bytes_of_bits_plain(const std::uint64_t* bits, int w, unsigned char* out) {
  std::memset(out, 0, static_cast<std::size_t>(w));
  for (int i = 0; i * WORD_BITS < w; ++i) {
    if (bits[i] == 0) continue;
    for (int b = 0; b < 8 && i * WORD_BITS + 8 * b < w; ++b) {
      const int x = i * WORD_BITS + 8 * b;
      // Little-endian bytes; bits past column w-1 are 0, but the bytes stop at w.
      const std::uint64_t spread = BYTE_SPREAD.spread[(bits[i] >> (8 * b)) & 0xFF];
      unsigned char bytes[8];
      for (int j = 0; j < 8; ++j) bytes[j] = static_cast<unsigned char>(spread >> (8 * j));
      std::memcpy(out + x, bytes, static_cast<std::size_t>(x + 8 <= w ? 8 : w - x));
    }
  }
}

namespace {

// The strongest of each column of three rows.
void strongest_of_rows(const unsigned char* const rows[3], int w, unsigned char* out) {
  std::memset(out, 0, static_cast<std::size_t>(w));
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < w; ++x) out[x] = rows[row][x] > out[x] ? rows[row][x] : out[x];
}

// The strongest of columns x-1..x+1; column 0 has no left neighbour and column w-1 no right one:
// each takes its own.
inline unsigned char strongest_around(const unsigned char* columns, int x, int w) {
  const unsigned char left = columns[x > 0 ? x - 1 : x], right = columns[x + 1 < w ? x + 1 : x];
  const unsigned char m = columns[x] > left ? columns[x] : left;
  return right > m ? right : m;
}

}  // namespace

void keep_crest_row_plain(const unsigned char* const crest_rows[3], const unsigned char* const* crossing_rows,
                          const unsigned char* strengths, const std::uint64_t* close, int w, unsigned char* out) {
  unsigned char strongest[LARGEST_FRAME_SIZE], strongest_crossing[LARGEST_FRAME_SIZE];
  strongest_of_rows(crest_rows, w, strongest);
  if (crossing_rows != nullptr) strongest_of_rows(crossing_rows, w, strongest_crossing);
  for (int x = 0; x < w; ++x) {
    const unsigned char thin = strongest_around(strongest, x, w);
    const unsigned char s = strengths[x];
    const bool is_close = close == nullptr || (close[x / 64] >> (x % 64) & 1) != 0;
    if (!is_close) {
      out[x] = s < thin ? thin : s;
      continue;
    }
    const unsigned char crossing = crossing_rows == nullptr ? 0 : strongest_around(strongest_crossing, x, w);
    out[x] = crossing > thin ? crossing : thin;
  }
}

namespace {

int clamped_reach(int reach) { return reach < 0 ? 0 : (reach > LARGEST_LINE_ZONE_REACH ? LARGEST_LINE_ZONE_REACH : reach); }

// What one band holds as it moves down: crest values and line-crest bits of the rows within the
// zone's reach, by row number mod their count, each row's made once.
struct crest_window {
  unsigned char crests[BIT_ROWS][LARGEST_FRAME_SIZE];
  unsigned char crossings[BIT_ROWS][LARGEST_FRAME_SIZE];
  int crest_row_held[BIT_ROWS];
  std::uint64_t bits[BIT_ROWS][ROW_WORDS];
};

// The crests of row y and its line-crest bits, made once per band.
int crest_slot(const frame_context& ctx, crest_window& window, crest_row_function crest_row, int y, int w, int h,
               const crest_levels& levels, bool crossings) {
  const int slot = y % BIT_ROWS;
  if (window.crest_row_held[slot] != y) {
    crest_row(ctx, y, w, h, levels, window.crests[slot], crossings ? window.crossings[slot] : nullptr, window.bits[slot]);
    window.crest_row_held[slot] = y;
  }
  return slot;
}

}  // namespace

unsigned char gradient_direction_of(int wide, int skew) {
  const long long across = wide < 0 ? -static_cast<long long>(wide) : wide;
  const long long diagonal = skew < 0 ? -static_cast<long long>(skew) : skew;
  if (across >= diagonal) return wide >= 0 ? GRADIENT_ACROSS_COLUMNS : GRADIENT_ACROSS_ROWS;
  return skew > 0 ? GRADIENT_FALLING_DIAGONAL : GRADIENT_RISING_DIAGONAL;
}

void keep_crests_across_gradient(frame_context& ctx, int first_row, int end_row, int w, int h,
                                 const line_detection_tuning& tuning, const crest_row_steps& steps) {
  if (w <= 0 || w > LARGEST_FRAME_SIZE) return;
  const int zone_reach = clamped_reach(tuning.zone_reach);
  const int crest_reach = clamped_reach(tuning.crest_reach);
  const int words = (w + WORD_BITS - 1) / WORD_BITS;
  const crest_levels levels{tuning.line_level, tuning.crossing_floor, tuning.crossing_ceiling};
  const bool crossings = tuning.line_level > 0 && tuning.crossing_floor < tuning.crossing_ceiling;
  // Large for a thread's stack.
  static thread_local crest_window window;
  for (int& held : window.crest_row_held) held = -1;
  static const unsigned char no_crests[LARGEST_FRAME_SIZE] = {};
  std::uint64_t zone_rows[ROW_WORDS], close_rows[ROW_WORDS], zone[ROW_WORDS], close[ROW_WORDS];
  for (int y = first_row; y < end_row; ++y) {
    const unsigned char* crest_rows[3];
    const unsigned char* crossing_rows[3];
    for (int row = y - 1; row <= y + 1; ++row) {
      const bool inside = row >= 0 && row < h;
      const int slot = inside ? crest_slot(ctx, window, steps.crest_row, row, w, h, levels, crossings) : 0;
      crest_rows[row - (y - 1)] = inside ? window.crests[slot] : no_crests;
      crossing_rows[row - (y - 1)] = inside ? window.crossings[slot] : no_crests;
    }
    // The columns with a drawn line's crest within each reach, over the rows within it.
    std::memset(zone_rows, 0, sizeof zone_rows);
    std::memset(close_rows, 0, sizeof close_rows);
    if (tuning.line_level > 0) {
      for (int row = y - zone_reach; row <= y + zone_reach; ++row) {
        if (row < 0 || row >= h) continue;
        const std::uint64_t* bits = window.bits[crest_slot(ctx, window, steps.crest_row, row, w, h, levels, crossings)];
        const bool within_crest_reach = row >= y - crest_reach && row <= y + crest_reach;
        for (int i = 0; i < words; ++i) {
          zone_rows[i] |= bits[i];
          if (within_crest_reach) close_rows[i] |= bits[i];
        }
      }
    }
    widen_bits(zone_rows, words, zone_reach, zone);
    widen_bits(close_rows, words, crest_reach, close);
    steps.bytes_of_bits(zone, w, ctx.row_of(ctx.fill_plane, y));
    steps.keep_row(crest_rows, crossings ? crossing_rows : nullptr, ctx.row_of(ctx.edge_work_plane, y),
                   tuning.line_level == 0 ? nullptr : close, w, ctx.row_of(ctx.edge_plane, y));
  }
}

void mark_line_zones(frame_context& ctx, int first_row, int end_row, int w) {
  for (int y = first_row; y < end_row; ++y)
    std::memcpy(ctx.row_of(ctx.channel_plane, y), ctx.row_of(ctx.fill_plane, y), static_cast<std::size_t>(w));
}
