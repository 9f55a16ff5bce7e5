// The mask written into the frame by mask type, and the two optional views: the contour lines
// lightened halfway to white and the fill points marked. Frames come as the 1.x host's
// PIXEL_YC or as 8-bit RGBA, whose alpha is kept.
#pragma once

#include <cstddef>

#include "pipeline/frame_context.h"
#include "pipeline/pixels.h"

// The mask colour 0..7 as a PIXEL: bit 0 blue, bit 1 red, bit 2 green (255 or 0 each).
PIXEL colour_from_index(int colour_index);
constexpr int WHITE_COLOUR_INDEX = 7;

// w × h pixels in rows `pitch` pixels apart.
template <typename Pixel>
struct frame_pixels {
  Pixel* pixels;
  std::ptrdiff_t pitch;
  int w;
  int h;

  Pixel* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
};

// The colours in the frame's own format: mask colours 1 and 2 and white.
template <typename Pixel>
struct output_colours {
  Pixel filled;
  Pixel unfilled;
  Pixel white;
};

struct view_settings {
  int mask_type;
  bool show_contours;
  bool show_fill_points;
  bool auto_extinction;
  int frame_number;  // the frame the fill points are judged at
};

// Plain paths, each a step of its own.
void compose_output(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame, int mask_type,
                    const output_colours<PIXEL_YC>& colours);
void lighten_contour_lines(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame, PIXEL_YC white);
void mark_fill_points(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame, int n, bool auto_extinction,
                      PIXEL_YC marker);

// The composition and the views as a pass runs them; the tuned path lightens the contour lines
// in the same pass over the frame as the composition.
void compose_output_and_draw_views(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame,
                                   const output_colours<PIXEL_YC>& colours, const view_settings& views);
void compose_output_and_draw_views(const frame_context& ctx, const frame_pixels<rgba_pixel>& frame,
                                   const output_colours<rgba_pixel>& colours, const view_settings& views);
