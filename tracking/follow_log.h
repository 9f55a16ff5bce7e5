// A correction log with its fill points followed: which records are followed, and the log
// that holds, in place of each, one fill point per frame it reached.
#pragma once

#include <vector>

#include "correction/correction_records.h"
#include "tracking/region_following.h"

// The fill points of log whose range covers more than their own frame and starts within
// first..last (last -1: no end), one followed_point each; record_of names each one's record.
std::vector<followed_point> points_to_follow(const std::vector<correction_record>& log, int first, int last,
                                             std::vector<int>& record_of);

// The log with every followed point replaced, in its place, by one fill point per frame it
// reached (persisting 0 further frames, its own pen code) at the followed position. A point
// that ended for want of frames (the frames given stopped before its range did) keeps the
// rest of its range as one record at its last position. A point that never started (on a
// line or outside the picture in its own frame) stays as it was. A record equal to one an
// earlier point already placed (several dabs of one stroke in one region) is written once.
// Every other record is copied unchanged, in order.
std::vector<correction_record> followed_log(const std::vector<correction_record>& log,
                                            const std::vector<followed_point>& points,
                                            const std::vector<int>& record_of);
