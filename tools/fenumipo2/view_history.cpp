/*
 * Finds what changed between successive pictures and adds those changes up for a page that is
 * behind. add compares the new picture with the kept one before replacing it, and needed_since
 * joins the stored rectangles from the page's version up to the current one.
 */
#include "tools/fenumipo2/view_history.h"

#include <algorithm>
#include <cstring>

image_rect changed_area(const rgb_image& before, const rgb_image& after) {
  if (before.w != after.w || before.h != after.h) return {0, 0, after.w, after.h};
  const std::size_t row_bytes = static_cast<std::size_t>(after.w) * 3;
  int top = -1, bottom = -1, left = after.w, right = -1;
  for (int y = 0; y < after.h; ++y) {
    const unsigned char* a = before.row(y);
    const unsigned char* b = after.row(y);
    if (std::memcmp(a, b, row_bytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    // Only columns outside the bounds found so far are compared. If row 2 differs at columns 4 to
    // 6 and row 5 at column 2, the result is {2, 2, 5, 4}.
    int x = 0;
    while (x < left && std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) ++x;
    left = std::min(left, x);
    x = after.w - 1;
    while (x > right && std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) --x;
    right = std::max(right, x);
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// An empty rectangle adds nothing; otherwise its zero position would stretch the union to the top
// left corner.
image_rect bounding_union(const image_rect& a, const image_rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
  return {left, top, right - left, bottom - top};
}

rgb_image crop(const rgb_image& image, const image_rect& area) {
  rgb_image part;
  part.resize(area.w, area.h);
  for (int y = 0; y < area.h; ++y)
    std::memcpy(part.row(y), image.at(area.x, area.y + y), static_cast<std::size_t>(area.w) * 3);
  return part;
}

long view_history::add(rgb_image picture) {
  const image_rect change = picture_ ? changed_area(*picture_, picture) : image_rect{0, 0, picture.w, picture.h};
  picture_ = std::make_shared<const rgb_image>(std::move(picture));
  changes_.push_back(change);
  if (changes_.size() > KEPT_CHANGES) changes_.pop_front();
  return ++version_;
}

image_rect view_history::needed_since(long have) const {
  const image_rect whole{0, 0, picture_ ? picture_->w : 0, picture_ ? picture_->h : 0};
  // The earliest version whose changes are all still kept: at version 40 with 32 changes it is 8,
  // so a page at 8 joins all 32 and one at 7 gets the whole picture. A page already at 40 gets an
  // empty rectangle.
  const long oldest = version_ - static_cast<long>(changes_.size());
  if (have < oldest || have > version_ || have <= 0) return whole;
  image_rect needed;
  for (long v = have; v < version_; ++v) needed = bounding_union(needed, changes_[static_cast<std::size_t>(v - oldest)]);
  return needed;
}
