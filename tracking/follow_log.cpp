/*
 * Chooses the records of a correction log to follow, and afterwards builds the log with their
 * paths in it. points_to_follow makes a point for each chosen record and notes the record's index
 * in record_of; once follow_frame and end_following have filled in the paths and ends,
 * followed_log uses those indices to put the steps where the record stood. The two arrays must
 * stay parallel between the calls.
 */
#include "tracking/follow_log.h"

#include <cstdint>
#include <unordered_set>

std::vector<followed_point> points_to_follow(const std::vector<correction_record>& log, int first, int last,
                                             std::vector<int>& record_of) {
  std::vector<followed_point> points;
  record_of.clear();
  for (std::size_t i = 0; i < log.size(); ++i) {
    const correction_record& r = log[i];
    if (pen_size_of(r) != 1 || r.duration <= 0) continue;
    if (r.frame < first || (last >= 0 && r.frame > last)) continue;
    followed_point p;
    p.first_frame = r.frame;
    // The sum of a frame near the top of the range stays within it.
    const long long end = static_cast<long long>(r.frame) + r.duration;
    // The last frame is included: frame 10 with duration 5 ends at 15.
    p.last_frame = end > 2147483647LL ? 2147483647 : static_cast<int>(end);
    p.start_x = r.x;
    p.start_y = r.y;
    points.push_back(p);
    record_of.push_back(static_cast<int>(i));
  }
  return points;
}

std::vector<correction_record> followed_log(const std::vector<correction_record>& log,
                                            const std::vector<followed_point>& points,
                                            const std::vector<int>& record_of) {
  std::vector<int> point_of(log.size(), -1);
  for (std::size_t j = 0; j < points.size(); ++j) point_of[static_cast<std::size_t>(record_of[j])] = static_cast<int>(j);
  std::unordered_set<std::uint64_t> placed;
  std::vector<correction_record> out;
  out.reserve(log.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    const int j = point_of[i];
    if (j < 0 || points[static_cast<std::size_t>(j)].path.empty()) {
      out.push_back(log[i]);
      continue;
    }
    const followed_point& p = points[static_cast<std::size_t>(j)];
    for (const path_step& step : p.path) {
      // Packs the frame into the top 32 bits, y into the next 16 and x into the lowest 16, so
      // frame 2 at x 4, y 3 gives 0x0000000200030004. The pen code is not part of the key: the
      // earlier record wins.
      const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(step.frame)) << 32) |
                                (static_cast<std::uint64_t>(step.y & 0xFFFF) << 16) | static_cast<std::uint64_t>(step.x & 0xFFFF);
      if (!placed.insert(key).second) continue;
      correction_record r = log[i];
      r.frame = step.frame;
      r.duration = 0;
      r.x = static_cast<std::int16_t>(step.x);
      r.y = static_cast<std::int16_t>(step.y);
      r.vanish_frame = VANISH_NEVER;
      out.push_back(r);
    }
    if (p.end == follow_end::frames_end && p.frame < p.last_frame) {
      correction_record r = log[i];
      r.frame = p.frame + 1;
      // For a range of 10 to 20 whose frames ended at 14, the record starts at 15 with duration 5
      // and so covers 15 to 20.
      r.duration = static_cast<std::int16_t>(p.last_frame - p.frame - 1);
      r.x = static_cast<std::int16_t>(p.x);
      r.y = static_cast<std::int16_t>(p.y);
      r.vanish_frame = VANISH_NEVER;
      out.push_back(r);
    }
  }
  return out;
}
