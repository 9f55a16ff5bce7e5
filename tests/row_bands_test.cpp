// Rows split across the host's threads: every row is worked exactly once, whatever the host's
// thread service does and answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "pipeline/row_bands.h"
#include "plugin/host_threads.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/tuned_support.h"

namespace {

// What the scripted service does: the (thread_id, thread_num) calls it makes, in order, on
// the calling thread, and its answer.
struct service_script {
  const char* name;
  std::vector<std::pair<int, int>> calls;
  BOOL answer;
};

const service_script* current_script = nullptr;

BOOL FM2_CDECL scripted_service(MULTI_THREAD_FUNC func, void* param1, void* param2) {
  for (const auto& call : current_script->calls) func(call.first, call.second, param1, param2);
  return current_script->answer;
}

// Every band as the service would hand it out: (0, n), (1, n), ...
std::vector<std::pair<int, int>> all_bands(int n) {
  std::vector<std::pair<int, int>> calls;
  for (int id = 0; id < n; ++id) calls.push_back({id, n});
  return calls;
}

std::vector<std::pair<int, int>> twice(std::vector<std::pair<int, int>> calls) {
  const auto copy = calls;
  calls.insert(calls.end(), copy.begin(), copy.end());
  return calls;
}

const service_script SCRIPTS[] = {
    {"runs nothing, answers FALSE", {}, FALSE},
    {"runs nothing, answers TRUE", {}, TRUE},
    {"runs every band, answers FALSE", all_bands(4), FALSE},
    {"runs the first two of four bands, answers FALSE", {{0, 4}, {1, 4}}, FALSE},
    {"runs the last of three bands, answers TRUE", {{2, 3}}, TRUE},
    {"runs every band twice, answers TRUE", twice(all_bands(3)), TRUE},
    {"changes its thread count half-way", {{0, 2}, {0, 3}, {1, 3}, {2, 3}, {1, 2}}, TRUE},
    {"hands out ids outside its thread count", {{-1, 2}, {2, 2}, {0, 0}, {1, 2}}, FALSE},
    {"claims more threads than there can be bands", {{0, 100000}, {1, 100000}}, TRUE},
};

void count_rows(int first_row, int end_row, void* context) {
  auto& counts = *static_cast<std::vector<int>*>(context);
  for (int y = first_row; y < end_row; ++y) ++counts[y];
}

TEST(RowBands, EveryRowRunsOnceWhateverTheServiceDoesAndAnswers) {
  EXFUNC host{};
  host.exec_multi_thread_func = scripted_service;
  set_row_band_host(&host);
  for (const service_script& script : SCRIPTS) {
    SCOPED_TRACE(script.name);
    current_script = &script;
    for (int rows : {100, 1080}) {
      std::vector<int> counts(rows, 0);
      run_row_bands(plugin_frame_context(), rows, count_rows, &counts);
      EXPECT_EQ(counts, std::vector<int>(rows, 1)) << rows << " rows";
    }
  }
  set_row_band_host(nullptr);
  current_script = nullptr;
}

// Runs every band on the calling thread and then says it could not.
BOOL FM2_CDECL service_that_runs_and_answers_false(MULTI_THREAD_FUNC func, void* param1, void* param2) {
  for (int id = 0; id < 2; ++id) func(id, 2, param1, param2);
  return FALSE;
}

// Lightening the contour lines in place must not happen twice on a line pixel.
TEST_F(TunedPaths, AServiceThatRunsTheBandsAndAnswersFalseGivesTheFrameOfAHostWithoutIt) {
  host_session session(GetFilterTable());
  ASSERT_TRUE(session.init());
  session.check()[CHECK_SHOW_CONTOURS] = 1;
  host_frame original(64, 48);
  original.fill_rgb(PIXEL{230, 235, 225});
  for (int y = 8; y < 40; ++y)
    for (int x = 10; x < 13; ++x) original.set_rgb(x, y, PIXEL{40, 45, 35});

  cached_frame = -1;
  host_frame expected = original;
  session.process(expected);

  session.set_thread_count(2);
  session.filter()->exfunc->exec_multi_thread_func = service_that_runs_and_answers_false;
  cached_frame = -1;
  host_frame actual = original;
  session.process(actual);
  session.set_thread_count(0);

  ASSERT_NE(std::memcmp(expected.pixels.data(), original.pixels.data(), original.pixels.size() * sizeof(PIXEL_YC)), 0)
      << "the frame shows no lines";
  EXPECT_EQ(std::memcmp(actual.pixels.data(), expected.pixels.data(), expected.pixels.size() * sizeof(PIXEL_YC)), 0);
  session.exit();
}

}  // namespace
