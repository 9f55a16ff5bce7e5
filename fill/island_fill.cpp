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
  int count = 0;
  // Only the first limit positions are kept: a larger group is never filled.
  walk_spans(
      island_stack, x, y, w, h, [](int at) { return mask_plane[at] != 2 && fill_plane[at] == 0; },
      [&count, limit](int at) {
        fill_plane[at] = 1;
        ++count;
        if (count <= limit) pixel_ptr_list[count - 1] = static_cast<plane_offset>(at);
      });
  if (count > limit) return 2;
  for (int i = 0; i < count; ++i) mask_plane[pixel_ptr_list[i]] = 2;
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
