/*
 * Runs the 1.x filter's whole frame pass through a host_session and checks what it leaves in the
 * frame, the global planes, settings_block and the cache keys. Many tests plant bytes in
 * edge_plane or rgb_frame, mark them as cached and only then call process, so that the pass starts
 * from known edges. Tests of a pass that must not run take a snapshot of that state before and
 * after and expect no change. Since the state is global, each test has to set up what it relies
 * on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/test_support.h"

namespace {

unsigned char& at(unsigned char* plane, int x, int y) { return plane[plane_index(x, y)]; }

bool same_pixels(const host_frame& a, const host_frame& b) {
  // The sizes are compared first, so memcmp never reads past the shorter frame.
  return a.pixels.size() == b.pixels.size() &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(PIXEL_YC)) == 0;
}

// Everything a pass leaves behind, to show that a pass did nothing at all.
struct pass_traces {
  int frame_w, frame_h, cached_frame, cached_edge_type;
  std::vector<std::int32_t> settings;
  std::vector<unsigned char> mask, line, edge;

  static pass_traces take() {
    pass_traces t;
    // Inside this struct the plain names mean its own fields; the :: is needed to reach the
    // filter's globals.
    t.frame_w = ::frame_w;
    t.frame_h = ::frame_h;
    t.cached_frame = ::cached_frame;
    t.cached_edge_type = ::cached_edge_type;
    t.settings.assign(settings_block, settings_block + SETTINGS_WORDS);
    // Whole planes are copied, not just the frame's part, so a stray write outside the picture
    // shows as well.
    t.mask.assign(mask_plane, mask_plane + PLANE_BYTES);
    t.line.assign(line_plane, line_plane + PLANE_BYTES);
    t.edge.assign(edge_plane, edge_plane + PLANE_BYTES);
    return t;
  }
  bool operator==(const pass_traces& o) const {
    return frame_w == o.frame_w && frame_h == o.frame_h && cached_frame == o.cached_frame &&
           cached_edge_type == o.cached_edge_type && settings == o.settings && mask == o.mask && line == o.line &&
           edge == o.edge;
  }
};

// Leaves marks in every piece of state a pass writes, so that a pass that runs shows.
void mark_state() {
  // Negative sizes can't come from a real frame, so any pass that stores its frame size changes
  // the traces.
  frame_w = -7;
  frame_h = -8;
  cached_frame = 1234;
  cached_edge_type = 1;
  for (int word = 0; word < SETTINGS_WORDS; ++word) settings_block[word] = 100 + word;
  std::memset(mask_plane, 9, PLANE_BYTES);
  std::memset(line_plane, 9, PLANE_BYTES);
  std::memset(edge_plane, 9, PLANE_BYTES);
}

// column is the first bright one: with 5, columns 0..4 are low and 5 onwards high, and the tests
// look for the edge in column 4, the last dark one.
host_frame vertical_step_frame(int w, int h, int column, unsigned char low, unsigned char high) {
  host_frame frame(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char v = x >= column ? high : low;
      frame.set_rgb(x, y, PIXEL{v, v, v});
    }
  return frame;
}

// row is the first bright one, so with 4 the edge is looked for in row 3.
host_frame horizontal_step_frame(int w, int h, int row, unsigned char low, unsigned char high) {
  host_frame frame(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char v = y >= row ? high : low;
      frame.set_rgb(x, y, PIXEL{v, v, v});
    }
  return frame;
}

std::vector<unsigned char> edge_rows(int w, int h) {
  std::vector<unsigned char> rows;
  // plane_index(w, y) is one past the last pixel of the row. Only the frame's own part is taken,
  // as the bytes beyond it may be left from a larger frame.
  for (int y = 0; y < h; ++y) rows.insert(rows.end(), edge_plane + plane_index(0, y), edge_plane + plane_index(w, y));
  return rows;
}

class FrameDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_work_buffers();
    // The flag is global. It is cleared here and again in TearDown so that a test which sets it
    // can't block the next one.
    busy_flag = 0;
  }
  void TearDown() override { busy_flag = 0; }

  // Only the threshold shapes line_plane.
  // Only the line art: no clean-up, no hole filling, and no view that would change the
  // frame handed back (a frame is processed again in some tests).
  void threshold_only() {
    session.check()[CHECK_REMOVE_PARTICLES] = 0;
    session.check()[CHECK_THIN_LINES] = 0;
    session.track()[TRACK_EDGE_COMPLETION] = 0;
    session.track()[TRACK_HOLE_FILL_LIMIT] = 0;
    session.check()[CHECK_SHOW_CONTOURS] = 0;
  }
  // The next pass finds rgb_frame and edge_plane in the cache and uses them as they are.
  void keep_planes_cached() {
    // Copies both cache keys as they are now, so call it after the last change to current_frame or
    // the edge type and before process. With a key changed later, the pass would rebuild the
    // planes and lose the planted bytes.
    cached_frame = session.current_frame;
    cached_edge_type = session.track()[TRACK_EDGE_TYPE];
  }

  host_session session{GetFilterTable()};
};

TEST_F(FrameDriver, SplitRowDividesTheUpperAndLowerThresholds) {
  const int w = 3, h = 1080;
  threshold_only();
  session.track()[TRACK_SENSITIVITY_UPPER] = 250;  // threshold 5
  session.track()[TRACK_SENSITIVITY_LOWER] = 1;    // threshold 254
  struct split_case {
    int percent;
    int first_lower_row;
  };
  // The first lower row is h * percent / 100, rounded down: 1080 * 70 / 100 = 756, and 1080 * 33 /
  // 100 = 356.4 gives 356. With 0 every row is lower, with 100 every row is upper.
  for (const split_case& c : {split_case{70, 756}, split_case{0, 0}, split_case{100, 1080}, split_case{33, 356}}) {
    SCOPED_TRACE(c.percent);
    session.track()[TRACK_SPLIT_PERCENT] = c.percent;
    // Strength 100 lies between the thresholds 5 and 254, so a row becomes a line exactly when the
    // upper one is applied.
    for (int y = 0; y < h; ++y) std::memset(edge_plane + plane_index(0, y), 100, w);
    keep_planes_cached();
    host_frame frame(w, h);
    ASSERT_EQ(session.process(frame), TRUE);
    for (int y = 0; y < h; ++y) ASSERT_EQ(at(line_plane, 1, y), y < c.first_lower_row ? 1 : 0) << "row " << y;
  }
}

TEST_F(FrameDriver, LineNeedsEdgeStrengthAboveTwoHundredFiftyFiveMinusSensitivity) {
  struct sensitivity_case {
    int sensitivity, strength, line;
  };
  // The comparison is strict. Sensitivity 192 gives threshold 63, so 64 is a line and 63 is not;
  // sensitivity 1 gives 254, which only 255 passes.
  const sensitivity_case cases[] = {{192, 64, 1}, {192, 63, 0}, {250, 6, 1}, {250, 5, 0}, {1, 255, 1}, {1, 254, 0}};
  threshold_only();
  for (int split : {100, 0}) {  // every row upper, every row lower
    session.track()[TRACK_SPLIT_PERCENT] = split;
    for (const sensitivity_case& c : cases) {
      SCOPED_TRACE("split " + std::to_string(split) + " sensitivity " + std::to_string(c.sensitivity) +
                   " strength " + std::to_string(c.strength));
      // The half not under test gets sensitivity 100, threshold 155. Strength 64 would then give
      // no line and 254 would give one, so a mix-up of the halves shows.
      session.track()[TRACK_SENSITIVITY_UPPER] = split == 100 ? c.sensitivity : 100;
      session.track()[TRACK_SENSITIVITY_LOWER] = split == 0 ? c.sensitivity : 100;
      std::memset(edge_plane, 0, PLANE_BYTES);
      at(edge_plane, 2, 1) = static_cast<unsigned char>(c.strength);
      keep_planes_cached();
      host_frame frame(5, 3);
      session.process(frame);
      EXPECT_EQ(at(line_plane, 2, 1), c.line);
    }
  }
}

TEST_F(FrameDriver, RemovedColourNeverMakesALineAndOnlyBitZeroRemoves) {
  threshold_only();
  const int w = 4, h = 1;
  // Pixel 0: b 10, g 20, r 30; pixel 1: the same bytes in the other order; all strong edges.
  const unsigned char colours[2][3] = {{10, 20, 30}, {30, 20, 10}};
  // rgb_frame holds three bytes a pixel, blue first. These colours count only because
  // keep_planes_cached stops the pass from loading the blank frame over them.
  for (int x = 0; x < 2; ++x) std::memcpy(rgb_frame + 3 * x, colours[x], 3);
  // Blue is the high byte: 655360 + 5120 + 30 = 660510. Pixel 1 looks up 1971210 instead, so its
  // line would vanish if the byte order were swapped.
  const int index = (10 << 16) | (20 << 8) | 30;
  struct table_case {
    unsigned char entry;
    int line0;
  };
  // 1 and 0xFF have bit 0 set and remove the colour; 0xFE and 0x80 have it clear and leave the
  // line.
  for (const table_case& c : {table_case{1, 0}, table_case{0xFE, 1}, table_case{0xFF, 0}, table_case{0x80, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.entry));
    color_table[index] = c.entry;
    std::memset(edge_plane, 255, static_cast<std::size_t>(w));
    keep_planes_cached();
    host_frame frame(w, h);
    session.process(frame);
    EXPECT_EQ(at(line_plane, 0, 0), c.line0);
    EXPECT_EQ(at(line_plane, 1, 0), 1);
  }
}

TEST_F(FrameDriver, LinesAreCopiedIntoTheClearedMask) {
  threshold_only();
  session.track()[TRACK_SPLIT_PERCENT] = 100;
  // Old 2s fill the mask, so a pass that only wrote the line pixels, without clearing first, would
  // fail the comparison.
  std::memset(mask_plane, 2, PLANE_BYTES);
  std::memset(edge_plane, 0, PLANE_BYTES);
  at(edge_plane, 1, 0) = 200;
  at(edge_plane, 3, 2) = 200;
  keep_planes_cached();
  host_frame frame(5, 3);
  session.process(frame);
  EXPECT_EQ(plane_text(mask_plane, 5, 3), (std::vector<std::string>{".1...", ".....", "...1."}));
}

// Row 5: a run of 7 and, three pixels after it, a lone pixel; row 10: a gap of two pixels.
// Thinning first shortens the run so that completion finds no gap to the lone pixel;
// completion first would join them and thinning would then trim the joined run.
TEST_F(FrameDriver, ThinningRunsBeforeCompletionEachWhenSwitchedOn) {
  struct cleanup_case {
    int thin, completion;
    const char* row5;
    const char* row10;
  };
  // Row 5 starts as 2..8 and 11. Thinning cuts the run to 3..7, which leaves a gap of three pixels
  // that completion doesn't close; without thinning the gap is 9 and 10, and the result is 2..11.
  // In row 10 thinning leaves the lone pixels 3 and 6 alone, so completion joins them either way.
  const cleanup_case cases[] = {
      {1, 2, "...11111...1........", "...1111............."},
      {0, 2, "..1111111111........", "...1111............."},
      {1, 0, "...11111...1........", "...1..1............."},
      {0, 0, "..1111111..1........", "...1..1............."},
  };
  // Off, so that the lone pixels are still there for thinning and completion to work on.
  session.check()[CHECK_REMOVE_PARTICLES] = 0;
  for (const cleanup_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.thin) + " " + std::to_string(c.completion));
    session.check()[CHECK_THIN_LINES] = c.thin;
    session.track()[TRACK_EDGE_COMPLETION] = c.completion;
    std::memset(edge_plane, 0, PLANE_BYTES);
    for (int x = 2; x <= 8; ++x) at(edge_plane, x, 5) = 255;
    at(edge_plane, 11, 5) = 255;
    at(edge_plane, 3, 10) = 255;
    at(edge_plane, 6, 10) = 255;
    keep_planes_cached();
    host_frame frame(20, 20);
    session.process(frame);
    const std::vector<std::string> rows = plane_text(line_plane, 20, 20);
    EXPECT_EQ(rows[5], c.row5);
    EXPECT_EQ(rows[10], c.row10);
  }
}

TEST_F(FrameDriver, SettingsBlockCarriesTheSettingsOfTheLastFrame) {
  // Distinct marks show which words the pass writes: word 0 keeps its 100, while the others are
  // overwritten, many of them with 0.
  for (int word = 0; word < SETTINGS_WORDS; ++word) settings_block[word] = 100 + word;
  session.track()[TRACK_HOLE_FILL_LIMIT] = 1234;
  session.track()[TRACK_MASK_TYPE] = 3;
  session.track()[TRACK_MASK_COLOUR1] = 5;
  session.track()[TRACK_MASK_COLOUR2] = 2;
  session.check()[CHECK_ROUND_CONTOURS] = 1;
  host_frame frame(6, 4);
  session.process(frame);
  // Words 9 to 12 carry the hole fill limit, mask type and two mask colours set above.
  const std::vector<std::int32_t> expected = {100, 0, 0, 0, 0, 0, 0, 0, 0, 1234, 3, 5, 2, 0, 1, 0};
  EXPECT_EQ(std::vector<std::int32_t>(settings_block, settings_block + SETTINGS_WORDS), expected);
  EXPECT_EQ(frame_w, 6);
  EXPECT_EQ(frame_h, 4);
}

// The edge map of frame n stays until the frame number or the edge type changes.
TEST_F(FrameDriver, FrameCacheIsKeyedByFrameNumberAndEdgeTypeOnly) {
  const int w = 12, h = 8;
  threshold_only();
  // A step of only 20 levels: strong enough for a line at the first sensitivity, too weak for the
  // threshold of 245 used later.
  host_frame columns = vertical_step_frame(w, h, 5, 60, 80);
  host_frame rows = horizontal_step_frame(w, h, 4, 60, 80);

  session.current_frame = 3;
  session.process(columns);
  EXPECT_EQ(cached_frame, 3);
  EXPECT_EQ(cached_edge_type, 0);
  const std::vector<unsigned char> column_edges = edge_rows(w, h);
  EXPECT_NE(at(edge_plane, 4, 2), 0);
  EXPECT_EQ(at(line_plane, 4, 2), 1);

  // Another picture at the same frame number, another sensitivity: the old map is kept and
  // the new sensitivity shows at once.
  session.track()[TRACK_SENSITIVITY_UPPER] = 10;
  session.track()[TRACK_SENSITIVITY_LOWER] = 10;
  session.process(rows);
  // The picture handed over now has a horizontal step, so equal edges prove that the map was not
  // rebuilt.
  EXPECT_EQ(edge_rows(w, h), column_edges);
  EXPECT_EQ(at(line_plane, 4, 2), 0);

  // A new edge type rebuilds the map from the picture now handed over.
  session.track()[TRACK_EDGE_TYPE] = 1;
  session.process(rows);
  EXPECT_EQ(cached_frame, 3);
  EXPECT_EQ(cached_edge_type, 1);
  // Row 3 now holds the edge and the old column edge at (4, 1) is gone, so the map comes from the
  // new picture.
  EXPECT_NE(at(edge_plane, 2, 3), 0);
  EXPECT_EQ(at(edge_plane, 4, 1), 0);
  const std::vector<unsigned char> row_edges = edge_rows(w, h);

  // A new frame number rebuilds it too.
  session.current_frame = 4;
  // The edge type stays at 1, so the frame number alone causes this rebuild.
  session.process(columns);
  EXPECT_EQ(cached_frame, 4);
  EXPECT_NE(edge_rows(w, h), row_edges);
  EXPECT_NE(at(edge_plane, 4, 2), 0);
}

TEST_F(FrameDriver, BuffersReleasedAndAllocatedAgainHoldNoCachedFrame) {
  threshold_only();
  const host_frame original = vertical_step_frame(12, 8, 5, 0, 200);
  session.current_frame = 6;
  // process writes its result into the frame it is given, so each pass gets its own copy of the
  // original.
  host_frame first = original;
  session.process(first);
  ASSERT_EQ(at(line_plane, 4, 2), 1);

  // The same frame number after the host released and allocated the buffers again: the
  // zeroed planes must not pass for the frame.
  session.exit();
  session.init();
  host_frame again = original;
  session.process(again);
  EXPECT_EQ(at(line_plane, 4, 2), 1);
  EXPECT_TRUE(same_pixels(again, first));
}

TEST_F(FrameDriver, FrameNumberComesFromTheHostNeverFromTheFrameField) {
  host_frame columns = vertical_step_frame(10, 6, 5, 0, 200);
  host_frame blank(10, 6);
  // Filled by hand instead of through session.process, so that the frame field can differ from the
  // host's frame number.
  FILTER_PROC_INFO info;
  std::memset(&info, 0, sizeof(info));
  info.w = 10;
  info.h = 6;
  info.max_w = 10;
  info.max_h = 6;
  info.editp = &session;

  session.current_frame = 7;
  info.ycp_edit = columns.pixels.data();
  // 99 against the host's 7: cached_frame then tells which number the pass took.
  info.frame = 99;
  session.filter()->func_proc(session.filter(), &info);
  EXPECT_EQ(cached_frame, 7);
  const std::vector<unsigned char> edges = edge_rows(10, 6);

  // Same host frame, other frame field, other picture: a cache hit.
  info.ycp_edit = blank.pixels.data();
  info.frame = 100;
  // A blank picture has no step, so a pass that followed the frame field would rebuild the map and
  // lose the edges.
  session.filter()->func_proc(session.filter(), &info);
  EXPECT_EQ(cached_frame, 7);
  EXPECT_EQ(edge_rows(10, 6), edges);
}

TEST_F(FrameDriver, PassThatStopsAtEntryLeavesFrameAndCacheAsTheyWere) {
  host_frame columns = vertical_step_frame(10, 6, 5, 0, 200);
  session.current_frame = 2;
  session.process(columns);
  // Taken after a complete pass, so a real cached frame is at stake and not just an empty one.
  const pass_traces before = pass_traces::take();

  session.editing = false;
  // Frame number, edge type and picture all change, so a pass that ran would rebuild the cache and
  // show in the traces.
  session.current_frame = 9;
  session.track()[TRACK_EDGE_TYPE] = 2;
  host_frame other = horizontal_step_frame(10, 6, 3, 0, 200);
  const host_frame original = other;
  EXPECT_EQ(session.process(other), TRUE);
  EXPECT_TRUE(same_pixels(other, original));
  EXPECT_TRUE(pass_traces::take() == before);
}

TEST_F(FrameDriver, RunsOnlyWhileAVideoIsOpenOrBeingSaved) {
  struct host_state_case {
    bool editing, saving, runs;
  };
  // Either flag is enough to let the pass run, and process returns TRUE in all three cases, so the
  // return value doesn't tell whether the frame was processed.
  for (const host_state_case& c : {host_state_case{false, false, false}, host_state_case{false, true, true},
                                   host_state_case{true, false, true}}) {
    SCOPED_TRACE(std::to_string(c.editing) + " " + std::to_string(c.saving));
    // Marked afresh each round, because a pass that ran in the round before has overwritten the
    // marks.
    mark_state();
    const pass_traces marked = pass_traces::take();
    session.editing = c.editing;
    session.saving = c.saving;
    host_frame frame = vertical_step_frame(10, 6, 5, 0, 200);
    const host_frame original = frame;
    EXPECT_EQ(session.process(frame), TRUE);
    EXPECT_EQ(pass_traces::take() == marked, !c.runs);
    if (c.runs) {
      EXPECT_EQ(frame_w, 10);
    } else {
      EXPECT_TRUE(same_pixels(frame, original));
    }
  }
}

TEST_F(FrameDriver, DialogBusyLeavesTheFrameUnprocessed) {
  mark_state();
  const pass_traces marked = pass_traces::take();
  dialog_busy = 1;
  host_frame frame = vertical_step_frame(10, 6, 5, 0, 200);
  const host_frame original = frame;
  EXPECT_EQ(session.process(frame), TRUE);
  // Cleared right after the call because TearDown resets only busy_flag; left at 1 it would stop
  // the passes of later tests.
  dialog_busy = 0;
  EXPECT_TRUE(same_pixels(frame, original));
  EXPECT_TRUE(pass_traces::take() == marked);
}

TEST_F(FrameDriver, FramesLargerThanTheBuffersPassUnchanged) {
  // Too wide only, too high only, and both: each dimension has to be checked on its own against
  // the limit of 2048.
  for (const auto& size : {std::pair<int, int>{2049, 3}, std::pair<int, int>{3, 2049}, std::pair<int, int>{4000, 2049}}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    mark_state();
    const pass_traces marked = pass_traces::take();
    host_frame frame = vertical_step_frame(size.first, size.second, 1, 0, 200);
    const host_frame original = frame;
    EXPECT_EQ(session.process(frame), TRUE);
    EXPECT_TRUE(same_pixels(frame, original));
    EXPECT_TRUE(pass_traces::take() == marked);
  }
}

TEST_F(FrameDriver, FrameOfTheFullBufferSizeIsProcessedToItsLastRowAndColumn) {
  const int size = MAX_FRAME_SIZE;
  host_frame frame(size, size);
  frame.fill_rgb(PIXEL{255, 255, 255});
  // The bands lie close to the far edges, so a pass that stops short of the last rows or columns
  // loses their lines.
  const PIXEL ink{0, 0, 0};
  // A vertical band in columns 2038..2040 and a horizontal band in rows 2040..2042.
  for (int y = 0; y < size; ++y)
    for (int x = 2038; x <= 2040; ++x) frame.set_rgb(x, y, ink);
  for (int y = 2040; y <= 2042; ++y)
    for (int x = 0; x < size; ++x) frame.set_rgb(x, y, ink);
  // No hole filling, so the mask is checked for the copied lines alone.
  session.track()[TRACK_HOLE_FILL_LIMIT] = 0;
  EXPECT_EQ(session.process(frame), TRUE);
  EXPECT_EQ(frame_w, size);
  EXPECT_EQ(frame_h, size);
  // Row 0 and column 0 are left out: the particle pass clears line ends that touch the border.
  for (int y : {1, 1000, 2047}) {
    SCOPED_TRACE(y);
    // The lines stand one pixel outside the band on either side: 2037 and 2041 around 2038..2040,
    // and likewise rows 2039 and 2043 around 2040..2042.
    EXPECT_EQ(at(line_plane, 2037, y), 1);
    EXPECT_EQ(at(line_plane, 2041, y), 1);
    EXPECT_EQ(at(mask_plane, 2041, y), 1);
    // The last column is plain white here and must stay free of lines, so the border itself
    // doesn't count as an edge.
    EXPECT_EQ(at(line_plane, 2047, y), 0);
  }
  for (int x : {1, 1000, 2047}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(at(line_plane, x, 2039), 1);
    EXPECT_EQ(at(line_plane, x, 2043), 1);
    EXPECT_EQ(at(mask_plane, x, 2043), 1);
    EXPECT_EQ(at(line_plane, x, 2047), 0);
  }
}

TEST_F(FrameDriver, BusyPassMakesAMultiThreadHostGetTheFrameUntouched) {
  session.set_thread_count(2);
  mark_state();
  const pass_traces marked = pass_traces::take();
  // Plays the part of another pass that is still running.
  busy_flag = 1;
  host_frame frame = vertical_step_frame(10, 6, 5, 0, 200);
  const host_frame original = frame;
  EXPECT_EQ(session.process(frame), TRUE);
  EXPECT_TRUE(same_pixels(frame, original));
  EXPECT_TRUE(pass_traces::take() == marked);
  // The flag belongs to the pass that set it. If the refused call cleared it, a further call could
  // enter while the first is still at work.
  EXPECT_EQ(busy_flag.load(), 1);

  busy_flag = 0;
  EXPECT_EQ(session.process(frame), TRUE);
  EXPECT_EQ(frame_w, 10);
  // A pass that ran gives the flag back, or every later call would be refused.
  EXPECT_EQ(busy_flag.load(), 0);
}

TEST_F(FrameDriver, HostWithoutMultiThreadServiceRunsEveryCall) {
  session.set_thread_count(0);
  // Set although no pass is running: with a thread count of 0 the flag must not hold the call
  // back, unlike in the test above.
  busy_flag = 1;
  mark_state();
  host_frame frame = vertical_step_frame(10, 6, 5, 0, 200);
  EXPECT_EQ(session.process(frame), TRUE);
  EXPECT_EQ(frame_w, 10);
  EXPECT_EQ(cached_frame, session.current_frame);
  // The pass also leaves the flag at 0 when it found it set.
  EXPECT_EQ(busy_flag.load(), 0);
}

}  // namespace
