#include "tools/fenumipo2/demo_scene.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/correction_line.h"
#include "files/table_file_format.h"
#include "host/host.h"
#include "tools/fenumipo2/paths.h"

namespace {

struct colour {
  unsigned char r, g, b;
};

constexpr colour PAPER = {250, 247, 238};
constexpr colour INK = {34, 32, 40};
constexpr colour GUIDE = {110, 170, 235};
constexpr colour SHEET_BACKGROUND = {60, 60, 64};

// Geometry of the scene, in pixels.
constexpr int GUIDE_Y = 118;                    // two rows: 118 and 119
constexpr int HOUSE_LEFT = 16, HOUSE_RIGHT = 124, HOUSE_TOP = 40, HOUSE_BOTTOM = 212;
constexpr int OUTLINE = 3;                      // outline thickness
constexpr int GAP_LEFT = 64, GAP_RIGHT = 71;    // the opening in the roof line
constexpr int SCRATCH_X0 = 17, SCRATCH_Y0 = 160, SCRATCH_X1 = 123, SCRATCH_Y1 = 146;
constexpr int CIRCLE_Y = 84, CIRCLE_OUTER = 30, CIRCLE_START_X = 150, CIRCLE_TRAVEL = 80;
constexpr int POINT_A_X = 168;
constexpr int TRIANGLE_Y = 150, TRIANGLE_START_X = 270, TRIANGLE_TRAVEL = 50;
constexpr int LAST_FRAME = DEMO_FRAMES - 1;

// Colour-table file layout (files/table_file_format.h).
constexpr std::size_t TABLE_BYTES = COLOR_TABLE_BYTES;
constexpr int TABLE_TOLERANCE = 2;

void put(rgb_image& img, int x, int y, colour c) {
  if (x < 0 || y < 0 || x >= img.w || y >= img.h) return;
  unsigned char* p = img.at(x, y);
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void fill_rect(rgb_image& img, int x0, int y0, int x1, int y1, colour c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) put(img, x, y, c);
}

double distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double qx = ax + t * dx - px, qy = ay + t * dy - py;
  return std::sqrt(qx * qx + qy * qy);
}

void stroke(rgb_image& img, double ax, double ay, double bx, double by, double half_width, colour c) {
  const int x0 = static_cast<int>(std::floor(std::fmin(ax, bx) - half_width - 1));
  const int x1 = static_cast<int>(std::ceil(std::fmax(ax, bx) + half_width + 1));
  const int y0 = static_cast<int>(std::floor(std::fmin(ay, by) - half_width - 1));
  const int y1 = static_cast<int>(std::ceil(std::fmax(ay, by) + half_width + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (distance_to_segment(x, y, ax, ay, bx, by) <= half_width) put(img, x, y, c);
}

bool on_ring(double x, double y, double cx, double cy) {
  const double d = std::hypot(x - cx, y - cy);
  return d >= CIRCLE_OUTER - OUTLINE && d <= CIRCLE_OUTER;
}

double circle_x(int n) { return CIRCLE_START_X + static_cast<double>(CIRCLE_TRAVEL) * n / LAST_FRAME; }
double triangle_x(int n) { return TRIANGLE_START_X - static_cast<double>(TRIANGLE_TRAVEL) * n / LAST_FRAME; }

double scratch_y(double x) {
  return SCRATCH_Y0 + (SCRATCH_Y1 - SCRATCH_Y0) * (x - SCRATCH_X0) / (SCRATCH_X1 - SCRATCH_X0);
}

void put_le32(unsigned char* at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  at[0] = static_cast<unsigned char>(u);
  at[1] = static_cast<unsigned char>(u >> 8);
  at[2] = static_cast<unsigned char>(u >> 16);
  at[3] = static_cast<unsigned char>(u >> 24);
}

// Marks a colour as removed, as the filter will see it after the host's conversion to its
// YC format and back, with a small tolerance like that of colour recording.
void remove_colour(std::vector<unsigned char>& table, colour c) {
  const PIXEL seen = host_yc_to_rgb(host_rgb_to_yc(PIXEL{c.b, c.g, c.r}));
  for (int db = -TABLE_TOLERANCE; db <= TABLE_TOLERANCE; ++db)
    for (int dg = -TABLE_TOLERANCE; dg <= TABLE_TOLERANCE; ++dg)
      for (int dr = -TABLE_TOLERANCE; dr <= TABLE_TOLERANCE; ++dr) {
        const int b = seen.b + db, g = seen.g + dg, r = seen.r + dr;
        if (b < 0 || g < 0 || r < 0 || b > 255 || g > 255 || r > 255) continue;
        table[static_cast<std::size_t>(b) * 65536 + static_cast<std::size_t>(g) * 256 + static_cast<std::size_t>(r)] |= 1;
      }
}

}  // namespace

rgb_image demo_frame(int n) {
  rgb_image img;
  img.resize(DEMO_WIDTH, DEMO_HEIGHT);
  fill_rect(img, 0, 0, DEMO_WIDTH - 1, DEMO_HEIGHT - 1, PAPER);
  fill_rect(img, 0, GUIDE_Y, DEMO_WIDTH - 1, GUIDE_Y + 1, GUIDE);

  // The house: an outlined box with an opening in its roof line, and a stray line across it.
  fill_rect(img, HOUSE_LEFT, HOUSE_TOP, GAP_LEFT - 1, HOUSE_TOP + OUTLINE - 1, INK);
  fill_rect(img, GAP_RIGHT + 1, HOUSE_TOP, HOUSE_RIGHT, HOUSE_TOP + OUTLINE - 1, INK);
  fill_rect(img, HOUSE_LEFT, HOUSE_BOTTOM - OUTLINE + 1, HOUSE_RIGHT, HOUSE_BOTTOM, INK);
  fill_rect(img, HOUSE_LEFT, HOUSE_TOP, HOUSE_LEFT + OUTLINE - 1, HOUSE_BOTTOM, INK);
  fill_rect(img, HOUSE_RIGHT - OUTLINE + 1, HOUSE_TOP, HOUSE_RIGHT, HOUSE_BOTTOM, INK);
  stroke(img, SCRATCH_X0, SCRATCH_Y0, SCRATCH_X1, SCRATCH_Y1, 1.0, INK);

  // The circle, moving right.
  const double cx = circle_x(n);
  for (int y = CIRCLE_Y - CIRCLE_OUTER - 1; y <= CIRCLE_Y + CIRCLE_OUTER + 1; ++y)
    for (int x = static_cast<int>(cx) - CIRCLE_OUTER - 2; x <= static_cast<int>(cx) + CIRCLE_OUTER + 2; ++x)
      if (on_ring(x, y, cx, CIRCLE_Y)) put(img, x, y, INK);

  // The triangle, moving left across the guide line.
  const double tx = triangle_x(n);
  const double ax = tx, ay = TRIANGLE_Y - 40, bx = tx - 38, by = TRIANGLE_Y + 28, qx = tx + 38, qy = TRIANGLE_Y + 28;
  stroke(img, ax, ay, bx, by, 1.5, INK);
  stroke(img, bx, by, qx, qy, 1.5, INK);
  stroke(img, qx, qy, ax, ay, 1.5, INK);
  return img;
}

std::vector<rgb_image> demo_clip() {
  std::vector<rgb_image> frames;
  for (int n = 0; n < DEMO_FRAMES; ++n) frames.push_back(demo_frame(n));
  return frames;
}

int demo_extinction_frame() {
  for (int n = 0; n < DEMO_FRAMES; ++n)
    if (on_ring(POINT_A_X, CIRCLE_Y, circle_x(n), CIRCLE_Y)) return n;
  return LAST_FRAME;
}

std::string demo_corrections_csv() {
  std::string csv;
  // Lines as the filter saves them.
  auto add = [&](int frame, int duration, int pen, int x, int y) {
    correction_record record{};
    record.frame = frame;
    record.duration = static_cast<std::int16_t>(duration);
    record.pen_code = static_cast<std::int16_t>(pen);
    record.x = static_cast<std::int16_t>(x);
    record.y = static_cast<std::int16_t>(y);
    char line[CORRECTION_LINE_MAX];
    csv.append(line, static_cast<std::size_t>(format_correction_line(record, line)));
  };
  // A fill point in the house, for the whole clip: it fills the house only once the roof
  // line is closed and the stray line is gone.
  add(0, LAST_FRAME, 1, 70, 80);
  // Pen 3 along the opening in the roof line.
  for (int x = GAP_LEFT - 2; x <= GAP_RIGHT + 3; x += 2) add(0, LAST_FRAME, 3, x, HOUSE_TOP + 1);
  // Erasing pen 5 (Ctrl held: 100 + 5) along the stray line, clear of the walls.
  for (int x = HOUSE_LEFT + OUTLINE + 9; x <= HOUSE_RIGHT - OUTLINE - 9; x += 3)
    add(0, LAST_FRAME, 105, x, static_cast<int>(std::lround(scratch_y(x))));
  // A fill point in the circle from frame 0 on: the outline reaches it as the circle moves,
  // and auto-extinction switches it off there, before it could flood the paper around.
  add(0, LAST_FRAME, 1, POINT_A_X, CIRCLE_Y);
  // A second point takes over from that frame on, further right.
  const int switch_frame = demo_extinction_frame();
  add(switch_frame, LAST_FRAME - switch_frame, 1, static_cast<int>(circle_x(switch_frame)) + 8, CIRCLE_Y);
  // One point per frame in the triangle, below the guide line.
  for (int n = 0; n < DEMO_FRAMES; ++n) add(n, 0, 1, static_cast<int>(std::lround(triangle_x(n))), TRIANGLE_Y + 10);
  return csv;
}

bool write_demo_colour_table(const std::string& path, std::string& error) {
  std::vector<unsigned char> file(TABLE_HEADER_BYTES + static_cast<std::size_t>(SETTINGS_WORDS) * 4 + TABLE_BYTES, 0);
  static const char format_tag[] = "FenuMipo FV1.0";
  std::memcpy(file.data(), format_tag, sizeof(format_tag));  // with its NUL
  unsigned char* settings = file.data() + TABLE_HEADER_BYTES;
  put_le32(settings + 9 * 4, 3000);  // hole-fill limit
  put_le32(settings + 10 * 4, 1);    // mask type: fills in colour 1, the rest kept
  put_le32(settings + 11 * 4, 1);    // mask colour 1: blue
  put_le32(settings + 12 * 4, 6);    // mask colour 2: yellow
  put_le32(settings + 14 * 4, 0);    // contours not rounded
  std::vector<unsigned char> table(TABLE_BYTES, 0);
  remove_colour(table, GUIDE);
  // The paper too, as a pen over the guide line records it: then only the ink makes lines.
  remove_colour(table, PAPER);
  std::memcpy(file.data() + TABLE_HEADER_BYTES + static_cast<std::size_t>(SETTINGS_WORDS) * 4, table.data(), TABLE_BYTES);
  return write_file_atomically(path, file, error);
}

std::vector<control_setting> demo_controls() {
  control_setting extinction;
  extinction.is_check = true;
  extinction.index = 7;
  extinction.value = 1;
  extinction.given = "--auto-extinction on";
  control_setting points;
  points.is_check = true;
  points.index = 6;
  points.value = 1;
  points.given = "--show-fill-points on";
  return {extinction, points};
}

std::vector<int> demo_sheet_frames() {
  const int switch_frame = demo_extinction_frame();
  return {0, switch_frame - 1, switch_frame + 2, LAST_FRAME};
}

rgb_image contact_sheet(const std::vector<rgb_image>& inputs, const std::vector<rgb_image>& outputs) {
  constexpr int MARGIN = 8;
  const int cell_w = inputs.empty() ? 0 : inputs[0].w;
  const int cell_h = inputs.empty() ? 0 : inputs[0].h;
  const int rows = static_cast<int>(inputs.size());
  rgb_image sheet;
  sheet.resize(2 * cell_w + 3 * MARGIN, rows * cell_h + (rows + 1) * MARGIN);
  fill_rect(sheet, 0, 0, sheet.w - 1, sheet.h - 1, SHEET_BACKGROUND);
  for (int r = 0; r < rows; ++r) {
    const int top = MARGIN + r * (cell_h + MARGIN);
    for (int side = 0; side < 2; ++side) {
      const rgb_image& cell = side == 0 ? inputs[static_cast<std::size_t>(r)] : outputs[static_cast<std::size_t>(r)];
      const int left = MARGIN + side * (cell_w + MARGIN);
      for (int y = 0; y < cell.h && y < cell_h; ++y)
        std::memcpy(sheet.at(left, top + y), cell.row(y), static_cast<std::size_t>(std::min(cell.w, cell_w)) * 3);
    }
  }
  return sheet;
}
