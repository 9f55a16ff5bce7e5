// The editor's view of the filtered frame, version by version: each redraw keeps the new
// picture and the rectangle in which it differs from the one before, so that a page holding
// an earlier version gets only the part that changed since.
#pragma once

#include <deque>
#include <memory>

#include "tools/fenumipo2/image.h"

struct image_rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// The smallest rectangle holding every pixel in which the two pictures differ; the whole of
// after when their sizes differ, an empty one when nothing changed.
image_rect changed_area(const rgb_image& before, const rgb_image& after);
image_rect bounding_union(const image_rect& a, const image_rect& b);
rgb_image crop(const rgb_image& image, const image_rect& area);

class view_history {
 public:
  // How many versions back a page can be and still get only the change.
  static constexpr std::size_t KEPT_CHANGES = 32;

  // The picture of the next version; returns that version (1 for the first picture).
  long add(rgb_image picture);
  long version() const { return version_; }
  std::shared_ptr<const rgb_image> picture() const { return picture_; }
  // What a page at version have needs to reach the current one: the rectangle of the
  // current picture to paint over its own (the whole picture when have is unknown or too old).
  image_rect needed_since(long have) const;

 private:
  long version_ = 0;
  std::shared_ptr<const rgb_image> picture_;
  std::deque<image_rect> changes_;  // changes_[i]: from version_ - changes_.size() + i to the next
};
