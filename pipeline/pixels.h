// Pixel layouts the stages read and write: the 1.x host's PIXEL and PIXEL_YC (their layout is
// the host's), and the 8-bit RGBA of the AviUtl2 host.
#pragma once

#include <cstdint>

struct PIXEL_YC {
  short y;
  short cb;
  short cr;
};

struct PIXEL {
  unsigned char b;
  unsigned char g;
  unsigned char r;
};

struct rgba_pixel {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint8_t a;
};
static_assert(sizeof(PIXEL_YC) == 6 && sizeof(PIXEL) == 3 && sizeof(rgba_pixel) == 4, "pixel sizes");
