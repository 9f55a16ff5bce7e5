#include <cstddef>
#include <cstring>

#include "correction/correction_records.h"
#include "fill/fill.h"
#include "fill/span_walk.h"
#include "fill/span_walk_tuned.h"

void region_fill(frame_context& ctx, int x, int y, int w, int h, int value) {
  const int seed = ctx.index(x, y);
  if (ctx.fill_plane[seed] != 0) return;
  const unsigned char target = ctx.mask_plane[seed];
  if (target == 1) return;  // a line pixel never seeds a region
  const unsigned char written = static_cast<unsigned char>(value);
  // Local copies: the byte stores could otherwise alias the context's pointers and force reloads.
  unsigned char* const mask = ctx.mask_plane;
  unsigned char* const marks = ctx.fill_plane;
  const int stride = ctx.stride;
#if FM2_SPAN_WALK_SSE2
  if (!ctx.reference_paths_only) {
    // The spans of narrow regions are a few pixels long, where a call to memset costs more than
    // the stores.
    auto set_span = [](unsigned char* p, unsigned char v, int length) {
      if (length > 8) {
        std::memset(p, v, static_cast<std::size_t>(length));
        return;
      }
      for (int k = 0; k < length; ++k) p[k] = v;
    };
    const joins_same_value joins{mask, marks, stride, target};
    // Contour rounding fills background with background: only the marks change.
    if (written == target) {
      walk_spans_tuned(ctx.fill_stack, x, y, w, h, marks, joins, [=](int at, int length) { set_span(marks + at, 1, length); });
      return;
    }
    walk_spans_tuned(ctx.fill_stack, x, y, w, h, marks, joins, [=](int at, int length) {
      set_span(mask + at, written, length);
      set_span(marks + at, 1, length);
    });
    return;
  }
#endif
  walk_spans(
      ctx.fill_stack, stride, x, y, w, h, marks, [=](int at) { return mask[at] == target && marks[at] == 0; },
      [=](int at) {
        mask[at] = written;
        marks[at] = 1;
      });
}

void fill_points(frame_context& ctx, int w, int h, int n, int auto_extinction) {
  std::memset(ctx.fill_plane, 0, static_cast<std::size_t>(h) * ctx.stride);
  for (int i = 0; i < ctx.correction_count; ++i) {
    correction_record& record = ctx.correction_log[i];
    if (!is_active_at(record, n) || pen_size_of(record) != 1) continue;
    // Points loaded from a file or made on a larger frame may lie outside this one.
    if (record.x < 0 || record.y < 0 || record.x >= w || record.y >= h) continue;
    const unsigned char under_point = ctx.mask_plane[ctx.index(record.x, record.y)];
    if (under_point == 0) {
      if (!auto_extinction || n < record.vanish_frame) region_fill(ctx, record.x, record.y, w, h, 2);
    } else if (under_point == 1) {
      if (auto_extinction && n < record.vanish_frame) record.vanish_frame = n;
    }
  }
}
