// The painting panel's strokes written into the project: the records of the focused object's
// first フェヌみぽ２ effect, kept in its data items, one edit section (one Undo step in the
// host) per stroke. Sections are asked for on the thread the panel lives on.
#pragma once

#include <memory>
#include <vector>

#include "aviutl2/general_abi.h"
#include "correction/painting.h"
#include "correction/record_blocks.h"

enum class stroke_write {
  written,           // the stroke is in the project
  nothing_written,   // no record changed (no recording mode, or only repeats)
  no_effect,         // no focused object with the filter
  refused_full,      // the stroke would pass the capacity: taken back, nothing stored changed
  host_busy,         // the host refused the section (writing output): taken back
};

class project_strokes {
 public:
  explicit project_strokes(general2::EditHandle* edit);

  // Reads the focused effect's records and the frame the pen paints at, in a read section.
  // A project that never held records starts from the records of the effect's correction
  // file, so that the first stroke keeps what the file brought. False: no effect to paint.
  bool refresh();

  bool has_effect() const { return has_effect_; }
  // Why the last refresh gave nothing to paint on.
  enum class blocked_by { nothing, no_effect, damaged_records, file_too_large };
  blocked_by blocked() const { return blocked_; }
  // The frame number the records count in: the object's frame plus CSVフレーム補正.
  int frame() const { return frame_; }
  const record_log& log() const { return ctx_.log; }

  // Press, drags and release of one stroke; the event's frame is set here.
  paint_result press(const painting_settings& settings, pointer_event event);
  paint_result drag(const painting_settings& settings, pointer_event event);
  stroke_write release();

  // Where the focused object lies: its layer, its span in scene frames, and the cursor's frame
  // (a scene frame) held to that span: the frame the panel shows and paints at. The object is the host's handle of the last read, for rendering it.
  int layer() const { return layer_; }
  int span_start() const { return span_start_; }
  int span_end() const { return span_end_; }
  int cursor_frame() const { return cursor_frame_; }
  general2::Object* object() const { return object_; }

  // Undoes the last stroke this panel wrote (the newest record when the project changed
  // since), in one edit section; nothing_written with no record left.
  stroke_write undo_stroke();
  // Removes the fill points in force at this frame, in one edit section.
  stroke_write clear_fill_points();
  // Raises the effect's count of extinction clears, so that its next frame forgets every
  // frame a fill point went out at; one edit section.
  stroke_write clear_extinction();

  // The effect's name as the host knows it.
  static constexpr const char16_t* EFFECT_NAME = u"フェヌみぽ２";

 private:
  static void read_section(void* self, general2::EditSection* edit);
  static void write_section(void* self, general2::EditSection* edit);
  static void clears_section(void* self, general2::EditSection* edit);
  // Writes the log as it is now; on failure the log goes back to saved.
  stroke_write write_or_restore(const std::vector<correction_record>& saved, int saved_count);
  general2::Effect* focused_effect(general2::EditSection* edit, general2::Object** object) const;

  general2::EditHandle* edit_;
  std::vector<correction_record> records_;
  painting_context ctx_;
  stroke_state stroke_;
  bool in_stroke_ = false;
  bool has_effect_ = false;
  blocked_by blocked_ = blocked_by::no_effect;
  int frame_ = 0;
  int count_before_stroke_ = 0;
  std::unique_ptr<record_blocks> blocks_;
  bool wrote_ = false;
  bool write_found_effect_ = false;
  int layer_ = 0;
  int span_start_ = 0;
  int span_end_ = 0;
  int cursor_frame_ = 0;
  general2::Object* object_ = nullptr;
  // The record count before each stroke written since the last refresh, and the count then.
  std::vector<int> stroke_starts_;
  int count_after_writes_ = -1;
};
