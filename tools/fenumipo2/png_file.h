// PNG files through libpng: frames in and out, the contact sheet, the editor's views.
#pragma once

#include <string>
#include <vector>

#include "tools/fenumipo2/background.h"
#include "tools/fenumipo2/image.h"

// Reads any PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits, interlaced or not)
// as 8-bit RGB; transparent pixels are composited onto background. Images wider or taller
// than max_side are refused before their pixels are read. False with the reason in error.
bool read_png_file(const std::string& path, rgb_image& image, rgb_colour background, std::string& error,
                   int max_side = MAX_FRAME_SIDE);

// Width and height from a PNG file's header, read with libpng; false with the reason when it
// is not a PNG or does not end with its IEND chunk (a file cut short).
bool read_png_size(const std::string& path, int& w, int& h, std::string& error);

// How hard the encoder works: files that are kept get the default zlib level, frames sent
// to a browser the fastest one.
enum class png_effort { small_file, fast };

// The whole file of an 8-bit RGB image.
std::vector<unsigned char> encode_png(const rgb_image& image, png_effort effort = png_effort::small_file);

// Writes the PNG beside path under a temporary name and renames it into place, so that path
// never holds a partly written file. False with a message in error on failure.
bool write_png_file(const std::string& path, const rgb_image& image, std::string& error);
