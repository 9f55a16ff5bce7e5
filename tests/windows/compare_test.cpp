// Compares what the 64-bit Windows build did under Wine (the Windows test host's folder) with
// what this build does: the shared session run through FenuMipo2.so with our stand-ins must
// give the same frames, files and log, and our LineDDA must visit the pixels Wine's does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/test_hooks.h"
#include "tests/windows/session_script.h"

namespace {

class native_platform : public session_platform {
 public:
  native_platform(HWND main, HWND settings) : main_(main), settings_(settings) {}
  RECT main_window_rect() override { return platform_test::find_window(main_)->rect; }
  void set_pointer(int x, int y) override { platform_test::set_cursor_position(x, y); }
  void reset_cursor() override { SetCursor(nullptr); }
  int cursor_id() override { return platform_test::cursor_resource_id(GetCursor()); }
  std::string settings_title() override { return platform_test::find_window(settings_)->text; }
  void set_yes_no_answer(int answer) override { platform_test::set_message_box_answer(answer); }
  std::vector<std::string> take_message_boxes() override {
    std::vector<std::string> lines;
    const auto& boxes = platform_test::message_boxes();
    for (; seen_ < boxes.size(); ++seen_) {
      const auto& b = boxes[seen_];
      // The low four bits of the type are the button set and the next four the icon: MB_YESNO with
      // a question icon is 0x24, which gives 4 (yes/no) and 0x20 (icon).
      lines.push_back(session_message_box_line(b.caption, b.text, (b.type & 0xF) == MB_YESNO, (b.type & 0xF0) != 0,
                                               b.owner == settings_));
    }
    return lines;
  }

 private:
  HWND main_;
  HWND settings_;
  std::size_t seen_ = 0;
};

// False means the file could not be opened, and leaves bytes as they were; an empty file succeeds
// with empty bytes.
bool read_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A final newline adds no empty line, and a carriage return stays in its line, so it counts as a
// difference.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Where two files first differ, said in the terms of the file's kind.
std::string first_difference(const std::string& name, const std::string& windows, const std::string& native) {
  std::size_t at = 0;
  while (at < windows.size() && at < native.size() && windows[at] == native[at]) ++at;
  std::ostringstream why;
  why << name << ": " << windows.size() << " bytes from Windows, " << native.size() << " from Linux; first difference at byte "
      << at;
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".yc") == 0) {
    const std::size_t pixel = at / sizeof(PIXEL_YC);
    // Frames are written with their row padding, so the pitch divides, not the width; an x at or
    // beyond the width means the padding was changed.
    const std::size_t pitch = name.compare(0, 4, "odd_") == 0 ? SESSION_ODD_FRAME_PITCH : SESSION_FRAME_PITCH;
    why << " = pixel (" << pixel % pitch << ", " << pixel / pitch << ")";
  } else if (name == "session.log" || name.find(".csv") != std::string::npos) {
    const auto w = lines_of(windows);
    const auto n = lines_of(native);
    // Runs to the end of the longer text, so that a missing line shows as "(none)".
    for (std::size_t i = 0; i < w.size() || i < n.size(); ++i) {
      const std::string wl = i < w.size() ? w[i] : "(none)";
      const std::string nl = i < n.size() ? n[i] : "(none)";
      if (wl != nl) {
        why << "\n  line " << i + 1 << " Windows: " << platform_test::cp932_to_utf8(wl)
            << "\n  line " << i + 1 << " Linux:   " << platform_test::cp932_to_utf8(nl);
        break;
      }
    }
  }
  return why.str();
}

TEST(WindowsBuild, SharedSessionGivesTheSameFramesFilesAndLogAsTheNativeBuild) {
  const std::vector<std::string> windows_files = session_manifest(FM2_WINDOWS_SESSION_DIR, '/');
  if (windows_files.empty())
    GTEST_SKIP() << "no session folder from the Windows build in " FM2_WINDOWS_SESSION_DIR
                    " (the test wine_session writes it)";

  platform_test::reset();
  platform_test::set_message_box_echo(false);
  HWND main = platform_test::create_top_level_window(nullptr, RECT{40, 30, 840, 630}, "main");
  HWND settings = platform_test::create_top_level_window(main, RECT{860, 30, 1190, 550}, "settings");
  plugin_module module;
  std::string error;
  ASSERT_TRUE(load_plugin_module(FM2_PLUGIN_PATH, module, error)) << error;
  {
    // The inner scope ends the session before the module is unloaded, because the session works on
    // the module's filter table.
    host_session session(module.table, static_cast<HINSTANCE>(module.handle));
    session.settings_window = settings;
    session.filter()->hwnd = settings;
    native_platform platform(main, settings);
    run_shared_session(session, platform, FM2_NATIVE_SESSION_DIR, '/');
  }
  unload_plugin_module(module);
  platform_test::reset();

  const std::vector<std::string> native_files = session_manifest(FM2_NATIVE_SESSION_DIR, '/');
  // The order counts too. This is also the only check that notices an extra native file, since the
  // loop below follows the Windows names.
  EXPECT_EQ(windows_files, native_files);
  for (const auto& name : windows_files) {
    std::string windows;
    std::string native;
    ASSERT_TRUE(read_file(std::string(FM2_WINDOWS_SESSION_DIR) + "/" + name, windows)) << name;
    if (!read_file(std::string(FM2_NATIVE_SESSION_DIR) + "/" + name, native)) {
      ADD_FAILURE() << name << " was not written by the Linux build";
      continue;
    }
    // Comparing with == inside EXPECT_TRUE keeps raw frame bytes out of the failure text; the
    // explanation is built only on failure.
    EXPECT_TRUE(windows == native) << first_difference(name, windows, native);
  }
}

TEST(WindowsBuild, WineLineDdaVisitsTheSamePixelsAsOurStandIn) {
  std::string windows;
  if (!read_file(std::string(FM2_WINDOWS_SESSION_DIR) + "/linedda.txt", windows))
    GTEST_SKIP() << "no linedda.txt from the Windows build in " FM2_WINDOWS_SESSION_DIR
                    " (the test wine_linedda writes it)";
  const auto wine_chords = lines_of(windows);
  const auto our_chords = lines_of(line_dda_chords_text());
  // Two origins times 9 x 9 offsets from -4 to 4 give 162 lines. Both counts must hold before the
  // loop indexes the two lists together.
  ASSERT_EQ(wine_chords.size(), 2 * 81u);
  ASSERT_EQ(our_chords.size(), 2 * 81u);
  for (std::size_t i = 0; i < wine_chords.size(); ++i) EXPECT_EQ(our_chords[i], wine_chords[i]);
}

}  // namespace
