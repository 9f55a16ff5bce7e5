// Sends a list of steps straight to the plug-in through the Linux host, as the editor's host
// would, and saves the corrections and the colour table with the filter's buttons. The
// browser tests compare what the page saves with what this makes from the same events.
//
//   host_replay PLUGIN STEPS.json
//
// STEPS.json: {"video": "...", "frames": ["0.png", ...], "steps": [...]} with steps
//   {"frame": N}                          show frame N (a redraw)
//   {"track": [I, V]} / {"check": [I, V]}  a setting, then a redraw
//   {"mouse": "down"|"move"|"up", "x": X, "y": Y, "left": B, "ctrl": B, "zoom": Z}
//   {"key": CODE}                         WM_FILTER_MAIN_KEY_DOWN
//   {"button": ID, "path": P, "answer": "yes"|"no"}   WM_COMMAND; P answers a file dialog
// Every message that returns TRUE is followed by a redraw, as the host does.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "host/host.h"
#include "platform/test_hooks.h"
#include "tools/fenumipo2/png_file.h"

using json = nlohmann::json;

namespace {

host_frame to_host_frame(const rgb_image& image) {
  host_frame frame(image.w, image.h);
  for (int y = 0; y < image.h; ++y)
    for (int x = 0; x < image.w; ++x) frame.set_rgb(x, y, PIXEL{image.at(x, y)[2], image.at(x, y)[1], image.at(x, y)[0]});
  return frame;
}

LPARAM position(int x, int y) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                             static_cast<std::uint16_t>(x));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: host_replay PLUGIN STEPS.json\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  const json plan = json::parse(in);
  std::vector<rgb_image> frames;
  for (const json& name : plan["frames"]) {
    rgb_image image;
    std::string error;
    if (!read_png_file(name.get<std::string>(), image, WHITE_PAPER, error)) {
      std::fprintf(stderr, "%s: %s\n", name.get<std::string>().c_str(), error.c_str());
      return 1;
    }
    frames.push_back(image);
  }

  plugin_module module;
  std::string error;
  if (!load_plugin_module(argv[1], module, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  platform_test::reset();
  platform_test::set_message_box_echo(true);
  int status = 0;
  {
    host_session session(module.table);
    session.file_name = plan.value("video", "clip.avi");
    HWND main_window = platform_test::create_top_level_window(nullptr, RECT{0, 0, 1280, 720}, "AviUtl");
    session.settings_window = platform_test::create_top_level_window(main_window, RECT{0, 0, 320, 480}, "");
    session.filter()->hwnd = session.settings_window;
    session.init();
    session.send(WM_FILTER_INIT, 0, 0);
    host_frame shown;
    auto redraw = [&] {
      shown = to_host_frame(frames[static_cast<std::size_t>(session.current_frame)]);
      session.process(shown);
    };
    redraw();
    for (const json& step : plan["steps"]) {
      if (step.contains("frame")) {
        session.current_frame = step["frame"].get<int>();
        redraw();
      } else if (step.contains("track") || step.contains("check")) {
        const bool is_check = step.contains("check");
        const json& pair = is_check ? step["check"] : step["track"];
        (is_check ? session.check() : session.track())[pair[0].get<int>()] = pair[1].get<int>();
        redraw();
      } else if (step.contains("mouse")) {
        static const std::pair<const char*, UINT> KINDS[] = {{"down", WM_FILTER_MAIN_MOUSE_DOWN},
                                                             {"move", WM_FILTER_MAIN_MOUSE_MOVE},
                                                             {"up", WM_FILTER_MAIN_MOUSE_UP}};
        UINT message = 0;
        for (const auto& [name, id] : KINDS)
          if (step["mouse"] == name) message = id;
        const int x = step["x"], y = step["y"];
        const double zoom = step.value("zoom", 1.0);
        // The image starts 5 pixels right of the main window's left edge, at the screen's left.
        platform_test::set_cursor_position(5 + static_cast<int>(std::lround(x * zoom)),
                                           5 + static_cast<int>(std::lround(y * zoom)));
        const WPARAM flags = (step.value("left", false) ? MK_LBUTTON : 0) | (step.value("ctrl", false) ? MK_CONTROL : 0);
        if (session.send(message, flags, position(x, y))) redraw();
      } else if (step.contains("key")) {
        if (session.send(WM_FILTER_MAIN_KEY_DOWN, step["key"].get<int>(), 0)) redraw();
      } else if (step.contains("button")) {
        const std::string path = step.value("path", "");
        session.load_dialog_answers.assign(1, path);
        session.save_dialog_answers.assign(1, path);
        platform_test::set_message_box_answer(step.value("answer", "") == "yes" ? IDYES : 0);
        if (session.send(WM_COMMAND, step["button"].get<int>(), 0)) redraw();
        platform_test::set_message_box_answer(0);
      } else {
        std::fprintf(stderr, "unknown step %s\n", step.dump().c_str());
        status = 1;
      }
    }
    session.exit();
  }
  unload_plugin_module(module);
  return status;
}
