#include <cstddef>
#include <cstring>

#include "correction/correction_store.h"
#include "fill/fill.h"
#include "fill/span_walk.h"
#include "fill/span_walk_tuned.h"
#include "pipeline/tuned_paths.h"
#include "plugin/work_buffers.h"

namespace {

fill_seed fill_stack[FILL_STACK_CAPACITY];

}  // namespace

void region_fill(int x, int y, int w, int h, int value) {
  const int seed = plane_index(x, y);
  if (fill_plane[seed] != 0) return;
  const unsigned char target = mask_plane[seed];
  if (target == 1) return;  // a line pixel never seeds a region
  const unsigned char written = static_cast<unsigned char>(value);
  // Local copies: the byte stores could otherwise alias the global pointers and force reloads.
  unsigned char* const mask = mask_plane;
  unsigned char* const marks = fill_plane;
#if FM2_SPAN_WALK_SSE2
  if (!reference_paths_only) {
    walk_spans_tuned(fill_stack, x, y, w, h, marks, joins_same_value{mask, marks, target}, [=](int at, int length) {
      std::memset(mask + at, written, static_cast<std::size_t>(length));
      std::memset(marks + at, 1, static_cast<std::size_t>(length));
    });
    return;
  }
#endif
  walk_spans(
      fill_stack, x, y, w, h, marks, [=](int at) { return mask[at] == target && marks[at] == 0; },
      [=](int at) {
        mask[at] = written;
        marks[at] = 1;
      });
}

void fill_points(int w, int h, int n, int auto_extinction) {
  std::memset(fill_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
  for (int i = 0; i < correction_count; ++i) {
    correction_record& record = correction_log[i];
    if (!is_active_at(record, n) || pen_size_of(record) != 1) continue;
    // Points loaded from a file or made on a larger frame may lie outside this one.
    if (record.x < 0 || record.y < 0 || record.x >= w || record.y >= h) continue;
    const unsigned char under_point = mask_plane[plane_index(record.x, record.y)];
    if (under_point == 0) {
      if (!auto_extinction || n < record.vanish_frame) region_fill(record.x, record.y, w, h, 2);
    } else if (under_point == 1) {
      if (auto_extinction && n < record.vanish_frame) record.vanish_frame = n;
    }
  }
}
