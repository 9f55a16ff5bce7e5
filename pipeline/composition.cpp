#include "pipeline/composition.h"

#include <cstddef>
#include <cstring>

#include "correction/correction_store.h"
#include "pipeline/composition_tuned.h"
#include "pipeline/tuned_paths.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

PIXEL_YC mask_yc1 = {};
PIXEL_YC mask_yc2 = {};
PIXEL_YC white_yc = {};

PIXEL colour_from_index(int colour_index) {
  PIXEL p{};
  p.b = (colour_index & 1) ? 255 : 0;
  p.r = (colour_index & 2) ? 255 : 0;
  p.g = (colour_index & 4) ? 255 : 0;
  return p;
}

namespace {

constexpr unsigned char MASK_LINE = 1;
constexpr unsigned char MASK_FILLED = 2;
constexpr int WHITE_COLOUR_INDEX = 7;

PIXEL_YC host_yc_of(const EXFUNC* host, PIXEL colour) {
  PIXEL_YC yc{};
  host->rgb2yc(&yc, &colour, 1);
  return yc;
}

PIXEL_YC* frame_row(FILTER_PROC_INFO* fpip, int y) {
  return fpip->ycp_edit + static_cast<std::ptrdiff_t>(y) * fpip->max_w;
}

const unsigned char* mask_row(int y) { return mask_plane + static_cast<std::ptrdiff_t>(y) * PLANE_STRIDE; }

// One loop per mask type keeps each inner loop free of the type test.
void paint_filled(FILTER_PROC_INFO* fpip) {
  const PIXEL_YC filled = mask_yc1;
  for (int y = 0; y < fpip->h; ++y) {
    PIXEL_YC* row = frame_row(fpip, y);
    const unsigned char* mask = mask_row(y);
    for (int x = 0; x < fpip->w; ++x)
      if (mask[x] == MASK_FILLED) row[x] = filled;
  }
}

void paint_unfilled(FILTER_PROC_INFO* fpip) {
  const PIXEL_YC unfilled = mask_yc2;
  for (int y = 0; y < fpip->h; ++y) {
    PIXEL_YC* row = frame_row(fpip, y);
    const unsigned char* mask = mask_row(y);
    for (int x = 0; x < fpip->w; ++x)
      if (mask[x] != MASK_FILLED) row[x] = unfilled;
  }
}

void paint_matte(FILTER_PROC_INFO* fpip) {
  const PIXEL_YC filled = mask_yc1;
  const PIXEL_YC unfilled = mask_yc2;
  for (int y = 0; y < fpip->h; ++y) {
    PIXEL_YC* row = frame_row(fpip, y);
    const unsigned char* mask = mask_row(y);
    for (int x = 0; x < fpip->w; ++x) row[x] = mask[x] == MASK_FILLED ? filled : unfilled;
  }
}

short halfway_to_white(short component, short white_component) {
  // int division truncates toward zero: -3 with 0 gives -1.
  return static_cast<short>((static_cast<int>(component) + static_cast<int>(white_component)) / 2);
}

void lighten_contour_lines(FILTER_PROC_INFO* fpip) {
  const PIXEL_YC white = white_yc;
  for (int y = 0; y < fpip->h; ++y) {
    PIXEL_YC* row = frame_row(fpip, y);
    const unsigned char* mask = mask_row(y);
    const unsigned char* const end = mask + fpip->w;
    // Line pixels are a few percent of a frame: memchr skips the runs between them.
    for (const unsigned char* line = mask; line < end; ++line) {
      line = static_cast<const unsigned char*>(std::memchr(line, MASK_LINE, static_cast<std::size_t>(end - line)));
      if (line == nullptr) break;
      PIXEL_YC& pixel = row[line - mask];
      pixel.y = halfway_to_white(pixel.y, white.y);
      pixel.cb = halfway_to_white(pixel.cb, white.cb);
      pixel.cr = halfway_to_white(pixel.cr, white.cr);
    }
  }
}

struct plus_offset {
  int dx;
  int dy;
};
constexpr plus_offset FILL_POINT_PLUS[5] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};

void mark_fill_points(FILTER_PROC_INFO* fpip, int n, bool auto_extinction) {
  if (correction_log == nullptr) return;
  for (int i = 0; i < correction_count; ++i) {
    const correction_record& record = correction_log[i];
    if (!is_active_at(record, n) || pen_size_of(record) != 1) continue;
    if (auto_extinction && record.vanish_frame <= n) continue;
    for (const plus_offset& offset : FILL_POINT_PLUS) {
      const int x = record.x + offset.dx;
      const int y = record.y + offset.dy;
      if (x < 0 || x >= fpip->w || y < 0 || y >= fpip->h) continue;
      frame_row(fpip, y)[x] = mask_yc2;
    }
  }
}

}  // namespace

void prepare_output_colours(FILTER* fp) {
  if (fp == nullptr || fp->exfunc == nullptr || fp->exfunc->rgb2yc == nullptr || fp->track == nullptr) return;
  const EXFUNC* host = fp->exfunc;
  mask_yc1 = host_yc_of(host, colour_from_index(fp->track[TRACK_MASK_COLOUR1]));
  mask_yc2 = host_yc_of(host, colour_from_index(fp->track[TRACK_MASK_COLOUR2]));
  white_yc = host_yc_of(host, colour_from_index(WHITE_COLOUR_INDEX));
}

void compose_output(FILTER* fp, FILTER_PROC_INFO* fpip) {
  if (fp == nullptr || fp->track == nullptr || fpip == nullptr || fpip->ycp_edit == nullptr || mask_plane == nullptr)
    return;
  if (!reference_paths_only && compose_output_tuned(fp->track[TRACK_MASK_TYPE], false, fpip)) return;
  switch (fp->track[TRACK_MASK_TYPE]) {
    case 2:
      paint_unfilled(fpip);
      break;
    case 3:
      paint_matte(fpip);
      break;
    default:  // 0, 1 and any other value: the fills over the picture
      paint_filled(fpip);
      break;
  }
}

void draw_views(FILTER* fp, FILTER_PROC_INFO* fpip, int n) {
  if (fp == nullptr || fp->check == nullptr || fpip == nullptr || fpip->ycp_edit == nullptr || mask_plane == nullptr)
    return;
  if (fp->check[CHECK_SHOW_CONTOURS]) lighten_contour_lines(fpip);
  if (fp->check[CHECK_SHOW_FILL_POINTS]) mark_fill_points(fpip, n, fp->check[CHECK_AUTO_EXTINCTION] != 0);
}

void compose_output_and_draw_views(FILTER* fp, FILTER_PROC_INFO* fpip, int n) {
  const bool ready = fp != nullptr && fp->track != nullptr && fp->check != nullptr && fpip != nullptr &&
                     fpip->ycp_edit != nullptr && mask_plane != nullptr;
  if (ready && !reference_paths_only &&
      compose_output_tuned(fp->track[TRACK_MASK_TYPE], fp->check[CHECK_SHOW_CONTOURS] != 0, fpip)) {
    if (fp->check[CHECK_SHOW_FILL_POINTS]) mark_fill_points(fpip, n, fp->check[CHECK_AUTO_EXTINCTION] != 0);
    return;
  }
  compose_output(fp, fpip);
  draw_views(fp, fpip, n);
}
