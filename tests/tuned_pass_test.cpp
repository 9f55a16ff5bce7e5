// The whole pass on the tuned paths, on one thread and on the host's threads, against the pass
// on the plain paths: the same frame out and the same planes, for every setting that picks a
// different stage or path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "pipeline/line_art.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/fill_support.h"
#include "tests/tuned_support.h"

namespace {

// Outlined circles and boxes in flat colours over a gradient, with noise, and a pitch wider
// than the frame.
host_frame cel(int w, int h, int pitch, unsigned seed) {
  host_frame frame(w, h, pitch);
  // The seed fixes shapes, colours and noise, so a size that fails once fails again with the same
  // picture.
  std::mt19937 random(seed);
  // The sums stay inside a byte, so no cast wraps: the first channel runs from 180 to 233, the
  // second from 120 to 183, the third from 161 to 204.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      frame.set_rgb(x, y, PIXEL{static_cast<unsigned char>(180 + x % 50 + random() % 5),
                                static_cast<unsigned char>(120 + y % 60 + random() % 5),
                                static_cast<unsigned char>(200 - (x + y) % 40 + random() % 5)});
  for (int s = 0; s < 12; ++s) {
    const int cx = static_cast<int>(random() % w), cy = static_cast<int>(random() % h);
    const int r = 4 + static_cast<int>(random() % 30);
    const PIXEL fill{static_cast<unsigned char>(random() % 256), static_cast<unsigned char>(random() % 256),
                     static_cast<unsigned char>(random() % 256)};
    for (int y = cy - r - 2; y <= cy + r + 2; ++y)
      for (int x = cx - r - 2; x <= cx + r + 2; ++x) {
        // Centres lie inside the frame, but a radius of up to 33 can carry a shape past its edges;
        // that part is clipped here.
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        const bool box = s % 2 == 1;
        // For a box this is the distance to the nearest side: 0 on the border, negative outside.
        // With r = 10, offset (9, 3) gives 1 and is ink, (8, 3) gives 2 and is fill. A circle goes
        // by d2: (8, 0) gives 64, which reaches (10 - 2)² and is ink, while (7, 3) gives 58 and is
        // fill.
        const int inside = box ? r - std::max(std::abs(x - cx), std::abs(y - cy)) : (d2 <= r * r ? 2 : -1);
        if (box ? inside < 0 : d2 > r * r) continue;
        const bool ink = box ? inside < 2 : d2 >= (r - 2) * (r - 2);
        frame.set_rgb(x, y, ink ? PIXEL{25, 20, 30} : fill);
      }
  }
  return frame;
}

// What one pass left behind. The planes are globals that the next run writes again, so they are
// copied out, and whole, so that a stray write outside the frame shows too.
struct pass_result {
  std::vector<PIXEL_YC> frame;
  std::vector<unsigned char> mask, lines, edges;
};

// Processes a copy of `original`, so that each run starts from the same pixels. The path flag is a
// global: it is set before the pass and lowered after it, so that later calls do not stay on the
// plain paths.
pass_result run_pass(host_session& session, const host_frame& original, bool reference, int threads) {
  reference_paths_only = reference;
  session.set_thread_count(threads);
  // Both pass tests keep current_frame at 3 for all their runs; -1 differs from it, so no run
  // starts with that number still marked as cached.
  cached_frame = -1;
  host_frame frame = original;
  session.process(frame);
  reference_paths_only = false;
  pass_result result;
  result.frame = frame.pixels;
  result.mask.assign(mask_plane, mask_plane + PLANE_BYTES);
  result.lines.assign(line_plane, line_plane + PLANE_BYTES);
  result.edges.assign(edge_plane, edge_plane + PLANE_BYTES);
  return result;
}

struct settings_case {
  const char* name;
  int edge_type, completion, hole_fill, mask_type;
  bool particles, thinning, rounding, views;
};

// Only the second row has rounding on. The serpentine test skips the rows without it, so clearing
// that flag would leave it passing with nothing compared.
const settings_case SETTINGS[] = {
    {"defaults", 0, 1, 3000, 1, true, false, false, true},
    {"compass, everything on", 1, 2, 50, 2, true, true, true, true},
    {"forward difference, matte", 2, 0, 0, 3, false, false, false, false},
    {"sobel, no completion, thinning", 0, 0, 9999, 1, false, true, false, true},
};

void set_controls(host_session& session, const settings_case& c) {
  // Reset first, so that a control the table does not list cannot keep a value set earlier.
  session.reset_controls();
  session.track()[TRACK_EDGE_TYPE] = c.edge_type;
  session.track()[TRACK_EDGE_COMPLETION] = c.completion;
  session.track()[TRACK_HOLE_FILL_LIMIT] = c.hole_fill;
  session.track()[TRACK_MASK_TYPE] = c.mask_type;
  session.check()[CHECK_REMOVE_PARTICLES] = c.particles;
  session.check()[CHECK_THIN_LINES] = c.thinning;
  session.check()[CHECK_ROUND_CONTOURS] = c.rounding;
  session.check()[CHECK_SHOW_CONTOURS] = c.views;
  session.check()[CHECK_SHOW_FILL_POINTS] = c.views;
}

TEST_F(TunedPaths, WholePassGivesTheSameFrameAndPlanesAsThePlainPaths) {
  host_session session(GetFilterTable());
  session.init();
  // Width, height and pitch: the second size leaves 19 pixels of padding at the end of each row.
  const int sizes[][3] = {{64, 48, 64}, {301, 77, 320}, {1920, 40, 1920}};
  for (const auto& size : sizes) {
    const host_frame frame = cel(size[0], size[1], size[2], 17u + static_cast<unsigned>(size[0]));
    correction_count = 0;
    for (int i = 0; i < 10; ++i) add_record((i * 37) % size[0], (i * 23) % size[1], 0, 5);
    // The last argument runs through 2 to 5, with 100 added on every fifth record: i = 4 gives 2,
    // i = 5 gives 103.
    for (int i = 0; i < 30; ++i) add_record((i * 11) % size[0], (i * 7) % size[1], 0, 5, 2 + i % 4 + (i % 5 == 0 ? 100 : 0));
    session.current_frame = 3;
    for (const settings_case& c : SETTINGS) {
      set_controls(session, c);
      const pass_result expected = run_pass(session, frame, true, 0);
      for (int threads : {0, 2}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]) + " threads " +
                     std::to_string(threads));
        const pass_result actual = run_pass(session, frame, false, threads);
        // The sizes are compared first, since memcmp reads as many bytes as the expected frame
        // has.
        EXPECT_TRUE(actual.frame.size() == expected.frame.size() &&
                    std::memcmp(actual.frame.data(), expected.frame.data(), expected.frame.size() * sizeof(PIXEL_YC)) == 0);
        EXPECT_TRUE(actual.mask == expected.mask);
        EXPECT_TRUE(actual.lines == expected.lines);
        EXPECT_TRUE(actual.edges == expected.edges);
      }
    }
  }
  // The records and the thread count outlive the loop, so both go back to zero for whatever runs
  // next.
  session.set_thread_count(0);
  correction_count = 0;
}

// Dark horizontal bars joined alternately at the right and the left end, on white paper, with
// short stubs from the bars into the gaps: the paper between the bars is one region whose
// outline runs far past what a trace may take, while each bar's left end starts only a few
// traces (the plain path walks each of them to the limit). The stubs' corners get chords that
// change that outline while the scan goes on.
host_frame serpentine_of_bars(int w, int h, int spacing) {
  host_frame frame(w, h, w);
  const PIXEL paper{235, 238, 240}, ink{20, 22, 30};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame.set_rgb(x, y, paper);
  auto ink_at = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) frame.set_rgb(x, y, ink);
  };
  // Six columns of paper stay free on either side: at w = 512 the bars run from column 6 to 505.
  const int left = 6, right = w - 7;
  for (int bar = 0, y = 6; y + 2 < h - 6; ++bar, y += spacing) {
    for (int x = left; x <= right; ++x)
      for (int t = 0; t < 2; ++t) ink_at(x, y + t);
    // The join is two columns wide and ends on the row just above the next bar, so the bars form
    // one connected line. The condition below is the loop's own test for the next bar, so the last
    // bar gets no join into nothing.
    const int join_x = bar % 2 == 0 ? right - 1 : left;
    if (y + spacing + 2 < h - 6)
      for (int j = 0; j < spacing; ++j) ink_at(join_x, y + j), ink_at(join_x + 1, y + j);
    // Stubs are two rows high. The gap between bars is spacing - 2 rows, 6 or 4 here, so at least
    // two rows of paper stay open under each stub and the region is not cut. The shift by bar % 7
    // keeps stubs of neighbouring bars out of line.
    for (int x = left + 13 + bar % 7; x < right - 13; x += 37) ink_at(x, y + 2), ink_at(x, y + 3);
  }
  return frame;
}

TEST_F(TunedPaths, WholePassRoundsAnOutlineFarPastTheTraceLimitLikeThePlainPaths) {
  host_session session(GetFilterTable());
  session.init();
  correction_count = 0;
  for (int i = 0; i < 6; ++i) add_record(20 + i * 61, 10 + i * 47, 0, 5);
  session.current_frame = 3;
  const int sizes[][3] = {{512, 384, 8}, {700, 300, 6}};
  for (const auto& size : sizes) {
    const host_frame frame = serpentine_of_bars(size[0], size[1], size[2]);
    for (const settings_case& c : SETTINGS) {
      if (!c.rounding) continue;
      set_controls(session, c);
      const pass_result expected = run_pass(session, frame, true, 0);
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
      const pass_result actual = run_pass(session, frame, false, 2);
      EXPECT_TRUE(actual.frame.size() == expected.frame.size() &&
                  std::memcmp(actual.frame.data(), expected.frame.data(), expected.frame.size() * sizeof(PIXEL_YC)) == 0);
      EXPECT_TRUE(actual.mask == expected.mask);
    }
  }
  session.set_thread_count(0);
  correction_count = 0;
}

TEST_F(TunedPaths, ClearAndCopyGivesTheClearFollowedByTheCopy) {
  std::mt19937 random(61);
  // Widths just below, at and just above 16 exercise the leftover columns as well as whole blocks
  // of 16.
  for (int w : {1, 15, 16, 17, 100, 2048}) {
    const int h = 70;
    std::vector<unsigned char> lines(PLANE_BYTES), mask(PLANE_BYTES);
    for (unsigned char& v : lines) v = static_cast<unsigned char>(random() % 4 == 0 ? 1 + random() % 3 : 0);
    // A mask full of old values makes a byte that was not cleared visible.
    for (unsigned char& v : mask) v = static_cast<unsigned char>(random() % 3);
    std::memcpy(line_plane, lines.data(), PLANE_BYTES);
    std::memcpy(mask_plane, mask.data(), PLANE_BYTES);
    // The clear covers the full stride of the first 70 rows, also right of the width; the rows
    // below keep their random bytes, and the combined call must leave them alone too.
    std::memset(mask_plane, 0, static_cast<std::size_t>(h) * PLANE_STRIDE);
    copy_lines_to_mask(plugin_frame_context(), w, h);
    const std::vector<unsigned char> expected(mask_plane, mask_plane + PLANE_BYTES);
    for (int threads : {0, 2}) {
      std::memcpy(mask_plane, mask.data(), PLANE_BYTES);
      host_threads host(threads);
      clear_mask_and_copy_lines(plugin_frame_context(), w, h);
      ASSERT_EQ(std::memcmp(expected.data(), mask_plane, PLANE_BYTES), 0) << "width " << w << " threads " << threads;
    }
  }
}

}  // namespace
