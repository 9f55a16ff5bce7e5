// The AviUtl2 filter as that editor runs it, for fenumipo2 render --api 2: FenuMipo2-aviutl2.so
// loaded into our filter2 host, one effect with the correction file and the colour table in
// its file items and the settings in its items, and every frame passed through in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "correction/record_blocks.h"
#include "host/filter2_host.h"
#include "tools/fenumipo2/controls.h"
#include "tools/fenumipo2/image.h"

// The largest frame side the AviUtl2 filter takes.
constexpr int MAX_FILTER2_FRAME_SIDE = 8192;

// The filter to load: the option's path, else $FENUMIPO2_FILTER2, else the one built with this
// program (or FenuMipo2-aviutl2.so beside the executable).
std::string choose_filter2_path(const std::string& option);

class filter2_runner {
 public:
  // Loads the module; throws tool_error when it cannot be loaded.
  explicit filter2_runner(const std::string& path);

  // The files into the file items. The settings a colour table stores (the 1.x filter's tracks
  // 8 to 11 and check 4) go into their items, as the 1.x filter's load sets its controls;
  // throws tool_error when the table cannot be read.
  void load(const std::string& corrections, const std::string& colour_table);
  // Command-line settings by the 1.x track and check positions; those with no item here (the
  // pen, the colour width, the two painting checks) are named in the returned notes.
  std::vector<std::string> apply(const std::vector<control_setting>& settings);
  // How far the fills grow into their lines (0 off, up to 3): the item "線下まで塗る", which
  // the 1.x filter does not have; throws tool_error when a reach above 0 finds no such item.
  void set_grow_fills(int reach);
  // How the lines are found (0 the edge map, 1 and 2 lightness and colour with hysteresis): the item
  // "線の検出"; throws tool_error when a way above 0 finds no such item.
  void set_line_detection(int way);

  // The correction records into the data items, as a project keeps them (no more than
  // RECORD_BLOCKS_CAPACITY); the filter then takes them in place of the correction file.
  void set_records(const correction_record* records, int count);
  // The colour table the filter reads, by the path in its file item.
  void set_colour_table_file(const std::string& path);
  // The button that has the filter forget the frames its fill points went out at.
  void clear_extinction();

  // Runs the frame through the filter as frame number frame_number, in place; throws
  // tool_error when the filter gives up on it.
  void process(rgb_image& image, int frame_number);

  // What the filter said through the host's log since the last call.
  std::vector<std::string> take_log();

 private:
  filter2_host host_;
  filter2_effect* effect_ = nullptr;
  rgba_image frame_;
  std::unique_ptr<record_blocks> blocks_;
  std::size_t log_seen_ = 0;
};
