// The plug-in's working memory and shared state: fixed buffers sized for the largest frame
// (2048 x 2048), allocated once by func_init and released by func_exit.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"

constexpr int MAX_FRAME_SIZE = 2048;
constexpr int PLANE_STRIDE = 2048;
constexpr int PLANE_BYTES = PLANE_STRIDE * MAX_FRAME_SIZE;  // 4,194,304
constexpr int RGB_STRIDE = 8192;                            // bytes per rgb_frame row
constexpr int RGB_FRAME_BYTES = RGB_STRIDE * MAX_FRAME_SIZE;
constexpr int PIXEL_LIST_ENTRIES = PLANE_BYTES;
constexpr int COLOR_TABLE_BYTES = 1 << 24;

// Collected positions are kept as plane offsets (y * PLANE_STRIDE + x): four bytes each on
// every build, so the list has the same size on 32- and 64-bit.
typedef std::uint32_t plane_offset;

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

struct area_rect_record {
  std::int32_t top;
  std::int32_t bottom;
  std::int32_t left;
  std::int32_t right;
};

// Written byte for byte at the start of the colour-table file.
struct table_file_header_record {
  char format_tag[15];
  char unused;
  area_rect_record area_rect[7];  // colour-recording areas 1..7
};
static_assert(sizeof(table_file_header_record) == 128, "the table file header is 128 bytes");

constexpr char TABLE_FORMAT_TAG[15] = "FenuMipo FV1.0";

// Words of settings_block (16 int32, also written byte for byte into the colour-table file).
constexpr int SETTINGS_WORDS = 16;
constexpr int SETTINGS_AREA_ENABLED_FIRST = 1;  // words 1..7: area k in use
constexpr int SETTINGS_HOLE_FILL_LIMIT = 9;
constexpr int SETTINGS_MASK_TYPE = 10;
constexpr int SETTINGS_MASK_COLOUR1 = 11;
constexpr int SETTINGS_MASK_COLOUR2 = 12;
constexpr int SETTINGS_ROUND_CONTOURS = 14;

// Work buffers: null while they do not exist. Either all exist or none does.
extern unsigned char* rgb_frame;
extern unsigned char* mask_plane;
extern unsigned char* fill_plane;
extern plane_offset* pixel_ptr_list;
extern unsigned char* color_table;
extern unsigned char* channel_plane;
extern unsigned char* edge_plane;
extern unsigned char* edge_work_plane;
extern unsigned char* line_plane;
extern correction_record* correction_log;

extern std::atomic<int> busy_flag;
extern int dialog_busy;
extern int correction_count;
extern int cached_frame;
extern int cached_edge_type;
extern int frame_w;
extern int frame_h;
extern std::int32_t settings_block[SETTINGS_WORDS];
extern table_file_header_record table_file_header;

// Indexed by pen size 1..5; index 0 is unused.
extern HCURSOR pen_cursor_1x[6];
extern HCURSOR pen_cursor_2x[6];

void allocate_work_buffers();
void release_work_buffers();

// True when every work buffer exists (rgb_frame is non-null exactly then).
inline bool work_buffers_ready() { return rgb_frame != nullptr; }

inline int plane_index(int x, int y) { return y * PLANE_STRIDE + x; }
