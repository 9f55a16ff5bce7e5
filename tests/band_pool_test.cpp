// The AviUtl2 front end's pool of threads for the row bands: every row once on any pool size,
// the workers really share a job, one call never waits for another call's bands, and a stopped
// pool has no thread left and starts again on the next band.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "aviutl2/band_pool.h"
#include "pipeline/row_bands.h"
#include "tests/filter2_support.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Waits (a bounded time, so that a fault fails instead of hanging) until done() holds.
template <typename Done>
bool wait_until(Done done) {
  const auto limit = clock_type::now() + std::chrono::seconds(20);
  while (!done()) {
    if (clock_type::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

struct row_counts {
  std::vector<std::atomic<int>> runs;
  explicit row_counts(int rows) : runs(static_cast<std::size_t>(rows)) {}
};

void count_rows(int first_row, int end_row, void* context) {
  row_counts& counts = *static_cast<row_counts*>(context);
  for (int y = first_row; y < end_row; ++y) counts.runs[static_cast<std::size_t>(y)].fetch_add(1);
}

frame_context pooled_context() {
  frame_context ctx;
  ctx.schedule = run_on_band_pool;
  return ctx;
}

class BandPool : public ::testing::Test {
 protected:
  void TearDown() override { use_pool_size(-1); }

  // The pool stopped and set to start with `workers` (-1: the machine's size); the size it
  // will have (the Windows build always takes the machine's).
  static int use_pool_size(int workers) {
    stop_band_pool();
    set_pool_workers(workers);
    return band_pool_size();
  }
};

TEST_F(BandPool, EveryRowRunsExactlyOnceOnAnyPoolSize) {
  for (const int workers : {0, 1, 2, 3, 16}) {
    const int size = use_pool_size(workers);
    SCOPED_TRACE("workers " + std::to_string(size));
    for (const int rows : {1, 31, 32, 33, 97, 2160, LARGEST_FRAME_SIZE}) {
      SCOPED_TRACE("rows " + std::to_string(rows));
      row_counts counts(rows);
      run_row_bands(pooled_context(), rows, count_rows, &counts);
      for (int y = 0; y < rows; ++y) ASSERT_EQ(counts.runs[static_cast<std::size_t>(y)].load(), 1) << "row " << y;
    }
    EXPECT_EQ(band_pool_running(), size);
    // Without workers the schedule runs nothing and says so; the caller runs every row.
    if (size == 0) {
      row_counts counts(100);
      EXPECT_FALSE(run_on_band_pool(100, count_rows, &counts, nullptr));
      for (int y = 0; y < 100; ++y) EXPECT_EQ(counts.runs[static_cast<std::size_t>(y)].load(), 0);
    }
  }
}

TEST_F(BandPool, WorkersTakeBandsOfTheCallersJob) {
  const int size = use_pool_size(3);
  ASSERT_GE(size, 1);
  struct threads_seen {
    std::atomic<int> entered{0};
    std::atomic<bool> shared{false};
    std::thread::id caller = std::this_thread::get_id();
  } seen;
  // The caller's first band waits for a worker to take another: a pool whose workers never
  // took part would leave it waiting.
  auto body = [](int, int, void* context) {
    threads_seen& seen = *static_cast<threads_seen*>(context);
    if (std::this_thread::get_id() != seen.caller) seen.shared = true;
    if (seen.entered.fetch_add(1) == 0) {
      EXPECT_TRUE(wait_until([&] { return seen.shared.load(); }));
    }
  };
  EXPECT_TRUE(run_on_band_pool(400, body, &seen, nullptr));
  EXPECT_TRUE(seen.shared.load());
}

TEST_F(BandPool, ACallNeverWaitsForTheBandsOfAnotherCall) {
  ASSERT_GE(use_pool_size(2), 1);
  // First: every band is held until the second call has returned. The second call must
  // finish meanwhile, on its own thread and whatever workers the first leaves it.
  struct held_job {
    std::atomic<bool> second_done{false};
    std::atomic<int> bands_started{0};
  } held;
  auto held_body = [](int, int, void* context) {
    held_job& held = *static_cast<held_job*>(context);
    held.bands_started.fetch_add(1);
    EXPECT_TRUE(wait_until([&] { return held.second_done.load(); }));
  };
  std::thread first([&] { EXPECT_TRUE(run_on_band_pool(640, held_body, &held, nullptr)); });
  ASSERT_TRUE(wait_until([&] { return held.bands_started.load() >= 1; }));
  row_counts counts(2160);
  run_row_bands(pooled_context(), 2160, count_rows, &counts);
  held.second_done = true;
  first.join();
  for (int y = 0; y < 2160; ++y) ASSERT_EQ(counts.runs[static_cast<std::size_t>(y)].load(), 1) << "row " << y;
}

TEST_F(BandPool, StopLeavesNoWorkerAndTheNextBandStartsThemAgain) {
  const int size = use_pool_size(3);
  const int before = process_thread_count();
  for (int round = 0; round < 2; ++round) {
    row_counts counts(256);
    run_row_bands(pooled_context(), 256, count_rows, &counts);
    EXPECT_EQ(band_pool_running(), size);
    if (before >= 0) {
      EXPECT_EQ(settled_thread_count(before + size), before + size);
    }
    stop_band_pool();
    EXPECT_EQ(band_pool_running(), 0);
    if (before >= 0) {
      EXPECT_EQ(settled_thread_count(before), before);
    }
    stop_band_pool();  // twice: nothing to stop
  }
}

}  // namespace
