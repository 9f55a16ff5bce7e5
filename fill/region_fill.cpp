#include "fill/fill.h"

void region_fill(int, int, int, int, int) {}
void fill_points(int, int, int, int) {}
