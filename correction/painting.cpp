/*
 * Turns pointer and key events into edits of a record log or a colour table. paint chooses between
 * the two; for the log it builds a record and appends it, and the log's count alone marks where
 * the live records end. paint_in_stroke wraps paint and needs a stroke_state taken by begin_stroke
 * before the first dab, because a refused stroke is cut back to the count saved there.
 */
#include "correction/painting.h"

#include "correction/colour_recording.h"

namespace {

constexpr int KEY_UNDO = 0x55;       // U
constexpr int KEY_PEN_FIRST = 0x31;  // 1
constexpr int KEY_PEN_LAST = 0x35;   // 5

bool same_record(const correction_record& a, const correction_record& b) {
  // vanish_frame is compared too, and record_of_dab sets it to VANISH_NEVER, so a last record
  // holding another value there does not absorb an otherwise equal dab.
  return a.frame == b.frame && a.duration == b.duration && a.pen_code == b.pen_code && a.x == b.x && a.y == b.y &&
         a.vanish_frame == b.vanish_frame;
}

int record_limit(const record_log& log) { return log.capacity < CORRECTION_LIMIT ? log.capacity : CORRECTION_LIMIT; }

}  // namespace

correction_record record_of_dab(const painting_settings& settings, const pointer_event& event) {
  correction_record record;
  record.frame = event.frame;
  record.duration = static_cast<std::int16_t>(settings.pen_duration);
  const unsigned control_offset = event.control ? ERASING_PEN_OFFSET : 0;
  // Only the low 16 bits are kept: the sum wraps instead of overflowing for a pen size far
  // out of the control's range.
  record.pen_code = static_cast<std::int16_t>(static_cast<unsigned>(settings.pen_size) + control_offset);
  record.x = static_cast<std::int16_t>(event.x);
  record.y = static_cast<std::int16_t>(event.y);
  record.vanish_frame = VANISH_NEVER;
  return record;
}

bool add_record(record_log& log, const correction_record& record) {
  // The limit is tested before the repeat check, so a full log refuses even a repeat of its last
  // record.
  if (log.records == nullptr || log.count >= record_limit(log)) return false;
  // A run of identical dabs (the button held still) is stored once.
  if (log.count > 0 && same_record(record, log.records[log.count - 1])) return true;
  log.records[log.count++] = record;
  return true;
}

paint_result paint(painting_context& ctx, const painting_settings& settings, const pointer_event& event) {
  if (!event.left_button) return paint_result::not_handled;
  if (settings.record_colours) {
    // Missing colour storage ends the event here; it does not fall back to correction recording,
    // even when that is on too.
    if (ctx.colours.table == nullptr || ctx.picture.bgr == nullptr) return paint_result::not_handled;
    mark_dab_colours(ctx, event.x, event.y, settings.pen_size, event.control ? 0 : 1, settings.colour_width);
    return paint_result::colours_marked;
  }
  if (!settings.record_corrections || ctx.log.records == nullptr) return paint_result::not_handled;
  return add_record(ctx.log, record_of_dab(settings, event)) ? paint_result::recorded : paint_result::log_full;
}

stroke_state begin_stroke(const record_log& log) {
  stroke_state stroke;
  stroke.first_record = log.count;
  return stroke;
}

paint_result paint_in_stroke(painting_context& ctx, stroke_state& stroke, const painting_settings& settings,
                             const pointer_event& event) {
  if (stroke.refused) return paint_result::log_full;
  const paint_result result = paint(ctx, settings, event);
  if (result == paint_result::log_full) {
    stroke.refused = true;
    // Lowering count is enough to drop the stroke's dabs. With first_record 10 and a limit of 12,
    // a third distinct dab is refused and count goes from 12 back to 10. The comparison keeps a
    // count that has already fallen below first_record from being raised over removed records.
    if (ctx.log.count > stroke.first_record) ctx.log.count = stroke.first_record;
  }
  return result;
}

bool remove_last_record(record_log& log) {
  if (log.count <= 0) return false;
  --log.count;
  return true;
}

void clear_fill_points_at(record_log& log, int n) {
  if (log.records == nullptr) return;
  int kept = 0;
  // Keeps the order of the records that stay; equal to removing each match and re-examining
  // the index it frees.
  for (int i = 0; i < log.count; ++i) {
    const correction_record& record = log.records[i];
    if (is_active_at(record, n) && pen_size_of(record) == 1) continue;
    // kept never runs ahead of i, so this overwrites only slots already examined.
    if (kept != i) log.records[kept] = record;
    ++kept;
  }
  log.count = kept;
}

void forget_extinction(record_log& log) {
  if (log.records == nullptr) return;
  for (int i = 0; i < log.count; ++i) log.records[i].vanish_frame = VANISH_NEVER;
}

key_action key_action_of(int key) {
  key_action action;
  if (key == KEY_UNDO) {
    action.kind = key_action_kind::undo;
  } else if (key >= KEY_PEN_FIRST && key <= KEY_PEN_LAST) {
    action.kind = key_action_kind::choose_pen;
    // Subtracting 0x30 maps codes 0x31..0x35 to sizes 1..5; 0x33 gives 3.
    action.pen_size = key - (KEY_PEN_FIRST - 1);
  }
  return action;
}
