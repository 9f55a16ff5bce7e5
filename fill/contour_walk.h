// The walk of a contour trace over the line pixels (mask value 1) of one frame, and what the
// tuned contour rounding learns about outlines too long for a trace while the line pixels stay
// as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fill/chord_shapes.h"
#include "fill/fill.h"


struct neighbour_step {
  int dx;
  int dy;
};

// By direction index; a rising index turns counter-clockwise on the screen (y grows downward).
constexpr neighbour_step trace_step[8] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

// Where the search for the next point begins, by the direction of the last step.
constexpr int trace_restart[8] = {7, 7, 1, 1, 3, 3, 5, 5};

// Directions 2k and 2k + 1 restart the search at the same place, so a walk is in one of four
// headings at each point; a trace starts as if its last step had gone left (heading 1).
constexpr int START_HEADING = 1;

// The planes of one frame as contour rounding sees them: pixel (x, y) at y * stride + x in
// mask, marks and words alike.
struct contour_planes {
  unsigned char* mask;   // 1 = line pixel; only chords change it here
  unsigned char* marks;  // visit marks: 1 visited background, 2 chord pixel
  int stride;
  int w;
  int h;
  std::uint32_t* words;  // scratch, one word per pixel, word_count of them
  std::size_t word_count;
};

// Where a trace ended: its point count (0 when it draws nothing), whether it is abandoned
// (runs out of points), whether that was already clear from a cycle of states without its
// start, and the state it stopped in.
struct trace_end {
  int count;
  bool abandoned;
  bool cycles_without_start;
  int x;
  int y;
  int heading;
};

// The trace of contour rounding from (sx, sy), one table look-up per step: the same points in
// points[0..count-1] as the search neighbour by neighbour. With fewer than CONTOUR_MAX_POINTS
// points, "abandoned" means only that the walk has not closed within that many points.
trace_end trace_contour_by_table(const contour_planes& planes, int sx, int sy, contour_point* points,
                                 int max_points = CONTOUR_MAX_POINTS);

// What is known, for the rest of one contour_rounding call, about outlines that a trace
// abandoned. Each learned outline has an id; its marks live in the scratch words.
constexpr int OUTLINES_PER_FRAME = 4096;
// A start is known to be abandoned only when its trace would need this many steps more than
// it may take, so that a learned outline may lose that many steps to chords and stay right.
constexpr int OUTLINE_MARGIN = 2048;
// The states a learned outline is walked with at a time: those a trace from the current one
// would take, and the margin.
constexpr int OUTLINE_WINDOW = CONTOUR_MAX_POINTS + OUTLINE_MARGIN;
static_assert(OUTLINE_WINDOW <= 2 * CONTOUR_MAX_POINTS, "the window fits the storage of the trace's points");
struct outline_knowledge {
  std::uint32_t first_id;
  std::uint32_t next_id;
  unsigned char live[OUTLINES_PER_FRAME];
  int slack[OUTLINES_PER_FRAME];  // steps the outline may still lose to chords
  chord_shapes chords;            // made at the first frame
  std::uint32_t last_answering_id;  // the outline whose answer last let a start go
};

// False until the first outline of the frame is learned; the answers are looked up only then.
inline bool anything_learned(const outline_knowledge& knowledge) { return knowledge.next_id != knowledge.first_id; }

// Before the scan of a frame: nothing is known yet. The ids go on rising from frame to frame, so
// the words of earlier frames never count; when they run out, the words are cleared once.
void begin_outline_knowledge(const contour_planes& planes, outline_knowledge& knowledge);

// True when the trace from the line pixel (x, y) is known to be abandoned on the line pixels as
// they are now.
bool start_known_abandoned(const contour_planes& planes, outline_knowledge& knowledge, int x, int y);

// The scan's test for many starts at once: a line pixel whose word w has
// (w & KNOWN_START_MASK) == known_start_word(id), for the live outline id, is one that
// start_known_abandoned lets go at once.
extern const std::uint32_t KNOWN_START_MASK;
std::uint32_t known_start_word(std::uint32_t id);
bool outline_is_live(const outline_knowledge& knowledge, std::uint32_t id);

// True when `early`, a state the trace from the start at offset `at` reached, lies on a known
// outline that does not pass the start: the trace goes round that outline and never returns.
bool start_off_known_outline(const contour_planes& planes, const outline_knowledge& knowledge, int at,
                             const trace_end& early);

// After a trace was abandoned at `end`: walks the outline it ran on once around and marks every
// start pixel whose trace would be abandoned too. `points` (CONTOUR_MAX_POINTS of them) is
// scratch for the walk.
void learn_outline(const contour_planes& planes, outline_knowledge& knowledge, const trace_end& end, contour_point* points);

// Draws the chords of a closed trace as LineDDA gives them (mask 1, mark 2), and mends or
// forgets what each new line pixel makes untrue.
void draw_chords_watched(const contour_planes& planes, outline_knowledge& knowledge, const contour_point* points, int count);
