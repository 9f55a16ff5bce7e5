#include "pipeline/stamping.h"

#include "correction/correction_records.h"

void stamp_corrections(frame_context& ctx, int w, int h, int n) {
  if (ctx.correction_log == nullptr || ctx.mask_plane == nullptr) return;
  for (int i = 0; i < ctx.correction_count; ++i) {
    const correction_record& record = ctx.correction_log[i];
    if (!is_active_at(record, n)) continue;
    int pen_size = pen_size_of(record);
    // Sizes 0 and 1 stamp nothing (size 1 is a fill point); 6 and 7 come only from a loaded
    // file and draw as the largest pen.
    if (pen_size < 2) continue;
    if (pen_size > 5) pen_size = 5;
    const unsigned char value = is_erasing(record) ? 0 : 1;
    const pen_footprint& footprint = PEN_FOOTPRINTS[pen_size];
    for (int k = 0; k < footprint.count; ++k) {
      const int x = record.x + footprint.offsets[k].dx;
      const int y = record.y + footprint.offsets[k].dy;
      if (x < 0 || x >= w || y < 0 || y >= h) continue;
      ctx.mask_plane[ctx.index(x, y)] = value;
    }
  }
}
