// The demo's built-in material, made in code: a short line-art clip, its corrections as a
// correction CSV, and a colour table file that removes the clip's guide line.
#pragma once

#include <string>
#include <vector>

#include "tools/fenumipo2/controls.h"
#include "tools/fenumipo2/image.h"

constexpr int DEMO_WIDTH = 320;
constexpr int DEMO_HEIGHT = 240;
constexpr int DEMO_FRAMES = 36;
constexpr const char* DEMO_RATE = "12";

// Frame n of the clip: a house with a gap in its roof line and a stray line across it, a
// circle moving right, a triangle moving left, and a light-blue guide line across everything.
rgb_image demo_frame(int n);
std::vector<rgb_image> demo_clip();

// The first frame in which the circle's outline covers the fill point placed in it at frame 0.
int demo_extinction_frame();

// One line per correction, "frame, duration, pen, x, y": fill points, the pen stroke that
// closes the gap, the erasing stroke over the stray line, and the points that follow the shapes.
std::string demo_corrections_csv();

// Writes a colour-table file ("FenuMipo FV1.0" header, settings block, 16 MiB table) in which
// the guide line's colour and the paper colour are removed. False with a message on failure.
bool write_demo_colour_table(const std::string& path, std::string& error);

// The filter settings the demo adds on top of the files: auto-extinction and fill-point marks.
std::vector<control_setting> demo_controls();

// Frames shown on the contact sheet.
std::vector<int> demo_sheet_frames();

// Input and output frames side by side, one pair per row.
rgb_image contact_sheet(const std::vector<rgb_image>& inputs, const std::vector<rgb_image>& outputs);
