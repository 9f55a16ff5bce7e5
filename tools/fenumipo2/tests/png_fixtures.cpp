/*
 * Packs a fixture's samples into PNG rows in memory, then has libpng write them. write_png_fixture
 * owns the packed bytes, the row pointers into them and the message buffer, so all three outlive
 * the libpng calls in write_rows. An error inside libpng goes through raise_error, which fills
 * that buffer and jumps back into write_rows.
 */
#include "tools/fenumipo2/tests/png_fixtures.h"

#include <png.h>

#include <cstdio>

namespace {

int channels_of(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

std::vector<unsigned char> packed_rows(const png_fixture& f) {
  const int per_row = f.w * channels_of(f.colour_type);
  // Rounds up because each PNG row starts on a byte boundary: three grey pixels at depth 2 take 6
  // bits, and (6 + 7) / 8 gives 1 byte.
  const std::size_t row_bytes = (static_cast<std::size_t>(per_row) * f.bit_depth + 7) / 8;
  std::vector<unsigned char> rows(row_bytes * f.h, 0);
  for (int y = 0; y < f.h; ++y) {
    unsigned char* row = rows.data() + row_bytes * y;
    for (int i = 0; i < per_row; ++i) {
      const unsigned v = f.samples[static_cast<std::size_t>(y) * per_row + i];
      if (f.bit_depth == 16) {
        row[2 * i] = static_cast<unsigned char>(v >> 8);
        row[2 * i + 1] = static_cast<unsigned char>(v);
      } else if (f.bit_depth == 8) {
        row[i] = static_cast<unsigned char>(v);
      } else {
        // Samples fill a byte from its high bits down: at depth 2 the values 1, 2, 3 are shifted
        // by 6, 4 and 2 and make 0x6C. The OR needs zeroed rows and values that fit in bit_depth,
        // or they would spill into their neighbours.
        const int bit = i * f.bit_depth;
        row[bit / 8] |= static_cast<unsigned char>(v << (8 - f.bit_depth - bit % 8));
      }
    }
  }
  return rows;
}

// libpng does not allow an error handler to return, hence the jump. The 200 must match the message
// buffer in write_png_fixture.
void raise_error(png_structp png, png_const_charp message) {
  std::snprintf(static_cast<char*>(png_get_error_ptr(png)), 200, "%s", message);
  png_longjmp(png, 1);
}

bool write_rows(std::FILE* file, const png_fixture& f, std::vector<png_bytep>& rows, char* message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, raise_error, nullptr);
  png_infop info = png_create_info_struct(png);
  // Reached a second time, with a nonzero value, when raise_error jumps; the caller still closes
  // the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, f.w, f.h, f.bit_depth, f.colour_type,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty())
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(f.palette.data()),
                 static_cast<int>(f.palette.size() / 3));
  if (!f.palette_alpha.empty())
    png_set_tRNS(png, info, f.palette_alpha.data(), static_cast<int>(f.palette_alpha.size()), nullptr);
  if (!f.transparent_colour.empty()) {
    png_color_16 key{};
    if (f.transparent_colour.size() == 1) {
      key.gray = static_cast<png_uint_16>(f.transparent_colour[0]);
    } else {
      key.red = static_cast<png_uint_16>(f.transparent_colour[0]);
      key.green = static_cast<png_uint_16>(f.transparent_colour[1]);
      key.blue = static_cast<png_uint_16>(f.transparent_colour[2]);
    }
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png_fixture(const std::string& path, const png_fixture& fixture, std::string& error) {
  std::vector<unsigned char> data = packed_rows(fixture);
  std::vector<png_bytep> rows;
  // Divides exactly, as packed_rows makes h rows of equal length; h must not be 0.
  const std::size_t row_bytes = data.size() / fixture.h;
  for (int y = 0; y < fixture.h; ++y) rows.push_back(data.data() + row_bytes * y);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": cannot create";
    return false;
  }
  char message[200] = "";
  const bool ok = write_rows(file, fixture, rows, message);
  std::fclose(file);
  if (!ok) error = message;
  return ok;
}
