// Helpers of the tests that hold the tuned paths to their plain references.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "plugin/host_threads.h"
#include "pipeline/tuned_paths.h"
#include "plugin/callbacks.h"
#include "plugin/work_buffers.h"
#include "tests/test_support.h"

// The host's threads for the stages while a test runs; 0 leaves the stages on this thread.
class host_threads {
 public:
  explicit host_threads(int threads) {
    if (threads <= 0) return;
    session_.reset(new host_session(GetFilterTable()));
    session_->set_thread_count(threads);
    set_row_band_host(session_->filter()->exfunc);
  }
  ~host_threads() { set_row_band_host(nullptr); }

 private:
  std::unique_ptr<host_session> session_;
};

// Work buffers cleared, the tuned paths on; the switch is put back after each test.
class TunedPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_work_buffers();
    saved_switch_ = reference_paths_only;
    reference_paths_only = false;
  }
  void TearDown() override { reference_paths_only = saved_switch_; }

 private:
  bool saved_switch_ = false;
};

// Runs `stage` on the same mask_plane and fill_plane once on the plain path and once on the
// tuned one, and demands the same planes and the same result.
inline void expect_same_as_reference(const std::string& what, const std::function<int()>& stage) {
  typedef std::vector<unsigned char> plane;
  SCOPED_TRACE(what);
  const plane mask_before(mask_plane, mask_plane + PLANE_BYTES);
  const plane marks_before(fill_plane, fill_plane + PLANE_BYTES);
  reference_paths_only = true;
  const int expected_result = stage();
  const plane expected_mask(mask_plane, mask_plane + PLANE_BYTES);
  const plane expected_marks(fill_plane, fill_plane + PLANE_BYTES);
  std::memcpy(mask_plane, mask_before.data(), PLANE_BYTES);
  std::memcpy(fill_plane, marks_before.data(), PLANE_BYTES);
  reference_paths_only = false;
  const int result = stage();
  EXPECT_EQ(result, expected_result);
  if (std::memcmp(mask_plane, expected_mask.data(), PLANE_BYTES) == 0 &&
      std::memcmp(fill_plane, expected_marks.data(), PLANE_BYTES) == 0)
    return;
  for (int i = 0; i < PLANE_BYTES; ++i) {
    ASSERT_EQ(mask_plane[i], expected_mask[i]) << "mask_plane at (" << i % PLANE_STRIDE << ", " << i / PLANE_STRIDE << ")";
    ASSERT_EQ(fill_plane[i], expected_marks[i]) << "fill_plane at (" << i % PLANE_STRIDE << ", " << i / PLANE_STRIDE << ")";
  }
}
