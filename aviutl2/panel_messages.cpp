/*
 * Window messages and control ids become calls on the panel here, through translate and
 * run_command, and a query message has fill_state copy the panel's readable state out. Host events
 * take a separate path: listen_to_host stores the panel and registers one callback, which looks
 * the panel up under event_lock at each event. stop_listening clears that pointer and has to run
 * before the panel is destroyed.
 */
#include "aviutl2/panel_messages.h"

#include <vector>

#include "aviutl2/instance_lock.h"

namespace {

panel_modifiers modifiers_of(std::uintptr_t wparam) {
  panel_modifiers mods;
  mods.control = (wparam & panel_message::CONTROL_KEY) != 0;
  mods.shift = (wparam & panel_message::SHIFT_KEY) != 0;
  return mods;
}

// The host's events reach the panel through here, so that one coming late (while the module
// unloads) finds no panel rather than a freed one.
instance_lock event_lock;
painting_panel* event_target = nullptr;

void on_host_event(void*) {
  // Held through the call, so stop_listening waits for an event in progress; the panel's handler
  // only posts, which keeps the wait short.
  instance_guard guard(event_lock);
  if (event_target != nullptr) painting_panel::on_host_event(event_target);
}

}  // namespace

// The 16-bit cast keeps the sign: a low word of 0xFFFB, a pointer left of the client area, gives
// -5 and not 65531.
int signed_low(std::intptr_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }
int signed_high(std::intptr_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>((v >> 16) & 0xFFFF)); }

// The picture and message pointers are borrowed from the panel and hold only until it next changes
// them.
void fill_state(const painting_panel& panel, panel_state& state) {
  state.bgra = panel.picture();
  state.width = panel.picture_width();
  state.height = panel.picture_height();
  state.zoom = panel.zoom();
  state.origin_x = panel.origin_x();
  state.origin_y = panel.origin_y();
  state.message = panel.message().c_str();
  state.steps = panel.step_count();
  state.unsaved_table = panel.colour_table_unsaved();
  state.has_effect = panel.has_effect();
  state.pen_size = panel.settings().pen_size;
  state.passes_run = panel.passes_run();
  state.renders_asked = panel.renders_asked();
  const std::vector<panel_rect> cells = panel.pen_cursor_cells();
  state.cursor_cells = static_cast<int>(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const panel_rect& c = cells[i];
    // The first cell sets the edges and later ones widen them: cells spanning 10 to 14 and 14 to
    // 18 across give 10 to 18. With no cells the edges keep what the caller had, so cursor_cells
    // must be checked first.
    state.cursor_left = i == 0 || c.left < state.cursor_left ? c.left : state.cursor_left;
    state.cursor_top = i == 0 || c.top < state.cursor_top ? c.top : state.cursor_top;
    state.cursor_right = i == 0 || c.right > state.cursor_right ? c.right : state.cursor_right;
    state.cursor_bottom = i == 0 || c.bottom > state.cursor_bottom ? c.bottom : state.cursor_bottom;
  }
}

void run_command(painting_panel& panel, int id, int value, const std::u16string& path) {
  switch (id) {
    case CONTROL_RECORD_CORRECTIONS: panel.set_record_corrections(value != 0); break;
    case CONTROL_RECORD_COLOURS: panel.set_record_colours(value != 0); break;
    case CONTROL_PEN_SIZE: panel.set_pen_size(value); break;
    case CONTROL_PEN_DURATION: panel.set_pen_duration(value); break;
    case CONTROL_UNDO: panel.undo_stroke(); break;
    case CONTROL_CLEAR_FILL_POINTS: panel.clear_fill_points(); break;
    case CONTROL_CLEAR_EXTINCTION: panel.clear_extinction(); break;
    case CONTROL_IMPORT_CSV: if (!path.empty()) panel.import_csv(path); break;
    case CONTROL_EXPORT_CSV: if (!path.empty()) panel.export_csv(path); break;
    case CONTROL_SAVE_TABLE: panel.save_colour_table(); break;
    // Values outside 0 to 2 fall back to the result view, so the cast always yields a named view.
    case CONTROL_VIEW: panel.set_view(static_cast<panel_view>(value < 0 || value > 2 ? 0 : value)); break;
    case CONTROL_OPACITY: panel.set_opacity(value); break;
    case CONTROL_FIT: panel.fit(); break;
    case CONTROL_ACTUAL_SIZE: panel.actual_size(); break;
    default: break;
  }
}

bool translate(painting_panel& panel, unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  namespace m = panel_message;
  const int x = signed_low(lparam);
  const int y = signed_high(lparam);
  switch (message) {
    case m::SIZE:
      // Sizes are read unsigned, unlike pointer positions. The control strip lies on top, so it
      // both lowers the area's start and comes off its height.
      panel.set_view_area(0, PANEL_CONTROL_STRIP, static_cast<int>(lparam & 0xFFFF),
                          static_cast<int>((lparam >> 16) & 0xFFFF) - PANEL_CONTROL_STRIP);
      return true;
    case m::LEFT_DOWN: panel.left_down(x, y, modifiers_of(wparam)); return true;
    case m::LEFT_UP: panel.left_up(x, y, modifiers_of(wparam)); return true;
    case m::MIDDLE_DOWN: panel.middle_down(x, y); return true;
    case m::MIDDLE_UP: panel.middle_up(x, y); return true;
    case m::MOUSE_MOVE:
      panel.pointer_move(x, y, (wparam & m::LEFT_BUTTON) != 0, (wparam & m::MIDDLE_BUTTON) != 0, modifiers_of(wparam));
      return true;
    case m::MOUSE_LEAVE: panel.pointer_leave(); return true;
    case m::POSTED: panel.run_post(static_cast<int>(wparam)); return true;
    case m::QUERY:
      // For this message lparam is the address of the caller's panel_state, not a position; zero
      // counts as handled and fills nothing.
      if (lparam != 0) fill_state(panel, *reinterpret_cast<panel_state*>(lparam));
      return true;
    default: return false;
  }
}

void listen_to_host(general2::HostAppTable* host, painting_panel* panel) {
  {
    // The lock is released before registering, so an event raised during registration can take it
    // and already finds the panel.
    instance_guard guard(event_lock);
    event_target = panel;
  }
  if (host->register_event_listener == nullptr) return;
  for (int type : {general2::EVENT_OBJECT_DATA_UPDATED, general2::EVENT_EDIT_FRAME_MOVED, general2::EVENT_SCENE_CHANGED,
                   general2::EVENT_FOCUS_OBJECT_CHANGED})
    host->register_event_listener(type, nullptr, on_host_event);
}

// The callback stays registered with the host; later events find null and do nothing.
void stop_listening() {
  instance_guard guard(event_lock);
  event_target = nullptr;
}
