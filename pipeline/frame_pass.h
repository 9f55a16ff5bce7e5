// One frame's pass over the stages, from the edge map to the finished mask_plane.
#pragma once

#include "pipeline/frame_context.h"

// The settings the stages of a pass read, whatever front end holds them.
struct pass_settings {
  int edge_type = 0;
  int sensitivity_upper = 0;
  int sensitivity_lower = 0;
  int split_percent = 0;
  int edge_completion = 0;
  int hole_fill_limit = 0;
  bool remove_particles = false;
  bool thin_lines = false;
  bool round_contours = false;
  bool auto_extinction = false;
  // 0: the edge map of the three channels with one threshold (edge_type selects its operator);
  // 1: lightness and colour edges (lines/line_detection.h) with hysteresis.
  int line_detection = 0;
  // Way 1: a weak edge is stronger than the threshold × weak_percent / 100.
  int weak_percent = 50;
};

// 255 - sensitivity, held to -1..255: only whether an edge strength lies above it matters.
int edge_threshold(int sensitivity);
// h * percent / 100, held to 0..h: rows above it use the upper threshold.
int split_row_of(int h, int percent);

// With the frame in rgb_frame and its edge map in edge_plane (the strengths of
// build_line_strength for line_detection 1): the line art, its clean-up,
// contour rounding, the corrections of frame n, the fill points and hole filling, into
// mask_plane.
void build_mask(frame_context& ctx, int w, int h, int n, const pass_settings& settings);
