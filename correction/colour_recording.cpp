/*
 * Turns the frame pixels under the pen into boxes of similar colours and sets or clears one bit in
 * each color_table entry the boxes cover. The mouse entry point checks the host's state and hands
 * the dab to mark_dab_colours, which asks colour_box_of_pixel for the box of each footprint pixel.
 * The bit follows from the recording area that holds the pixel, so one dab across an area's edge
 * can mark two different bits.
 */
#include "correction/colour_recording.h"

#include <cstddef>
#include <cstdint>

#include "correction/colour_box.h"
#include "correction/correction_store.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

// The colour-recording area that holds (x, y): the highest area in use whose rectangle
// holds it, or 0 when none does.
int recording_area_of(int x, int y) {
  int area = 0;
  for (int k = 1; k <= COLOUR_AREA_COUNT; ++k) {
    if (settings_block[SETTINGS_AREA_ENABLED_FIRST + k - 1] == 0) continue;
    const area_rect_record& rect = table_file_header.area_rect[k - 1];
    if (rect.top <= y && y <= rect.bottom && rect.left <= x && x <= rect.right) area = k;
  }
  return area;
}

int clamp_colour_byte(long long v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }

}  // namespace

bool colour_box_of_pixel(int x, int y, int w, colour_box& box) {
  if (x < 0 || y < 0 || x >= frame_w || y >= frame_h) return false;
  // Area 0 gives bit 1 and area 7 gives bit 128, so the eight cases exactly fill one table byte.
  box.bit = static_cast<unsigned char>(1u << recording_area_of(x, y));
  const unsigned char* pixel = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE + 3 * static_cast<std::size_t>(x);
  for (int i = 0; i < 3; ++i) {
    const int c = pixel[i];
    // In 64 bits, so that a width far out of the control's range cannot overflow: beyond
    // 0..255 the box is clamped anyway.
    const long long half_width = static_cast<long long>(c) * w / 200;
    // With c = 100 and w = 20 the half width is 10 and the range 90..110. A byte of 0 stays 0..0
    // at every width, and w = -20 gives 110..90, which is empty.
    box.low[i] = clamp_colour_byte(c - half_width);
    box.high[i] = clamp_colour_byte(c + half_width);
  }
  return true;
}

void mark_colour_box(int x, int y, int set, int w) {
  if (!work_buffers_ready()) return;
  colour_box box;
  if (!colour_box_of_pixel(x, y, w, box)) return;
  const unsigned char keep = static_cast<unsigned char>(~box.bit);
  for (int e0 = box.low[0]; e0 <= box.high[0]; ++e0)
    for (int e1 = box.low[1]; e1 <= box.high[1]; ++e1)
      for (int e2 = box.low[2]; e2 <= box.high[2]; ++e2) {
        unsigned char& entry = color_table[colour_table_index(e0, e1, e2)];
        entry = set ? static_cast<unsigned char>(entry | box.bit) : static_cast<unsigned char>(entry & keep);
      }
}

void mark_dab_colours_reference(int x, int y, int pen_size, int set, int w) {
  const pen_footprint& footprint = footprint_of_pen(pen_size);
  for (int i = 0; i < footprint.count; ++i)
    mark_colour_box(x + footprint.offsets[i].dx, y + footprint.offsets[i].dy, set, w);
}

BOOL record_colours_under_pen(FILTER* fp, void* editp, WPARAM wparam, LPARAM lparam) {
  if (fp == nullptr || fp->exfunc == nullptr || fp->track == nullptr || fp->check == nullptr) return FALSE;
  const EXFUNC* host = fp->exfunc;
  if (!host->is_editing(editp) || host->is_saving(editp) || host->is_filter_active(fp) != TRUE) return FALSE;
  if (!fp->check[CHECK_RECORD_COLOURS] || !work_buffers_ready()) return FALSE;

  // Sign extension turns 0xFFFF into -1. That pixel is rejected as outside the frame, but a
  // footprint pixel one step to the right still lands in column 0 and is marked.
  const int x = static_cast<std::int16_t>(LOWORD(lparam));
  const int y = static_cast<std::int16_t>(HIWORD(lparam));
  const int set = (wparam & MK_CONTROL) ? 0 : 1;
  mark_dab_colours(x, y, fp->track[TRACK_PEN_SIZE], set, fp->track[TRACK_COLOUR_WIDTH]);
  return TRUE;
}
