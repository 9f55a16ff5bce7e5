// The filter's setting items as the AviUtl2 host shows them, and the values of one call taken
// from them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "aviutl2/filter2_abi.h"
#include "correction/record_blocks.h"
#include "pipeline/frame_pass.h"

// The per-instance data block: how many times the extinction record was cleared. The button
// raises it in the block of the instance it was pressed for; the next frame of that instance
// sees the change.
struct extinction_clears_block {
  std::uint32_t clears;
};

// Everything one call reads from the items, copied before the call waits for its instance.
struct item_values {
  pass_settings pass;
  int grow_reach = 0;  // how far the fills grow into their lines; 0 leaves the mask as the pass built it
  int mask_type = 1;
  int mask_colour1 = 1;
  int mask_colour2 = 6;
  bool show_contours = true;
  bool show_fill_points = false;
  int csv_frame_offset = 0;
  std::u16string correction_csv_path;
  std::u16string color_table_path;
  bool clears_known = false;  // the host gave the instance's data block
  std::uint32_t clears = 0;
  // The correction records the project holds, in the data items "手動修正データ1" to "8";
  // null when no item holds a header (a project that never held records).
  std::unique_ptr<record_blocks> project_records;
};

// Item names that the panel's edit sections address as well as the table.
constexpr const char16_t* RECORD_BLOCK_ITEMS[RECORD_BLOCK_COUNT] = {
    u"手動修正データ1", u"手動修正データ2", u"手動修正データ3", u"手動修正データ4",
    u"手動修正データ5", u"手動修正データ6", u"手動修正データ7", u"手動修正データ8",
};
constexpr const char16_t* CORRECTION_CSV_ITEM = u"手動修正CSV";
constexpr const char16_t* COLOR_TABLE_ITEM = u"色抜テーブル";
constexpr const char16_t* CSV_FRAME_OFFSET_ITEM = u"CSVフレーム補正";

// The null-terminated item list of the table.
void** filter_item_list();

// The values the host wrote into the items for this call.
item_values read_item_values();

// Called by the host for the button; raises the count in the data block it wrote.
void clear_extinction_button(filter2::EditSection* edit);
