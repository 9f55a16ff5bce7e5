// Helpers of the tests that hold the tuned paths to their plain references.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/host.h"
#include "plugin/host_threads.h"
#include "pipeline/tuned_paths.h"
#include "plugin/callbacks.h"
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

