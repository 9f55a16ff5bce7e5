// Edge strength 0..255 of every pixel of rgb_frame, the strongest of the three channels.
#pragma once

void build_edge_map(int w, int h, int edge_type);

// Each reads src and writes dst (two different planes, row stride PLANE_STRIDE) over
// rows 0..h-1 and columns 0..w-1.
void edge_sobel(const unsigned char* src, unsigned char* dst, int w, int h);
void edge_compass(const unsigned char* src, unsigned char* dst, int w, int h);
void edge_forward_diff(const unsigned char* src, unsigned char* dst, int w, int h);
