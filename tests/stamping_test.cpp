/*
 * Tests how records of the correction log become line pixels in mask_plane, and how those pixels
 * then show in a processed frame. The Stamping tests append records, call stamp_corrections
 * directly and compare the plane as text. The StampingThroughTheFilter tests run a whole host
 * session on flat grey, where a stamp is found as a pixel that differs from the input. Plane and
 * log are global, so both fixtures reset them before each test, and a loop that needs an empty log
 * resets them again for each row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "pipeline/stamping.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/correction_support.h"
#include "tests/test_support.h"

namespace {

using picture = std::vector<std::string>;

// Non-zero bytes of the first rows of mask_plane that lie outside a w x h frame.
int stray_pixels(int w, int h) {
  // Rows inside the frame are scanned from column w on, the eight rows below it from column 0. For
  // 6 x 4 that is columns 6 and up in rows 0 to 3, and whole rows 4 to 11.
  int count = 0;
  for (int y = 0; y < h + 8; ++y)
    for (int x = (y < h ? w : 0); x < PLANE_STRIDE; ++x) count += mask_plane[plane_index(x, y)] != 0;
  return count;
}

class Stamping : public ::testing::Test {
 protected:
  void SetUp() override { prepare_work_buffers(); }
};

TEST_F(Stamping, PenFootprintsOfEverySize) {
  struct row {
    int pen_code;
    picture expected;
  };
  // The record lies at (4, 3), the middle of the 9 x 7 picture. Size 2 has no middle pixel and
  // reaches right and down, to columns 4 and 5 and rows 3 and 4. Size 4 is a 5 x 5 square without
  // its corners, 21 pixels.
  const row rows[] = {
      {2, {".........", ".........", ".........", "....11...", "....11...", ".........", "........."}},
      {3, {".........", ".........", "...111...", "...111...", "...111...", ".........", "........."}},
      {4, {".........", "...111...", "..11111..", "..11111..", "..11111..", "...111...", "........."}},
      {5, {"...111...", "..11111..", ".1111111.", ".1111111.", ".1111111.", "..11111..", "...111..."}},
      // Sizes 6 and 7 (only from a loaded file) draw as size 5.
      {6, {"...111...", "..11111..", ".1111111.", ".1111111.", ".1111111.", "..11111..", "...111..."}},
      {7, {"...111...", "..11111..", ".1111111.", ".1111111.", ".1111111.", "..11111..", "...111..."}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.pen_code);
    // Without this reset the log would still hold the dabs of the rows before, and they would be
    // stamped again.
    prepare_work_buffers();
    append_record(0, 0, r.pen_code, 4, 3);
    stamp_corrections(plugin_frame_context(), 9, 7, 0);
    EXPECT_EQ(plane_text(mask_plane, 9, 7), r.expected);
  }
}

TEST_F(Stamping, FillPointsAndSizeZeroStampNothing) {
  const picture lines = {"#.#.#", ".#.#.", "#.#.#"};
  // Adding 100 to a pen code makes the dab erase, so 100, 101 and 109 are the erasing partners of
  // 0, 1 and 9.
  for (int pen_code : {0, 1, 8, 9, 100, 101, 109}) {
    SCOPED_TRACE(pen_code);
    prepare_work_buffers();
    set_plane(mask_plane, lines);
    append_record(0, 0, pen_code, 2, 1);
    stamp_corrections(plugin_frame_context(), 5, 3, 0);
    EXPECT_EQ(plane_text(mask_plane, 5, 3), (picture{"1.1.1", ".1.1.", "1.1.1"}));
  }
}

TEST_F(Stamping, ErasingDabClearsWhateverThePlaneHeld) {
  set_plane(mask_plane, {"#####", "#####", "#####", "#####"});
  // Size 3 around (2, 1) clears columns 1 to 3 of rows 0 to 2. The next dab covers columns 1 and 2
  // of rows 2 and 3, so only its lower row changes anything.
  append_record(0, 0, 103, 2, 1);
  append_record(0, 0, 102, 1, 2);  // half over pixels the first dab already cleared
  stamp_corrections(plugin_frame_context(), 5, 4, 0);
  EXPECT_EQ(plane_text(mask_plane, 5, 4), (picture{"1...1", "1...1", "1...1", "1..11"}));
}

TEST_F(Stamping, LaterRecordDecidesWhereStampsOverlap) {
  // The stamp fills columns 1 to 3 and the eraser then clears columns 2 to 4, which leaves column
  // 1.
  append_record(0, 0, 3, 2, 2);
  append_record(0, 0, 103, 3, 2);
  stamp_corrections(plugin_frame_context(), 6, 5, 0);
  EXPECT_EQ(plane_text(mask_plane, 6, 5), (picture{"......", ".1....", ".1....", ".1....", "......"}));

  // With the order reversed the eraser finds an empty plane, and the later stamp stays whole.
  prepare_work_buffers();
  append_record(0, 0, 103, 3, 2);
  append_record(0, 0, 3, 2, 2);
  stamp_corrections(plugin_frame_context(), 6, 5, 0);
  EXPECT_EQ(plane_text(mask_plane, 6, 5), (picture{"......", ".111..", ".111..", ".111..", "......"}));
}

TEST_F(Stamping, FootprintPixelsOutsideTheFrameAreSkipped) {
  struct row {
    const char* where;
    int pen_code, x, y;
    picture expected;
  };
  // Each footprint is cut, not shifted. Size 5 at (1, 1) spans rows -2 to 4 and its row 3 is five
  // pixels wide, columns -1 to 3, so four of them remain in the last row.
  const row rows[] = {
      {"pen 2 at the last column", 2, 5, 1, {"......", ".....1", ".....1", "......"}},
      {"pen 2 at the last row", 2, 1, 3, {"......", "......", "......", ".11..."}},
      {"pen 5 at (1, 1)", 5, 1, 1, {"11111.", "11111.", "11111.", "1111.."}},
      {"pen 5 with its dab left of the frame", 5, -2, 1, {"11....", "11....", "11....", "1....."}},
      {"pen 4 with its dab below the frame", 4, 2, 5, {"......", "......", "......", ".111.."}},
      {"pen 5 far outside", 5, 40, -30, {"......", "......", "......", "......"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.where);
    prepare_work_buffers();
    append_record(0, 0, r.pen_code, r.x, r.y);
    stamp_corrections(plugin_frame_context(), 6, 4, 0);
    EXPECT_EQ(plane_text(mask_plane, 6, 4), r.expected);
    // The plane is wider than the frame, so a pixel written past column 5 would land in valid
    // memory and go unseen in the picture above.
    EXPECT_EQ(stray_pixels(6, 4), 0);
  }
}

TEST_F(Stamping, OnlyRecordsActiveAtTheFrameStamp) {
  // The second argument is how many frames the record lasts beyond its first: this one is active
  // from 10 to 15 inclusive, the next on frame 12 alone.
  append_record(10, 5, 2, 0, 0);
  append_record(12, 0, 2, 3, 0);
  const struct {
    int n;
    picture expected;
  } rows[] = {{9, {".....", "....."}},
              {10, {"11...", "11..."}},
              {12, {"11.11", "11.11"}},
              {15, {"11...", "11..."}},
              {16, {".....", "....."}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.n);
    // Only the plane is cleared here; both records must stay in the log for the following frames.
    set_plane(mask_plane, {".....", "....."});
    stamp_corrections(plugin_frame_context(), 5, 2, r.n);
    EXPECT_EQ(plane_text(mask_plane, 5, 2), r.expected);
  }
}

// Through the plug-in's frame entry: on a flat picture the only lines are the stamps, and
// the contour-line view (on by default) lightens exactly those pixels.
class StampingThroughTheFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_work_buffers();
    frame.fill_rgb(grey);
  }

  // The pixels whose output differs from the flat input, as a picture.
  picture changed_pixels(int rows, int columns) {
    const PIXEL_YC flat = host_rgb_to_yc(grey);
    picture changed;
    for (int y = 0; y < rows; ++y) {
      std::string row;
      for (int x = 0; x < columns; ++x) {
        const PIXEL_YC c = frame.at(x, y);
        // A pixel counts as unchanged only when all three components match the flat colour.
        row += (c.y == flat.y && c.cb == flat.cb && c.cr == flat.cr) ? '.' : '1';
      }
      changed.push_back(row);
    }
    return changed;
  }

  // Counts over the whole frame, which catches a change outside the small corner that the pictures
  // show.
  int changed_count() {
    int count = 0;
    for (const std::string& row : changed_pixels(frame.h, frame.w))
      for (char c : row) count += c == '1';
    return count;
  }

  void process_at(int n) {
    session.current_frame = n;
    // The session works on the frame in place, so the flat colour is restored before each run;
    // otherwise lightened pixels of the last run would be taken as input.
    frame.fill_rgb(grey);
    ASSERT_TRUE(session.process(frame));
  }

  const PIXEL grey{90, 120, 150};
  host_session session{GetFilterTable()};
  host_frame frame{80, 60, 96};
};

TEST_F(StampingThroughTheFilter, PlainDabShowsAsLightenedLineAndCtrlDabErasesIt) {
  append_record(10, 0, 3, 3, 2);
  process_at(10);
  EXPECT_EQ(changed_pixels(5, 6), (picture{"......", "..111.", "..111.", "..111.", "......"}));
  EXPECT_EQ(changed_count(), 9);
  const PIXEL_YC flat = host_rgb_to_yc(grey);
  const PIXEL_YC white = host_rgb_to_yc(PIXEL{255, 255, 255});
  // A line pixel comes out halfway between its own colour and white, in each component and with
  // integer division.
  EXPECT_EQ(frame.at(3, 2).y, (flat.y + white.y) / 2);
  EXPECT_EQ(frame.at(3, 2).cb, (flat.cb + white.cb) / 2);
  EXPECT_EQ(frame.at(3, 2).cr, (flat.cr + white.cr) / 2);

  // The eraser covers columns 3 and 4 of rows 2 and 3, four of the nine stamped pixels. The first
  // record is still in the log, so this run stamps it again before erasing.
  append_record(10, 0, 102, 3, 2);
  process_at(10);
  EXPECT_EQ(changed_pixels(5, 6), (picture{"......", "..111.", "..1...", "..1...", "......"}));
  EXPECT_EQ(changed_count(), 5);
}

TEST_F(StampingThroughTheFilter, DabStaysFromItsFrameForItsDuration) {
  // Size 4 covers 3 + 5 + 5 + 5 + 3 = 21 pixels, and (40, 30) is far enough from the edges for
  // none to be cut. A duration of 5 keeps it through frame 15.
  append_record(10, 5, 4, 40, 30);
  const struct {
    int n;
    int changed;
  } rows[] = {{9, 0}, {10, 21}, {13, 21}, {15, 21}, {16, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.n);
    process_at(r.n);
    EXPECT_EQ(changed_count(), r.changed);
  }
}

}  // namespace
