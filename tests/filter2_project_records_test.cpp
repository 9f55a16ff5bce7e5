// Corrections held by the project: the data items "手動修正データ1" to "8" of each effect.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "correction/record_blocks.h"
#include "files/correction_line.h"
#include "tests/filter2_support.h"

namespace {

// Three records start at frame 0 and the last at frame 2, so the frames 0 to 3 that frames()
// renders by default reach both starts.
constexpr char RECORDS_CSV[] = "0, 20, 1, 100, 60\r\n0, 20, 4, 200, 100\r\n0, 20, 1, 300, 150\r\n2, 5, 103, 40, 40\r\n";

class Filter2ProjectRecords : public filter2_test {
 protected:
  // Cuts after each newline, so the parser gets a line with its ending, and a last line without
  // one runs to the end of the text. Lines the parser rejects are skipped.
  static std::vector<correction_record> records_of(const std::string& csv) {
    std::vector<correction_record> records;
    std::size_t start = 0;
    while (start < csv.size()) {
      const std::size_t end = csv.find('\n', start);
      const std::size_t stop = end == std::string::npos ? csv.size() : end + 1;
      correction_record record;
      if (parse_correction_line(csv.data() + start, stop - start, record)) records.push_back(record);
      start = stop;
    }
    return records;
  }

  // A failed assertion leaves only this helper, not the calling test, and the effect then keeps
  // its former blocks.
  void set_records(filter2_effect* effect, const std::vector<correction_record>& records) {
    auto blocks = std::make_unique<record_blocks>();
    ASSERT_TRUE(pack_record_blocks(records.data(), static_cast<int>(records.size()), *blocks));
    set_blocks(effect, *blocks);
  }

  void set_blocks(filter2_effect* effect, const record_blocks& blocks) {
    for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
      // Block b belongs to the item numbered b + 1. The index is checked before it is used as a
      // key into the effect's data.
      const std::size_t index = host.index_of("手動修正データ" + std::to_string(b + 1));
      ASSERT_LT(index, host.items().size());
      effect->data[index].assign(blocks.bytes[b], blocks.bytes[b] + RECORD_BLOCK_BYTES);
    }
  }

  std::vector<rgba_image> frames(filter2_effect* effect, int count = 4) {
    std::vector<rgba_image> out;
    for (int n = 0; n < count; ++n) {
      // process() changes the image in place, so each frame starts from a new cel; size and seed
      // are fixed to keep lists from different effects comparable.
      rgba_image image = make_cel(320, 200, 5, n);
      EXPECT_TRUE(host.process(effect, image, n));
      out.push_back(image);
    }
    return out;
  }

  filter2_effect* effect_with_views() {
    filter2_effect* e = host.create_effect();
    host.set_check(e, "*塗潰しポイント確認", true);
    host.set_check(e, "*塗潰しの接触検知自動消滅", true);
    return e;
  }

  // Sizes are compared before memcmp, which could otherwise read past the shorter picture; the 4
  // bytes per pixel include alpha.
  static bool same(const std::vector<rgba_image>& a, const std::vector<rgba_image>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].pixels.size() != b[i].pixels.size() ||
          std::memcmp(a[i].pixels.data(), b[i].pixels.data(), a[i].pixels.size() * 4) != 0)
        return false;
    return true;
  }
};

TEST_F(Filter2ProjectRecords, EightDataItemsOfSixteenKilobytesStartEmpty) {
  for (int b = 1; b <= RECORD_BLOCK_COUNT; ++b) {
    const filter2_item* item = host.find("手動修正データ" + std::to_string(b));
    ASSERT_NE(item, nullptr) << b;
    EXPECT_EQ(item->type, "data");
    // Effects that only name a CSV file rely on this zero default: zeroed blocks leave the file in
    // charge.
    EXPECT_EQ(item->data_default, std::vector<unsigned char>(RECORD_BLOCK_BYTES, 0));
  }
}

TEST_F(Filter2ProjectRecords, TheProjectsRecordsRenderAsTheCorrectionFileAndSurviveACopy) {
  write("a.csv", RECORDS_CSV);
  filter2_effect* from_file = effect_with_views();
  host.set_file(from_file, "手動修正CSV", path16("a.csv"));
  const std::vector<rgba_image> expected = frames(from_file);

  filter2_effect* from_project = effect_with_views();
  set_records(from_project, records_of(RECORDS_CSV));
  EXPECT_TRUE(same(frames(from_project), expected));

  // The project saved and opened again: the data items copied into a fresh instance.
  filter2_effect* reopened = effect_with_views();
  reopened->data = from_project->data;
  EXPECT_TRUE(same(frames(reopened), expected));

  // Without any corrections the frames differ, so the comparisons above saw the records.
  filter2_effect* bare = effect_with_views();
  EXPECT_FALSE(same(frames(bare), expected));
}

TEST_F(Filter2ProjectRecords, RecordsInTheProjectReplaceTheFileAndItsRecordsComeBackWhenTheyGo) {
  write("a.csv", RECORDS_CSV);
  write("b.csv", "0, 30, 1, 20, 20\r\n");
  filter2_effect* only_a = effect_with_views();
  host.set_file(only_a, "手動修正CSV", path16("a.csv"));
  const std::vector<rgba_image> of_a = frames(only_a);
  filter2_effect* only_b = effect_with_views();
  host.set_file(only_b, "手動修正CSV", path16("b.csv"));
  const std::vector<rgba_image> of_b = frames(only_b);

  filter2_effect* both = effect_with_views();
  host.set_file(both, "手動修正CSV", path16("b.csv"));
  set_records(both, records_of(RECORDS_CSV));
  // The effect still names b.csv, so a match with a.csv's pictures shows that the records replace
  // the file instead of adding to it.
  EXPECT_TRUE(same(frames(both), of_a));
  // Every stroke undone: the project still holds its (no) records.
  set_records(both, {});
  filter2_effect* bare = effect_with_views();
  // The bare effect names no file, so a match means that a packed empty list still keeps b.csv
  // out.
  EXPECT_TRUE(same(frames(both), frames(bare)));
  // Undone to before the first stroke (the blocks as a 0.10 project has them): the file again.
  for (auto& entry : both->data)
    if (host.items()[entry.first].name.rfind("手動修正データ", 0) == 0) std::fill(entry.second.begin(), entry.second.end(), 0);
  // Blocks of full length holding only zeros count as no project records, so b.csv, still set on
  // this effect, supplies them again.
  EXPECT_TRUE(same(frames(both), of_b));
}

TEST_F(Filter2ProjectRecords, DamagedBlocksKeepTheLastRecordsAndAreReportedOnce) {
  filter2_effect* e = effect_with_views();
  set_records(e, records_of(RECORDS_CSV));
  // The intact blocks must be rendered first, as the fallback expected below is to records this
  // same effect has already used.
  const std::vector<rgba_image> expected = frames(e);
  auto blocks = std::make_unique<record_blocks>();
  // The 4 is the number of lines in RECORDS_CSV and must change with it.
  ASSERT_TRUE(pack_record_blocks(records_of(RECORDS_CSV).data(), 4, *blocks));
  blocks->bytes[0][12] = 0xFF;  // a total the blocks do not hold
  set_blocks(e, *blocks);
  host.clear_log();
  EXPECT_TRUE(same(frames(e), expected));
  int reports = 0;
  for (const std::string& line : host.log_lines())
    if (line.find("手動修正データが壊れている") != std::string::npos) ++reports;
  // Four frames were processed with the same damaged blocks since the log was cleared, yet only
  // one report may appear.
  EXPECT_EQ(reports, 1);
}

}  // namespace
