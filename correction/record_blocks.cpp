/*
 * Converts a correction log to and from a fixed set of blocks, one byte at a time, so the stored
 * layout depends on neither struct padding nor the machine's byte order. Packing and unpacking
 * both ask records_in_block for each block's share, so the total alone fixes the expected layout.
 * Unpacking checks every block header against that layout before it writes the first record.
 */
#include "correction/record_blocks.h"

#include <cstring>

namespace {

constexpr unsigned char TAG[4] = {'F', 'M', '2', 'R'};
constexpr std::uint16_t FORMAT = 1;

void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool all_zero(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Blocks fill in order, so only the last one in use can be partly filled. A count of 3000 gives
// 1364, 1364 and 272 records; from block 3 on, left is negative and the result is 0.
int records_in_block(int block, int count) {
  const int before = block * RECORDS_PER_BLOCK;
  const int left = count - before;
  return left <= 0 ? 0 : (left < RECORDS_PER_BLOCK ? left : RECORDS_PER_BLOCK);
}

}  // namespace

bool pack_record_blocks(const correction_record* records, int count, record_blocks& blocks) {
  if (count < 0 || count > RECORD_BLOCKS_CAPACITY || (count > 0 && records == nullptr)) return false;
  // Clearing first zeroes the unused blocks, whose headers unpack_record_blocks requires to be
  // zero, and the tail of a partly filled one.
  std::memset(&blocks, 0, sizeof(blocks));
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
    const int in_block = records_in_block(b, count);
    // Block 0 always holds the header, so that a log with every stroke undone is kept as such.
    if (b > 0 && in_block == 0) break;
    unsigned char* block = blocks.bytes[b];
    std::memcpy(block, TAG, sizeof(TAG));
    put16(block + 4, FORMAT);
    put16(block + 6, static_cast<std::uint16_t>(b));
    put32(block + 8, static_cast<std::uint32_t>(in_block));
    put32(block + 12, static_cast<std::uint32_t>(count));
    unsigned char* out = block + RECORD_BLOCK_HEADER_BYTES;
    for (int i = 0; i < in_block; ++i, out += PACKED_RECORD_BYTES) {
      const correction_record& r = records[b * RECORDS_PER_BLOCK + i];
      put32(out, static_cast<std::uint32_t>(r.frame));
      put16(out + 4, static_cast<std::uint16_t>(r.duration));
      put16(out + 6, static_cast<std::uint16_t>(r.pen_code));
      put16(out + 8, static_cast<std::uint16_t>(r.x));
      put16(out + 10, static_cast<std::uint16_t>(r.y));
    }
  }
  return true;
}

record_blocks_state unpack_record_blocks(const record_blocks& blocks, correction_record* records, int& count) {
  count = 0;
  const unsigned char* first = blocks.bytes[0];
  // A zero first header means unwritten only if the other headers are zero too; otherwise block 0
  // has been lost from a written set.
  if (all_zero(first, RECORD_BLOCK_HEADER_BYTES)) {
    for (int b = 1; b < RECORD_BLOCK_COUNT; ++b)
      if (!all_zero(blocks.bytes[b], RECORD_BLOCK_HEADER_BYTES)) return record_blocks_state::damaged;
    return record_blocks_state::unwritten;
  }
  const std::uint32_t total = get32(first + 12);
  // The bound is tested while total is still unsigned, so 0xFFFFFFFF is refused here instead of
  // turning into a negative count in the cast below.
  if (total > static_cast<std::uint32_t>(RECORD_BLOCKS_CAPACITY)) return record_blocks_state::damaged;
  const int all = static_cast<int>(total);
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
    const unsigned char* block = blocks.bytes[b];
    const int in_block = records_in_block(b, all);
    // A total of 0 still demands a valid block 0. Past the last record a header must be zero, so
    // blocks left over from a longer log count as damage.
    const bool expected = b == 0 || in_block > 0;
    if (!expected) {
      if (!all_zero(block, RECORD_BLOCK_HEADER_BYTES)) return record_blocks_state::damaged;
      continue;
    }
    if (std::memcmp(block, TAG, sizeof(TAG)) != 0 || get16(block + 4) != FORMAT || get16(block + 6) != b ||
        get32(block + 8) != static_cast<std::uint32_t>(in_block) || get32(block + 12) != total)
      return record_blocks_state::damaged;
  }
  for (int i = 0; i < all; ++i) {
    // Record 1400 lies in block 1 at slot 1400 - 1364 = 36, which starts at byte 16 + 36 * 12 =
    // 448.
    const unsigned char* in =
        blocks.bytes[i / RECORDS_PER_BLOCK] + RECORD_BLOCK_HEADER_BYTES + (i % RECORDS_PER_BLOCK) * PACKED_RECORD_BYTES;
    correction_record& r = records[i];
    r.frame = static_cast<std::int32_t>(get32(in));
    r.duration = static_cast<std::int16_t>(get16(in + 4));
    r.pen_code = static_cast<std::int16_t>(get16(in + 6));
    r.x = static_cast<std::int16_t>(get16(in + 8));
    r.y = static_cast<std::int16_t>(get16(in + 10));
    r.vanish_frame = VANISH_NEVER;
  }
  count = all;
  return record_blocks_state::records;
}
