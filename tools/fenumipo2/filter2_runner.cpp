/*
 * Drives the AviUtl2 filter through a host that loads its module and holds one effect; settings,
 * files and records become items of that effect, and frames are copied into an RGBA buffer,
 * processed and copied back. Settings that come by the 1.x filter's control positions are turned
 * into item names by two tables. load() and apply() can write the same items, and the later call
 * wins, so command-line settings have to be applied after the colour table is loaded.
 */
#include "tools/fenumipo2/filter2_runner.h"

#include <cstdio>
#include <cstdlib>

#include "files/table_file_format.h"
#include "tools/fenumipo2/colour_table_reading.h"
#include "tools/fenumipo2/paths.h"
#include "tools/fenumipo2/plugin_runner.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

// The items of the 1.x filter's controls, by track and check position; null where the AviUtl2
// filter has no such item (the controls of painting with the mouse).
struct item_of_control {
  const char* name;
  bool is_select;
};
// The place in the list is the 1.x track number, so the nulls must stay: tracks 5 to 7 have no
// item, which puts "穴埋P数" at 8. The names are passed to the host as they stand, half-width kana
// included.
constexpr item_of_control TRACK_ITEMS[TRACK_CONTROLS] = {
    {"EG線種", true}, {"EG感度U", false}, {"EG感度D", false}, {"EG上下%", false}, {"EG補完", true}, {nullptr, false},
    {nullptr, false}, {nullptr, false},   {"穴埋P数", false}, {"ﾏｽｸType", true},  {"ﾏｽｸ色1", true}, {"ﾏｽｸ色2", true}};
constexpr const char* CHECK_ITEMS[CHECK_CONTROLS] = {
    nullptr, nullptr, "EG補完前に孤立粒子除去", "太い線を少し細める", "塗り絵輪郭を丸める",
    "*塗り絵輪郭線確認", "*塗潰しポイント確認", "*塗潰しの接触検知自動消滅"};

}  // namespace

#ifndef FM2_FILTER2_PATH
#define FM2_FILTER2_PATH "FenuMipo2-aviutl2.so"
#endif

// A path from the option or the environment is returned without a look at the disk; a wrong one
// shows when the constructor loads it.
std::string choose_filter2_path(const std::string& option) {
  if (!option.empty()) return option;
  const char* env = std::getenv("FENUMIPO2_FILTER2");
  if (env != nullptr && *env != '\0') return env;
  if (is_regular_file(FM2_FILTER2_PATH)) return FM2_FILTER2_PATH;
  // Installed, the two filters lie side by side.
  const std::string beside = join_path(directory_of(choose_plugin_path("")), "FenuMipo2-aviutl2.so");
  // With neither file present the built-in path is returned all the same, so the load error has a
  // path to name.
  return is_regular_file(beside) ? beside : FM2_FILTER2_PATH;
}

filter2_runner::filter2_runner(const std::string& path) {
  std::string error;
  if (!host_.load(path, error)) throw file_error(path, error);
  effect_ = host_.create_effect();
}

void filter2_runner::load(const std::string& corrections, const std::string& colour_table) {
  if (!corrections.empty()) host_.set_file(effect_, "手動修正CSV", utf16_of(corrections));
  if (colour_table.empty()) return;
  host_.set_file(effect_, "色抜テーブル", utf16_of(colour_table));
  // The filter gets the table only as a path, so the file is read here as well for the settings
  // stored in it, which go into the items one by one.
  const colour_table_contents contents = read_colour_table_file(colour_table);
  const std::int32_t* settings = contents.settings;
  host_.set_track(effect_, "穴埋P数", settings[SETTINGS_HOLE_FILL_LIMIT]);
  host_.set_select(effect_, "ﾏｽｸType", settings[SETTINGS_MASK_TYPE]);
  host_.set_select(effect_, "ﾏｽｸ色1", settings[SETTINGS_MASK_COLOUR1]);
  host_.set_select(effect_, "ﾏｽｸ色2", settings[SETTINGS_MASK_COLOUR2]);
  host_.set_check(effect_, "塗り絵輪郭を丸める", settings[SETTINGS_ROUND_CONTOURS] != 0);
}

// A setting without an item, or with an index outside the tables, becomes a note and the rest
// still apply; nothing is thrown for it here.
std::vector<std::string> filter2_runner::apply(const std::vector<control_setting>& settings) {
  std::vector<std::string> notes;
  for (const control_setting& s : settings) {
    if (s.is_check) {
      const char* item = s.index >= 0 && s.index < CHECK_CONTROLS ? CHECK_ITEMS[s.index] : nullptr;
      if (item == nullptr) notes.push_back(s.given + ": the AviUtl2 filter has no such setting; ignored");
      else host_.set_check(effect_, item, s.value != 0);
      continue;
    }
    const item_of_control* item = s.index >= 0 && s.index < TRACK_CONTROLS ? &TRACK_ITEMS[s.index] : nullptr;
    if (item == nullptr || item->name == nullptr) notes.push_back(s.given + ": the AviUtl2 filter has no such setting; ignored");
    else if (item->is_select) host_.set_select(effect_, item->name, s.value);
    else host_.set_track(effect_, item->name, s.value);
  }
  return notes;
}

void filter2_runner::set_grow_fills(int reach) {
  // 0 returns before the item is looked for, so a filter without it still runs; where the item
  // exists, it keeps the value it has.
  if (reach == 0) return;
  // A filter given by path may be one built before the item existed.
  if (host_.find("線下まで塗る") == nullptr)
    throw tool_error("--grow-fills: this AviUtl2 filter has no item \"線下まで塗る\"");
  host_.set_track(effect_, "線下まで塗る", reach);
}

void filter2_runner::set_line_detection(int way) {
  if (way == 0) return;
  if (host_.find("線の検出") == nullptr)
    throw tool_error("--line-detection: this AviUtl2 filter has no item \"線の検出\"");
  host_.set_select(effect_, "線の検出", way);
}

void filter2_runner::set_records(const correction_record* records, int count) {
  if (!blocks_) blocks_ = std::make_unique<record_blocks>();
  if (!pack_record_blocks(records, count, *blocks_))
    throw tool_error(std::to_string(count) + " corrections: more than the AviUtl2 filter's project keeps");
  // The item names count from 1: block 0 goes into "手動修正データ1". Each block is copied whole, however
  // few records there are.
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
    const std::string name = "手動修正データ" + std::to_string(b + 1);
    if (host_.find(name) == nullptr) throw tool_error("this AviUtl2 filter has no data item \"" + name + "\"");
    effect_->data[host_.index_of(name)].assign(blocks_->bytes[b], blocks_->bytes[b] + RECORD_BLOCK_BYTES);
  }
}

void filter2_runner::set_colour_table_file(const std::string& path) {
  host_.set_file(effect_, "色抜テーブル", utf16_of(path));
}

void filter2_runner::clear_extinction() { host_.press(effect_, "自動消滅の記録をクリア"); }

void filter2_runner::process(rgb_image& image, int frame_number) {
  if (frame_.w != image.w || frame_.h != image.h) frame_ = rgba_image(image.w, image.h);
  for (int y = 0; y < image.h; ++y) {
    const unsigned char* p = image.row(y);
    for (int x = 0; x < image.w; ++x, p += 3) frame_.at(x, y) = filter2::PixelRGBA{p[0], p[1], p[2], 255};
  }
  if (!host_.process(effect_, frame_, frame_number))
    throw tool_error("the AviUtl2 filter refused frame " + std::to_string(frame_number));
  // The filter can resize frame_, and the loop below reads it by the image's size, so the sizes
  // are compared before anything is copied back.
  if (frame_.w != image.w || frame_.h != image.h)
    throw tool_error("the AviUtl2 filter changed the size of frame " + std::to_string(frame_number));
  for (int y = 0; y < image.h; ++y) {
    unsigned char* p = image.row(y);
    for (int x = 0; x < image.w; ++x, p += 3) {
      const filter2::PixelRGBA& q = frame_.at(x, y);
      p[0] = q.r, p[1] = q.g, p[2] = q.b;
    }
  }
}

// log_seen_ is how many lines were handed out so far: with 3 seen and 5 in the log, the last two
// are returned and 5 is kept. If the log has become shorter than that, nothing is returned and the
// count follows it down.
std::vector<std::string> filter2_runner::take_log() {
  const std::vector<std::string> all = host_.log_lines();
  std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(log_seen_ < all.size() ? log_seen_ : all.size()),
                                 all.end());
  log_seen_ = all.size();
  return fresh;
}
