// The correction records as a project keeps them: in RECORD_BLOCK_COUNT data blocks of
// RECORD_BLOCK_BYTES each. Every block is whole in itself (a header with its place and its
// count, then its records), so a damaged block is seen as such and refused alone.
//
// Block layout, little-endian: 0 tag "FM2R", 4 uint16 format (1), 6 uint16 block index,
// 8 uint32 records in this block, 12 uint32 records in all blocks, then per record 12 bytes:
// int32 frame, int16 duration, int16 pen code, int16 x, int16 y. The frame a fill point went
// out at is the renderer's own record and is not kept. An all-zero block is an empty one, as
// a project made before the blocks existed holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "correction/correction_records.h"

constexpr int RECORD_BLOCK_BYTES = 16384;
constexpr int RECORD_BLOCK_COUNT = 8;
constexpr int RECORD_BLOCK_HEADER_BYTES = 16;
constexpr int PACKED_RECORD_BYTES = 12;
constexpr int RECORDS_PER_BLOCK = (RECORD_BLOCK_BYTES - RECORD_BLOCK_HEADER_BYTES) / PACKED_RECORD_BYTES;  // 1364
constexpr int RECORD_BLOCKS_CAPACITY = RECORDS_PER_BLOCK * RECORD_BLOCK_COUNT;                          // 10912
static_assert(RECORDS_PER_BLOCK == 1364 && RECORD_BLOCKS_CAPACITY == 10912, "capacity in records");

struct record_blocks {
  unsigned char bytes[RECORD_BLOCK_COUNT][RECORD_BLOCK_BYTES];
};

// Writes count records (no more than RECORD_BLOCKS_CAPACITY) into the blocks; the blocks past
// the records are left empty (all zero). False, with the blocks untouched, for a count out of range.
bool pack_record_blocks(const correction_record* records, int count, record_blocks& blocks);

enum class record_blocks_state {
  unwritten,  // no block holds a header: the project has never held records
  records,    // the records were read (perhaps none: every stroke undone)
  damaged,    // a header is wrong or the blocks disagree: nothing was read
};

// Reads the records into records (room for RECORD_BLOCKS_CAPACITY), with vanish_frame
// VANISH_NEVER; count is 0 unless the state is records.
record_blocks_state unpack_record_blocks(const record_blocks& blocks, correction_record* records, int& count);
