/*
 * One static slot carries data between the filter's threads and the panel's, and the functions
 * that reach it hold its lock. want_capture arms the slot, offer_capture copies the first matching
 * pass into it, disarms it and calls wake, and take_capture swaps the frame out. Colour tables go
 * the other way, queued by effect id in hand_colour_table until adopt_handed_colour_table moves
 * them into the instance. stop_capture drops what still waits in either direction.
 */
#include "aviutl2/panel_capture.h"

#include <cstring>
#include <new>

#include "aviutl2/instance_lock.h"

namespace {

struct handed_table {
  std::int64_t effect_id = 0;
  std::unique_ptr<unsigned char[]> table;
};

// One slot for the process: there is one panel.
struct capture_slot {
  instance_lock lock;
  bool wanted = false;
  capture_target target;
  void (*wake)(void*) = nullptr;
  void* wake_param = nullptr;
  bool filled = false;
  captured_frame frame;
  std::vector<handed_table> tables;
};

capture_slot& slot() {
  static capture_slot the_slot;
  return the_slot;
}

// All four must agree: a target of layer 2, span 100 to 199, object frame 5 stays armed when frame
// 6 is drawn.
bool matches(const capture_target& t, const filter2::ObjectInfo& object) {
  return object.effect_layer == t.layer && object.frame_s == t.start && object.frame_e == t.end &&
         object.frame == t.object_frame;
}

// A member not assigned here keeps its default in the captured frame.
item_values copy_of(const item_values& v) {
  item_values copy;
  copy.pass = v.pass;
  copy.grow_reach = v.grow_reach;
  copy.mask_type = v.mask_type;
  copy.mask_colour1 = v.mask_colour1;
  copy.mask_colour2 = v.mask_colour2;
  copy.show_contours = v.show_contours;
  copy.show_fill_points = v.show_fill_points;
  copy.csv_frame_offset = v.csv_frame_offset;
  copy.correction_csv_path = v.correction_csv_path;
  copy.color_table_path = v.color_table_path;
  copy.clears_known = v.clears_known;
  copy.clears = v.clears;
  return copy;
}

}  // namespace

void want_capture(const capture_target& target, void (*wake)(void*), void* param) {
  capture_slot& s = slot();
  instance_guard guard(s.lock);
  // filled is left alone, so a frame not yet taken can still come out; its own target tells which
  // request it met.
  s.wanted = true;
  s.target = target;
  s.wake = wake;
  s.wake_param = param;
}

void stop_capture() {
  capture_slot& s = slot();
  instance_guard guard(s.lock);
  s.wanted = false;
  s.wake = nullptr;
  s.wake_param = nullptr;
  s.filled = false;
  s.frame = captured_frame{};
  s.tables.clear();
}

void offer_capture(const filter_instance& instance, const filter2::ObjectInfo& object,
                   const filter2::PixelRGBA* source, const item_values& values) {
  capture_slot& s = slot();
  instance_guard guard(s.lock);
  if (!s.wanted || !matches(s.target, object)) return;
  const int w = object.width;
  const int h = object.height;
  captured_frame& f = s.frame;
  f.effect_id = instance.effect_id;
  f.target = s.target;
  f.width = w;
  f.height = h;
  f.source.assign(source, source + static_cast<std::size_t>(w) * h);
  f.values = copy_of(values);
  f.log = instance.correction_log;
  if (instance.color_table) {
    // The slot's frame may already hold a buffer, for instance one swapped in by take_capture, and
    // then nothing is allocated.
    if (!f.colour_table) f.colour_table.reset(new (std::nothrow) unsigned char[COLOR_TABLE_BYTES]);
    if (f.colour_table) std::memcpy(f.colour_table.get(), instance.color_table.get(), COLOR_TABLE_BYTES);
  } else {
    f.colour_table.reset();
  }
  f.table_header = instance.table_header;
  std::memcpy(f.table_settings, instance.table_settings, sizeof(f.table_settings));
  s.filled = true;
  s.wanted = false;
  // Called with the lock held, so stop_capture cannot return midway through a wake.
  if (s.wake != nullptr) s.wake(s.wake_param);
}

bool take_capture(captured_frame& into) {
  capture_slot& s = slot();
  instance_guard guard(s.lock);
  if (!s.filled) return false;
  s.filled = false;
  std::swap(into, s.frame);
  return true;
}

void hand_colour_table(std::int64_t effect_id, const unsigned char* table) {
  if (table == nullptr) return;
  // Copied before the lock is taken, so a filter call waits only for a pointer move.
  std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[COLOR_TABLE_BYTES]);
  if (!copy) return;
  std::memcpy(copy.get(), table, COLOR_TABLE_BYTES);
  capture_slot& s = slot();
  instance_guard guard(s.lock);
  // A second table for the same effect replaces the first, so an id has at most one entry and
  // adoption can stop at its first match.
  for (handed_table& t : s.tables)
    if (t.effect_id == effect_id) {
      t.table = std::move(copy);
      return;
    }
  s.tables.push_back(handed_table{effect_id, std::move(copy)});
}

void adopt_handed_colour_table(filter_instance& instance) {
  capture_slot& s = slot();
  instance_guard guard(s.lock);
  for (std::size_t i = 0; i < s.tables.size(); ++i)
    if (s.tables[i].effect_id == instance.effect_id) {
      instance.color_table = std::move(s.tables[i].table);
      ++instance.color_table_version;  // no mask kept from the old table is reused
      s.tables.erase(s.tables.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}
