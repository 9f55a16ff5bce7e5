/*
 * Decodes PNG files into 8-bit RGB images, measures them without decoding pixels, and encodes
 * images into PNG bytes in memory. The public functions own the FILE and the vectors and lend them
 * to helpers that make the libpng calls. A libpng error goes to raise_png_error, which stores the
 * message in the caller's png_error_text and jumps back to the helper's setjmp; the helper frees
 * its structs and returns false. The public function turns that into an error string or, when
 * encoding, an exception.
 */
#include "tools/fenumipo2/png_file.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/fenumipo2/paths.h"

// libpng reports errors with longjmp: every function below that calls setjmp keeps only
// trivially destructible locals, and owns nothing that a jump past it would leak.

namespace {

struct png_error_text {
  char text[256] = "";
};

// libpng requires an error handler that does not return, hence the jump. The message is copied
// first, cut to 255 characters, into the png_error_text given at creation; it belongs to the
// caller and so outlives the jump.
[[noreturn]] void raise_png_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<png_error_text*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof(error->text), "%s", message);
  png_longjmp(png, 1);
}

void ignore_png_warning(png_structp, png_const_charp) {}

// Reads the header, sets the transforms that make every pixel 8-bit RGBA, and then the rows
// into rgba (sized here). Returns false after a libpng error.
bool decode_rgba(std::FILE* file, std::vector<unsigned char>& rgba, std::vector<png_bytep>& rows, int& w, int& h,
                 int max_side, png_error_text& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, raise_png_error, ignore_png_warning);
  if (png == nullptr) {
    std::snprintf(error.text, sizeof(error.text), "out of memory");
    return false;
  }
  // Created before setjmp, because a local changed between setjmp and longjmp is indeterminate
  // afterwards and the cleanup below needs this pointer.
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // A null info is reported only here because raise_png_error needs the jump target set above.
  if (info == nullptr) png_error(png, "out of memory");
  // Makes png_read_info fail on a larger header, which bounds the allocations below and lets both
  // sides fit an int.
  png_set_user_limits(png, static_cast<png_uint_32>(max_side), static_cast<png_uint_32>(max_side));
  png_init_io(png, file);
  png_read_info(png, info);
  w = static_cast<int>(png_get_image_width(png, info));
  h = static_cast<int>(png_get_image_height(png, info));
  png_set_expand(png);    // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(png);  // 16 bits to 8, rounded
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Brings info up to date with the transforms; before this call png_get_rowbytes gives the file's
  // own row size. An 8-bit palette image 3 pixels wide has 3 bytes a row before it and 12 after.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * 4) png_error(png, "unexpected row layout");
  rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  rows.resize(static_cast<std::size_t>(h));
  // The row pointers are taken after rgba has its final size, since a later resize could move the
  // pixels.
  for (int y = 0; y < h; ++y) rows[static_cast<std::size_t>(y)] = rgba.data() + static_cast<std::size_t>(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool decode_header(std::FILE* file, int& w, int& h, png_error_text& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, raise_png_error, ignore_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (info == nullptr) png_error(png, "out of memory");
  png_init_io(png, file);
  png_read_info(png, info);
  w = static_cast<int>(png_get_image_width(png, info));
  h = static_cast<int>(png_get_image_height(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A sequence's files are checked before any is rendered: one cut short is found here.
bool ends_with_iend(std::FILE* file) {
  static const unsigned char end_chunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  unsigned char tail[12] = {};
  // A file shorter than 12 bytes fails the seek and counts as cut short.
  const bool ok = std::fseek(file, -12, SEEK_END) == 0 && std::fread(tail, 1, sizeof(tail), file) == sizeof(tail);
  // decode_header reads from the current position and must start at the signature.
  std::rewind(file);
  return ok && std::memcmp(tail, end_chunk, sizeof(tail)) == 0;
}

void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given to libpng in place of a null pointer, for which it would install its stdio flush and treat
// the vector as a FILE.
void flush_nothing(png_structp) {}

bool encode_rows(const std::vector<png_bytep>& rows, int w, int h, png_effort effort, std::vector<unsigned char>& out,
                 png_error_text& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, raise_png_error, ignore_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (info == nullptr) png_error(png, "out of memory");
  png_set_write_fn(png, &out, append_to_vector, flush_nothing);
  // libpng rejects a zero width or height here, so encode_png throws for an empty image.
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A single fixed filter saves libpng from comparing several on each row; with small_file both
  // settings stay at the library's defaults.
  if (effort == png_effort::fast) {
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  }
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool read_png_file(const std::string& path, rgb_image& image, rgb_colour background, std::string& error,
                   int max_side) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> rgba;
  std::vector<png_bytep> rows;
  png_error_text failure;
  int w = 0, h = 0;
  const bool ok = decode_rgba(file, rgba, rows, w, h, max_side, failure);
  std::fclose(file);
  if (!ok) {
    error = std::string("not a readable PNG image (") + failure.text + ")";
    return false;
  }
  // Reached only after a full decode, so a failed read leaves image as it was.
  image.resize(w, h);
  composite_on_background(rgba.data(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background,
                          image.rgb.data());
  return true;
}

bool read_png_size(const std::string& path, int& w, int& h, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[8] = {};
  const bool is_png = std::fread(head, 1, sizeof(head), file) == sizeof(head) && std::memcmp(head, signature, 8) == 0;
  std::rewind(file);
  // Each check runs only if the one before it passed, and the messages below follow the same
  // order, so the first failure is the one reported.
  const bool complete = is_png && ends_with_iend(file);
  png_error_text failure;
  const bool ok = complete && decode_header(file, w, h, failure);
  std::fclose(file);
  if (!is_png)
    error = "not a PNG image";
  else if (!complete)
    error = "the PNG image is cut short (it does not end with IEND)";
  else if (!ok)
    error = std::string("not a readable PNG image (") + failure.text + ")";
  return ok;
}

std::vector<unsigned char> encode_png(const rgb_image& image, png_effort effort) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.h));
  for (int y = 0; y < image.h; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.row(y));
  std::vector<unsigned char> out;
  // A starting guess that spares early reallocations: a byte_count() of 921600 reserves 231424
  // bytes, and out still grows when the data needs more.
  out.reserve(image.byte_count() / 4 + 1024);
  png_error_text failure;
  if (!encode_rows(rows, image.w, image.h, effort, out, failure))
    throw std::runtime_error(std::string("cannot encode a PNG image: ") + failure.text);
  return out;
}

// Encoding finishes before the file is touched. Its failure leaves as an exception from
// encode_png, while a failed write returns false.
bool write_png_file(const std::string& path, const rgb_image& image, std::string& error) {
  return write_file_atomically(path, encode_png(image), error);
}
