/*
 * Turns a picture pixel into a box of similar colours and sets or clears one bit across that box
 * in the colour table. The bit comes from the recording area holding the pixel, the box from its
 * three bytes and a width in percent. Merged dab marking takes its boxes from the same function,
 * so both paths agree on the entries.
 */
#include "correction/colour_recording.h"

#include <cstddef>
#include <cstring>

#include "correction/colour_box.h"

namespace {

// The colour-recording area that holds (x, y): the highest area in use whose rectangle
// holds it, or 0 when none does (or the areas are not known).
int recording_area_of(const colour_recording_target& colours, int x, int y) {
  if (colours.settings == nullptr || colours.area_rects == nullptr) return 0;
  int area = 0;
  for (int k = 1; k <= COLOUR_AREA_COUNT; ++k) {
    if (colours.settings[SETTINGS_AREA_ENABLED_FIRST + k - 1] == 0) continue;
    const area_rect_record& rect = colours.area_rects[k - 1];
    // No early exit: a later match overwrites an earlier one, so where areas 2 and 5 overlap the
    // result is 5.
    if (rect.top <= y && y <= rect.bottom && rect.left <= x && x <= rect.right) area = k;
  }
  return area;
}

int clamp_colour_byte(long long v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)); }

}  // namespace

bool colour_box_of_pixel(const painting_context& ctx, int x, int y, int w, colour_box& box) {
  const painting_picture& picture = ctx.picture;
  if (picture.bgr == nullptr || x < 0 || y < 0 || x >= picture.width || y >= picture.height) return false;
  // Areas 0 to 7 give bits 1 to 128, exactly filling the entry's byte.
  box.bit = static_cast<unsigned char>(1u << recording_area_of(ctx.colours, x, y));
  const unsigned char* pixel =
      picture.bgr + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.stride) + 3 * static_cast<std::size_t>(x);
  for (int i = 0; i < 3; ++i) {
    const int c = pixel[i];
    // In 64 bits, so that a width far out of the control's range cannot overflow: beyond
    // 0..255 the box is clamped anyway.
    const long long half_width = static_cast<long long>(c) * w / 200;
    // For c = 100 and w = 20, half_width is 10 and the range 90..110; a negative w can leave high
    // below low, an empty box.
    box.low[i] = clamp_colour_byte(c - half_width);
    box.high[i] = clamp_colour_byte(c + half_width);
  }
  return true;
}

void mark_colour_box(const painting_context& ctx, int x, int y, int set, int w) {
  unsigned char* const table = ctx.colours.table;
  if (table == nullptr) return;
  colour_box box;
  if (!colour_box_of_pixel(ctx, x, y, w, box)) return;
  const unsigned char keep = static_cast<unsigned char>(~box.bit);
  for (int e0 = box.low[0]; e0 <= box.high[0]; ++e0)
    for (int e1 = box.low[1]; e1 <= box.high[1]; ++e1)
      for (int e2 = box.low[2]; e2 <= box.high[2]; ++e2) {
        unsigned char& entry = table[colour_table_index(e0, e1, e2)];
        entry = set ? static_cast<unsigned char>(entry | box.bit) : static_cast<unsigned char>(entry & keep);
      }
}

void mark_dab_colours_reference(const painting_context& ctx, int x, int y, int pen_size, int set, int w) {
  const pen_footprint& footprint = footprint_of_pen(pen_size);
  // Footprint pixels outside the picture are skipped singly, so a dab at the edge still marks the
  // rest.
  for (int i = 0; i < footprint.count; ++i)
    mark_colour_box(ctx, x + footprint.offsets[i].dx, y + footprint.offsets[i].dy, set, w);
}

void erase_colour_table(const colour_recording_target& colours) {
  if (colours.table != nullptr) std::memset(colours.table, 0, COLOR_TABLE_BYTES);
}
