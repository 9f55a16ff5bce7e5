// A scripted editing session that the Windows test host (real Win32 under Wine) and the native
// comparison test (our stand-ins) both run through host_session: the same frames, mouse
// messages, keys and buttons. Each run writes every output frame, every file the plug-in
// saved and a log of its answers, titles, dialogs and message boxes into a folder of its own;
// the two folders must then hold the same bytes.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

// What differs between real Win32 and the stand-ins: windows, the pointer, message boxes.
class session_platform {
 public:
  virtual ~session_platform() = default;
  // Screen rectangle of the main window that owns the settings window.
  virtual RECT main_window_rect() = 0;
  virtual void set_pointer(int screen_x, int screen_y) = 0;
  // Sets a cursor that is none of the plug-in's; cursor_id then tells which of the plug-in's
  // ten cursor resources is shown, 0 for none of them.
  virtual void reset_cursor() = 0;
  virtual int cursor_id() = 0;
  // The settings window's title as Shift_JIS bytes.
  virtual std::string settings_title() = 0;
  // The answer that yes/no message boxes get from now on (IDYES or IDNO); other boxes get OK.
  virtual void set_yes_no_answer(int answer) = 0;
  // Message boxes shown since the last call, each as session_message_box_line formats it.
  virtual std::vector<std::string> take_message_boxes() = 0;
};

// One message box as a log line: its caption, its text, its buttons and whether it showed an
// icon and was owned by the settings window.
std::string session_message_box_line(const std::string& caption, const std::string& text, bool yes_no,
                                      bool icon, bool owned_by_settings);

// Frames of the session, "frame_NNN.yc": size and row pitch. A few frames of an odd size,
// "odd_NNN.yc", cut the same picture off at other borders.
constexpr int SESSION_FRAME_W = 192;
constexpr int SESSION_FRAME_H = 144;
constexpr int SESSION_FRAME_PITCH = 200;
constexpr int SESSION_ODD_FRAME_W = 157;
constexpr int SESSION_ODD_FRAME_H = 101;
constexpr int SESSION_ODD_FRAME_PITCH = 163;

// The picture the host shows as frame n: line art of several kinds on a shaded paper.
host_frame session_picture(int n, int w = SESSION_FRAME_W, int h = SESSION_FRAME_H, int pitch = SESSION_FRAME_PITCH);

// Runs the whole session. folder is the output folder as the plug-in sees paths (ASCII),
// separator the platform's path separator. The session's host must have its settings window
// set, owned by the main window, and func_init not yet called. Writes "manifest.txt", the
// list of the files written, last.
void run_shared_session(host_session& session, session_platform& platform, const std::string& folder,
                        char separator);

// The points that LineDDA visits for every chord from (100, 50) to (100 + dx, 50 + dy) with
// dx and dy in -4..4, and the same from (0, 0); one chord per line.
std::string line_dda_chords_text();

// The files a session folder holds, read from its manifest; empty when there is none.
std::vector<std::string> session_manifest(const std::string& folder, char separator);
