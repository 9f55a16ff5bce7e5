/*
 * Checks how the mask, the controls and the fill points turn the source picture into the output
 * frame. The fixture builds a small picture, and its tests set mask and controls by hand before
 * running three stages in order: output colours, composition, views. Because the views work on the
 * composed frame, lines are lightened from the painted colour, and fill-point marks cover the
 * lines. The last test goes through the host session's processing instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "plugin/frame_output.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/correction_support.h"
#include "tests/test_support.h"

namespace {

bool same(PIXEL_YC a, PIXEL_YC b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

std::string text_of(PIXEL_YC c) {
  return "(" + std::to_string(c.y) + ", " + std::to_string(c.cb) + ", " + std::to_string(c.cr) + ")";
}

PIXEL_YC yc_of_index(int colour_index) { return host_rgb_to_yc(colour_from_index(colour_index)); }

// The shorts are added as int, so the sum cannot overflow, and / 2 cuts toward zero, which for odd
// negative sums differs from rounding down.
PIXEL_YC halfway_to_white(PIXEL_YC c) {
  const PIXEL_YC white = host_rgb_to_yc(PIXEL{255, 255, 255});
  return PIXEL_YC{static_cast<short>((c.y + white.y) / 2), static_cast<short>((c.cb + white.cb) / 2),
                  static_cast<short>((c.cr + white.cr) / 2)};
}

// The output stages on their own: a mask set by hand, a picture in a frame whose rows are
// wider than the image, and the controls of a host session.
class Composition : public ::testing::Test {
 protected:
  // Rows are 9 pixels apart but only 6 belong to the image; code that took the width for the row
  // step would write to the wrong pixels or into the padding.
  static constexpr int W = 6;
  static constexpr int H = 4;
  static constexpr int PITCH = 9;

  // Tests that loop over several cases call this again to get an unpainted picture. The session is
  // a member and is not rebuilt, so a case has to set each control it depends on.
  void SetUp() override {
    prepare_work_buffers();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < PITCH; ++x)
        frame.at(x, y) = x < W ? original(x, y) : PIXEL_YC{-7, 7, -7};  // padding beyond the image
    std::memset(&info, 0, sizeof(info));
    info.ycp_edit = frame.pixels.data();
    info.w = W;
    info.h = H;
    info.max_w = PITCH;
    info.max_h = H;
    info.editp = &session;
  }

  // Blue follows x and green follows y, so the RGB colours of the 24 pixels all differ and a pixel
  // taken from the wrong place can show up.
  static PIXEL_YC original(int x, int y) {
    return host_rgb_to_yc(PIXEL{static_cast<unsigned char>(20 * x), static_cast<unsigned char>(30 * y + 40),
                                static_cast<unsigned char>(200 - 10 * x - 5 * y)});
  }

  // The colours are prepared after a test has set the track bars and before the frame is composed;
  // n is the frame number that decides which fill points are active.
  void run(int n = 0) {
    FILTER* fp = session.filter();
    prepare_output_colours(fp);
    compose_output(fp, &info);
    draw_views(fp, &info, n);
  }

  void expect_padding_untouched() {
    for (int y = 0; y < H; ++y)
      for (int x = W; x < PITCH; ++x) ASSERT_TRUE(same(frame.at(x, y), PIXEL_YC{-7, 7, -7})) << x << "," << y;
  }

  host_session session{GetFilterTable()};
  host_frame frame{W, H, PITCH};
  FILTER_PROC_INFO info;
};

// A 2 is a filled pixel and a 1 a line pixel; the tests treat 0 and a dot alike as background.
const std::vector<std::string> MIXED_MASK = {"2210..", "2.10..", "..1222", "....22"};

// Bit 0 is blue, bit 1 red and bit 2 green; higher bits drop out, so 9 gives the same blue as 1,
// and 14 the same yellow as 6.
TEST_F(Composition, ColourIndexUsesBlueRedGreenBits) {
  const struct {
    int index;
    int r, g, b;
  } rows[] = {{0, 0, 0, 0},     {1, 0, 0, 255},     {2, 255, 0, 0},     {3, 255, 0, 255},  {4, 0, 255, 0},
              {5, 0, 255, 255}, {6, 255, 255, 0},   {7, 255, 255, 255}, {9, 0, 0, 255},    {14, 255, 255, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    const PIXEL p = colour_from_index(r.index);
    EXPECT_EQ(p.r, r.r);
    EXPECT_EQ(p.g, r.g);
    EXPECT_EQ(p.b, r.b);
  }
}

TEST_F(Composition, OutputColoursComeFromTheHostConversion) {
  session.track()[TRACK_MASK_COLOUR1] = 3;
  session.track()[TRACK_MASK_COLOUR2] = 5;
  prepare_output_colours(session.filter());
  EXPECT_TRUE(same(mask_yc1, host_rgb_to_yc(PIXEL{255, 0, 255})));
  EXPECT_TRUE(same(mask_yc2, host_rgb_to_yc(PIXEL{255, 255, 0})));
  EXPECT_TRUE(same(white_yc, host_rgb_to_yc(PIXEL{255, 255, 255})));
}

// Types 2 and 3 paint everything that is not filled, lines included, in colour 2; types 0, 1 and 3
// paint the fills in colour 1, and so does 5. The contour view is off, since it would lighten the
// lines afterwards.
TEST_F(Composition, EachMaskTypeWritesItsColours) {
  const struct {
    int type, colour1, colour2;
    bool paints_filled, paints_rest;
  } rows[] = {{0, 1, 6, true, false}, {1, 2, 6, true, false}, {2, 4, 4, false, true},
              {2, 1, 4, false, true}, {3, 7, 0, true, true},  {5, 3, 0, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << r.type << " colours " << r.colour1 << ", " << r.colour2);
    SetUp();
    set_plane(mask_plane, MIXED_MASK);
    session.track()[TRACK_MASK_TYPE] = r.type;
    session.track()[TRACK_MASK_COLOUR1] = r.colour1;
    session.track()[TRACK_MASK_COLOUR2] = r.colour2;
    session.check()[CHECK_SHOW_CONTOURS] = 0;
    run();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool filled = MIXED_MASK[y][x] == '2';
        PIXEL_YC expected = original(x, y);
        if (filled && r.paints_filled) expected = yc_of_index(r.colour1);
        if (!filled && r.paints_rest) expected = yc_of_index(r.colour2);
        EXPECT_TRUE(same(frame.at(x, y), expected))
            << "at " << x << "," << y << ": " << text_of(frame.at(x, y)) << " expected " << text_of(expected);
      }
    expect_padding_untouched();
  }
}

// No control is set, so this pins down the start values: only the fills are painted, in blue, and
// the contour view is on.
TEST_F(Composition, DefaultsPaintFillsBlueKeepThePictureAndLightenLines) {
  set_plane(mask_plane, MIXED_MASK);
  run();
  const PIXEL_YC blue = host_rgb_to_yc(PIXEL{255, 0, 0});  // PIXEL is b, g, r
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const char m = MIXED_MASK[y][x];
      const PIXEL_YC expected = m == '2' ? blue : m == '1' ? halfway_to_white(original(x, y)) : original(x, y);
      EXPECT_TRUE(same(frame.at(x, y), expected)) << "at " << x << "," << y;
    }
  expect_padding_untouched();
}

TEST_F(Composition, WhiteOnBlackMatteWithGreyLines) {
  set_plane(mask_plane, MIXED_MASK);
  session.track()[TRACK_MASK_TYPE] = 3;
  session.track()[TRACK_MASK_COLOUR1] = 7;
  session.track()[TRACK_MASK_COLOUR2] = 0;
  run();
  const PIXEL_YC white = host_rgb_to_yc(PIXEL{255, 255, 255});
  const PIXEL_YC black = host_rgb_to_yc(PIXEL{0, 0, 0});
  // The lines turn grey because type 3 has already painted them black; lightened from the source
  // picture, they would have another colour.
  const PIXEL_YC grey = halfway_to_white(black);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const char m = MIXED_MASK[y][x];
      EXPECT_TRUE(same(frame.at(x, y), m == '2' ? white : m == '1' ? grey : black)) << "at " << x << "," << y;
    }
}

TEST_F(Composition, WithoutFilledPixelsTypesTwoAndThreeCoverTheWholeFrame) {
  for (int type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    SetUp();
    set_plane(mask_plane, {"..1...", ".111..", "..1...", "......"});
    session.track()[TRACK_MASK_TYPE] = type;
    session.check()[CHECK_SHOW_CONTOURS] = 0;
    run();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        EXPECT_TRUE(same(frame.at(x, y), type >= 2 ? yc_of_index(6) : original(x, y))) << "at " << x << "," << y;
  }
}

// White is (4096, 0, 0), so -4099 becomes -3 / 2 = -1 and -5 becomes -2; rounding down would give
// -2 and -3.
TEST_F(Composition, ContourViewTruncatesTowardZero) {
  ASSERT_EQ(host_rgb_to_yc(PIXEL{255, 255, 255}).cb, 0);
  ASSERT_EQ(host_rgb_to_yc(PIXEL{255, 255, 255}).cr, 0);
  set_plane(mask_plane, {"11"});
  frame.at(0, 0) = PIXEL_YC{-4099, -3, 5};
  frame.at(1, 0) = PIXEL_YC{100, 3, -5};
  run();
  const short white_y = host_rgb_to_yc(PIXEL{255, 255, 255}).y;
  ASSERT_EQ(white_y, 4096);
  EXPECT_EQ(text_of(frame.at(0, 0)), text_of(PIXEL_YC{-1, -1, 2}));
  EXPECT_EQ(text_of(frame.at(1, 0)), text_of(PIXEL_YC{2098, 1, -2}));
}

// A mark is the dab's pixel and its four neighbours, cut off at the frame's edge. Pen 1 records
// active by frame 5 count, including the erasing one written as 101. The dab at (-1, 2) lies
// outside, yet its right arm colours (0, 2).
TEST_F(Composition, FillPointsAreMarkedWithAClippedPlusInMaskColourTwo) {
  session.check()[CHECK_SHOW_CONTOURS] = 0;
  session.check()[CHECK_SHOW_FILL_POINTS] = 1;
  session.track()[TRACK_MASK_TYPE] = 3;
  session.track()[TRACK_MASK_COLOUR1] = 7;
  session.track()[TRACK_MASK_COLOUR2] = 2;
  set_plane(mask_plane, {"222222", "222222", "222222", "222222"});
  append_record(5, 0, 1, 0, 0);       // corner: three pixels
  append_record(3, 4, 101, 5, 3);     // erasing fill point, other corner
  append_record(5, 0, 1, 3, 1);       // inside: five pixels
  append_record(5, 0, 3, 1, 3);       // pen 3: no mark
  append_record(6, 0, 1, 2, 3);       // not active yet
  append_record(5, 0, 1, -1, 2);      // dab left of the frame: only its right arm
  run(5);
  const std::vector<std::string> expected = {"xx.x..", "x.xxx.", "x..x.x", "....xx"};
  const PIXEL_YC red = host_rgb_to_yc(PIXEL{0, 0, 255});
  const PIXEL_YC white = host_rgb_to_yc(PIXEL{255, 255, 255});
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      EXPECT_TRUE(same(frame.at(x, y), expected[y][x] == 'x' ? red : white)) << "at " << x << "," << y;
  expect_padding_untouched();
}

TEST_F(Composition, MarksGoOverTheLightenedLines) {
  session.check()[CHECK_SHOW_FILL_POINTS] = 1;
  set_plane(mask_plane, {"111111", "111111", "111111", "111111"});
  append_record(0, 0, 1, 2, 2);
  run(0);
  EXPECT_TRUE(same(frame.at(2, 2), yc_of_index(6)));
  EXPECT_TRUE(same(frame.at(2, 1), yc_of_index(6)));
  EXPECT_TRUE(same(frame.at(1, 1), halfway_to_white(original(1, 1))));
}

// The point counts as extinguished from frame 10 itself on: at 9 it is marked, at 10 it is not.
// With the check off, the end frame is ignored.
TEST_F(Composition, ExtinguishedPointsAreNotMarkedWhileAutoExtinctionIsOn) {
  session.check()[CHECK_SHOW_CONTOURS] = 0;
  session.check()[CHECK_SHOW_FILL_POINTS] = 1;
  append_record(0, 20, 1, 1, 1, 10);  // switched off at frame 10
  const struct {
    int auto_extinction, n;
    bool marked;
  } rows[] = {{1, 9, true}, {1, 10, false}, {1, 12, false}, {0, 10, true}, {0, 12, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "check 7 " << r.auto_extinction << " frame " << r.n);
    // Marks stay in the frame from one run to the next, so the picture is restored before each.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) frame.at(x, y) = original(x, y);
    session.check()[CHECK_AUTO_EXTINCTION] = r.auto_extinction;
    run(r.n);
    EXPECT_EQ(same(frame.at(1, 1), yc_of_index(6)), r.marked);
    EXPECT_EQ(same(frame.at(1, 0), yc_of_index(6)), r.marked);
  }
}

// The starting mask type paints only fills and this mask has none, so the picture must come out
// unchanged.
TEST_F(Composition, ViewsOffLeaveLinesAndPointsAlone) {
  session.check()[CHECK_SHOW_CONTOURS] = 0;
  set_plane(mask_plane, {"1111", "1111"});
  append_record(0, 0, 1, 1, 1);
  run(0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) EXPECT_TRUE(same(frame.at(x, y), original(x, y))) << "at " << x << "," << y;
}

// Through the plug-in's frame entry: the fill-point mark at a corner, also while the host
// saves its output.
TEST(CompositionThroughTheFilter, FillPointAtTheCornerIsMarkedByThreePixels) {
  prepare_work_buffers();
  host_session session{GetFilterTable()};
  session.check()[CHECK_SHOW_FILL_POINTS] = 1;
  session.editing = false;
  session.saving = true;
  session.current_frame = 3;
  append_record(3, 0, 1, 0, 0);
  host_frame frame(80, 60);
  frame.fill_rgb(PIXEL{90, 120, 150});
  ASSERT_TRUE(session.process(frame));
  const PIXEL_YC yellow = host_rgb_to_yc(PIXEL{0, 255, 255});
  // The frame starts in one flat colour that is not yellow, so exactly three matches mean the
  // corner and its two neighbours inside the frame, and nothing else.
  int marked = 0;
  for (int y = 0; y < frame.h; ++y)
    for (int x = 0; x < frame.w; ++x) marked += same(frame.at(x, y), yellow);
  EXPECT_EQ(marked, 3);
  EXPECT_TRUE(same(frame.at(0, 0), yellow));
  EXPECT_TRUE(same(frame.at(1, 0), yellow));
  EXPECT_TRUE(same(frame.at(0, 1), yellow));
}

}  // namespace
