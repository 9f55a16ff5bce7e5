/*
 * Builds synthetic drawn frames and matching correction logs from fixed random seeds, so that each
 * run measures the same input. shot_shapes is the common source: make_line_art_frame draws its
 * shapes moved on to frame `seed`, and shape_centres applies the same movement, so fill points
 * land where shapes were drawn. make_correction_log turns those points and random strokes into
 * records of the global correction_log through append_record. The remaining helpers bring shared
 * state, such as work buffers, colour table and host threads, to a known condition around a
 * benchmark.
 */
#include "bench/bench_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

#include "plugin/correction_store.h"
#include "plugin/host_threads.h"
#include "plugin/callbacks.h"
#include "plugin/work_buffers.h"

namespace {

// A linear congruential step that wraps modulo 2^32. The lowest 8 bits repeat after short periods
// and are dropped, which leaves 24 bits.
std::uint32_t next_random(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Gives 0 to limit - 1. A limit of 0 or less counts as 1: the result is 0, but the generator still
// advances.
int random_below(std::uint32_t& state, int limit) {
  return static_cast<int>(next_random(state) % static_cast<std::uint32_t>(limit > 0 ? limit : 1));
}

enum class shape_kind { circle, rectangle, ellipse };

struct shape {
  shape_kind kind;
  double cx, cy;  // centre at frame 0
  double rx, ry;  // half sizes
  double vx, vy;  // pixels per frame
  PIXEL fill;
  PIXEL shadow;
  double ink;     // ink width in pixels
};

struct rgb {
  double r, g, b;
};

rgb to_rgb(PIXEL p) { return rgb{double(p.r), double(p.g), double(p.b)}; }

// t = 0 gives a and t = 1 gives b; t is not clamped, so callers keep it within that range.
rgb mix(rgb a, rgb b, double t) { return rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

constexpr rgb INK{28, 24, 30};

// The shapes of a shot: the same for every frame number, each moving at its own speed.
std::vector<shape> shot_shapes(int w, int h) {
  // The seed and the order of the draws fix the picture: one draw more or less changes every shape
  // after it.
  std::uint32_t random = 0x5eed5u;
  // Lengths scale with the square root of the area and the count with the area itself. 1280x720
  // has 0.444 of the full-HD area, so sizes shrink to 0.667 and the count is 12.
  const double scale = std::sqrt(double(w) * h / (1920.0 * 1080.0));
  int count = static_cast<int>(28.0 * double(w) * h / (1920.0 * 1080.0));
  if (count < 10) count = 10;
  std::vector<shape> shapes;
  for (int i = 0; i < count; ++i) {
    shape s;
    s.kind = static_cast<shape_kind>(i % 3);
    s.cx = random_below(random, w);
    s.cy = random_below(random, h);
    s.rx = (30 + random_below(random, 150)) * scale;
    // A circle takes no draw here; its ry repeats rx so that the bounding box and the shadow test
    // work for each kind.
    s.ry = s.kind == shape_kind::circle ? s.rx : (30 + random_below(random, 150)) * scale;
    s.vx = random_below(random, 7) - 3;
    s.vy = random_below(random, 5) - 2;
    // Channels lie in 60 to 249, well above the ink. The braces fix the order of the three draws
    // from left to right.
    s.fill = PIXEL{static_cast<unsigned char>(60 + random_below(random, 190)),
                   static_cast<unsigned char>(60 + random_below(random, 190)),
                   static_cast<unsigned char>(60 + random_below(random, 190))};
    s.shadow = PIXEL{static_cast<unsigned char>(s.fill.b * 3 / 4), static_cast<unsigned char>(s.fill.g * 3 / 4),
                     static_cast<unsigned char>(s.fill.r * 3 / 4)};
    s.ink = 1.5 + random_below(random, 3) * 0.75;
    shapes.push_back(s);
  }
  return shapes;
}

// Distance inside the shape's outline (negative outside), in pixels.
double inside_distance(const shape& s, double cx, double cy, double x, double y) {
  const double dx = x - cx, dy = y - cy;
  switch (s.kind) {
    case shape_kind::circle:
      return s.rx - std::sqrt(dx * dx + dy * dy);
    case shape_kind::rectangle: {
      // The smaller margin is the nearer side. With half sizes 50 and 20, a point 45 right of the
      // centre and 5 below it has margins 5 and 15, so the result is 5.
      const double ex = s.rx - std::fabs(dx), ey = s.ry - std::fabs(dy);
      return ex < ey ? ex : ey;
    }
    case shape_kind::ellipse:
    default: {
      const double nx = dx / s.rx, ny = dy / s.ry;
      // k is 0 at the centre and 1 on the outline, and the shorter half size turns it into pixels.
      // This is exact along the short axis and an approximation elsewhere: half sizes 40 and 20
      // with a point 20 to the right give k = 0.5 and a distance of 10.
      const double k = std::sqrt(nx * nx + ny * ny);
      const double r = (s.rx < s.ry ? s.rx : s.ry);
      return (1.0 - k) * r;
    }
  }
}

}  // namespace

// Paints in floating point from back to front: background, shapes, thin strokes. Later shapes
// cover earlier ones, and noise and rounding come last so that blending works on exact tones.
host_frame make_line_art_frame(int w, int h, int seed) {
  std::vector<rgb> picture(static_cast<std::size_t>(w) * h);
  const int horizon = h * 7 / 10;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      rgb c;
      if (y < horizon) {
        const double t = double(y) / (horizon > 0 ? horizon : 1);
        c = mix(rgb{235, 190, 120}, rgb{250, 235, 215}, t);  // sky: warm at the top, pale near the horizon
        c = mix(c, rgb{250, 240, 240}, 0.15 * double(x) / w);
      } else {
        const double t = double(y - horizon) / (h - horizon > 0 ? h - horizon : 1);
        c = mix(rgb{120, 170, 110}, rgb{70, 110, 90}, t);  // ground
      }
      if (y == horizon || y == horizon + 1) c = INK;
      picture[static_cast<std::size_t>(y) * w + x] = c;
    }
  }
  for (const shape& s : shot_shapes(w, h)) {
    const double cx = s.cx + s.vx * seed, cy = s.cy + s.vy * seed;
    // Two pixels of margin hold the blended pixel outside the outline and the loss from
    // truncation.
    const int x0 = static_cast<int>(cx - s.rx - 2), x1 = static_cast<int>(cx + s.rx + 2);
    const int y0 = static_cast<int>(cy - s.ry - 2), y1 = static_cast<int>(cy + s.ry + 2);
    const rgb fill = to_rgb(s.fill), shadow = to_rgb(s.shadow);
    for (int y = y0 < 0 ? 0 : y0; y <= y1 && y < h; ++y) {
      for (int x = x0 < 0 ? 0 : x0; x <= x1 && x < w; ++x) {
        // Measured at the pixel's centre, hence the added half.
        const double d = inside_distance(s, cx, cy, x + 0.5, y + 0.5);
        if (d <= -1.0) continue;
        rgb& pixel = picture[static_cast<std::size_t>(y) * w + x];
        // The cel's shadow: a hard-edged darker tone on the lower right, without ink.
        const bool in_shadow = (x - cx) + (y - cy) > 0.35 * (s.rx + s.ry);
        rgb body = in_shadow ? shadow : fill;
        body = mix(body, rgb{255, 255, 255}, 0.12 * (1.0 - (y - cy + s.ry) / (2 * s.ry + 1)));  // soft light
        // From the outside in, with ink 1.5: d = -0.25 lays 75 % ink over what was there, 0 to 1.5
        // is solid ink, 2.0 is half ink and half body, and from 2.5 the body stands alone. The
        // tests rely on this order.
        if (d < 0.0) pixel = mix(pixel, INK, 1.0 + d);  // anti-aliased outer edge
        else if (d < s.ink) pixel = INK;
        else if (d < s.ink + 1.0) pixel = mix(INK, body, d - s.ink);  // anti-aliased inner edge
        else pixel = body;
      }
    }
  }
  // Fine detail in thin ink (hair strands, grass, folds): short wavy strokes, some of them
  // ending a pixel short of another line.
  std::vector<float> coverage(picture.size(), 0.0f);
  // A generator of its own, so changes to the strokes leave the shapes as they are.
  std::uint32_t detail_random = 0xd7a11u;
  const int strokes = static_cast<int>(160.0 * double(w) * h / (1920.0 * 1080.0));
  for (int s = 0; s < strokes; ++s) {
    // Per frame a stroke drifts half a pixel left, stays, or drifts half a pixel right.
    double x = random_below(detail_random, w) + (random_below(detail_random, 3) - 1) * 0.5 * seed;
    double y = random_below(detail_random, h);
    const double heading = random_below(detail_random, 628) / 100.0;
    const double bend = (random_below(detail_random, 100) - 50) / 2000.0;
    const int length = 20 + random_below(detail_random, 70);
    // Steps of half a pixel, two for each pixel of length, so neighbouring dabs overlap and leave
    // no gaps.
    for (int step = 0; step < 2 * length; ++step) {
      const double a = heading + bend * step;
      x += 0.5 * std::cos(a);
      y += 0.5 * std::sin(a);
      for (int py = static_cast<int>(y) - 1; py <= static_cast<int>(y) + 1; ++py)
        for (int px = static_cast<int>(x) - 1; px <= static_cast<int>(x) + 1; ++px) {
          if (px < 0 || py < 0 || px >= w || py >= h) continue;
          const double d = std::hypot(px + 0.5 - x, py + 0.5 - y);
          const float c = static_cast<float>(d < 0.6 ? 1.0 : (d < 1.4 ? (1.4 - d) / 0.8 : 0.0));
          float& cell = coverage[static_cast<std::size_t>(py) * w + px];
          // The strongest coverage is kept, not the sum: overlapping dabs would otherwise darken
          // the soft edge. The ink is mixed in once, after all strokes.
          if (c > cell) cell = c;
        }
    }
  }
  for (std::size_t i = 0; i < picture.size(); ++i)
    if (coverage[i] > 0.0f) picture[i] = mix(picture[i], INK, coverage[i]);

  host_frame frame(w, h);
  std::uint32_t random = static_cast<std::uint32_t>(seed) * 2654435761u + 1u;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const rgb c = picture[static_cast<std::size_t>(y) * w + x];
      const std::uint32_t noise = next_random(random);
      auto channel = [&](double v, int shift) {
        // One random number serves three channels at different shifts, each giving -2 to 2.
        // Clamping follows the noise, as 255 + 2 would wrap to 1 in a byte.
        const int n = static_cast<int>((noise >> shift) % 5) - 2;
        const int value = static_cast<int>(v + 0.5) + n;
        return static_cast<unsigned char>(value < 0 ? 0 : (value > 255 ? 255 : value));
      };
      frame.set_rgb(x, y, PIXEL{channel(c.b, 0), channel(c.g, 5), channel(c.r, 10)});
    }
  }
  return frame;
}

const host_frame& line_art_frame(int w, int h, int seed) {
  static std::map<std::tuple<int, int, int>, host_frame> made;
  const auto key = std::make_tuple(w, h, seed);
  auto found = made.find(key);
  // Inserting into a std::map moves no other element, so references handed out earlier stay valid.
  if (found == made.end()) found = made.emplace(key, make_line_art_frame(w, h, seed)).first;
  return found->second;
}

std::vector<scene_point> shape_centres(int w, int h, int seed) {
  std::vector<scene_point> points;
  for (const shape& s : shot_shapes(w, h)) {
    // Left of the centre and a little up, away from the shadow tone.
    const int x = static_cast<int>(s.cx + s.vx * seed - s.rx / 3);
    const int y = static_cast<int>(s.cy + s.vy * seed - s.ry / 3);
    // A shape that has moved out of the frame gives no point, so the list can be shorter than the
    // shapes.
    if (x >= 0 && x < w && y >= 0 && y < h) points.push_back({x, y});
  }
  return points;
}

void append_record(int frame, int duration, int pen_code, int x, int y) {
  // A full log drops the record silently, so callers read correction_count for the number really
  // stored.
  if (correction_count >= CORRECTION_LIMIT) return;
  correction_record& record = correction_log[correction_count++];
  record.frame = frame;
  record.duration = static_cast<std::int16_t>(duration);
  record.pen_code = static_cast<std::int16_t>(pen_code);
  record.x = static_cast<std::int16_t>(x);
  record.y = static_cast<std::int16_t>(y);
  record.vanish_frame = VANISH_NEVER;
}

void make_correction_log(int w, int h, int frames) {
  correction_count = 0;
  std::uint32_t random = 777u;
  // Background fill points held for the whole shot.
  append_record(0, frames, 1, w / 7, h / 9);
  append_record(0, frames, 1, w - w / 9, h / 12);
  for (int f = 0; f < frames; ++f) {
    if (f % 4 == 0) {
      // A key frame: fill points in most shapes, held until the next key frame.
      for (const scene_point& p : shape_centres(w, h, f))
        if (random_below(random, 4) != 0) append_record(f, 3, 1, p.x, p.y);
    }
    if (f % 2 == 0) {
      // A stroke that closes a gap or erases a stray line, held for a few frames.
      const int pen = 2 + random_below(random, 4);
      const int code = random_below(random, 4) == 3 ? pen + ERASING_PEN_OFFSET : pen;
      const int duration = random_below(random, 9);
      int x = random_below(random, w), y = random_below(random, h);
      const int dabs = 20 + random_below(random, 21);
      for (int d = 0; d < dabs; ++d) {
        append_record(f, duration, code, x, y);
        // The step is -1 to 3 across and -2 to 2 down, so a stroke drifts right by one pixel per
        // dab on average and may leave the frame.
        x += random_below(random, 5) - 1;
        y += random_below(random, 5) - 2;
      }
    }
  }
}

bool bench_buffers_ready() {
  if (!work_buffers_ready()) allocate_work_buffers();
  return work_buffers_ready();
}

void clear_colour_table() { std::memset(color_table, 0, COLOR_TABLE_BYTES); }

void load_rgb_frame(const host_frame& frame) {
  for (int y = 0; y < frame.h; ++y) {
    // RGB_STRIDE counts bytes, so the row offset is added before the cast to PIXEL.
    PIXEL* row = reinterpret_cast<PIXEL*>(rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE);
    for (int x = 0; x < frame.w; ++x) row[x] = host_yc_to_rgb(frame.at(x, y));
  }
}

void label_frame_size(benchmark::State& state, int size) {
  state.counters["w"] = bench_width(size);
  state.counters["h"] = bench_height(size);
}

bench_host_threads::bench_host_threads(int threads) {
  if (threads <= 0) return;
  session_.reset(new host_session(GetFilterTable()));
  session_->set_thread_count(threads);
  // The registered pointer comes from session_, which therefore has to live as long as the
  // registration.
  set_row_band_host(session_->filter()->exfunc);
}

// The body runs before session_ is destroyed, so the host pointer is withdrawn while it still
// refers to a live session. With 0 threads this only sets null again.
bench_host_threads::~bench_host_threads() { set_row_band_host(nullptr); }

void run_memcpy_floor(benchmark::State& state, std::size_t bytes) {
  // Filling both buffers touches their memory before the timing starts.
  std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    // Together with ClobberMemory this keeps the compiler from dropping a copy whose result is not
    // read.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
