#include "aviutl2/process_video.h"

#include <cstring>
#include <string>
#include <vector>

#include "aviutl2/band_pool.h"
#include "aviutl2/data_files.h"
#include "aviutl2/filter_instance.h"
#include "aviutl2/filter_items.h"
#include "aviutl2/host_log.h"
#include "aviutl2/panel_capture.h"
#include "fill/grow_fills.h"
#include "lines/edge_map.h"
#include "lines/line_detection.h"
#include "pipeline/composition.h"
#include "pipeline/frame_pass.h"
#include "pipeline/row_bands.h"
#include "pipeline/tuned_paths.h"

namespace {

// The stages look up every strong pixel's colour; without a loaded table none is removed.
// Zero-filled storage of the process, shared by every instance and only read.
unsigned char no_colour_removed[COLOR_TABLE_BYTES];

std::u16string decimal(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// Refuses sizes the stages cannot take, saying so once per size.
bool size_is_accepted(filter_instance& instance, int w, int h) {
  if (w >= 1 && h >= 1 && w <= LARGEST_FILTER2_FRAME && h <= LARGEST_FILTER2_FRAME) return true;
  if (instance.refused_width != w || instance.refused_height != h) {
    instance.refused_width = w;
    instance.refused_height = h;
    if (w != 0 && h != 0)
      log_warning(u"フェヌみぽ２: " + decimal(w) + u"×" + decimal(h) + u" の画像は処理できません (最大 " +
                  decimal(LARGEST_FILTER2_FRAME) + u"×" + decimal(LARGEST_FILTER2_FRAME) + u")。そのまま通します");
  }
  return false;
}

// A 64-bit digest of one row of the picture.
std::uint64_t row_digest(const unsigned char* bytes, std::size_t length) {
  std::uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    std::uint64_t x, y;
    std::memcpy(&x, bytes + i, 8);
    std::memcpy(&y, bytes + i + 8, 8);
    a = (a ^ x) * 0x100000001B3ull;
    b = (b ^ y) * 0x9FB21C651E98DF25ull;
  }
  for (; i < length; ++i) a = (a ^ bytes[i]) * 0x100000001B3ull;
  return a ^ (b >> 1) ^ (length * 0xFF51AFD7ED558CCDull);
}

struct picture_job {
  frame_context* ctx;
  const filter2::PixelRGBA* pixels;
  int w;
  std::uint64_t* row_digests;
  bool copy_colours;  // the digest's bands also copy their rows' colours
};

// The picture's colours straight into rgb_frame (b, g, r bytes), as the 1.x front end's host
// would hand them to a host whose colour conversion is the identity.
void copy_colour_row(const picture_job& job, int y) {
  const frame_context& ctx = *job.ctx;
  const int w = job.w;
  const filter2::PixelRGBA* in = job.pixels + static_cast<std::size_t>(y) * w;
  unsigned char* out = ctx.rgb_frame + static_cast<std::size_t>(y) * ctx.rgb_stride;
  for (int x = 0; x < w; ++x) {
    out[3 * x] = in[x].b;
    out[3 * x + 1] = in[x].g;
    out[3 * x + 2] = in[x].r;
  }
  // The tuned edge map reads whole steps of 32 pixels; what lies past the frame is defined.
  std::memset(out + 3 * w, 0, static_cast<std::size_t>(ctx.rgb_stride - 3 * w));
}

void copy_colour_rows(int first_row, int end_row, void* context) {
  const picture_job& job = *static_cast<const picture_job*>(context);
  for (int y = first_row; y < end_row; ++y) copy_colour_row(job, y);
}

// Each row's colours are copied while the row is still in the cache from its digest.
void digest_rows(int first_row, int end_row, void* context) {
  const picture_job& job = *static_cast<const picture_job*>(context);
  const std::size_t row_bytes = static_cast<std::size_t>(job.w) * sizeof(filter2::PixelRGBA);
  for (int y = first_row; y < end_row; ++y) {
    job.row_digests[y] = row_digest(reinterpret_cast<const unsigned char*>(job.pixels + static_cast<std::size_t>(y) * job.w), row_bytes);
    if (job.copy_colours) copy_colour_row(job, y);
  }
}

// A 64-bit digest of the picture, for the frame cache: the host may hand the same frame
// number with other contents (an edited object, another filter before this one). Rows are
// digested apart, so that the bands give the same value on any number of threads.
std::uint64_t digest_of(const picture_job& job, int h) {
  run_row_bands(*job.ctx, h, digest_rows, const_cast<picture_job*>(&job));
  std::uint64_t digest = 0x84222325CBF29CE4ull ^ static_cast<std::uint64_t>(h);
  for (int y = 0; y < h; ++y) digest = (digest ^ job.row_digests[y]) * 0x9FB21C651E98DF25ull;
  return digest ^ (digest >> 29);
}

// The correction records' bytes, extinction frames included.
std::uint64_t digest_of_records(const std::vector<correction_record>& records) {
  return row_digest(reinterpret_cast<const unsigned char*>(records.data()), records.size() * sizeof(correction_record));
}

rgba_pixel rgba_of_index(int colour_index) {
  const PIXEL p = colour_from_index(colour_index);
  return rgba_pixel{p.r, p.g, p.b, 255};
}

}  // namespace

void run_filter_pass(filter_instance& instance, const item_values& values, int object_frame, int w, int h,
                     const std::uint64_t* known_content) {
  frame_context& ctx = instance.ctx;
  ctx.reference_paths_only = reference_paths_only;
  ctx.schedule = band_pool_may_split() ? run_on_band_pool : nullptr;
  ctx.split_in_place_stages = true;
  ctx.schedule_data = nullptr;
  ctx.color_table = instance.color_table ? instance.color_table.get() : no_colour_removed;
  ctx.correction_log = instance.correction_log.data();
  ctx.correction_count = static_cast<int>(instance.correction_log.size());

  frame_cache_key key;
  key.valid = true;
  key.width = w;
  key.height = h;
  key.frame = object_frame;
  key.edge_type = values.pass.edge_type;
  key.line_detection = values.pass.line_detection;
  // While frames keep changing (playback), the colours are copied in the digest's pass: a
  // frame that turns out to be the cached one gets the same bytes again.
  picture_job picture{&ctx, instance.image.get(), w, instance.row_digests.get(), instance.last_frame_was_new};
  key.content = known_content != nullptr ? *known_content : digest_of(picture, h);
  instance.last_frame_was_new = !(key == instance.cache);
  if (instance.last_frame_was_new) {
    instance.mask_cache = mask_cache_key{};
    if (!picture.copy_colours || known_content != nullptr) run_row_bands(ctx, h, copy_colour_rows, &picture);
    if (values.pass.line_detection == LINE_DETECTION_EDGE_MAP) build_edge_map(ctx, w, h, values.pass.edge_type);
    else build_line_strength(ctx, w, h, tuning_of_way(values.pass.line_detection));
    instance.cache = key;
  }

  // The frame number the correction CSV counts in.
  const long long csv_frame = static_cast<long long>(object_frame) + values.csv_frame_offset;
  const int n = csv_frame < -2147483647 ? -2147483647 : (csv_frame > 2147483647 ? 2147483647 : static_cast<int>(csv_frame));
  mask_cache_key mask_key;
  mask_key.valid = true;
  mask_key.picture = key;
  mask_key.pass = values.pass;
  mask_key.frame_number = n;
  mask_key.grow_reach = values.grow_reach > 0 ? values.grow_reach : 0;
  mask_key.reference_paths_only = ctx.reference_paths_only;
  mask_key.color_table_version = instance.color_table_version;
  mask_key.records_digest = instance.mask_cache.valid ? digest_of_records(instance.correction_log) : 0;
  if (!(mask_key == instance.mask_cache)) {
    instance.mask_cache = mask_cache_key{};
    build_mask(ctx, w, h, n, values.pass);
    if (values.grow_reach > 0)
      (ctx.reference_paths_only ? grow_fills_reference : grow_fills)(ctx.mask_plane, ctx.stride, w, h, values.grow_reach);
    mask_key.records_digest = digest_of_records(instance.correction_log);
    instance.mask_cache = mask_key;
  }

  const output_colours<rgba_pixel> colours{rgba_of_index(values.mask_colour1), rgba_of_index(values.mask_colour2),
                                           rgba_of_index(WHITE_COLOUR_INDEX)};
  view_settings views{};
  views.mask_type = values.mask_type;
  views.show_contours = values.show_contours;
  views.show_fill_points = values.show_fill_points;
  views.auto_extinction = values.pass.auto_extinction;
  views.frame_number = n;
  const frame_pixels<rgba_pixel> frame{reinterpret_cast<rgba_pixel*>(instance.image.get()), w, w, h};
  compose_output_and_draw_views(ctx, frame, colours, views);
}

bool process_video(filter2::ProcVideo* video) {
  if (video == nullptr || video->object == nullptr) return true;
  // The host keeps one set of items for every instance: they are read before waiting.
  const item_values values = read_item_values();
  filter_instance* instance = static_cast<filter_instance*>(video->userdata);
  if (instance == nullptr || video->get_image_data == nullptr || video->set_image_data == nullptr) return true;
  const int w = video->object->width;
  const int h = video->object->height;

  instance_guard guard(instance->lock);
  refresh_data_files(*instance, values);
  if (!size_is_accepted(*instance, w, h)) return true;
  if (!size_buffers_to(*instance, w, h)) {
    log_error(u"フェヌみぽ２: " + decimal(w) + u"×" + decimal(h) + u" の画像に必要なメモリ (" +
              decimal(static_cast<long long>(frame_buffer_bytes(w, h) >> 20)) + u" MiB) が足りません。そのまま通します");
    return true;
  }
  adopt_handed_colour_table(*instance);
  video->get_image_data(instance->image.get());
  offer_capture(*instance, *video->object, instance->image.get(), values);
  run_filter_pass(*instance, values, video->object->frame, w, h);
  video->set_image_data(instance->image.get(), w, h);
  return true;
}
