// Path lengths of grow_fills in thirds of a pixel: a step to a direct neighbour is 3, a
// diagonal step 4. While the stage runs, a line pixel already reached holds GROWN_CODE_BIT
// plus its length; no value of the mask on entry (0, 1, 2) has that bit.
#pragma once

#include "fill/grow_fills.h"

struct grow_step {
  int dx;
  int dy;
  int length;
};

constexpr int GROW_DIRECT_STEP = 3;
constexpr int GROW_DIAGONAL_STEP = 4;
constexpr grow_step GROW_STEPS[8] = {
    {0, -1, GROW_DIRECT_STEP},    {-1, 0, GROW_DIRECT_STEP},   {1, 0, GROW_DIRECT_STEP},
    {0, 1, GROW_DIRECT_STEP},     {-1, -1, GROW_DIAGONAL_STEP}, {1, -1, GROW_DIAGONAL_STEP},
    {-1, 1, GROW_DIAGONAL_STEP},  {1, 1, GROW_DIAGONAL_STEP},
};

constexpr int GROW_UNREACHED = 1 << 20;
constexpr unsigned char GROWN_CODE_BIT = 0x80;

constexpr bool is_grown_code(unsigned char value) { return (value & GROWN_CODE_BIT) != 0; }
constexpr int grown_length(unsigned char value) { return value & ~GROWN_CODE_BIT; }
constexpr unsigned char grown_code(int length) { return static_cast<unsigned char>(GROWN_CODE_BIT | length); }

// The longest path of a reach, the reach held to the stage's range.
constexpr int grow_length_limit(int reach) {
  return GROW_DIRECT_STEP * (reach < GROW_FILLS_MAX_REACH ? reach : GROW_FILLS_MAX_REACH);
}
