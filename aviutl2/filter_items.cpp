/*
 * Describes the filter's settings to the host and turns what the host wrote into them into one
 * item_values per call. The items are file-level objects: filter_item_list hands out their
 * addresses, the host fills in values or pointers, and read_item_values copies from the same
 * objects. Strings and record blocks are copied too, so the result no longer depends on the host's
 * memory once the read returns. The button handler writes to the same data item that the read
 * looks at, which is how a press reaches a later call.
 */
#include "aviutl2/filter_items.h"

#include <cmath>
#include <cstring>
#include <new>

#include "fill/grow_fills.h"
#include "lines/line_detection.h"

namespace {

using filter2::Choice;
using filter2::ItemButton;
using filter2::ItemCheck;
using filter2::ItemData;
using filter2::ItemFile;
using filter2::ItemGroup;
using filter2::ItemSelect;
using filter2::ItemTrack;

// Each item below starts with a pointer to one of these strings, so entries of the untyped items
// array can be told apart by their first field.
constexpr char16_t TRACK[] = u"track2";
constexpr char16_t CHECK[] = u"check";
constexpr char16_t SELECT[] = u"select";
constexpr char16_t FILE_ITEM[] = u"file";
constexpr char16_t GROUP[] = u"group";
constexpr char16_t BUTTON[] = u"button";
constexpr char16_t DATA[] = u"data";

// The entry with a null name ends a choice list, since no count goes with it. The number beside a
// name is the value the item holds when that name is chosen.
constexpr Choice EDGE_TYPES[] = {{u"Sobel", 0}, {u"コンパス", 1}, {u"前方差分", 2}, {nullptr, 0}};
constexpr Choice COMPLETION_MODES[] = {{u"なし", 0}, {u"1画素", 1}, {u"1～2画素", 2}, {nullptr, 0}};
// A value added here must also lie within 0 to LINE_DETECTION_LAST, or read_item_values replaces
// it with the edge map.
constexpr Choice LINE_DETECTIONS[] = {
    {u"0 RGBの最大 (1.x)", 0}, {u"1 色の段差向け", 1}, {u"2 圧縮動画向け", 2}, {u"3 圧縮動画の段差向け", 3}, {nullptr, 0}};
constexpr Choice MASK_TYPES[] = {
    {u"0 塗りを重ねる", 0}, {u"1 塗りを重ねる", 1}, {u"2 塗り以外を塗る", 2}, {u"3 2色", 3}, {nullptr, 0}};
// colour_index: bit 0 blue, bit 1 red, bit 2 green.
constexpr Choice MASK_COLOURS[] = {{u"黒", 0},   {u"青", 1},   {u"赤", 2}, {u"マゼンタ", 3}, {u"緑", 4},
                                   {u"シアン", 5}, {u"黄", 6}, {u"白", 7}, {nullptr, 0}};

// value is the default and also the field that whole reads later; s and e are the lower and upper
// ends of the range. The other fields are the same for all tracks here.
ItemTrack track(const char16_t* name, double value, double s, double e) {
  return ItemTrack{TRACK, name, value, s, e, 1.0, nullptr, 1.0};
}

// The initial values are the defaults. As saved values are found by name, changing a label, even
// by one character, makes older projects fall back to the default for that item.
ItemGroup line_art_group{GROUP, u"線画", true};
ItemSelect edge_type{SELECT, u"EG線種", 0, EDGE_TYPES};
ItemTrack sensitivity_upper = track(u"EG感度U", 192, 1, 250);
ItemTrack sensitivity_lower = track(u"EG感度D", 192, 1, 250);
ItemTrack split_percent = track(u"EG上下%", 70, 0, 100);
ItemSelect edge_completion{SELECT, u"EG補完", 1, COMPLETION_MODES};
ItemCheck remove_particles{CHECK, u"EG補完前に孤立粒子除去", true};
ItemCheck thin_lines{CHECK, u"太い線を少し細める", false};
// Not among the 1.x items. The host keys item values by name, so a project saved before the item
// existed gets its default, the edge map of 1.x.
ItemSelect line_detection{SELECT, u"線の検出", LINE_DETECTION_EDGE_MAP, LINE_DETECTIONS};

ItemGroup fill_group{GROUP, u"塗り", true};
ItemTrack hole_fill_limit = track(u"穴埋P数", 3000, 0, 9999);
ItemCheck round_contours{CHECK, u"塗り絵輪郭を丸める", false};
// The upper end comes from the fill code's own limit, so the range follows when that limit
// changes.
ItemTrack grow_reach = track(u"線下まで塗る", 0, 0, GROW_FILLS_MAX_REACH);
ItemSelect mask_type{SELECT, u"ﾏｽｸType", 1, MASK_TYPES};
ItemSelect mask_colour1{SELECT, u"ﾏｽｸ色1", 1, MASK_COLOURS};
ItemSelect mask_colour2{SELECT, u"ﾏｽｸ色2", 6, MASK_COLOURS};
ItemCheck show_contours{CHECK, u"*塗り絵輪郭線確認", true};
ItemCheck show_fill_points{CHECK, u"*塗潰しポイント確認", false};
ItemCheck auto_extinction{CHECK, u"*塗潰しの接触検知自動消滅", false};
// A button carries a function to call instead of a value, so read_item_values has nothing to take
// from it; its effect shows in extinction_clears.
ItemButton clear_extinction{BUTTON, u"自動消滅の記録をクリア", clear_extinction_button, nullptr};

ItemGroup file_group{GROUP, u"ファイル", true};
// The filter string is a pair of label and pattern, each closed by a zero character. The literal's
// own terminator adds the second zero in a row that ends the list. The value starts as null, which
// text_of turns into an empty path.
ItemFile correction_csv{FILE_ITEM, CORRECTION_CSV_ITEM, nullptr, u"CSVFile (*.csv)\0*.csv\0"};
ItemFile color_table{FILE_ITEM, COLOR_TABLE_ITEM, nullptr, u"MipoFile (*.mipo2)\0*.mipo2\0"};
ItemTrack csv_frame_offset = track(CSV_FRAME_OFFSET_ITEM, 0, -1000000, 1000000);

// The starting contents of the data item: value points here until another block is put in its
// place.
extinction_clears_block no_clears_yet{0};
ItemData extinction_clears{DATA, u"自動消滅クリア", &no_clears_yet, sizeof(extinction_clears_block)};

// The correction records of the project: blocks the host keeps per effect, all zero at first.
unsigned char empty_record_blocks[RECORD_BLOCK_COUNT][RECORD_BLOCK_BYTES];
// Each item has a zero block of its own, so writing through one item's default pointer cannot show
// up in another.
ItemData record_items[RECORD_BLOCK_COUNT] = {
    {DATA, RECORD_BLOCK_ITEMS[0], empty_record_blocks[0], RECORD_BLOCK_BYTES},
    {DATA, RECORD_BLOCK_ITEMS[1], empty_record_blocks[1], RECORD_BLOCK_BYTES},
    {DATA, RECORD_BLOCK_ITEMS[2], empty_record_blocks[2], RECORD_BLOCK_BYTES},
    {DATA, RECORD_BLOCK_ITEMS[3], empty_record_blocks[3], RECORD_BLOCK_BYTES},
    {DATA, RECORD_BLOCK_ITEMS[4], empty_record_blocks[4], RECORD_BLOCK_BYTES},
    {DATA, RECORD_BLOCK_ITEMS[5], empty_record_blocks[5], RECORD_BLOCK_BYTES},
    {DATA, RECORD_BLOCK_ITEMS[6], empty_record_blocks[6], RECORD_BLOCK_BYTES},
    {DATA, RECORD_BLOCK_ITEMS[7], empty_record_blocks[7], RECORD_BLOCK_BYTES},
};
// With a larger count the entries above would run out silently and leave nameless items at the
// end; the items array spells out eight as well.
static_assert(RECORD_BLOCK_COUNT == 8, "one item per block");

// An item takes part only when its address stands here, so a new one needs a definition, an entry
// and a line in read_item_values. The null at the end stops the walk.
void* items[] = {&line_art_group,   &edge_type,        &sensitivity_upper, &sensitivity_lower,
                 &split_percent,    &edge_completion,  &remove_particles,  &thin_lines,
                 &line_detection,   &fill_group,       &hole_fill_limit,   &round_contours,
                 &grow_reach,       &mask_type,        &mask_colour1,      &mask_colour2,
                 &show_contours,    &show_fill_points, &auto_extinction,   &clear_extinction,
                 &file_group,       &correction_csv,   &color_table,       &csv_frame_offset,
                 &extinction_clears, &record_items[0], &record_items[1],   &record_items[2],
                 &record_items[3],  &record_items[4],  &record_items[5],   &record_items[6],
                 &record_items[7],  nullptr};

// Track values are doubles; the stages take ints. Held to the int range before the cast.
int whole(const ItemTrack& item) {
  // Halves round upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
  const double v = std::floor(item.value + 0.5);
  // Written as a negated comparison so that NaN, which fails every comparison, also ends here;
  // casting NaN or an out-of-range double to int is undefined.
  if (!(v > -2147483648.0)) return -2147483647 - 1;
  if (!(v < 2147483647.0)) return 2147483647;
  return static_cast<int>(v);
}

std::u16string text_of(const char16_t* value) { return value != nullptr ? std::u16string(value) : std::u16string(); }

// Null when the block is absent or too short to hold the count. Both users test for that before
// they touch it.
extinction_clears_block* clears_block(const ItemData& item) {
  if (item.value == nullptr || item.size < static_cast<int>(sizeof(extinction_clears_block))) return nullptr;
  return static_cast<extinction_clears_block*>(item.value);
}

// A copy of the blocks when any of them holds a header; a block the host left short or
// absent reads as empty, which the reader then finds inconsistent if it should not be.
std::unique_ptr<record_blocks> copy_record_blocks() {
  bool any_header = false;
  for (const ItemData& item : record_items) {
    // A block too short for a header cannot announce records, but the copy below still takes the
    // bytes it has.
    if (item.value == nullptr || item.size < RECORD_BLOCK_HEADER_BYTES) continue;
    const unsigned char* bytes = static_cast<const unsigned char*>(item.value);
    // One nonzero byte in any header is enough, and the scan stops looking at bytes once it is
    // found.
    for (int i = 0; i < RECORD_BLOCK_HEADER_BYTES && !any_header; ++i) any_header = bytes[i] != 0;
  }
  if (!any_header) return nullptr;
  std::unique_ptr<record_blocks> blocks(new (std::nothrow) record_blocks());
  if (!blocks) return nullptr;
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
    const ItemData& item = record_items[b];
    if (item.value == nullptr || item.size <= 0) continue;
    // The smaller of both sizes, so neither the host's block is read past its end nor the copy
    // written past its own.
    const int size = item.size < RECORD_BLOCK_BYTES ? item.size : RECORD_BLOCK_BYTES;
    std::memcpy(blocks->bytes[b], item.value, static_cast<std::size_t>(size));
  }
  return blocks;
}

}  // namespace

void** filter_item_list() { return items; }

item_values read_item_values() {
  item_values v;
  v.pass.edge_type = edge_type.value;
  v.pass.sensitivity_upper = whole(sensitivity_upper);
  v.pass.sensitivity_lower = whole(sensitivity_lower);
  v.pass.split_percent = whole(split_percent);
  v.pass.edge_completion = edge_completion.value;
  v.pass.hole_fill_limit = whole(hole_fill_limit);
  v.pass.remove_particles = remove_particles.value;
  v.pass.thin_lines = thin_lines.value;
  // A number outside the known methods, as a project could carry, becomes the edge map instead of
  // reaching the pass.
  v.pass.line_detection = line_detection.value >= 0 && line_detection.value <= LINE_DETECTION_LAST
                              ? line_detection.value
                              : LINE_DETECTION_EDGE_MAP;
  v.pass.round_contours = round_contours.value;
  v.pass.auto_extinction = auto_extinction.value;
  v.grow_reach = whole(grow_reach);
  v.mask_type = mask_type.value;
  v.mask_colour1 = mask_colour1.value;
  v.mask_colour2 = mask_colour2.value;
  v.show_contours = show_contours.value;
  v.show_fill_points = show_fill_points.value;
  v.csv_frame_offset = whole(csv_frame_offset);
  v.correction_csv_path = text_of(correction_csv.value);
  v.color_table_path = text_of(color_table.value);
  // Without a block clears_known stays false, which lets the caller tell an unknown count from a
  // count of 0.
  if (const extinction_clears_block* block = clears_block(extinction_clears)) {
    v.clears_known = true;
    v.clears = block->clears;
  }
  v.project_records = copy_record_blocks();
  return v;
}

// Raises the count in place through the item's pointer; the edit section is not needed. With no
// usable block the press does nothing.
void clear_extinction_button(filter2::EditSection*) {
  if (extinction_clears_block* block = clears_block(extinction_clears)) ++block->clears;
}
