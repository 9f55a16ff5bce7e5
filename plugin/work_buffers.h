// The plug-in's working memory and shared state: fixed buffers sized for the largest frame
// (2048 x 2048), allocated once by func_init and released by func_exit.
#pragma once

#include <atomic>
#include <cstdint>

#include "correction/correction_records.h"
#include "correction/painting.h"
#include "files/color_table_read.h"
#include "files/table_file_format.h"
#include "pipeline/frame_context.h"
#include "platform/win32.h"

constexpr int MAX_FRAME_SIZE = 2048;
constexpr int PLANE_STRIDE = 2048;
constexpr int PLANE_BYTES = PLANE_STRIDE * MAX_FRAME_SIZE;  // 4,194,304
constexpr int RGB_STRIDE = 8192;                            // bytes per rgb_frame row
constexpr int RGB_FRAME_BYTES = RGB_STRIDE * MAX_FRAME_SIZE;
constexpr int PIXEL_LIST_ENTRIES = PLANE_BYTES;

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
// The log of the one painting context (below).
extern correction_record*& correction_log;

extern std::atomic<int> busy_flag;
extern int dialog_busy;
extern int& correction_count;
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

// The one context of the 1.x front end, over the buffers above and the fixed scratch stacks,
// brought up to date (buffers, log length, host threads, reference switch) at every call.
frame_context& plugin_frame_context();

// The one painting context of the 1.x front end: its log is correction_log and
// correction_count; the picture, the colour table and the recording areas are brought up to
// date (the last processed frame) at every call.
painting_context& plugin_painting_context();

// The colour-table records of the 1.x front end (the table is null while the buffers do not exist).
inline colour_table_records plugin_colour_table_records() {
  return colour_table_records{&table_file_header, settings_block, color_table};
}
