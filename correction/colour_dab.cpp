// One dab's colour boxes marked through their union. The boxes of neighbouring footprint
// pixels overlap heavily (neighbours have similar colours) and setting or clearing a bit
// twice changes nothing, so each entry of the union is visited once instead of once per box.
#include "correction/colour_box.h"
#include "correction/colour_recording.h"

namespace {

constexpr int MAX_DAB_BOXES = sizeof(pen_footprint::offsets) / sizeof(footprint_offset);

bool box_is_empty(const colour_box& box) {
  return box.high[0] < box.low[0] || box.high[1] < box.low[1] || box.high[2] < box.low[2];
}

bool box_holds(const colour_box& outer, const colour_box& inner) {
  for (int i = 0; i < 3; ++i)
    if (inner.low[i] < outer.low[i] || inner.high[i] > outer.high[i]) return false;
  return true;
}

// Drops every box that another box of the same bit holds (of equal boxes the first stays).
int drop_held_boxes(colour_box* boxes, int count) {
  bool held[MAX_DAB_BOXES] = {};
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count && !held[i]; ++j) {
      if (j == i || boxes[j].bit != boxes[i].bit || !box_holds(boxes[j], boxes[i])) continue;
      held[i] = !box_holds(boxes[i], boxes[j]) || j < i;
    }
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (!held[i]) boxes[kept++] = boxes[i];
  return kept;
}

// By bit, then by the start of the innermost range, so that each row's runs come in order.
void sort_boxes(colour_box* boxes, int count) {
  for (int i = 1; i < count; ++i) {
    const colour_box box = boxes[i];
    int j = i;
    for (; j > 0; --j) {
      const colour_box& before = boxes[j - 1];
      if (before.bit < box.bit || (before.bit == box.bit && before.low[2] <= box.low[2])) break;
      boxes[j] = boxes[j - 1];
    }
    boxes[j] = box;
  }
}

void mark_run(unsigned char* entries, int count, unsigned char bit, bool set) {
  if (set) {
    for (int i = 0; i < count; ++i) entries[i] = static_cast<unsigned char>(entries[i] | bit);
  } else {
    const unsigned char keep = static_cast<unsigned char>(~bit);
    for (int i = 0; i < count; ++i) entries[i] = static_cast<unsigned char>(entries[i] & keep);
  }
}

// Marks the union of boxes that share one bit, sorted by the start of their innermost range.
void mark_union(unsigned char* table, const colour_box* boxes, int count, bool set) {
  const unsigned char bit = boxes[0].bit;
  int low0 = 255, high0 = 0;
  for (int i = 0; i < count; ++i) {
    if (boxes[i].low[0] < low0) low0 = boxes[i].low[0];
    if (boxes[i].high[0] > high0) high0 = boxes[i].high[0];
  }
  for (int e0 = low0; e0 <= high0; ++e0) {
    const colour_box* layer[MAX_DAB_BOXES];
    int layer_count = 0;
    int low1 = 255, high1 = 0;
    for (int i = 0; i < count; ++i) {
      const colour_box& box = boxes[i];
      if (e0 < box.low[0] || e0 > box.high[0]) continue;
      layer[layer_count++] = &box;
      if (box.low[1] < low1) low1 = box.low[1];
      if (box.high[1] > high1) high1 = box.high[1];
    }
    for (int e1 = low1; e1 <= high1; ++e1) {
      unsigned char* row = table + colour_table_index(e0, e1, 0);
      int run_low = 0, run_high = -2;  // no run yet
      for (int i = 0; i < layer_count; ++i) {
        const colour_box& box = *layer[i];
        if (e1 < box.low[1] || e1 > box.high[1]) continue;
        if (box.low[2] > run_high + 1) {
          if (run_high >= run_low) mark_run(row + run_low, run_high - run_low + 1, bit, set);
          run_low = box.low[2];
          run_high = box.high[2];
        } else if (box.high[2] > run_high) {
          run_high = box.high[2];
        }
      }
      if (run_high >= run_low) mark_run(row + run_low, run_high - run_low + 1, bit, set);
    }
  }
}

}  // namespace

void mark_dab_colours(const painting_context& ctx, int x, int y, int pen_size, int set, int w) {
  if (ctx.colours.table == nullptr) return;
  const pen_footprint& footprint = footprint_of_pen(pen_size);
  colour_box boxes[MAX_DAB_BOXES];
  int count = 0;
  for (int i = 0; i < footprint.count; ++i) {
    colour_box box;
    if (!colour_box_of_pixel(ctx, x + footprint.offsets[i].dx, y + footprint.offsets[i].dy, w, box)) continue;
    if (!box_is_empty(box)) boxes[count++] = box;
  }
  count = drop_held_boxes(boxes, count);
  sort_boxes(boxes, count);
  for (int first = 0; first < count;) {
    int end = first + 1;
    while (end < count && boxes[end].bit == boxes[first].bit) ++end;
    mark_union(ctx.colours.table, boxes + first, end - first, set != 0);
    first = end;
  }
}
