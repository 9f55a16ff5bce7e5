/*
 * Counts SIGINT and SIGTERM in one handler and keeps, in fixed global slots, what an abort has to
 * clean up. The rest of the program polls the count through interrupt_requested() and fills or
 * frees slots with the register and forget functions. The handler reads those slots itself, so
 * they are plain arrays with a mark for each used entry, and need no lock or allocation.
 */
#include "tools/fenumipo2/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int MAX_CHILDREN = 8;
constexpr int MAX_TEMPORARY_FILES = 4;
constexpr std::size_t PATH_BYTES = 4096;

volatile sig_atomic_t interrupts = 0;
const char* volatile first_note = "\nfenumipo2: stopping after this frame (Ctrl-C again to abort)\n";
volatile pid_t children[MAX_CHILDREN] = {};
// Paths kept in fixed buffers: the signal handler may only call async-signal-safe functions.
char temporary_files[MAX_TEMPORARY_FILES][PATH_BYTES] = {};
volatile sig_atomic_t temporary_file_used[MAX_TEMPORARY_FILES] = {};

void on_interrupt(int) {
  interrupts = interrupts + 1;
  if (interrupts < 2) {
    const char* note = first_note;
    (void)!write(2, note, std::strlen(note));
    return;
  }
  for (int i = 0; i < MAX_CHILDREN; ++i)
    if (children[i] > 0) kill(children[i], SIGKILL);
  for (int i = 0; i < MAX_TEMPORARY_FILES; ++i)
    if (temporary_file_used[i]) unlink(temporary_files[i]);
  static const char note[] = "fenumipo2: aborted; no output written\n";
  (void)!write(2, note, sizeof(note) - 1);
  // _exit skips atexit handlers and static destructors, which must not run inside a signal
  // handler. 130 is the shell's 128 + 2 for SIGINT.
  _exit(130);
}

}  // namespace

void install_interrupt_handler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets a blocking read or write resume after the first Ctrl-C instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A child that dies while we write to it must give an error, not end this program.
  signal(SIGPIPE, SIG_IGN);
}

bool interrupt_requested() { return interrupts > 0; }

void set_interrupt_note(const char* note) { first_note = note; }

// After true the count is 1, so the next real signal already aborts.
void set_interrupt_requested(bool requested) { interrupts = requested ? 1 : 0; }

void register_child(pid_t pid) {
  for (int i = 0; i < MAX_CHILDREN; ++i)
    if (children[i] <= 0) {
      children[i] = pid;
      return;
    }
}

void forget_child(pid_t pid) {
  for (int i = 0; i < MAX_CHILDREN; ++i)
    if (children[i] == pid) children[i] = 0;
}

void register_temporary_file(const std::string& path) {
  if (path.size() >= PATH_BYTES) return;
  for (int i = 0; i < MAX_TEMPORARY_FILES; ++i)
    if (!temporary_file_used[i]) {
      // The path goes in before the mark, because the handler unlinks whatever a marked slot
      // holds.
      std::memcpy(temporary_files[i], path.c_str(), path.size() + 1);
      temporary_file_used[i] = 1;
      return;
    }
}

void forget_temporary_file(const std::string& path) {
  for (int i = 0; i < MAX_TEMPORARY_FILES; ++i)
    if (temporary_file_used[i] && path == temporary_files[i]) temporary_file_used[i] = 0;
}
