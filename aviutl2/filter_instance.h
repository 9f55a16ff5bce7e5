// One effect instance of the filter: its frame buffers sized to the frame, its scratch, its
// correction log, colour table, extinction record and frame cache. The host calls for one
// instance are serialised by its lock; instances share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aviutl2/filter2_abi.h"
#include "aviutl2/instance_lock.h"
#include "aviutl2/wide_files.h"
#include "files/table_file_format.h"
#include "fill/contour_walk.h"
#include "pipeline/frame_pass.h"
#include "pipeline/frame_context.h"

constexpr int LARGEST_FILTER2_FRAME = LARGEST_FRAME_SIZE;

// What the frame cache was built from: the edge map is rebuilt when any of it changes.
struct frame_cache_key {
  bool valid = false;
  int width = 0;
  int height = 0;
  int frame = 0;
  int edge_type = 0;
  int line_detection = 0;
  std::uint64_t content = 0;

  bool operator==(const frame_cache_key& o) const {
    return valid && o.valid && width == o.width && height == o.height && frame == o.frame &&
           edge_type == o.edge_type && line_detection == o.line_detection && content == o.content;
  }
};

// What the finished mask (the lines, their corrections, the fills) was built from: when the
// picture, every pass setting, the frame the corrections count in, the reach of the grown fills,
// the correction records and the colour table are what they were, a pass would build the same
// mask again, so only the views are drawn anew. The records are compared as they stand after
// the pass: a pass lowers the extinction frames of its fill points, and a second pass of the
// same frame over the lowered ones builds the same mask and lowers nothing more.
struct mask_cache_key {
  bool valid = false;
  frame_cache_key picture;
  pass_settings pass;
  int frame_number = 0;
  int grow_reach = 0;
  bool reference_paths_only = false;
  std::uint64_t records_digest = 0;
  std::uint64_t color_table_version = 0;

  bool operator==(const mask_cache_key& o) const;
};

// A data file as last seen: its path and version, and whether that version was read.
struct watched_file {
  std::u16string path;
  file_stamp stamp;
  bool seen = false;
};

struct filter_instance {
  explicit filter_instance(std::int64_t id) : effect_id(id) {}

  std::int64_t effect_id;
  instance_lock lock;

  // Buffers for frames of frame_width x frame_height; none before the first frame.
  int frame_width = 0;
  int frame_height = 0;
  std::unique_ptr<unsigned char[]> planes;        // six planes, then rgb_frame
  std::unique_ptr<plane_offset[]> pixel_list;
  std::unique_ptr<fill_seed[]> seeds;            // fill_stack then island_stack
  std::unique_ptr<contour_point[]> contour;
  std::unique_ptr<outline_knowledge> outlines;  // its marks live in pixel_list
  std::unique_ptr<filter2::PixelRGBA[]> image;   // the host's picture, read and written back
  std::unique_ptr<std::uint64_t[]> row_digests;  // one per row, for the frame cache's digest
  frame_context ctx;
  frame_cache_key cache;
  mask_cache_key mask_cache;
  bool last_frame_was_new = false;  // the last call missed the frame cache

  std::vector<correction_record> correction_log;  // vanish_frame is the extinction record
  std::unique_ptr<unsigned char[]> color_table;   // null: no colour removed
  std::uint64_t color_table_version = 0;          // raised whenever color_table is replaced or written
  table_file_header_record table_header{};
  std::int32_t table_settings[SETTINGS_WORDS] = {};
  // The project's records are in use (they replace the correction file's), with a digest of
  // the blocks they came from.
  bool project_records = false;
  std::uint64_t project_digest = 0;
  std::uint64_t damaged_digest = 0;  // blocks last refused, so that they are reported once
  watched_file csv_file;
  watched_file table_file;
  int csv_frame_offset = 0;

  bool clears_seen = false;
  std::uint32_t clears = 0;

  // The size last refused, so that a refusal is logged once, not every frame.
  int refused_width = -1;
  int refused_height = -1;
};

// Bytes of the buffers an instance holds for frames of w x h (the colour table and log aside).
std::size_t frame_buffer_bytes(int w, int h);

// Sizes the instance's buffers to w x h (1 .. LARGEST_FILTER2_FRAME each); false, with no
// buffers left, when memory runs out.
bool size_buffers_to(filter_instance& instance, int w, int h);
