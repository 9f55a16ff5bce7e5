// One frame's pass over the stages, from the edge map to the finished mask_plane.
#pragma once

#include "lines/line_detection.h"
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
  // 1 and 2: lightness and colour edges with hysteresis (lines/line_detection.h).
  int line_detection = 0;
  // Ways 1 and 2: null for the way's own tuning (measurements try others).
  const line_detection_tuning* line_tuning = nullptr;
};

// 255 - sensitivity, held to -1..255: only whether an edge strength lies above it matters.
int edge_threshold(int sensitivity);
// h * percent / 100, held to 0..h: rows above it use the upper threshold.
int split_row_of(int h, int percent);

// With the frame in rgb_frame and its edge map in edge_plane (for ways 1 and 2 the strengths and
// directions of build_line_strength with the same tuning): the line art, its clean-up,
// contour rounding and the corrections of frame n, into mask_plane (0 background, 1 line): the
// mask the fill points of frame n fill.
void build_line_mask(frame_context& ctx, int w, int h, int n, const pass_settings& settings);

// build_line_mask, then the fill points of frame n and hole filling.
void build_mask(frame_context& ctx, int w, int h, int n, const pass_settings& settings);
