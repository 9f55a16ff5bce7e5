// The AviUtl2 front end against the 1.x front end: on frames up to 2048 x 2048 its RGB result
// equals, byte for byte, what the 1.x filter gives under a host whose colour conversion is the
// identity (y = b, cb = g, cr = r), and every pixel keeps its alpha.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "files/correction_line.h"
#include "files/table_file_format.h"
#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/filter2_support.h"
#include "tests/test_support.h"

namespace {

// The members of PIXEL_YC are 16-bit, so a byte from 0 to 255 is stored exactly, with none of the
// rounding a real colour conversion brings.
BOOL FM2_CDECL identity_rgb2yc(PIXEL_YC* ycp, PIXEL* pixelp, int w) {
  for (int i = 0; i < w; ++i) ycp[i] = PIXEL_YC{pixelp[i].b, pixelp[i].g, pixelp[i].r};
  return TRUE;
}

// Undoes identity_rgb2yc. The casts lose nothing while the values stay within 0 to 255; a value
// outside would wrap.
BOOL FM2_CDECL identity_yc2rgb(PIXEL* pixelp, PIXEL_YC* ycp, int w) {
  for (int i = 0; i < w; ++i)
    pixelp[i] = PIXEL{static_cast<unsigned char>(ycp[i].y), static_cast<unsigned char>(ycp[i].cb),
                      static_cast<unsigned char>(ycp[i].cr)};
  return TRUE;
}

// One combination of settings, given as the 1.x controls; the AviUtl2 items take the same.
struct settings_case {
  const char* name;
  // Indexed by the TRACK_ constants, as check is by the CHECK_ constants; set_items picks out the
  // entries that have an AviUtl2 item.
  int track[TRACK_COUNT];
  int check[CHECK_COUNT];
  // Whether corrections.csv is loaded on both sides; colour_table says the same for table.mipo2.
  bool corrections;
  bool colour_table;
};

// The run of 4, 1, 0 in the middle of the tracks and the first two checks, both 0, are the same in
// each row. Later tests pick rows by index, so a row inserted in between changes what they run.
constexpr settings_case CASES[] = {
    {"defaults", {0, 192, 192, 70, 1, 4, 1, 0, 3000, 1, 1, 6}, {0, 0, 1, 0, 0, 1, 0, 0}, false, false},
    {"compass, two-pixel completion, thinning, rounding",
     {1, 230, 150, 40, 2, 4, 1, 0, 500, 1, 3, 5}, {0, 0, 1, 1, 1, 1, 1, 0}, true, false},
    {"forward difference, matte, no completion", {2, 120, 250, 100, 0, 4, 1, 0, 0, 3, 2, 4}, {0, 0, 0, 0, 0, 0, 1, 0},
     true, true},
    {"unfilled painted, auto-extinction, every view", {0, 250, 1, 0, 1, 4, 1, 0, 9999, 2, 7, 0},
     {0, 0, 1, 1, 1, 1, 1, 1}, true, true},
    {"mask type 0, colour table only", {0, 200, 200, 50, 2, 4, 1, 0, 30, 0, 6, 1}, {0, 0, 0, 1, 0, 1, 0, 1}, false,
     true},
};

struct picture_case {
  int w;
  int h;
  std::uint32_t seed;
};

// From a single pixel upwards, with several odd sizes, so that borders and row ends are met where
// hardly any neighbours exist.
constexpr picture_case PICTURES[] = {{1, 1, 1}, {2, 3, 2}, {7, 5, 3},      {33, 17, 4},
                                     {64, 64, 5}, {333, 121, 6}, {640, 360, 7}};

// Fill points and strokes over the first frames, some outside small pictures.
std::string corrections_csv() {
  // With frames 0 to 3 run, some entries start late: the one at start 2 with length 0 counts in
  // frame 2 alone. The point (3, 3) is outside the 1x1 and 2x3 pictures, and (300, 200) is outside
  // all but the largest one listed.
  return "0, 3, 1, 3, 3\r\n"
         "0, 3, 1, 20, 10\r\n"
         "1, 2, 1, 100, 50\r\n"
         "0, 5, 3, 10, 4\r\n"
         "2, 0, 105, 12, 4\r\n"
         "0, 9, 1, 300, 200\r\n"
         "1, 1, 4, 200, 100\r\n";
}

// A table removing the colours of a few outlines and one fill, with every other byte's bit
// 0 clear but higher bits set (colour-recording areas, which never count).
std::string colour_table_file() {
  std::string bytes(static_cast<std::size_t>(TABLE_FILE_BYTES), '\0');
  std::memcpy(&bytes[0], TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG));
  unsigned char* table = reinterpret_cast<unsigned char*>(&bytes[TABLE_HEADER_BYTES + TABLE_SETTINGS_BYTES]);
  // 6 is binary 110, so bit 0 is clear and these colours must still count as lines.
  for (int i = 0; i < COLOR_TABLE_BYTES; i += 97) table[i] = 6;
  // Runs after the loop above, so a 1 replaces a 6 where both fall on one entry. Blue is the high
  // byte of the index: b 1, g 2, r 4 gives 65536 + 512 + 4 = 66052. In all 40 * 40 * 20 = 32,000
  // dark colours are removed.
  for (int b = 0; b < 40; ++b)
    for (int g = 0; g < 40; ++g)
      for (int r = 0; r < 40; r += 2) table[(b << 16) | (g << 8) | r] = 1;
  return bytes;
}

class Filter2Identity : public filter2_test {
 protected:
  // The base SetUp comes first, since write and host belong to it. Both files are written once
  // here and shared by all cases of a test.
  void SetUp() override {
    filter2_test::SetUp();
    prepare_work_buffers();
    write("corrections.csv", corrections_csv());
    write("table.mipo2", colour_table_file());
  }

  // The 1.x state a loaded CSV and table would leave.
  void load_into_one_x(bool corrections, bool colour_table) {
    // These are globals that survive from one case to the next, so both are emptied before
    // anything is loaded.
    correction_count = 0;
    std::memset(color_table, 0, COLOR_TABLE_BYTES);
    if (corrections) {
      std::FILE* f = std::fopen(path("corrections.csv").c_str(), "rb");
      ASSERT_NE(f, nullptr);
      correction_count = read_correction_lines(f, correction_log, CORRECTION_CAPACITY);
      std::fclose(f);
    }
    if (colour_table) {
      std::FILE* f = std::fopen(path("table.mipo2").c_str(), "rb");
      ASSERT_NE(f, nullptr);
      table_file_header_record header;
      // The settings stored in the table file go into a local array and are dropped; otherwise
      // they could replace the controls of the case under test.
      std::int32_t settings[SETTINGS_WORDS];
      ASSERT_TRUE(read_table_file(f, header, settings, color_table));
      std::fclose(f);
    }
  }

  // CSVフレーム補正, 線下まで塗る and 線の検出 are not set, so the comparison also relies on their default of 0
  // leaving the result alone.
  void set_items(filter2_effect* e, const settings_case& c) {
    host.set_select(e, "EG線種", c.track[TRACK_EDGE_TYPE]);
    host.set_track(e, "EG感度U", c.track[TRACK_SENSITIVITY_UPPER]);
    host.set_track(e, "EG感度D", c.track[TRACK_SENSITIVITY_LOWER]);
    host.set_track(e, "EG上下%", c.track[TRACK_SPLIT_PERCENT]);
    host.set_select(e, "EG補完", c.track[TRACK_EDGE_COMPLETION]);
    host.set_track(e, "穴埋P数", c.track[TRACK_HOLE_FILL_LIMIT]);
    host.set_select(e, "ﾏｽｸType", c.track[TRACK_MASK_TYPE]);
    host.set_select(e, "ﾏｽｸ色1", c.track[TRACK_MASK_COLOUR1]);
    host.set_select(e, "ﾏｽｸ色2", c.track[TRACK_MASK_COLOUR2]);
    host.set_check(e, "EG補完前に孤立粒子除去", c.check[CHECK_REMOVE_PARTICLES] != 0);
    host.set_check(e, "太い線を少し細める", c.check[CHECK_THIN_LINES] != 0);
    host.set_check(e, "塗り絵輪郭を丸める", c.check[CHECK_ROUND_CONTOURS] != 0);
    host.set_check(e, "*塗り絵輪郭線確認", c.check[CHECK_SHOW_CONTOURS] != 0);
    host.set_check(e, "*塗潰しポイント確認", c.check[CHECK_SHOW_FILL_POINTS] != 0);
    host.set_check(e, "*塗潰しの接触検知自動消滅", c.check[CHECK_AUTO_EXTINCTION] != 0);
    host.set_file(e, "手動修正CSV", c.corrections ? path16("corrections.csv") : u"");
    host.set_file(e, "色抜テーブル", c.colour_table ? path16("table.mipo2") : u"");
  }

  // Runs frames 0..frames-1 of a moving cel through both front ends and compares every frame.
  void expect_same_frames(const picture_case& picture, const settings_case& c, int frames) {
    host_session session(GetFilterTable());
    ASSERT_TRUE(session.init());
    // Put in after init and before the first process call, so that the 1.x filter works on the
    // same bytes as the AviUtl2 one.
    session.filter()->exfunc->rgb2yc = identity_rgb2yc;
    session.filter()->exfunc->yc2rgb = identity_yc2rgb;
    for (int i = 0; i < TRACK_COUNT; ++i) session.track()[i] = c.track[i];
    for (int i = 0; i < CHECK_COUNT; ++i) session.check()[i] = c.check[i];
    load_into_one_x(c.corrections, c.colour_table);
    // No frame has the number -1, so frame 0 of this case cannot be taken for frame 0 of the case
    // before.
    cached_frame = -1;

    filter2_effect* effect = host.create_effect();
    set_items(effect, c);
    for (int n = 0; n < frames; ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      const rgba_image input = make_cel(picture.w, picture.h, picture.seed, n);
      host_frame frame(picture.w, picture.h);
      for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x) {
          const filter2::PixelRGBA& p = input.pixels[static_cast<std::size_t>(y) * picture.w + x];
          // The same mapping as identity_rgb2yc, so both sides start from equal bytes.
          frame.at(x, y) = PIXEL_YC{p.b, p.g, p.r};
        }
      // The 1.x side takes the frame number from the session, the AviUtl2 side as an argument; the
      // two must agree or the corrections would differ.
      session.current_frame = n;
      ASSERT_TRUE(session.process(frame));

      // A copy, because process works in place and the untouched input is needed for the alpha
      // check.
      rgba_image output = input;
      ASSERT_TRUE(host.process(effect, output, n));
      ASSERT_EQ(output.w, picture.w);
      ASSERT_EQ(output.h, picture.h);
      int differing = 0;
      for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x) {
          const filter2::PixelRGBA& got = output.at(x, y);
          const PIXEL_YC& want = frame.at(x, y);
          const bool same = got.b == want.y && got.g == want.cb && got.r == want.cr &&
                            got.a == input.pixels[static_cast<std::size_t>(y) * picture.w + x].a;
          // The counter rises for each differing pixel, but the first three alone are printed, so
          // a wholly wrong frame does not flood the log.
          if (!same && differing++ < 3)
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): rgba " << int(got.r) << "," << int(got.g) << ","
                          << int(got.b) << "," << int(got.a) << " against 1.x yc " << want.y << "," << want.cb << ","
                          << want.cr;
        }
      ASSERT_EQ(differing, 0);
    }
    host.destroy_effect(effect);
    session.exit();
  }
};

TEST_F(Filter2Identity, EveryPictureAndSettingGivesTheOneXBytes) {
  for (const settings_case& c : CASES) {
    for (const picture_case& picture : PICTURES) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(picture.w) + "x" + std::to_string(picture.h));
      // Four frames let the entries starting at 1 and 2 come into play: 5 settings * 7 pictures *
      // 4 frames are 140 comparisons.
      expect_same_frames(picture, c, 4);
    }
  }
}

TEST_F(Filter2Identity, TheLargestOneXFrameGivesTheOneXBytes) {
  // CASES[3] loads both files and turns auto-extinction on; the second frame then runs with a
  // record left by the first.
  expect_same_frames(picture_case{2048, 2048, 11}, CASES[3], 2);
}

TEST_F(Filter2Identity, EveryPoolSizeGivesTheOneXBytes) {
  for (const int workers : {1, 2, 3, 16}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    // The pool size is changed between shutdown and load, while the fixture's host does not have
    // the module in use.
    host.shutdown();
    set_pool_workers(workers);
    std::string error;
    ASSERT_TRUE(host.load(FM2_FILTER2_PATH, error)) << error;
    // Even worker counts take CASES[1] and odd ones CASES[3]: 1 and 3 run the latter, 2 and 16 the
    // former.
    expect_same_frames(picture_case{640, 360, 7}, CASES[workers % 2 == 0 ? 1 : 3], 2);
    expect_same_frames(picture_case{333, 121, 6}, CASES[2], 2);
  }
  set_pool_workers(-1);
}

}  // namespace
