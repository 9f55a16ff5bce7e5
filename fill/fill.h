// Coloring-book fills on mask_plane: fill points, hole filling and contour rounding.
#pragma once

#include "platform/win32.h"

constexpr int FILL_STACK_ENTRIES = 50000;
constexpr int CONTOUR_MAX_POINTS = 30000;

// 4-connected span fill of the region of mask value mask_plane(x, y) around (x, y).
void region_fill(int x, int y, int w, int h, int value);
void fill_points(int w, int h, int n, int auto_extinction);

int island_fill(int x, int y, int w, int h, int limit);
void fill_islands(int w, int h, int limit);

void CALLBACK plot_chord_pixel(int x, int y, LPARAM value);
void contour_rounding(int w, int h);
