// Edge strength 0..255 of every pixel of rgb_frame, the strongest of the three channels.
#pragma once

#include "pipeline/frame_context.h"

void build_edge_map(frame_context& ctx, int w, int h, int edge_type);

// The plain scalar path of build_edge_map, one channel and one operator pass at a time through
// channel_plane and edge_work_plane: the reference for the tuned path, which gives the same
// bytes in all three planes.
void build_edge_map_reference(frame_context& ctx, int w, int h, int edge_type);

// The scaling of a response into a strength 0..255: Sobel from gx² + gy², compass from the
// best mask's response m.
unsigned char sobel_strength(int sum_of_squares);
unsigned char compass_strength(int m);

// Each reads src and writes dst (two different planes, rows stride bytes apart) over rows
// 0..h-1 and columns 0..w-1.
void edge_sobel(const unsigned char* src, unsigned char* dst, int stride, int w, int h);
void edge_compass(const unsigned char* src, unsigned char* dst, int stride, int w, int h);
void edge_forward_diff(const unsigned char* src, unsigned char* dst, int stride, int w, int h);
