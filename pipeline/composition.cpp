/*
 * Writes the mask into the picture in the colours the mask type picks and can draw two views on
 * top. The order is mask colour, then lightening of line pixels, then fill-point marks, since each
 * step works on what the one before left in the frame. PIXEL_YC frames go to the tuned path and
 * fall back to the plain templates when it returns false, while RGBA frames are composed as 32-bit
 * words in row bands. With reference_paths_only the plain templates do all the work, and the other
 * paths must match their pixels.
 */
#include "pipeline/composition.h"

#include <cstdint>
#include <cstring>

#include "pipeline/composition_tuned.h"
#include "pipeline/row_bands.h"

// Only the low three bits count: 5 sets bits 0 and 2 and gives blue with green, and 8 gives black
// like 0.
PIXEL colour_from_index(int colour_index) {
  PIXEL p{};
  p.b = (colour_index & 1) ? 255 : 0;
  p.r = (colour_index & 2) ? 255 : 0;
  p.g = (colour_index & 4) ? 255 : 0;
  return p;
}

namespace {

constexpr unsigned char MASK_LINE = 1;
constexpr unsigned char MASK_FILLED = 2;

const unsigned char* mask_row(const frame_context& ctx, int y) { return ctx.row_of(ctx.mask_plane, y); }

// A mask colour replaces the colour of a pixel; an RGBA pixel keeps its alpha.
inline void paint(PIXEL_YC& pixel, const PIXEL_YC& colour) { pixel = colour; }
inline void paint(rgba_pixel& pixel, const rgba_pixel& colour) {
  pixel.r = colour.r;
  pixel.g = colour.g;
  pixel.b = colour.b;
}

// The sum is taken in int because two components can exceed their own type: bytes 200 and 255 add
// up to 455 and give 227.
template <typename Component>
Component halfway_to_white(Component component, Component white_component) {
  // int division truncates toward zero: -3 with 0 gives -1.
  return static_cast<Component>((static_cast<int>(component) + static_cast<int>(white_component)) / 2);
}

inline void lighten(PIXEL_YC& pixel, const PIXEL_YC& white) {
  pixel.y = halfway_to_white(pixel.y, white.y);
  pixel.cb = halfway_to_white(pixel.cb, white.cb);
  pixel.cr = halfway_to_white(pixel.cr, white.cr);
}
inline void lighten(rgba_pixel& pixel, const rgba_pixel& white) {
  pixel.r = halfway_to_white(pixel.r, white.r);
  pixel.g = halfway_to_white(pixel.g, white.g);
  pixel.b = halfway_to_white(pixel.b, white.b);
}

// One loop per mask type keeps each inner loop free of the type test.
template <typename Pixel>
void paint_filled(const frame_context& ctx, const frame_pixels<Pixel>& frame, const Pixel filled) {
  for (int y = 0; y < frame.h; ++y) {
    Pixel* row = frame.row(y);
    const unsigned char* mask = mask_row(ctx, y);
    for (int x = 0; x < frame.w; ++x)
      if (mask[x] == MASK_FILLED) paint(row[x], filled);
  }
}

// Unfilled means anything but MASK_FILLED, so line pixels are painted together with the
// background.
template <typename Pixel>
void paint_unfilled(const frame_context& ctx, const frame_pixels<Pixel>& frame, const Pixel unfilled) {
  for (int y = 0; y < frame.h; ++y) {
    Pixel* row = frame.row(y);
    const unsigned char* mask = mask_row(ctx, y);
    for (int x = 0; x < frame.w; ++x)
      if (mask[x] != MASK_FILLED) paint(row[x], unfilled);
  }
}

template <typename Pixel>
void paint_matte(const frame_context& ctx, const frame_pixels<Pixel>& frame, const Pixel filled, const Pixel unfilled) {
  for (int y = 0; y < frame.h; ++y) {
    Pixel* row = frame.row(y);
    const unsigned char* mask = mask_row(ctx, y);
    for (int x = 0; x < frame.w; ++x) paint(row[x], mask[x] == MASK_FILLED ? filled : unfilled);
  }
}

template <typename Pixel>
void compose_plain(const frame_context& ctx, const frame_pixels<Pixel>& frame, int mask_type,
                   const output_colours<Pixel>& colours) {
  switch (mask_type) {
    case 2:
      paint_unfilled(ctx, frame, colours.unfilled);
      break;
    case 3:
      paint_matte(ctx, frame, colours.filled, colours.unfilled);
      break;
    default:  // 0, 1 and any other value: the fills over the picture
      paint_filled(ctx, frame, colours.filled);
      break;
  }
}

// Must run after the composition: for mask types 2 and 3 the mask colour overwrites line pixels
// and would wipe out an earlier lightening. Each call moves the line pixels halfway again, so it
// may run only once per composed frame.
template <typename Pixel>
void lighten_plain(const frame_context& ctx, const frame_pixels<Pixel>& frame, const Pixel white) {
  for (int y = 0; y < frame.h; ++y) {
    Pixel* row = frame.row(y);
    const unsigned char* mask = mask_row(ctx, y);
    const unsigned char* const end = mask + frame.w;
    // Line pixels are a few percent of a frame: memchr skips the runs between them.
    for (const unsigned char* line = mask; line < end; ++line) {
      line = static_cast<const unsigned char*>(std::memchr(line, MASK_LINE, static_cast<std::size_t>(end - line)));
      if (line == nullptr) break;
      lighten(row[line - mask], white);
    }
  }
}

struct plus_offset {
  int dx;
  int dy;
};
constexpr plus_offset FILL_POINT_PLUS[5] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};

template <typename Pixel>
void mark_points(const frame_context& ctx, const frame_pixels<Pixel>& frame, int n, bool auto_extinction,
                 const Pixel marker) {
  if (ctx.correction_log == nullptr) return;
  for (int i = 0; i < ctx.correction_count; ++i) {
    const correction_record& record = ctx.correction_log[i];
    if (!is_active_at(record, n) || pen_size_of(record) != 1) continue;
    // With auto extinction a record counts as gone from vanish_frame on: one with vanish_frame 10
    // can still be marked at frame 9 but not at frame 10.
    if (auto_extinction && record.vanish_frame <= n) continue;
    for (const plus_offset& offset : FILL_POINT_PLUS) {
      const int x = record.x + offset.dx;
      const int y = record.y + offset.dy;
      // Each of the five pixels is clipped by itself, so a point on the left edge loses only its
      // left arm, and one at x = -1 still shows its right arm.
      if (x < 0 || x >= frame.w || y < 0 || y >= frame.h) continue;
      paint(frame.row(y)[x], marker);
    }
  }
}

template <typename Pixel>
void compose_and_draw_plain(const frame_context& ctx, const frame_pixels<Pixel>& frame,
                            const output_colours<Pixel>& colours, const view_settings& views) {
  compose_plain(ctx, frame, views.mask_type, colours);
  if (views.show_contours) lighten_plain(ctx, frame, colours.white);
  // The marks come last so that neither painting nor lightening alters them.
  if (views.show_fill_points) mark_points(ctx, frame, views.frame_number, views.auto_extinction, colours.unfilled);
}

// RGBA pixels as 32-bit words: a mask colour replaces the three colour bytes of a word and
// keeps its alpha byte, and a line pixel goes halfway to white byte by byte (the floor of the
// mean, as the int division gives for bytes): selects the compiler turns into vector code.
std::uint32_t word_of(const rgba_pixel& p) {
  std::uint32_t word;
  // memcpy reads the four bytes without breaking aliasing rules. Colours and the alpha mask all
  // pass through here, so they agree on the host's byte order.
  std::memcpy(&word, &p, sizeof(word));
  return word;
}

// Shared by the bands and not written while they run. alpha has ones in the alpha byte only;
// on_filled and on_unfilled hold either a colour with a zero alpha byte or KEEP.
struct rgba_compose_job {
  const frame_context* ctx;
  frame_pixels<rgba_pixel> frame;
  std::uint32_t alpha, on_filled, on_unfilled, white;
  unsigned char lighten_value;
};

// Cannot be mistaken for a colour, because the mask colours have their alpha byte cleared before
// they are stored in the job, even opaque white.
constexpr std::uint32_t KEEP = 0xFFFFFFFFu;

// Pixels are taken in steps of this many: a step whose mask leaves every pixel as it is is
// neither read nor written, so the picture's untouched areas cost only their mask.
constexpr int COMPOSE_STEP = 32;

void compose_rgba_words_of(std::uint32_t* row, const unsigned char* mask, int from, int to, const rgba_compose_job& job) {
  const std::uint32_t alpha = job.alpha, on_filled = job.on_filled, on_unfilled = job.on_unfilled, white = job.white;
  const unsigned char lighten_value = job.lighten_value;
  for (int x = from; x < to; ++x) {
    const std::uint32_t colour = mask[x] == MASK_FILLED ? on_filled : on_unfilled;
    const std::uint32_t painted = colour == KEEP ? row[x] : (row[x] & alpha) | colour;
    // The mean of each byte without carries between bytes: the shared bits plus half of the
    // differing bits, where the 0xFE mask drops the bit that the shift would push into the byte
    // below. For 100 and 255 that is 100 + (154 >> 1) = 177, the floor of 177.5.
    const std::uint32_t halfway = (painted & white) + (((painted ^ white) & 0xFEFEFEFEu) >> 1);
    // The mean mixed the alpha bytes as well, so alpha is taken back from the painted word.
    const std::uint32_t lightened = (halfway & ~alpha) | (painted & alpha);
    row[x] = mask[x] == lighten_value ? lightened : painted;
  }
}

void compose_rgba_rows(int first_row, int end_row, void* context) {
  const rgba_compose_job& job = *static_cast<const rgba_compose_job*>(context);
  const int w = job.frame.w;
  // Which mask values change a pixel: filled, unfilled, and the lightened line value.
  const bool filled_changes = job.on_filled != KEEP;
  const bool unfilled_changes = job.on_unfilled != KEEP;
  const unsigned char lighten_value = job.lighten_value;
  for (int y = first_row; y < end_row; ++y) {
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(job.frame.row(y));
    const unsigned char* mask = mask_row(*job.ctx, y);
    // The skip test below looks only for filled and line values and would miss background pixels
    // that change, so here the whole row is worked.
    if (unfilled_changes) {
      compose_rgba_words_of(row, mask, 0, w, job);
      continue;
    }
    int x = 0;
    for (; x + COMPOSE_STEP <= w; x += COMPOSE_STEP) {
      unsigned char changes = 0;
      for (int k = 0; k < COMPOSE_STEP; ++k)
        changes |= static_cast<unsigned char>((filled_changes & (mask[x + k] == MASK_FILLED)) | (mask[x + k] == lighten_value));
      if (changes != 0) compose_rgba_words_of(row, mask, x, x + COMPOSE_STEP, job);
    }
    // The last w % 32 pixels are worked without the test: for w = 100 the steps end at 96 and this
    // call takes 96..99, and for w = 96 the range is empty.
    compose_rgba_words_of(row, mask, x, w, job);
  }
}

void compose_rgba_words(const frame_context& ctx, const frame_pixels<rgba_pixel>& frame, int mask_type,
                        bool lighten_lines, const output_colours<rgba_pixel>& colours) {
  rgba_pixel alpha_only{0, 0, 0, 255};
  const std::uint32_t alpha = word_of(alpha_only);
  const std::uint32_t filled = word_of(colours.filled) & ~alpha;
  const std::uint32_t unfilled = word_of(colours.unfilled) & ~alpha;
  rgba_compose_job job{&ctx, frame, alpha, 0, 0, word_of(colours.white), 0};
  // Per mask type: the word for a filled and for an unfilled pixel, or keep (all ones).
  job.on_filled = mask_type == 2 ? KEEP : filled;
  // Type 3 sets both words, type 2 only this one, and any other type only on_filled.
  job.on_unfilled = mask_type == 2 || mask_type == 3 ? unfilled : KEEP;
  job.lighten_value = lighten_lines ? MASK_LINE : 0xFF;  // 0xFF: no mask value
  // The job lives on this stack frame, so the bands must be done before this function returns.
  // Each band writes only its own rows.
  run_row_bands(ctx, frame.h, compose_rgba_rows, &job);
}

}  // namespace

void compose_output(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame, int mask_type,
                    const output_colours<PIXEL_YC>& colours) {
  if (!ctx.reference_paths_only && compose_output_tuned(ctx, frame, mask_type, false, colours)) return;
  compose_plain(ctx, frame, mask_type, colours);
}

void lighten_contour_lines(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame, PIXEL_YC white) {
  lighten_plain(ctx, frame, white);
}

void mark_fill_points(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame, int n, bool auto_extinction,
                      PIXEL_YC marker) {
  mark_points(ctx, frame, n, auto_extinction, marker);
}

void compose_output_and_draw_views(const frame_context& ctx, const frame_pixels<PIXEL_YC>& frame,
                                   const output_colours<PIXEL_YC>& colours, const view_settings& views) {
  if (!ctx.reference_paths_only && compose_output_tuned(ctx, frame, views.mask_type, views.show_contours, colours)) {
    // The tuned pass has already lightened the lines if asked to; doing it again here would take
    // them three quarters of the way to white.
    if (views.show_fill_points) mark_points(ctx, frame, views.frame_number, views.auto_extinction, colours.unfilled);
    return;
  }
  compose_and_draw_plain(ctx, frame, colours, views);
}

void compose_output_and_draw_views(const frame_context& ctx, const frame_pixels<rgba_pixel>& frame,
                                   const output_colours<rgba_pixel>& colours, const view_settings& views) {
  if (ctx.reference_paths_only) {
    compose_and_draw_plain(ctx, frame, colours, views);
    return;
  }
  compose_rgba_words(ctx, frame, views.mask_type, views.show_contours, colours);
  if (views.show_fill_points) mark_points(ctx, frame, views.frame_number, views.auto_extinction, colours.unfilled);
}
