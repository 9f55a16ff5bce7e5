/*
 * Runs LineDDA for all 81 pairs of sides from two starts and stores the pixels its callback
 * receives as offsets, which makes the two runs comparable. One bad chord clears usable for the
 * whole set, yet the table is still filled and made is set.
 */
#include "fill/chord_shapes.h"

#include "platform/win32.h"

namespace {

struct drawn_chord {
  int start_x;
  int start_y;
  chord_shape shape;
  bool too_long;
};

void CALLBACK note_chord_pixel(int x, int y, LPARAM data) {
  drawn_chord& chord = *reinterpret_cast<drawn_chord*>(data);
  // The arrays hold four pixels; a fifth is only flagged, as storing it would write past their
  // end.
  if (chord.shape.length == CHORD_REACH) {
    chord.too_long = true;
    return;
  }
  chord.shape.dx[chord.shape.length] = x - chord.start_x;
  chord.shape.dy[chord.shape.length] = y - chord.start_y;
  ++chord.shape.length;
}

drawn_chord draw(int start_x, int start_y, int dx, int dy) {
  drawn_chord chord{start_x, start_y, {}, false};
  LineDDA(start_x, start_y, start_x + dx, start_y + dy, note_chord_pixel, reinterpret_cast<LPARAM>(&chord));
  return chord;
}

bool same_shape(const chord_shape& a, const chord_shape& b) {
  if (a.length != b.length) return false;
  for (int i = 0; i < a.length; ++i)
    if (a.dx[i] != b.dx[i] || a.dy[i] != b.dy[i]) return false;
  return true;
}

int longer_side(int dx, int dy) {
  const int ax = dx < 0 ? -dx : dx;
  const int ay = dy < 0 ? -dy : dy;
  return ax > ay ? ax : ay;
}

}  // namespace

void learn_chord_shapes(chord_shapes& shapes) {
  shapes.usable = true;
  for (int dy = -CHORD_REACH; dy <= CHORD_REACH; ++dy)
    for (int dx = -CHORD_REACH; dx <= CHORD_REACH; ++dx) {
      const drawn_chord near_origin = draw(0, 0, dx, dy);
      const drawn_chord far_away = draw(1531, 2039, dx, dy);
      // The too_long flag catches only a fifth pixel; sides 2 and -1 may take at most two, which
      // the length test checks.
      if (near_origin.too_long || far_away.too_long || near_origin.shape.length > longer_side(dx, dy) ||
          !same_shape(near_origin.shape, far_away.shape))
        shapes.usable = false;
      // Adding 4 turns sides -4 .. 4 into indices 0 .. 8.
      shapes.by_side[dy + CHORD_REACH][dx + CHORD_REACH] = near_origin.shape;
    }
  shapes.made = true;
}
