// The painting panel's window: created in RegisterPlugin as an unparented popup and handed to
// the host as a window client (the host reparents and docks it), its messages translated into
// the model's events, the model's picture drawn with GDI, child controls with the 1.x labels.
// Without windows (the Linux twin) the handle registered is a stand-in that takes the same
// messages through send and runs what was posted through pump, for our hosts' tests.
#pragma once

#include <cstdint>

#include "aviutl2/general_abi.h"

// Creates the panel and registers it with the host, with listeners for the host's events.
void start_painting_panel(general2::HostAppTable* host);
// Destroys the panel at unload.
void stop_painting_panel();

// The messages the panel takes, with the values Windows gives them.
namespace panel_message {
constexpr unsigned SIZE = 0x0005;
constexpr unsigned KEY_DOWN = 0x0100;
constexpr unsigned KEY_UP = 0x0101;
constexpr unsigned COMMAND = 0x0111;
constexpr unsigned MOUSE_MOVE = 0x0200;
constexpr unsigned LEFT_DOWN = 0x0201;
constexpr unsigned LEFT_UP = 0x0202;
constexpr unsigned MIDDLE_DOWN = 0x0207;
constexpr unsigned MIDDLE_UP = 0x0208;
constexpr unsigned WHEEL = 0x020A;       // the pointer in screen pixels (client pixels for the stand-in)
constexpr unsigned MOUSE_LEAVE = 0x02A3;
constexpr unsigned POSTED = 0x8001;      // WM_APP + 1: wparam a panel_post kind
constexpr unsigned QUERY = 0x8002;       // WM_APP + 2: lparam a panel_state* to fill; for our tests
// Key-state flags of the mouse messages' wparam.
constexpr unsigned LEFT_BUTTON = 0x0001;
constexpr unsigned SHIFT_KEY = 0x0004;
constexpr unsigned CONTROL_KEY = 0x0008;
constexpr unsigned MIDDLE_BUTTON = 0x0010;
}  // namespace panel_message

// The child controls' ids (WM_COMMAND's low word). The stand-in takes a check's or a field's
// new value in lparam where a window would read it from the control.
enum panel_control : int {
  CONTROL_RECORD_CORRECTIONS = 101,
  CONTROL_RECORD_COLOURS = 102,
  CONTROL_PEN_SIZE = 103,
  CONTROL_PEN_DURATION = 104,
  CONTROL_UNDO = 111,
  CONTROL_CLEAR_FILL_POINTS = 112,
  CONTROL_CLEAR_EXTINCTION = 113,
  CONTROL_IMPORT_CSV = 114,
  CONTROL_EXPORT_CSV = 115,
  CONTROL_SAVE_TABLE = 116,
  CONTROL_VIEW = 121,
  CONTROL_OPACITY = 122,
  CONTROL_FIT = 123,
  CONTROL_ACTUAL_SIZE = 124,
  CONTROL_MESSAGE = 125,
  CONTROL_STATUS = 126,
};

// The strip of controls above the picture, in client pixels.
constexpr int PANEL_CONTROL_STRIP = 106;

// What QUERY reports.
struct panel_state {
  const unsigned char* bgra = nullptr;  // width x height, rows top down
  int width = 0;
  int height = 0;
  double zoom = 1;
  double origin_x = 0;  // client position of image pixel (0, 0)
  double origin_y = 0;
  const char16_t* message = nullptr;
  int steps = 0;
  bool unsaved_table = false;
  bool has_effect = false;
  int pen_size = 0;
  int passes_run = 0;
  int renders_asked = 0;
  // The pen cursor: how many image pixels it covers and the client rectangle around them.
  int cursor_cells = 0;
  int cursor_left = 0, cursor_top = 0, cursor_right = 0, cursor_bottom = 0;
};

// The stand-in for a window where there are none. Where a window reads the keyboard's state,
// its KEY_DOWN takes Ctrl as bit 8 of lparam; its WHEEL takes the pointer in client pixels.
struct panel_stand_in {
  std::uint32_t tag;  // PANEL_STAND_IN_TAG
  std::intptr_t (*send)(panel_stand_in* window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  // Runs every post queued so far on the calling thread; the number run.
  int (*pump)(panel_stand_in* window);
  void* state;
};
constexpr std::uint32_t PANEL_STAND_IN_TAG = 0x50324D46;  // "FM2P"
