// The Windows test host: loads FenuMipo2.auf with LoadLibraryA, gives it our host services
// and real windows (a main window and a settings window owned by it), and drives it as the
// editor does. Its checks look at what real Win32 shows: cursors, buttons, the title, message
// boxes. It also writes the shared session's folder and LineDDA's chords for the native build
// to compare with.
//
//   fm2_windows_host.exe --out=FOLDER [--plugin=PATH] [gtest options]
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/windows/session_script.h"

namespace {

// Set once by main before the tests run; gtest constructs the fixtures itself, so the paths and
// the module reach them as globals.
std::string plugin_path;
std::string out_folder;
// Loaded once and shared by all tests, while each test builds a host_session of its own around its
// table.
plugin_module plugin;

// Unix paths (as CMake and the test scripts name them) reach Windows programs through drive Z:.
std::string windows_path(std::string path) {
  // Only a leading slash gets the drive: "/tmp/out" becomes "Z:\tmp\out", while "out/a" just
  // becomes "out\a".
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Goes from UTF-8 through UTF-16 to code page 932, because the plug-in's texts are compared as
// Shift_JIS bytes. The length -1 makes both calls count the terminating null, which len - 1 drops
// again. Text that does not fit the buffers makes a conversion return 0, and the result is then
// empty.
std::string sjis(const char* utf8) {
  wchar_t wide[512];
  const int wide_len = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 512);
  char out[1024];
  const int len = WideCharToMultiByte(932, 0, wide, wide_len, out, sizeof(out), nullptr, nullptr);
  return len > 0 ? std::string(out, static_cast<std::size_t>(len - 1)) : std::string();
}

std::string window_text(HWND hwnd) {
  // The zeroed buffer gives an empty string when the call fails; longer texts are cut to 1023
  // bytes.
  char text[1024] = {};
  GetWindowTextA(hwnd, text, sizeof(text));
  return text;
}

std::string class_name(HWND hwnd) {
  char name[256] = {};
  GetClassNameA(hwnd, name, sizeof(name));
  return name;
}

std::string out_path(const std::string& name) { return out_folder + "\\" + name; }

// The digits and the bracket are ASCII, the same bytes in Shift_JIS, so they can be appended after
// the conversion.
std::string step_title(int steps) { return sjis("フェヌみぽ２(手動修正Step数=") + std::to_string(steps) + ")"; }

// Packs x into the low word and y into the high word, as mouse messages carry them: (10, 20) gives
// 0x0014000A. The masks keep a negative x from spilling into y's half.
LPARAM image_position(int x, int y) {
  return static_cast<LPARAM>((static_cast<unsigned>(y & 0xFFFF) << 16) | static_cast<unsigned>(x & 0xFFFF));
}

// Dispatches what is queued now and returns without waiting for more.
void pump_messages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// ---------------------------------------------------------------------------------------
// Message boxes: a second thread finds each box the plug-in opens, reads it and presses a button.

struct shown_box {
  std::string caption;
  std::string text;
  bool yes_no;
  bool icon;
  bool owned_by_settings;
};

// A message box blocks the UI thread in its own modal loop until it is answered, so the answer has
// to come from another thread. boxes_ is shared under lock_; stop_ and yes_no_answer_ are read and
// written with interlocked calls instead.
class message_box_watcher {
 public:
  message_box_watcher(DWORD ui_thread, HWND settings) : ui_thread_(ui_thread), settings_(settings) {
    // The lock must exist before the thread starts, since watch() may enter it at once.
    InitializeCriticalSection(&lock_);
    thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
  }
  ~message_box_watcher() {
    // The thread must have ended before its handle is closed and the lock it uses is deleted. It
    // sees stop_ only between two passes, so the wait can last a whole pass and its sleep.
    InterlockedExchange(&stop_, 1);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    DeleteCriticalSection(&lock_);
  }

  void set_yes_no_answer(int answer) { InterlockedExchange(&yes_no_answer_, answer); }

  // Swapping with an empty list under the lock hands each box out once and keeps the watcher
  // waiting only briefly.
  std::vector<shown_box> take() {
    EnterCriticalSection(&lock_);
    std::vector<shown_box> boxes;
    boxes.swap(boxes_);
    LeaveCriticalSection(&lock_);
    return boxes;
  }

 private:
  static DWORD WINAPI run(LPVOID self) {
    static_cast<message_box_watcher*>(self)->watch();
    return 0;
  }

  static BOOL CALLBACK collect_box(HWND hwnd, LPARAM found) {
    // "#32770" is the system's window class for dialogs. One that is not visible yet is left out
    // and found by a later pass, after it has been shown.
    if (class_name(hwnd) == "#32770" && IsWindowVisible(hwnd))
      reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
    return TRUE;
  }

  // Called for each child of the box. A static control either carries the icon or the text; empty
  // ones are ignored, and with several texts the last one stays. Returning TRUE keeps the
  // enumeration going.
  static BOOL CALLBACK read_static(HWND child, LPARAM box_ptr) {
    shown_box& box = *reinterpret_cast<shown_box*>(box_ptr);
    if (_stricmp(class_name(child).c_str(), "Static") != 0 || !IsWindowVisible(child)) return TRUE;
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON) {
      if (SendMessageA(child, STM_GETICON, 0, 0) != 0) box.icon = true;
    } else if (!window_text(child).empty()) {
      box.text = window_text(child);
    }
    return TRUE;
  }

  // A hidden button counts as absent, so a dialog that holds spare buttons it does not show is not
  // taken for a yes/no box.
  static bool has_button(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button != nullptr && IsWindowVisible(button);
  }

  void watch() {
    // Boxes already answered that may still be on screen in the next pass; without this list one
    // box would be logged several times.
    std::vector<HWND> answered;
    // Exchanging 0 for 0 changes nothing and returns the current value, which makes this an atomic
    // read.
    while (InterlockedCompareExchange(&stop_, 0, 0) == 0) {
      std::vector<HWND> found;
      EnumThreadWindows(ui_thread_, collect_box, reinterpret_cast<LPARAM>(&found));
      for (HWND box : found) {
        bool seen = false;
        for (HWND done : answered) seen = seen || done == box;
        if (seen) continue;
        // Text and icon start empty and are filled in by read_static; the owner is compared here,
        // while the box is still open.
        shown_box shown{window_text(box), "", false, false, GetWindow(box, GW_OWNER) == settings_};
        EnumChildWindows(box, read_static, reinterpret_cast<LPARAM>(&shown));
        shown.yes_no = has_button(box, IDYES) && has_button(box, IDNO);
        // Boxes without both a Yes and a No button are answered with OK, whatever answer is set.
        const int answer = shown.yes_no ? static_cast<int>(InterlockedCompareExchange(&yes_no_answer_, 0, 0)) : IDOK;
        // The box is recorded before its button is pressed. Once the plug-in's call has returned,
        // take() is therefore sure to include it.
        EnterCriticalSection(&lock_);
        boxes_.push_back(shown);
        LeaveCriticalSection(&lock_);
        answered.push_back(box);
        // Imitates the button's own click notification: id and BN_CLICKED in wparam, the button's
        // handle in lparam. Posting it lets the watcher go on without waiting for the box to
        // handle it.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
      }
      // Forgets closed boxes. Windows may reuse a handle value, and a new box with an old handle
      // would otherwise be skipped and never answered, leaving the UI thread blocked.
      std::vector<HWND> still_open;
      for (HWND done : answered)
        if (IsWindow(done)) still_open.push_back(done);
      answered.swap(still_open);
      Sleep(5);
    }
  }

  DWORD ui_thread_;
  HWND settings_;
  HANDLE thread_ = nullptr;
  CRITICAL_SECTION lock_;
  std::vector<shown_box> boxes_;
  volatile LONG stop_ = 0;
  // Until a test sets something else, yes/no boxes are answered with No.
  volatile LONG yes_no_answer_ = IDNO;
};

// ---------------------------------------------------------------------------------------
// The editor's windows and a session of our host around the loaded DLL.

LRESULT CALLBACK plain_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Registers the class on the first call only, since every test creates its windows in the same
// process and a class name can be registered just once.
const char* host_window_class() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = plain_window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = "FM2TestHostWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  return "FM2TestHostWindow";
}

// Where the main window is asked to open; pointer positions in the tests are reckoned from its
// left edge.
constexpr int MAIN_LEFT = 40;
constexpr int MAIN_TOP = 30;

// Carries out the shared script's requests on the fixture's real windows. It keeps a reference to
// the watcher, so it must not outlive the fixture's.
class windows_platform : public session_platform {
 public:
  windows_platform(HWND main, HWND settings, message_box_watcher& watcher)
      : main_(main), settings_(settings), watcher_(watcher) {}
  RECT main_window_rect() override {
    RECT r = {};
    GetWindowRect(main_, &r);
    return r;
  }
  void set_pointer(int x, int y) override { SetCursorPos(x, y); }
  void reset_cursor() override { SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512))); }
  int cursor_id() override {
    const HCURSOR shown = GetCursor();
    // Tries each id in turn: pen 3 at scale 2 is 50032. Comparing handles works because
    // LoadCursorA returns the same shared handle each time it loads the same resource.
    for (int pen = 1; pen <= 5; ++pen)
      for (int scale = 1; scale <= 2; ++scale)
        if (shown == LoadCursorA(static_cast<HMODULE>(plugin.handle), MAKEINTRESOURCEA(50000 + 10 * pen + scale)))
          return 50000 + 10 * pen + scale;
    return 0;
  }
  std::string settings_title() override { return window_text(settings_); }
  void set_yes_no_answer(int answer) override { watcher_.set_yes_no_answer(answer); }
  // Uses the formatter declared with the shared script, so that the log lines of both hosts have
  // the same form.
  std::vector<std::string> take_message_boxes() override {
    std::vector<std::string> lines;
    for (const auto& b : watcher_.take())
      lines.push_back(session_message_box_line(b.caption, b.text, b.yes_no, b.icon, b.owned_by_settings));
    return lines;
  }

 private:
  HWND main_;
  HWND settings_;
  message_box_watcher& watcher_;
};

// Gives each test fresh windows, a watcher and a session, but leaves initialising the plug-in to
// the test: the shared session requires that func_init has not been called yet.
class WindowsHost : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(plugin.table, nullptr);
    main_ = CreateWindowExA(0, host_window_class(), "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, MAIN_LEFT, MAIN_TOP, 800,
                            600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(main_, nullptr);
    // Without WS_CHILD the parent argument makes main_ the owner, not the parent, so this stays a
    // top-level window.
    settings_ = CreateWindowExA(0, host_window_class(), "settings", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 860,
                                MAIN_TOP, 330, 520, main_, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(settings_, nullptr);
    ASSERT_EQ(GetWindow(settings_, GW_OWNER), main_);
    pump_messages();
    // Watches this thread, which creates the windows and calls the plug-in, so the boxes belong to
    // it.
    watcher_ = new message_box_watcher(GetCurrentThreadId(), settings_);
    session_ = new host_session(plugin.table, static_cast<HINSTANCE>(plugin.handle));
    // The session and the plug-in's filter each hold the window handle; both must be set before
    // init.
    session_->settings_window = settings_;
    session_->filter()->hwnd = settings_;
    session_->file_name = out_path("clip.avi");
  }

  // gtest calls this even when SetUp stopped at a failed assertion, hence the null starting values
  // and checks. The plug-in exits while its windows still exist and the watcher can still answer a
  // box. The owned window goes before its owner, whose destruction would take it along.
  void TearDown() override {
    if (initialised_) session_->exit();
    delete session_;
    delete watcher_;
    if (settings_) DestroyWindow(settings_);
    if (main_) DestroyWindow(main_);
    pump_messages();
  }

  // A failed ASSERT returns from this helper only, not from the test. initialised_ then stays
  // false, and TearDown does not call exit for a plug-in that never started.
  void init() {
    ASSERT_EQ(session_->init(), TRUE);
    initialised_ = true;
  }

  // Returns the plug-in's own answer to the message, which many checks compare with TRUE or FALSE.
  BOOL send(UINT message, WPARAM wparam, LPARAM lparam) { return session_->send(message, wparam, lparam); }
  BOOL command(int id) { return send(WM_COMMAND, static_cast<WPARAM>(id), 0); }
  BOOL key(int code) { return send(WM_FILTER_MAIN_KEY_DOWN, static_cast<WPARAM>(code), 0); }

  HWND main_ = nullptr;
  HWND settings_ = nullptr;
  message_box_watcher* watcher_ = nullptr;
  host_session* session_ = nullptr;
  bool initialised_ = false;
};

// ---------------------------------------------------------------------------------------
// Outputs for the native build to compare with.

TEST_F(WindowsHost, SharedSessionWritesItsFolder) {
  // init() is not called here, so initialised_ stays false and TearDown does not call exit.
  windows_platform platform(main_, settings_, *watcher_);
  run_shared_session(*session_, platform, out_folder, '\\');
  // The manifest is written last, so in a new folder a filled one shows that the session got to
  // its end.
  EXPECT_FALSE(session_manifest(out_folder, '\\').empty());
}

TEST_F(WindowsHost, LineDdaChordsAreWritten) {
  const std::string text = line_dda_chords_text();
  // Binary mode keeps line ends as they are; the text is meant to be compared with the native
  // build's.
  std::ofstream out(out_path("linedda.txt"), std::ios::binary | std::ios::trunc);
  out << text;
  EXPECT_TRUE(out.good());
}

// ---------------------------------------------------------------------------------------
// Checks against real Win32.

TEST_F(WindowsHost, TenCursorsLoadAndTheOneForPenAndScaleIsShown) {
  init();
  const HMODULE module = static_cast<HMODULE>(plugin.handle);
  // Indexed as [pen][scale], with row 0 and column 0 as fillers. One number serves for both x and
  // y: pen 5 at scale 2 has its hotspot at (7, 7).
  const int hotspots[6][3] = {{}, {0, 1, 1}, {0, 1, 1}, {0, 2, 3}, {0, 3, 5}, {0, 4, 7}};
  for (int pen = 1; pen <= 5; ++pen) {
    for (int scale = 1; scale <= 2; ++scale) {
      const int id = 50000 + 10 * pen + scale;
      SCOPED_TRACE(id);
      const HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(id));
      ASSERT_NE(cursor, nullptr);
      ICONINFO info = {};
      ASSERT_TRUE(GetIconInfo(cursor, &info));
      EXPECT_FALSE(info.fIcon);
      EXPECT_EQ(static_cast<int>(info.xHotspot), hotspots[pen][scale]);
      EXPECT_EQ(static_cast<int>(info.yHotspot), hotspots[pen][scale]);
      BITMAP mask = {};
      GetObjectA(info.hbmMask, sizeof(mask), &mask);
      // Only the width is checked: in a monochrome cursor the mask bitmap holds two masks one
      // above the other, so its height is doubled.
      EXPECT_EQ(mask.bmWidth, 32);
      EXPECT_EQ(info.hbmColor, nullptr) << "a monochrome cursor has no colour bitmap";
      // GetIconInfo creates new bitmaps that the caller must delete; the cursor itself is shared
      // and is not destroyed.
      if (info.hbmMask) DeleteObject(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
    }
  }
  const HCURSOR before = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
  ASSERT_NE(before, nullptr);

  // One pointer position and the cursor scale it should select. At image x 100, offset 155 gives a
  // ratio of 1.5 and still scale 1, 156 gives 1.51 and scale 2, 255 gives 2.5 and still 2, and 256
  // gives 2.51 and no change. Image x 0 and a pointer left of the 5 pixel border (offset 2, ratio
  // -0.03) both expect scale 1.
  struct pointer_case {
    int image_x;
    int pointer_offset;  // right of the main window's left edge
    int scale;           // 0: the cursor is left alone
  };
  // Ratio = (offset - 5) / image x.
  const pointer_case cases[] = {{100, 105, 1}, {100, 155, 1}, {100, 156, 2}, {100, 205, 2}, {100, 255, 2},
                                {100, 256, 0}, {100, 305, 0}, {0, 400, 1},   {100, 2, 1},   {40, 65, 1}};
  session_->check()[0] = 1;
  for (int pen = 1; pen <= 5; ++pen) {
    // The digit key selects the pen; the next line confirms that it reached the track before the
    // cursor ids are built from it.
    key('0' + pen);
    ASSERT_EQ(session_->track()[6], pen);
    for (const auto& c : cases) {
      SCOPED_TRACE("pen " + std::to_string(pen) + " image x " + std::to_string(c.image_x) + " offset " +
                   std::to_string(c.pointer_offset));
      RECT main = {};
      GetWindowRect(main_, &main);
      // Back to the arrow before each case, so that a cursor left by the previous one cannot
      // satisfy the check.
      SetCursor(before);
      SetCursorPos(main.left + c.pointer_offset, main.top + 200);
      EXPECT_EQ(send(WM_FILTER_MAIN_MOUSE_MOVE, 0, image_position(c.image_x, 20)), FALSE);
      const HCURSOR expected =
          c.scale == 0 ? before : LoadCursorA(module, MAKEINTRESOURCEA(50000 + 10 * pen + c.scale));
      EXPECT_EQ(GetCursor(), expected);
    }
  }

  // The main window moved instead of the pointer; colour recording selects the cursor alike.
  session_->check()[0] = 0;
  session_->check()[1] = 1;
  key('4');
  SetCursorPos(600, 300);
  for (const int scale : {1, 2}) {
    // With the pointer fixed at 600, scale 1 puts the left edge at 495 (offset 105, ratio 1) and
    // scale 2 at 395 (offset 205, ratio 2).
    SetWindowPos(main_, nullptr, 600 - 5 - 100 * scale, MAIN_TOP, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Drained before the arrow is set, since a dispatched message could change the cursor again.
    pump_messages();
    SetCursor(before);
    send(WM_FILTER_MAIN_MOUSE_MOVE, 0, image_position(100, 20));
    EXPECT_EQ(GetCursor(), LoadCursorA(module, MAKEINTRESOURCEA(50040 + scale))) << scale;
  }

  // With both painting modes off the cursor stays as it is.
  session_->check()[1] = 0;
  SetCursor(before);
  EXPECT_EQ(send(WM_FILTER_MAIN_MOUSE_MOVE, MK_LBUTTON, image_position(100, 20)), FALSE);
  EXPECT_EQ(GetCursor(), before);
}

TEST_F(WindowsHost, EightButtonsWithTheirTextsIdsPlacesAndFont) {
  init();
  // The buttons are looked for only after this message, which is sent once init has succeeded.
  EXPECT_EQ(send(WM_FILTER_INIT, 0, 0), FALSE);
  struct expected_button {
    int y;
    const char* label;
    int id;
  };
  // From top to bottom, 20 pixels apart; the ids do not follow that order, so buttons are looked
  // up by id.
  const expected_button buttons[] = {{300, "手動修正Undo", 40123},   {320, "手動修正LOAD", 40121},
                                     {340, "手動修正SAVE", 40122},   {360, "現Fの塗潰全ｸﾘｱ", 40124},
                                     {380, "自動消滅情報ｸﾘｱ", 40125}, {400, "色抜抹消", 40128},
                                     {420, "色抜LOAD", 40126},       {440, "色抜SAVE", 40127}};

  std::vector<HWND> children;
  // Counts all direct children, so an extra control fails the test even if its id is not in the
  // table.
  for (HWND child = GetWindow(settings_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  EXPECT_EQ(children.size(), 8u);

  HFONT shared_font = nullptr;
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.id);
    HWND button = GetDlgItem(settings_, b.id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(_stricmp(class_name(button).c_str(), "BUTTON"), 0) << class_name(button);
    EXPECT_EQ(window_text(button), sjis(b.label));
    EXPECT_EQ(GetDlgCtrlID(button), b.id);
    EXPECT_EQ(GetParent(button), settings_);
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetWindowLongPtrA(button, GWLP_HINSTANCE)), static_cast<HMODULE>(plugin.handle));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)), 0x50030C00u);
    // The system may set WS_EX_NOPARENTNOTIFY on a child by itself, so that bit is left out of the
    // comparison.
    EXPECT_EQ(GetWindowLongA(button, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY, 0);
    RECT r = {};
    GetWindowRect(button, &r);
    // Turns the screen rectangle into client coordinates of the settings window by treating the
    // RECT as two points.
    MapWindowPoints(HWND_DESKTOP, settings_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 206);
    EXPECT_EQ(r.top, b.y);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 18);

    const HFONT font = reinterpret_cast<HFONT>(SendMessageA(button, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    // The first button's font becomes the reference: all eight must return the same handle, not
    // just equal fonts.
    if (shared_font == nullptr) shared_font = font;
    EXPECT_EQ(font, shared_font);
    LOGFONTA lf = {};
    ASSERT_EQ(GetObjectA(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    // A positive height is the cell height; a negative one would mean the character height.
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfEscapement, 0);
    EXPECT_EQ(lf.lfOrientation, 0);
    EXPECT_EQ(lf.lfWeight, FW_MEDIUM);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS);
    EXPECT_EQ(lf.lfClipPrecision, CLIP_DEFAULT_PRECIS);
    EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
    EXPECT_EQ(lf.lfPitchAndFamily, FF_MODERN | DEFAULT_PITCH);
    EXPECT_EQ(std::string(lf.lfFaceName), sjis("ＭＳ Ｐゴシック"));
  }
}

TEST_F(WindowsHost, TitleShowsTheStepCount) {
  init();
  send(WM_FILTER_INIT, 0, 0);
  session_->check()[0] = 1;
  session_->track()[6] = 3;
  SetCursorPos(MAIN_LEFT + 105, 200);

  // The press adds a step and so does the move to a new point, but repeating the same point leaves
  // the count at 2.
  send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON, image_position(10, 10));
  EXPECT_EQ(window_text(settings_), step_title(1));
  send(WM_FILTER_MAIN_MOUSE_MOVE, MK_LBUTTON, image_position(20, 20));
  EXPECT_EQ(window_text(settings_), step_title(2));
  send(WM_FILTER_MAIN_MOUSE_MOVE, MK_LBUTTON, image_position(20, 20));
  EXPECT_EQ(window_text(settings_), step_title(2));
  // Key and button undo one step each, 2 to 1 to 0. With nothing left the button answers FALSE and
  // the title stays at 0.
  EXPECT_EQ(key('U'), TRUE);
  EXPECT_EQ(window_text(settings_), step_title(1));
  EXPECT_EQ(command(40123), TRUE);
  EXPECT_EQ(window_text(settings_), step_title(0));
  EXPECT_EQ(command(40123), FALSE);
  EXPECT_EQ(window_text(settings_), step_title(0));

  // Two fill points and a pen-3 dab at frame 0; clearing the frame's fills keeps the dab.
  session_->track()[6] = 1;
  // Three presses make three steps; clearing the fills of the frame removes the two made with pen
  // 1 and leaves one.
  send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON, image_position(30, 30));
  send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON, image_position(40, 30));
  session_->track()[6] = 3;
  send(WM_FILTER_MAIN_MOUSE_DOWN, MK_LBUTTON, image_position(50, 30));
  EXPECT_EQ(window_text(settings_), step_title(3));
  EXPECT_EQ(command(40124), TRUE);
  EXPECT_EQ(window_text(settings_), step_title(1));

  // Clearing the auto-extinction leaves the title alone.
  SetWindowTextA(settings_, "untouched");
  EXPECT_EQ(command(40125), TRUE);
  EXPECT_EQ(window_text(settings_), "untouched");

  // Loading corrections shows the loaded count; a cancelled load rewrites the title all the same.
  {
    // Binary mode keeps "\r\n" from becoming "\r\r\n", and the block closes the file before the
    // plug-in opens it. The title counts all three rows, although one of them begins with 5 and
    // not 0.
    std::ofstream csv(out_path("title_steps.csv"), std::ios::binary | std::ios::trunc);
    csv << "     0,     0,   1,   10,   10\r\n     0,     0,   3,   20,   20\r\n     5,    10, 103,   30,   30\r\n";
  }
  session_->load_dialog_answers.push_back(out_path("title_steps.csv"));
  EXPECT_EQ(command(40121), TRUE);
  EXPECT_EQ(window_text(settings_), step_title(3));
  SetWindowTextA(settings_, "untouched");
  // No dialog answer is queued any more, which stands for a cancelled dialog: the count stays 3,
  // but the marker is gone.
  EXPECT_EQ(command(40121), TRUE);
  EXPECT_EQ(window_text(settings_), step_title(3));
}

TEST_F(WindowsHost, MessageBoxesShowTheirTextsAndCaptions) {
  init();
  send(WM_FILTER_INIT, 0, 0);
  // Messages about the colour table and about the CSV corrections have different captions.
  const std::string table_caption = sjis("フェヌみぽ２フィルタ");
  const std::string csv_caption = sjis("フェヌ塗り絵フィルタ");
  {
    std::ofstream bad(out_path("other_version.mipo2"), std::ios::binary | std::ios::trunc);
    bad << "FenuMipo FV1.0X and more than fifteen bytes";
  }

  // The same question is answered once with No and once with Yes; the command returns TRUE either
  // way.
  watcher_->set_yes_no_answer(IDNO);
  EXPECT_EQ(command(40128), TRUE);
  watcher_->set_yes_no_answer(IDYES);
  EXPECT_EQ(command(40128), TRUE);
  session_->load_dialog_answers.push_back(out_path("missing.csv"));
  command(40121);
  // The folder does not exist, so opening the file for writing fails.
  session_->save_dialog_answers.push_back(out_path("no_such_folder\\x.csv"));
  command(40122);
  session_->load_dialog_answers.push_back(out_path("missing.mipo2"));
  command(40126);
  session_->save_dialog_answers.push_back(out_path("no_such_folder\\x.mipo2"));
  command(40127);
  session_->load_dialog_answers.push_back(out_path("other_version.mipo2"));
  command(40126);

  // All boxes are taken at once, in the order of the commands above; each was recorded before its
  // command could return.
  const std::vector<shown_box> boxes = watcher_->take();
  struct expected_box {
    std::string caption;
    std::string text;
    bool yes_no;
  };
  // Compared byte for byte, so the texts must stay exactly as written: in the table's save message
  // ファイル stands twice, in its load message once.
  const expected_box expected[] = {
      {table_caption, sjis("色抜きテーブルのデータを初期化するの。"), true},
      {table_caption, sjis("色抜きテーブルのデータを初期化するの。"), true},
      {csv_caption, sjis("手動修正データ(CSV)ファイルが開けません[") + out_path("missing.csv") + "]", false},
      {csv_caption, sjis("手動修正データ(CSV)ファイルが開けません[") + out_path("no_such_folder\\x.csv") + "]", false},
      {table_caption, sjis("色抜きテーブルデータ(mipo)ファイルが開けません[") + out_path("missing.mipo2") + "]", false},
      {table_caption,
       sjis("色抜きテーブルデータ(mipo)ファイルファイルが開けません[") + out_path("no_such_folder\\x.mipo2") + "]",
       false},
      {table_caption, sjis("フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w"), false},
  };
  // Must be an ASSERT: with more boxes than expected the loop would read past the end of the
  // array.
  ASSERT_EQ(boxes.size(), sizeof(expected) / sizeof(expected[0]));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(boxes[i].caption, expected[i].caption);
    EXPECT_EQ(boxes[i].text, expected[i].text);
    EXPECT_EQ(boxes[i].yes_no, expected[i].yes_no);
    EXPECT_FALSE(boxes[i].icon);
    EXPECT_TRUE(boxes[i].owned_by_settings);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Removes gtest's own options from argv, so the loop below sees just the rest.
  testing::InitGoogleTest(&argc, argv);
  // The path built in at compile time holds unless --plugin= replaces it.
  plugin_path = FM2_PLUGIN_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // rfind with position 0 tests for a prefix, and 6 is the length of "--out=". Unknown arguments
    // are ignored, and of repeated ones the last counts.
    if (arg.rfind("--out=", 0) == 0) out_folder = arg.substr(6);
    if (arg.rfind("--plugin=", 0) == 0) plugin_path = arg.substr(9);
  }
  if (out_folder.empty()) {
    std::fprintf(stderr, "usage: fm2_windows_host --out=FOLDER [--plugin=PATH]\n");
    // Exit code 2 means wrong usage and 1 a plug-in that did not load; otherwise gtest's result is
    // returned.
    return 2;
  }
  out_folder = windows_path(out_folder);
  // The result is not checked, as the folder may already exist. Only the last level is created, so
  // its parent must be there.
  CreateDirectoryA(out_folder.c_str(), nullptr);
  std::string error;
  if (!load_plugin_module(windows_path(plugin_path), plugin, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  // Unloaded only after the last test, because the sessions use the module's table and its cursor
  // resources.
  unload_plugin_module(plugin);
  return result;
}
