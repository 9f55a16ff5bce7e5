// The AviUtl2 filter's row bands on its own threads: whatever the pool's size, every output is
// the one the single-threaded pass gives; two instances render 4K frames at once on two host
// threads; the workers start with the first frame and are gone when the filter is unloaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/filter2_support.h"

namespace {

bool same_image(const rgba_image& a, const rgba_image& b) {
  if (a.w != b.w || a.h != b.h) return false;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const filter2::PixelRGBA& p = a.pixels[i];
    const filter2::PixelRGBA& q = b.pixels[i];
    if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
  }
  return true;
}

struct pass_case {
  const char* name;
  int w, h;
  int edge_type, mask_type;
  bool round_contours, show_contours, show_fill_points, corrections;
  int grow_reach;
};

constexpr pass_case CASES[] = {
    {"sobel, mask type 1, corrections, every view", 480, 270, 0, 1, true, true, true, true, 0},
    {"compass, unfilled painted, grown fills", 333, 121, 1, 2, false, false, false, true, 2},
    {"forward difference, matte, contour lines", 960, 540, 2, 3, true, true, false, false, 0},
    {"a frame shorter than two bands", 100, 33, 0, 1, false, true, true, true, 1},
};

class Filter2Threads : public filter2_test {
 protected:
  void SetUp() override {
    filter2_test::SetUp();
    write("points.csv", "0, 20, 1, 100, 60\r\n0, 20, 4, 200, 100\r\n0, 20, 1, 300, 150\r\n0, 20, 2, 40, 20\r\n");
  }
  void TearDown() override {
    set_pool_workers(-1);
    filter2_test::TearDown();
  }

  // The module loaded again, its pool to start with `workers` threads at its first band.
  void reload_with_pool(int workers) {
    host.shutdown();
    set_pool_workers(workers);
    std::string error;
    // Loaded the way SetUp loaded it, so that the host's own threads stay the same.
    if (filter2_through_register_plugin()) {
      ASSERT_TRUE(host.load(FM2_GENERAL_PLUGIN_PATH, error, filter2_entry::register_plugin)) << error;
    } else {
      ASSERT_TRUE(host.load(FM2_FILTER2_PATH, error)) << error;
    }
  }

  filter2_effect* effect_for(const pass_case& c) {
    filter2_effect* e = host.create_effect();
    host.set_select(e, "EG線種", c.edge_type);
    host.set_select(e, "ﾏｽｸType", c.mask_type);
    host.set_check(e, "塗り絵輪郭を丸める", c.round_contours);
    host.set_check(e, "*塗り絵輪郭線確認", c.show_contours);
    host.set_check(e, "*塗潰しポイント確認", c.show_fill_points);
    host.set_track(e, "線下まで塗る", c.grow_reach);
    if (c.corrections) host.set_file(e, "手動修正CSV", path16("points.csv"));
    return e;
  }

  // Two new frames, then the second again with other views (served from the frame cache).
  std::vector<rgba_image> outputs_of(const pass_case& c, std::uint32_t seed) {
    filter2_effect* e = effect_for(c);
    std::vector<rgba_image> outputs;
    for (int n = 0; n < 3; ++n) {
      if (n == 2) {
        host.set_check(e, "*塗り絵輪郭線確認", !c.show_contours);
        host.set_select(e, "ﾏｽｸType", c.mask_type == 1 ? 3 : 1);
      }
      rgba_image image = make_cel(c.w, c.h, seed, n < 2 ? n : 1);
      EXPECT_TRUE(host.process(e, image, n < 2 ? n : 1));
      outputs.push_back(image);
    }
    host.destroy_effect(e);
    return outputs;
  }
};

TEST_F(Filter2Threads, EveryPoolSizeGivesTheBytesOfTheSingleThreadedPass) {
  std::vector<pass_case> cases(std::begin(CASES), std::end(CASES));
#if !defined(__SANITIZE_THREAD__)  // there the test of two instances at once has the 4K frames
  if (sizeof(void*) == 8) cases.push_back(pass_case{"4K", 3840, 2160, 0, 1, true, true, true, true, 0});
#endif
  // No frame has run yet, so no worker either: the count every pool size adds its workers to.
  const int threads_without_pool = process_thread_count();
  std::vector<std::vector<rgba_image>> single;
  reload_with_pool(0);
  for (std::size_t i = 0; i < cases.size(); ++i) single.push_back(outputs_of(cases[i], 11 + static_cast<std::uint32_t>(i)));

  for (const int workers : {1, 2, 3, 16}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    reload_with_pool(workers);
    // The last pool's workers are joined, but under qemu-user they may still be listed a while.
    const int threads_before = settled_thread_count(threads_without_pool);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      const std::vector<rgba_image> pooled = outputs_of(cases[i], 11 + static_cast<std::uint32_t>(i));
      ASSERT_EQ(pooled.size(), single[i].size());
      for (std::size_t n = 0; n < pooled.size(); ++n) EXPECT_TRUE(same_image(pooled[n], single[i][n])) << "call " << n;
      // The pool started with the first frame, at the size asked for (where the size is read).
      if (i == 0 && threads_before >= 0) {
        EXPECT_EQ(settled_thread_count(threads_before + workers), threads_before + workers);
      }
    }
  }
}

TEST_F(Filter2Threads, TwoInstancesRenderUltraHdFramesAtOnceOnTwoHostThreads) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "frames this large are for the 64-bit filter";
  constexpr int FRAMES = 2;
  std::vector<rgba_image> inputs_a, inputs_b;
  for (int n = 0; n < FRAMES; ++n) {
    inputs_a.push_back(make_cel(3840, 2160, 21, n));
    inputs_b.push_back(make_cel(3840, 2160, 22, n));
  }
  // Both carry the same items, as calls that run at once do (the editor keeps one set).
  auto run = [&](filter2_effect* e, const std::vector<rgba_image>& inputs, std::vector<rgba_image>& out) {
    for (int n = 0; n < FRAMES; ++n) {
      rgba_image image = inputs[static_cast<std::size_t>(n)];
      EXPECT_TRUE(host.process(e, image, n));
      out.push_back(image);
    }
  };
  auto make_effect = [&] {
    filter2_effect* e = host.create_effect();
    host.set_file(e, "手動修正CSV", path16("points.csv"));
    host.set_check(e, "塗り絵輪郭を丸める", true);
    host.set_check(e, "*塗り絵輪郭線確認", true);
    return e;
  };
  std::vector<rgba_image> alone_a, alone_b, together_a, together_b;
  run(make_effect(), inputs_a, alone_a);
  run(make_effect(), inputs_b, alone_b);
  filter2_effect* a = make_effect();
  filter2_effect* b = make_effect();
  host.serialise_calls = false;
  {
    worker_thread first([&] { run(a, inputs_a, together_a); });
    worker_thread second([&] { run(b, inputs_b, together_b); });
  }
  ASSERT_EQ(together_a.size(), static_cast<std::size_t>(FRAMES));
  ASSERT_EQ(together_b.size(), static_cast<std::size_t>(FRAMES));
  for (int n = 0; n < FRAMES; ++n) {
    EXPECT_TRUE(same_image(together_a[static_cast<std::size_t>(n)], alone_a[static_cast<std::size_t>(n)])) << "a at " << n;
    EXPECT_TRUE(same_image(together_b[static_cast<std::size_t>(n)], alone_b[static_cast<std::size_t>(n)])) << "b at " << n;
  }
}

TEST_F(Filter2Threads, UnloadingWhileIdleLeavesNoThreadAndTheFilterLoadsAgain) {
  const int threads_without_pool = process_thread_count();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    reload_with_pool(3);
    const int before = settled_thread_count(threads_without_pool);
    filter2_effect* e = effect_for(CASES[0]);
    rgba_image image = make_cel(480, 270, 5);
    ASSERT_TRUE(host.process(e, image, 0));
    if (before >= 0) {
      EXPECT_EQ(settled_thread_count(before + 3), before + 3);
    }
    // Idle now: the workers are asleep when the host destroys the instance and unloads.
    host.shutdown();
    if (before >= 0) {
      EXPECT_EQ(settled_thread_count(before), before);
    }
  }
}

}  // namespace
