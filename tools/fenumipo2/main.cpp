// fenumipo2: the FenuMipo2 filter on the command line.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/fenumipo2/command_line.h"
#include "tools/fenumipo2/demo.h"
#include "tools/fenumipo2/edit.h"
#include "tools/fenumipo2/interrupt.h"
#include "tools/fenumipo2/plugin_runner.h"
#include "tools/fenumipo2/render.h"
#include "tools/fenumipo2/tool_error.h"
#include "tools/fenumipo2/track.h"

namespace {

int settings_command(const command_line& cl) {
  // Constructing the runner loads the module, which is enough to read its table; start() is not
  // called, so no video and no settings window are needed.
  plugin_runner plugin(choose_plugin_path(cl.plugin));
  print_settings(plugin.table(), stdout);
  return EXIT_OK;
}

int run(const std::vector<std::string>& args) {
  const command_line cl = parse_command_line(args);
  if (cl.command == command_kind::help || cl.help) {
    // Help that was asked for goes to stdout with EXIT_OK; with no arguments at all, the same text
    // goes to stderr and the status is EXIT_USAGE.
    std::fputs(help_text(cl.command).c_str(), args.empty() ? stderr : stdout);
    return args.empty() ? EXIT_USAGE : EXIT_OK;
  }
  switch (cl.command) {
    case command_kind::render:
      return render_command(cl);
    case command_kind::settings:
      return settings_command(cl);
    case command_kind::demo:
      return demo_command(cl);
    case command_kind::edit:
      return edit_command(cl);
    case command_kind::track:
      return track_command(cl);
    // Help has already returned above, so this case is not reached.
    case command_kind::help:
      break;
  }
  return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
  install_interrupt_handler();
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tool_error& e) {
    // Buffered stdout goes out first, so that the message follows what was already printed when
    // both streams end up in one place.
    std::fflush(stdout);
    std::fprintf(stderr, "fenumipo2: %s\n", e.what());
    return e.status;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "fenumipo2: %s\n", e.what());
    return EXIT_FAILURE_STATUS;
  }
}
