// The panel's strokes in the project, through our general host: one Undo step per stroke,
// records as the painting core makes them, the capacity, and the host refusing sections.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "aviutl2/project_strokes.h"
#include "files/correction_line.h"
#include "host/general_host.h"
#include "tests/filter2_support.h"

namespace {

// These tests drive project_strokes with mouse events against a simulated host and then read back
// what reached the effect's data items and the Undo list. Each test starts with one focused object
// holding one effect and an empty correction file setting. project_strokes works on its own log,
// which refresh() loads, and release() either writes that log to the host or reports why nothing
// was stored. Tests therefore call refresh() before stroke() and compare both the log and the
// host's data.
class ProjectStrokes : public filter2_test {
 protected:
  void SetUp() override {
    filter2_test::SetUp();
    auto object = std::make_unique<general_object>();
    object->layer = 2;
    object->start = 10;
    object->end = 200;
    general_effect effect = effect_declared_by(host);
    effect.values[u"CSVフレーム補正"] = "3";
    effect.values[u"手動修正CSV"] = "";
    object->effects.push_back(effect);
    // The raw pointer is taken before the move below, which leaves object null; general.objects
    // then keeps the object alive.
    general.focus = object.get();
    general.objects.push_back(std::move(object));
    general.info.frame = 12;  // object frame 2, the file's frame 5
    settings.record_corrections = true;
    settings.pen_size = 1;
    settings.pen_duration = 40;
  }

  general_effect& effect() { return general.objects[0]->effects[0]; }

  // The first point goes to press(), later ones to drag(), and the write happens only in
  // release(), whose result is returned. Three points thus make one stroke and at most one Undo
  // step.
  stroke_write stroke(project_strokes& strokes, const std::vector<std::pair<int, int>>& points, bool control = false) {
    pointer_event event;
    event.left_button = true;
    event.control = control;
    for (std::size_t i = 0; i < points.size(); ++i) {
      event.x = points[i].first;
      event.y = points[i].second;
      if (i == 0) {
        strokes.press(settings, event);
      } else {
        strokes.drag(settings, event);
      }
    }
    return strokes.release();
  }

  // Reads the records from the effect's data items, whose names count from 1 while the blocks
  // count from 0. The blocks start zeroed, so an effect nobody has painted on unpacks as unwritten
  // with a count of 0, which is accepted; only damaged blocks fail the test.
  std::vector<correction_record> project_records() {
    auto blocks = std::make_unique<record_blocks>();
    for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
      const std::vector<unsigned char>& data = effect().data[u"手動修正データ" + utf16_of(std::to_string(b + 1))];
      std::memcpy(blocks->bytes[b], data.data(), data.size());
    }
    std::vector<correction_record> records(RECORD_BLOCKS_CAPACITY);
    int count = 0;
    EXPECT_NE(unpack_record_blocks(*blocks, records.data(), count), record_blocks_state::damaged);
    records.resize(static_cast<std::size_t>(count));
    return records;
  }

  // The picture the filter renders with the effect's data items.
  rgba_image render() {
    // Track value 3 and object frame 2 give file frame 5, the frame the strokes are recorded for.
    // With another sum the picture could miss the stored point.
    filter2_effect* e = host.create_effect();
    host.set_check(e, "*塗潰しポイント確認", true);
    for (const auto& item : effect().data) e->data[host.index_of(utf8_of(item.first))] = item.second;
    host.set_track(e, "CSVフレーム補正", 3);
    rgba_image image = make_cel(160, 120, 3, 2);
    EXPECT_TRUE(host.process(e, image, 2));
    return image;
  }

  general_host general;
  painting_settings settings;
};

TEST_F(ProjectStrokes, EachStrokeIsOneUndoStepWithTheRecordsOfTheCore) {
  const rgba_image before = render();
  project_strokes strokes(general.edit_handle());
  ASSERT_TRUE(strokes.refresh());
  EXPECT_EQ(strokes.frame(), 5);

  EXPECT_EQ(stroke(strokes, {{40, 30}}), stroke_write::written);
  // A different pen, duration and the control key make the second stroke's records differ from the
  // first's, so mixing up the two strokes' settings would show in the comparison.
  settings.pen_size = 4;
  settings.pen_duration = 0;
  EXPECT_EQ(stroke(strokes, {{10, 10}, {11, 10}, {11, 10}, {12, 11}}, true), stroke_write::written);
  EXPECT_EQ(general.undo_steps.size(), 2u);

  // The same events straight to the core.
  std::vector<correction_record> storage(16);
  painting_context ctx;
  ctx.log.records = storage.data();
  ctx.log.capacity = 16;
  // settings already holds the second stroke's values here, so the first stroke's pen 1 and
  // duration 40 are put back in a copy.
  painting_settings first = settings;
  first.pen_size = 1;
  first.pen_duration = 40;
  pointer_event event;
  event.left_button = true;
  // The core takes the frame from the event, whereas project_strokes works it out from the host's
  // position: 12 - 10 + 3 = 5.
  event.frame = 5;
  event.x = 40;
  event.y = 30;
  paint(ctx, first, event);
  event.control = true;
  for (auto p : {std::pair<int, int>{10, 10}, {11, 10}, {11, 10}, {12, 11}}) {
    event.x = p.first;
    event.y = p.second;
    paint(ctx, settings, event);
  }
  const std::vector<correction_record> stored = project_records();
  // The expected count comes from the core, so the test doesn't fix how the repeated point (11,
  // 10) is recorded, only that both routes agree.
  ASSERT_EQ(static_cast<int>(stored.size()), ctx.log.count);
  EXPECT_EQ(std::memcmp(stored.data(), storage.data(), stored.size() * sizeof(correction_record)), 0);

  // The next render shows the fill point; the host's Undo takes back one stroke at a time.
  const rgba_image painted = render();
  EXPECT_NE(std::memcmp(painted.pixels.data(), before.pixels.data(), before.pixels.size() * 4), 0);
  // Undoing the second stroke leaves the single record of the first, and the next Undo empties the
  // blocks.
  ASSERT_TRUE(general.undo());
  EXPECT_EQ(project_records().size(), 1u);
  ASSERT_TRUE(general.undo());
  for (const auto& item : effect().data)  // as before the first stroke: no header either
    if (item.first.rfind(u"手動修正データ", 0) == 0) {
      EXPECT_EQ(item.second, std::vector<unsigned char>(RECORD_BLOCK_BYTES, 0));
    }
  EXPECT_FALSE(general.undo());
}

TEST_F(ProjectStrokes, AStrokePastTheCapacityIsRefusedAndNothingStoredChanges) {
  // One free place is left, so a stroke needing three records can't fit but a single click can.
  std::vector<correction_record> full(RECORD_BLOCKS_CAPACITY - 1);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = correction_record{0, 0, 2, static_cast<std::int16_t>(i % 300), 1, VANISH_NEVER};
  auto blocks = std::make_unique<record_blocks>();
  ASSERT_TRUE(pack_record_blocks(full.data(), static_cast<int>(full.size()), *blocks));
  // The blocks are put straight into the data items, past the host's editing calls, so the Undo
  // list is still empty when the stroke is refused.
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b)
    effect().data[u"手動修正データ" + utf16_of(std::to_string(b + 1))].assign(blocks->bytes[b], blocks->bytes[b] + RECORD_BLOCK_BYTES);
  const auto data_before = effect().data;

  project_strokes strokes(general.edit_handle());
  ASSERT_TRUE(strokes.refresh());
  EXPECT_EQ(strokes.log().count, RECORD_BLOCKS_CAPACITY - 1);
  EXPECT_EQ(stroke(strokes, {{1, 1}, {2, 2}, {3, 3}}), stroke_write::refused_full);
  // Points that had fitted before the limit was reached are taken out of the log again, so it
  // still matches the project.
  EXPECT_EQ(strokes.log().count, RECORD_BLOCKS_CAPACITY - 1);
  EXPECT_TRUE(general.undo_steps.empty());
  EXPECT_EQ(effect().data, data_before);
  // One that fits still goes in.
  EXPECT_EQ(stroke(strokes, {{1, 1}}), stroke_write::written);
}

TEST_F(ProjectStrokes, NoFocusedEffectOrAHostWritingOutputStoresNothing) {
  project_strokes strokes(general.edit_handle());
  ASSERT_TRUE(strokes.refresh());
  general.edit_state = general2::EDIT_STATE_OUTPUT;
  EXPECT_EQ(stroke(strokes, {{5, 5}}), stroke_write::host_busy);
  // A stroke the host refuses must not stay in the log, or the next successful write would store
  // it too.
  EXPECT_EQ(strokes.log().count, 0);
  // Editing is allowed again so that the next refusal can only come from the missing focus.
  general.edit_state = general2::EDIT_STATE_EDITING;
  general.focus = nullptr;
  EXPECT_EQ(stroke(strokes, {{5, 5}}), stroke_write::no_effect);
  EXPECT_FALSE(strokes.refresh());
  EXPECT_TRUE(general.undo_steps.empty());
  for (const auto& item : effect().data)
    if (item.first.rfind(u"手動修正データ", 0) == 0) {
      EXPECT_EQ(item.second, std::vector<unsigned char>(RECORD_BLOCK_BYTES, 0));
    }
}

TEST_F(ProjectStrokes, TheFirstStrokeKeepsTheRecordsOfTheCorrectionFile) {
  // The fields are frame, duration, pen, x and y. Frame 5 stands before frame 0 to show that the
  // file's order is kept, not sorted, with the new stroke added last.
  write("a.csv", "5, 20, 1, 100, 60\r\n0, 9, 3, 30, 20\r\n");
  effect().values[u"手動修正CSV"] = path("a.csv");
  project_strokes strokes(general.edit_handle());
  ASSERT_TRUE(strokes.refresh());
  EXPECT_EQ(strokes.log().count, 2);
  EXPECT_EQ(stroke(strokes, {{7, 8}}), stroke_write::written);
  const std::vector<correction_record> stored = project_records();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].x, 100);
  EXPECT_EQ(stored[1].pen_code, 3);
  EXPECT_EQ(stored[2].x, 7);
  EXPECT_EQ(stored[2].frame, 5);
}

TEST_F(ProjectStrokes, ACorrectionFileLargerThanTheProjectHoldsIsNotPaintedOver) {
  // The first stroke would keep only part of the file, and the project would no longer render
  // the rest of it.
  std::string lines;
  // The loop includes its upper bound and so writes one line more than the capacity.
  for (int i = 0; i <= RECORD_BLOCKS_CAPACITY; ++i) lines += "5, 20, 2, " + std::to_string(i % 300) + ", 1\r\n";
  write("large.csv", lines);
  effect().values[u"手動修正CSV"] = path("large.csv");
  project_strokes strokes(general.edit_handle());
  EXPECT_FALSE(strokes.refresh());
  EXPECT_EQ(strokes.blocked(), project_strokes::blocked_by::file_too_large);
  EXPECT_EQ(stroke(strokes, {{7, 8}}), stroke_write::nothing_written);
  EXPECT_TRUE(general.undo_steps.empty());

  // One record fewer fits, and the first stroke keeps all of it.
  lines.erase(lines.rfind("5, 20"));
  // The file is replaced under the same path and the same project_strokes is used, so refresh()
  // has to read it again and lift the earlier block.
  write("large.csv", lines);
  ASSERT_TRUE(strokes.refresh());
  EXPECT_EQ(strokes.log().count, RECORD_BLOCKS_CAPACITY);
  EXPECT_EQ(strokes.blocked(), project_strokes::blocked_by::nothing);
}

}  // namespace
