// The AviUtl2 filter through our own filter2 host: its table and items, values written before
// each call, instances with state of their own (interleaved and on two threads), frames in any
// order, file items, buttons, frame sizes, shutdown.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "correction/record_blocks.h"
#include "tests/filter2_support.h"

namespace {

// Mask colour 1 at its default value 1: in a colour number bit 0 is blue, bit 1 red and bit 2
// green. Comparisons go through rgb_equal, so the alpha given here plays no part.
constexpr filter2::PixelRGBA BLUE{0, 0, 255, 255};

// Alpha is 200 rather than 255, so that a filter forcing full opacity would be noticed where alpha
// is checked.
rgba_image white(int w, int h) {
  rgba_image image(w, h);
  for (auto& p : image.pixels) p = filter2::PixelRGBA{255, 255, 255, 200};
  return image;
}

// Leaves alpha out because the filter recolours a pixel but keeps its input alpha.
bool rgb_equal(const filter2::PixelRGBA& a, const filter2::PixelRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Sizes are compared first, so that one counter can index both pixel arrays.
bool same_image(const rgba_image& a, const rgba_image& b) {
  if (a.w != b.w || a.h != b.h) return false;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if (!rgb_equal(a.pixels[i], b.pixels[i]) || a.pixels[i].a != b.pixels[i].a) return false;
  return true;
}

// Counts lines, not occurrences: a line holding the text twice adds 1. The tests use it to see
// that a repeated failure is logged once.
int log_lines_containing(const filter2_host& host, const std::string& text) {
  int count = 0;
  for (const std::string& line : host.log_lines()) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

class Filter2Host : public filter2_test {
 protected:
  // An effect whose only fill point is at (10, 10) from frame 0 for 100 frames, hole filling
  // off, so that a frame is filled exactly when the point's region is.
  filter2_effect* effect_with_point(const std::string& csv_name, bool auto_extinction) {
    // Callers pass a file name of their own: rewriting a file another living instance uses would
    // make that instance read it again.
    write(csv_name, "0, 100, 1, 10, 10\r\n");
    filter2_effect* e = host.create_effect();
    host.set_file(e, "手動修正CSV", path16(csv_name));
    host.set_track(e, "穴埋P数", 0);
    host.set_check(e, "*塗潰しの接触検知自動消滅", auto_extinction);
    return e;
  }

  // Frame n of a white picture; at the frames in `lines_at` a dark row runs through (10, 10).
  bool filled_at(filter2_effect* e, int n, bool line_through_point) {
    // Built anew for each call, because process writes its result into the picture.
    rgba_image image = white(64, 32);
    if (line_through_point) draw_dark_row(image, 0, 63, 10);
    EXPECT_TRUE(host.process(e, image, n));
    // The sample at (40, 25) lies below the dark row and away from the point, so it turns blue
    // when the fill spreads there from (10, 10). With the row drawn, the point sits on a line and
    // nothing is filled.
    return rgb_equal(image.at(40, 25), BLUE);
  }
};

TEST_F(Filter2Host, TableAndItemsWithTheirDefaults) {
  const filter2::FilterTable* table = host.table();
  // Exact equality, so an added flag fails here as well as a missing one.
  EXPECT_EQ(table->flag, filter2::FLAG_VIDEO | filter2::FLAG_FILTER | filter2::FLAG_USERDATA);
  EXPECT_EQ(utf8_of(table->name), "フェヌみぽ２");
  EXPECT_NE(table->func_proc_video, nullptr);
  EXPECT_EQ(table->func_proc_audio, nullptr);

  struct track_row {
    const char* name;
    double value, min, max;
  };
  for (const track_row& t : {track_row{"EG感度U", 192, 1, 250}, track_row{"EG感度D", 192, 1, 250},
                             track_row{"EG上下%", 70, 0, 100}, track_row{"穴埋P数", 3000, 0, 9999},
                             track_row{"線下まで塗る", 0, 0, 3}, track_row{"CSVフレーム補正", 0, -1000000, 1000000}}) {
    SCOPED_TRACE(t.name);
    const filter2_item* item = host.find(t.name);
    // ASSERT rather than EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, "track2");
    EXPECT_EQ(item->track_default, t.value);
    EXPECT_EQ(item->track_min, t.min);
    EXPECT_EQ(item->track_max, t.max);
    EXPECT_EQ(item->track_step, 1.0);
  }
  struct select_row {
    const char* name;
    int value;
    std::size_t choices;
  };
  for (const select_row& s : {select_row{"EG線種", 0, 3}, select_row{"EG補完", 1, 3}, select_row{"ﾏｽｸType", 1, 4},
                              select_row{"ﾏｽｸ色1", 1, 8}, select_row{"ﾏｽｸ色2", 6, 8}, select_row{"線の検出", 0, 4}}) {
    SCOPED_TRACE(s.name);
    const filter2_item* item = host.find(s.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, "select");
    EXPECT_EQ(item->select_default, s.value);
    ASSERT_EQ(item->choices.size(), s.choices);
    // A choice's value equals its position, so tests can pass the position to set_select: 3 for
    // ﾏｽｸType is its fourth and last choice.
    for (std::size_t i = 0; i < s.choices; ++i) EXPECT_EQ(item->choices[i].second, static_cast<int>(i));
  }
  struct check_row {
    const char* name;
    bool value;
  };
  for (const check_row& c : {check_row{"EG補完前に孤立粒子除去", true}, check_row{"太い線を少し細める", false},
                             check_row{"塗り絵輪郭を丸める", false}, check_row{"*塗り絵輪郭線確認", true},
                             check_row{"*塗潰しポイント確認", false}, check_row{"*塗潰しの接触検知自動消滅", false}}) {
    SCOPED_TRACE(c.name);
    const filter2_item* item = host.find(c.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, "check");
    EXPECT_EQ(item->check_default, c.value);
  }
  EXPECT_EQ(host.find("手動修正CSV")->type, "file");
  EXPECT_EQ(host.find("色抜テーブル")->type, "file");
  EXPECT_EQ(host.find("自動消滅の記録をクリア")->type, "button");

  // Groups in order, each before its items; names unique.
  std::vector<std::string> groups;
  for (const filter2_item& item : host.items())
    if (item.type == "group") groups.push_back(item.name);
  EXPECT_EQ(groups, (std::vector<std::string>{"線画", "塗り", "ファイル"}));
  // Position decides which group an item falls under, so each heading is compared with one item
  // that belongs to it.
  EXPECT_LT(host.index_of("線画"), host.index_of("EG線種"));
  EXPECT_LT(host.index_of("塗り"), host.index_of("穴埋P数"));
  EXPECT_LT(host.index_of("ファイル"), host.index_of("手動修正CSV"));
  // Group headings take part too; j starts at i + 1 so that no item is compared with itself.
  for (std::size_t i = 0; i < host.items().size(); ++i)
    for (std::size_t j = i + 1; j < host.items().size(); ++j) EXPECT_NE(host.items()[i].name, host.items()[j].name);
}

TEST_F(Filter2Host, AHostThatLoadsTheModuleAfterAnotherLeftItReadsTheDeclaredDefaults) {
  // A second host keeps the module loaded while the fixture's host renders and leaves; a third
  // host then must find the module's own defaults, not the values (and freed blocks) of the
  // host that left.
  std::string error;
  filter2_host keeper;
  ASSERT_TRUE(keeper.load(FM2_FILTER2_PATH, error)) << error;
  filter2_effect* e = host.create_effect();
  // 17 here and 0x5A below differ from the declared 192 and 0, so a leftover of either would show.
  host.set_track(e, "EG感度U", 17);
  e->data[host.index_of("手動修正データ1")].assign(RECORD_BLOCK_BYTES, 0x5A);
  rgba_image image = make_cel(64, 48, 1, 0);
  // Processing is what writes the effect's values into the module's items; without this call there
  // would be nothing to leave behind.
  ASSERT_TRUE(host.process(e, image, 0));
  host.shutdown();

  filter2_host later;
  ASSERT_TRUE(later.load(FM2_FILTER2_PATH, error)) << error;
  EXPECT_EQ(later.find("EG感度U")->track_default, 192);
  EXPECT_EQ(later.find("手動修正データ1")->data_default, std::vector<unsigned char>(RECORD_BLOCK_BYTES, 0));
}

// One instance redraws frame 0 four times while colour 2 alone changes, so a result kept from the
// previous call would show the old colour.
TEST_F(Filter2Host, TheValuesOfEachCallAreThoseWrittenBeforeIt) {
  filter2_effect* e = host.create_effect();
  host.set_select(e, "ﾏｽｸType", 3);
  // With no CSV and hole filling at 0 nothing is filled, so mask type 3 paints the whole white
  // picture in colour 2, corner included.
  host.set_track(e, "穴埋P数", 0);
  for (int colour : {0, 5, 7, 2}) {
    SCOPED_TRACE(colour);
    host.set_select(e, "ﾏｽｸ色2", colour);
    rgba_image image = white(32, 16);
    ASSERT_TRUE(host.process(e, image, 0));
    const filter2::PixelRGBA corner = image.at(0, 0);
    // Colour 5 is binary 101, which gives blue and green at 255 and red at 0; colour 2 gives red
    // alone.
    EXPECT_EQ(corner.b, (colour & 1) ? 255 : 0);
    EXPECT_EQ(corner.r, (colour & 2) ? 255 : 0);
    EXPECT_EQ(corner.g, (colour & 4) ? 255 : 0);
    EXPECT_EQ(corner.a, 200);
  }
}

TEST_F(Filter2Host, InterleavedInstancesKeepTheirOwnLogsAndCaches) {
  // Each instance alone, then both taking turns: the same frames.
  write("a.csv", "0, 9, 1, 5, 5\r\n0, 9, 3, 30, 20\r\n");
  // b gets another point and, below, another seed and line type, so anything taken over from a
  // would change its frames.
  write("b.csv", "0, 9, 1, 50, 30\r\n");
  auto run = [&](filter2_effect* e, std::uint32_t seed, int n) {
    rgba_image image = make_cel(96, 64, seed, n);
    EXPECT_TRUE(host.process(e, image, n));
    return image;
  };
  std::vector<rgba_image> alone_a, alone_b;
  {
    filter2_effect* a = host.create_effect();
    host.set_file(a, "手動修正CSV", path16("a.csv"));
    host.set_check(a, "*塗潰しの接触検知自動消滅", true);
    for (int n = 0; n < 4; ++n) alone_a.push_back(run(a, 1, n));
    // a is gone before b exists, so b's reference frames are made without a's state in use.
    host.destroy_effect(a);
    filter2_effect* b = host.create_effect();
    host.set_file(b, "手動修正CSV", path16("b.csv"));
    host.set_select(b, "EG線種", 1);
    for (int n = 0; n < 4; ++n) alone_b.push_back(run(b, 2, n));
    host.destroy_effect(b);
  }
  filter2_effect* a = host.create_effect();
  filter2_effect* b = host.create_effect();
  // An instance's state is reached through userdata, so equal pointers would mean shared state.
  EXPECT_NE(a->userdata, b->userdata);
  host.set_file(a, "手動修正CSV", path16("a.csv"));
  host.set_check(a, "*塗潰しの接触検知自動消滅", true);
  host.set_file(b, "手動修正CSV", path16("b.csv"));
  host.set_select(b, "EG線種", 1);
  // The calls run a0, b0, a1, b1 and so on. Between two calls for one instance comes one for the
  // other at the same picture size, which a shared cache or log would mix up.
  for (int n = 0; n < 4; ++n) {
    EXPECT_TRUE(same_image(run(a, 1, n), alone_a[n])) << "a at " << n;
    EXPECT_TRUE(same_image(run(b, 2, n), alone_b[n])) << "b at " << n;
  }
}

TEST_F(Filter2Host, TwoInstancesOnTwoThreadsAtOnceGiveWhatEachGivesAlone) {
  // The editor keeps one set of items: calls that run at once carry the same values, here the
  // same file, and differ in their pictures.
  write("a.csv", "0, 20, 1, 100, 60\r\n0, 20, 4, 200, 100\r\n0, 20, 1, 300, 150\r\n");
  constexpr int FRAMES = 6;
  auto make_effect = [&](const char* csv) {
    filter2_effect* e = host.create_effect();
    host.set_file(e, "手動修正CSV", path16(csv));
    host.set_check(e, "*塗潰しの接触検知自動消滅", true);
    host.set_check(e, "塗り絵輪郭を丸める", true);
    return e;
  };
  // Frames run in ascending order, since with auto-extinction a result can depend on the frames
  // seen before it.
  auto frames_of = [&](filter2_effect* e, std::uint32_t seed, std::vector<rgba_image>& out) {
    for (int n = 0; n < FRAMES; ++n) {
      rgba_image image = make_cel(480, 270, seed, n);
      EXPECT_TRUE(host.process(e, image, n));
      out.push_back(image);
    }
  };
  std::vector<rgba_image> alone_a, alone_b, threaded_a, threaded_b;
  frames_of(make_effect("a.csv"), 7, alone_a);
  frames_of(make_effect("a.csv"), 8, alone_b);

  // New instances rather than those of the reference runs, which have already seen these frames.
  filter2_effect* a = make_effect("a.csv");
  filter2_effect* b = make_effect("a.csv");
  host.serialise_calls = false;  // both effects carry the same item values
  {
    // Each thread has its own instance, pictures and output vector, so the test itself needs no
    // lock. Both worker_thread objects are destroyed at the end of the block, before the vectors
    // are read.
    worker_thread first([&] { frames_of(a, 7, threaded_a); });
    worker_thread second([&] { frames_of(b, 8, threaded_b); });
  }
  // The sizes are asserted because the loop below indexes by frame number and would run past the
  // end of a shorter vector.
  ASSERT_EQ(threaded_a.size(), static_cast<std::size_t>(FRAMES));
  ASSERT_EQ(threaded_b.size(), static_cast<std::size_t>(FRAMES));
  for (int n = 0; n < FRAMES; ++n) {
    EXPECT_TRUE(same_image(threaded_a[n], alone_a[n])) << "a at " << n;
    EXPECT_TRUE(same_image(threaded_b[n], alone_b[n])) << "b at " << n;
  }
}

TEST_F(Filter2Host, CallsForOneInstanceAtOnceWaitForEachOtherAndBothAreProcessed) {
  write("a.csv", "0, 20, 1, 100, 60\r\n0, 20, 4, 200, 100\r\n");
  filter2_effect* e = host.create_effect();
  host.set_file(e, "手動修正CSV", path16("a.csv"));
  const rgba_image input = make_cel(480, 270, 3);
  rgba_image alone = input;
  ASSERT_TRUE(host.process(e, alone, 0));
  // Without this a filter that did nothing would pass, because every result would equal alone by
  // equalling the input.
  ASSERT_FALSE(same_image(alone, input));

  host.serialise_calls = false;
  // All four unprocessed copies exist before the first thread starts, because the threads hold
  // pointers into this vector and it must not reallocate.
  std::vector<rgba_image> results(4, input);
  {
    std::vector<std::unique_ptr<worker_thread>> threads;
    // ptr stores this picture's address by value; the loop variable is out of scope by the time a
    // thread may still be running.
    for (rgba_image& image : results)
      threads.emplace_back(new worker_thread([&, ptr = &image] { EXPECT_TRUE(host.process(e, *ptr, 0)); }));
  }
  for (const rgba_image& image : results) EXPECT_TRUE(same_image(image, alone));
}

TEST_F(Filter2Host, AutoExtinctionHoldsFromTheEarliestFrameSeenTouchingALine) {
  // In order: filled until the point touches a line at frame 3, then never again.
  filter2_effect* in_order = effect_with_point("a.csv", true);
  const std::vector<bool> expected = {true, true, true, false, false, false};
  // The dark row is in frame 3 alone. Frames 4 and 5 have no line in them, so they stay unfilled
  // because the touch at frame 3 was remembered.
  for (int n = 0; n < 6; ++n) EXPECT_EQ(filled_at(in_order, n, n == 3), expected[n]) << "frame " << n;

  // Seeks, repeats and a jump back: frame 5 before and after frame 3 was seen.
  filter2_effect* scrubbed = effect_with_point("b.csv", true);
  // This instance has not seen frame 3 yet, so nothing holds the point back.
  EXPECT_TRUE(filled_at(scrubbed, 5, false));
  EXPECT_FALSE(filled_at(scrubbed, 3, true));
  EXPECT_FALSE(filled_at(scrubbed, 3, true));
  // Same picture and frame number as the first call, now unfilled: 5 is later than the touch at 3,
  // and the result kept from the first call must not be served.
  EXPECT_FALSE(filled_at(scrubbed, 5, false));
  // Frame 1 comes before the earliest touch, so the record does not reach it.
  EXPECT_TRUE(filled_at(scrubbed, 1, false));
  // A render from the start then gives what a fresh instance gives.
  for (int n = 0; n < 6; ++n) EXPECT_EQ(filled_at(scrubbed, n, n == 3), expected[n]) << "frame " << n;

  // The button clears the record of the instance it was pressed for only.
  host.press(scrubbed, "自動消滅の記録をクリア");
  EXPECT_TRUE(filled_at(scrubbed, 5, false));
  // in_order still has its own touch at frame 3, so its frame 5 stays unfilled.
  EXPECT_FALSE(filled_at(in_order, 5, false));

  // Without auto-extinction the point fills wherever it is not on a line.
  filter2_effect* plain = effect_with_point("c.csv", false);
  // Frame 3 is unfilled because the point lies on the row; frame 4 fills again, so the touch was
  // not remembered.
  EXPECT_FALSE(filled_at(plain, 3, true));
  EXPECT_TRUE(filled_at(plain, 4, false));
}

TEST_F(Filter2Host, CsvFrameOffsetShiftsTheFramesTheCorrectionsCount) {
  // Start 10 with length 0 makes the point count at frame 10 alone.
  write("late.csv", "10, 0, 1, 10, 10\r\n");
  filter2_effect* e = host.create_effect();
  host.set_file(e, "手動修正CSV", path16("late.csv"));
  host.set_track(e, "穴埋P数", 0);
  EXPECT_FALSE(filled_at(e, 0, false));
  // The offset is added to the frame number: frame 0 counts as 10 and is filled, frame 1 counts as
  // 11 and is past the end.
  host.set_track(e, "CSVフレーム補正", 10);
  EXPECT_TRUE(filled_at(e, 0, false));
  EXPECT_FALSE(filled_at(e, 1, false));
}

TEST_F(Filter2Host, FileItemsAreReadWhenTheirPathOrVersionChangesAndABadFileKeepsTheLastState) {
  filter2_effect* e = effect_with_point("point.csv", false);
  EXPECT_TRUE(filled_at(e, 0, false));

  write("empty.csv", "");
  // The new path alone causes the read: picture and frame number are as before, yet the point from
  // point.csv is gone.
  host.set_file(e, "手動修正CSV", path16("empty.csv"));
  EXPECT_FALSE(filled_at(e, 0, false));
  // Rewritten under the same path: read again.
  write("empty.csv", "0, 5, 1, 12, 12\r\n");
  EXPECT_TRUE(filled_at(e, 0, false));

  host.clear_log();
  // The corrections read last, the point at (12, 12) from frame 0 on, stay in force, so both calls
  // below still fill.
  host.set_file(e, "手動修正CSV", path16("missing.csv"));
  EXPECT_TRUE(filled_at(e, 0, false));
  EXPECT_TRUE(filled_at(e, 1, false));
  // Two calls with the same missing path give one line, not one per frame.
  EXPECT_EQ(log_lines_containing(host, "missing.csv"), 1);
  host.set_file(e, "手動修正CSV", u"");
  EXPECT_FALSE(filled_at(e, 0, false));

  // A colour table removing black: the dark row through the point is no line then.
  std::string table(static_cast<std::size_t>(16777408), '\0');
  // The tag has 14 characters and replaces 14, so the length stays 192 bytes ahead of the colours
  // plus one byte for each of 256 * 256 * 256 colours.
  table.replace(0, 14, "FenuMipo FV1.0");
  table[128 + 64] = 1;  // colour b = g = r = 0
  write("black.mipo2", table);
  // The tag is intact, so it is the missing length that makes this file unusable.
  write("short.mipo2", table.substr(0, 4096));
  host.set_file(e, "手動修正CSV", path16("point.csv"));
  // Samples (40, 10), on the row itself, where filled_at looks below it.
  auto point_row_filled = [&] {
    rgba_image image = white(64, 32);
    draw_dark_row(image, 0, 63, 10);
    EXPECT_TRUE(host.process(e, image, 0));
    return rgb_equal(image.at(40, 10), BLUE);
  };
  EXPECT_FALSE(point_row_filled());
  host.set_file(e, "色抜テーブル", path16("black.mipo2"));
  EXPECT_TRUE(point_row_filled());
  host.clear_log();
  host.set_file(e, "色抜テーブル", path16("short.mipo2"));
  // The short table is refused and the one from black.mipo2 stays in force, so black still counts
  // as no line.
  EXPECT_TRUE(point_row_filled());
  EXPECT_EQ(log_lines_containing(host, "short.mipo2"), 1);
  host.set_file(e, "色抜テーブル", u"");
  EXPECT_FALSE(point_row_filled());
}

TEST_F(Filter2Host, TheFrameCacheNeverServesAnotherPictureSizeOrOperator) {
  filter2_effect* e = host.create_effect();
  // Gives the reference for one step: a new instance with nothing cached gets the same picture and
  // line type.
  auto fresh = [&](const rgba_image& input, int edge_type) {
    filter2_effect* other = host.create_effect();
    host.set_select(other, "EG線種", edge_type);
    rgba_image image = input;
    EXPECT_TRUE(host.process(other, image, 0));
    host.destroy_effect(other);
    return image;
  };
  // second has first's size but other content; wider has second's seed and height but one more
  // column. A cache keyed by frame number alone, or by number and size, would return a wrong
  // picture.
  const rgba_image first = make_cel(80, 48, 3), second = make_cel(80, 48, 4), wider = make_cel(81, 48, 4);
  // The steps change the content, then the width, then the line type, and at last picture and type
  // together.
  for (const auto& step : {std::make_pair(&first, 0), std::make_pair(&second, 0), std::make_pair(&wider, 0),
                           std::make_pair(&wider, 2), std::make_pair(&first, 1)}) {
    host.set_select(e, "EG線種", step.second);
    rgba_image image = *step.first;
    ASSERT_TRUE(host.process(e, image, 0));  // always frame 0
    EXPECT_TRUE(same_image(image, fresh(*step.first, step.second)));
  }
}

// The same picture and frame redrawn while one setting at a time changes: the finished mask is
// kept only while nothing it is built from changed, and a change of the views alone redraws
// them over it.
TEST_F(Filter2Host, RedrawingTheSameFrameGivesWhatAFreshInstanceGivesAfterEverySettingChange) {
  write("points.csv", "0, 9, 1, 5, 5\r\n0, 9, 1, 60, 30\r\n0, 9, 3, 30, 20\r\n");
  write("other.csv", "0, 9, 1, 40, 12\r\n");
  std::string table(static_cast<std::size_t>(16777408), '\0');
  table.replace(0, 14, "FenuMipo FV1.0");
  table[128 + 64] = 1;  // colour b = g = r = 0
  write("black.mipo2", table);
  filter2_effect* e = host.create_effect();
  host.set_file(e, "手動修正CSV", path16("points.csv"));
  // Copies the items as they stand when it is called, so it follows the changes made so far, while
  // the new instance has seen no earlier frame.
  auto fresh = [&](const rgba_image& input, int frame) {
    filter2_effect* other = host.create_effect();
    other->tracks = e->tracks;
    other->checks = e->checks;
    other->selects = e->selects;
    other->files = e->files;
    rgba_image image = input;
    EXPECT_TRUE(host.process(other, image, frame));
    host.destroy_effect(other);
    return image;
  };
  rgba_image input = make_cel(80, 48, 6);
  draw_dark_row(input, 0, 79, 5);  // through the first point: auto-extinction matters
  // The changes add up: a setting stays until a later entry sets it again, so each entry is tried
  // on top of those before it. The first does nothing and checks a plain redraw. The position is
  // the number in the trace, so change 5 turns particle removal off.
  const std::vector<std::function<void()>> changes = {
      [] {},
      [&] { host.set_track(e, "EG感度U", 120); },
      [&] { host.set_track(e, "EG感度D", 230); },
      [&] { host.set_track(e, "EG上下%", 20); },
      [&] { host.set_select(e, "EG補完", 2); },
      [&] { host.set_check(e, "EG補完前に孤立粒子除去", false); },
      [&] { host.set_check(e, "太い線を少し細める", true); },
      [&] { host.set_track(e, "穴埋P数", 0); },
      [&] { host.set_check(e, "塗り絵輪郭を丸める", true); },
      [&] { host.set_track(e, "線下まで塗る", 2); },
      [&] { host.set_select(e, "ﾏｽｸType", 3); },
      [&] { host.set_check(e, "*塗り絵輪郭線確認", false); },
      [&] { host.set_check(e, "*塗潰しポイント確認", true); },
      [&] { host.set_check(e, "*塗潰しの接触検知自動消滅", true); },
      [&] { host.set_track(e, "CSVフレーム補正", 3); },
      [&] { host.set_file(e, "手動修正CSV", path16("other.csv")); },
      [&] { write("other.csv", "0, 9, 1, 70, 40\r\n0, 9, 4, 20, 20\r\n"); },  // rewritten under its name
      [&] { host.set_file(e, "色抜テーブル", path16("black.mipo2")); },
      [&] { host.set_file(e, "色抜テーブル", u""); },
      [&] { host.set_select(e, "線の検出", 2); },
      [&] { host.set_select(e, "EG線種", 1); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE("change " + std::to_string(i));
    changes[i]();
    // The first call has to notice the change; the second comes with nothing changed and may use
    // what the first one kept.
    for (int call = 0; call < 2; ++call) {
      rgba_image image = input;
      // Frame 2 lies within the span from 0 to 9 of the points; with the offset of 3 it counts as
      // 5 and still does.
      ASSERT_TRUE(host.process(e, image, 2));
      EXPECT_TRUE(same_image(image, fresh(input, 2))) << "call " << call;
    }
  }
}

TEST_F(Filter2Host, UltraHdAndEightKFramesAreProcessed) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "frames this large are for the 64-bit filter";
  // The larger size has 8192 * 4320 = 35,389,440 pixels, and 8192 is the longest side accepted:
  // the next test has 8193 refused.
  for (const auto& size : {std::make_pair(3840, 2160), std::make_pair(8192, 4320)}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    filter2_effect* e = host.create_effect();
    host.set_select(e, "ﾏｽｸType", 2);
    const rgba_image input = make_cel(size.first, size.second, 9);
    rgba_image image = input;
    ASSERT_TRUE(host.process(e, image, 0));
    ASSERT_EQ(image.w, size.first);
    ASSERT_EQ(image.h, size.second);
    // Mask type 2 paints every unfilled pixel; the alpha stays.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      changed += rgb_equal(image.pixels[i], input.pixels[i]) ? 0 : 1;
      // ASSERT stops at the first wrong alpha, where EXPECT could log millions of failures.
      ASSERT_EQ(image.pixels[i].a, input.pixels[i].a);
    }
    // A call that reports success but leaves most of the frame untouched fails here.
    EXPECT_GT(changed, image.pixels.size() / 2);
    host.destroy_effect(e);
  }
}

TEST_F(Filter2Host, OversizedAndEmptyFramesPassUnchangedAndAreReportedOnce) {
  filter2_effect* e = host.create_effect();
  // With mask type 3 and no fills an accepted frame would be repainted in colour 2, so an
  // unchanged one was really passed over.
  host.set_select(e, "ﾏｽｸType", 3);
  host.set_track(e, "穴埋P数", 0);
  // 8193 is one past the accepted side and is tried as width and as height. The other side is 4,
  // which keeps these pictures at 32,772 pixels.
  for (const auto& size : {std::make_pair(8193, 4), std::make_pair(4, 8193), std::make_pair(0, 0), std::make_pair(0, 7),
                           std::make_pair(7, 0)}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    // Cleared for each size, since a different oversized frame is expected to be reported again.
    host.clear_log();
    for (int call = 0; call < 2; ++call) {
      rgba_image image = make_cel(size.first, size.second, 5);
      const rgba_image before = image;
      // call is also the frame number, so a second frame of the same size must not add another
      // report. process returns true even though the frame is refused.
      EXPECT_TRUE(host.process(e, image, call));
      EXPECT_TRUE(same_image(image, before));
    }
    const bool empty = size.first == 0 || size.second == 0;
    EXPECT_EQ(log_lines_containing(host, "8193"), empty ? 0 : 1);
  }
  // The instance still works after refusing.
  rgba_image image = white(8, 8);
  ASSERT_TRUE(host.process(e, image, 0));
  // Colour 2 is at its default 6, binary 110, which gives red and green.
  EXPECT_TRUE(rgb_equal(image.at(0, 0), filter2::PixelRGBA{255, 255, 0, 0}));
}

TEST_F(Filter2Host, ShutdownDestroysEveryInstanceAndTheModuleLoadsAgain) {
  // The second round runs on the module loaded at the end of the first, so trouble left by the
  // shutdown would show there.
  for (int round = 0; round < 2; ++round) {
    filter2_effect* used = host.create_effect();
    host.create_effect();  // never processes: an Undo copy
    rgba_image image = make_cel(40, 30, 1);
    ASSERT_TRUE(host.process(used, image, 0));
    // Neither effect is destroyed beforehand; ending them is left to shutdown.
    host.shutdown();
    std::string error;
    ASSERT_TRUE(host.load(FM2_FILTER2_PATH, error)) << error;
  }
}

// The fills grown under their lines change only line pixels next to a fill: the unfilled
// background in colour 2 and the fill-point marks drawn over the output stay as they were.
TEST_F(Filter2Host, GrownFillsLeaveColourTwoAreasAndFillPointMarksAlone) {
  rgba_image picture = white(64, 48);
  for (auto& p : picture.pixels) p.a = 255;
  // Draws a closed outline two pixels thick: rows 8, 9, 35 and 36, columns 10, 11, 40 and 41. The
  // white inside spans x 12 to 39 and y 10 to 34.
  for (int y = 8; y <= 36; ++y) {
    if (y < 10 || y > 34) draw_dark_row(picture, 10, 41, y);
    for (int x : {10, 11, 40, 41}) picture.at(x, y) = filter2::PixelRGBA{0, 0, 0, 255};
  }
  // The point's plus reaches the pixels the fill grows into.
  write("p.csv", "0, 100, 1, 15, 20\r\n");
  constexpr filter2::PixelRGBA YELLOW{255, 255, 0, 255};
  // Type 3 paints the fill in colour 1 and type 2 shows the picture there; both paint the unfilled
  // background in colour 2.
  for (int mask_type : {2, 3}) {
    SCOPED_TRACE("mask type " + std::to_string(mask_type));
    // The two renders differ in the reach alone and each has a new instance, so a difference
    // between them comes from the growing.
    const auto render = [&](int reach) {
      filter2_effect* e = host.create_effect();
      host.set_file(e, "手動修正CSV", path16("p.csv"));
      host.set_track(e, "穴埋P数", 0);
      host.set_select(e, "ﾏｽｸType", mask_type);
      host.set_check(e, "*塗潰しポイント確認", true);
      host.set_track(e, "線下まで塗る", reach);
      rgba_image image = picture;
      EXPECT_TRUE(host.process(e, image, 0));
      host.destroy_effect(e);
      return image;
    };
    rgba_image before = render(0), after = render(2);
    const auto in_plus = [](int x, int y) { return (x == 15 && y >= 19 && y <= 21) || (y == 20 && x >= 14 && x <= 16); };
    int changed = 0, colour_two = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const filter2::PixelRGBA b = before.at(x, y), a = after.at(x, y);
        // The mark is handled first: it is yellow like colour 2 and would otherwise be counted as
        // background.
        if (in_plus(x, y)) {
          EXPECT_TRUE(rgb_equal(b, YELLOW) && rgb_equal(a, YELLOW)) << x << "," << y;
          continue;
        }
        if (rgb_equal(b, YELLOW)) {
          ++colour_two;
          EXPECT_TRUE(rgb_equal(a, YELLOW)) << "colour-2 area changed at " << x << "," << y;
        }
        if (rgb_equal(a, b)) continue;
        ++changed;
        // A grown pixel shows what the fill beside it shows.
        EXPECT_TRUE(rgb_equal(a, mask_type == 3 ? BLUE : picture.at(x, y))) << x << "," << y;
        EXPECT_TRUE(x >= 10 && x <= 41 && y >= 8 && y <= 36) << "grown outside the outline at " << x << "," << y;
      }
    // The inside is 28 by 25, so a rim one pixel wide along its four sides has 2 * (28 + 25) = 106
    // pixels, just above the 104 asked for.
    EXPECT_GT(changed, 4 * 26);  // the rim all round the inside of the outline
    // Outside the 32 by 29 outline lie 3072 - 928 = 2144 pixels, above the limit of 1024; a render
    // without a colour-2 area would leave the check above with nothing to test.
    EXPECT_GT(colour_two, 64 * 48 / 3);
  }
}

}  // namespace
