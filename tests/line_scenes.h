// Scenes with a known truth for the ways of finding the lines: flat-coloured regions, drawn
// anti-aliased lines between them, and plain colour steps with no line. Shared by the tests
// and the measurement program bench/line_scenes.
#pragma once

#include <string>
#include <vector>

#include "lines/line_detection.h"

struct scene_picture {
  int w = 0;
  int h = 0;
  std::vector<unsigned char> rgb;  // r, g, b bytes, rows w × 3 bytes
  std::vector<int> labels;         // region of each pixel; -1 where ink or a boundary touches it
};

// What a region is: one side of a colour step of step_levels (kind 0 lightness, every channel
// darker by that much; kind 1 hue, red up and green down by that much), or -1 for none.
struct scene_region_note {
  int step_levels = -1;
  int step_kind = 0;
};

// Cells in flat colours (some neighbours in close tones) with an ellipse in each, every
// boundary drawn in dark ink 1.6 to 3 pixels wide.
scene_picture make_lines_scene(int w, int h, std::vector<scene_region_note>& notes);
// Cells outlined in ink, each cut in two by a wavy colour step with no line, of 2 to 20 levels.
scene_picture make_steps_scene(int w, int h, std::vector<scene_region_note>& notes);

// The labels of the picture scaled to half: a pixel keeps a region where all four of its
// pixels belong to it.
std::vector<int> halve_labels(const scene_picture& p);

// Where a user would set the fill point of each region: its pixel farthest from every other
// label; x = -1 for a region with no pixel.
struct scene_point_of_region {
  int x = -1;
  int y = -1;
};
std::vector<scene_point_of_region> region_points(const scene_picture& p, int regions);

// The picture as a video delivers it, through the ffmpeg program: scaled to half (bicubic) when
// half is set, then encoded with H.264 4:2:0 at crf and decoded (crf 0: not encoded). dir
// holds the files; false when ffmpeg fails.
bool scene_through_video(const scene_picture& in, bool half, int crf, const std::string& dir, scene_picture& out);

// The pass of the 1.x front end's buffers over the picture with the default settings (no hole
// filling, no fill points) by way of finding the lines; mask_plane then holds the lines.
void find_lines(const scene_picture& p, int way, const line_detection_tuning& tuning);

struct region_result {
  double share = 0;      // of the region's own pixels, filled from its point
  double outside = 0;    // filled pixels of other regions, as a share of the region's own
  bool crossed = false;  // before growing, the fill took more than a tenth of another region
};
// From the lines in mask_plane: each region filled from its point (4-connected, as the fills
// are), grown 2 pixels into the lines, and counted against the truth.
std::vector<region_result> measure_regions(const scene_picture& p);
