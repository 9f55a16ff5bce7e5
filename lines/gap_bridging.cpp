#include "lines/gap_bridging.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "lines/byte_scan.h"

// The scan runs over the gap pixels rather than over the line pixels: each gap pixel is
// listed at most once and only while it is 0, so the list never holds more entries than
// the frame has pixels, however dense the plane is. Setting a pixel that is already 1, or
// setting one twice, would change nothing, so the result is the same.
void bridge_gaps(frame_context& ctx, int w, int h, int last_scanned_x, int last_scanned_y, const gap_rule* rules, int rule_count) {
  unsigned char in_gap[LARGEST_FRAME_SIZE];
  int listed = 0;
  for (int y = 0; y < h; ++y) {
    bool row_has_rules = false;
    for (int r = 0; r < rule_count; ++r) {
      const gap_rule& rule = rules[r];
      const int scanned_y = y + rule.scanned_dy;
      const int partner_y = y + rule.partner_dy;
      if (scanned_y < 0 || scanned_y > last_scanned_y || partner_y < 0 || partner_y >= h) continue;
      const int first_x = std::max({0, -rule.scanned_dx, -rule.partner_dx});
      const int last_x = std::min({w - 1, last_scanned_x - rule.scanned_dx, w - 1 - rule.partner_dx});
      if (first_x > last_x) continue;
      if (!row_has_rules) {
        std::memset(in_gap, 0, static_cast<std::size_t>(w));
        row_has_rules = true;
      }
      const unsigned char* scanned = ctx.row_of(ctx.line_plane, scanned_y);
      const unsigned char* partner = ctx.row_of(ctx.line_plane, partner_y);
      const int scanned_dx = rule.scanned_dx;
      const int partner_dx = rule.partner_dx;
      for (int x = first_x; x <= last_x; ++x) {
        in_gap[x] |= static_cast<unsigned char>((scanned[x + scanned_dx] != 0) & (partner[x + partner_dx] != 0));
      }
    }
    if (!row_has_rules) continue;
    const unsigned char* row = ctx.row_of(ctx.line_plane, y);
    for (int x = 0; x < w; ++x) in_gap[x] &= static_cast<unsigned char>(row[x] == 0);
    for (int x = first_nonzero(in_gap, 0, w); x < w; x = first_nonzero(in_gap, x + 1, w)) {
      ctx.pixel_ptr_list[listed++] = static_cast<plane_offset>(ctx.index(x, y));
    }
  }
  for (int i = 0; i < listed; ++i) ctx.line_plane[ctx.pixel_ptr_list[i]] = 1;
}
