// Coloring-book fills on mask_plane: fill points, hole filling and contour rounding.
#pragma once

#include "pipeline/frame_context.h"

// 4-connected span fill of the region of mask value mask_plane(x, y) around (x, y).
void region_fill(frame_context& ctx, int x, int y, int w, int h, int value);
void fill_points(frame_context& ctx, int w, int h, int n, int auto_extinction);

int island_fill(frame_context& ctx, int x, int y, int w, int h, int limit);
void fill_islands(frame_context& ctx, int w, int h, int limit);

// Sets one pixel of a rounding chord: mask_plane to value, fill_plane to 2.
void plot_chord_pixel(frame_context& ctx, int x, int y, unsigned char value);
void contour_rounding(frame_context& ctx, int w, int h);
