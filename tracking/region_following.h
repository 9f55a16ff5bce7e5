// Fill points that follow their region from frame to frame. Each frame's line mask (0
// background, 1 line, the mask the fill points of that frame fill) comes in order; every point
// active there is carried from the region it filled in the frame before to the region of this
// frame that overlaps it best, and placed deep inside that overlap. Following ends, with its
// reason, where carrying on would fill the wrong thing.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/frame_context.h"

// When following ends. Chosen on our moving test scenes (tests/region_following_test.cpp):
// regions moved, turned, scaled and bent kept 73 % or more of their pixels from one frame to
// the next and grew by at most 13 %; regions leaving the picture or being covered kept 49 to
// 57 % a frame while they still showed. The broken line grew its region 19-fold, the cut
// 2.8- and 6.3-fold; the last frames of the exit and the cover left 24 and 33 % overlapping.
struct follow_limits {
  // A region of the next frame larger than largest_growth × the region + growth_slack pixels
  // is a leak (the slack keeps a few pixels of line noise on small regions from counting).
  double largest_growth = 1.6;
  int growth_slack = 48;
  // Less than smallest_overlap of the region's pixels inside the best region of the next frame:
  // the region is gone (left the picture, hidden, or the shot cut).
  double smallest_overlap = 0.4;
  // A region that splits: a point that lies in another part than the largest goes with that
  // part when it holds smallest_part pixels or more and part_share of it or more lay in the
  // region (so it is a piece of the region, not a neighbour that moved in).
  int smallest_part = 64;
  double part_share = 0.6;
  // A point looks for depth this many pixels around where it was: deep enough for any line
  // to move by in a frame, and it keeps each point near its own part of a large region.
  int depth_window = 32;
};

enum class follow_end {
  following,      // still going
  range_end,      // followed to the last frame of its range
  frames_end,     // the frames given ended before its range did
  leak,           // the best region grew too much
  lost,           // the overlap was too small
  merged,         // fell into one region with a point from another region
  on_line,        // lies on a line (or in nothing to fill) in its own frame
  outside_frame,  // lies outside the picture
};

const char* follow_end_name(follow_end end);

// One region of one frame: its label in that frame's label plane and where it lies.
struct region_extent {
  std::uint32_t label = 0;
  int size = 0;
  int left = 0, top = 0, right = -1, bottom = -1;  // both ends included
};

// Where a point lies in one frame.
struct path_step {
  int frame;
  int x, y;
};

struct followed_point {
  int first_frame = 0;
  int last_frame = 0;
  int start_x = 0, start_y = 0;

  follow_end end = follow_end::following;
  int frame = -1;    // the last frame it reached, -1 before its first
  int x = 0, y = 0;  // where it lies in that frame
  region_extent region;
  // Why it ended: the sizes that made the decision, the point it merged with.
  int from_size = 0, to_size = 0, overlap = 0;
  int merged_with = -1;
  // Every frame it reached, in order.
  std::vector<path_step> path;
};

// The 3-4 chamfer distance of every pixel of the box left..right, top..bottom (both ends
// included) that lies in region a (labels_a) and in region b (labels_b) to the nearest pixel
// outside either; the frame's border counts as outside. Kept with a one-pixel rim of zeros.
struct shared_distances {
  int left = 0, top = 0, width = 0, height = 0;  // of the box with its rim
  std::vector<std::uint16_t> values;
  int at(int x, int y) const {
    const int bx = x - left, by = y - top;
    if (bx < 0 || by < 0 || bx >= width || by >= height) return 0;
    return values[static_cast<std::size_t>(by) * width + bx];
  }
};
// The planes following keeps between frames, with the stride of the line masks.
struct follow_planes {
  int w = 0, h = 0, stride = 0;
  std::vector<std::uint32_t> labels[2];
  int current = 0;
  // Labels below it belong to earlier frames.
  std::uint32_t frame_base = 1;
  std::uint32_t next_label = 1;
  // Past it, the labels of the last frame are numbered again from 1 (restart_labels).
  std::uint32_t label_limit = 0xF0000000u;
  std::vector<unsigned char> marks;
  std::vector<fill_seed> stack;
  shared_distances distances;
  // The frame followed last (its labels are those of the frame before the next), -1 for none.
  int last_frame = -1;
  // The regions labelled in the current frame, by label - frame_base.
  std::vector<region_extent> regions;
  bool reference_paths_only = false;
};

void prepare_follow_planes(follow_planes& planes, int w, int h, int stride);

// Advances every point whose range holds frame n and that reached the frame followed before
// it (or starts at n) to frame n, on mask, frame n's line mask (rows of planes.stride bytes).
// Frames come in increasing order, with gaps where the input has them; a point whose first
// frame never came stays where it is. Points whose range ends at n end there.
void follow_frame(follow_planes& planes, const unsigned char* mask, int n, std::vector<followed_point>& points,
                  const follow_limits& limits = follow_limits());

// Numbers the labels of the last frame followed afresh from 1, in the planes and the points,
// and forgets the frame before it.
void restart_labels(follow_planes& planes, std::vector<followed_point>& points);

// After the last frame: the points still following end for want of frames.
void end_following(std::vector<followed_point>& points);

void measure_shared_distances(const std::uint32_t* labels_a, std::uint32_t a, const std::uint32_t* labels_b,
                              std::uint32_t b, int stride, int left, int top, int right, int bottom,
                              shared_distances& distances);

// The pixel of the overlap farthest from its outside; of equal ones the first in row order.
// False when the overlap is empty.
bool deepest_pixel(const shared_distances& distances, int& x, int& y);

// From (x, y), step to the farthest of the eight neighbours while it lies farther, up to a
// pixel that none of them passes: the deepest place near where the point was. A start
// outside the overlap begins at deepest_pixel. False when the overlap is empty.
bool climb_to_depth(const shared_distances& distances, int& x, int& y);
