// The scenes behind the choice of a way of finding the lines: flat-coloured regions with drawn,
// anti-aliased lines, and regions that meet at a plain colour step of 2 to 20 levels with no
// line, each as drawn, through H.264 4:2:0 at several crf, and at half size then encoded (the
// ffmpeg program). The pass runs with the default settings (no hole filling) and one fill point
// per region, the fills grown 2 pixels into their lines; per region it measures the share
// filled from that point and whether the fill crossed into a neighbour.
//
//   fm2_line_scenes [--way N] [--gain G] [--chroma-weight C] [--weak-percent P] [--crests 0|1]
//                   [--across 0|1] [--log-offset O] [--line-level L] [--zone-reach Z]
//                   [--crest-reach C] [--line-drop D]
//                   [--crossing-floor F] [--crossing-ceiling G] [--keep DIR] [--picture FILE.png]
//
// Each way runs with its own tuning, changed by the options given (to try others); --keep
// leaves each picture (PPM) and its lines (PGM) in DIR; --picture writes the README's picture of
// every way on one H.264 frame (crf 23): the frame, then the lines each way finds (black), on top
// two cells of steps of 8 and 10 levels, below two cells of drawn lines.
//
// Prints one line per scene variant and way. Not a test: a measurement, run by hand.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fill/grow_fills.h"
#include "lines/edge_map.h"
#include "lines/line_detection.h"
#include "pipeline/frame_pass.h"
#include "plugin/work_buffers.h"
#include "tests/line_scenes.h"

namespace {

struct options {
  int way = -1;  // -1: every way
  float gain = -1;
  int chroma_weight = -1;
  int weak_percent = -1;
  int crests = -1;
  int across = -1;
  int log_offset = -1;
  int line_level = -1;
  int zone_reach = -1;
  int line_drop = -1;
  int crest_reach = -1;
  int crossing_floor = -1;
  int crossing_ceiling = -1;
  std::string keep;
  std::string picture;
};

// Panels of the README's picture: 320 × 180 pixels each, two rows (steps, lines), one column for
// the frame and one per way, 2 grey pixels between them.
constexpr int PANEL_W = 320, PANEL_H = 180, GAP = 2;
struct panel_source {
  int x0, y0;  // where the panel starts in its scene
};
constexpr panel_source PANEL_OF_SCENE[2] = {{0, 0}, {480, 0}};  // lines: cells 0-1; steps: cells 3-4

struct readme_picture {
  int w = (LINE_DETECTION_LAST + 2) * (PANEL_W + GAP) + GAP;
  int h = 2 * (PANEL_H + GAP) + GAP;
  std::vector<unsigned char> rgb = std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 3, 128);
  // Column 0 the frame, column 1 + way its lines; row 0 steps, row 1 lines.
  void put(int row, int column, const scene_picture& p, bool lines, int scene) {
    frame_context& ctx = plugin_frame_context();
    const panel_source src = PANEL_OF_SCENE[scene];
    for (int y = 0; y < PANEL_H; ++y)
      for (int x = 0; x < PANEL_W; ++x) {
        const int sx = src.x0 + x, sy = src.y0 + y;
        unsigned char* out = &rgb[(static_cast<std::size_t>(GAP + row * (PANEL_H + GAP) + y) * w + GAP +
                                   column * (PANEL_W + GAP) + x) * 3];
        for (int c = 0; c < 3; ++c)
          out[c] = lines ? (ctx.row_of(ctx.mask_plane, sy)[sx] == 1 ? 0 : 255)
                         : p.rgb[(static_cast<std::size_t>(sy) * p.w + sx) * 3 + c];
      }
  }
  bool write_png(const std::string& dir, const std::string& file) const {
    const std::string raw = dir + "/picture.rgb";
    std::FILE* f = std::fopen(raw.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    if (std::fclose(f) != 0 || !written) return false;
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(w) + "x" +
                                std::to_string(h) + " -i " + raw + " -frames:v 1 " + file;
    return std::system(command.c_str()) == 0;
  }
};

void report(const char* scene, const char* variant, int way, const scene_picture& p, const std::vector<region_result>& r,
            const std::vector<scene_region_note>& notes) {
  double share = 0, outside = 0;
  int counted = 0, crossed = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (notes[i].step_levels < 0 && std::string(scene) == "steps") continue;
    share += r[i].share, outside += r[i].outside, ++counted;
    if (r[i].crossed) ++crossed;
  }
  std::printf("%-6s %-12s way %d  %4dx%-4d coverage %5.1f %%  outside %4.2f %%  crossed %2d of %2d", scene, variant, way,
              p.w, p.h, counted ? 100 * share / counted : 0.0, counted ? 100 * outside / counted : 0.0, crossed, counted);
  if (std::string(scene) == "steps") {
    // The smallest step no fill crossed from there up, by kind.
    for (int kind = 0; kind < 2; ++kind) {
      int holds_from = -1;
      for (int levels = 20; levels >= 1; --levels) {
        bool any = false, crossed_here = false;
        for (std::size_t i = 0; i < r.size(); ++i)
          if (notes[i].step_levels == levels && notes[i].step_kind == kind) any = true, crossed_here |= r[i].crossed;
        if (!any) continue;
        if (crossed_here) break;
        holds_from = levels;
      }
      std::printf("  %s holds from %d", kind == 0 ? "lightness" : "hue", holds_from);
    }
  }
  if (crossed > 0) {
    std::printf("  regions");
    for (std::size_t i = 0; i < r.size(); ++i)
      if (r[i].crossed && (notes[i].step_levels >= 0 || std::string(scene) != "steps")) std::printf(" %zu", i);
  }
  std::printf("\n");
  std::fflush(stdout);
}

// The picture (PPM) and its lines (PGM, lines black), for a look by eye.
void write_pictures(const std::string& name, const scene_picture& p) {
  frame_context& ctx = plugin_frame_context();
  if (std::FILE* f = std::fopen((name + ".ppm").c_str(), "wb")) {
    std::fprintf(f, "P6 %d %d 255\n", p.w, p.h);
    std::fwrite(p.rgb.data(), 1, p.rgb.size(), f);
    std::fclose(f);
  }
  if (std::FILE* f = std::fopen((name + "-lines.pgm").c_str(), "wb")) {
    std::fprintf(f, "P5 %d %d 255\n", p.w, p.h);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) std::fputc(ctx.row_of(ctx.mask_plane, y)[x] == 1 ? 0 : 255, f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--way") o.way = std::atoi(value.c_str());
    else if (name == "--gain") o.gain = static_cast<float>(std::atof(value.c_str()));
    else if (name == "--chroma-weight") o.chroma_weight = std::atoi(value.c_str());
    else if (name == "--weak-percent") o.weak_percent = std::atoi(value.c_str());
    else if (name == "--crests") o.crests = std::atoi(value.c_str());
    else if (name == "--across") o.across = std::atoi(value.c_str());
    else if (name == "--log-offset") o.log_offset = std::atoi(value.c_str());
    else if (name == "--line-level") o.line_level = std::atoi(value.c_str());
    else if (name == "--zone-reach") o.zone_reach = std::atoi(value.c_str());
    else if (name == "--line-drop") o.line_drop = std::atoi(value.c_str());
    else if (name == "--crest-reach") o.crest_reach = std::atoi(value.c_str());
    else if (name == "--crossing-floor") o.crossing_floor = std::atoi(value.c_str());
    else if (name == "--crossing-ceiling") o.crossing_ceiling = std::atoi(value.c_str());
    else if (name == "--keep") o.keep = value;
    else if (name == "--picture") o.picture = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      return 2;
    }
  }
  allocate_work_buffers();
  if (!work_buffers_ready()) return 1;
  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  char dir_template[] = "/tmp/fm2-line-scenes-XXXXXX";
  const std::string dir = o.keep.empty() ? std::string(mkdtemp(dir_template)) : o.keep;

  readme_picture picture;
  const int crfs[4] = {0, 18, 23, 28};
  for (int s = 0; s < 2; ++s) {
    std::vector<scene_region_note> notes;
    const scene_picture drawn = s == 0 ? make_lines_scene(960, 540, notes) : make_steps_scene(960, 540, notes);
    const char* scene = s == 0 ? "lines" : "steps";
    for (int half = 0; half < 2; ++half) {
      for (int crf : crfs) {
        scene_picture p;
        if (!scene_through_video(drawn, half != 0, crf, dir, p)) {
          std::fprintf(stderr, "ffmpeg failed\n");
          return 1;
        }
        const std::string variant = std::string(half ? "half " : "") + (crf ? "crf " + std::to_string(crf) : "png");
        const bool pictured = half == 0 && crf == 23;
        if (pictured) picture.put(1 - s, 0, p, false, s);
        for (int way = 0; way <= LINE_DETECTION_LAST; ++way) {
          if (o.way >= 0 && way != o.way) continue;
          line_detection_tuning tuning = tuning_of_way(way);
          if (o.gain >= 0) tuning.gain = o.gain;
          if (o.chroma_weight >= 0) tuning.chroma_weight = o.chroma_weight;
          if (o.weak_percent >= 0) tuning.weak_percent = o.weak_percent;
          if (o.crests >= 0) tuning.weak_crests_only = o.crests != 0;
          if (o.across >= 0) tuning.crests_across_gradient = o.across != 0;
          if (o.log_offset >= 0) tuning.log_offset = o.log_offset;
          if (o.line_level >= 0) tuning.line_level = o.line_level;
          if (o.zone_reach >= 0) tuning.zone_reach = o.zone_reach;
          if (o.line_drop >= 0) tuning.line_drop = o.line_drop;
          if (o.crest_reach >= 0) tuning.crest_reach = o.crest_reach;
          if (o.crossing_floor >= 0) tuning.crossing_floor = o.crossing_floor;
          if (o.crossing_ceiling >= 0) tuning.crossing_ceiling = o.crossing_ceiling;
          find_lines(p, way, tuning);
          if (pictured) picture.put(1 - s, 1 + way, p, true, s);
          if (!o.keep.empty()) {
            const std::string name = o.keep + "/" + scene + "-" + std::to_string(half) + "-" + std::to_string(crf) + "-way" +
                                     std::to_string(way);
            write_pictures(name, p);
          }
          report(scene, variant.c_str(), way, p, measure_regions(p), notes);
        }
      }
    }
  }
  if (!o.picture.empty() && !picture.write_png(dir, o.picture)) {
    std::fprintf(stderr, "could not write %s\n", o.picture.c_str());
    return 1;
  }
  return 0;
}
