/*
 * Sizes the working buffers of an instance to its frame and decides whether a finished mask can be
 * reused. size_buffers_to allocates everything for one frame size, then points the instance's
 * frame_context into those buffers; the instance owns the memory and the context only borrows it.
 * Changing the size or running out of memory releases all buffers and invalidates both cache keys.
 */
#include "aviutl2/filter_instance.h"

#include <new>

#include "fill/contour_walk.h"

namespace {

constexpr int PLANE_COUNT = 6;

// Rounds up to a multiple of 16: a width of 100 gives 112, and 112 stays 112.
int plane_stride_for(int w) { return (w + 15) / 16 * 16; }
// The tuned edge map reads each row 32 pixels at a time.
int rgb_stride_for(int w) { return 3 * ((w + 31) / 32 * 32); }

// Gives null instead of throwing when memory runs out; elements of plain types are left
// uninitialised.
template <typename T>
std::unique_ptr<T[]> allocate(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The cache keys go back to invalid together with the buffers, since they describe pictures that
// were held there. The pointers in ctx are left alone, so ctx may be used only after
// size_buffers_to has returned true.
void release_buffers(filter_instance& instance) {
  instance.planes.reset();
  instance.pixel_list.reset();
  instance.seeds.reset();
  instance.contour.reset();
  instance.outlines.reset();
  instance.image.reset();
  instance.row_digests.reset();
  instance.frame_width = 0;
  instance.frame_height = 0;
  instance.cache = frame_cache_key{};
  instance.mask_cache = mask_cache_key{};
}

}  // namespace

// An invalid key equals nothing, not even another invalid one. Pass settings are compared field by
// field, so a new setting that affects the mask has to be added here or a stale mask would be
// reused.
bool mask_cache_key::operator==(const mask_cache_key& o) const {
  const pass_settings& a = pass;
  const pass_settings& b = o.pass;
  return valid && o.valid && picture == o.picture && a.edge_type == b.edge_type &&
         a.sensitivity_upper == b.sensitivity_upper && a.sensitivity_lower == b.sensitivity_lower &&
         a.split_percent == b.split_percent && a.edge_completion == b.edge_completion &&
         a.hole_fill_limit == b.hole_fill_limit && a.remove_particles == b.remove_particles &&
         a.thin_lines == b.thin_lines && a.round_contours == b.round_contours &&
         a.auto_extinction == b.auto_extinction && a.line_detection == b.line_detection &&
         a.line_tuning == b.line_tuning && frame_number == o.frame_number && grow_reach == o.grow_reach &&
         reference_paths_only == o.reference_paths_only && records_digest == o.records_digest &&
         color_table_version == o.color_table_version;
}

// Mirrors the allocations in size_buffers_to; a buffer added or resized there must be changed here
// too.
std::size_t frame_buffer_bytes(int w, int h) {
  const std::size_t plane = static_cast<std::size_t>(plane_stride_for(w)) * h;
  const std::size_t rgb = static_cast<std::size_t>(rgb_stride_for(w)) * h;
  const std::size_t seeds = 2 * static_cast<std::size_t>(fill_stack_capacity(w)) * sizeof(fill_seed);
  return PLANE_COUNT * plane + rgb + plane * sizeof(plane_offset) + seeds + CONTOUR_MAX_POINTS * sizeof(contour_point) +
         sizeof(outline_knowledge) + static_cast<std::size_t>(w) * h * sizeof(filter2::PixelRGBA) +
         static_cast<std::size_t>(h) * sizeof(std::uint64_t);
}

bool size_buffers_to(filter_instance& instance, int w, int h) {
  // Same size: buffers, caches and learned outlines all survive.
  if (instance.planes && instance.frame_width == w && instance.frame_height == h) return true;
  release_buffers(instance);
  const int stride = plane_stride_for(w);
  const int rgb_stride = rgb_stride_for(w);
  const std::size_t plane = static_cast<std::size_t>(stride) * h;
  const std::size_t rgb = static_cast<std::size_t>(rgb_stride) * h;
  instance.planes = allocate<unsigned char>(PLANE_COUNT * plane + rgb);
  instance.pixel_list = allocate<plane_offset>(plane);
  instance.seeds = allocate<fill_seed>(2 * static_cast<std::size_t>(fill_stack_capacity(w)));
  instance.contour = allocate<contour_point>(CONTOUR_MAX_POINTS);
  instance.image = allocate<filter2::PixelRGBA>(static_cast<std::size_t>(w) * h);
  instance.row_digests = allocate<std::uint64_t>(static_cast<std::size_t>(h));
  // Nothing learned yet: the first contour rounding clears the marks in pixel_list.
  instance.outlines.reset(new (std::nothrow) outline_knowledge());
  // One test covers all the allocations, so the instance ends up with every buffer or with none.
  if (!instance.planes || !instance.pixel_list || !instance.seeds || !instance.contour || !instance.image ||
      !instance.row_digests || !instance.outlines) {
    release_buffers(instance);
    return false;
  }
  instance.frame_width = w;
  instance.frame_height = h;

  frame_context& ctx = instance.ctx;
  ctx.largest_width = w;
  ctx.largest_height = h;
  ctx.stride = stride;
  ctx.rgb_stride = rgb_stride;
  // Cuts the single block into six planes followed by rgb_frame. For 100 x 50 the stride is 112
  // and a plane 5600 bytes, so fill_plane starts at 5600 and rgb_frame at 33600.
  unsigned char* next = instance.planes.get();
  for (unsigned char** p : {&ctx.mask_plane, &ctx.fill_plane, &ctx.channel_plane, &ctx.edge_plane,
                            &ctx.edge_work_plane, &ctx.line_plane}) {
    *p = next;
    next += plane;
  }
  ctx.rgb_frame = next;
  ctx.pixel_ptr_list = instance.pixel_list.get();
  ctx.fill_stack = instance.seeds.get();
  // The second half of seeds, which was allocated at twice fill_stack_capacity(w).
  ctx.island_stack = instance.seeds.get() + fill_stack_capacity(w);
  ctx.contour_points = instance.contour.get();
  ctx.outlines = instance.outlines.get();
  return true;
}
