// What one pass of the stages works on: the planes of one frame with their real stride, the
// state the stages read (colour table, correction log), their fixed-size scratch stacks and the
// way rows may be spread over threads. Each front end owns its contexts; the stages see only
// this record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "correction/correction_records.h"

// The widest and tallest frame the stages handle; their row-sized scratch is sized for it.
constexpr int LARGEST_FRAME_SIZE = 8192;

// A position in a plane (y * stride + x): four bytes on every build.
typedef std::uint32_t plane_offset;

// Seeds of the span walks and points of a traced contour.
struct fill_seed {
  std::int32_t x;
  std::int32_t y;
};
struct contour_point {
  std::int32_t x;
  std::int32_t y;
};

constexpr int FILL_STACK_ENTRIES = 50000;
constexpr int CONTOUR_MAX_POINTS = 30000;

// The limit of a span walk is tested only before a seed is taken, so the seeds one span pushes
// land on top of up to FILL_STACK_ENTRIES - 1 pending ones: at most one per run of joining
// pixels in each of the two neighbouring rows, ceil(w / 2) per row, w in all.
constexpr int fill_stack_capacity(int largest_width) { return FILL_STACK_ENTRIES + largest_width; }

// What contour rounding learns about long outlines (fill/contour_walk.h); it lives as long as
// the context's pixel_ptr_list, which holds its marks.
struct outline_knowledge;

typedef void (*row_band_body)(int first_row, int end_row, void* job);
// Calls body over rows 0..rows-1 in disjoint bands, on other threads, and returns when every
// band it started is done; false when it could not cover every row. The rows no band covered
// are run by the caller either way.
typedef bool (*row_band_schedule)(int rows, row_band_body body, void* job, void* schedule_data);

struct frame_context {
  // Every plane holds largest_height rows of `stride` bytes; rgb_frame holds the frame's b, g, r
  // bytes in rows of rgb_stride bytes, readable 3 × 32 bytes past each row's last whole step.
  int largest_width = 0;
  int largest_height = 0;
  int stride = 0;
  int rgb_stride = 0;
  unsigned char* rgb_frame = nullptr;
  unsigned char* mask_plane = nullptr;  // 0 background, 1 line, 2 filled
  unsigned char* fill_plane = nullptr;  // visit marks of the stage using it
  unsigned char* channel_plane = nullptr;
  unsigned char* edge_plane = nullptr;
  unsigned char* edge_work_plane = nullptr;
  unsigned char* line_plane = nullptr;
  plane_offset* pixel_ptr_list = nullptr;  // one entry per plane byte

  // One byte per colour b << 16 | g << 8 | r; bit 0: never a line.
  const unsigned char* color_table = nullptr;
  // Fill points lower vanish_frame of their records in place.
  correction_record* correction_log = nullptr;
  int correction_count = 0;

  fill_seed* fill_stack = nullptr;    // fill_stack_capacity(largest_width) entries each
  fill_seed* island_stack = nullptr;
  contour_point* contour_points = nullptr;  // CONTOUR_MAX_POINTS entries
  // Null: contour rounding takes its plain path.
  outline_knowledge* outlines = nullptr;

  // Null: every stage runs on the calling thread.
  row_band_schedule schedule = nullptr;
  void* schedule_data = nullptr;
  // True: the stages that work in place on neighbouring pixels (the particle pass, gap
  // bridging) are also split, deciding in bands and writing back in a second set of bands.
  // That pays on a pool whose bands cost little to hand out; over the 1.x host's threads the
  // two sets of bands measured slower than one pass on the calling thread.
  bool split_in_place_stages = false;
  // True: every stage takes its plain scalar path on the calling thread.
  bool reference_paths_only = false;

  int index(int x, int y) const { return y * stride + x; }
  unsigned char* row_of(unsigned char* plane, int y) const {
    return plane + static_cast<std::ptrdiff_t>(y) * stride;
  }
  const unsigned char* rgb_row(int y) const { return rgb_frame + static_cast<std::ptrdiff_t>(y) * rgb_stride; }
};
