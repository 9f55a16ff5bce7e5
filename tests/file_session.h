// A host session with the plug-in's callbacks, a settings window, and a temporary directory
// of its own for the files a test writes. Header-only: the test binary takes *_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/test_hooks.h"
#include "plugin/callbacks.h"
#include "plugin/work_buffers.h"

inline std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// The names in a directory, sorted.
inline std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// wparam of a WM_COMMAND from control id with a notification code.
inline WPARAM command_wparam(int id, int code) {
  return static_cast<WPARAM>((static_cast<unsigned>(code) << 16) | static_cast<unsigned>(id));
}

class file_session_test : public ::testing::Test {
 protected:
  file_session_test() : session(GetFilterTable(), reinterpret_cast<HINSTANCE>(std::uintptr_t{0x4000})) {}

  void SetUp() override {
    platform_test::reset();
    platform_test::set_message_box_echo(false);
    ASSERT_TRUE(session.init());
    ASSERT_TRUE(work_buffers_ready());
    dialog_busy = 0;
    settings = platform_test::create_top_level_window(nullptr, RECT{0, 0, 320, 480}, "");
    session.settings_window = settings;
    session.filter()->hwnd = settings;
    std::string pattern = (std::filesystem::temp_directory_path() / "fm2_files_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    session.file_name = path("clip.avi");
  }

  void TearDown() override {
    session.exit();
    dialog_busy = 0;
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // A path inside the test's directory.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

  FILTER* fp() { return session.filter(); }
  void* editp() { return &session; }

  // The settings window's title.
  std::string title() const {
    const platform_test::window_info* window = platform_test::find_window(settings);
    return window != nullptr ? window->text : std::string();
  }

  host_session session;
  HWND settings = nullptr;

 private:
  std::string dir_;
};
