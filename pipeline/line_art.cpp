#include "pipeline/line_art.h"

#include <cstddef>
#include <cstring>

#include "pipeline/line_art_tuned.h"
#include "pipeline/tuned_paths.h"
#include "plugin/work_buffers.h"

void threshold_lines(int w, int h, int upper_threshold, int lower_threshold, int split_row) {
  if (!reference_paths_only && threshold_lines_tuned(w, h, upper_threshold, lower_threshold, split_row)) return;
  threshold_lines_reference(w, h, upper_threshold, lower_threshold, split_row);
}

void threshold_lines_reference(int w, int h, int upper_threshold, int lower_threshold, int split_row) {
  for (int y = 0; y < h; ++y) {
    const int threshold = y < split_row ? upper_threshold : lower_threshold;
    const unsigned char* edges = edge_plane + static_cast<std::size_t>(y) * PLANE_STRIDE;
    const unsigned char* colours = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE;
    unsigned char* lines = line_plane + static_cast<std::size_t>(y) * PLANE_STRIDE;
    for (int x = 0; x < w; ++x) {
      unsigned char line = 0;
      if (edges[x] > threshold) {
        const unsigned char* c = colours + 3 * x;
        const int index = (c[0] << 16) | (c[1] << 8) | c[2];
        line = (color_table[index] & 1) ? 0 : 1;
      }
      lines[x] = line;
    }
  }
}

void remove_isolated_particles(int w, int h) {
  if (!reference_paths_only && remove_isolated_particles_tuned(w, h)) return;
  remove_isolated_particles_reference(w, h);
}

void remove_isolated_particles_reference(int w, int h) {
  int listed = 0;
  for (int y = 0; y <= h - 2; ++y) {
    for (int x = 0; x <= w - 2; ++x) {
      // The centre is never in the last row or column, so only the left and upper
      // neighbours can fall outside the frame.
      const unsigned char* centre = line_plane + plane_index(x, y);
      int set_diagonals = 0;
      if (y > 0 && x > 0 && centre[-PLANE_STRIDE - 1] != 0) ++set_diagonals;
      if (y > 0 && centre[-PLANE_STRIDE + 1] != 0) ++set_diagonals;
      if (x > 0 && centre[PLANE_STRIDE - 1] != 0) ++set_diagonals;
      if (centre[PLANE_STRIDE + 1] != 0) ++set_diagonals;
      const bool disagrees = *centre == 0 ? set_diagonals >= 3 : set_diagonals <= 1;
      if (disagrees) pixel_ptr_list[listed++] = static_cast<plane_offset>(plane_index(x, y));
    }
  }
  for (int i = 0; i < listed; ++i) {
    unsigned char& pixel = line_plane[pixel_ptr_list[i]];
    pixel = pixel == 0 ? 1 : 0;
  }
}

void copy_lines_to_mask(int w, int h) {
  for (int y = 0; y < h; ++y) {
    const unsigned char* lines = line_plane + static_cast<std::size_t>(y) * PLANE_STRIDE;
    unsigned char* mask = mask_plane + static_cast<std::size_t>(y) * PLANE_STRIDE;
    for (int x = 0; x < w; ++x) mask[x] = lines[x] != 0 ? 1 : mask[x];
  }
}

void clear_mask_and_copy_lines(int w, int h) {
  if (clear_mask_and_copy_lines_tuned(w, h)) return;
  std::memset(mask_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
  copy_lines_to_mask(w, h);
}
