/*
 * Makes line_plane from edge strengths and colours, toggles isolated pixels in it and copies it
 * into mask_plane. The threshold, particle and clear-with-copy steps can try an SSE2 twin first;
 * when that returns false the planes are still untouched, and the plain loop does the work.
 */
#include "pipeline/line_art.h"

#include <cstddef>
#include <cstring>

#include "pipeline/line_art_tuned.h"

void threshold_lines(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold, int split_row) {
  // The tuned path declines some thresholds: sensitivity 0 gives 255, for example, and goes to the
  // plain loop.
  if (!ctx.reference_paths_only && threshold_lines_tuned(ctx, w, h, upper_threshold, lower_threshold, split_row)) return;
  threshold_lines_reference(ctx, w, h, upper_threshold, lower_threshold, split_row);
}

void threshold_lines_reference(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold, int split_row) {
  const unsigned char* const color_table = ctx.color_table;
  for (int y = 0; y < h; ++y) {
    const int threshold = y < split_row ? upper_threshold : lower_threshold;
    const unsigned char* edges = ctx.row_of(ctx.edge_plane, y);
    const unsigned char* colours = ctx.rgb_row(y);
    unsigned char* lines = ctx.row_of(ctx.line_plane, y);
    for (int x = 0; x < w; ++x) {
      unsigned char line = 0;
      if (edges[x] > threshold) {
        const unsigned char* c = colours + 3 * x;
        // Blue is the high byte: b 1, g 2, r 3 reads entry 66051.
        const int index = (c[0] << 16) | (c[1] << 8) | c[2];
        line = (color_table[index] & 1) ? 0 : 1;
      }
      lines[x] = line;
    }
  }
}

void remove_isolated_particles(frame_context& ctx, int w, int h) {
  if (!ctx.reference_paths_only && remove_isolated_particles_tuned(ctx, w, h)) return;
  remove_isolated_particles_reference(ctx, w, h);
}

void remove_isolated_particles_reference(frame_context& ctx, int w, int h) {
  const int stride = ctx.stride;
  // Positions are only listed in this scan and toggled after it, so no decision sees a neighbour
  // that has already changed.
  int listed = 0;
  for (int y = 0; y <= h - 2; ++y) {
    for (int x = 0; x <= w - 2; ++x) {
      // The centre is never in the last row or column, so only the left and upper
      // neighbours can fall outside the frame.
      const unsigned char* centre = ctx.line_plane + ctx.index(x, y);
      int set_diagonals = 0;
      if (y > 0 && x > 0 && centre[-stride - 1] != 0) ++set_diagonals;
      if (y > 0 && centre[-stride + 1] != 0) ++set_diagonals;
      if (x > 0 && centre[stride - 1] != 0) ++set_diagonals;
      if (centre[stride + 1] != 0) ++set_diagonals;
      // Two set diagonals change nothing; three turn a 0 into 1, and one or none clears a set
      // pixel. Neighbours outside the frame count as unset, so a set pixel at (0, 0), with a
      // single diagonal inside, always becomes 0.
      const bool disagrees = *centre == 0 ? set_diagonals >= 3 : set_diagonals <= 1;
      if (disagrees) ctx.pixel_ptr_list[listed++] = static_cast<plane_offset>(ctx.index(x, y));
    }
  }
  for (int i = 0; i < listed; ++i) {
    unsigned char& pixel = ctx.line_plane[ctx.pixel_ptr_list[i]];
    pixel = pixel == 0 ? 1 : 0;
  }
}

void copy_lines_to_mask(frame_context& ctx, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const unsigned char* lines = ctx.row_of(ctx.line_plane, y);
    unsigned char* mask = ctx.row_of(ctx.mask_plane, y);
    // The old byte is kept where there is no line, so the mask has to be cleared first.
    for (int x = 0; x < w; ++x) mask[x] = lines[x] != 0 ? 1 : mask[x];
  }
}

void clear_mask_and_copy_lines(frame_context& ctx, int w, int h) {
  // reference_paths_only is not tested here; build_mask makes that choice before calling.
  if (clear_mask_and_copy_lines_tuned(ctx, w, h)) return;
  std::memset(ctx.mask_plane, 0, static_cast<std::size_t>(h) * ctx.stride);
  copy_lines_to_mask(ctx, w, h);
}
