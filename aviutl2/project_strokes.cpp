/*
 * Keeps a working copy of the focused effect's records and turns pen strokes, undo and clearing
 * into edits of the project. A successful refresh has to come first: it fills the copy and sets
 * the frame that press and drag paint at. Strokes change only the copy until release writes it
 * back in one edit section. Undo and clearing fill points also change the copy first, and a failed
 * write restores it. The static section callbacks return nothing, so they report through
 * has_effect_, wrote_ and write_found_effect_.
 */
#include "aviutl2/project_strokes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aviutl2/filter_items.h"
#include "aviutl2/utf16_text.h"
#include "aviutl2/wide_files.h"
#include "files/correction_line.h"

namespace {

// Rounds to the nearest whole number with halves going up: "2.5" gives 3 and "-2.5" gives -2. Null
// or text without a number gives 0.
int whole_of(const char* text) {
  if (text == nullptr) return 0;
  const double v = std::floor(std::strtod(text, nullptr) + 0.5);
  // The comparisons are negated so that NaN, which fails both, leaves here with the lowest int.
  // Converting NaN or a value out of range to int would be undefined behaviour.
  if (!(v > -2147483648.0)) return -2147483647 - 1;
  if (!(v < 2147483647.0)) return 2147483647;
  return static_cast<int>(v);
}

int clamp_frame(long long n) {
  return n < -2147483647 ? -2147483647 : (n > 2147483647 ? 2147483647 : static_cast<int>(n));
}

}  // namespace

project_strokes::project_strokes(general2::EditHandle* edit)
    // One record more than the project holds, to tell a correction file that is too large.
    : edit_(edit), records_(RECORD_BLOCKS_CAPACITY + 1), blocks_(new record_blocks()) {
  // The log points into records_, so that vector must not be resized later or the pointer would
  // dangle. The capacity is one less than the buffer, which keeps the spare slot out of painting.
  ctx_.log.records = records_.data();
  ctx_.log.capacity = RECORD_BLOCKS_CAPACITY;
}

general2::Effect* project_strokes::focused_effect(general2::EditSection* edit, general2::Object** object) const {
  if (edit == nullptr || edit->get_focus_object == nullptr || edit->find_effect == nullptr) return nullptr;
  general2::Object* focus = edit->get_focus_object();
  if (focus == nullptr) return nullptr;
  if (object != nullptr) *object = focus;
  return edit->find_effect(focus, EFFECT_NAME);
}

void project_strokes::read_section(void* self_pointer, general2::EditSection* edit) {
  project_strokes& self = *static_cast<project_strokes*>(self_pointer);
  general2::Object* object = nullptr;
  general2::Effect* effect = self.focused_effect(edit, &object);
  self.has_effect_ = effect != nullptr;
  self.blocked_ = effect != nullptr ? blocked_by::nothing : blocked_by::no_effect;
  // Emptied before the early returns below, so that records of an effect focused earlier cannot
  // stay in the log.
  self.ctx_.log.count = 0;
  self.object_ = effect != nullptr ? object : nullptr;
  if (effect == nullptr) return;

  const general2::ObjectLayerFrame span = edit->get_object_layer_frame(object);
  // The frame the panel shows: the cursor's, held to the object's span.
  int cursor = edit->info != nullptr ? edit->info->frame : span.start;
  if (cursor > span.end) cursor = span.end;
  if (cursor < span.start) cursor = span.start;
  self.layer_ = span.layer;
  self.span_start_ = span.start;
  self.span_end_ = span.end;
  self.cursor_frame_ = cursor;
  const char* offset = edit->get_effect_item_value(effect, CSV_FRAME_OFFSET_ITEM);
  // With the cursor at 130, a span starting at 100 and an offset of 5, the frame is 35. The sum is
  // made in long long, so a large offset is clamped and does not overflow.
  self.frame_ = clamp_frame(static_cast<long long>(cursor) - span.start + whole_of(offset));

  std::memset(self.blocks_.get(), 0, sizeof(record_blocks));
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b)
    edit->get_effect_data_value(effect, RECORD_BLOCK_ITEMS[b], self.blocks_->bytes[b], RECORD_BLOCK_BYTES);
  int count = 0;
  const record_blocks_state state = unpack_record_blocks(*self.blocks_, self.records_.data(), count);
  if (state == record_blocks_state::records) {
    // Records stored in the project take precedence: the return keeps the correction file from
    // being read over them.
    self.ctx_.log.count = count;
    return;
  }
  if (state == record_blocks_state::damaged) {
    // Painting over damaged blocks would lose them: nothing is painted until they are mended.
    self.has_effect_ = false;
    self.blocked_ = blocked_by::damaged_records;
    return;
  }
  const char* csv = edit->get_effect_item_value(effect, CORRECTION_CSV_ITEM);
  if (csv == nullptr || csv[0] == '\0') return;
  std::FILE* stream = open_for_reading(utf16_of(csv));
  if (stream == nullptr) return;
  const int read = read_correction_lines(stream, self.records_.data(), RECORD_BLOCKS_CAPACITY + 1);
  std::fclose(stream);
  if (read > RECORD_BLOCKS_CAPACITY) {
    // The first stroke would store only part of the file, and the project would no longer
    // render the rest.
    self.has_effect_ = false;
    self.blocked_ = blocked_by::file_too_large;
    return;
  }
  self.ctx_.log.count = read;
}

bool project_strokes::refresh() {
  // Set to failure first, because the callback that sets the real state runs only if the host
  // grants the section.
  has_effect_ = false;
  blocked_ = blocked_by::no_effect;
  if (edit_ == nullptr || edit_->call_read_section_param == nullptr) return false;
  if (!edit_->call_read_section_param(this, read_section)) {
    has_effect_ = false;
    blocked_ = blocked_by::no_effect;
  }
  // The strokes this panel wrote are its to undo only while nobody else changed the records.
  if (!has_effect_ || ctx_.log.count != count_after_writes_) stroke_starts_.clear();
  // Taken after the comparison above, so the next refresh is measured against what this one found.
  count_after_writes_ = ctx_.log.count;
  return has_effect_;
}

paint_result project_strokes::press(const painting_settings& settings, pointer_event event) {
  if (!has_effect_) return paint_result::not_handled;
  in_stroke_ = true;
  // Remembers the log's length at pen down; release compares with it to see whether anything was
  // recorded, and cuts back to it if the write fails.
  stroke_ = begin_stroke(ctx_.log);
  count_before_stroke_ = ctx_.log.count;
  event.frame = frame_;
  return paint_in_stroke(ctx_, stroke_, settings, event);
}

paint_result project_strokes::drag(const painting_settings& settings, pointer_event event) {
  if (!in_stroke_) return paint_result::not_handled;
  event.frame = frame_;
  return paint_in_stroke(ctx_, stroke_, settings, event);
}

void project_strokes::write_section(void* self_pointer, general2::EditSection* edit) {
  project_strokes& self = *static_cast<project_strokes*>(self_pointer);
  general2::Effect* effect = self.focused_effect(edit, nullptr);
  self.write_found_effect_ = effect != nullptr;
  if (effect == nullptr) return;
  record_blocks& blocks = *self.blocks_;
  // A failed pack leaves wrote_ false with the effect found, which the callers report as
  // host_busy.
  if (!pack_record_blocks(self.records_.data(), self.ctx_.log.count, blocks)) return;
  bool all = true;
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b)
    all = edit->set_effect_data_value(effect, RECORD_BLOCK_ITEMS[b], blocks.bytes[b], RECORD_BLOCK_BYTES) && all;
  self.wrote_ = all;
}

stroke_write project_strokes::release() {
  if (!in_stroke_) return stroke_write::nothing_written;
  in_stroke_ = false;
  // Tested before the count: a stroke already taken back leaves the count where it began and would
  // otherwise pass for nothing_written.
  if (stroke_.refused) return stroke_write::refused_full;
  if (ctx_.log.count == count_before_stroke_) return stroke_write::nothing_written;
  wrote_ = false;
  write_found_effect_ = false;
  const bool ran = edit_ != nullptr && edit_->call_edit_section_param != nullptr &&
                   edit_->call_edit_section_param(this, write_section);
  if (ran && wrote_) {
    // A stroke that took the log from 40 to 55 records pushes 40, the length undo returns to, and
    // 55 is what the next refresh expects to find.
    stroke_starts_.push_back(count_before_stroke_);
    count_after_writes_ = ctx_.log.count;
    return stroke_write::written;
  }
  ctx_.log.count = count_before_stroke_;
  if (!ran) return stroke_write::host_busy;
  return write_found_effect_ ? stroke_write::host_busy : stroke_write::no_effect;
}

stroke_write project_strokes::write_or_restore(const std::vector<correction_record>& saved, int saved_count) {
  wrote_ = false;
  write_found_effect_ = false;
  const bool ran = edit_ != nullptr && edit_->call_edit_section_param != nullptr &&
                   edit_->call_edit_section_param(this, write_section);
  if (ran && wrote_) {
    count_after_writes_ = ctx_.log.count;
    return stroke_write::written;
  }
  // Copies the records back as well as the count, so callers may change the contents of the log
  // and not just its length. saved must have been taken before that change.
  std::copy(saved.begin(), saved.end(), records_.begin());
  ctx_.log.count = saved_count;
  if (!ran) return stroke_write::host_busy;
  return write_found_effect_ ? stroke_write::host_busy : stroke_write::no_effect;
}

stroke_write project_strokes::undo_stroke() {
  if (!has_effect_ || in_stroke_) return stroke_write::no_effect;
  if (ctx_.log.count == 0) return stroke_write::nothing_written;
  const int count = ctx_.log.count;
  int start = count - 1;
  // With starts 40 and 55 and a count of 60, the first undo cuts to 55 and the next to 40. With no
  // start below the count, only the newest record goes: 60 becomes 59.
  if (!stroke_starts_.empty() && stroke_starts_.back() < count) start = stroke_starts_.back();
  const std::vector<correction_record> whole(records_.begin(), records_.begin() + count);
  ctx_.log.count = start;
  const stroke_write result = write_or_restore(whole, count);
  // The start is dropped only once the shorter log is in the project, so after a failed write the
  // same stroke can be undone again.
  if (result == stroke_write::written && !stroke_starts_.empty() && stroke_starts_.back() == start)
    stroke_starts_.pop_back();
  return result;
}

stroke_write project_strokes::clear_fill_points() {
  if (!has_effect_ || in_stroke_) return stroke_write::no_effect;
  const int count = ctx_.log.count;
  const std::vector<correction_record> whole(records_.begin(), records_.begin() + count);
  clear_fill_points_at(ctx_.log, frame_);
  if (ctx_.log.count == count) return stroke_write::nothing_written;
  // The strokes before no longer end where they did.
  stroke_starts_.clear();
  return write_or_restore(whole, count);
}

void project_strokes::clears_section(void* self_pointer, general2::EditSection* edit) {
  project_strokes& self = *static_cast<project_strokes*>(self_pointer);
  general2::Effect* effect = self.focused_effect(edit, nullptr);
  self.write_found_effect_ = effect != nullptr;
  if (effect == nullptr) return;
  std::uint32_t clears = 0;
  unsigned char bytes[sizeof(clears)] = {};
  // Unless exactly four bytes come back, the count is taken as 0 and becomes 1. Reading and
  // raising it in the same edit section bases the new value on the one the project holds.
  if (edit->get_effect_data_value(effect, u"自動消滅クリア", bytes, sizeof(bytes)) == static_cast<int>(sizeof(bytes)))
    std::memcpy(&clears, bytes, sizeof(clears));
  ++clears;
  std::memcpy(bytes, &clears, sizeof(clears));
  self.wrote_ = edit->set_effect_data_value(effect, u"自動消滅クリア", bytes, sizeof(bytes));
}

stroke_write project_strokes::clear_extinction() {
  if (!has_effect_ || in_stroke_) return stroke_write::no_effect;
  wrote_ = false;
  write_found_effect_ = false;
  const bool ran = edit_ != nullptr && edit_->call_edit_section_param != nullptr &&
                   edit_->call_edit_section_param(this, clears_section);
  // The log is not touched here, so a failure leaves nothing to restore.
  if (ran && wrote_) return stroke_write::written;
  if (!ran) return stroke_write::host_busy;
  return write_found_effect_ ? stroke_write::host_busy : stroke_write::no_effect;
}
