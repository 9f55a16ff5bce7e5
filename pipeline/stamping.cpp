#include "pipeline/stamping.h"

void stamp_corrections(int, int, int) {}
