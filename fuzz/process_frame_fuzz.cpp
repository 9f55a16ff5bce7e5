// The whole frame pass through func_proc, as the host calls it: fuzzed controls (in and out of
// their ranges), frame sizes from 1 x 1 to 2048 x 2048 and past the limit, frame contents,
// colour-table bits, a correction log of fill points and strokes anywhere (up to the log's
// full storage), frame numbers near the limits of int, and main-window and button messages
// after the pass followed by a redraw.
//
// Each input runs twice, once with the bytes around the frame in every plane set to 0 and
// once set to other values: the result may not depend on what lies outside the frame. Each
// run also checks that a frame the filter must not process comes back untouched, that the
// pixels past the frame's width in every row are never written, that the mask holds only
// 0, 1 and 2, and that the pass only ever lowers a record's auto-extinction frame, to the
// current frame number.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/correction_store.h"
#include "fuzz/fuzz_support.h"
#include "plugin/filter_settings.h"

namespace {

constexpr int EXTREME_INTS[] = {INT_MIN, INT_MIN + 1, -65536, -32768, -256, -1, 256, 32767, 65535, 65536,
                                VANISH_NEVER - 1, VANISH_NEVER, INT_MAX - 1000, INT_MAX - 1, INT_MAX};
constexpr int EXTREME_COUNT = static_cast<int>(sizeof(EXTREME_INTS) / sizeof(EXTREME_INTS[0]));

std::uint32_t next_random(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Mostly a value in lo..hi, sometimes one at the limits of int, sometimes any int.
int fuzzed_value(FuzzedDataProvider& in, int lo, int hi) {
  const std::uint8_t choice = in.ConsumeIntegral<std::uint8_t>();
  if (choice < 216) return lo + static_cast<int>(choice % static_cast<unsigned>(hi - lo + 1));
  if (choice < 248) return EXTREME_INTS[choice % EXTREME_COUNT];
  return in.ConsumeIntegral<int>();
}

struct message {
  UINT id;
  WPARAM wparam;
  LPARAM lparam;
};

struct fuzz_case {
  bool editing = true;
  bool saving = false;
  int threads = 0;
  int track[TRACK_COUNT] = {};
  int check[CHECK_COUNT] = {};
  // The frame as the host hands it: w and h may be anything; pixels always holds at least
  // max(max_w, 1) * max(h, 1) entries when the size is one the filter may take, and a few
  // otherwise (the filter must not touch them then).
  int w = 1, h = 1, max_w = 1;
  std::vector<PIXEL_YC> pixels;
  std::vector<std::pair<std::uint32_t, unsigned char>> table_bits;
  std::vector<correction_record> records;
  std::vector<message> messages;
  int n = 0;
  bool redraw = false;
  int redraw_n = 0;
  int redraw_w = 1, redraw_h = 1;
  int redraw_edge_type = 0;
};

bool size_fits(int w, int h, int max_w) {
  return w >= 1 && h >= 1 && w <= MAX_FRAME_SIZE && h <= MAX_FRAME_SIZE && max_w >= w;
}

void choose_size(FuzzedDataProvider& in, fuzz_case& c) {
  const std::uint8_t kind = in.ConsumeIntegral<std::uint8_t>();
  const int a = 1 + in.ConsumeIntegral<std::uint8_t>() % 48;
  const int b = 1 + in.ConsumeIntegral<std::uint8_t>() % 48;
  const int pad = in.ConsumeIntegral<std::uint8_t>() % 8;
  c.w = a;
  c.h = b;
  // Large and refused sizes are rare: each pass over a full frame takes a while.
  if (kind >= 244) {
    switch (kind % 12) {
      case 0: c.w = MAX_FRAME_SIZE; break;
      case 1: c.h = MAX_FRAME_SIZE; break;
      case 2: c.w = 1; c.h = MAX_FRAME_SIZE; break;
      case 3: c.w = MAX_FRAME_SIZE; c.h = 1; break;
      case 4: c.w = MAX_FRAME_SIZE; c.h = MAX_FRAME_SIZE; break;
      case 5: c.w = MAX_FRAME_SIZE + a; break;
      case 6: c.h = MAX_FRAME_SIZE + b; break;
      case 7: c.w = MAX_FRAME_SIZE + 1; c.h = MAX_FRAME_SIZE + 1; break;
      case 8: c.w = 0; break;
      case 9: c.h = -b; break;
      case 10: c.w = INT_MIN; c.h = INT_MAX; break;
      default: c.max_w = c.w - 1 - pad; return;  // a row pitch shorter than a row
    }
  }
  c.max_w = c.w + pad;
}

const PIXEL PALETTE[8] = {{255, 255, 255}, {0, 0, 0}, {40, 40, 40}, {200, 210, 220},
                          {30, 60, 230},   {230, 80, 30}, {128, 128, 128}, {90, 200, 120}};

void draw_contents(FuzzedDataProvider& in, fuzz_case& c) {
  const bool fits = size_fits(c.w, c.h, c.max_w);
  const std::size_t rows = fits ? static_cast<std::size_t>(c.h) : 1;
  const std::size_t pitch = fits ? static_cast<std::size_t>(c.max_w) : 4;
  c.pixels.assign(rows * pitch, host_rgb_to_yc(PALETTE[0]));
  // Padding past each row's width: a colour the filter never writes.
  for (PIXEL_YC& p : c.pixels) p = PIXEL_YC{-1234, 567, -890};
  if (!fits) return;
  const int w = c.w, h = c.h;
  auto at = [&](int x, int y) -> PIXEL_YC& { return c.pixels[static_cast<std::size_t>(y) * pitch + x]; };

  const std::uint8_t mode = in.ConsumeIntegral<std::uint8_t>() % 3;
  const PIXEL_YC background = host_rgb_to_yc(PALETTE[in.ConsumeIntegral<std::uint8_t>() % 8]);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) at(x, y) = background;

  // Shapes: lines and boxes, partly outside the frame.
  const int shapes = in.ConsumeIntegral<std::uint8_t>() % 12;
  for (int s = 0; s < shapes; ++s) {
    const int kind = in.ConsumeIntegral<std::uint8_t>() % 4;
    const int x0 = static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % (w + 8)) - 4;
    const int y0 = static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % (h + 8)) - 4;
    const int x1 = static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % (w + 8)) - 4;
    const int y1 = static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % (h + 8)) - 4;
    const PIXEL_YC colour = host_rgb_to_yc(PALETTE[in.ConsumeIntegral<std::uint8_t>() % 8]);
    const int left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    const int top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    for (int y = top < 0 ? 0 : top; y <= bottom && y < h; ++y)
      for (int x = left < 0 ? 0 : left; x <= right && x < w; ++x) {
        const bool outline = x == left || x == right || y == top || y == bottom;
        const bool diagonal = (right - left) > 0 && (x - left) * (bottom - top) / (right - left) == y - top;
        if (kind == 0 || (kind == 1 && outline) || (kind == 2 && diagonal) || (kind == 3 && (x + y) % 3 == 0))
          at(x, y) = colour;
      }
  }

  if (mode == 1) {
    // Palette bytes from the input, pixel by pixel, as far as they go.
    for (int y = 0; y < h && in.remaining_bytes() > 0; ++y)
      for (int x = 0; x < w && in.remaining_bytes() > 0; ++x)
        at(x, y) = host_rgb_to_yc(PALETTE[in.ConsumeIntegral<std::uint8_t>() % 8]);
  } else if (mode == 2) {
    // Any three shorts, as a host could hand them over.
    const int count = in.ConsumeIntegral<std::uint8_t>();
    for (int k = 0; k < count; ++k) {
      const int x = in.ConsumeIntegral<std::uint16_t>() % w;
      const int y = in.ConsumeIntegral<std::uint16_t>() % h;
      at(x, y) = PIXEL_YC{in.ConsumeIntegral<short>(), in.ConsumeIntegral<short>(), in.ConsumeIntegral<short>()};
    }
  }

  // Speckle noise over the whole frame. Large frames get little: a web of line art over a
  // whole 2048 x 2048 frame keeps contour rounding busy for most of a minute in this build,
  // and the fuzzer would spend its time there.
  std::uint8_t density = in.ConsumeIntegral<std::uint8_t>();
  std::uint32_t random = in.ConsumeIntegral<std::uint32_t>() | 1u;
  if (static_cast<long>(w) * h > 256L * 256L && density > 202) density = 202;
  if (density > 200) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((next_random(random) & 255u) < static_cast<unsigned>(density - 200) * 4u)
          at(x, y) = host_rgb_to_yc(PALETTE[next_random(random) & 7u]);
  }
}

correction_record fuzzed_record(FuzzedDataProvider& in, const fuzz_case& c) {
  static constexpr std::int16_t PEN_CODES[16] = {1, 2, 3, 4, 5, 101, 102, 103, 104, 105, 0, 6, 7, 100, 106, 107};
  correction_record r{};
  const std::uint8_t f = in.ConsumeIntegral<std::uint8_t>();
  if (f < 160) r.frame = static_cast<int>(static_cast<unsigned>(c.n) - 8u + (f & 15u));
  else if (f < 224) r.frame = EXTREME_INTS[f % EXTREME_COUNT];
  else r.frame = in.ConsumeIntegral<std::int32_t>();
  const std::uint8_t d = in.ConsumeIntegral<std::uint8_t>();
  r.duration = d < 160 ? static_cast<std::int16_t>(d % 12) : in.ConsumeIntegral<std::int16_t>();
  const std::uint8_t p = in.ConsumeIntegral<std::uint8_t>();
  r.pen_code = p < 208 ? PEN_CODES[p % 16] : in.ConsumeIntegral<std::int16_t>();
  const int w = c.w > 0 && c.w <= MAX_FRAME_SIZE ? c.w : 64;
  const int h = c.h > 0 && c.h <= MAX_FRAME_SIZE ? c.h : 64;
  const std::uint8_t xy = in.ConsumeIntegral<std::uint8_t>();
  if (xy < 208) {
    r.x = static_cast<std::int16_t>(static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % (w + 12)) - 6);
    r.y = static_cast<std::int16_t>(static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % (h + 12)) - 6);
  } else {
    r.x = in.ConsumeIntegral<std::int16_t>();
    r.y = in.ConsumeIntegral<std::int16_t>();
  }
  const std::uint8_t v = in.ConsumeIntegral<std::uint8_t>();
  r.vanish_frame = v < 192 ? VANISH_NEVER : (v < 240 ? EXTREME_INTS[v % EXTREME_COUNT] : in.ConsumeIntegral<std::int32_t>());
  return r;
}

// A log of count records made from one seed: fill points and strokes around the frame.
void bulk_records(fuzz_case& c, int count, std::uint32_t seed) {
  const int w = c.w > 0 && c.w <= MAX_FRAME_SIZE ? c.w : 64;
  const int h = c.h > 0 && c.h <= MAX_FRAME_SIZE ? c.h : 64;
  std::uint32_t random = seed | 1u;
  c.records.resize(static_cast<std::size_t>(count));
  for (correction_record& r : c.records) {
    const std::uint32_t bits = next_random(random);
    r.frame = static_cast<int>(static_cast<unsigned>(c.n) - (bits & 31u));
    r.duration = static_cast<std::int16_t>((bits >> 5) & 31u);
    r.pen_code = static_cast<std::int16_t>(1 + ((bits >> 10) & 7u) % 5 + ((bits >> 13) & 1u) * 100);
    r.x = static_cast<std::int16_t>(static_cast<int>(next_random(random) % static_cast<unsigned>(w + 8)) - 4);
    r.y = static_cast<std::int16_t>(static_cast<int>(next_random(random) % static_cast<unsigned>(h + 8)) - 4);
    r.vanish_frame = (bits >> 14) & 1u ? VANISH_NEVER : static_cast<int>(static_cast<unsigned>(c.n) + ((bits >> 15) & 7u) - 3u);
  }
}

LPARAM mouse_position(int x, int y) {
  const std::uint32_t packed = (static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF);
  return static_cast<LPARAM>(static_cast<std::int32_t>(packed));
}

message fuzzed_message(FuzzedDataProvider& in, const fuzz_case& c) {
  const int w = c.w > 0 && c.w <= MAX_FRAME_SIZE ? c.w : 64;
  const int h = c.h > 0 && c.h <= MAX_FRAME_SIZE ? c.h : 64;
  switch (in.ConsumeIntegral<std::uint8_t>() % 4) {
    case 0:
    case 1: {
      const UINT id = in.ConsumeBool() ? WM_FILTER_MAIN_MOUSE_DOWN : WM_FILTER_MAIN_MOUSE_MOVE;
      const WPARAM keys = static_cast<WPARAM>(in.ConsumeIntegral<std::uint8_t>());
      int x, y;
      if (in.ConsumeIntegral<std::uint8_t>() < 208) {
        x = static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % (w + 12)) - 6;
        y = static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % (h + 12)) - 6;
      } else {
        x = in.ConsumeIntegral<std::int16_t>();
        y = in.ConsumeIntegral<std::int16_t>();
      }
      return {id, keys, mouse_position(x, y)};
    }
    case 2: {
      static constexpr WPARAM KEYS[] = {'1', '2', '3', '4', '5', 'U', 'u', '0', '6', 0x70};
      const std::uint8_t k = in.ConsumeIntegral<std::uint8_t>();
      return {WM_FILTER_MAIN_KEY_DOWN, k < 200 ? KEYS[k % 10] : static_cast<WPARAM>(k), 0};
    }
    default: {
      const unsigned button = 40121u + in.ConsumeIntegral<std::uint8_t>() % 8u;
      const unsigned code = in.ConsumeIntegral<std::uint8_t>() < 224 ? 0u : in.ConsumeIntegral<std::uint16_t>();
      return {WM_COMMAND, static_cast<WPARAM>((code << 16) | button), 0};
    }
  }
}

fuzz_case decode(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  fuzz_case c;
  const FILTER_DLL* table = GetFilterTable();
  const std::uint8_t host = in.ConsumeIntegral<std::uint8_t>();
  c.editing = (host & 3) != 0;
  c.saving = (host & 4) != 0;
  c.threads = (host >> 3) % 3;
  for (int i = 0; i < TRACK_COUNT; ++i) c.track[i] = fuzzed_value(in, table->track_s[i], table->track_e[i]);
  for (int i = 0; i < CHECK_COUNT; ++i) c.check[i] = fuzzed_value(in, 0, 1);

  const std::uint8_t frame_number = in.ConsumeIntegral<std::uint8_t>();
  c.n = frame_number < 200 ? frame_number % 40 : EXTREME_INTS[frame_number % EXTREME_COUNT];
  choose_size(in, c);
  draw_contents(in, c);

  const int bits = in.ConsumeIntegral<std::uint8_t>() % 6;
  for (int k = 0; k < bits; ++k) {
    const unsigned char value = in.ConsumeIntegral<unsigned char>();
    std::uint32_t index = in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFFu;
    if (size_fits(c.w, c.h, c.max_w) && (index & 1u)) {
      // The colour of a pixel of the frame, as the filter will see it.
      const int x = static_cast<int>((index >> 1) % static_cast<unsigned>(c.w));
      const int y = static_cast<int>((index >> 12) % static_cast<unsigned>(c.h));
      const PIXEL p = host_yc_to_rgb(c.pixels[static_cast<std::size_t>(y) * c.max_w + x]);
      index = (static_cast<std::uint32_t>(p.b) << 16) | (static_cast<std::uint32_t>(p.g) << 8) | p.r;
    }
    c.table_bits.push_back({index, value});
  }

  const std::uint8_t log_kind = in.ConsumeIntegral<std::uint8_t>();
  if (log_kind == 255) {
    // A long log, up to the log's whole storage: the longest are rarest, as every pass walks
    // all of it.
    static constexpr int BULK_COUNTS[8] = {100,   300,          1000,           2000, CORRECTION_LIMIT - 1,
                                           CORRECTION_LIMIT, CORRECTION_CAPACITY - 1, CORRECTION_CAPACITY};
    const std::uint8_t which = in.ConsumeIntegral<std::uint8_t>();
    bulk_records(c, BULK_COUNTS[which == 255 ? 4 + in.ConsumeIntegral<std::uint8_t>() % 4 : which % 4],
                 in.ConsumeIntegral<std::uint32_t>());
  } else {
    const int count = log_kind % 40;
    for (int k = 0; k < count; ++k) c.records.push_back(fuzzed_record(in, c));
  }

  const int messages = in.ConsumeIntegral<std::uint8_t>() % 6;
  for (int k = 0; k < messages; ++k) c.messages.push_back(fuzzed_message(in, c));

  const std::uint8_t redraw = in.ConsumeIntegral<std::uint8_t>();
  c.redraw = (redraw & 1) != 0;
  c.redraw_n = (redraw & 2) ? c.n : fuzzed_value(in, 0, 40);
  c.redraw_edge_type = (redraw & 4) ? fuzzed_value(in, 0, 2) : c.track[TRACK_EDGE_TYPE];
  c.redraw_w = c.w;
  c.redraw_h = c.h;
  if ((redraw & 8) && c.w > 0 && c.h > 0) {
    // The same frame number at a smaller size: the cached edge map was made for another size.
    c.redraw_w = 1 + static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % static_cast<unsigned>(c.w));
    c.redraw_h = 1 + static_cast<int>(in.ConsumeIntegral<std::uint16_t>() % static_cast<unsigned>(c.h));
  }
  return c;
}

// Sets the bytes just outside the frame in every plane, to 0 or to values a stage would take
// for lines and strong edges: column w and the last column, row h and the last row, and the
// unused tail of every rgb_frame row.
void set_bytes_around_frame(int w, int h, bool marked) {
  struct plane_mark {
    unsigned char* plane;
    unsigned char value;
  };
  const plane_mark planes[] = {{mask_plane, 1}, {fill_plane, 1},        {line_plane, 1},
                               {edge_plane, 255}, {edge_work_plane, 255}, {channel_plane, 255}};
  for (const plane_mark& p : planes) {
    const unsigned char value = marked ? p.value : 0;
    if (w < MAX_FRAME_SIZE)
      for (int y = 0; y < h; ++y) {
        p.plane[plane_index(w, y)] = value;
        p.plane[plane_index(MAX_FRAME_SIZE - 1, y)] = value;
      }
    if (h < MAX_FRAME_SIZE) {
      std::memset(p.plane + static_cast<std::size_t>(h) * PLANE_STRIDE, value, PLANE_STRIDE);
      std::memset(p.plane + static_cast<std::size_t>(MAX_FRAME_SIZE - 1) * PLANE_STRIDE, value, PLANE_STRIDE);
    }
  }
  const unsigned char value = marked ? 255 : 0;
  for (int y = 0; y < h; ++y)
    std::memset(rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE + 3 * w, value, RGB_STRIDE - 3 * w);
  if (h < MAX_FRAME_SIZE) {
    std::memset(rgb_frame + static_cast<std::size_t>(h) * RGB_STRIDE, value, RGB_STRIDE);
    std::memset(rgb_frame + static_cast<std::size_t>(MAX_FRAME_SIZE - 1) * RGB_STRIDE, value, RGB_STRIDE);
  }
}

struct outcome {
  std::vector<PIXEL_YC> pixels;
  std::vector<correction_record> log;
};

bool same_pixel(const PIXEL_YC& a, const PIXEL_YC& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

bool table_may_be_dirty = true;
std::vector<std::uint32_t> table_entries_set;

void clear_color_table() {
  if (table_may_be_dirty) {
    std::memset(color_table, 0, COLOR_TABLE_BYTES);
  } else {
    for (std::uint32_t index : table_entries_set) color_table[index] = 0;
  }
  table_entries_set.clear();
  table_may_be_dirty = false;
}

// One pass (and the redraw) of the frame; checks what holds for every run.
void run_pass(host_session& session, const fuzz_case& c, std::vector<PIXEL_YC>& pixels, int w, int h, int n) {
  session.current_frame = n;
  const bool processed = (c.editing || c.saving) && size_fits(w, h, c.max_w);
  const std::vector<PIXEL_YC> before = pixels;
  const int count_before = correction_count;
  std::vector<std::int32_t> vanish_before(static_cast<std::size_t>(correction_count));
  for (int i = 0; i < correction_count; ++i) vanish_before[static_cast<std::size_t>(i)] = correction_log[i].vanish_frame;

  FILTER_PROC_INFO info;
  std::memset(&info, 0, sizeof(info));
  info.ycp_edit = pixels.data();
  info.w = w;
  info.h = h;
  info.max_w = c.max_w;
  info.max_h = h;
  info.frame = n;
  info.editp = &session;
  FUZZ_CHECK(session.filter()->func_proc(session.filter(), &info) == TRUE);

  FUZZ_CHECK(correction_count == count_before);
  if (!processed) {
    for (std::size_t i = 0; i < pixels.size(); ++i) FUZZ_CHECK(same_pixel(pixels[i], before[i]));
    for (int i = 0; i < correction_count; ++i) FUZZ_CHECK(correction_log[i].vanish_frame == vanish_before[static_cast<std::size_t>(i)]);
    return;
  }
  for (int y = 0; y < h; ++y)
    for (int x = w; x < c.max_w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * c.max_w + x;
      FUZZ_CHECK(same_pixel(pixels[i], before[i]));
    }
  for (std::size_t i = static_cast<std::size_t>(h) * c.max_w; i < pixels.size(); ++i) FUZZ_CHECK(same_pixel(pixels[i], before[i]));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) FUZZ_CHECK(mask_plane[plane_index(x, y)] <= 2);
  for (int i = 0; i < correction_count; ++i) {
    const std::int32_t was = vanish_before[static_cast<std::size_t>(i)];
    const std::int32_t now = correction_log[i].vanish_frame;
    FUZZ_CHECK(now == was || (now == n && n < was));
  }
}

outcome run_case(const fuzz_case& c, bool marked_around_frame) {
  host_session& session = fuzz_session();
  platform_test::reset();
  // The host's main window and the settings window it owns, which the handlers look for.
  const HWND main_window = platform_test::create_top_level_window(nullptr, RECT{0, 0, 800, 600}, "");
  session.settings_window = platform_test::create_top_level_window(main_window, RECT{800, 0, 1100, 480}, "");
  session.filter()->hwnd = session.settings_window;
  dialog_busy = 0;
  cached_frame = -1;
  cached_edge_type = -1;
  session.editing = c.editing;
  session.saving = c.saving;
  session.set_thread_count(c.threads);
  session.load_dialog_answers.clear();
  session.save_dialog_answers.clear();
  std::memcpy(session.track(), c.track, sizeof(c.track));
  std::memcpy(session.check(), c.check, sizeof(c.check));

  clear_color_table();
  for (const auto& bit : c.table_bits) {
    color_table[bit.first] = bit.second;
    table_entries_set.push_back(bit.first);
  }
  correction_count = static_cast<int>(c.records.size());
  if (!c.records.empty()) std::memcpy(correction_log, c.records.data(), c.records.size() * sizeof(correction_record));

  // What the main-window handlers know of the frame comes from the last pass.
  frame_w = 0;
  frame_h = 0;

  outcome result;
  result.pixels = c.pixels;
  const bool fits = size_fits(c.w, c.h, c.max_w);
  if (fits) set_bytes_around_frame(c.w, c.h, marked_around_frame);
  run_pass(session, c, result.pixels, c.w, c.h, c.n);

  // The user paints and presses buttons on the frame shown; the host then redraws.
  for (const message& m : c.messages) {
    if (m.id != WM_FILTER_MAIN_KEY_DOWN) table_may_be_dirty = true;
    session.send(m.id, m.wparam, m.lparam);
    FUZZ_CHECK(correction_count >= 0 && correction_count <= CORRECTION_CAPACITY);
    FUZZ_CHECK(dialog_busy == 0);
  }
  if ((c.redraw || !c.messages.empty()) && fits) {
    session.track()[TRACK_EDGE_TYPE] = c.redraw_edge_type;
    result.pixels = c.pixels;
    run_pass(session, c, result.pixels, c.redraw_w, c.redraw_h, c.redraw_n);
  }
  result.log.assign(correction_log, correction_log + correction_count);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_case c = decode(data, size);
  const outcome cleared = run_case(c, false);
  const outcome marked = run_case(c, true);
  // What lies outside the frame never shows in the result.
  FUZZ_CHECK(cleared.pixels.size() == marked.pixels.size());
  for (std::size_t i = 0; i < cleared.pixels.size(); ++i) {
    if (!same_pixel(cleared.pixels[i], marked.pixels[i])) {
      std::fprintf(stderr, "pixel %zu of a %d x %d frame (pitch %d) depends on bytes outside the frame\n", i, c.w, c.h,
                   c.max_w);
      std::abort();
    }
  }
  FUZZ_CHECK(cleared.log.size() == marked.log.size());
  for (std::size_t i = 0; i < cleared.log.size(); ++i)
    FUZZ_CHECK(std::memcmp(&cleared.log[i], &marked.log[i], sizeof(correction_record)) == 0);
  correction_count = 0;
  return 0;
}
