#include "lines/line_cleanup.h"

void complete_edges(int, int, int) {}
