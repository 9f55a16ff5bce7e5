#include "fill/fill.h"

void CALLBACK plot_chord_pixel(int, int, LPARAM) {}
void contour_rounding(int, int) {}
