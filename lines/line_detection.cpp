#include "lines/line_detection.h"

#include <cmath>
#include <cstddef>

#include "lines/byte_scan.h"
#include "lines/line_detection_tuned.h"
#include "pipeline/row_bands.h"

namespace {

// Measured on scenes of flat regions with drawn lines and with colour steps of 2 to 20 levels,
// drawn and through H.264 (bench/line_scenes.cpp; figures in bench/RESULTS.md).
constexpr line_detection_tuning COLOUR_STEPS_TUNING{16, 0.75f, 50, false};
constexpr line_detection_tuning COMPRESSED_VIDEO_TUNING{4, 0.45f, 50, true};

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

inline int magnitude(int v) { return v < 0 ? -v : v; }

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
};

// Marks of the threshold before the join: 3 strong, 2 weak, 0 neither.
constexpr unsigned char STRONG_MARK = 3;
constexpr unsigned char WEAK_MARK = 2;
// One step across the gradient, by direction.
constexpr int ACROSS_STEPS[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};

inline int strength_at(const frame_context& ctx, int x, int y, int w, int h) {
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  return ctx.row_of(ctx.edge_plane, y)[x];
}

// Compression rings beside a line are weak edges on its flank; the crest of a faint step is not.
bool crest_of_edge(const frame_context& ctx, int x, int y, int w, int h, unsigned char direction) {
  const int dx = ACROSS_STEPS[direction & 3][0], dy = ACROSS_STEPS[direction & 3][1];
  const int s = strength_at(ctx, x, y, w, h);
  return s > strength_at(ctx, x - dx, y - dy, w, h) && s >= strength_at(ctx, x + dx, y + dy, w, h);
}

void classify_rows(const connected_job& job, int first_row, int end_row) {
  const frame_context& ctx = *job.ctx;
  for (int y = first_row; y < end_row; ++y) {
    const bool upper = y < job.split_row;
    const int weak = upper ? job.upper_weak : job.lower_weak;
    const int strong = upper ? job.upper_strong : job.lower_strong;
    const unsigned char* edges = ctx.row_of(ctx.edge_plane, y);
    const unsigned char* directions = ctx.row_of(ctx.edge_work_plane, y);
    const unsigned char* colours = ctx.rgb_row(y);
    unsigned char* lines = ctx.row_of(ctx.line_plane, y);
    for (int x = 0; x < job.w; ++x) {
      unsigned char mark = 0;
      if (edges[x] > weak || edges[x] > strong) {
        const unsigned char* c = colours + 3 * x;
        const int index = (c[0] << 16) | (c[1] << 8) | c[2];
        if ((ctx.color_table[index] & 1) == 0) {
          if (edges[x] > strong) mark = STRONG_MARK;
          else if (!job.weak_crests_only || crest_of_edge(ctx, x, y, job.w, job.h, directions[x])) mark = WEAK_MARK;
        }
      }
      lines[x] = mark;
    }
  }
}

void classify_band(int first_row, int end_row, void* context) {
  classify_rows(*static_cast<const connected_job*>(context), first_row, end_row);
}

void drop_unjoined_band(int first_row, int end_row, void* context) {
  const connected_job& job = *static_cast<const connected_job*>(context);
  for (int y = first_row; y < end_row; ++y) {
    unsigned char* lines = job.ctx->row_of(job.ctx->line_plane, y);
    for (int x = 0; x < job.w; ++x) lines[x] = lines[x] == 1 ? 1 : 0;
  }
}

// Every strong pixel and every weak pixel a chain of weak pixels joins to it becomes 1. Each
// pixel is pushed once, when it is set to 1, so the stack never holds more than w × h entries.
void join_weak_to_strong(frame_context& ctx, int w, int h) {
  const unsigned stride = static_cast<unsigned>(ctx.stride);
  plane_offset* const stack = ctx.pixel_ptr_list;
  unsigned char* const plane = ctx.line_plane;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = ctx.row_of(plane, y);
    for (int x = first_nonzero(row, 0, w); x < w; x = first_nonzero(row, x + 1, w)) {
      if (row[x] != STRONG_MARK) continue;
      std::size_t count = 0;
      plane[ctx.index(x, y)] = 1;
      stack[count++] = static_cast<plane_offset>(ctx.index(x, y));
      while (count > 0) {
        const plane_offset at = stack[--count];
        const int px = static_cast<int>(at % stride), py = static_cast<int>(at / stride);
        for (int qy = py > 0 ? py - 1 : 0; qy <= py + 1 && qy < h; ++qy) {
          for (int qx = px > 0 ? px - 1 : 0; qx <= px + 1 && qx < w; ++qx) {
            unsigned char& q = plane[ctx.index(qx, qy)];
            if (q == STRONG_MARK || q == WEAK_MARK) {
              q = 1;
              stack[count++] = static_cast<plane_offset>(ctx.index(qx, qy));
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
                    tuning.weak_crests_only};
  if (in_bands) run_row_bands(ctx, h, classify_band, &job);
  else classify_band(0, h, &job);
  join_weak_to_strong(ctx, w, h);
  if (in_bands) run_row_bands(ctx, h, drop_unjoined_band, &job);
  else drop_unjoined_band(0, h, &job);
}

}  // namespace

line_detection_tuning tuning_of_way(int way) {
  return way == LINE_DETECTION_COMPRESSED_VIDEO ? COMPRESSED_VIDEO_TUNING : COLOUR_STEPS_TUNING;
}

unsigned char gradient_direction(int gx, int gy) {
  const int ax = magnitude(gx), ay = magnitude(gy);
  if (12 * ay <= 5 * ax) return GRADIENT_ACROSS_COLUMNS;
  if (12 * ax <= 5 * ay) return GRADIENT_ACROSS_ROWS;
  return (gx > 0) == (gy > 0) ? GRADIENT_FALLING_DIAGONAL : GRADIENT_RISING_DIAGONAL;
}

unsigned char line_strength_of(unsigned sum_of_squares, float gain) {
  const float strength = std::sqrt(static_cast<float>(sum_of_squares)) * gain;
  if (!(strength < 255.0f)) return 255;
  return static_cast<unsigned char>(static_cast<int>(strength));
}

void build_line_strength(frame_context& ctx, int w, int h, const line_detection_tuning& tuning) {
  if (!ctx.reference_paths_only && build_line_strength_tuned(ctx, w, h, tuning)) return;
  build_line_strength_reference(ctx, w, h, tuning);
}

void build_line_strength_reference(frame_context& ctx, int w, int h, const line_detection_tuning& tuning) {
  const unsigned weight = static_cast<unsigned>(tuning.chroma_weight);
  for (int y = 0; y < h; ++y) {
    unsigned char* out = ctx.row_of(ctx.edge_plane, y);
    unsigned char* directions = ctx.row_of(ctx.edge_work_plane, y);
    if (w == 1) {
      out[0] = 0;
      directions[0] = 0;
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
      const unsigned sl = squares(gl), sb = (squares(gb) >> 4) * weight, sr = (squares(gr) >> 4) * weight;
      out[x] = line_strength_of(sl + ((squares(gb) + squares(gr)) >> 4) * weight, tuning.gain);
      const sobel_pair g = sl >= sb && sl >= sr ? gl : (sb >= sr ? gb : gr);
      directions[x] = out[x] == 0 ? 0 : gradient_direction(g.gx, g.gy);
    }
    out[w - 1] = out[w - 2];
    directions[w - 1] = directions[w - 2];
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
