// The pixels of every chord of contour rounding as the system's line walk (LineDDA) gives
// them, learned once from the line walk itself, so that drawing a chord costs a few stores
// instead of a call per pixel.
#pragma once

// A chord joins two contour points four steps apart, so each of its sides is -4 .. 4.
constexpr int CHORD_REACH = 4;
constexpr int CHORD_SIDES = 2 * CHORD_REACH + 1;

struct chord_shape {
  int length;                   // pixels drawn: the start included, the end left out
  int dx[CHORD_REACH];          // from the start, in drawing order
  int dy[CHORD_REACH];
};

struct chord_shapes {
  bool made;
  bool usable;  // false when the line walk drew a chord differently at another start
  chord_shape by_side[CHORD_SIDES][CHORD_SIDES];  // [dy + CHORD_REACH][dx + CHORD_REACH]
};

// Asks the line walk for every chord from two far-apart starts. The shapes are used only when
// both agree and no chord takes more pixels than its longer side.
void learn_chord_shapes(chord_shapes& shapes);

inline const chord_shape& shape_of_chord(const chord_shapes& shapes, int dx, int dy) {
  return shapes.by_side[dy + CHORD_REACH][dx + CHORD_REACH];
}
