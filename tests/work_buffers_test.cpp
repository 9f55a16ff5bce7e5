#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/host.h"
#include "plugin/callbacks.h"
#include "plugin/work_buffers.h"

#ifndef _WIN32
#include "platform/test_hooks.h"

namespace {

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
};

TEST_F(WorkBuffers, InitAllocatesEveryBufferInItsStartingState) {
  correction_count = 17;
  EXPECT_EQ(session.init(), TRUE);
  for (int i = 0; i < 10; ++i) EXPECT_NE(buffer_pointers()[i], nullptr) << BUFFER_NAMES[i];
  EXPECT_EQ(platform_test::live_allocations(), baseline + 10);
  EXPECT_EQ(correction_count, 0);
  EXPECT_TRUE(std::all_of(color_table, color_table + COLOR_TABLE_BYTES, [](unsigned char v) { return v == 0; }));
  EXPECT_EQ(std::memcmp(table_file_header.format_tag, "FenuMipo FV1.0\0", 15), 0);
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
  for (int failing = 1; failing <= 10; ++failing) {
    SCOPED_TRACE(BUFFER_NAMES[failing - 1]);
    platform_test::fail_allocation(failing);
    EXPECT_EQ(session.init(), TRUE);
    platform_test::fail_allocation(0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer_pointers()[i], nullptr) << BUFFER_NAMES[i];
    EXPECT_EQ(platform_test::live_allocations(), baseline);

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
}

TEST_F(WorkBuffers, AllocationKeepsBuffersThatAlreadyExist) {
  allocate_work_buffers();
  const void* first = rgb_frame;
  line_plane[5] = 42;
  allocate_work_buffers();
  EXPECT_EQ(rgb_frame, first);
  EXPECT_EQ(line_plane[5], 42);
  EXPECT_EQ(platform_test::live_allocations(), baseline + 10);
}

}  // namespace

#endif
