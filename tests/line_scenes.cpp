/*
 * Draws synthetic pictures whose regions are known pixel by pixel, then measures how well fills
 * keep to those regions once the line stages have run. A scene maker hands a sampling function to
 * the renderer, which returns colours plus a label plane; the picture can then take a trip through
 * ffmpeg, keeping labels that match its new size. The line search writes the picture into the
 * shared plugin frame context and leaves a mask there, and the measuring step reads that mask. So
 * the line search must run on the same picture just before the measuring, with no other pass in
 * between.
 */
#include "tests/line_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fill/grow_fills.h"
#include "lines/edge_map.h"
#include "pipeline/frame_pass.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int SUBSAMPLES = 4;  // per pixel side
constexpr int INK[3] = {34, 28, 40};

struct rgb {
  int r, g, b;
};

constexpr rgb BASE_COLOURS[24] = {
    {236, 196, 170}, {120, 160, 210}, {200, 90, 90},   {90, 170, 120},  {230, 210, 120}, {170, 130, 200},
    {150, 110, 80},  {100, 190, 200}, {220, 150, 180}, {140, 140, 150}, {210, 180, 140}, {80, 110, 170},
    {190, 200, 110}, {240, 170, 110}, {110, 90, 140},  {170, 210, 190}, {200, 120, 60},  {130, 180, 90},
    {180, 60, 110},  {90, 140, 100},  {225, 225, 215}, {60, 80, 120},   {160, 190, 230}, {210, 100, 150}};

// What one sub-sample sees: ink, or the colour of a region.
struct sample {
  bool ink;
  int region;
  rgb colour;
};

// Averages 16 samples per pixel, so edges come out antialiased. Channels are cast without a clamp,
// so a scene's colours must stay within 0..255.
template <typename SampleAt>
scene_picture render(int w, int h, SampleAt sample_at) {
  scene_picture p;
  p.w = w;
  p.h = h;
  p.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  p.labels.assign(static_cast<std::size_t>(w) * h, -1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum[3] = {0, 0, 0};
      // -2 means no sample seen yet. The first sample sets the label, and a later one that differs
      // turns it into -1 for good, so a pixel keeps a label only if all 16 samples miss the ink
      // and agree on the region.
      int region = -2;
      for (int j = 0; j < SUBSAMPLES; ++j) {
        for (int i = 0; i < SUBSAMPLES; ++i) {
          // Samples sit at the centres of the sub-cells: 0.125, 0.375, 0.625 and 0.875 of a pixel.
          const sample s = sample_at(x + (i + 0.5) / SUBSAMPLES, y + (j + 0.5) / SUBSAMPLES);
          const int c[3] = {s.ink ? INK[0] : s.colour.r, s.ink ? INK[1] : s.colour.g, s.ink ? INK[2] : s.colour.b};
          for (int k = 0; k < 3; ++k) sum[k] += c[k];
          const int r = s.ink ? -1 : s.region;
          region = region == -2 ? r : (region == r ? r : -1);
        }
      }
      const std::size_t at = static_cast<std::size_t>(y) * w + x;
      constexpr int n = SUBSAMPLES * SUBSAMPLES;
      for (int k = 0; k < 3; ++k) p.rgb[3 * at + k] = static_cast<unsigned char>((sum[k] + n / 2) / n);
      p.labels[at] = region;
    }
  }
  return p;
}

// Distance from v to the nearest multiple of step strictly inside 0..limit.
double to_inner_grid(double v, double step, double limit) {
  double best = 1e9;
  // The loop stops half a pixel short of limit, so rounding in the repeated addition cannot make
  // the frame's own border count as a grid line. With no inner line the result stays 1e9 and
  // nothing is inked.
  for (double g = step; g < limit - 0.5; g += step) best = std::min(best, std::fabs(v - g));
  return best;
}

bool run_ffmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -v error -y " + arguments;
  return std::system(command.c_str()) == 0;
}

}  // namespace

scene_picture make_lines_scene(int w, int h, std::vector<scene_region_note>& notes) {
  constexpr int COLUMNS = 6, ROWS = 4;
  const double cw = static_cast<double>(w) / COLUMNS, ch = static_cast<double>(h) / ROWS;
  notes.assign(2 * COLUMNS * ROWS, scene_region_note{});
  return render(w, h, [&](double x, double y) {
    // The min keeps a quotient that rounds up to the column or row count inside the last cell.
    const int cx = std::min(COLUMNS - 1, static_cast<int>(x / cw)), cy = std::min(ROWS - 1, static_cast<int>(y / ch));
    const int cell = cy * COLUMNS + cx;
    // Line widths 1.6 to 3 pixels, varying from line to line.
    const double grid_half = 0.8 + 0.35 * ((cx + 2 * cy) % 5);
    const double ex = (cx + 0.5) * cw, ey = (cy + 0.5) * ch, a = 0.3 * cw, b = 0.3 * ch;
    // q is 1 on the ellipse, below 1 inside. Scaling |q - 1| by the shorter half-axis gives the
    // true distance along that axis only; towards the ends of the longer one it comes out too
    // small, so the outline is drawn somewhat thicker there.
    const double q = std::sqrt((x - ex) * (x - ex) / (a * a) + (y - ey) * (y - ey) / (b * b));
    const double ellipse_distance = std::fabs(q - 1) * std::min(a, b);
    const double ellipse_half = 0.8 + 0.2 * (cell % 4);
    const bool ink = to_inner_grid(x, cw, w) < grid_half || to_inner_grid(y, ch, h) < grid_half ||
                     ellipse_distance < ellipse_half;
    const bool inside = q < 1;
    const rgb base = BASE_COLOURS[cell % 24];
    // Every third ellipse in a close tone of its cell, the others in another colour.
    rgb inner = BASE_COLOURS[(cell * 7 + 5) % 24];
    // The other ellipses cannot pick their cell's own colour: 7 * cell + 5 and cell would have to
    // agree modulo 24, so 6 * cell would have to leave 19, which is odd.
    if (cell % 3 == 0) inner = rgb{base.r - 8, base.g - 8, base.b - 8};
    return sample{ink, 2 * cell + (inside ? 1 : 0), inside ? inner : base};
  });
}

scene_picture make_steps_scene(int w, int h, std::vector<scene_region_note>& notes) {
  constexpr int COLUMNS = 6, ROWS = 3;
  constexpr int LEVELS[9] = {2, 4, 6, 8, 10, 12, 14, 16, 20};
  const double cw = static_cast<double>(w) / COLUMNS, ch = static_cast<double>(h) / ROWS;
  notes.assign(2 * COLUMNS * ROWS, scene_region_note{});
  // Cells 0 to 8 step in lightness (kind 0), cells 9 to 17 in hue (kind 1), each through the nine
  // levels. Cell 13, for example, gets LEVELS[4] = 10 and kind 1, noted for its regions 26 and 27.
  for (int cell = 0; cell < COLUMNS * ROWS; ++cell)
    notes[2 * cell] = notes[2 * cell + 1] = scene_region_note{LEVELS[cell % 9], cell / 9};
  return render(w, h, [&](double x, double y) {
    const int cx = std::min(COLUMNS - 1, static_cast<int>(x / cw)), cy = std::min(ROWS - 1, static_cast<int>(y / ch));
    const int cell = cy * COLUMNS + cx;
    const bool ink = to_inner_grid(x, cw, w) < 1.2 || to_inner_grid(y, ch, h) < 1.2;
    // One sine period per cell, shifted by the cell number. It swings between 0.32 and 0.68 of the
    // cell's height, so both regions exist in every column of the cell and meet without ink
    // between them.
    const double wave = (cy + 0.5) * ch + 0.18 * ch * std::sin(6.2831853 * (x - cx * cw) / cw + cell);
    const bool shadow = y > wave;
    const rgb base = BASE_COLOURS[(cell * 5 + 3) % 24];
    const int n = LEVELS[cell % 9];
    const rgb step = cell / 9 == 0 ? rgb{base.r - n, base.g - n, base.b - n} : rgb{base.r + n, base.g - n, base.b};
    return sample{ink, 2 * cell + (shadow ? 1 : 0), shadow ? step : base};
  });
}

// A halved pixel keeps its label only if its four source pixels share it, since scaling blends the
// colours of the others.
std::vector<int> halve_labels(const scene_picture& p) {
  const int w = p.w / 2, h = p.h / 2;
  std::vector<int> labels(static_cast<std::size_t>(w) * h, -1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int l = p.labels[static_cast<std::size_t>(2 * y) * p.w + 2 * x];
      bool same = true;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) same = same && p.labels[static_cast<std::size_t>(2 * y + j) * p.w + 2 * x + i] == l;
      labels[static_cast<std::size_t>(y) * w + x] = same ? l : -1;
    }
  }
  return labels;
}

// Picks for each region the pixel deepest inside it, as the start of its fill. The frame's border
// does not count as another label, so the point may lie on it.
std::vector<scene_point_of_region> region_points(const scene_picture& p, int regions) {
  const int w = p.w, h = p.h;
  // Chessboard distance to the nearest pixel of another label, in two sweeps.
  std::vector<int> distance(static_cast<std::size_t>(w) * h);
  // Larger than any chessboard distance in the frame, so a real distance replaces it.
  const int unreached = w + h;
  auto at = [&](int x, int y) -> int& { return distance[static_cast<std::size_t>(y) * w + x]; };
  auto label = [&](int x, int y) { return p.labels[static_cast<std::size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int d = label(x, y) < 0 ? 0 : unreached;
      for (int dy = -1; dy <= 0; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          // The first sweep looks only at neighbours already visited: the row above and the pixel
          // to the left. The second sweep mirrors this from the bottom right.
          if (dy == 0 && dx >= 0) continue;
          const int qx = x + dx, qy = y + dy;
          if (qx < 0 || qx >= w || qy < 0) continue;
          d = std::min(d, label(qx, qy) != label(x, y) ? 1 : at(qx, qy) + 1);
        }
      at(x, y) = d;
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = w - 1; x >= 0; --x) {
      int d = at(x, y);
      for (int dy = 0; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dy == 0 && dx <= 0) continue;
          const int qx = x + dx, qy = y + dy;
          if (qx < 0 || qx >= w || qy >= h) continue;
          d = std::min(d, label(qx, qy) != label(x, y) ? 1 : at(qx, qy) + 1);
        }
      at(x, y) = d;
    }
  }
  std::vector<scene_point_of_region> points(regions);
  std::vector<int> best(regions, -1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int l = label(x, y);
      // The strict comparison keeps the first of equally deep pixels in row order.
      if (l >= 0 && l < regions && at(x, y) > best[l]) best[l] = at(x, y), points[l] = scene_point_of_region{x, y};
    }
  return points;
}

static bool write_raw(const std::string& path, const scene_picture& p) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size();
  // fclose comes first so that the file is closed even after a short write, and a failed flush
  // counts as failure.
  return std::fclose(f) == 0 && ok;
}

static bool read_raw(const std::string& path, scene_picture& p) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // The size comes from the picture's width and height, which the caller must set beforehand; a
  // shorter file fails the read.
  p.rgb.assign(static_cast<std::size_t>(p.w) * p.h * 3, 0);
  const bool ok = std::fread(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size();
  std::fclose(f);
  return ok;
}

// The picture as a video delivers it: scaled to half (scale) and encoded at crf (0: not encoded).
bool scene_through_video(const scene_picture& in, bool half, int crf, const std::string& dir, scene_picture& out) {
  const std::string raw_in = dir + "/in.rgb", raw_out = dir + "/out.rgb", video = dir + "/v.mp4";
  if (!write_raw(raw_in, in)) return false;
  const std::string size = std::to_string(in.w) + "x" + std::to_string(in.h);
  const std::string input = "-f rawvideo -pix_fmt rgb24 -s " + size + " -i " + raw_in;
  const std::string scale = half ? " -vf scale=iw/2:ih/2" : "";
  out.w = half ? in.w / 2 : in.w;
  out.h = half ? in.h / 2 : in.h;
  // Labels come from the drawn scene, not from the decoded colours, so encoding damage cannot
  // shift the regions that fills are measured against.
  out.labels = half ? halve_labels(in) : in.labels;
  if (crf == 0) {
    if (!run_ffmpeg(input + scale + " -f rawvideo -pix_fmt rgb24 " + raw_out)) return false;
  } else {
    // 4:2:0 stores chroma at half size each way, and libx264 refuses odd dimensions for it, so
    // width and height after scaling must be even.
    if (!run_ffmpeg(input + scale + " -c:v libx264 -preset medium -crf " + std::to_string(crf) +
                    " -pix_fmt yuv420p -frames:v 1 " + video))
      return false;
    if (!run_ffmpeg("-i " + video + " -f rawvideo -pix_fmt rgb24 " + raw_out)) return false;
  }
  return read_raw(raw_out, out);
}

void find_lines(const scene_picture& p, int way, const line_detection_tuning& tuning) {
  frame_context& ctx = plugin_frame_context();
  for (int y = 0; y < p.h; ++y) {
    unsigned char* row = ctx.rgb_frame + static_cast<std::size_t>(y) * ctx.rgb_stride;
    for (int x = 0; x < p.w; ++x) {
      const unsigned char* c = &p.rgb[(static_cast<std::size_t>(y) * p.w + x) * 3];
      // The frame buffer holds blue, green, red; the picture holds red, green, blue.
      row[3 * x] = c[2], row[3 * x + 1] = c[1], row[3 * x + 2] = c[0];
    }
  }
  pass_settings settings;
  settings.edge_type = 0;
  settings.sensitivity_upper = 192;
  settings.sensitivity_lower = 192;
  settings.split_percent = 70;
  settings.edge_completion = 1;
  settings.remove_particles = true;
  settings.line_detection = way;
  // Only the address is stored, so the tuning must outlive the build_mask call below.
  settings.line_tuning = &tuning;
  // Way 0 has its own edge map; the other ways build line strengths. Either must come before
  // build_mask.
  if (way == 0) build_edge_map(ctx, p.w, p.h, 0);
  else build_line_strength(ctx, p.w, p.h, tuning);
  ctx.correction_count = 0;
  build_mask(ctx, p.w, p.h, 0, settings);
}

std::vector<region_result> measure_regions(const scene_picture& p) {
  frame_context& ctx = plugin_frame_context();
  const int w = p.w, h = p.h;
  int regions = 0;
  for (int l : p.labels) regions = l + 1 > regions ? l + 1 : regions;
  std::vector<long> size(regions, 0);
  for (int l : p.labels)
    if (l >= 0) ++size[l];
  const std::vector<scene_point_of_region> points = region_points(p, regions);
  std::vector<unsigned char> mask(static_cast<std::size_t>(w) * h), work;
  for (int y = 0; y < h; ++y) std::memcpy(&mask[static_cast<std::size_t>(y) * w], ctx.row_of(ctx.mask_plane, y), w);
  std::vector<region_result> results(regions);
  std::vector<int> stack;
  for (int r = 0; r < regions; ++r) {
    // Regions without a fully covered pixel keep a share of 0 and no crossing, which callers can
    // use to skip them.
    if (size[r] == 0 || points[r].x < 0) continue;
    work = mask;
    const int seed = points[r].y * w + points[r].x;
    // If the seed itself lies on a mask pixel, nothing is filled from it.
    if (work[seed] == 0) {
      stack.assign(1, seed);
      work[seed] = 2;
      while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int x = at % w, y = at / w;
        // Neighbours beyond the frame become -1; without the x tests a fill would wrap round to
        // the next or previous row.
        const int next[4] = {x > 0 ? at - 1 : -1, x + 1 < w ? at + 1 : -1, y > 0 ? at - w : -1, y + 1 < h ? at + w : -1};
        for (int q : next)
          if (q >= 0 && work[q] == 0) work[q] = 2, stack.push_back(q);
      }
    }
    // Counted before grow_fills, so that pixels gained by growing over the lines are not mistaken
    // for a leak. The shares below are counted after it.
    std::vector<long> before(regions, 0);
    for (std::size_t i = 0; i < work.size(); ++i)
      if (work[i] == 2 && p.labels[i] >= 0) ++before[p.labels[i]];
    grow_fills(work.data(), w, w, h, 2);
    long own = 0, other = 0;
    for (std::size_t i = 0; i < work.size(); ++i) {
      if (work[i] != 2 || p.labels[i] < 0) continue;
      if (p.labels[i] == r) ++own;
      else ++other;
    }
    results[r].share = static_cast<double>(own) / size[r];
    results[r].outside = static_cast<double>(other) / size[r];
    // A neighbour counts as crossed when more than a tenth of it was filled: of 500 pixels, 50 do
    // not count and 51 do.
    for (int o = 0; o < regions; ++o)
      if (o != r && size[o] > 0 && before[o] * 10 > size[o]) results[r].crossed = true;
  }
  return results;
}

