// One dab of colour recording at the largest pen and width, against a plain pass over the
// whole colour table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "correction/colour_box.h"
#include "plugin/correction_store.h"
#include "plugin/work_buffers.h"

namespace {

constexpr int FRAME_SIZE = 64;
constexpr int DAB_X = 32;
constexpr int DAB_Y = 32;
constexpr int PEN_SIZE = 5;
constexpr int WIDTH = 32;

// The choice decides how far the boxes of neighbouring pixels coincide: wholly for flat, since all
// pixels are equal, and less for the other two.
enum class bright_colours { flat, gradient, scattered };

// Writes three bytes in memory order, without a bounds check. Values have to be within 0 to 255,
// as the casts keep only the low 8 bits.
void set_pixel(int x, int y, int c0, int c1, int c2) {
  unsigned char* pixel = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE + 3 * static_cast<std::size_t>(x);
  pixel[0] = static_cast<unsigned char>(c0);
  pixel[1] = static_cast<unsigned char>(c1);
  pixel[2] = static_cast<unsigned char>(c2);
}

// Bright colours near 220, where a width of 32 gives the largest boxes (71 entries a side).
void prepare_frame(bright_colours colours) {
  // rgb_frame has to be allocated before set_pixel writes to it.
  if (!work_buffers_ready()) allocate_work_buffers();
  // Zeroed so that settings left by an earlier benchmark cannot change what the dab does.
  std::memset(settings_block, 0, sizeof(settings_block));
  frame_w = FRAME_SIZE;
  frame_h = FRAME_SIZE;
  std::uint32_t random = 99;
  for (int y = 0; y < FRAME_SIZE; ++y)
    for (int x = 0; x < FRAME_SIZE; ++x) {
      random = random * 1664525u + 1013904223u;
      const int noise = static_cast<int>(random >> 8);  // 24 random bits
      switch (colours) {
        case bright_colours::flat:
          set_pixel(x, y, 219, 216, 221);
          break;
        case bright_colours::gradient:  // an anti-aliased brush stroke: neighbours differ a little
          // The channels stay within 200 to 229, 206 to 230 and 210 to 217. One pixel to the right
          // usually adds 3 to the first and takes 1 from the second.
          set_pixel(x, y, 200 + (3 * x + 2 * y) % 30, 230 - (x + 4 * y) % 25, 210 + (noise & 7));
          break;
        case bright_colours::scattered:  // unrelated neighbours: the boxes barely overlap
          // Each channel takes its own 8 of the 24 random bits and is folded into 150 to 255. The
          // last needs no mask, since only 8 bits remain after the shift.
          set_pixel(x, y, 150 + (noise & 0xFF) % 106, 150 + (noise >> 8 & 0xFF) % 106, 150 + (noise >> 16) % 106);
          break;
      }
    }
}

// Entries that marking each footprint pixel's box in turn updates.
double box_entries_of_dab() {
  const pen_footprint& footprint = footprint_of_pen(PEN_SIZE);
  double entries = 0;
  for (int i = 0; i < footprint.count; ++i) {
    colour_box box;
    // A pixel that yields no box adds nothing to the sum.
    if (!colour_box_of_pixel(plugin_painting_context(), DAB_X + footprint.offsets[i].dx, DAB_Y + footprint.offsets[i].dy, WIDTH, box)) continue;
    // Both bounds belong to the box, hence the + 1: 71 entries a side make 357911. Overlaps
    // between boxes are counted again for each pixel.
    entries += static_cast<double>(box.high[0] - box.low[0] + 1) * (box.high[1] - box.low[1] + 1) *
               (box.high[2] - box.low[2] + 1);
  }
  return entries;
}

// The marking function is a template argument, so both implementations run through the same
// preparation and the same loop.
template <void (*mark)(int, int, int, int, int)>
void run_dab(benchmark::State& state, bright_colours colours) {
  prepare_frame(colours);
  // Cleared once, not per iteration: from the second iteration on the dab falls on entries it has
  // already marked. It also keeps earlier marks out of the count below.
  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  for (auto _ : state) {
    mark(DAB_X, DAB_Y, PEN_SIZE, 1, WIDTH);
    benchmark::ClobberMemory();
  }
  // Both counters are worked out after the loop, so their cost is not timed.
  state.counters["box_entries"] = box_entries_of_dab();
  double union_entries = 0;
  // Counts entries whose lowest bit is set, each once. The further this lies below box_entries,
  // the more the boxes overlap.
  for (int i = 0; i < COLOR_TABLE_BYTES; ++i) union_entries += color_table[i] & 1;
  state.counters["union_entries"] = union_entries;
}

void BM_ColourDab_Pen5_Width32_BrightFlat(benchmark::State& state) {
  run_dab<mark_dab_colours>(state, bright_colours::flat);
}
// The same frame and dab through the reference, so the two times can be compared directly; the
// gradient and scattered pairs follow the same pattern.
void BM_ColourDab_Pen5_Width32_BrightFlat_Reference(benchmark::State& state) {
  run_dab<mark_dab_colours_reference>(state, bright_colours::flat);
}
void BM_ColourDab_Pen5_Width32_BrightGradient(benchmark::State& state) {
  run_dab<mark_dab_colours>(state, bright_colours::gradient);
}
void BM_ColourDab_Pen5_Width32_BrightGradient_Reference(benchmark::State& state) {
  run_dab<mark_dab_colours_reference>(state, bright_colours::gradient);
}
void BM_ColourDab_Pen5_Width32_BrightScattered(benchmark::State& state) {
  run_dab<mark_dab_colours>(state, bright_colours::scattered);
}
void BM_ColourDab_Pen5_Width32_BrightScattered_Reference(benchmark::State& state) {
  run_dab<mark_dab_colours_reference>(state, bright_colours::scattered);
}

// The yardstick: one memset of the whole 16 MiB colour table.
void BM_ColourTable_Memset_16MiB(benchmark::State& state) {
  if (!work_buffers_ready()) allocate_work_buffers();
  int value = 0;
  for (auto _ : state) {
    // The value alternates between 0 and 1, so each pass changes the bytes. The table keeps the
    // last value written, and code that runs later has to clear it, as run_dab does.
    std::memset(color_table, value++ & 1, COLOR_TABLE_BYTES);
    benchmark::ClobberMemory();
  }
  // The iterations are widened first so that the product with 16 MiB is formed in 64 bits.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * COLOR_TABLE_BYTES);
}

BENCHMARK(BM_ColourDab_Pen5_Width32_BrightFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourDab_Pen5_Width32_BrightFlat_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourDab_Pen5_Width32_BrightGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourDab_Pen5_Width32_BrightGradient_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourDab_Pen5_Width32_BrightScattered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourDab_Pen5_Width32_BrightScattered_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourTable_Memset_16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
