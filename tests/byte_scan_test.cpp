#include <gtest/gtest.h>

#include <vector>

#include "lines/byte_scan.h"

namespace {

// Every start, end and position of the first differing byte, across the word boundaries.
TEST(ByteScan, FindsTheFirstDifferenceOrNonzeroByteWhereverItLies) {
  const int size = 27;
  for (int end = 0; end <= size; ++end) {
    for (int from = 0; from <= end; ++from) {
      for (int hit = -1; hit < size; ++hit) {
        std::vector<unsigned char> a(size, 3), b(size, 3), bytes(size, 0);
        if (hit >= 0) {
          b[hit] = 4;
          bytes[hit] = 1;
          if (hit + 5 < size) {  // a later difference must not hide the first one
            b[hit + 5] = 9;
            bytes[hit + 5] = 2;
          }
        }
        int expected = end;
        for (int i = from; i < end; ++i) {
          if (a[i] != b[i]) {
            expected = i;
            break;
          }
        }
        ASSERT_EQ(first_difference(a.data(), b.data(), from, end), expected) << from << " " << end << " " << hit;
        ASSERT_EQ(first_nonzero(bytes.data(), from, end), expected) << from << " " << end << " " << hit;
      }
    }
  }
}

}  // namespace
