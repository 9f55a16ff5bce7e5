// A small PNG encoder that needs no compression library: the image data goes into stored
// (uncompressed) deflate blocks. Files are large but every PNG reader accepts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fenumipo2/image.h"

std::uint32_t png_crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t zlib_adler32(const unsigned char* data, std::size_t size, std::uint32_t adler = 1);

// The whole file: signature, IHDR (8-bit RGB), IDAT, IEND.
std::vector<unsigned char> encode_png(const rgb_image& image);

// Writes the PNG beside path under a temporary name and renames it into place, so that path
// never holds a partly written file. False with a message in error on failure.
bool write_png_file(const std::string& path, const rgb_image& image, std::string& error);
