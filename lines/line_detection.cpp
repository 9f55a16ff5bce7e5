#include "lines/line_detection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lines/byte_scan.h"
#include "lines/line_crests.h"
#include "lines/line_detection_tuned.h"
#include "pipeline/row_bands.h"

namespace {

// Measured on scenes of flat regions with drawn lines and with colour steps of 2 to 20 levels,
// drawn and through H.264 (bench/line_scenes.cpp; figures in bench/RESULTS.md).
constexpr line_detection_tuning COLOUR_STEPS_TUNING{16, 0.75f, 50, false};
constexpr line_detection_tuning COMPRESSED_VIDEO_TUNING{2, 0.45f, 50, true};
// Strength 63 (the threshold of the default sensitivity) at a lightness step of about 5 levels,
// 16 more for each doubling of the sum of squares; drawn lines (above 150) are steps of 40
// levels or more. The encoder's noise reaches about a macroblock from a drawn line.
// A step of roughly 8 to 13 levels (as H.264 leaves a step of 20 at half size) that runs into a
// thin drawn line is let through to it; the encoder's noise beside a line mostly lies outside.
constexpr line_detection_tuning CRESTS_TUNING{16, 0.75f, 50, false, true, 127 * 16 + 139, 150, 16, 4, 32, 85, 100};

inline int lightness_of(const unsigned char* bgr) { return (77 * bgr[2] + 150 * bgr[1] + 29 * bgr[0]) >> 6; }

struct colour_sample {
  int lightness;
  int blue_chroma;
  int red_chroma;
};

// Lightness of pixel (x, y) and the chroma of its 2 × 2 block, x and y inside the frame.
colour_sample sample_at(const frame_context& ctx, int x, int y, int w, int h) {
  const int x0 = x & ~1, y0 = y & ~1;
  const int xs[2] = {x0, x0 + 1 < w ? x0 + 1 : x0};
  const int ys[2] = {y0, y0 + 1 < h ? y0 + 1 : y0};
  int blue = 0, red = 0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const unsigned char* p = ctx.rgb_row(ys[j]) + 3 * xs[i];
      const int l = lightness_of(p);
      blue += 4 * p[0] - l;
      red += 4 * p[2] - l;
    }
  }
  return colour_sample{lightness_of(ctx.rgb_row(y) + 3 * x), (blue + 2) >> 2, (red + 2) >> 2};
}

struct sobel_pair {
  int gx;
  int gy;
};

// n holds the 3 × 3 neighbourhood row by row: NW N NE, W C E, SW S SE.
inline sobel_pair sobel_of(const int n[9]) {
  return sobel_pair{(n[2] + 2 * n[5] + n[8]) - (n[0] + 2 * n[3] + n[6]), (n[6] + 2 * n[7] + n[8]) - (n[0] + 2 * n[1] + n[2])};
}

inline unsigned squares(sobel_pair g) {
  return static_cast<unsigned>(g.gx * g.gx) + static_cast<unsigned>(g.gy * g.gy);
}

struct connected_job {
  frame_context* ctx;
  int w;
  int h;
  int upper_weak;
  int upper_strong;
  int lower_weak;
  int lower_strong;
  int split_row;
  bool weak_crests_only;
  int line_level;  // above 0: channel_plane marks where a drawn line is near
  int line_drop;
};

// Marks of the threshold before the join: 3 strong, 2 weak, 0 neither.
constexpr unsigned char STRONG_MARK = 3;
constexpr unsigned char WEAK_MARK = 2;

inline int strength_at(const frame_context& ctx, int x, int y, int w, int h) {
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  return ctx.row_of(ctx.edge_plane, y)[x];
}

// Compression rings beside a line are weak edges on its flank, next to a much stronger pixel;
// along the crest of a faint step the strength varies little.
bool crest_of_edge(const frame_context& ctx, int x, int y, int w, int h) {
  const int s = strength_at(ctx, x, y, w, h);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (4 * strength_at(ctx, x + dx, y + dy, w, h) > 5 * s) return false;
  return true;
}

// Marks of one row from its strengths alone: 3 above strong, 2 above weak, 0 else. The crest
// test follows where the tuning asks for it; colours are tested when the join reaches a pixel.
void mark_row_plain(const unsigned char* edges, unsigned char* marks, int w, int weak, int strong) {
  for (int x = 0; x < w; ++x) marks[x] = edges[x] > strong ? STRONG_MARK : (edges[x] > weak ? WEAK_MARK : 0);
}

// Beside a drawn line (zones 1) a mark not above line_level becomes weak.
void weaken_in_zones_plain(const unsigned char* edges, const unsigned char* zones, unsigned char* marks, int w,
                           int line_level) {
  for (int x = 0; x < w; ++x)
    if (zones[x] != 0 && marks[x] != 0 && edges[x] <= line_level) marks[x] = WEAK_MARK;
}

template <void (*mark_row)(const unsigned char*, unsigned char*, int, int, int),
          void (*weaken_in_zones)(const unsigned char*, const unsigned char*, unsigned char*, int, int)>
void classify_rows(const connected_job& job, int first_row, int end_row) {
  const frame_context& ctx = *job.ctx;
  for (int y = first_row; y < end_row; ++y) {
    const bool upper = y < job.split_row;
    const unsigned char* edges = ctx.row_of(ctx.edge_plane, y);
    unsigned char* marks = ctx.row_of(ctx.line_plane, y);
    mark_row(edges, marks, job.w, upper ? job.upper_weak : job.lower_weak, upper ? job.upper_strong : job.lower_strong);
    if (job.line_level > 0)
      weaken_in_zones(edges, ctx.row_of(ctx.channel_plane, y), marks, job.w, job.line_level > 255 ? 255 : job.line_level);
    if (!job.weak_crests_only) continue;
    for (int x = first_nonzero(marks, 0, job.w); x < job.w; x = first_nonzero(marks, x + 1, job.w))
      if (marks[x] == WEAK_MARK && !crest_of_edge(ctx, x, y, job.w, job.h)) marks[x] = 0;
  }
}

int first_strong_plain(const unsigned char* marks, int from, int end) {
  for (int x = from; x < end; ++x)
    if (marks[x] == STRONG_MARK) return x;
  return end;
}

void classify_band(int first_row, int end_row, void* context) {
  classify_rows<mark_row_tuned, weaken_in_zones_tuned>(*static_cast<const connected_job*>(context), first_row, end_row);
}

void classify_band_reference(int first_row, int end_row, void* context) {
  classify_rows<mark_row_plain, weaken_in_zones_plain>(*static_cast<const connected_job*>(context), first_row, end_row);
}

inline bool colour_removed(const frame_context& ctx, int x, int y) {
  const unsigned char* c = ctx.rgb_row(y) + 3 * x;
  return (ctx.color_table[(c[0] << 16) | (c[1] << 8) | c[2]] & 1) != 0;
}

void keep_joined_row_plain(unsigned char* lines, int w) {
  for (int x = 0; x < w; ++x) lines[x] = lines[x] == 1 ? 1 : 0;
}

template <void (*keep_joined_row)(unsigned char*, int)>
void drop_unjoined_rows(const connected_job& job, int first_row, int end_row) {
  for (int y = first_row; y < end_row; ++y) keep_joined_row(job.ctx->row_of(job.ctx->line_plane, y), job.w);
}

void drop_unjoined_band(int first_row, int end_row, void* context) {
  drop_unjoined_rows<keep_joined_row_tuned>(*static_cast<const connected_job*>(context), first_row, end_row);
}

// Stack entries hold a pixel as y << 13 | x (frames are at most 8192 wide).
constexpr int X_BITS = 13;
static_assert(LARGEST_FRAME_SIZE <= (1 << X_BITS), "x must fit its bits");


// Every strong pixel and every weak pixel a chain of weak pixels joins to it becomes 1; a pixel
// of a removed colour becomes 0 when the join reaches it, and leads nowhere. Each pixel is
// pushed once, when it is set to 1, so the stack never holds more than w × h entries. Only the
// pixels the join reaches have their colour looked up: the table is large, and most weak edges
// join nothing.
void join_weak_to_strong(frame_context& ctx, int w, int h, int (*first_strong)(const unsigned char*, int, int),
                         int line_level, int line_drop) {
  std::uint32_t* const stack = ctx.pixel_ptr_list;
  unsigned char* const plane = ctx.line_plane;
  const int stride = ctx.stride;
  for (int y = 0; y < h; ++y) {
    unsigned char* row = ctx.row_of(plane, y);
    for (int x = first_strong(row, 0, w); x < w; x = first_strong(row, x + 1, w)) {
      if (colour_removed(ctx, x, y)) {
        row[x] = 0;
        continue;
      }
      std::size_t count = 0;
      row[x] = 1;
      stack[count++] = static_cast<std::uint32_t>(y) << X_BITS | static_cast<std::uint32_t>(x);
      while (count > 0) {
        const std::uint32_t at = stack[--count];
        const int px = static_cast<int>(at & ((1u << X_BITS) - 1)), py = static_cast<int>(at >> X_BITS);
        const int x0 = px > 0 ? px - 1 : 0, x1 = px + 1 < w ? px + 1 : px;
        // A drawn line follows itself only, not the weaker edges the encoder leaves around it.
        const int own = ctx.row_of(ctx.edge_plane, py)[px];
        const int least = line_level > 0 && own > line_level && ctx.row_of(ctx.channel_plane, py)[px] != 0 ? own - line_drop : 0;
        for (int qy = py > 0 ? py - 1 : 0; qy <= py + 1 && qy < h; ++qy) {
          unsigned char* q = plane + static_cast<std::ptrdiff_t>(qy) * stride;
          for (int qx = x0; qx <= x1; ++qx) {
            if ((q[qx] == STRONG_MARK || q[qx] == WEAK_MARK) && ctx.row_of(ctx.edge_plane, qy)[qx] >= least) {
              if (colour_removed(ctx, qx, qy)) {
                q[qx] = 0;
                continue;
              }
              q[qx] = 1;
              stack[count++] = static_cast<std::uint32_t>(qy) << X_BITS | static_cast<std::uint32_t>(qx);
            }
          }
        }
      }
    }
  }
}

int weak_threshold(int threshold, int weak_percent) {
  const long long weak = static_cast<long long>(threshold) * weak_percent / 100;
  return weak < -1 ? -1 : (weak > 255 ? 255 : static_cast<int>(weak));
}

void threshold_connected(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold, int split_row,
                         const line_detection_tuning& tuning, bool in_bands) {
  if (w <= 0 || h <= 0) return;
  connected_job job{&ctx,
                    w,
                    h,
                    weak_threshold(upper_threshold, tuning.weak_percent),
                    upper_threshold,
                    weak_threshold(lower_threshold, tuning.weak_percent),
                    lower_threshold,
                    split_row,
                    tuning.weak_crests_only,
                    tuning.crests_across_gradient ? tuning.line_level : 0,
                    tuning.line_drop};
  if (in_bands) run_row_bands(ctx, h, classify_band, &job);
  else classify_band_reference(0, h, &job);
  join_weak_to_strong(ctx, w, h, in_bands ? first_strong_tuned : first_strong_plain, job.line_level, job.line_drop);
  if (in_bands) run_row_bands(ctx, h, drop_unjoined_band, &job);
  else drop_unjoined_rows<keep_joined_row_plain>(job, 0, h);
}

}  // namespace

line_detection_tuning tuning_of_way(int way) {
  if (way == LINE_DETECTION_COMPRESSED_VIDEO) return COMPRESSED_VIDEO_TUNING;
  if (way == LINE_DETECTION_CRESTS) return CRESTS_TUNING;
  return COLOUR_STEPS_TUNING;
}

unsigned char line_strength_of(unsigned sum_of_squares, float gain) {
  const float strength = std::sqrt(static_cast<float>(sum_of_squares)) * gain;
  if (!(strength < 255.0f)) return 255;
  return static_cast<unsigned char>(static_cast<int>(strength));
}

unsigned char log_line_strength_of(unsigned sum_of_squares, int log_offset) {
  const float sum = static_cast<float>(static_cast<int>(sum_of_squares));
  std::uint32_t bits;
  std::memcpy(&bits, &sum, sizeof bits);
  const int strength = static_cast<int>(bits >> 19) - log_offset;
  return static_cast<unsigned char>(strength < 0 ? 0 : (strength > 255 ? 255 : strength));
}

void build_line_strength(frame_context& ctx, int w, int h, const line_detection_tuning& tuning) {
  if (!ctx.reference_paths_only && build_line_strength_tuned(ctx, w, h, tuning)) return;
  build_line_strength_reference(ctx, w, h, tuning);
}

void build_line_strength_reference(frame_context& ctx, int w, int h, const line_detection_tuning& tuning) {
  const unsigned weight = static_cast<unsigned>(tuning.chroma_weight);
  const bool crests = tuning.crests_across_gradient;
  unsigned char* const strength_plane = crests ? ctx.edge_work_plane : ctx.edge_plane;
  for (int y = 0; y < h; ++y) {
    unsigned char* out = ctx.row_of(strength_plane, y);
    unsigned char* directions = ctx.row_of(ctx.channel_plane, y);
    if (w == 1) {
      out[0] = 0;
      if (crests) directions[0] = 0;
      continue;
    }
    const int rows[3] = {y > 0 ? y - 1 : 0, y, y + 1 < h ? y + 1 : y};
    for (int x = 0; x <= w - 2; ++x) {
      const int columns[3] = {x > 0 ? x - 1 : 0, x, x + 1};
      int lightness[9], blue[9], red[9];
      for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
          const colour_sample s = sample_at(ctx, columns[i], rows[j], w, h);
          lightness[3 * j + i] = s.lightness;
          blue[3 * j + i] = s.blue_chroma;
          red[3 * j + i] = s.red_chroma;
        }
      }
      const sobel_pair gl = sobel_of(lightness), gb = sobel_of(blue), gr = sobel_of(red);
      const unsigned chroma = squares(gb) + squares(gr);
      const unsigned sum = squares(gl) + (chroma >> 4) * weight;
      out[x] = tuning.log_offset > 0 ? log_line_strength_of(sum, tuning.log_offset) : line_strength_of(sum, tuning.gain);
      if (crests) {
        const int wide = (gl.gx * gl.gx - gl.gy * gl.gy) +
                         ((gb.gx * gb.gx - gb.gy * gb.gy + gr.gx * gr.gx - gr.gy * gr.gy) >> 4) * tuning.chroma_weight;
        const int skew = 2 * gl.gx * gl.gy + ((2 * (gb.gx * gb.gy + gr.gx * gr.gy)) >> 4) * tuning.chroma_weight;
        directions[x] = gradient_direction_of(wide, skew);
      }
    }
    out[w - 1] = out[w - 2];
    if (crests) directions[w - 1] = directions[w - 2];
  }
  if (crests) {
    keep_crests_across_gradient(ctx, 0, h, w, h, tuning, PLAIN_CREST_ROW_STEPS);
    mark_line_zones(ctx, 0, h, w);
  }
}

void threshold_lines_connected(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold,
                               int split_row, const line_detection_tuning& tuning) {
  threshold_connected(ctx, w, h, upper_threshold, lower_threshold, split_row, tuning, !ctx.reference_paths_only);
}

void threshold_lines_connected_reference(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold,
                                         int split_row, const line_detection_tuning& tuning) {
  threshold_connected(ctx, w, h, upper_threshold, lower_threshold, split_row, tuning, false);
}
