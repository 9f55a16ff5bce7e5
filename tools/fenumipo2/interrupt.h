// Ctrl-C: the first one asks the render loop to stop after the current frame and finish its
// output properly; a second one ends the children at once, removes the temporary output
// and exits with status 130.
#pragma once

#include <sys/types.h>

#include <string>

void install_interrupt_handler();
bool interrupt_requested();
// What the first Ctrl-C prints (a static string); the default speaks of the render loop.
void set_interrupt_note(const char* note);
// For tests: as if Ctrl-C had been pressed (or not).
void set_interrupt_requested(bool requested);

// Children and the temporary file that a second Ctrl-C cleans up.
void register_child(pid_t pid);
void forget_child(pid_t pid);
void register_temporary_file(const std::string& path);
void forget_temporary_file(const std::string& path);
