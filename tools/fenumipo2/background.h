// The paper under pictures with transparency: the colour chosen with --background, and the
// compositing of RGBA pixels onto it.
#pragma once

#include <cstddef>
#include <string>

struct rgb_colour {
  unsigned char r = 255;
  unsigned char g = 255;
  unsigned char b = 255;
};

// Line art is drawn on white paper unless told otherwise.
constexpr rgb_colour WHITE_PAPER{255, 255, 255};

// "#RRGGBB", "RRGGBB" or one of the names white, black, grey; false for anything else.
bool parse_background_colour(const std::string& text, rgb_colour& colour);

// pixels RGBA pixels (4 bytes each) onto background, into 3 bytes each; rgb may equal rgba.
void composite_on_background(const unsigned char* rgba, std::size_t pixels, rgb_colour background,
                             unsigned char* rgb);
