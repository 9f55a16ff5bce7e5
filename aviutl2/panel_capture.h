// The picture the painting panel works on, handed over by the filter: the panel says which
// effect and frame it follows, the filter's pass copies its input picture (with the values it
// ran with, the instance's records and colour table) into one slot under a lock when a call
// matches, and wakes the panel. Colour tables the panel changed travel back the same way.
//
// Matching: the panel knows the focused object's layer, its span on the timeline and the
// cursor's frame; a call matches when its effect sits on that layer (effect_layer), spans the
// same frames (frame_s, frame_e) and draws the cursor's frame of the object. The first call to
// match after the panel asked is taken: the host runs an object's effects in their order, so
// that is the object's first フェヌみぽ２ effect.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "aviutl2/filter2_abi.h"
#include "aviutl2/filter_instance.h"
#include "aviutl2/filter_items.h"

struct capture_target {
  int layer = 0;
  int start = 0;
  int end = 0;
  int object_frame = 0;
};

struct captured_frame {
  std::int64_t effect_id = 0;
  capture_target target;
  int width = 0;
  int height = 0;
  std::vector<filter2::PixelRGBA> source;   // the picture the filter received
  item_values values;                        // as the call read them, the project's blocks aside
  std::vector<correction_record> log;        // the instance's records, extinction included
  std::unique_ptr<unsigned char[]> colour_table;  // null: no colour removed
  table_file_header_record table_header{};
  std::int32_t table_settings[SETTINGS_WORDS] = {};
};

// Asks for the next matching call's picture; wake(param) is then called on the filter's
// thread (it must only post). A second request replaces the first.
void want_capture(const capture_target& target, void (*wake)(void* param), void* param);
// No picture wanted any more (the panel goes); a wake under way has finished on return.
void stop_capture();

// From the filter's pass, under the instance's lock, with the picture it was handed.
void offer_capture(const filter_instance& instance, const filter2::ObjectInfo& object,
                   const filter2::PixelRGBA* source, const item_values& values);

// The panel takes the picture handed over, if any; false when none came since the last take.
bool take_capture(captured_frame& into);

// A colour table the panel changed, for the instance of effect_id to use from its next call.
void hand_colour_table(std::int64_t effect_id, const unsigned char* table);
// From the filter's pass, under the instance's lock: adopts a table handed to it.
void adopt_handed_colour_table(filter_instance& instance);
