// Reads back the PNG files the built-in writer makes (8-bit RGB, stored deflate blocks, no
// row filters), checking every CRC and the Adler-32 sum: enough to test the writer without
// any decoder library or program.
#pragma once

#include <string>

#include "tools/fenumipo2/image.h"

bool read_stored_png(const std::string& path, rgb_image& image, std::string& error);
