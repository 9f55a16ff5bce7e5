/*
 * Exercises the life cycle of ten global work buffers through a host session: allocation on init,
 * release on exit, and the state left by failed allocations. The fixture frees leftovers, disarms
 * failure injection and records the live allocation count before a test, so counts are compared
 * with that baseline and not with zero. Failures come from a hook that refuses the nth allocation
 * or from a real cap on the address space; both paths end in one helper that sends a frame through
 * the session and compares it byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/work_buffers.h"

#ifndef _WIN32
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "platform/test_hooks.h"

namespace {

// Rereads the globals on each call, because init and exit change them. The array is static, so a
// later call overwrites what an earlier result points to; its order must match BUFFER_NAMES.
const void* const* buffer_pointers() {
  static const void* pointers[10];
  pointers[0] = rgb_frame;
  pointers[1] = mask_plane;
  pointers[2] = fill_plane;
  pointers[3] = pixel_ptr_list;
  pointers[4] = color_table;
  pointers[5] = channel_plane;
  pointers[6] = edge_plane;
  pointers[7] = edge_work_plane;
  pointers[8] = line_plane;
  pointers[9] = correction_log;
  return pointers;
}

const char* const BUFFER_NAMES[10] = {"rgb_frame",     "mask_plane",  "fill_plane",      "pixel_ptr_list",
                                      "color_table",   "channel_plane", "edge_plane",    "edge_work_plane",
                                      "line_plane",    "correction_log"};

class WorkBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leftovers must go before the count is taken; otherwise they would be part of baseline, and
    // baseline + 10 would not hold after init.
    release_work_buffers();
    platform_test::fail_allocation(0);
    baseline = platform_test::live_allocations();
  }
  void TearDown() override {
    platform_test::fail_allocation(0);
    release_work_buffers();
  }

  int baseline = 0;
  host_session session{GetFilterTable()};

  // After an init whose allocations failed: no buffer is left and frames pass unchanged.
  void expect_inert() {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer_pointers()[i], nullptr) << BUFFER_NAMES[i];
    EXPECT_EQ(platform_test::live_allocations(), baseline);

    // A sentinel that no real frame has: finding it unchanged afterwards shows that process() left
    // the global width alone.
    frame_w = -1;
    host_frame frame(8, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) frame.set_rgb(x, y, PIXEL{static_cast<unsigned char>(x * 30), 0, 255});
    const host_frame original = frame;
    EXPECT_EQ(session.process(frame), TRUE);
    EXPECT_EQ(std::memcmp(frame.pixels.data(), original.pixels.data(), frame.pixels.size() * sizeof(PIXEL_YC)), 0);
    EXPECT_EQ(frame_w, -1);

    EXPECT_EQ(session.exit(), TRUE);
    EXPECT_EQ(platform_test::live_allocations(), baseline);
  }
};

TEST_F(WorkBuffers, InitAllocatesEveryBufferInItsStartingState) {
  // Stale on purpose, so the zero checked after init must come from init.
  correction_count = 17;
  EXPECT_EQ(session.init(), TRUE);
  for (int i = 0; i < 10; ++i) EXPECT_NE(buffer_pointers()[i], nullptr) << BUFFER_NAMES[i];
  EXPECT_EQ(platform_test::live_allocations(), baseline + 10);
  EXPECT_EQ(correction_count, 0);
  EXPECT_TRUE(std::all_of(color_table, color_table + COLOR_TABLE_BYTES, [](unsigned char v) { return v == 0; }));
  // Fifteen bytes take in the 14 characters of the tag and its terminating zero.
  EXPECT_EQ(std::memcmp(table_file_header.format_tag, "FenuMipo FV1.0\0", 15), 0);
  // Pen 1 expects cursor resources 50011 and 50012, pen 5 expects 50051 and 50052.
  for (int pen = 1; pen <= 5; ++pen) {
    EXPECT_EQ(platform_test::cursor_resource_id(pen_cursor_1x[pen]), 50000 + 10 * pen + 1) << pen;
    EXPECT_EQ(platform_test::cursor_resource_id(pen_cursor_2x[pen]), 50000 + 10 * pen + 2) << pen;
  }

  correction_count = 3;
  EXPECT_EQ(session.exit(), TRUE);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer_pointers()[i], nullptr) << BUFFER_NAMES[i];
  EXPECT_EQ(correction_count, 0);
  EXPECT_EQ(platform_test::live_allocations(), baseline);
}


TEST_F(WorkBuffers, AnyFailedAllocationLeavesNoBufferAndFramesPassUnchanged) {
  // expect_inert ends with exit, so the next round starts without buffers. The trace label relies
  // on allocation following the order of BUFFER_NAMES.
  for (int failing = 1; failing <= 10; ++failing) {
    SCOPED_TRACE(BUFFER_NAMES[failing - 1]);
    platform_test::fail_allocation(failing);
    EXPECT_EQ(session.init(), TRUE);
    platform_test::fail_allocation(0);
    expect_inert();
  }
}

// The same with the system's allocator refusing for real: the address space is capped 40 MiB
// above what the process maps now, less than the buffers need. qemu-user accepts RLIMIT_AS
// without applying it; the 32-bit build runs this test once more under qemu-i386 -R instead.
TEST_F(WorkBuffers, ExhaustedAddressSpaceLeavesNoBufferAndFramesPassUnchanged) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space and aborts on a failed allocation";
#endif
  malloc_trim(0);  // earlier tests' freed buffers may still be mapped, and would count as room
  unsigned long mapped_pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  ASSERT_NE(statm, nullptr);
  ASSERT_EQ(std::fscanf(statm, "%lu", &mapped_pages), 1);
  std::fclose(statm);

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
  // The soft limit alone is lowered; with the hard limit untouched, an unprivileged process can
  // raise the soft one back.
  rlimit capped = before;
  capped.rlim_cur = mapped_pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{40} << 20);
  // An existing tighter limit stays, so the cap can lower the limit but not raise it.
  if (before.rlim_cur != RLIM_INFINITY && before.rlim_cur < capped.rlim_cur) capped.rlim_cur = before.rlim_cur;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
  const BOOL initialised = session.init();
  // Restored before the checks, which may need memory themselves to report a failure.
  setrlimit(RLIMIT_AS, &before);

  EXPECT_EQ(initialised, TRUE);
  if (rgb_frame != nullptr && correction_log != nullptr) {
    GTEST_SKIP() << "every buffer was allocated: the address space has no cap (qemu-user does not apply "
                    "RLIMIT_AS; the 32-bit build runs this test again under qemu-i386 -R), or memory that "
                    "earlier tests of this process freed was room enough (run the test on its own)";
  }
  expect_inert();
}

TEST_F(WorkBuffers, AllocationKeepsBuffersThatAlreadyExist) {
  allocate_work_buffers();
  const void* first = rgb_frame;
  // A marker: a second allocation that replaced or cleared the plane would lose it.
  line_plane[5] = 42;
  allocate_work_buffers();
  EXPECT_EQ(rgb_frame, first);
  EXPECT_EQ(line_plane[5], 42);
  EXPECT_EQ(platform_test::live_allocations(), baseline + 10);
}

}  // namespace

#endif
