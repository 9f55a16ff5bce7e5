// The records as the project keeps them: packed and read back exactly, damaged blocks
// refused, and a stroke past the capacity refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "correction/painting.h"
#include "correction/record_blocks.h"

namespace {

// Builds records that reach the edges of their fields: frames near the 32-bit maximum, a negative
// x, y at 32767, and both pen ranges, 1 to 5 and 101 to 105. Record 0 has frame 0x7FFFFFF0, pen 1,
// x -3 and y 32767; record 1 has frame 3, pen 102 and x 1. A field cut short or read without its
// sign would differ.
std::vector<correction_record> sample_records(int count) {
  std::vector<correction_record> records(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    correction_record& r = records[static_cast<std::size_t>(i)];
    r.frame = i % 7 == 0 ? 0x7FFFFFF0 - i : i * 3;
    r.duration = static_cast<std::int16_t>(i % 1000);
    r.pen_code = static_cast<std::int16_t>(i % 2 == 0 ? 1 + i % 5 : 101 + i % 5);
    r.x = static_cast<std::int16_t>(i % 11 == 0 ? -3 : i % 4096);
    r.y = static_cast<std::int16_t>(i % 13 == 0 ? 32767 : i % 2160);
    r.vanish_frame = VANISH_NEVER;
  }
  return records;
}

// An empty vector's data() may be null, which memcmp must not be given even for zero bytes, so a
// count of 0 is answered first.
bool same_records(const correction_record* a, const correction_record* b, int count) {
  return count == 0 || std::memcmp(a, b, sizeof(correction_record) * static_cast<std::size_t>(count)) == 0;
}

TEST(RecordBlocks, RecordsComeBackExactlyAtEveryBlockBoundary) {
  auto blocks = std::make_unique<record_blocks>();
  std::vector<correction_record> back(RECORD_BLOCKS_CAPACITY);
  for (int count : {0, 1, RECORDS_PER_BLOCK - 1, RECORDS_PER_BLOCK, RECORDS_PER_BLOCK + 1, 5000,
                    RECORD_BLOCKS_CAPACITY}) {
    SCOPED_TRACE(count);
    const std::vector<correction_record> records = sample_records(count);
    ASSERT_TRUE(pack_record_blocks(records.data(), count, *blocks));
    // Starting from -1 proves that unpacking sets the count itself, also when it is 0.
    int read = -1;
    // Zero packed records still read as records, not as unwritten, because the first block then
    // carries a header.
    ASSERT_EQ(unpack_record_blocks(*blocks, back.data(), read), record_blocks_state::records);
    ASSERT_EQ(read, count);
    EXPECT_TRUE(same_records(records.data(), back.data(), count));
    // The blocks past the records stay empty: the host stores and compares less.
    const int used = count == 0 ? 1 : (count + RECORDS_PER_BLOCK - 1) / RECORDS_PER_BLOCK;
    for (int b = used; b < RECORD_BLOCK_COUNT; ++b)
      for (int i = 0; i < RECORD_BLOCK_BYTES; ++i) ASSERT_EQ(blocks->bytes[b][i], 0) << b;
  }
  const std::vector<correction_record> too_many = sample_records(RECORD_BLOCKS_CAPACITY + 1);
  // A marker in the first block shows whether a refused pack wrote anything before it checked the
  // count.
  std::memset(blocks->bytes[0], 0x5A, 4);
  EXPECT_FALSE(pack_record_blocks(too_many.data(), RECORD_BLOCKS_CAPACITY + 1, *blocks));
  EXPECT_EQ(blocks->bytes[0][0], 0x5A);  // untouched
}

TEST(RecordBlocks, UnwrittenAndDamagedBlocksReadNothing) {
  auto blocks = std::make_unique<record_blocks>();
  std::vector<correction_record> back(RECORD_BLOCKS_CAPACITY);
  int read = -1;
  EXPECT_EQ(unpack_record_blocks(*blocks, back.data(), read), record_blocks_state::unwritten);
  EXPECT_EQ(read, 0);

  // These fill block 0 and put 10 records in block 1, leaving block 2 empty. The cases below
  // depend on this: a count of 11 is wrong for block 1, and any header in block 2 is one too many.
  const std::vector<correction_record> records = sample_records(RECORDS_PER_BLOCK + 10);
  // One byte to overwrite after packing; a negative offset clears the whole block instead.
  struct damage {
    const char* what;
    int block;
    int offset;
    unsigned char value;
  };
  const damage cases[] = {
      {"tag", 0, 0, 'X'},
      {"format", 0, 4, 2},
      {"block index", 1, 6, 0},
      {"count of a block", 1, 8, 11},
      {"total beyond the capacity", 0, 15, 0x7F},
      {"totals that disagree", 1, 12, 0},
      {"a header past the records", 2, 0, 'F'},
      {"a lost first block", 0, -1, 0},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    // Packed afresh for each case, so that the refusal comes from this case's damage and not from
    // an earlier one.
    ASSERT_TRUE(pack_record_blocks(records.data(), static_cast<int>(records.size()), *blocks));
    if (d.offset < 0) {
      std::memset(blocks->bytes[d.block], 0, RECORD_BLOCK_BYTES);
    } else {
      blocks->bytes[d.block][d.offset] = d.value;
    }
    read = -1;
    EXPECT_EQ(unpack_record_blocks(*blocks, back.data(), read), record_blocks_state::damaged);
    EXPECT_EQ(read, 0);
  }
}

TEST(RecordBlocks, AStrokePastTheCapacityIsRefusedWholeAndNothingIsLost) {
  std::vector<correction_record> storage(RECORD_BLOCKS_CAPACITY);
  painting_context ctx;
  ctx.log.records = storage.data();
  ctx.log.capacity = RECORD_BLOCKS_CAPACITY;
  painting_settings settings;
  settings.record_corrections = true;
  settings.pen_size = 3;
  pointer_event event;
  event.left_button = true;

  // Filled to three records short of the capacity by earlier strokes.
  stroke_state earlier = begin_stroke(ctx.log);
  // Each point is different, 2000 to a row: i = 4500 gives (500, 2). All go into one stroke, which
  // stays within the capacity and is kept.
  for (int i = 0; i < RECORD_BLOCKS_CAPACITY - 3; ++i) {
    event.x = i % 2000;
    event.y = i / 2000;
    ASSERT_EQ(paint_in_stroke(ctx, earlier, settings, event), paint_result::recorded);
  }
  const std::vector<correction_record> before(storage.begin(), storage.begin() + ctx.log.count);

  stroke_state stroke = begin_stroke(ctx.log);
  std::vector<paint_result> results;
  // The x values start at 3000, beyond the earlier points. Three points fill the log and the
  // fourth is refused. The fifth and sixth are refused as well, since a refused stroke takes no
  // more points even though its three records are removed.
  for (int i = 0; i < 6; ++i) {
    event.x = 3000 + i;
    event.y = 7;
    results.push_back(paint_in_stroke(ctx, stroke, settings, event));
  }
  const std::vector<paint_result> expected = {paint_result::recorded, paint_result::recorded, paint_result::recorded,
                                              paint_result::log_full, paint_result::log_full, paint_result::log_full};
  EXPECT_EQ(results, expected);
  EXPECT_TRUE(stroke.refused);
  // The count is back where the stroke began, and the earlier records are compared byte for byte.
  ASSERT_EQ(ctx.log.count, RECORD_BLOCKS_CAPACITY - 3);
  EXPECT_TRUE(same_records(before.data(), storage.data(), ctx.log.count));

  // A stroke that fits still goes in.
  stroke_state next = begin_stroke(ctx.log);
  // A new stroke_state is needed because the refusal belongs to the stroke, not to the log. The
  // event still holds the last point, (3005, 7).
  EXPECT_EQ(paint_in_stroke(ctx, next, settings, event), paint_result::recorded);
  EXPECT_EQ(ctx.log.count, RECORD_BLOCKS_CAPACITY - 2);
}

}  // namespace
