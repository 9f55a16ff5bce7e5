// fenumipo2 demo: the built-in clip through the filter, with no input needed.
#pragma once

#include "tools/fenumipo2/command_line.h"

// Returns the exit status.
int demo_command(const command_line& cl);
