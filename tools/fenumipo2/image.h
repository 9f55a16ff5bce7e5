// A frame as the tool moves it around: 8-bit RGB, three bytes per pixel (r, g, b), rows
// packed without padding. This is the byte layout of ffmpeg's rgb24 and of a PNG row.
#pragma once

#include <cstddef>
#include <vector>

struct rgb_image {
  int w = 0;
  int h = 0;
  std::vector<unsigned char> rgb;

  void resize(int width, int height) {
    w = width;
    h = height;
    rgb.assign(byte_count(), 0);
  }
  std::size_t byte_count() const { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3; }
  unsigned char* row(int y) { return rgb.data() + static_cast<std::size_t>(y) * w * 3; }
  const unsigned char* row(int y) const { return rgb.data() + static_cast<std::size_t>(y) * w * 3; }
  unsigned char* at(int x, int y) { return row(y) + static_cast<std::size_t>(x) * 3; }
  const unsigned char* at(int x, int y) const { return row(y) + static_cast<std::size_t>(x) * 3; }
};

// The largest frame the plug-in's buffers hold, in each direction.
constexpr int MAX_FRAME_SIDE = 2048;
