// The command line: render, track, edit, settings and demo, with their options.
#pragma once

#include <string>
#include <vector>

#include "tools/fenumipo2/background.h"
#include "tools/fenumipo2/controls.h"
#include "tools/fenumipo2/frame_source.h"

enum class command_kind { help, render, settings, demo, edit, track };

struct command_line {
  command_kind command = command_kind::help;
  bool help = false;  // --help after a command
  std::string input;
  std::string output;
  std::string corrections;
  std::string colour_table;
  frame_range frames;
  std::vector<control_setting> controls;  // in the order given; later ones win
  std::string plugin;
  std::string ffmpeg;
  std::string fps;  // "" for the input's own rate
  rgb_colour background = WHITE_PAPER;  // under transparent pixels of the input
  bool quiet = false;
  // The filter interface: 1 (AviUtl 1.x, FenuMipo2.so), 2 (AviUtl2, FenuMipo2-aviutl2.so) or
  // 0: 1 unless the input is larger than 2048 in either direction.
  int api = 0;
  // render: how far the fills grow into their lines (0 off, up to 3); the AviUtl2 filter's
  // setting alone, so above 0 it renders with that filter.
  int grow_fills = 0;
  // render: how the lines are found (0 the edge map, 1 and 2 lightness and colour with hysteresis);
  // the AviUtl2 filter's setting alone, so above 0 it renders with that filter.
  int line_detection = 0;
  int port = 0;             // edit: 0 for any free port
  bool open_browser = true;  // edit: open the page with xdg-open
};

// Throws a usage error (exit status 2) with a one-line message.
command_line parse_command_line(const std::vector<std::string>& args);

// Help for one command, or the overview.
std::string help_text(command_kind command);
