#include "lines/gap_bridging.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "lines/byte_scan.h"
#include "pipeline/row_bands.h"

namespace {

struct gap_scan {
  const frame_context* ctx;
  int w, h, last_scanned_x, last_scanned_y;
  const gap_rule* rules;
  int rule_count;
  unsigned char* row_has_gaps;  // per row: fill_plane holds its gaps
};

// in_gap[x] := 1 where pixel (x, y) is 0 and lies in a gap of one of the rules, judged on
// line_plane as it is; false, with in_gap untouched, when no rule reaches row y.
bool gaps_of_row(const gap_scan& scan, int y, unsigned char* __restrict in_gap) {
  const frame_context& ctx = *scan.ctx;
  const int w = scan.w, h = scan.h;
  bool row_has_rules = false;
  for (int r = 0; r < scan.rule_count; ++r) {
    const gap_rule& rule = scan.rules[r];
    const int scanned_y = y + rule.scanned_dy;
    const int partner_y = y + rule.partner_dy;
    if (scanned_y < 0 || scanned_y > scan.last_scanned_y || partner_y < 0 || partner_y >= h) continue;
    const int first_x = std::max({0, -rule.scanned_dx, -rule.partner_dx});
    const int last_x = std::min({w - 1, scan.last_scanned_x - rule.scanned_dx, w - 1 - rule.partner_dx});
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
  if (!row_has_rules) return false;
  const unsigned char* row = ctx.row_of(ctx.line_plane, y);
  for (int x = 0; x < w; ++x) in_gap[x] &= static_cast<unsigned char>(row[x] == 0);
  return true;
}

// The gaps of each row that has any into the same row of fill_plane; line_plane is only read,
// so every band judges the plane as it was on entry. The row is found in a buffer of the
// band's own, which no plane can alias, so the rules' loops stay vector code.
void mark_gap_rows(int first_row, int end_row, void* context) {
  const gap_scan& scan = *static_cast<const gap_scan*>(context);
  unsigned char in_gap[LARGEST_FRAME_SIZE];
  for (int y = first_row; y < end_row; ++y) {
    bool any = gaps_of_row(scan, y, in_gap);
    if (any) any = first_nonzero(in_gap, 0, scan.w) < scan.w;
    if (any) std::memcpy(scan.ctx->row_of(scan.ctx->fill_plane, y), in_gap, static_cast<std::size_t>(scan.w));
    scan.row_has_gaps[y] = any ? 1 : 0;
  }
}

// A gap pixel is 0 in line_plane and 1 in fill_plane; every other mark is 0.
void set_gap_rows(int first_row, int end_row, void* context) {
  const gap_scan& scan = *static_cast<const gap_scan*>(context);
  const int w = scan.w;
  for (int y = first_row; y < end_row; ++y) {
    if (scan.row_has_gaps[y] == 0) continue;
    const unsigned char* __restrict marks = scan.ctx->row_of(scan.ctx->fill_plane, y);
    unsigned char* __restrict row = scan.ctx->row_of(scan.ctx->line_plane, y);
    for (int x = 0; x < w; ++x) row[x] |= marks[x];
  }
}

}  // namespace

void bridge_gaps(frame_context& ctx, int w, int h, int last_scanned_x, int last_scanned_y, const gap_rule* rules, int rule_count) {
  if (ctx.schedule == nullptr || !ctx.split_in_place_stages || ctx.reference_paths_only || w <= 0 || h <= 0 || w > LARGEST_FRAME_SIZE ||
      h > LARGEST_FRAME_SIZE) {
    bridge_gaps_reference(ctx, w, h, last_scanned_x, last_scanned_y, rules, rule_count);
    return;
  }
  unsigned char row_has_gaps[LARGEST_FRAME_SIZE];
  const gap_scan scan{&ctx, w, h, last_scanned_x, last_scanned_y, rules, rule_count, row_has_gaps};
  run_row_bands(ctx, h, mark_gap_rows, const_cast<gap_scan*>(&scan));
  run_row_bands(ctx, h, set_gap_rows, const_cast<gap_scan*>(&scan));
}

// The scan runs over the gap pixels rather than over the line pixels: each gap pixel is
// listed at most once and only while it is 0, so the list never holds more entries than
// the frame has pixels, however dense the plane is. Setting a pixel that is already 1, or
// setting one twice, would change nothing, so the result is the same.
void bridge_gaps_reference(frame_context& ctx, int w, int h, int last_scanned_x, int last_scanned_y, const gap_rule* rules,
                           int rule_count) {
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
