// The other ways of finding the lines, for cels whose regions meet at colour steps with no
// drawn line and for video that went through a lossy encoder: edge strengths measured on
// lightness and on colour taken at the resolution a 4:2:0 video carries it, and a threshold with
// hysteresis, where a weak edge counts only where a chain of weak edges joins it to a strong
// one. Way 0 is the edge map of the three channels (lines/edge_map.h) with one threshold.
#pragma once

#include "pipeline/frame_context.h"

constexpr int LINE_DETECTION_EDGE_MAP = 0;
// Sensitive: colour steps of a few levels hold; compression noise around the lines joins them.
constexpr int LINE_DETECTION_COLOUR_STEPS = 1;
// Less sensitive, and a weak edge counts only on its crest: the lines of compressed video stay
// as thin as drawn; faint steps hold less.
constexpr int LINE_DETECTION_COMPRESSED_VIDEO = 2;
// Sensitive, and every edge thinned to its crest across the gradient before the threshold: faint
// steps hold and the lines of compressed video stay thin.
constexpr int LINE_DETECTION_CRESTS = 3;
constexpr int LINE_DETECTION_LAST = 3;

// How a way measures the strength and what it counts as weak.
struct line_detection_tuning {
  // Chroma gradients are weighed by chroma_weight / 16 against lightness gradients.
  int chroma_weight = 16;
  // Strength = ⌊√(weighted sum of squares) × gain⌋, the gradients in quarter levels.
  float gain = 0.75f;
  // A weak edge is stronger than threshold × weak_percent / 100.
  int weak_percent = 50;
  // A weak edge counts only on a crest: where no neighbour is much stronger.
  bool weak_crests_only = false;
  // The strengths thinned to their crests across the gradient and widened to three pixels
  // (lines/line_crests.h); with line_level 0 only the crests count anywhere.
  bool crests_across_gradient = false;
  // When above 0, strength = 16 log2(weighted sum of squares) − log_offset instead (no gain),
  // the logarithm read off the sum as a float: its exponent and the top four bits of its
  // mantissa. Strong lines do not saturate, so their crests stay single.
  int log_offset = 0;
  // With crests_across_gradient and line_level above 0: a crest stronger than line_level is a
  // drawn line's. Within crest_reach pixels of one only crests count (lines lossy encoders leave
  // beside a drawn line stay apart from it); within zone_reach pixels an edge not above
  // line_level is weak whatever its strength, a line only where a chain of weak edges joins it to
  // a strong edge outside every zone (a step that runs into the drawn line), and a drawn line's
  // pixel joins only edges at most line_drop weaker than itself, so the encoder's noise around a
  // drawn line does not join it.
  int line_level = 0;
  int zone_reach = 0;
  int crest_reach = 0;
  int line_drop = 0;
  // Within crest_reach of a drawn line's crest, an edge stronger than crossing_floor and not above
  // crossing_ceiling counts also where it is a crest along the line (across its own direction): a
  // step running into a thin line turns the gradient's direction to the line's a few pixels before
  // it, where it is no crest across the gradient any more. Off while the floor is not below the
  // ceiling.
  int crossing_floor = 0;
  int crossing_ceiling = 0;
};

// The tuning of ways 1, 2 and 3 (any other way: that of way 1).
line_detection_tuning tuning_of_way(int way);

// Edge strength 0..255 of every pixel of rgb_frame into edge_plane. Lightness L = (77 r + 150 g + 29 b) / 64 (quarter levels,
// truncated) at every pixel; chroma 4 b - L and 4 r - L averaged (rounded) over the aligned
// 2 × 2 block the pixel lies in, a block cut by the frame's last column or row repeating that
// column or row. Sobel gradients of the three at every pixel, with the borders of the edge map:
// the row above row 0 is row 0, the column left of column 0 is column 0, column w-1 repeats
// column w-2, and a frame of one column gives 0. The sum of squares is
// gl² + ((gb² + gr²) >> 4) × chroma_weight. With crests_across_gradient the strengths go to
// edge_work_plane and the gradient's directions to channel_plane (lines/line_crests.h), then
// edge_plane gets what keep_crests_across_gradient leaves and channel_plane the zones of drawn
// lines (1 within zone_reach of one, else 0); fill_plane is scratch.
void build_line_strength(frame_context& ctx, int w, int h, const line_detection_tuning& tuning);
// The plain scalar path, the reference for the tuned one, which gives the same bytes.
void build_line_strength_reference(frame_context& ctx, int w, int h, const line_detection_tuning& tuning);

// The strength of one pixel from its weighted sum of squares.
unsigned char line_strength_of(unsigned sum_of_squares, float gain);
unsigned char log_line_strength_of(unsigned sum_of_squares, int log_offset);

// line_plane (0 or 1) from edge_plane: rows above split_row use upper_threshold, the others
// lower_threshold. A pixel stronger than its threshold is a line. A weaker pixel stronger than
// threshold × weak_percent / 100 is weak (with weak_crests_only, only where none of its eight
// neighbours is stronger than 5/4 of it, neighbours outside the frame 0); a weak pixel is a line
// when a chain of weak pixels (8-connected) joins it to a line pixel stronger than its threshold. A
// pixel whose colour is removed in color_table is never a line and joins nothing. With
// crests_across_gradient and line_level above 0, channel_plane holds the zones: there a pixel not
// above line_level is weak whatever its threshold, and a chain from a pixel above line_level
// takes only neighbours at most line_drop weaker than that pixel.
void threshold_lines_connected(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold,
                               int split_row, const line_detection_tuning& tuning);
// On the calling thread, one row after another: the same bytes.
void threshold_lines_connected_reference(frame_context& ctx, int w, int h, int upper_threshold, int lower_threshold,
                                         int split_row, const line_detection_tuning& tuning);
