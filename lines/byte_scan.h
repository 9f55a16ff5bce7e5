// Word-at-a-time searches over byte rows: line art is sparse, so most of a row is skipped
// eight bytes at a time.
#pragma once

#include <cstdint>
#include <cstring>

// The first i in [from, end) with a[i] != b[i], or end.
inline int first_difference(const unsigned char* a, const unsigned char* b, int from, int end) {
  int i = from;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t word_a;
    std::uint64_t word_b;
    std::memcpy(&word_a, a + i, 8);
    std::memcpy(&word_b, b + i, 8);
    if (word_a != word_b) break;
  }
  for (; i < end; ++i) {
    if (a[i] != b[i]) return i;
  }
  return end;
}

// The first i in [from, end) with bytes[i] != 0, or end.
inline int first_nonzero(const unsigned char* bytes, int from, int end) {
  int i = from;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word != 0) break;
  }
  for (; i < end; ++i) {
    if (bytes[i] != 0) return i;
  }
  return end;
}
