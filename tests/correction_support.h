// Helpers for tests that work with the correction log.
#pragma once

#include <cstdint>

#include "plugin/correction_store.h"
#include "plugin/work_buffers.h"

// Appends a record to the log as a loaded file would, without the checks of add_correction.
inline correction_record& append_record(int frame, int duration, int pen_code, int x, int y,
                                        int vanish_frame = VANISH_NEVER) {
  correction_record& record = correction_log[correction_count++];
  record.frame = frame;
  record.duration = static_cast<std::int16_t>(duration);
  record.pen_code = static_cast<std::int16_t>(pen_code);
  record.x = static_cast<std::int16_t>(x);
  record.y = static_cast<std::int16_t>(y);
  record.vanish_frame = vanish_frame;
  return record;
}

// The lparam of a main-window mouse message: image x in the low 16 bits, y in the high 16.
inline LPARAM mouse_position(int x, int y) {
  const std::uint32_t packed = (static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF);
  return static_cast<LPARAM>(static_cast<std::int32_t>(packed));
}
