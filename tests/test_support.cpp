/*
 * Brings the global work buffers to a known state, translates between byte planes and text
 * pictures, and converts UTF-8 to code page 932. set_plane and plane_text address a plane by the
 * same PLANE_STRIDE, so a picture written by one can be read by the other, with '#' coming back as
 * '1'.
 */
#include "tests/test_support.h"

#include <cstring>

#include "plugin/work_buffers.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/test_hooks.h"
#endif

void prepare_work_buffers() {
  // The buffers stay allocated between tests; later calls only reset their contents.
  if (!work_buffers_ready()) allocate_work_buffers();
  std::memset(rgb_frame, 0, RGB_FRAME_BYTES);
  std::memset(mask_plane, 0, PLANE_BYTES);
  std::memset(fill_plane, 0, PLANE_BYTES);
  std::memset(channel_plane, 0, PLANE_BYTES);
  std::memset(edge_plane, 0, PLANE_BYTES);
  std::memset(edge_work_plane, 0, PLANE_BYTES);
  std::memset(line_plane, 0, PLANE_BYTES);
  std::memset(color_table, 0, COLOR_TABLE_BYTES);
  correction_count = 0;
  dialog_busy = 0;
  // With -1 in both, a result kept from an earlier test is not taken for the current frame.
  cached_frame = -1;
  cached_edge_type = -1;
}

// Writes only the pixels that the text covers and leaves the rest of the plane as it was. Any
// character other than '#' or a digit gives 0.
void set_plane(unsigned char* plane, const std::vector<std::string>& rows) {
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const char c = rows[y][x];
      unsigned char v = 0;
      if (c == '#') v = 1;
      else if (c >= '0' && c <= '9') v = static_cast<unsigned char>(c - '0');
      plane[y * PLANE_STRIDE + x] = v;
    }
  }
}

std::vector<std::string> plane_text(const unsigned char* plane, int w, int h) {
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const unsigned char v = plane[y * PLANE_STRIDE + x];
      // One character per byte keeps the columns aligned, so values above 9 all read as '9'.
      row += v == 0 ? '.' : static_cast<char>('0' + (v > 9 ? 9 : v));
    }
    rows.push_back(row);
  }
  return rows;
}

std::string sjis(const std::string& utf8) {
#ifdef _WIN32
  // Each conversion runs twice, first without a buffer to learn the length and then to fill a
  // string of that size. The lengths are passed explicitly, so no terminator is counted.
  const int wide_len = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wide_len);
  const int len = WideCharToMultiByte(932, 0, wide.data(), wide_len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(932, 0, wide.data(), wide_len, out.data(), len, nullptr, nullptr);
  return out;
#else
  return platform_test::utf8_to_cp932(utf8);
#endif
}
