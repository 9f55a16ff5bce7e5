/*
 * Checks the pen cursor pictures in two forms: the pixel grid that make_pen_cursor_picture
 * returns, and the CUR file bytes that encode_cur_file makes from it. Expected values come from a
 * fixed table, from rules applied to PEN_FOOTPRINTS and from small pictures written as text. The
 * last test decodes the file's two masks again and compares them with the grid, so it detects
 * encoding errors but relies on the other tests for the drawing itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/cursor_pictures.h"

namespace {

// Rows of the picture within its outer size: '.' transparent, 'W' white, 'B' black.
std::vector<std::string> picture_text(const pen_cursor_picture& picture) {
  std::vector<std::string> rows;
  for (int row = 0; row < picture.height; ++row) {
    std::string text;
    for (int column = 0; column < picture.width; ++column) {
      const cursor_pixel p = picture.pixels[row][column];
      text += p == cursor_pixel::white ? 'W' : (p == cursor_pixel::black ? 'B' : '.');
    }
    rows.push_back(text);
  }
  return rows;
}

// Coordinates off the grid count as not white, so callers can ask for the neighbours of border
// pixels. The bounds come first in the condition to keep the array access in range.
bool is_white(const pen_cursor_picture& picture, int row, int column) {
  return row >= 0 && column >= 0 && row < PEN_CURSOR_SIZE && column < PEN_CURSOR_SIZE &&
         picture.pixels[row][column] == cursor_pixel::white;
}

TEST(PenCursorPictures, SizesAndHotspotsOfTheTenCursors) {
  struct cursor_case {
    int pen_size, scale, id, size, hotspot;
  };
  // The id is 50000 + 10 * pen size + scale. The size is the footprint width times the scale plus
  // an outline pixel on both sides: pen 4 at scale 2 gives 5 * 2 + 2 = 12. The hotspot lies one
  // outline pixel plus the scaled left extent from the edge, here 1 + 2 * 2 = 5.
  const cursor_case cases[] = {{1, 1, 50011, 3, 1}, {1, 2, 50012, 4, 1},  {2, 1, 50021, 4, 1},
                               {2, 2, 50022, 6, 1}, {3, 1, 50031, 5, 2},  {3, 2, 50032, 8, 3},
                               {4, 1, 50041, 7, 3}, {4, 2, 50042, 12, 5}, {5, 1, 50051, 9, 4},
                               {5, 2, 50052, 16, 7}};
  for (const cursor_case& c : cases) {
    SCOPED_TRACE(c.id);
    const pen_cursor_picture picture = make_pen_cursor_picture(c.pen_size, c.scale);
    EXPECT_EQ(picture.resource_id, c.id);
    EXPECT_EQ(picture.width, c.size);
    EXPECT_EQ(picture.height, c.size);
    EXPECT_EQ(picture.hotspot_x, c.hotspot);
    EXPECT_EQ(picture.hotspot_y, c.hotspot);
  }
}

TEST(PenCursorPictures, WhiteIsTheFootprintAtTheScaleFromTheHotspot) {
  for (int pen_size = 1; pen_size <= 5; ++pen_size)
    for (int scale = 1; scale <= 2; ++scale) {
      SCOPED_TRACE(pen_cursor_id(pen_size, scale));
      const pen_cursor_picture picture = make_pen_cursor_picture(pen_size, scale);
      const pen_footprint& footprint = PEN_FOOTPRINTS[pen_size];
      int expected_white = 0;
      // Each footprint offset becomes a block of scale by scale pixels that begins at hotspot +
      // offset * scale and grows right and down.
      for (int i = 0; i < footprint.count; ++i)
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx) {
            EXPECT_TRUE(is_white(picture, picture.hotspot_y + footprint.offsets[i].dy * scale + sy,
                                 picture.hotspot_x + footprint.offsets[i].dx * scale + sx));
            ++expected_white;
          }
      int white = 0;
      bool row_0_used = false, column_0_used = false;
      // The scan covers the whole grid, not just the picture's width and height, so stray pixels
      // outside the outer size are found too. The white total then rules out white beyond the
      // footprint.
      for (int row = 0; row < PEN_CURSOR_SIZE; ++row)
        for (int column = 0; column < PEN_CURSOR_SIZE; ++column) {
          const cursor_pixel p = picture.pixels[row][column];
          if (p == cursor_pixel::white) ++white;
          if (p != cursor_pixel::transparent && row == 0) row_0_used = true;
          if (p != cursor_pixel::transparent && column == 0) column_0_used = true;
          // Black exactly where a non-white pixel touches white on a side.
          const bool touches = is_white(picture, row - 1, column) || is_white(picture, row + 1, column) ||
                               is_white(picture, row, column - 1) || is_white(picture, row, column + 1);
          if (p != cursor_pixel::white) {
            EXPECT_EQ(p == cursor_pixel::black, touches) << row << "," << column;
          }
        }
      EXPECT_EQ(white, expected_white);
      // The outline has to reach the top row and the left column, so the picture sits flush in the
      // corner of the grid.
      EXPECT_TRUE(row_0_used);
      EXPECT_TRUE(column_0_used);
    }
}

TEST(PenCursorPictures, OutlineIgnoresCornerContact) {
  EXPECT_EQ(picture_text(make_pen_cursor_picture(1, 1)), (std::vector<std::string>{".B.", "BWB", ".B."}));
  EXPECT_EQ(picture_text(make_pen_cursor_picture(4, 1)),
            (std::vector<std::string>{"..BBB..", ".BWWWB.", "BWWWWWB", "BWWWWWB", "BWWWWWB", ".BWWWB.", "..BBB.."}));
  EXPECT_EQ(picture_text(make_pen_cursor_picture(2, 2)),
            (std::vector<std::string>{".BBBB.", "BWWWWB", "BWWWWB", "BWWWWB", "BWWWWB", ".BBBB."}));
}

TEST(PenCursorPictures, PenOneAtScaleTwoIsPenTwoAtScaleOne) {
  const pen_cursor_picture a = make_pen_cursor_picture(1, 2);
  const pen_cursor_picture b = make_pen_cursor_picture(2, 1);
  EXPECT_EQ(picture_text(a), picture_text(b));
  EXPECT_EQ(a.hotspot_x, b.hotspot_x);
  EXPECT_EQ(a.hotspot_y, b.hotspot_y);
  // One pixel doubled is the 2 by 2 block of pen 2. The files match although the resource ids are
  // 50012 and 50021, so the id is not part of the encoded bytes.
  EXPECT_EQ(encode_cur_file(a), encode_cur_file(b));
}

std::uint32_t read16(const std::vector<unsigned char>& bytes, std::size_t at) {
  // CUR files store numbers low byte first. at() throws on a file that is too short instead of
  // reading past its end.
  return static_cast<std::uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
std::uint32_t read32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

TEST(PenCursorPictures, CurFileIsOneMonochrome32x32CursorWithItsHotspot) {
  for (int pen_size = 1; pen_size <= 5; ++pen_size)
    for (int scale = 1; scale <= 2; ++scale) {
      SCOPED_TRACE(pen_cursor_id(pen_size, scale));
      const pen_cursor_picture picture = make_pen_cursor_picture(pen_size, scale);
      const std::vector<unsigned char> file = encode_cur_file(picture);
      // 6 bytes of header and 16 of directory entry make 22, then come 40 of bitmap header, 8 of
      // palette and two masks of 32 * 4 bytes: 22 + 48 + 256 = 326.
      ASSERT_EQ(file.size(), 326u);
      EXPECT_EQ(read16(file, 0), 0u);  // reserved
      EXPECT_EQ(read16(file, 2), 2u);  // cursor
      EXPECT_EQ(read16(file, 4), 1u);  // one image
      EXPECT_EQ(file[6], 32);
      EXPECT_EQ(file[7], 32);
      EXPECT_EQ(read16(file, 10), static_cast<std::uint32_t>(picture.hotspot_x));
      EXPECT_EQ(read16(file, 12), static_cast<std::uint32_t>(picture.hotspot_y));
      const std::uint32_t image_bytes = read32(file, 14);
      const std::uint32_t image = read32(file, 18);
      ASSERT_EQ(image, 22u);
      ASSERT_EQ(image + image_bytes, file.size());

      EXPECT_EQ(read32(file, image), 40u);       // BITMAPINFOHEADER
      EXPECT_EQ(read32(file, image + 4), 32u);   // width
      EXPECT_EQ(read32(file, image + 8), 64u);   // XOR and AND masks stacked
      EXPECT_EQ(read16(file, image + 12), 1u);   // planes
      EXPECT_EQ(read16(file, image + 14), 1u);   // bits per pixel
      EXPECT_EQ(read32(file, image + 16), 0u);   // uncompressed
      const std::size_t palette = image + 40;
      EXPECT_EQ(read32(file, palette), 0x000000u);
      EXPECT_EQ(read32(file, palette + 4), 0xFFFFFFu);
      const std::size_t xor_mask = palette + 8;
      const std::size_t and_mask = xor_mask + 128;
      for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 32; ++column) {
          // Mask rows are stored bottom up with 4 bytes each, and the highest bit is the leftmost
          // pixel. Row 0, column 9 is byte 31 * 4 + 1 = 125, bit 0x40.
          const std::size_t byte = static_cast<std::size_t>(31 - row) * 4 + column / 8;
          const int bit = 0x80 >> (column % 8);
          const bool xor_bit = (file[xor_mask + byte] & bit) != 0;
          const bool and_bit = (file[and_mask + byte] & bit) != 0;
          ASSERT_FALSE(and_bit && xor_bit) << "no pixel inverts the screen: " << row << "," << column;
          // A set AND bit keeps the screen pixel. With it clear, the XOR bit picks the palette
          // entry, 1 for white and 0 for black.
          const cursor_pixel decoded =
              and_bit ? cursor_pixel::transparent : (xor_bit ? cursor_pixel::white : cursor_pixel::black);
          ASSERT_EQ(decoded, picture.pixels[row][column]) << row << "," << column;
        }
    }
}

}  // namespace
