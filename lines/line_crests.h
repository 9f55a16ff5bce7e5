// The crests of the line strength across its gradient (Canny's non-maximum suppression), for the
// way that keeps faint colour steps and the lines of compressed video: beside a drawn line only
// the crests count, so the encoder's noise around it does not thicken it, and elsewhere every
// strength counts, so a faint step holds. Crests are widened to three pixels, which the particle
// pass keeps.
#pragma once

#include <cstdint>

#include "lines/line_detection.h"

// Where the gradient points, in four directions (codes in channel_plane).
constexpr unsigned char GRADIENT_ACROSS_COLUMNS = 0;    // along x
constexpr unsigned char GRADIENT_FALLING_DIAGONAL = 1;  // along (1, 1), y downwards
constexpr unsigned char GRADIENT_ACROSS_ROWS = 2;       // along y
constexpr unsigned char GRADIENT_RISING_DIAGONAL = 3;   // along (1, -1)

// The direction from the gradients' summed tensor: wide = Σ gx² − gy², skew = Σ 2 gx gy (chroma
// terms >> 4 and weighed as in the strength); the one of the four nearest to the tensor's main
// axis, ties to the axis.
unsigned char gradient_direction_of(int wide, int skew);

// The levels a row's crests are told apart by (line_detection_tuning's).
struct crest_levels {
  int line_level;
  int crossing_floor;
  int crossing_ceiling;
};

// The crest strengths of row y (its strength where it is a crest, else 0), from rows y-1..y+1 of
// edge_work_plane and row y of channel_plane, and in line_bits (w bits, lowest first, the rest
// of the last word 0) the crests stronger than line_level. Unless crossings is null, crossings
// gets the strength of each pixel stronger than crossing_floor and not above crossing_ceiling
// that is a crest along the direction at right angles to its gradient's (the same test), else 0.
using crest_row_function = void (*)(const frame_context& ctx, int y, int w, int h, const crest_levels& levels,
                                    unsigned char* out, unsigned char* crossings, std::uint64_t* line_bits);
void crest_row_plain(const frame_context& ctx, int y, int w, int h, const crest_levels& levels, unsigned char* out,
                     unsigned char* crossings, std::uint64_t* line_bits);
// The same for columns from..end-1 of the row.
void crest_span(const frame_context& ctx, int y, int w, int h, const crest_levels& levels, int from, int end,
                unsigned char* out, unsigned char* crossings);

// Row y's edge strengths from the crests of rows y-1..y+1 (a row of zeros outside the frame):
// thin is the strongest crest of the 3 × 3 block around x (the row's ends taking their own
// column for the missing one), and out[x] is thin where bit x of close is set (everywhere when
// close is null), else the larger of thin and strengths[x]. Unless crossing_rows is null, where
// close the larger of thin and the strongest crossing of the same block.
using crest_keep_function = void (*)(const unsigned char* const crest_rows[3], const unsigned char* const* crossing_rows,
                                     const unsigned char* strengths, const std::uint64_t* close, int w,
                                     unsigned char* out);
void keep_crest_row_plain(const unsigned char* const crest_rows[3], const unsigned char* const* crossing_rows,
                          const unsigned char* strengths, const std::uint64_t* close, int w, unsigned char* out);
// Bytes 1 where bit x of bits (w bits, lowest first) is set, else 0.
using bits_to_bytes_function = void (*)(const std::uint64_t* bits, int w, unsigned char* out);
void bytes_of_bits_plain(const std::uint64_t* bits, int w, unsigned char* out);

// The row steps of keep_crests_across_gradient: the plain ones or a tuned set giving the same bytes.
struct crest_row_steps {
  crest_row_function crest_row;
  crest_keep_function keep_row;
  bits_to_bytes_function bytes_of_bits;
};
constexpr crest_row_steps PLAIN_CREST_ROW_STEPS{crest_row_plain, keep_crest_row_plain, bytes_of_bits_plain};

// The furthest a drawn line's zone reaches.
constexpr int LARGEST_LINE_ZONE_REACH = 16;

// Rows first_row..end_row-1 of edge_plane and fill_plane from the strengths in edge_work_plane
// and the directions in channel_plane (rows 0..h-1 complete). A pixel is a crest where its
// strength is at least those of its two neighbours along the gradient and above one of them
// (outside the frame: 0; the row above row 0 and below row h-1: the row itself); a crest
// stronger than tuning.line_level is a drawn line's. Each pixel's crest value is the strongest
// crest of the 3 × 3 block around it (outside the frame none). edge_plane gets that value within
// tuning.crest_reach pixels (chessboard) of a drawn line's crest, elsewhere the larger of it and
// the pixel's strength; fill_plane gets 1 within tuning.zone_reach pixels of a drawn line's
// crest, else 0. Reaches are clamped to 0..LARGEST_LINE_ZONE_REACH. With line_level above 0 and
// crossing_floor below crossing_ceiling, edge_plane gets within crest_reach the larger of the
// crest value and the strongest crossing (crest_row_function) of the same block.
void keep_crests_across_gradient(frame_context& ctx, int first_row, int end_row, int w, int h,
                                 const line_detection_tuning& tuning, const crest_row_steps& steps);

// Rows of channel_plane from fill_plane (the zones of drawn lines, 1 or 0).
void mark_line_zones(frame_context& ctx, int first_row, int end_row, int w);
