#include <cstddef>
#include <cstring>

#include "fill/fill.h"
#include "fill/span_walk.h"
#include "plugin/work_buffers.h"

namespace {

fill_seed island_stack[FILL_STACK_CAPACITY];

}  // namespace

int island_fill(int x, int y, int w, int h, int limit) {
  if (fill_plane[plane_index(x, y)] != 0) return 0;
  const unsigned char* const mask = mask_plane;
  unsigned char* const marks = fill_plane;
  plane_offset* const listed = pixel_ptr_list;
  int count = 0;
  // Only the first limit positions are kept: a larger group is never filled.
  walk_spans(
      island_stack, x, y, w, h, marks, [=](int at) { return mask[at] != 2 && marks[at] == 0; },
      [=, &count](int at) {
        marks[at] = 1;
        ++count;
        if (count <= limit) listed[count - 1] = static_cast<plane_offset>(at);
      });
  if (count > limit) return 2;
  for (int i = 0; i < count; ++i) mask_plane[listed[i]] = 2;
  return 0;
}

void fill_islands(int w, int h, int limit) {
  std::memset(fill_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
  for (int y = 0; y < h; ++y) {
    const int row = plane_index(0, y);
    for (int x = 0; x < w; ++x) {
      if (fill_plane[row + x] == 0 && mask_plane[row + x] <= 1) island_fill(x, y, w, h, limit);
    }
  }
}
