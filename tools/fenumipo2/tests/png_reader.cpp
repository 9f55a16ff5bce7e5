/*
 * Parses a PNG in three passes: the chunks are walked and their IDAT bodies joined, the stored
 * blocks in that zlib stream are unwrapped into raw rows, and the rows are copied into the image.
 * Each pass stops at the first mismatch with a reason in error. The image is not touched until the
 * checksums and the data size have been accepted.
 */
#include "tools/fenumipo2/tests/png_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/fenumipo2/png_writer.h"

namespace {

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool fail(std::string& error, const std::string& why) {
  error = why;
  return false;
}

}  // namespace

bool read_stored_png(const std::string& path, rgb_image& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return fail(error, "no PNG signature");
  std::vector<unsigned char> z;
  int w = 0, h = 0;
  bool ended = false;
  for (std::size_t at = 8; at < file.size();) {
    if (at + 12 > file.size()) return fail(error, "truncated chunk");
    const std::uint32_t length = be32(&file[at]);
    if (at + 12 + length > file.size()) return fail(error, "truncated chunk body");
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const unsigned char* body = &file[at + 8];
    // The CRC covers the type and the body but not the length field, hence length + 4 bytes from
    // the type onwards.
    if (png_crc32(&file[at + 4], length + 4) != be32(body + length)) return fail(error, "bad CRC in " + type);
    if (type == "IHDR") {
      w = static_cast<int>(be32(body));
      h = static_cast<int>(be32(body + 4));
      if (length != 13 || body[8] != 8 || body[9] != 2 || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return fail(error, "not 8-bit RGB without interlace");
    } else if (type == "IDAT") {
      // The IDAT bodies form one zlib stream, and a deflate block may cross from one chunk into
      // the next, so they are joined before any decoding.
      z.insert(z.end(), body, body + length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended) return fail(error, "no IEND");
  // The first two bytes, read as a big-endian number, must divide by 31: 0x78 0x01 is 30721, or 31
  // * 991.
  if (z.size() < 6 || z[0] != 0x78 || (z[0] * 256 + z[1]) % 31 != 0) return fail(error, "bad zlib header");
  std::vector<unsigned char> raw;
  std::size_t at = 2;
  for (bool last = false; !last;) {
    if (at + 5 > z.size()) return fail(error, "truncated deflate block");
    // Bit 0 marks the last block and bits 1 and 2 give its type, 0 for stored. Stored blocks end
    // on a byte boundary, so every header here starts at bit 0 of a byte.
    if ((z[at] & 6) != 0) return fail(error, "not a stored block");
    last = (z[at] & 1) != 0;
    const unsigned n = z[at + 1] | (z[at + 2] << 8);
    const unsigned complement = z[at + 3] | (z[at + 4] << 8);
    if ((n ^ 0xFFFF) != complement) return fail(error, "stored block length check failed");
    at += 5;
    if (at + n > z.size()) return fail(error, "stored block overruns the data");
    raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(at), z.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  // Exactly the four bytes of the sum must remain; testing that first keeps be32 inside the data.
  if (at + 4 != z.size() || be32(&z[at]) != zlib_adler32(raw.data(), raw.size()))
    return fail(error, "bad Adler-32 sum");
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 3;
  // Each row has a filter byte before its pixels, so an image 2 wide and 3 high needs (6 + 1) * 3
  // = 21 bytes.
  if (raw.size() != (row_bytes + 1) * static_cast<std::size_t>(h)) return fail(error, "wrong amount of image data");
  image.resize(w, h);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = &raw[static_cast<std::size_t>(y) * (row_bytes + 1)];
    if (row[0] != 0) return fail(error, "row filter other than none");
    std::memcpy(image.row(y), row + 1, row_bytes);
  }
  return true;
}
