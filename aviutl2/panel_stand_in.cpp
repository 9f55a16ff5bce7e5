// The painting panel without windows (the Linux twin): the handle registered is a stand-in
// that takes the window's messages through send and runs what was posted through pump.
#if !defined(_WIN32)
#include <new>
#include <string>
#include <vector>

#include "aviutl2/instance_lock.h"
#include "aviutl2/panel_messages.h"

namespace {

struct stand_in_state {
  panel_stand_in window{};
  painting_panel* panel = nullptr;
  instance_lock lock;
  std::vector<int> posted;
};

stand_in_state* the_stand_in = nullptr;

void post_to_stand_in(void* window, int kind) {
  stand_in_state* s = static_cast<stand_in_state*>(static_cast<panel_stand_in*>(window)->state);
  instance_guard guard(s->lock);
  s->posted.push_back(kind);
}

std::intptr_t stand_in_send(panel_stand_in* window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (window == nullptr || window->tag != PANEL_STAND_IN_TAG) return 0;
  stand_in_state* s = static_cast<stand_in_state*>(window->state);
  if (message == panel_message::COMMAND) {
    run_command(*s->panel, static_cast<int>(wparam & 0xFFFF), static_cast<int>(lparam), std::u16string());
    return 0;
  }
  if (message == panel_message::KEY_DOWN) {
    // The stand-in has no keyboard state: bit 8 of lparam stands for Ctrl.
    panel_modifiers mods;
    mods.control = (lparam & 0x100) != 0;
    return s->panel->key_down(static_cast<int>(wparam), mods) ? 1 : 0;
  }
  if (message == panel_message::KEY_UP) return s->panel->key_up(static_cast<int>(wparam)) ? 1 : 0;
  if (message == panel_message::WHEEL) {
    // The high word of wparam is a signed distance: 0xFF880000 gives 0xFF88, which the cast turns
    // into -120.
    s->panel->wheel(static_cast<std::int16_t>((wparam >> 16) & 0xFFFF), signed_low(lparam), signed_high(lparam));
    return 0;
  }
  // -1 tells the sender that translate left the message alone.
  return translate(*s->panel, message, wparam, lparam) ? 0 : -1;
}

int stand_in_pump(panel_stand_in* window) {
  if (window == nullptr || window->tag != PANEL_STAND_IN_TAG) return 0;
  stand_in_state* s = static_cast<stand_in_state*>(window->state);
  std::vector<int> posted;
  {
    // The list is taken under the lock and run after its release, so a kind posted meanwhile lands
    // in the emptied list and waits for the next pump.
    instance_guard guard(s->lock);
    posted.swap(s->posted);
  }
  for (int kind : posted) s->panel->run_post(kind);
  return static_cast<int>(posted.size());
}

}  // namespace

void start_painting_panel(general2::HostAppTable* host) {
  if (host == nullptr || host->register_window_client == nullptr || host->create_edit_handle == nullptr ||
      the_stand_in != nullptr)
    return;
  general2::EditHandle* edit = host->create_edit_handle();
  if (edit == nullptr) return;
  stand_in_state* s = new (std::nothrow) stand_in_state();
  if (s == nullptr) return;
  s->window.tag = PANEL_STAND_IN_TAG;
  s->window.send = stand_in_send;
  s->window.pump = stand_in_pump;
  s->window.state = s;
  // The panel posts to the address of s->window, so s must outlive it.
  s->panel = new (std::nothrow) painting_panel(edit, post_to_stand_in, &s->window);
  if (s->panel == nullptr) {
    delete s;
    return;
  }
  the_stand_in = s;
  listen_to_host(host, s->panel);
  host->register_window_client(PANEL_NAME, &s->window);
}

void stop_painting_panel() {
  stand_in_state* s = the_stand_in;
  if (s == nullptr) return;
  // Listeners stop before the panel is deleted, and the panel goes before the state it posts into.
  the_stand_in = nullptr;
  stop_listening();
  delete s->panel;
  delete s;
}

#endif
