// PNG files of every colour type and bit depth for the reader's tests, written with libpng's
// own writer so that the files are what other programs make.
#pragma once

#include <string>
#include <vector>

struct png_fixture {
  int w = 0;
  int h = 0;
  int colour_type = 2;  // PNG_COLOR_TYPE_*
  int bit_depth = 8;
  bool interlaced = false;
  // Row by row, pixel by pixel, channel by channel: one value per sample (palette indices for
  // colour type 3), packed to bit_depth by the writer.
  std::vector<unsigned> samples;
  std::vector<unsigned char> palette;       // r, g, b per entry
  std::vector<unsigned char> palette_alpha; // tRNS of a palette image
  std::vector<unsigned> transparent_colour; // tRNS of a grey (1 value) or RGB (3 values) image
};

bool write_png_fixture(const std::string& path, const png_fixture& fixture, std::string& error);
