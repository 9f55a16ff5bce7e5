/*
 * Builds a whole PNG file in memory without compressing it. encode_png puts a filter byte before
 * each row, wraps the rows in a zlib stream of stored blocks and frames the result as chunks. Two
 * checksums are involved: Adler-32 over the raw rows inside the stream, and CRC-32 over each chunk
 * around it.
 */
#include "tools/fenumipo2/png_writer.h"

#include <array>

#include "tools/fenumipo2/paths.h"

namespace {

// Precomputes eight steps of the bitwise CRC for each byte value. For n = 128 seven shifts bring c
// to 1, and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> CRC_TABLE = make_crc_table();

// The largest payload of one stored deflate block.
constexpr std::size_t STORED_BLOCK_LIMIT = 65535;

void put_u32_be(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

// The length counts the body alone, while the CRC covers type and body. type_at is an index
// because the inserts may reallocate out.
void put_chunk(std::vector<unsigned char>& out, const char type[4], const std::vector<unsigned char>& body) {
  put_u32_be(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put_u32_be(out, png_crc32(out.data() + type_at, body.size() + 4));
}

// Each row behind filter type 0 (none), as PNG wants the scanlines.
std::vector<unsigned char> filtered_rows(const rgb_image& image) {
  const std::size_t row_bytes = static_cast<std::size_t>(image.w) * 3;
  std::vector<unsigned char> raw;
  raw.reserve((row_bytes + 1) * static_cast<std::size_t>(image.h));
  for (int y = 0; y < image.h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), image.row(y), image.row(y) + row_bytes);
  }
  return raw;
}

std::vector<unsigned char> zlib_stored(const std::vector<unsigned char>& raw) {
  std::vector<unsigned char> z;
  z.reserve(raw.size() + raw.size() / STORED_BLOCK_LIMIT * 5 + 16);
  z.push_back(0x78);  // deflate, 32 KiB window
  z.push_back(0x01);  // no preset dictionary; header check bits make 0x7801 a multiple of 31
  std::size_t at = 0;
  // Runs once even for empty input, since a deflate stream needs a final block. 70000 bytes give a
  // block of 65535 and a last one of 4465.
  do {
    const std::size_t n = raw.size() - at < STORED_BLOCK_LIMIT ? raw.size() - at : STORED_BLOCK_LIMIT;
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    // The length goes low byte first, then its complement: 4465 (0x1171) is written as 71 11 8E
    // EE. The checksum after the blocks is big-endian instead.
    z.push_back(static_cast<unsigned char>(n));
    z.push_back(static_cast<unsigned char>(n >> 8));
    z.push_back(static_cast<unsigned char>(~n));
    z.push_back(static_cast<unsigned char>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  put_u32_be(z, zlib_adler32(raw.data(), raw.size()));
  return z;
}

}  // namespace

// The final inversion is undone by the one at the start, so passing an earlier result as crc
// continues it over the next piece of data.
std::uint32_t png_crc32(const unsigned char* data, std::size_t size, std::uint32_t crc) {
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = CRC_TABLE[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Keeps the byte sum in a and the sum of its running values in b. The single byte 97 gives a = b =
// 98, so 0x00620062; empty input returns adler unchanged.
std::uint32_t zlib_adler32(const unsigned char* data, std::size_t size, std::uint32_t adler) {
  constexpr std::uint32_t MOD = 65521;
  // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the reduction.
  constexpr std::size_t RUN = 5552;
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
  while (size > 0) {
    const std::size_t n = size < RUN ? size : RUN;
    for (std::size_t i = 0; i < n; ++i) {
      a += data[i];
      b += a;
    }
    a %= MOD;
    b %= MOD;
    data += n;
    size -= n;
  }
  return (b << 16) | a;
}

std::vector<unsigned char> encode_png(const rgb_image& image) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> out(signature, signature + 8);

  std::vector<unsigned char> header;
  put_u32_be(header, static_cast<std::uint32_t>(image.w));
  put_u32_be(header, static_cast<std::uint32_t>(image.h));
  header.push_back(8);  // bits per sample
  header.push_back(2);  // colour type: RGB
  header.push_back(0);  // compression: deflate
  header.push_back(0);  // filter method 0
  header.push_back(0);  // no interlace
  // PNG requires this order: IHDR first, IEND last.
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", zlib_stored(filtered_rows(image)));
  put_chunk(out, "IEND", {});
  return out;
}

bool write_png_file(const std::string& path, const rgb_image& image, std::string& error) {
  return write_file_atomically(path, encode_png(image), error);
}
