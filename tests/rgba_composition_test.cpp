// The composition of RGBA frames: the word-at-a-time path against the plain per-pixel path,
// and the alpha of every pixel kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pipeline/composition.h"

namespace {

// Composes the same pseudo-random frame twice, once with the reference paths forced and once
// without, and demands identical bytes. The fixture owns the mask, pixels and log, and its context
// points into them; equal size, seed and sparseness give equal fixtures, so a difference can only
// come from the path taken. Composition works in place, so the test copies the pixels first to
// have the original alpha.
struct rgba_fixture {
  int w, h, stride;
  std::vector<unsigned char> mask;
  std::vector<rgba_pixel> pixels;
  std::vector<correction_record> log;
  frame_context ctx;

  // sparse: mostly background, with a line or filled pixel here and there, so that whole
  // stretches of a row are left as they are.
  rgba_fixture(int width, int height, std::uint32_t seed, bool sparse = false)
      : w(width), h(height), stride((width + 15) / 16 * 16) {
    // Mask rows are padded to a multiple of 16 but pixel rows are not: width 17 gives 32 mask
    // bytes and 17 pixels per row.
    mask.resize(static_cast<std::size_t>(stride) * h);
    pixels.resize(static_cast<std::size_t>(w) * h);
    std::uint32_t state = seed;
    // Takes the high half of the state, because the low bits of such a generator repeat after
    // short periods.
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 16; };
    for (unsigned char& m : mask)
      m = static_cast<unsigned char>(!sparse ? next() % 3 : (next() % 53 == 0 ? 1 + next() % 2 : 0));
    for (rgba_pixel& p : pixels)
      p = rgba_pixel{static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
                     static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next())};
    log = {{0, 5, 1, 2, 2, VANISH_NEVER}, {0, 5, 1, static_cast<std::int16_t>(w - 1), 0, VANISH_NEVER}};
    ctx.stride = stride;
    // These raw pointers stay valid only while the vectors are not resized; a copied fixture would
    // still point into the original's buffers.
    ctx.mask_plane = mask.data();
    ctx.correction_log = log.data();
    ctx.correction_count = static_cast<int>(log.size());
  }
};

TEST(RgbaComposition, WordPathGivesThePlainBytesAndKeepsAlpha) {
  const output_colours<rgba_pixel> colours{{0, 0, 255, 255}, {255, 255, 0, 255}, {255, 255, 255, 255}};
  for (int mask_type : {0, 1, 2, 3, 7, -1}) {
    for (bool contours : {false, true}) {
      // Width 64 equals its mask stride, while 1, 17 and 100 have strides of 16, 32 and 112.
      for (const auto& size : {std::make_pair(1, 1), std::make_pair(17, 3), std::make_pair(64, 9), std::make_pair(100, 40)}) {
        for (bool sparse : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "type " << mask_type << " contours " << contours << " " << size.first
                                            << "x" << size.second << (sparse ? " sparse" : ""));
          rgba_fixture plain(size.first, size.second, 7, sparse), words(size.first, size.second, 7, sparse);
          const std::vector<rgba_pixel> before = plain.pixels;
          plain.ctx.reference_paths_only = true;
          const view_settings views{mask_type, contours, true, false, 0};
          compose_output_and_draw_views(plain.ctx, frame_pixels<rgba_pixel>{plain.pixels.data(), plain.w, plain.w, plain.h},
                                        colours, views);
          compose_output_and_draw_views(words.ctx, frame_pixels<rgba_pixel>{words.pixels.data(), words.w, words.w, words.h},
                                        colours, views);
          for (std::size_t i = 0; i < before.size(); ++i) {
            // Alpha is held to the original here and to the plain result below, so both paths must
            // keep it.
            ASSERT_EQ(plain.pixels[i].a, before[i].a) << i;
            ASSERT_EQ(words.pixels[i].r, plain.pixels[i].r) << i;
            ASSERT_EQ(words.pixels[i].g, plain.pixels[i].g) << i;
            ASSERT_EQ(words.pixels[i].b, plain.pixels[i].b) << i;
            ASSERT_EQ(words.pixels[i].a, plain.pixels[i].a) << i;
          }
        }
      }
    }
  }
}

}  // namespace
