// The AviUtl2 filter's item "線の検出": the way it names finds the lines of the frame, and the
// frame cache never hands one way's edges to another. (With the item at its default the filter
// is the one of before: the identity tests hold it to the 1.x filter.)
#include <gtest/gtest.h>

#include "tests/filter2_support.h"

namespace {

constexpr filter2::PixelRGBA BLUE{0, 0, 255, 255};

// A 64 × 32 frame between two dark vertical lines, whose top half is a shadow tone 8 levels
// darker than its bottom half, with no line between them.
rgba_image shadow_step() {
  rgba_image image(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const unsigned char v = static_cast<unsigned char>(y < 16 ? 152 : 160);
      image.at(x, y) = filter2::PixelRGBA{v, static_cast<unsigned char>(v + 20), static_cast<unsigned char>(v + 40), 255};
      if (x == 3 || x == 4 || x == 59 || x == 60) image.at(x, y) = filter2::PixelRGBA{20, 20, 20, 255};
    }
  return image;
}

bool blue(const filter2::PixelRGBA& p) { return p.r == BLUE.r && p.g == BLUE.g && p.b == BLUE.b; }

class Filter2LineDetection : public filter2_test {};

TEST_F(Filter2LineDetection, TheItemChoosesTheWayAndTheCacheFollowsIt) {
  // One fill point in the top half, from frame 0 on.
  write("point.csv", "0, 100, 1, 10, 5\r\n");
  filter2_effect* e = host.create_effect();
  host.set_file(e, "手動修正CSV", path16("point.csv"));
  host.set_track(e, "穴埋P数", 0);
  // The same frame number every time: only the item differs.
  // Way 3 keeps the crests of the step and the zones of the lines beside it in planes the
  // cache keeps, so a frame found again from the cache finds the same lines.
  const int expected_bottom_filled[] = {1, 0, 1, 0, 0, 0, 1, 0};
  const int ways[] = {0, 1, 0, 1, 3, 3, 0, 3};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("way " + std::to_string(ways[i]));
    host.set_select(e, "線の検出", ways[i]);
    rgba_image image = shadow_step();
    ASSERT_TRUE(host.process(e, image, 7));
    EXPECT_TRUE(blue(image.at(30, 5)));
    EXPECT_EQ(blue(image.at(30, 27)), expected_bottom_filled[i] != 0);
  }
}

}  // namespace
