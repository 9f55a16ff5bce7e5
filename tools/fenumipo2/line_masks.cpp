/*
 * Finds the lines of one frame at a time by running the line passes on buffers held here. The
 * constructor allocates the planes, stacks and lists and points the shared context ctx_ at them;
 * make() fills the rgb frame, has the edges or line strengths built from it, then the mask. Since
 * ctx_ keeps raw pointers, the buffers must not be resized afterwards.
 */
#include "tools/fenumipo2/line_masks.h"

#include <cstring>

#include "fill/contour_walk.h"
#include "files/table_file_format.h"
#include "lines/edge_map.h"
#include "lines/line_detection.h"
#include "pipeline/tuned_paths.h"
#include "plugin/filter_settings.h"
#include "tools/fenumipo2/tool_error.h"

// Fields not set here, line_detection among them, keep what pass_settings starts with.
pass_settings pass_settings_of(const plugin_runner& plugin) {
  pass_settings s;
  s.edge_type = plugin.track(TRACK_EDGE_TYPE);
  s.sensitivity_upper = plugin.track(TRACK_SENSITIVITY_UPPER);
  s.sensitivity_lower = plugin.track(TRACK_SENSITIVITY_LOWER);
  s.split_percent = plugin.track(TRACK_SPLIT_PERCENT);
  s.edge_completion = plugin.track(TRACK_EDGE_COMPLETION);
  s.hole_fill_limit = plugin.track(TRACK_HOLE_FILL_LIMIT);
  s.remove_particles = plugin.check(CHECK_REMOVE_PARTICLES) != 0;
  s.thin_lines = plugin.check(CHECK_THIN_LINES) != 0;
  s.round_contours = plugin.check(CHECK_ROUND_CONTOURS) != 0;
  s.auto_extinction = plugin.check(CHECK_AUTO_EXTINCTION) != 0;
  return s;
}

line_mask_maker::line_mask_maker(int w, int h, const pass_settings& settings, const EXFUNC* host,
                                 std::vector<unsigned char> colour_table, std::vector<correction_record> corrections)
    : w_(w), h_(h), settings_(settings), host_(host), colour_table_(std::move(colour_table)),
      corrections_(std::move(corrections)) {
  if (colour_table_.empty()) colour_table_.assign(COLOR_TABLE_BYTES, 0);
  // The strides the AviUtl2 filter takes: planes in whole steps of 16, rgb rows of 32 pixels.
  const int stride = (w + 15) / 16 * 16;
  // A width of 1900 gives planes a stride of 1904 and rgb rows 1920 pixels, or 5760 bytes.
  const int rgb_stride = 3 * ((w + 31) / 32 * 32);
  const std::size_t plane = static_cast<std::size_t>(stride) * h;
  // One block holds six planes and then the rgb frame. The pointers are dealt out in the loop
  // below, so a further plane needs both this 6 and that list changed.
  planes_.assign(6 * plane + static_cast<std::size_t>(rgb_stride) * h, 0);
  pixel_list_.assign(plane, 0);
  seeds_.resize(2 * static_cast<std::size_t>(fill_stack_capacity(w)));
  contour_.resize(CONTOUR_MAX_POINTS);
  outlines_.reset(new outline_knowledge());
  row_.resize(static_cast<std::size_t>(w) + 16);

  ctx_.largest_width = w;
  ctx_.largest_height = h;
  ctx_.stride = stride;
  ctx_.rgb_stride = rgb_stride;
  unsigned char* next = planes_.data();
  for (unsigned char** p : {&ctx_.mask_plane, &ctx_.fill_plane, &ctx_.channel_plane, &ctx_.edge_plane,
                            &ctx_.edge_work_plane, &ctx_.line_plane}) {
    *p = next;
    next += plane;
  }
  ctx_.rgb_frame = next;
  ctx_.pixel_ptr_list = pixel_list_.data();
  ctx_.fill_stack = seeds_.data();
  // The two stacks share seeds_, each with fill_stack_capacity(w) entries; this one starts where
  // the first ends.
  ctx_.island_stack = seeds_.data() + fill_stack_capacity(w);
  ctx_.contour_points = contour_.data();
  ctx_.outlines = outlines_.get();
  ctx_.color_table = colour_table_.data();
  ctx_.correction_log = corrections_.data();
  ctx_.correction_count = static_cast<int>(corrections_.size());
  ctx_.reference_paths_only = reference_paths_only;
}

line_mask_maker::~line_mask_maker() = default;

const unsigned char* line_mask_maker::make(const rgb_image& image, int frame_number) {
  if (image.w != w_ || image.h != h_) throw tool_error("the frames change size within the input");
  if (host_ != nullptr) {
    // The 1.x filter sees the host's YC frame and turns it back with the host's yc2rgb.
    rgb_to_host_frame(image, frame_);
    for (int y = 0; y < h_; ++y) {
      host_->yc2rgb(row_.data(), &frame_.at(0, y), w_);
      std::memcpy(ctx_.rgb_frame + static_cast<std::size_t>(y) * ctx_.rgb_stride, row_.data(),
                  static_cast<std::size_t>(w_) * sizeof(PIXEL));
    }
  } else {
    for (int y = 0; y < h_; ++y) {
      const unsigned char* in = image.row(y);
      unsigned char* out = ctx_.rgb_frame + static_cast<std::size_t>(y) * ctx_.rgb_stride;
      for (int x = 0; x < w_; ++x) {
        // Red and blue change places, as the frame is kept in blue, green, red order: 10, 20, 30
        // becomes 30, 20, 10.
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    }
  }
  // One of the two has to run before build_line_mask, which works on the same context.
  if (settings_.line_detection == LINE_DETECTION_EDGE_MAP) build_edge_map(ctx_, w_, h_, settings_.edge_type);
  else build_line_strength(ctx_, w_, h_, tuning_of_way(settings_.line_detection));
  build_line_mask(ctx_, w_, h_, frame_number, settings_);
  // Points into planes_, so it lasts as long as this object and is overwritten by the next call.
  return ctx_.mask_plane;
}
