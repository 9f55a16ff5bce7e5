// The pictures of the ten pen cursors, drawn from the pen footprints, and their encoding as
// monochrome .cur files. The build's cursor generator and the tests both use them.
#pragma once

#include <cstdint>
#include <vector>

#include "correction/correction_records.h"

constexpr int PEN_CURSOR_SIZE = 32;
constexpr int PEN_CURSOR_SCALES = 2;

enum class cursor_pixel : unsigned char { transparent, white, black };

struct pen_cursor_picture {
  int resource_id;
  int width;  // outer size, outline included
  int height;
  int hotspot_x;
  int hotspot_y;
  cursor_pixel pixels[PEN_CURSOR_SIZE][PEN_CURSOR_SIZE];  // [row][column]
};

constexpr int pen_cursor_id(int pen_size, int scale) { return 50000 + 10 * pen_size + scale; }

// The footprint at the display scale, each pixel a scale x scale block of white, with a
// one-pixel black outline of the screen pixels that touch white on a side (corners do not
// count); the outline reaches row 0 and column 0. The hotspot is the top-left screen pixel
// of the dab pixel itself, so the white covers what the dab covers at that scale.
inline pen_cursor_picture make_pen_cursor_picture(int pen_size, int scale) {
  pen_cursor_picture picture{};
  picture.resource_id = pen_cursor_id(pen_size, scale);
  const pen_footprint& footprint = PEN_FOOTPRINTS[pen_size];
  int left = 0, top = 0;
  for (int i = 0; i < footprint.count; ++i) {
    if (footprint.offsets[i].dx < left) left = footprint.offsets[i].dx;
    if (footprint.offsets[i].dy < top) top = footprint.offsets[i].dy;
  }
  for (int i = 0; i < footprint.count; ++i) {
    const int column = 1 + (footprint.offsets[i].dx - left) * scale;
    const int row = 1 + (footprint.offsets[i].dy - top) * scale;
    for (int sy = 0; sy < scale; ++sy)
      for (int sx = 0; sx < scale; ++sx) picture.pixels[row + sy][column + sx] = cursor_pixel::white;
  }
  auto is_white = [&picture](int row, int column) {
    return row >= 0 && column >= 0 && row < PEN_CURSOR_SIZE && column < PEN_CURSOR_SIZE &&
           picture.pixels[row][column] == cursor_pixel::white;
  };
  for (int row = 0; row < PEN_CURSOR_SIZE; ++row)
    for (int column = 0; column < PEN_CURSOR_SIZE; ++column) {
      if (is_white(row, column)) continue;
      if (is_white(row - 1, column) || is_white(row + 1, column) || is_white(row, column - 1) ||
          is_white(row, column + 1))
        picture.pixels[row][column] = cursor_pixel::black;
    }
  for (int row = 0; row < PEN_CURSOR_SIZE; ++row)
    for (int column = 0; column < PEN_CURSOR_SIZE; ++column) {
      if (picture.pixels[row][column] == cursor_pixel::transparent) continue;
      if (column + 1 > picture.width) picture.width = column + 1;
      if (row + 1 > picture.height) picture.height = row + 1;
    }
  picture.hotspot_x = 1 - left * scale;
  picture.hotspot_y = 1 - top * scale;
  return picture;
}

// A .cur file of one 32 x 32 image of 1 bit per pixel: the directory (type 2, the hotspot in
// the entry), then a BITMAPINFOHEADER of height 64 (the XOR and AND masks stacked), a black
// and white palette, the XOR mask and the AND mask, rows bottom-up. White is XOR 1 AND 0,
// black XOR 0 AND 0, transparent XOR 0 AND 1.
inline std::vector<unsigned char> encode_cur_file(const pen_cursor_picture& picture) {
  constexpr int directory_bytes = 6 + 16;
  constexpr int header_bytes = 40;
  constexpr int palette_bytes = 2 * 4;
  constexpr int mask_row_bytes = PEN_CURSOR_SIZE / 8;
  constexpr int mask_bytes = mask_row_bytes * PEN_CURSOR_SIZE;
  constexpr int image_bytes = header_bytes + palette_bytes + 2 * mask_bytes;

  std::vector<unsigned char> file;
  auto put16 = [&file](int v) {
    file.push_back(static_cast<unsigned char>(v & 0xFF));
    file.push_back(static_cast<unsigned char>(v >> 8 & 0xFF));
  };
  auto put32 = [&file](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<unsigned char>(v >> (8 * i) & 0xFF));
  };
  put16(0);  // reserved
  put16(2);  // cursor
  put16(1);  // one image
  file.push_back(PEN_CURSOR_SIZE);
  file.push_back(PEN_CURSOR_SIZE);
  file.push_back(2);  // colours
  file.push_back(0);
  put16(picture.hotspot_x);
  put16(picture.hotspot_y);
  put32(image_bytes);
  put32(directory_bytes);

  put32(header_bytes);
  put32(PEN_CURSOR_SIZE);
  put32(2 * PEN_CURSOR_SIZE);
  put16(1);  // planes
  put16(1);  // bits per pixel
  put32(0);  // uncompressed
  put32(2 * mask_bytes);
  put32(0);
  put32(0);
  put32(2);  // palette entries
  put32(0);
  put32(0x00000000);  // black
  put32(0x00FFFFFF);  // white

  for (int pass = 0; pass < 2; ++pass) {
    const cursor_pixel marked = pass == 0 ? cursor_pixel::white : cursor_pixel::transparent;
    for (int row = PEN_CURSOR_SIZE - 1; row >= 0; --row)
      for (int byte = 0; byte < mask_row_bytes; ++byte) {
        unsigned char bits = 0;
        for (int bit = 0; bit < 8; ++bit)
          if (picture.pixels[row][byte * 8 + bit] == marked) bits = static_cast<unsigned char>(bits | 0x80 >> bit);
        file.push_back(bits);
      }
  }
  return file;
}
