// The second way of finding the lines, for video that went through a lossy encoder: edge
// strengths measured on lightness and on colour taken at the resolution a 4:2:0 video carries
// it, and a threshold with hysteresis, where a weak edge counts only where it joins a strong
// one. Way 0 is the edge map of the three channels (lines/edge_map.h).
#pragma once

#include "pipeline/frame_context.h"

// The ways of finding the lines: 0 the edge map of the three channels with one threshold,
// 1 lightness and colour edges with hysteresis.
constexpr int LINE_DETECTION_EDGE_MAP = 0;
constexpr int LINE_DETECTION_COLOUR_HYSTERESIS = 1;
constexpr int LINE_DETECTION_LAST = 1;

// How the strength is measured and what counts as weak; the defaults are the product's, other
// values serve the measurements of the scenes.
struct line_strength_tuning {
  // Chroma gradients are weighed by chroma_weight / 16 against lightness gradients.
  int chroma_weight = 16;
  // Strength = ⌊√(weighted sum of squares) × gain⌋, the sums in quarter levels.
  float gain = 0.75f;
  // A weak edge is stronger than threshold × weak_percent / 100.
  int weak_percent = 50;
};

// Edge strength 0..255 of every pixel of rgb_frame into edge_plane. Lightness
// L = (77 r + 150 g + 29 b) / 64 (quarter levels) at every pixel, chroma 4 b - L and 4 r - L
// averaged over the aligned 2 × 2 block the pixel lies in (a block cut by the frame's last
// column or row repeats that column or row); Sobel gradients of the three at every pixel with
// the borders of the edge map (the row above row 0 is row 0, the column left of column 0 is
// column 0, column w-1 repeats column w-2; a frame of one column gives 0).
void build_line_strength(frame_context& ctx, int w, int h);
void build_line_strength(frame_context& ctx, int w, int h, const line_strength_tuning& tuning);
// The plain scalar path, the reference for the tuned one.
void build_line_strength_reference(frame_context& ctx, int w, int h, const line_strength_tuning& tuning);

// The strength of one pixel from its sums of squares (quarter levels, chroma already weighed
// and summed in, at most 2^31 - 1).
unsigned char line_strength_of(unsigned sum_of_squares, float gain);

// line_plane from edge_plane: rows above split_row use upper_threshold, the others
// lower_threshold. A pixel stronger than its threshold is a line; a pixel stronger than
// threshold × weak_percent / 100 is a line when a chain of such pixels (8-connected) joins it
// to one stronger than its threshold. A pixel whose colour is removed in color_table is never
// a line and joins nothing.
void threshold_lines_connected(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold,
                               int split_row);
void threshold_lines_connected(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold,
                               int split_row, int weak_percent);
void threshold_lines_connected_reference(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold,
                                         int split_row, int weak_percent);
