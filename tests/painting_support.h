// A host session with a main window and an owned settings window, for the tests of painting
// on the main window and of colour recording.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "host/host.h"
#include "platform/test_hooks.h"
#include "plugin/callbacks.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"
#include "tests/test_support.h"

constexpr RECT PAINT_MAIN_WINDOW_RECT = {1000, 200, 2600, 1200};
constexpr RECT PAINT_SETTINGS_WINDOW_RECT = {100, 150, 400, 900};

class painting_test : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_test::reset();
    platform_test::set_message_box_echo(false);
    prepare_work_buffers();
    frame_w = 0;
    frame_h = 0;
    std::memset(settings_block, 0, sizeof(settings_block));
    std::memset(table_file_header.area_rect, 0, sizeof(table_file_header.area_rect));
    session = std::make_unique<host_session>(GetFilterTable());
    session->init();  // loads the pen cursors
    main_window = platform_test::create_top_level_window(nullptr, PAINT_MAIN_WINDOW_RECT, "AviUtl");
    session->settings_window =
        platform_test::create_top_level_window(main_window, PAINT_SETTINGS_WINDOW_RECT, "settings");
  }

  static LPARAM position(int x, int y) {
    return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                               static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
  }

  BOOL mouse(WPARAM keys, int x, int y) { return session->send(WM_FILTER_MAIN_MOUSE_MOVE, keys, position(x, y)); }
  BOOL key(WPARAM code) { return session->send(WM_FILTER_MAIN_KEY_DOWN, code, 0); }

  std::string settings_title() const { return platform_test::find_window(session->settings_window)->text; }

  // A frame of w x h processed last, every pixel of colour bytes (c0, c1, c2).
  static void set_last_frame(int w, int h, int c0 = 0, int c1 = 0, int c2 = 0) {
    frame_w = w;
    frame_h = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set_frame_pixel(x, y, c0, c1, c2);
  }

  static void set_frame_pixel(int x, int y, int c0, int c1, int c2) {
    unsigned char* pixel = rgb_frame + static_cast<std::size_t>(y) * RGB_STRIDE + 3 * static_cast<std::size_t>(x);
    pixel[0] = static_cast<unsigned char>(c0);
    pixel[1] = static_cast<unsigned char>(c1);
    pixel[2] = static_cast<unsigned char>(c2);
  }

  // Every entry of color_table that differs from fill, as (index, value).
  static std::vector<std::pair<int, int>> entries_other_than(unsigned char fill) {
    std::vector<std::pair<int, int>> entries;
    for (int i = 0; i < COLOR_TABLE_BYTES; ++i)
      if (color_table[i] != fill) entries.emplace_back(i, color_table[i]);
    return entries;
  }

  static int colour_index(int c0, int c1, int c2) { return c0 << 16 | c1 << 8 | c2; }

  std::unique_ptr<host_session> session;
  HWND main_window = nullptr;
};
