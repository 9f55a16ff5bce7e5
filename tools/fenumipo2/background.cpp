/*
 * Reads a paper colour from text and flattens RGBA pixels onto it. The two steps meet in
 * rgb_colour: the parser fills one, and the compositor mixes it into the pixels according to their
 * alpha.
 */
#include "tools/fenumipo2/background.h"

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rounded c * a / 255 + paper * (255 - a) / 255.
unsigned char blend(unsigned char c, unsigned char paper, unsigned a) {
  // Adding 127 rounds to nearest: c = 129 on paper 255 with a = 128 gives 48897, or 191.75 after
  // division, stored as 192.
  return static_cast<unsigned char>((c * a + paper * (255u - a) + 127u) / 255u);
}

}  // namespace

bool parse_background_colour(const std::string& text, rgb_colour& colour) {
  struct named {
    const char* name;
    rgb_colour colour;
  };
  static constexpr named NAMES[] = {{"white", {255, 255, 255}}, {"black", {0, 0, 0}}, {"grey", {128, 128, 128}},
                                    {"gray", {128, 128, 128}}};
  for (const named& n : NAMES)
    if (text == n.name) {
      colour = n.colour;
      return true;
    }
  // At most one leading # is dropped. Until the digits have passed, colour keeps the caller's
  // value.
  const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (hex.size() != 6) return false;
  unsigned char v[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    v[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  colour = rgb_colour{v[0], v[1], v[2]};
  return true;
}

void composite_on_background(const unsigned char* rgba, std::size_t pixels, rgb_colour background,
                             unsigned char* rgb) {
  // Going forward makes rgb == rgba work: byte 3i + k is written after byte 4i + k was read.
  // Backwards, pixel 1 would overwrite byte 3, the alpha of pixel 0.
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned a = rgba[4 * i + 3];
    const unsigned char r = blend(rgba[4 * i], background.r, a);
    const unsigned char g = blend(rgba[4 * i + 1], background.g, a);
    const unsigned char b = blend(rgba[4 * i + 2], background.b, a);
    rgb[3 * i] = r;
    rgb[3 * i + 1] = g;
    rgb[3 * i + 2] = b;
  }
}
