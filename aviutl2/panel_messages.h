// What the painting panel's window and its stand-in share: the translation of window messages
// into the model's events, the controls' commands, the state reported to our tests, and the
// host's events handed to the panel on the panel's own thread.
#pragma once

#include <cstdint>
#include <string>

#include "aviutl2/general_abi.h"
#include "aviutl2/painting_panel.h"
#include "aviutl2/panel_window.h"

constexpr const char16_t* PANEL_NAME = u"フェヌみぽ２";

// The signed 16-bit halves of a message's lparam.
int signed_low(std::intptr_t v);
int signed_high(std::intptr_t v);

void fill_state(const painting_panel& panel, panel_state& state);

// The command of a control, with the value the control now holds (a path for the file ones).
void run_command(painting_panel& panel, int id, int value, const std::u16string& path);

// The messages every platform shares; false for the ones it leaves to the window.
bool translate(painting_panel& panel, unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

// Registers the panel's listeners of the host's four events; they post to the panel. After
// stop_listening, an event that comes late finds no panel rather than a freed one.
void listen_to_host(general2::HostAppTable* host, painting_panel* panel);
void stop_listening();
