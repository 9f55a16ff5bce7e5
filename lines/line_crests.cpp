#include "lines/line_crests.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int WORD_BITS = 64;
constexpr int ROW_WORDS = (LARGEST_FRAME_SIZE + WORD_BITS - 1) / WORD_BITS;
// Rows of line-crest bits held: the zone's reach either side of one row.
constexpr int BIT_ROWS = 2 * LARGEST_LINE_ZONE_REACH + 1;

// The crest strengths of row y (its strength where it is a crest, else 0).
void crest_row(const frame_context& ctx, int y, int w, int h, unsigned char* out) {
  const unsigned char* directions = ctx.row_of(ctx.channel_plane, y);
  const unsigned char* up = ctx.row_of(ctx.edge_work_plane, y > 0 ? y - 1 : y);
  const unsigned char* mid = ctx.row_of(ctx.edge_work_plane, y);
  const unsigned char* down = ctx.row_of(ctx.edge_work_plane, y + 1 < h ? y + 1 : y);
  // Of two equal neighbours along the gradient, the one behind keeps the crest.
  auto crest = [](int s, int ahead, int behind) { return s >= ahead && s > behind ? s : 0; };
  auto at_border = [&](int x) {
    const int d = directions[x] & 3;
    const int dx = d == GRADIENT_ACROSS_ROWS ? 0 : 1;
    const unsigned char* ahead_row = d == GRADIENT_ACROSS_COLUMNS ? mid : (d == GRADIENT_RISING_DIAGONAL ? up : down);
    const unsigned char* behind_row = d == GRADIENT_ACROSS_COLUMNS ? mid : (d == GRADIENT_RISING_DIAGONAL ? down : up);
    const int ahead = x + dx < w ? ahead_row[x + dx] : 0;
    const int behind = x - dx >= 0 ? behind_row[x - dx] : 0;
    return static_cast<unsigned char>(crest(mid[x], ahead, behind));
  };
  out[0] = at_border(0);
  for (int x = 1; x + 1 < w; ++x) {
    const int d = directions[x] & 3;
    const int ahead = d == 0 ? mid[x + 1] : (d == 1 ? down[x + 1] : (d == 2 ? down[x] : up[x + 1]));
    const int behind = d == 0 ? mid[x - 1] : (d == 1 ? up[x - 1] : (d == 2 ? up[x] : down[x - 1]));
    out[x] = static_cast<unsigned char>(crest(mid[x], ahead, behind));
  }
  if (w > 1) out[w - 1] = at_border(w - 1);
}

void line_bits_of(const unsigned char* crests, int w, int line_level, std::uint64_t* bits) {
  std::memset(bits, 0, sizeof(std::uint64_t) * ROW_WORDS);
  for (int x = 0; x < w; ++x)
    if (crests[x] > line_level) bits[x / WORD_BITS] |= std::uint64_t{1} << (x % WORD_BITS);
}

// Each bit set where a bit lies within reach columns of it.
void widen_bits(const std::uint64_t* in, int words, int reach, std::uint64_t* out) {
  std::memcpy(out, in, sizeof(std::uint64_t) * words);
  for (int k = 1; k <= reach; ++k)
    for (int i = 0; i < words; ++i) {
      const std::uint64_t left = (in[i] >> k) | (i + 1 < words ? in[i + 1] << (WORD_BITS - k) : 0);
      const std::uint64_t right = (in[i] << k) | (i > 0 ? in[i - 1] >> (WORD_BITS - k) : 0);
      out[i] |= left | right;
    }
}

inline bool bit_of(const std::uint64_t* bits, int x) { return (bits[x / WORD_BITS] >> (x % WORD_BITS) & 1) != 0; }

int clamped_reach(int reach) { return reach < 0 ? 0 : (reach > LARGEST_LINE_ZONE_REACH ? LARGEST_LINE_ZONE_REACH : reach); }

// What one band holds as it moves down: crest values of three rows and line-crest bits of the
// rows within the zone's reach, each by row number mod its count.
struct crest_window {
  unsigned char crests[3][LARGEST_FRAME_SIZE];
  int crest_row_held[3];
  std::uint64_t bits[BIT_ROWS][ROW_WORDS];
  int bit_row_held[BIT_ROWS];
  unsigned char scratch[LARGEST_FRAME_SIZE];
};

const unsigned char* crests_of(const frame_context& ctx, crest_window& window, int y, int w, int h) {
  const int slot = y % 3;
  if (window.crest_row_held[slot] != y) {
    crest_row(ctx, y, w, h, window.crests[slot]);
    window.crest_row_held[slot] = y;
  }
  return window.crests[slot];
}

const std::uint64_t* line_bits_at(const frame_context& ctx, crest_window& window, int y, int w, int h, int line_level) {
  const int slot = y % BIT_ROWS;
  if (window.bit_row_held[slot] != y) {
    const int held = y % 3;
    const unsigned char* crests = window.crest_row_held[held] == y ? window.crests[held] : window.scratch;
    if (crests == window.scratch) crest_row(ctx, y, w, h, window.scratch);
    line_bits_of(crests, w, line_level, window.bits[slot]);
    window.bit_row_held[slot] = y;
  }
  return window.bits[slot];
}

}  // namespace

unsigned char gradient_direction_of(int wide, int skew) {
  const long long across = wide < 0 ? -static_cast<long long>(wide) : wide;
  const long long diagonal = skew < 0 ? -static_cast<long long>(skew) : skew;
  if (across >= diagonal) return wide >= 0 ? GRADIENT_ACROSS_COLUMNS : GRADIENT_ACROSS_ROWS;
  return skew > 0 ? GRADIENT_FALLING_DIAGONAL : GRADIENT_RISING_DIAGONAL;
}

void keep_crests_across_gradient(frame_context& ctx, int first_row, int end_row, int w, int h,
                                 const line_detection_tuning& tuning) {
  const int zone_reach = clamped_reach(tuning.zone_reach);
  const int crest_reach = clamped_reach(tuning.crest_reach);
  const int words = (w + WORD_BITS - 1) / WORD_BITS;
  // Large for a thread's stack.
  static thread_local crest_window window;
  for (int& held : window.crest_row_held) held = -1;
  for (int& held : window.bit_row_held) held = -1;
  unsigned char strongest[LARGEST_FRAME_SIZE];
  std::uint64_t zone_rows[ROW_WORDS], close_rows[ROW_WORDS], zone[ROW_WORDS], close[ROW_WORDS];
  for (int y = first_row; y < end_row; ++y) {
    // The strongest crest of each column over rows y-1..y+1.
    std::memset(strongest, 0, static_cast<std::size_t>(w));
    for (int row = y - 1; row <= y + 1; ++row) {
      if (row < 0 || row >= h) continue;
      const unsigned char* crests = crests_of(ctx, window, row, w, h);
      for (int x = 0; x < w; ++x) strongest[x] = crests[x] > strongest[x] ? crests[x] : strongest[x];
    }
    // The columns with a drawn line's crest within each reach, over the rows within it.
    std::memset(zone_rows, 0, sizeof zone_rows);
    std::memset(close_rows, 0, sizeof close_rows);
    if (tuning.line_level > 0) {
      for (int row = y - zone_reach; row <= y + zone_reach; ++row) {
        if (row < 0 || row >= h) continue;
        const std::uint64_t* bits = line_bits_at(ctx, window, row, w, h, tuning.line_level);
        const bool within_crest_reach = row >= y - crest_reach && row <= y + crest_reach;
        for (int i = 0; i < words; ++i) {
          zone_rows[i] |= bits[i];
          if (within_crest_reach) close_rows[i] |= bits[i];
        }
      }
    }
    widen_bits(zone_rows, words, zone_reach, zone);
    widen_bits(close_rows, words, crest_reach, close);
    const unsigned char* strengths = ctx.row_of(ctx.edge_work_plane, y);
    unsigned char* out = ctx.row_of(ctx.edge_plane, y);
    unsigned char* zones = ctx.row_of(ctx.fill_plane, y);
    for (int x = 0; x < w; ++x) {
      unsigned char thin = strongest[x];
      if (x > 0 && strongest[x - 1] > thin) thin = strongest[x - 1];
      if (x + 1 < w && strongest[x + 1] > thin) thin = strongest[x + 1];
      const unsigned char s = strengths[x];
      out[x] = tuning.line_level == 0 || bit_of(close, x) || s < thin ? thin : s;
      zones[x] = bit_of(zone, x) ? 1 : 0;
    }
  }
}

void mark_line_zones(frame_context& ctx, int first_row, int end_row, int w) {
  for (int y = first_row; y < end_row; ++y)
    std::memcpy(ctx.row_of(ctx.channel_plane, y), ctx.row_of(ctx.fill_plane, y), static_cast<std::size_t>(w));
}
