#include "fill/fill.h"

int island_fill(int, int, int, int, int) { return 0; }
void fill_islands(int, int, int) {}
