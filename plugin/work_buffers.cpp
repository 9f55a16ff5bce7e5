/*
 * Owns the memory and state shared by the plug-in and lends them to the pipeline and the painting
 * core through two long-lived contexts. Allocation gets every large buffer or gives all of them
 * back, so testing one pointer is enough to know about the rest. The context functions copy the
 * current pointers and sizes into the contexts at each call, so they must be called again after
 * buffers are allocated or released.
 */
#include "plugin/work_buffers.h"

#include <cstring>

#include "fill/contour_walk.h"
#include "pipeline/tuned_paths.h"
#include "plugin/host_threads.h"

unsigned char* rgb_frame = nullptr;
unsigned char* mask_plane = nullptr;
unsigned char* fill_plane = nullptr;
plane_offset* pixel_ptr_list = nullptr;
unsigned char* color_table = nullptr;
unsigned char* channel_plane = nullptr;
unsigned char* edge_plane = nullptr;
unsigned char* edge_work_plane = nullptr;
unsigned char* line_plane = nullptr;

std::atomic<int> busy_flag{0};
int dialog_busy = 0;
// -1 stands for no cached frame; forget_frame_cache returns to it.
int cached_frame = -1;
int cached_edge_type = -1;
int frame_w = 0;
int frame_h = 0;
std::int32_t settings_block[SETTINGS_WORDS] = {};
table_file_header_record table_file_header = {};

HCURSOR pen_cursor_1x[6] = {};
HCURSOR pen_cursor_2x[6] = {};

namespace {

painting_context plugin_painting;

}  // namespace

// These are other names for the painting context's own fields, so a change through either side is
// seen by the other at once. The context must be defined above them, since they bind to it during
// start-up.
correction_record*& correction_log = plugin_painting.log.records;
int& correction_count = plugin_painting.log.count;

namespace {

fill_seed fill_stack[fill_stack_capacity(MAX_FRAME_SIZE)];
fill_seed island_stack[fill_stack_capacity(MAX_FRAME_SIZE)];
contour_point contour_points[CONTOUR_MAX_POINTS];
outline_knowledge learned_outlines;

frame_context plugin_context;

// The four line-extraction planes, walked together by allocation and release.
unsigned char** const line_extraction_planes[4] = {&channel_plane, &edge_plane, &edge_work_plane, &line_plane};

template <typename T>
bool allocate(T*& buffer, SIZE_T bytes) {
  // An existing buffer is kept, so a repeated allocation does not leak it. New pages from
  // VirtualAlloc arrive zeroed.
  if (buffer == nullptr) {
    buffer = static_cast<T*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
  }
  return buffer != nullptr;
}

template <typename T>
void release(T*& buffer) {
  if (buffer != nullptr) {
    // MEM_RELEASE requires a size of 0 and frees the whole region. Clearing the pointer makes a
    // second release do nothing.
    VirtualFree(buffer, 0, MEM_RELEASE);
    buffer = nullptr;
  }
}

// Also used when only some of the five exist, because release skips null pointers.
void release_first_five() {
  release(rgb_frame);
  release(mask_plane);
  release(fill_plane);
  release(pixel_ptr_list);
  release(color_table);
}

void release_line_extraction_planes() {
  for (unsigned char** plane : line_extraction_planes) release(*plane);
}

// New or released buffers hold no frame, whatever frame number the cache last saw.
void forget_frame_cache() {
  cached_frame = -1;
  cached_edge_type = -1;
}

}  // namespace

void allocate_work_buffers() {
  forget_frame_cache();
  if (!allocate(rgb_frame, RGB_FRAME_BYTES)) return;
  if (!allocate(mask_plane, PLANE_BYTES)) {
    release_first_five();
    return;
  }
  if (!allocate(fill_plane, PLANE_BYTES)) {
    release_first_five();
    return;
  }
  if (!allocate(pixel_ptr_list, static_cast<SIZE_T>(PIXEL_LIST_ENTRIES) * sizeof(plane_offset))) {
    release_first_five();
    return;
  }
  if (!allocate(color_table, COLOR_TABLE_BYTES)) {
    release_first_five();
    return;
  }
  // Matters when the table was kept from an earlier call: its old marks are cleared here.
  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  std::memcpy(table_file_header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG));

  bool planes_ok = true;
  for (unsigned char** plane : line_extraction_planes) {
    // A failure does not end the loop; the planes that were obtained are released together below.
    if (!allocate(*plane, PLANE_BYTES)) planes_ok = false;
  }
  if (!planes_ok) {
    release_first_five();
    release_line_extraction_planes();
    return;
  }

  const bool log_ok = allocate(correction_log, CORRECTION_LOG_BYTES);
  // The count is reset whether or not the log was obtained, so it never refers to records in a
  // missing log.
  correction_count = 0;
  // The log itself is null here and needs no release.
  if (!log_ok) {
    release_first_five();
    release_line_extraction_planes();
  }
}

void release_work_buffers() {
  forget_frame_cache();
  release(correction_log);
  correction_count = 0;
  release_line_extraction_planes();
  release(color_table);
  release(pixel_ptr_list);
  release(fill_plane);
  release(mask_plane);
  release(rgb_frame);
}

// Hands out the same object each time, so a later call also refreshes references obtained earlier.
frame_context& plugin_frame_context() {
  frame_context& ctx = plugin_context;
  ctx.largest_width = MAX_FRAME_SIZE;
  ctx.largest_height = MAX_FRAME_SIZE;
  ctx.stride = PLANE_STRIDE;
  ctx.rgb_stride = RGB_STRIDE;
  ctx.rgb_frame = rgb_frame;
  ctx.mask_plane = mask_plane;
  ctx.fill_plane = fill_plane;
  ctx.channel_plane = channel_plane;
  ctx.edge_plane = edge_plane;
  ctx.edge_work_plane = edge_work_plane;
  ctx.line_plane = line_plane;
  ctx.pixel_ptr_list = pixel_ptr_list;
  ctx.color_table = color_table;
  ctx.correction_log = correction_log;
  // Brought up to date only here: after corrections are added or undone, call this again before
  // running the stages.
  ctx.correction_count = correction_count;
  ctx.fill_stack = fill_stack;
  ctx.island_stack = island_stack;
  ctx.contour_points = contour_points;
  ctx.outlines = &learned_outlines;
  const EXFUNC* host = row_band_host();
  // With no host set, or a host without the thread service, the schedule is null and the stages
  // stay on the calling thread.
  ctx.schedule = host != nullptr && host->exec_multi_thread_func != nullptr ? run_on_host_threads : nullptr;
  // The const is removed only to fit the context's pointer; run_on_host_threads casts it back to a
  // const EXFUNC.
  ctx.schedule_data = const_cast<EXFUNC*>(host);
  ctx.reference_paths_only = reference_paths_only;
  return ctx;
}

painting_context& plugin_painting_context() {
  painting_context& ctx = plugin_painting;
  // Without a log the capacity is 0, so the context claims no room for records. The records
  // pointer and count need no update, being the variables themselves.
  ctx.log.capacity = correction_log != nullptr ? CORRECTION_CAPACITY : 0;
  ctx.colours.table = color_table;
  ctx.colours.settings = settings_block;
  ctx.colours.area_rects = table_file_header.area_rect;
  ctx.picture.bgr = rgb_frame;
  ctx.picture.stride = RGB_STRIDE;
  // The size is that of the frame last noted in frame_w and frame_h, which start at 0, not the
  // size of the buffer.
  ctx.picture.width = frame_w;
  ctx.picture.height = frame_h;
  return ctx;
}
