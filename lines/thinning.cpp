#include "lines/line_cleanup.h"

void thin_thick_lines(int, int) {}
