// The correction record and the rules every reader of the log shares: when a record is in
// force, what it draws, the pen footprints. Plain data, no host types.
#pragma once

#include <cstdint>

struct correction_record {
  std::int32_t frame;
  std::int16_t duration;
  std::int16_t pen_code;
  std::int16_t x;
  std::int16_t y;
  std::int32_t vanish_frame;
};
static_assert(sizeof(correction_record) == 16, "a correction record is 16 bytes");

constexpr int CORRECTION_LOG_BYTES = 16777216;
constexpr int CORRECTION_CAPACITY = CORRECTION_LOG_BYTES / static_cast<int>(sizeof(correction_record));

constexpr std::int32_t VANISH_NEVER = 1000000;
constexpr int CORRECTION_LIMIT = 1000000;
constexpr int ERASING_PEN_OFFSET = 100;

struct footprint_offset {
  int dx;
  int dy;
};

// Pen sizes 1..5; size 2 grows right and down, the others are centred on the dab.
struct pen_footprint {
  int count;
  footprint_offset offsets[37];
};

constexpr pen_footprint make_footprint(int pen_size) {
  pen_footprint fp{};
  if (pen_size == 1) {
    fp.offsets[fp.count++] = {0, 0};
  } else if (pen_size == 2) {
    for (int dy = 0; dy <= 1; ++dy)
      for (int dx = 0; dx <= 1; ++dx) fp.offsets[fp.count++] = {dx, dy};
  } else if (pen_size >= 3 && pen_size <= 5) {
    const int reach = pen_size - 2;                       // 1, 2, 3
    const int diamond = pen_size == 3 ? 2 : pen_size - 1;  // 3x3 whole; 5x5 less corners; 7x7 rows 3,5,7,7,7,5,3
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int manhattan = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        if (manhattan <= diamond) fp.offsets[fp.count++] = {dx, dy};
      }
  }
  return fp;
}

constexpr pen_footprint PEN_FOOTPRINTS[6] = {make_footprint(0), make_footprint(1), make_footprint(2),
                                             make_footprint(3), make_footprint(4), make_footprint(5)};
static_assert(PEN_FOOTPRINTS[1].count == 1 && PEN_FOOTPRINTS[2].count == 4 && PEN_FOOTPRINTS[3].count == 9 &&
                  PEN_FOOTPRINTS[4].count == 21 && PEN_FOOTPRINTS[5].count == 37,
              "footprint sizes");

// frame <= n <= frame + duration in 32-bit arithmetic; the sum wraps as a 32-bit register
// does (a loaded frame near the top of the range), without undefined behaviour.
inline bool is_active_at(const correction_record& record, int n) {
  const auto last = static_cast<std::int32_t>(static_cast<std::uint32_t>(record.frame) +
                                              static_cast<std::uint32_t>(static_cast<std::int32_t>(record.duration)));
  return record.frame <= n && n <= last;
}

inline bool is_erasing(const correction_record& record) { return record.pen_code > 99; }

// Low three bits of the pen code, without the erasing offset.
inline int pen_size_of(const correction_record& record) {
  const int code = is_erasing(record) ? record.pen_code - ERASING_PEN_OFFSET : record.pen_code;
  return code & 7;
}
