// A trace is a deterministic walk over (point, heading) states that reads only the line pixels,
// and between two chords that add line pixels nothing it reads changes. A trace from start s
// returns to s after G steps, or is abandoned when G would exceed the 29,999 steps it may take.
// When its first step leads to the state that follows some state W at s on an outline (a cycle
// of states), G is the distance along the outline from W to the next state at s. One walk
// around an outline, with a window of the states ahead and how often each pixel occurs in it,
// tells that for every W at once; a chord that only makes the outline take a short detour
// changes G by a few steps, which the window's margin allows for.
#include "fill/contour_walk.h"

#include <array>
#include <cstring>

#include "platform/win32.h"

namespace {

constexpr unsigned char NO_NEIGHBOUR = 8;

// first_line[heading][code]: the first direction searched from the heading's restart whose bit
// is set in the code of line neighbours (bit d: the neighbour in direction d is a line pixel).
constexpr std::array<std::array<unsigned char, 256>, 4> make_first_line() {
  std::array<std::array<unsigned char, 256>, 4> table{};
  for (int heading = 0; heading < 4; ++heading)
    for (int code = 0; code < 256; ++code) {
      unsigned char found = NO_NEIGHBOUR;
      for (int i = 0; i < 8 && found == NO_NEIGHBOUR; ++i) {
        const int d = (trace_restart[2 * heading] + i) & 7;
        if ((code >> d) & 1) found = static_cast<unsigned char>(d);
      }
      table[heading][code] = found;
    }
  return table;
}
constexpr std::array<std::array<unsigned char, 256>, 4> first_line = make_first_line();

inline std::ptrdiff_t step_offset(int direction, int stride) { return trace_step[direction].dy * stride + trace_step[direction].dx; }

unsigned line_code_at_border(const contour_planes& p, int x, int y);

// Bit d set where the neighbour in direction d is a line pixel inside the frame.
inline unsigned line_code(const contour_planes& p, int x, int y) {
  if (x > 0 && y > 0 && x + 1 < p.w && y + 1 < p.h) {
    const unsigned char* c = p.mask + static_cast<std::ptrdiff_t>(y) * p.stride + x;
    const std::ptrdiff_t s = p.stride;
    return static_cast<unsigned>(c[-s] == 1) | static_cast<unsigned>(c[-s - 1] == 1) << 1 |
           static_cast<unsigned>(c[-1] == 1) << 2 | static_cast<unsigned>(c[s - 1] == 1) << 3 |
           static_cast<unsigned>(c[s] == 1) << 4 | static_cast<unsigned>(c[s + 1] == 1) << 5 |
           static_cast<unsigned>(c[1] == 1) << 6 | static_cast<unsigned>(c[1 - s] == 1) << 7;
  }
  return line_code_at_border(p, x, y);
}

unsigned line_code_at_border(const contour_planes& p, int x, int y) {
  unsigned code = 0;
  for (int d = 0; d < 8; ++d) {
    const int nx = x + trace_step[d].dx;
    const int ny = y + trace_step[d].dy;
    if (nx >= 0 && nx < p.w && ny >= 0 && ny < p.h && p.mask[static_cast<std::ptrdiff_t>(ny) * p.stride + nx] == 1)
      code |= 1u << d;
  }
  return code;
}

// A scratch word: bit 0 the answer "the outline does not come back to this pixel within the
// window after its state W here", bits 1-3 how often the pixel occurs in the window, bits 4-7
// the headings in which the outline passes the pixel, bits 8-11 as below, bits 12-31 the id of
// the outline these belong to. The other stages leave plane offsets below 2^22 in the words,
// whose id field is below FIRST_ID: never a live outline.
constexpr std::uint32_t ANSWER_ABANDONED = 1u;
constexpr std::uint32_t COUNT_UNIT = 1u << 1;
constexpr std::uint32_t COUNT_BITS = 7u << 1;
constexpr int HEADING_SHIFT = 4;
constexpr std::uint32_t SHARED_PIXEL = 1u << 8;  // another outline passes here too
constexpr int ANSWER_HEADING_SHIFT = 9;          // bits 9-10: the heading of the state W of the answer
constexpr std::uint32_t START_STEPS_AS_W = 1u << 11;  // a trace starting here takes W's first step
constexpr std::uint32_t ANSWER_BITS = ANSWER_ABANDONED | 3u << ANSWER_HEADING_SHIFT | START_STEPS_AS_W;
constexpr int ID_SHIFT = 12;
constexpr std::uint32_t FIRST_ID = 1u << 10;
constexpr std::uint32_t ID_LIMIT = 1u << 20;
static_assert((std::uint32_t{1} << 22) >> ID_SHIFT <= FIRST_ID, "plane offsets never carry a live id");

bool learned_this_frame(const outline_knowledge& k, std::uint32_t id) { return id - k.first_id < k.next_id - k.first_id; }

bool is_live(const outline_knowledge& k, std::uint32_t id) {
  const std::uint32_t index = id - k.first_id;
  return index < k.next_id - k.first_id && k.live[index] != 0;
}

void forget(outline_knowledge& k, std::uint32_t id) {
  const std::uint32_t index = id - k.first_id;
  if (index < k.next_id - k.first_id) k.live[index] = 0;
}

// True when direction `d` lies in the search from `restart` up to, not including, `found`
// (all eight when nothing was found).
bool searched_before(int restart, int found, int d) {
  if (found == NO_NEIGHBOUR) return true;
  return ((d - restart) & 7) < ((found - restart) & 7);
}

// One slot of the ring: the pixel's offset (bits 0-21), its heading (bits 22-23), the
// direction of the step that leaves it (bits 24-26) and whether a trace starting at the pixel
// takes that same step (bit 27).
constexpr std::uint32_t SLOT_OFFSET = (1u << 22) - 1;
constexpr int SLOT_HEADING_SHIFT = 22;
constexpr std::uint32_t SLOT_SAME_AS_START = 1u << 27;

inline std::uint32_t slot_state(std::uint32_t slot) { return slot & ((1u << 24) - 1); }

// The first direction searched from `restart` whose neighbour of `centre` (a pixel inside the
// frame's border) is a line pixel. Along an outline the same neighbour is found step after step,
// so the search's branches are foreseen and the next step need not wait for all eight.
inline int first_line_around(const unsigned char* centre, const std::ptrdiff_t* neighbour_offset, int restart) {
  for (int i = 0, d = restart; i < 8; ++i, d = (d + 1) & 7)
    if (centre[neighbour_offset[d]] == 1) return d;
  return NO_NEIGHBOUR;
}

struct outline_walker {
  const contour_planes& p;
  int x;
  int y;
  int heading;
  std::ptrdiff_t neighbour_offset[8];

  outline_walker(const contour_planes& planes, int start_x, int start_y, int start_heading)
      : p(planes), x(start_x), y(start_y), heading(start_heading), neighbour_offset{} {
    for (int d = 0; d < 8; ++d) neighbour_offset[d] = step_offset(d, planes.stride);
  }

  // The slot of the current state, stepping on; false when the state has no line neighbour.
  bool step(std::uint32_t& slot) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * p.stride + x;
    int direction;
    int start_direction;
    if (x > 0 && y > 0 && x + 1 < p.w && y + 1 < p.h) {
      direction = first_line_around(p.mask + at, neighbour_offset, trace_restart[2 * heading]);
      start_direction = first_line_around(p.mask + at, neighbour_offset, trace_restart[2 * START_HEADING]);
    } else {
      const unsigned code = line_code_at_border(p, x, y);
      direction = first_line[heading][code];
      start_direction = first_line[START_HEADING][code];
    }
    if (direction == NO_NEIGHBOUR) return false;
    slot = static_cast<std::uint32_t>(at) | static_cast<std::uint32_t>(heading) << SLOT_HEADING_SHIFT |
           static_cast<std::uint32_t>(direction) << 24 | (start_direction == direction ? SLOT_SAME_AS_START : 0u);
    x += trace_step[direction].dx;
    y += trace_step[direction].dy;
    heading = direction >> 1;
    return true;
  }
};

}  // namespace

trace_end trace_contour_by_table(const contour_planes& planes, int sx, int sy, contour_point* points, int max_points) {
  points[0] = {sx, sy};
  int count = 1;
  int x = sx;
  int y = sy;
  int heading = START_HEADING;
  const long long stride = planes.stride;
  // A walk back in a state it was in, without having met the start on the way round, goes
  // round that cycle until it runs out of points. Two states are kept to find such a cycle:
  // the one a few steps on, where a trace has come onto the cycle it stays on, and one kept
  // afresh at every power of two steps (Brent's search), for walks that take longer to get there.
  constexpr int POINTS_PAST_FIRST_TURNS = 16;
  long long state_past_first_turns = -1;
  long long kept_state = -1;
  int kept_for = 0;
  int keep_limit = 1;
  std::ptrdiff_t neighbour_offset[8];
  for (int d = 0; d < 8; ++d) neighbour_offset[d] = step_offset(d, planes.stride);
  for (;;) {
    // The search neighbour by neighbour stops at the first line pixel, mostly the first or
    // second one searched: cheaper than gathering all eight for the table.
    int direction = NO_NEIGHBOUR;
    if (x > 0 && y > 0 && x + 1 < planes.w && y + 1 < planes.h) {
      const unsigned char* centre = planes.mask + static_cast<std::ptrdiff_t>(y) * planes.stride + x;
      for (int i = 0, d = trace_restart[2 * heading]; i < 8; ++i, d = (d + 1) & 7)
        if (centre[neighbour_offset[d]] == 1) {
          direction = d;
          break;
        }
    } else {
      direction = first_line[heading][line_code(planes, x, y)];
    }
    if (direction == NO_NEIGHBOUR) return {0, false, false, x, y, heading};
    if (count == max_points) return {0, true, false, x, y, heading};
    x += trace_step[direction].dx;
    y += trace_step[direction].dy;
    heading = direction >> 1;
    points[count++] = {x, y};
    if (x == sx && y == sy) return {count, false, false, x, y, heading};
    const long long state = (static_cast<long long>(y) * stride + x) * 4 + heading;
    if (state == kept_state || state == state_past_first_turns) return {0, true, true, x, y, heading};
    if (count == POINTS_PAST_FIRST_TURNS) state_past_first_turns = state;
    if (++kept_for == keep_limit) {
      kept_state = state;
      kept_for = 0;
      keep_limit *= 2;
    }
  }
}

void begin_outline_knowledge(const contour_planes& planes, outline_knowledge& knowledge) {
  if (!knowledge.chords.made) learn_chord_shapes(knowledge.chords);
  if (knowledge.next_id < FIRST_ID || knowledge.next_id + OUTLINES_PER_FRAME >= ID_LIMIT) {
    std::memset(planes.words, 0, planes.word_count * sizeof(std::uint32_t));
    knowledge.next_id = FIRST_ID;
  }
  knowledge.first_id = knowledge.next_id;
}

bool start_off_known_outline(const contour_planes& planes, const outline_knowledge& knowledge, int at,
                             const trace_end& early) {
  const std::uint32_t reached = planes.words[early.y * planes.stride + early.x];
  const std::uint32_t id = reached >> ID_SHIFT;
  if (!is_live(knowledge, id) || (reached & SHARED_PIXEL) != 0 || (reached >> (HEADING_SHIFT + early.heading) & 1) == 0)
    return false;
  const std::uint32_t start = planes.words[at];
  if ((start & SHARED_PIXEL) != 0) return false;
  return (start >> ID_SHIFT) != id || (start >> HEADING_SHIFT & 15) == 0;
}

void learn_outline(const contour_planes& planes, outline_knowledge& knowledge, const trace_end& end, contour_point* points) {
  if (knowledge.next_id - knowledge.first_id >= OUTLINES_PER_FRAME || knowledge.next_id + 1 >= ID_LIMIT) return;
  const std::uint32_t reached = planes.words[end.y * planes.stride + end.x];
  if (is_live(knowledge, reached >> ID_SHIFT) && (reached >> (HEADING_SHIFT + end.heading) & 1) != 0) return;  // known
  if (static_cast<long long>(planes.stride) * planes.h > static_cast<long long>(SLOT_OFFSET) + 1) return;
  const std::uint32_t id = knowledge.next_id++;
  knowledge.live[id - knowledge.first_id] = 1;
  knowledge.slack[id - knowledge.first_id] = OUTLINE_MARGIN;
  const std::uint32_t id_bits = id << ID_SHIFT;
  std::uint32_t* const words = planes.words;
  // The points' storage as one slot each: the states of positions p .. p + WINDOW - 1.
  std::uint32_t* const ring = reinterpret_cast<std::uint32_t*>(points);
  constexpr long long WINDOW = OUTLINE_WINDOW;

  // Takes the pixel's word for this outline (an outline whose marks it held is forgotten) and
  // notes the heading in which the outline passes it.
  // `counted` (0 or COUNT_UNIT) adds the state to the window's count of its pixel.
  auto own = [&](std::uint32_t slot, std::uint32_t counted) {
    const std::uint32_t at = slot & SLOT_OFFSET;
    std::uint32_t word = words[at];
    if ((word >> ID_SHIFT) != id) {
      if (is_live(knowledge, word >> ID_SHIFT)) {
        // The same state on a known outline: this is that outline, learned again.
        if ((word >> (HEADING_SHIFT + (slot >> SLOT_HEADING_SHIFT & 3)) & 1) == 0) {
          words[at] = (word | SHARED_PIXEL) + counted;
          return;
        }
        forget(knowledge, word >> ID_SHIFT);
      }
      word = id_bits | (learned_this_frame(knowledge, word >> ID_SHIFT) ? word & SHARED_PIXEL : 0u);
    }
    words[at] = (word | 1u << (HEADING_SHIFT + (slot >> SLOT_HEADING_SHIFT & 3))) + counted;
  };
  // Takes the positions first..last out of the window's counts.
  auto uncount = [&](long long first, long long last) {
    for (long long q = first; q <= last; ++q) words[ring[q % WINDOW] & SLOT_OFFSET] -= COUNT_UNIT;
  };
  auto give_up = [&](long long first_counted, long long last_counted) {
    uncount(first_counted, last_counted);
    forget(knowledge, id);
  };

  // A pixel the outline passes more than once keeps the answer of the first state that has one.
  auto give_answer = [&](std::uint32_t slot) {
    std::uint32_t& word = words[slot & SLOT_OFFSET];
    if ((word & ANSWER_ABANDONED) == 0)
      word |= ANSWER_ABANDONED | (slot >> SLOT_HEADING_SHIFT & 3) << ANSWER_HEADING_SHIFT |
              ((slot & SLOT_SAME_AS_START) != 0 ? START_STEPS_AS_W : 0u);
  };

  // Once around first, while no pixel comes round again. On an outline that passes each pixel
  // once, a trace from any of them comes back only after the whole outline, so every answer
  // holds when the outline is longer than a trace may walk. At the first pixel passed again the
  // answers given so far are taken back and the window below gives them instead.
  {
    outline_walker around{planes, end.x, end.y, end.heading};
    std::uint32_t slot = 0;
    if (!around.step(slot)) return forget(knowledge, id);
    const std::uint32_t first = slot;
    // Every state lies on at most one cycle, so the walk is back at its first state after at
    // most four states per pixel; the bound only stops a walk that never returns.
    const long long step_bound = 4LL * planes.w * planes.h;
    long long length = 0;
    bool passes_again = false;
    do {
      const std::uint32_t at = slot & SLOT_OFFSET;
      passes_again = (words[at] >> ID_SHIFT) == id;
      own(slot, 0);
      if (passes_again) break;
      if ((words[at] >> ID_SHIFT) == id) give_answer(slot);
      if (++length > step_bound || !around.step(slot)) return forget(knowledge, id);
    } while (slot_state(slot) != slot_state(first));
    if (!passes_again) {
      if (length <= CONTOUR_MAX_POINTS) return forget(knowledge, id);
      knowledge.slack[id - knowledge.first_id] = static_cast<int>(length - CONTOUR_MAX_POINTS);
      return;
    }
    outline_walker again{planes, end.x, end.y, end.heading};
    for (long long q = 0; q < length; ++q) {
      again.step(slot);
      if ((words[slot & SLOT_OFFSET] >> ID_SHIFT) == id) words[slot & SLOT_OFFSET] &= ~ANSWER_BITS;
    }
  }

  // An outline shorter than the window lies whole in the ring, positions 0 .. length - 1: a
  // start is abandoned when its pixel occurs once, and the margin is what the length leaves.
  auto learn_whole_cycle = [&](long long length) {
    if (length <= CONTOUR_MAX_POINTS) return give_up(1, length - 1);
    knowledge.slack[id - knowledge.first_id] = static_cast<int>(length - CONTOUR_MAX_POINTS);
    words[ring[0] & SLOT_OFFSET] += COUNT_UNIT;
    for (long long p = 0; p < length; ++p) {
      const std::uint32_t slot = ring[p];
      const std::uint32_t at = slot & SLOT_OFFSET;
      if ((words[at] & COUNT_BITS) == COUNT_UNIT && (words[at] >> ID_SHIFT) == id) give_answer(slot);
    }
    uncount(0, length - 1);
  };

  outline_walker lead{planes, end.x, end.y, end.heading};
  // Position 0 is the state the trace stopped in: after 29,999 steps a walk is on its cycle.
  if (!lead.step(ring[0])) return give_up(1, 0);
  own(ring[0], 0);
  const std::uint32_t origin = slot_state(ring[0]);
  for (long long q = 1; q < WINDOW; ++q) {
    if (!lead.step(ring[q])) return give_up(1, q - 1);
    if (slot_state(ring[q]) == origin) return learn_whole_cycle(q);
    own(ring[q], COUNT_UNIT);
  }
  // Every state lies on at most one cycle, so the walk is back at position 0 after at most
  // four states per pixel; the bound only stops a walk that never returns.
  const long long step_bound = 4LL * planes.w * planes.h + WINDOW;
  // slot and following: the ring slots of positions p and p + 1.
  for (long long p = 0, slot = 0;; ++p) {
    const long long following = slot + 1 == WINDOW ? 0 : slot + 1;
    // The window holds positions p + 1 .. p + WINDOW - 1.
    const std::uint32_t current = ring[slot];
    const std::uint32_t at = current & SLOT_OFFSET;
    if ((words[at] & COUNT_BITS) == 0 && (words[at] >> ID_SHIFT) == id) give_answer(current);
    const std::uint32_t next = ring[following];
    if (slot_state(next) == origin) return uncount(p + 1, p + WINDOW - 1);
    if (p + WINDOW > step_bound) return give_up(p + 1, p + WINDOW - 1);
    words[next & SLOT_OFFSET] -= COUNT_UNIT;
    std::uint32_t& arriving = ring[slot];
    if (!lead.step(arriving)) return give_up(p + 2, p + WINDOW - 1);
    own(arriving, COUNT_UNIT);
    slot = following;
  }
}

namespace {

constexpr int SPLICE_STEPS = 16;

struct walk_state {
  int x;
  int y;
  int heading;
  bool operator==(const walk_state& o) const { return x == o.x && y == o.y && heading == o.heading; }
};

bool step_state(const contour_planes& p, walk_state& s) {
  const int direction = first_line[s.heading][line_code(p, s.x, s.y)];
  if (direction == NO_NEIGHBOUR) return false;
  s.x += trace_step[direction].dx;
  s.y += trace_step[direction].dy;
  s.heading = direction >> 1;
  return true;
}

// A state whose step a new line pixel changes: the walk from it before and after the change.
// When the change is local, the new walk meets the old one again within a few steps, and the
// outline is the old one with the stretch between them replaced by a detour.
struct detour {
  std::uint32_t id;
  walk_state old_walk[SPLICE_STEPS + 1];
  walk_state new_walk[SPLICE_STEPS + 1];
  int old_length;  // steps from old_walk[0] to where the walks meet
  int new_length;
};

bool find_detour(const contour_planes& p, detour& d, int x, int y) {
  for (int j = 1; j <= SPLICE_STEPS; ++j) {
    d.old_walk[j] = d.old_walk[j - 1];
    if (!step_state(p, d.old_walk[j])) return false;
  }
  unsigned char& pixel = p.mask[static_cast<std::ptrdiff_t>(y) * p.stride + x];
  const unsigned char was = pixel;
  pixel = 1;
  d.new_walk[0] = d.old_walk[0];
  d.old_length = 0;
  for (int m = 1; m <= SPLICE_STEPS && d.old_length == 0; ++m) {
    d.new_walk[m] = d.new_walk[m - 1];
    if (!step_state(p, d.new_walk[m])) break;
    for (int j = 1; j <= SPLICE_STEPS; ++j)
      if (d.new_walk[m] == d.old_walk[j]) {
        d.old_length = j;
        d.new_length = m;
        break;
      }
  }
  pixel = was;
  return d.old_length != 0;
}

bool passes(const walk_state* walk, int length, const walk_state& s) {
  for (int i = 0; i <= length; ++i)
    if (walk[i] == s) return true;
  return false;
}

// Replaces the stretch by the detour in what is known of its outline. Answers whose window
// holds no pixel of either only see the length change; they stay right as long as the outline
// has not lost more steps than its slack. False when the outline must be forgotten.
bool splice(const contour_planes& p, outline_knowledge& k, const detour& d) {
  const int lost = d.old_length - d.new_length;
  const std::uint32_t index = d.id - k.first_id;
  if (lost > 0) {
    k.slack[index] -= lost;
    if (k.slack[index] < 0) return false;
  }
  auto word_at = [&](const walk_state& s) -> std::uint32_t& { return p.words[s.y * p.stride + s.x]; };
  // An answer whose state W is the changed one or leaves the outline with the stretch is
  // forgotten: its trace would walk states no longer watched.
  for (int j = 0; j < d.old_length; ++j) {
    std::uint32_t& word = word_at(d.old_walk[j]);
    if ((word >> ID_SHIFT) != d.id) continue;
    const int heading = d.old_walk[j].heading;
    if ((word >> ANSWER_HEADING_SHIFT & 3) == static_cast<std::uint32_t>(heading)) word &= ~ANSWER_BITS;
    // The replaced stretch leaves the outline, unless the detour passes the same state.
    if (j > 0 && !passes(d.new_walk + 1, d.new_length - 2, d.old_walk[j])) word &= ~(1u << (HEADING_SHIFT + heading));
  }
  // The detour may pass a start pixel again soon after it: those answers are forgotten too.
  for (int i = 1; i < d.new_length; ++i) {
    std::uint32_t& word = word_at(d.new_walk[i]);
    if ((word >> ID_SHIFT) != d.id) {
      if (is_live(k, word >> ID_SHIFT)) return false;
      word = d.id << ID_SHIFT | (word & SHARED_PIXEL);
    }
    word = (word & ~ANSWER_BITS) | 1u << (HEADING_SHIFT + d.new_walk[i].heading);
  }
  return true;
}

// The pixel (x, y) is about to become a line pixel. A start whose first search reaches it
// before finding a line pixel loses its answer. The outlines with a state whose search reaches
// it are spliced where the change is a detour, else forgotten; next to a pixel that two
// outlines pass, everything learned is forgotten.
void note_new_line_pixel(const contour_planes& p, outline_knowledge& k, int x, int y) {
  if (!anything_learned(k)) return;
  constexpr int MOST_CHANGED = 8;
  detour changed[MOST_CHANGED];
  int count = 0;
  bool too_many = false;
  for (int d = 0; d < 8; ++d) {
    const int qx = x + trace_step[d].dx;
    const int qy = y + trace_step[d].dy;
    if (qx < 0 || qx >= p.w || qy < 0 || qy >= p.h) continue;
    std::uint32_t& word = p.words[qy * p.stride + qx];
    const std::uint32_t id = word >> ID_SHIFT;
    if ((word & SHARED_PIXEL) != 0 && learned_this_frame(k, id)) {
      k.first_id = k.next_id;
      return;
    }
    if (!is_live(k, id)) continue;
    const int towards_new = (d + 4) & 7;
    const unsigned code = line_code(p, qx, qy);
    for (int heading = 0; heading < 4; ++heading) {
      if ((word >> (HEADING_SHIFT + heading) & 1) != 0 &&
          searched_before(trace_restart[2 * heading], first_line[heading][code], towards_new)) {
        if (count == MOST_CHANGED) {
          too_many = true;
          forget(k, id);
          continue;
        }
        changed[count].id = id;
        changed[count++].old_walk[0] = {qx, qy, heading};
      }
    }
    if ((word & START_STEPS_AS_W) != 0 &&
        searched_before(trace_restart[2 * START_HEADING], first_line[START_HEADING][code], towards_new))
      word &= ~START_STEPS_AS_W;
  }
  bool found[MOST_CHANGED];
  for (int i = 0; i < count; ++i) found[i] = !too_many && find_detour(p, changed[i], x, y);
  // A changed state that another's detour cuts out of the outline (it lies inside the replaced
  // stretch, and the detour does not pass it) leaves the outline with that stretch: one pixel
  // next to the outline often changes two states in a row.
  bool cut_out[MOST_CHANGED] = {};
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j)
      if (i != j && found[i] && passes(changed[i].old_walk + 1, changed[i].old_length - 2, changed[j].old_walk[0]) &&
          !passes(changed[i].new_walk, changed[i].new_length, changed[j].old_walk[0]))
        cut_out[j] = true;
  // The other detours must leave out each other's changed states: they then replace stretches
  // of their outlines that do not overlap.
  bool local = !too_many;
  for (int i = 0; i < count && local; ++i) local = cut_out[i] || found[i];
  for (int i = 0; i < count && local; ++i)
    for (int j = 0; j < count && local; ++j)
      if (i != j && !cut_out[i] && !cut_out[j])
        local = !passes(changed[i].old_walk, changed[i].old_length, changed[j].old_walk[0]) &&
                !passes(changed[i].new_walk, changed[i].new_length, changed[j].old_walk[0]);
  // A detour that cuts out a state and is cut out itself: too tangled to follow.
  for (int i = 0; i < count && local; ++i)
    for (int j = 0; j < count && local; ++j)
      if (i != j && cut_out[i] && found[i] && passes(changed[i].old_walk + 1, changed[i].old_length - 2, changed[j].old_walk[0]))
        local = false;
  for (int i = 0; i < count; ++i) {
    if (local && cut_out[i]) continue;
    if (!local || !splice(p, k, changed[i])) forget(k, changed[i].id);
  }
}

// A trace from s whose first step is not W's cuts across to W's outline within a few steps, or
// goes elsewhere. Where it meets the outline j steps on from W after i steps of its own, it goes
// on as the outline does and comes back to s i - j steps later than the outline would from W,
// which the outline's slack allows for as long as j - i is within it.
bool start_rejoins_answered_outline(const contour_planes& p, const outline_knowledge& k, int x, int y,
                                    std::uint32_t word) {
  constexpr int TRACE_STEPS = 16;
  walk_state trace[TRACE_STEPS + 1];
  trace[0] = {x, y, START_HEADING};
  for (int i = 1; i <= TRACE_STEPS; ++i) {
    trace[i] = trace[i - 1];
    if (!step_state(p, trace[i]) || (trace[i].x == x && trace[i].y == y)) return false;
  }
  // Only a state the outline passes can be where the walks meet; the marks tell which may be.
  int on_outline = 0;
  for (int i = 1; i <= TRACE_STEPS && on_outline == 0; ++i) {
    const std::uint32_t passed = p.words[static_cast<std::ptrdiff_t>(trace[i].y) * p.stride + trace[i].x];
    if ((passed >> ID_SHIFT) == (word >> ID_SHIFT) &&
        ((passed & SHARED_PIXEL) != 0 || (passed >> (HEADING_SHIFT + trace[i].heading) & 1) != 0))
      on_outline = i;
  }
  if (on_outline == 0) return false;
  // The outline from W looks for the trace ahead, while the trace goes on to see whether it is
  // behind W instead, on its way back to s.
  const int slack = k.slack[(word >> ID_SHIFT) - k.first_id];
  walk_state outline{x, y, static_cast<int>(word >> ANSWER_HEADING_SHIFT & 3)};
  walk_state onward = trace[on_outline];
  // An outline that no pixel passes twice has the slack of its whole length; past the margin
  // the walks would only look further for a rare shortcut.
  const int steps = (slack < OUTLINE_MARGIN ? slack : OUTLINE_MARGIN) + TRACE_STEPS;
  for (int j = 1; j <= steps; ++j) {
    if (!step_state(p, outline)) return false;
    for (int i = 1; i <= TRACE_STEPS; ++i)
      if (trace[i] == outline) return j - i <= slack;
    if (!step_state(p, onward) || (onward.x == x && onward.y == y)) return false;
  }
  return false;
}

struct chord_context {
  unsigned char* mask;
  unsigned char* marks;
  std::ptrdiff_t stride;
  const contour_planes* planes;
  outline_knowledge* knowledge;
};

void CALLBACK plot_chord_pixel_on(int x, int y, LPARAM context) {
  const chord_context& c = *reinterpret_cast<const chord_context*>(context);
  const std::ptrdiff_t at = y * c.stride + x;
  c.mask[at] = 1;
  c.marks[at] = 2;
}

void CALLBACK plot_watched_chord_pixel(int x, int y, LPARAM context) {
  const chord_context& c = *reinterpret_cast<const chord_context*>(context);
  const contour_planes& p = *c.planes;
  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * p.stride + x;
  if (p.mask[at] != 1) note_new_line_pixel(p, *c.knowledge, x, y);
  p.mask[at] = 1;
  p.marks[at] = 2;
}

}  // namespace

bool start_known_abandoned(const contour_planes& planes, outline_knowledge& knowledge, int x, int y) {
  const std::uint32_t word = planes.words[static_cast<std::ptrdiff_t>(y) * planes.stride + x];
  if ((word & ANSWER_ABANDONED) == 0 || !is_live(knowledge, word >> ID_SHIFT)) return false;
  if ((word & START_STEPS_AS_W) != 0) {
    knowledge.last_answering_id = word >> ID_SHIFT;
    return true;
  }
  return start_rejoins_answered_outline(planes, knowledge, x, y, word);
}

const std::uint32_t KNOWN_START_MASK = ~((1u << ID_SHIFT) - 1) | ANSWER_ABANDONED | START_STEPS_AS_W;

std::uint32_t known_start_word(std::uint32_t id) { return id << ID_SHIFT | ANSWER_ABANDONED | START_STEPS_AS_W; }

bool outline_is_live(const outline_knowledge& knowledge, std::uint32_t id) { return is_live(knowledge, id); }

void draw_chords_watched(const contour_planes& planes, outline_knowledge& knowledge, const contour_point* points, int count) {
  chord_context context{planes.mask, planes.marks, planes.stride, &planes, &knowledge};
  const bool watched = anything_learned(knowledge);
  if (!knowledge.chords.usable) {
    // With nothing learned there is nothing to watch.
    const LINEDDAPROC plot = watched ? plot_watched_chord_pixel : plot_chord_pixel_on;
    for (int i = 0; i + 4 < count; ++i)
      LineDDA(points[i].x, points[i].y, points[i + 4].x, points[i + 4].y, plot, reinterpret_cast<LPARAM>(&context));
    return;
  }
  unsigned char* const mask = planes.mask;
  unsigned char* const marks = planes.marks;
  const std::ptrdiff_t stride = planes.stride;
  if (watched) {
    // Each new line pixel looks up the words around it, which the trace did not touch: asking
    // for those of the whole contour at once lets the waits overlap.
    for (int i = 0; i < count; ++i) {
      const std::uint32_t* around = planes.words + static_cast<std::ptrdiff_t>(points[i].y) * stride + points[i].x;
      __builtin_prefetch(around);
      if (points[i].y > 0) __builtin_prefetch(around - stride);
      if (points[i].y + 1 < planes.h) __builtin_prefetch(around + stride);
    }
  }
  for (int i = 0; i + 4 < count; ++i) {
    const contour_point from = points[i];
    const chord_shape& shape = shape_of_chord(knowledge.chords, points[i + 4].x - from.x, points[i + 4].y - from.y);
    for (int k = 0; k < shape.length; ++k) {
      const int x = from.x + shape.dx[k];
      const int y = from.y + shape.dy[k];
      const std::ptrdiff_t at = y * stride + x;
      if (watched && mask[at] != 1) note_new_line_pixel(planes, knowledge, x, y);
      mask[at] = 1;
      marks[at] = 2;
    }
  }
}
