// grow_fills in waves: wave k reaches the line pixels whose shortest path from a fill has k
// steps. Within a reach of three pixels a path of fewer steps is never longer than one of
// more (k steps are 3k to 4k thirds long), so each pixel gets its shortest length from the
// first wave that reaches it, and each wave only needs the lengths the wave before it left.
// The waves run over the rows one behind the other, so the rows they read are still in the
// cache: wave k works on row y once wave k - 1 is done with row y + 1, and a row turns its
// lengths into fills once the last wave is done with the row below it.
#include "fill/grow_fills.h"

#include <cstddef>

#include "fill/grow_fills_steps.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A line pixel next to a pixel holding `source` (directly or diagonally) gets `length`.
struct wave_rule {
  int wave;
  unsigned char source;
  bool diagonal;
  int length;
};

// Every rule of a reach up to three pixels, each wave's rules shortest first: the first rule
// that applies gives the shortest length.
constexpr wave_rule WAVE_RULES[] = {
    {1, 2, false, 3},
    {1, 2, true, 4},
    {2, grown_code(3), false, 6},
    {2, grown_code(3), true, 7},
    {2, grown_code(4), false, 7},
    {2, grown_code(4), true, 8},
    {3, grown_code(6), false, 9},
};
static_assert(grow_length_limit(GROW_FILLS_MAX_REACH) == 9, "WAVE_RULES lists the paths up to 9 thirds long");

struct wave {
  const wave_rule* rules;
  int count;
};

wave rules_of_wave(int k, int longest) {
  const wave_rule* first = nullptr;
  int count = 0;
  for (const wave_rule& rule : WAVE_RULES) {
    if (rule.wave != k || rule.length > longest) continue;
    if (first == nullptr) first = &rule;
    ++count;
  }
  return wave{first, count};
}

struct mask_rows {
  unsigned char* mask;
  int stride;
  int w;
  int h;

  unsigned char* row(int y) const { return mask + static_cast<std::ptrdiff_t>(y) * stride; }
  bool holds(int x, int y, unsigned char value) const {
    return x >= 0 && y >= 0 && x < w && y < h && row(y)[x] == value;
  }
};

bool next_to(const mask_rows& f, int x, int y, unsigned char value, bool diagonal) {
  if (diagonal)
    return f.holds(x - 1, y - 1, value) || f.holds(x + 1, y - 1, value) || f.holds(x - 1, y + 1, value) ||
           f.holds(x + 1, y + 1, value);
  return f.holds(x, y - 1, value) || f.holds(x - 1, y, value) || f.holds(x + 1, y, value) || f.holds(x, y + 1, value);
}

// One pixel of a wave, for the frame's border and for builds without SSE2; true when the
// pixel was reached.
bool wave_at_pixel(const mask_rows& f, const wave& rules, int x, int y) {
  unsigned char& pixel = f.row(y)[x];
  if (pixel != 1) return false;
  for (int i = 0; i < rules.count; ++i) {
    const wave_rule& rule = rules.rules[i];
    if (next_to(f, x, y, rule.source, rule.diagonal)) {
      pixel = grown_code(rule.length);
      return true;
    }
  }
  return false;
}

void lengths_to_fills_at_pixel(unsigned char& pixel) {
  if (is_grown_code(pixel)) pixel = 2;
}

#if defined(__SSE2__)

__m128i load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The 16 pixels from (x, y) and their eight neighbours; needs columns x - 1 .. x + 16 and rows
// y - 1 .. y + 1 inside the frame.
struct block {
  __m128i centre, above, below, left, right, above_left, above_right, below_left, below_right;

  block(const unsigned char* row, int stride, int x)
      : centre(load(row + x)),
        above(load(row - stride + x)),
        below(load(row + stride + x)),
        left(load(row + x - 1)),
        right(load(row + x + 1)),
        above_left(load(row - stride + x - 1)),
        above_right(load(row - stride + x + 1)),
        below_left(load(row + stride + x - 1)),
        below_right(load(row + stride + x + 1)) {}

  __m128i next_to(unsigned char value, bool diagonal) const {
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    if (diagonal)
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(above_left, v), _mm_cmpeq_epi8(above_right, v)),
                          _mm_or_si128(_mm_cmpeq_epi8(below_left, v), _mm_cmpeq_epi8(below_right, v)));
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(above, v), _mm_cmpeq_epi8(below, v)),
                        _mm_or_si128(_mm_cmpeq_epi8(left, v), _mm_cmpeq_epi8(right, v)));
  }
};

// 16 pixels of a wave from column x, 1 <= x and x + 16 < w, on a row with rows above and
// below. True when a pixel was reached.
bool wave_at_block(unsigned char* row, int stride, int x, const wave& rules) {
  const __m128i centre = load(row + x);
  const __m128i line = _mm_cmpeq_epi8(centre, _mm_set1_epi8(1));
  if (_mm_movemask_epi8(line) == 0) return false;
  const block around(row, stride, x);
  __m128i open = line;
  __m128i result = centre;
  for (int i = 0; i < rules.count; ++i) {
    const wave_rule& rule = rules.rules[i];
    const __m128i hit = _mm_and_si128(around.next_to(rule.source, rule.diagonal), open);
    const __m128i code = _mm_set1_epi8(static_cast<char>(grown_code(rule.length)));
    result = _mm_or_si128(_mm_andnot_si128(hit, result), _mm_and_si128(hit, code));
    open = _mm_andnot_si128(hit, open);
  }
  if (_mm_movemask_epi8(_mm_andnot_si128(open, line)) == 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), result);
  return true;
}

// The bytes holding a length (top bit set) become 2.
void lengths_to_fills_at_block(unsigned char* row, int x) {
  const __m128i value = load(row + x);
  const __m128i grown = _mm_cmplt_epi8(value, _mm_setzero_si128());
  if (_mm_movemask_epi8(grown) == 0) return;
  const __m128i filled = _mm_or_si128(_mm_andnot_si128(grown, value), _mm_and_si128(grown, _mm_set1_epi8(2)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), filled);
}

#endif

// True when a pixel of the row was reached.
bool wave_on_row(const mask_rows& f, const wave& rules, int y) {
  if (rules.count == 0) return false;
  bool reached = false;
  int x = 0;
#if defined(__SSE2__)
  if (y > 0 && y < f.h - 1) {
    unsigned char* row = f.row(y);
    reached = wave_at_pixel(f, rules, 0, y);
    for (x = 1; x + 16 < f.w; x += 16) reached |= wave_at_block(row, f.stride, x, rules);
  }
#endif
  for (; x < f.w; ++x) reached |= wave_at_pixel(f, rules, x, y);
  return reached;
}

void lengths_to_fills_on_row(const mask_rows& f, int y) {
  unsigned char* row = f.row(y);
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= f.w; x += 16) lengths_to_fills_at_block(row, x);
#endif
  for (; x < f.w; ++x) lengths_to_fills_at_pixel(row[x]);
}

}  // namespace

void grow_fills(unsigned char* mask, int stride, int w, int h, int reach) {
  if (reach <= 0 || w <= 0 || h <= 0) return;
  const int longest = grow_length_limit(reach);
  const int waves = longest / GROW_DIRECT_STEP;
  wave rules[GROW_FILLS_MAX_REACH];
  for (int k = 1; k <= waves; ++k) rules[k - 1] = rules_of_wave(k, longest);
  const mask_rows f{mask, stride, w, h};
  // Bit k - 1 of reached_by[y % 8]: wave k reached a pixel of row y. A wave skips the rows
  // whose neighbourhood the wave before it left alone. A row's bits live from its first wave
  // to its turn into fills, at most GROW_FILLS_MAX_REACH + 1 rows later.
  unsigned char reached_by[8] = {};
  const auto reached_in = [&](int y, int k) { return y >= 0 && y < h && (reached_by[y & 7] >> (k - 1)) & 1; };
  for (int step = 0; step < h + waves; ++step) {
    for (int k = 1; k <= waves; ++k) {
      const int y = step - (k - 1);
      if (y < 0 || y >= h) continue;
      if (k == 1) reached_by[y & 7] = 0;
      else if (!reached_in(y - 1, k - 1) && !reached_in(y, k - 1) && !reached_in(y + 1, k - 1)) continue;
      if (wave_on_row(f, rules[k - 1], y)) reached_by[y & 7] |= static_cast<unsigned char>(1 << (k - 1));
    }
    const int done = step - waves;
    if (done >= 0 && done < h && reached_by[done & 7] != 0) lengths_to_fills_on_row(f, done);
  }
}
