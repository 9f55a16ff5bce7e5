// Fills that reach their outlines: after the fills, every filled region grows into the line
// pixels around it, so that no unfilled rim stays between a fill and the drawn line.
#pragma once

// How far a fill may grow, in pixels: 0 (off) to GROW_FILLS_MAX_REACH.
constexpr int GROW_FILLS_MAX_REACH = 3;

// mask: w × h bytes, row y at mask + y × stride; values 0 background, 1 line, 2 filled, and
// nothing else. Every line pixel that a path of line pixels links to a filled pixel within
// `reach` pixels becomes 2; nothing else changes. The length of a path counts a step to a
// direct neighbour as 1 and a diagonal step as 4/3, so for reach 1 to 3 a fill takes exactly
// the line pixels inside the disc of radius reach around it that the line does not cut off
// from it. Background pixels never change and no path runs through them, so a fill crosses a
// line at most to the line's far flank. Every fill is 2, so where two fills meet inside a line
// the pixels they both reach are filled whichever takes them: the result depends neither on
// the order of the scan nor on the build.
// reach <= 0 changes nothing; a reach above GROW_FILLS_MAX_REACH counts as that maximum.
// Only the frame's w × h pixels are read or written.
void grow_fills(unsigned char* mask, int stride, int w, int h, int reach);

// The plain reference of grow_fills: the same bytes, from the path lengths themselves.
void grow_fills_reference(unsigned char* mask, int stride, int w, int h, int reach);
