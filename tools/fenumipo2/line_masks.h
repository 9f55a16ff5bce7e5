// The line mask the filter fills in each frame (0 background, 1 line: the line art, its
// clean-up, contour rounding and the pen corrections of that frame), made by the filter's own
// stages from the tool's frames with the settings in effect.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "correction/correction_records.h"
#include "pipeline/frame_pass.h"
#include "tools/fenumipo2/image.h"
#include "tools/fenumipo2/plugin_runner.h"

// The stages' settings from the 1.x filter's controls as they stand (after the colour table
// and the command line set them).
pass_settings pass_settings_of(const plugin_runner& plugin);

class line_mask_maker {
 public:
  // host: the 1.x host whose colour conversion the frames take, as the 1.x filter gets them;
  // null for the AviUtl2 filter, which takes the picture's colours as they are. colour_table:
  // COLOR_TABLE_BYTES (empty: no colour removed). The corrections stamp their pens.
  line_mask_maker(int w, int h, const pass_settings& settings, const EXFUNC* host, std::vector<unsigned char> colour_table,
                  std::vector<correction_record> corrections);
  ~line_mask_maker();
  line_mask_maker(const line_mask_maker&) = delete;
  line_mask_maker& operator=(const line_mask_maker&) = delete;

  // The mask of this frame, in rows of stride() bytes.
  const unsigned char* make(const rgb_image& image, int frame_number);
  int stride() const { return ctx_.stride; }

 private:
  int w_, h_;
  pass_settings settings_;
  const EXFUNC* host_;
  std::vector<unsigned char> colour_table_;
  std::vector<correction_record> corrections_;
  std::vector<unsigned char> planes_;
  std::vector<plane_offset> pixel_list_;
  std::vector<fill_seed> seeds_;
  std::vector<contour_point> contour_;
  std::unique_ptr<outline_knowledge> outlines_;
  host_frame frame_;
  std::vector<PIXEL> row_;
  frame_context ctx_;
};
