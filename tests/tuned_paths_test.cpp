// The hand-tuned paths against their plain scalar references: the same bytes on the same
// inputs, on one thread and split across the host's threads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "lines/edge_map.h"
#include "lines/edge_map_tuned.h"
#include "lines/line_cleanup.h"
#include "plugin/correction_store.h"
#include "plugin/frame_output.h"
#include "pipeline/line_art.h"
#include "plugin/host_threads.h"
#include "pipeline/tuned_paths.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/test_support.h"
#include "tests/tuned_support.h"

namespace {

#if FM2_EDGE_MAP_SSE2

// Four sums of squares go through the vector form at a time, from 0 to 2080800, where both
// gradients reach 4 x 255 = 1020. Floats hold every integer in this range exactly, so the
// conversion itself adds no error.
TEST(TunedStrength, SobelSinglePrecisionEqualsTheDoubleProductForEverySumOfSquares) {
  const int largest = 2 * 1020 * 1020;
  int previous = 0;
  for (int s = 0; s <= largest; s += 4) {
    // The aligned store below needs a 16-byte boundary, hence the alignas.
    alignas(16) int lanes[4];
    const __m128 sums = _mm_cvtepi32_ps(_mm_setr_epi32(s, s + 1, s + 2, s + 3));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sobel_strength_x4(sums));
    // The last group starts at 2080800 itself, so only its first lane lies in range; the second
    // condition leaves the other three unchecked.
    for (int k = 0; k < 4 && s + k <= largest; ++k) {
      const int expected = sobel_strength(s + k);
      // The vector lanes may exceed 255, while the scalar function gives the final strength, so
      // the test applies the ceiling before comparing.
      const int tuned = lanes[k] > 255 ? 255 : lanes[k];
      ASSERT_EQ(tuned, expected) << "gx² + gy² = " << s + k;
      // The tuned path keeps the channel with the largest sum: the strength must not fall.
      ASSERT_GE(expected, previous) << "gx² + gy² = " << s + k;
      // Carried over from lane to lane and from group to group, so the order is checked between
      // neighbouring sums, also across the groups of four.
      previous = expected;
    }
  }
}

// Responses from -6120 to 6120 go in eight at a time; the last group runs on to 6127, still well
// within a short. Unlike in the Sobel test the lanes are compared as they come, so the vector form
// must do its own limiting to match the scalar one.
TEST(TunedStrength, CompassIntegerScalingEqualsTheDoubleProductForEveryResponse) {
  // Starting at 0 also demands that the most negative response gives no negative strength.
  int previous = 0;
  for (int m = -3 * 2040; m <= 3 * 2040; m += 8) {
    alignas(16) short lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                    compass_strength_x8(_mm_setr_epi16(static_cast<short>(m), static_cast<short>(m + 1),
                                                       static_cast<short>(m + 2), static_cast<short>(m + 3),
                                                       static_cast<short>(m + 4), static_cast<short>(m + 5),
                                                       static_cast<short>(m + 6), static_cast<short>(m + 7))));
    for (int k = 0; k < 8; ++k) {
      ASSERT_EQ(lanes[k], compass_strength(m + k)) << "m = " << m + k;
      ASSERT_GE(compass_strength(m + k), previous) << "m = " << m + k;
      previous = compass_strength(m + k);
    }
  }
}

#endif

// Copies of the three planes, taken whole because the next run writes over the same global
// buffers.
struct plane_snapshot {
  std::vector<unsigned char> edge, channel, work;
  void take() {
    edge.assign(edge_plane, edge_plane + PLANE_BYTES);
    channel.assign(channel_plane, channel_plane + PLANE_BYTES);
    work.assign(edge_work_plane, edge_work_plane + PLANE_BYTES);
  }
};

// Fills the frame's rows of rgb_frame, and some bytes past its right edge, from `random`:
// values within `contrast` of a base colour, with a few dark lines.
void paint_random_frame(std::mt19937& random, int w, int h, int contrast) {
  std::uniform_int_distribution<int> spread(0, contrast);
  for (int y = 0; y < h; ++y) {
    unsigned char* row = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE;
    // The painting goes 40 pixels past the edge, so that a width of 257 is painted to column 296,
    // but stops at the widest frame so that it stays within the row. Code that reads too far then
    // meets varied colours instead of a uniform margin that would hide the difference.
    const int painted = w + 40 < MAX_FRAME_SIZE ? w + 40 : MAX_FRAME_SIZE;
    for (int x = 0; x < painted; ++x) {
      const bool line = (x + 2 * y) % 37 == 0 || y % 29 == 3;
      for (int c = 0; c < 3; ++c) {
        // Outside the lines the range is centred near 128, 168 and 208 for the three channels. A
        // contrast of 60 gives 98 to 158 in the first; a contrast of 255 gives 1 to 256 there,
        // which is why the value is clamped before it is stored.
        const int base = line ? 20 : 128 + 40 * c - contrast / 2;
        const int v = base + spread(random);
        row[3 * x + c] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
}

// Each plane is first compared in one go, and only one that differs is searched byte by byte for
// the first wrong position. A failed ASSERT returns from this function alone, so callers must look
// at HasFatalFailure themselves.
void expect_same_planes(const plane_snapshot& reference, const std::string& what) {
  SCOPED_TRACE(what);
  const struct {
    const char* name;
    const std::vector<unsigned char>& expected;
    const unsigned char* actual;
  } planes[] = {{"edge_plane", reference.edge, edge_plane},
                {"channel_plane", reference.channel, channel_plane},
                {"edge_work_plane", reference.work, edge_work_plane}};
  for (const auto& plane : planes) {
    const int differ = std::memcmp(plane.expected.data(), plane.actual, PLANE_BYTES);
    if (differ == 0) continue;
    for (int i = 0; i < PLANE_BYTES; ++i) {
      ASSERT_EQ(plane.actual[i], plane.expected[i])
          << plane.name << " differs at (" << i % PLANE_STRIDE << ", " << i / PLANE_STRIDE << ")";
    }
  }
}

// Runs the reference and the dispatching build on the same rgb_frame, from the same plane
// contents (a pattern, so that bytes outside the frame must stay), and compares all three
// planes whole.
void compare_with_reference(int w, int h, int edge_type, int threads, const std::string& what) {
  // Both runs must start from the same pattern. Without the second reset, the tuned run would
  // begin on the reference's output, and a pixel it forgot to write would still compare equal.
  for (unsigned char* plane : {edge_plane, channel_plane, edge_work_plane}) std::memset(plane, 0xA5, PLANE_BYTES);
  build_edge_map_reference(plugin_frame_context(), w, h, edge_type);
  plane_snapshot reference;
  reference.take();
  for (unsigned char* plane : {edge_plane, channel_plane, edge_work_plane}) std::memset(plane, 0xA5, PLANE_BYTES);
  {
    // The block limits the host's threads to the tuned run; the reference has already finished and
    // the comparison comes after they are gone.
    host_threads host(threads);
    build_edge_map(plugin_frame_context(), w, h, edge_type);
  }
  expect_same_planes(reference, what);
}

TEST_F(TunedPaths, EveryOperatorGivesTheReferenceBytesOnOddSizes) {
  std::mt19937 random(2024);
  // Many widths lie at or one off a multiple of 16, so that rows end just before, on and just
  // after a whole 16-byte step; the smallest frames have hardly any pixel with neighbours on all
  // sides.
  const int sizes[][2] = {{1, 1},  {1, 5},  {2, 1},  {2, 2},   {3, 3},   {15, 2},  {16, 4}, {17, 3},
                          {31, 7}, {32, 1}, {33, 9}, {47, 17}, {64, 33}, {100, 50}, {257, 19}};
  for (const auto& size : sizes) {
    for (int contrast : {6, 60, 255}) {
      paint_random_frame(random, size[0], size[1], contrast);
      // Type 7 lies outside the 0 to 2 the other tests go through: both builds must treat such a
      // value alike.
      for (int edge_type : {0, 1, 2, 7}) {
        compare_with_reference(size[0], size[1], edge_type, 0,
                               std::to_string(size[0]) + "x" + std::to_string(size[1]) + " contrast " +
                                   std::to_string(contrast) + " type " + std::to_string(edge_type));
        // Stops at the first failing case; the helper's ASSERT would otherwise let the loops run
        // on and report the same fault many times.
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_F(TunedPaths, FullSizeFrameOnOneAndOnSeveralHostThreads) {
  std::mt19937 random(77);
  paint_random_frame(random, MAX_FRAME_SIZE, MAX_FRAME_SIZE, 255);
  for (int edge_type = 0; edge_type <= 2; ++edge_type) {
    for (int threads : {0, 1, 2, 3}) {
      compare_with_reference(MAX_FRAME_SIZE, MAX_FRAME_SIZE, edge_type, threads,
                             "2048x2048 type " + std::to_string(edge_type) + " threads " + std::to_string(threads));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(TunedPaths, BandsOfTheHostsThreadsMeetWithoutSeams) {
  std::mt19937 random(5);
  // Neither 97 nor 31 rows divide evenly by 2 or 5, so no split into equal bands is possible
  // there.
  const int sizes[][2] = {{1920, 1080}, {333, 97}, {40, 32}, {40, 31}};
  for (const auto& size : sizes) {
    paint_random_frame(random, size[0], size[1], 90);
    for (int edge_type = 0; edge_type <= 2; ++edge_type) {
      for (int threads : {2, 5}) {
        compare_with_reference(size[0], size[1], edge_type, threads,
                               std::to_string(size[0]) + "x" + std::to_string(size[1]) + " type " +
                                   std::to_string(edge_type) + " threads " + std::to_string(threads));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Edge strengths spread over the whole byte range and colours from a small palette, some of
// which are removed in color_table (bit 0), others only marked in recording areas (bits 1-7).
void paint_threshold_inputs(std::mt19937& random, int h) {
  const unsigned char palette[6][3] = {{20, 20, 20}, {200, 180, 160}, {0, 0, 0}, {255, 255, 255}, {30, 40, 50}, {90, 91, 92}};
  const unsigned char marks[6] = {1, 0, 3, 2, 0xFF, 0xFE};
  // The table is indexed by the three colour bytes with the first one highest: 20, 20, 20 is entry
  // 0x141414. Marks 2 and 0xFE have bit 0 clear though they are not zero, so code that tests the
  // whole byte instead of the bit gives other lines.
  for (int i = 0; i < 6; ++i) color_table[(palette[i][0] << 16) | (palette[i][1] << 8) | palette[i][2]] = marks[i];
  for (int y = 0; y < h; ++y) {
    // The rows are painted to the full width whatever the frame's width, so that strengths and
    // colours just right of the frame look like real input.
    for (int x = 0; x < MAX_FRAME_SIZE; ++x) {
      edge_plane[plane_index(x, y)] = static_cast<unsigned char>(random() & 0xFF);
      const unsigned char* colour = palette[random() % 6];
      std::memcpy(rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE + 3 * x, colour, 3);
    }
  }
}

TEST_F(TunedPaths, ThresholdGivesTheReferenceLines) {
  std::mt19937 random(31);
  const int sizes[][2] = {{1, 1}, {15, 3}, {16, 2}, {17, 5}, {100, 40}, {1920, 64}, {2048, 33}};
  // The pairs include both ends of the usable range and unequal values in either order. 127 and
  // 128 lie on either side of the point where a byte turns negative in a signed comparison.
  const int thresholds[][2] = {{63, 63}, {0, 254}, {254, 0}, {5, 128}, {127, 128}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    paint_threshold_inputs(random, h);
    for (const auto& threshold : thresholds) {
      // A split at 0 or at h leaves all rows on one side of it, h / 2 puts the change inside the
      // frame; with a single row h / 2 is 0 again.
      for (int split_row : {0, h / 2, h}) {
        for (int threads : {0, 3}) {
          const std::string what = std::to_string(w) + "x" + std::to_string(h) + " thresholds " +
                                   std::to_string(threshold[0]) + "/" + std::to_string(threshold[1]) + " split " +
                                   std::to_string(split_row) + " threads " + std::to_string(threads);
          std::memset(line_plane, 0xA5, PLANE_BYTES);
          threshold_lines_reference(plugin_frame_context(), w, h, threshold[0], threshold[1], split_row);
          // Copied before line_plane is filled with the pattern again for the tuned run.
          const std::vector<unsigned char> expected(line_plane, line_plane + PLANE_BYTES);
          std::memset(line_plane, 0xA5, PLANE_BYTES);
          {
            host_threads host(threads);
            threshold_lines(plugin_frame_context(), w, h, threshold[0], threshold[1], split_row);
          }
          ASSERT_EQ(std::memcmp(expected.data(), line_plane, PLANE_BYTES), 0) << what;
        }
      }
    }
  }
}

// On the calling thread and in bands on the host's threads, unsplit as the 1.x pass runs it and
// split as the AviUtl2 pass does (the bands decide into fill_plane and take their rows back
// after every band is decided).
TEST_F(TunedPaths, ParticlePassGivesTheReferenceLines) {
  std::mt19937 random(41);
  const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 3}, {16, 5}, {17, 17}, {18, 4}, {100, 61}, {2048, 40}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (int density : {3, 50, 97}) {
      std::vector<unsigned char> input(PLANE_BYTES);
      // Line pixels are 1 or 2, so that code taking only 1 for a line shows up. The whole plane is
      // filled, not just the frame, and must match as a whole afterwards.
      for (unsigned char& v : input) v = static_cast<int>(random() % 100) < density ? static_cast<unsigned char>(1 + random() % 2) : 0;
      std::memcpy(line_plane, input.data(), PLANE_BYTES);
      remove_isolated_particles_reference(plugin_frame_context(), w, h);
      const std::vector<unsigned char> expected(line_plane, line_plane + PLANE_BYTES);
      for (int threads : {0, 3}) {
        for (bool split : {false, true}) {
          // The pass changes line_plane in place, so each run needs the untouched input back.
          std::memcpy(line_plane, input.data(), PLANE_BYTES);
          {
            host_threads host(threads);
            plugin_frame_context().split_in_place_stages = split;
            remove_isolated_particles(plugin_frame_context(), w, h);
            // The flag lives in the shared frame context and would otherwise carry over into the
            // reference run of the next case.
            plugin_frame_context().split_in_place_stages = false;
          }
          ASSERT_EQ(std::memcmp(expected.data(), line_plane, PLANE_BYTES), 0)
              << w << "x" << h << " density " << density << " threads " << threads << " split " << split;
        }
      }
    }
  }
}

// Edge completion and thinning bridge their gaps in bands on the host's threads, as the AviUtl2
// pass splits them: the lines of the plain path on the calling thread.
TEST_F(TunedPaths, GapBridgingInBandsGivesTheReferenceLines) {
  std::mt19937 random(43);
  const int sizes[][2] = {{1, 1}, {5, 5}, {6, 40}, {17, 33}, {100, 61}, {2048, 40}, {333, 200}};
  const struct {
    const char* name;
    std::function<void(int, int)> stage;
  } stages[] = {{"completion 1", [](int w, int h) { complete_edges(plugin_frame_context(), w, h, 1); }},
                {"completion 2", [](int w, int h) { complete_edges(plugin_frame_context(), w, h, 2); }},
                {"thinning", [](int w, int h) { thin_thick_lines(plugin_frame_context(), w, h); }}};
  // Three inputs are drawn once over the whole plane and serve all sizes: a small frame is the top
  // left corner of the pattern, whose lines carry on past its edges.
  std::vector<std::vector<unsigned char>> inputs;
  for (int density : {5, 35, 80}) {
    inputs.emplace_back(PLANE_BYTES);
    for (unsigned char& v : inputs.back()) v = static_cast<int>(random() % 100) < density ? 1 : 0;
  }
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (std::size_t density = 0; density < inputs.size(); ++density) {
      const std::vector<unsigned char>& input = inputs[density];
      for (const auto& stage : stages) {
        std::memcpy(line_plane, input.data(), PLANE_BYTES);
        // The same stage function serves both runs, and this global switch forces the plain path.
        // It must be cleared before the second run, or the plain path would be compared with
        // itself.
        reference_paths_only = true;
        stage.stage(w, h);
        reference_paths_only = false;
        const std::vector<unsigned char> expected(line_plane, line_plane + PLANE_BYTES);
        std::memcpy(line_plane, input.data(), PLANE_BYTES);
        {
          host_threads host(3);
          plugin_frame_context().split_in_place_stages = true;
          stage.stage(w, h);
          plugin_frame_context().split_in_place_stages = false;
        }
        ASSERT_EQ(std::memcmp(expected.data(), line_plane, PLANE_BYTES), 0)
            << stage.name << " " << w << "x" << h << " input " << density;
      }
    }
  }
}

// A mask of filled areas (long runs of 2), lines (1) and background (0), and a frame of varied
// colours with a pitch wider than the frame.
void paint_composition_inputs(std::mt19937& random, host_frame& frame) {
  for (int y = 0; y < frame.h; ++y) {
    int x = 0;
    while (x < frame.w) {
      // About one run in four is 1 to 3 pixels long, the others up to 70, so that long uniform
      // stretches and quick changes of value both occur within a row.
      const int run = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 3 : 70));
      const unsigned char value = static_cast<unsigned char>(random() % 3);
      for (int k = 0; k < run && x < frame.w; ++k, ++x) mask_plane[plane_index(x, y)] = value;
    }
  }
  // Luma runs from -300 to 4299 and chroma from -2100 to 2099, a little beyond the nominal 0 to
  // 4096 and ±2048, so that out-of-range pixels are compared too.
  for (PIXEL_YC& p : frame.pixels) {
    p.y = static_cast<short>(static_cast<int>(random() % 4600) - 300);
    p.cb = static_cast<short>(static_cast<int>(random() % 4200) - 2100);
    p.cr = static_cast<short>(static_cast<int>(random() % 4200) - 2100);
  }
}

// Works on its own copy of the frame, so that each run starts from the same pixels. The reference
// composes first and then draws the views over the result; the tuned path does both in one call
// and must end with the same frame.
std::vector<PIXEL_YC> composed(host_session& session, const host_frame& original, bool reference, int threads) {
  host_frame frame = original;
  FILTER_PROC_INFO info = proc_info_for(frame, &session);
  reference_paths_only = reference;
  {
    host_threads host(threads);
    // Done in every run and before composing, since the caller changes the session's colour
    // settings between runs.
    prepare_output_colours(session.filter());
    if (reference) {
      compose_output(session.filter(), &info);
      draw_views(session.filter(), &info, 0);
    } else {
      compose_output_and_draw_views(session.filter(), &info, 0);
    }
  }
  reference_paths_only = false;
  return frame.pixels;
}

TEST_F(TunedPaths, CompositionAndContourViewGiveTheReferenceFrame) {
  std::mt19937 random(53);
  // Width, height and pitch: some rows have spare pixels after the frame's width and others, such
  // as 16 and 1920, have none.
  const int sizes[][3] = {{1, 1, 1}, {15, 3, 20}, {16, 2, 16}, {47, 9, 50}, {1920, 40, 1920}, {333, 35, 400}};
  host_session session(GetFilterTable());
  for (const auto& size : sizes) {
    host_frame frame(size[0], size[1], size[2]);
    paint_composition_inputs(random, frame);
    // Fill points for the fill-point view, some on the frame's edges.
    correction_count = 0;
    for (int i = 0; i < 6; ++i) {
      correction_record& point = correction_log[correction_count++];
      // Columns step by 97 and wrap at the width, so that 333 gives 0, 97, 194, 291, 55 and 152;
      // rows alternate between the top and the bottom one.
      point = correction_record{0, 5, 1, static_cast<std::int16_t>((i * 97) % size[0]),
                                static_cast<std::int16_t>(i % 2 == 0 ? 0 : size[1] - 1), VANISH_NEVER};
    }
    for (int mask_type = 0; mask_type <= 3; ++mask_type) {
      for (int views = 0; views <= 1; ++views) {
        session.track()[TRACK_MASK_TYPE] = mask_type;
        // The two colours always differ, 3 and 6 for mask type 0 and 6 and 1 for type 3, so that
        // mixing them up changes the frame.
        session.track()[TRACK_MASK_COLOUR1] = (mask_type + 3) % 8;
        session.track()[TRACK_MASK_COLOUR2] = (mask_type + 6) % 8;
        session.check()[CHECK_SHOW_CONTOURS] = views;
        session.check()[CHECK_SHOW_FILL_POINTS] = views;
        const std::vector<PIXEL_YC> expected = composed(session, frame, true, 0);
        for (int threads : {0, 2}) {
          const std::vector<PIXEL_YC> actual = composed(session, frame, false, threads);
          // The whole pixel vector is compared, so a write outside the frame's width counts as a
          // difference as well.
          ASSERT_EQ(std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(PIXEL_YC)), 0)
              << size[0] << "x" << size[1] << " mask type " << mask_type << " views " << views << " threads " << threads;
        }
      }
    }
  }
}

}  // namespace
