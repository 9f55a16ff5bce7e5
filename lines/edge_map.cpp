#include "lines/edge_map.h"

#include <cmath>
#include <cstddef>

#include "lines/edge_map_tuned.h"

namespace {

constexpr double EDGE_SCALE = 1.41;

// The 3 x 3 neighbourhood of one pixel, already clamped at the frame's borders.
struct neighbourhood {
  int nw, n, ne, w, c, e, sw, s, se;
};

inline unsigned char clamp_to_byte(int value) {
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<unsigned char>(value);
}

inline unsigned char sobel_value(const neighbourhood& p) {
  const int gx = (p.ne + 2 * p.e + p.se) - (p.nw + 2 * p.w + p.sw);
  const int gy = (p.sw + 2 * p.s + p.se) - (p.nw + 2 * p.n + p.ne);
  return sobel_strength(gx * gx + gy * gy);
}

// Each compass mask weighs five consecutive ring neighbours +1, the other three -1 and the
// centre -2, so its response is 2 * (sum of the five) - (sum of all eight) - 2 * centre.
inline unsigned char compass_value(const neighbourhood& p) {
  const int ring[8] = {p.nw, p.n, p.ne, p.e, p.se, p.s, p.sw, p.w};
  const int total = p.nw + p.n + p.ne + p.e + p.se + p.s + p.sw + p.w;
  int best_arc = -1;
  for (int start = 0; start < 8; ++start) {
    int arc = 0;
    for (int k = 0; k < 5; ++k) arc += ring[(start + k) & 7];
    if (arc > best_arc) best_arc = arc;
  }
  return compass_strength(2 * best_arc - total - 2 * p.c);
}

inline int absolute(int v) { return v < 0 ? -v : v; }

inline unsigned char forward_diff_value(const neighbourhood& p) {
  int d = absolute(p.c - p.e);
  const int ds = absolute(p.c - p.s);
  const int dse = absolute(p.c - p.se);
  if (ds > d) d = ds;
  if (dse > d) d = dse;
  return clamp_to_byte(4 * d);
}

// Walks the frame with three row cursors; the row above row 0 and the row below row h-1
// are the row itself, the column left of column 0 is column 0, and column w-1 repeats
// column w-2.
template <unsigned char (*value_of)(const neighbourhood&)>
void run_operator(const unsigned char* src, unsigned char* dst, int stride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const unsigned char* up = src + static_cast<std::size_t>(y > 0 ? y - 1 : 0) * stride;
    const unsigned char* mid = src + static_cast<std::size_t>(y) * stride;
    const unsigned char* down = src + static_cast<std::size_t>(y < h - 1 ? y + 1 : y) * stride;
    unsigned char* out = dst + static_cast<std::size_t>(y) * stride;
    if (w == 1) {
      out[0] = 0;  // no column has a right-hand neighbour to compute from
      continue;
    }
    for (int x = 0; x <= w - 2; ++x) {
      const int left = x > 0 ? x - 1 : 0;
      const neighbourhood p{up[left], up[x], up[x + 1], mid[left], mid[x], mid[x + 1], down[left], down[x], down[x + 1]};
      out[x] = value_of(p);
    }
    out[w - 1] = out[w - 2];
  }
}

void copy_channel(frame_context& ctx, int channel, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const unsigned char* in = ctx.rgb_row(y) + channel;
    unsigned char* out = ctx.row_of(ctx.channel_plane, y);
    for (int x = 0; x < w; ++x) out[x] = in[3 * x];
  }
}

void keep_stronger(frame_context& ctx, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const unsigned char* candidate = ctx.row_of(ctx.edge_work_plane, y);
    unsigned char* best = ctx.row_of(ctx.edge_plane, y);
    for (int x = 0; x < w; ++x) best[x] = candidate[x] > best[x] ? candidate[x] : best[x];
  }
}

}  // namespace

unsigned char sobel_strength(int sum_of_squares) {
  // A sum of squares is never negative; saying so keeps the square root a single SSE2
  // instruction, without the library call (and its x87 return) for a negative argument.
  if (sum_of_squares <= 0) return 0;
  return clamp_to_byte(static_cast<int>(std::sqrt(static_cast<double>(sum_of_squares)) * EDGE_SCALE));
}

unsigned char compass_strength(int m) {
  if (m <= 0) return 0;
  return clamp_to_byte(static_cast<int>(static_cast<double>(m) * EDGE_SCALE));
}

void edge_sobel(const unsigned char* src, unsigned char* dst, int stride, int w, int h) {
  run_operator<sobel_value>(src, dst, stride, w, h);
}

void edge_compass(const unsigned char* src, unsigned char* dst, int stride, int w, int h) {
  run_operator<compass_value>(src, dst, stride, w, h);
}

void edge_forward_diff(const unsigned char* src, unsigned char* dst, int stride, int w, int h) {
  run_operator<forward_diff_value>(src, dst, stride, w, h);
}

void build_edge_map(frame_context& ctx, int w, int h, int edge_type) {
  if (!ctx.reference_paths_only && build_edge_map_tuned(ctx, w, h, edge_type)) return;
  build_edge_map_reference(ctx, w, h, edge_type);
}

void build_edge_map_reference(frame_context& ctx, int w, int h, int edge_type) {
  void (*edge_operator)(const unsigned char*, unsigned char*, int, int, int) = edge_forward_diff;
  if (edge_type == 0) edge_operator = edge_sobel;
  if (edge_type == 1) edge_operator = edge_compass;

  copy_channel(ctx, 0, w, h);
  edge_operator(ctx.channel_plane, ctx.edge_plane, ctx.stride, w, h);
  for (int channel = 1; channel <= 2; ++channel) {
    copy_channel(ctx, channel, w, h);
    edge_operator(ctx.channel_plane, ctx.edge_work_plane, ctx.stride, w, h);
    keep_stronger(ctx, w, h);
  }
}
