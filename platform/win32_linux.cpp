// Linux stand-ins for the Win32 functions the plug-in calls. They behave as Win32 does for
// those calls; the state they keep is what the hooks of test_hooks.h script and observe.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/test_hooks.h"
#include "platform/win32.h"

// An HWND is the address of one of these records, so a function can read the window straight from
// the handle once known_window has accepted it.
struct HWND__ {
  platform_test::window_info info;
};
struct HFONT__ {
  platform_test::font_info info;
};
struct HICON__ {
  int resource_id;
};

namespace {

struct platform_state {
  std::mutex lock;
  // A countdown: 0 means no failure is planned, 1 that the next valid request fails.
  int allocations_until_failure = 0;
  int live_allocations = 0;
  // The records are held by pointer, so a handle keeps its address when the vector grows.
  std::vector<std::unique_ptr<HWND__>> windows;
  std::vector<std::unique_ptr<HFONT__>> fonts;
  std::map<int, std::unique_ptr<HICON__>> cursors;
  HCURSOR current_cursor = nullptr;
  int cursor_set_calls = 0;
  POINT cursor_position = {0, 0};
  int message_box_answer = 0;
  platform_test::message_box_handler message_box_handler;
  bool message_box_echo = true;
  std::vector<platform_test::message_box_call> message_boxes;
  unsigned next_temp_file_number = 0;  // 0: not yet drawn
};

// Built on first use, so it is ready even for a call made while other static objects are still
// being constructed.
platform_state& state() {
  static platform_state instance;
  return instance;
}

// Compares addresses only and never looks behind hwnd, so a null or made-up handle can be passed
// in. The window functions call it before they dereference.
bool known_window(HWND hwnd) {
  for (const auto& w : state().windows)
    if (w.get() == hwnd) return true;
  return false;
}

// Converts between two encodings and replaces what cannot be converted by '?', one for each input
// byte skipped. If the system lacks the conversion, the text comes back unchanged.
std::string convert(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  // Room for four output bytes per input byte plus a margin, more than either direction between
  // CP932 and UTF-8 needs; the unused tail is cut off at the end.
  std::string out(text.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  while (in_left > 0) {
    // On an error iconv leaves in_ptr at the start of the sequence it could not convert, with
    // everything before it already written, so the loop can step over one byte and go on from
    // there.
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1)) {
      if (errno == EILSEQ || errno == EINVAL) {  // keep undecodable bytes visible as '?'
        // Only one byte is skipped, as the length of a bad sequence is unknown. A three-byte UTF-8
        // character with no CP932 form therefore gives three '?', because its two trailing bytes
        // fail on their own as well.
        ++in_ptr;
        --in_left;
        if (out_left > 0) {
          *out_ptr++ = '?';
          --out_left;
        }
        continue;
      }
      // Any other error, such as a full output buffer, would come back on every retry, so the text
      // ends here.
      break;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// Lead bytes of two-byte characters. The gap from 0xA0 to 0xDF holds the single-byte half-width
// katakana, which must not swallow the byte after them.
bool is_cp932_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// Ignores the wanted address and the protection; the memory is ordinary heap memory that
// VirtualFree returns.
LPVOID VirtualAlloc(LPVOID, SIZE_T size, DWORD allocation_type, DWORD) {
  platform_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if ((allocation_type & MEM_COMMIT) == 0 || size == 0) return nullptr;
  // After fail_allocation(2) the first request lowers the count to 1 and succeeds, the second
  // lowers it to 0 and fails, and later ones succeed again. Requests turned down by the check
  // above do not count.
  if (s.allocations_until_failure > 0 && --s.allocations_until_failure == 0) return nullptr;
  void* memory = std::calloc(1, size);  // committed and zero-filled, as the system gives it
  if (memory != nullptr) ++s.live_allocations;
  return memory;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD free_type) {
  // Rejects the call before the counter is touched, so live_allocations drops only for a block
  // that is really freed.
  if (address == nullptr || free_type != MEM_RELEASE || size != 0) return FALSE;
  platform_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::free(address);
  --s.live_allocations;
  return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  // Undoes MAKEINTRESOURCEA. Cursors named by a string are not supported.
  const auto id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
  if (id <= 0 || id > 0xFFFF) return nullptr;
  platform_state& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // One record per id: loading the same id twice gives the same handle, and the instance plays no
  // part.
  auto& cursor = s.cursors[id];
  if (!cursor) cursor.reset(new HICON__{id});
  return cursor.get();
}

HCURSOR SetCursor(HCURSOR cursor) {
  platform_state& s = state();
  HCURSOR previous = s.current_cursor;
  s.current_cursor = cursor;
  // Counts every call, including those that set the cursor already shown or a null one.
  ++s.cursor_set_calls;
  return previous;
}

HCURSOR GetCursor(void) { return state().current_cursor; }

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  *point = state().cursor_position;
  return TRUE;
}

HWND GetWindow(HWND hwnd, UINT command) {
  // Owner is the only relation supported. Windows made by CreateWindowExA have none, so for a
  // child the result is null.
  if (!known_window(hwnd) || command != GW_OWNER) return nullptr;
  return hwnd->info.owner;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!known_window(hwnd) || rect == nullptr) return FALSE;
  *rect = hwnd->info.rect;
  return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!known_window(hwnd)) return FALSE;
  hwnd->info.text = text != nullptr ? text : "";
  return TRUE;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCSTR face_name) {
  auto font = std::make_unique<HFONT__>();
  // The order of the values must follow the order of the fields in font_info, since most of them
  // are plain integers and a swap would still compile.
  font->info = {height,     width,          escapement,    orientation,    weight,
                italic,     underline,      strike_out,    char_set,       out_precision,
                clip_precision, quality,    pitch_and_family, face_name != nullptr ? face_name : ""};
  HFONT handle = font.get();
  state().fonts.push_back(std::move(font));
  return handle;
}

HWND CreateWindowExA(DWORD, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID) {
  // An unknown parent makes creation fail, while a null one is accepted.
  if (parent != nullptr && !known_window(parent)) return nullptr;
  auto window = std::make_unique<HWND__>();
  window->info.owner = nullptr;
  window->info.parent = parent;
  window->info.class_name = class_name != nullptr ? class_name : "";
  window->info.text = window_name != nullptr ? window_name : "";
  window->info.style = style;
  // Turns position and size into edges: x 10 with width 80 gives left 10 and right 90.
  window->info.rect = {x, y, x + width, y + height};
  // For a child window the menu argument carries the control id, not a menu.
  window->info.control_id = static_cast<int>(reinterpret_cast<std::uintptr_t>(menu));
  window->info.instance = instance;
  window->info.font = nullptr;
  HWND handle = window.get();
  window->info.handle = handle;
  state().windows.push_back(std::move(window));
  return handle;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM) {
  if (!known_window(hwnd)) return 0;
  // The one message with an effect: it records the font so that find_window and child_windows can
  // report it. The others are accepted and answered with 0.
  if (message == WM_SETFONT) hwnd->info.font = reinterpret_cast<HFONT>(wparam);
  return 0;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  platform_state& s = state();
  const std::string text_bytes = text != nullptr ? text : "";
  const std::string caption_bytes = caption != nullptr ? caption : "";
  int answer = s.message_box_answer;
  // Called without holding the lock, so the handler may wait for a person or use other hooks
  // meanwhile. Its result replaces the scripted answer; if it returns 0 the default below applies,
  // not the scripted one.
  if (s.message_box_handler) answer = s.message_box_handler({owner, text_bytes, caption_bytes, type, 0});
  // With a type of 0x24 the low four bits are 4, a yes/no box, so the default is IDNO.
  if (answer == 0) answer = (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  if (s.message_box_echo) {
    std::fprintf(stderr, "[%s] %s\n", platform_test::cp932_to_utf8(caption_bytes).c_str(),
                 platform_test::cp932_to_utf8(text_bytes).c_str());
  }
  // Recorded after the answer is known, so a handler still sees the list without its own box.
  s.message_boxes.push_back({owner, text_bytes, caption_bytes, type, answer});
  return answer;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  // wsprintfA writes at most 1024 bytes, the terminating zero included.
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, 1024, format, args);
  va_end(args);
  if (written < 0) return 0;
  // vsnprintf returns the length the whole text would have had: for 1500 it has stored 1023
  // characters and a zero, and 1023 is what the caller must get.
  return written < 1024 ? written : 1023;
}

void PathRemoveExtensionA(LPSTR path) {
  if (path == nullptr) return;
  // The extension is the last '.' of the last path element; a blank or a separator after it
  // means there is none. Shift_JIS trail bytes can look like '\\', so walk by character.
  char* dot = nullptr;
  for (char* p = path; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '\\' || c == '/' || c == ' ') {
      // A dot seen earlier belonged to a directory or stood before a blank: "dir.x/file" and "a.b
      // c" stay as they are, while "clip.tar.gz" becomes "clip.tar".
      dot = nullptr;
    } else if (c == '.') {
      dot = p;
    } else if (is_cp932_lead_byte(static_cast<unsigned char>(c)) && p[1] != '\0') {
      // Steps over the trail byte, which may be 0x5C, the code of '\\'. The test for a zero after
      // the lead byte keeps the walk from running past the end of a cut-off string.
      ++p;
    }
  }
  if (dot != nullptr) *dot = '\0';
}

LPSTR PathFindFileNameA(LPCSTR path) {
  if (path == nullptr) return nullptr;
  // The name begins after the last separator; Shift_JIS trail bytes can look like '\\'.
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    const char c = *p;
    // A separator counts only if something follows it, so "C:\\dir\\" yields "dir\\" and not an
    // empty name.
    if ((c == '\\' || c == '/' || c == ':') && p[1] != '\0') {
      name = p + 1;
    } else if (is_cp932_lead_byte(static_cast<unsigned char>(c)) && p[1] != '\0') {
      ++p;
    }
  }
  // Points into the caller's string, so it is valid only as long as that string is.
  return const_cast<LPSTR>(name);
}

UINT GetTempFileNameA(LPCSTR path_name, LPCSTR prefix, UINT unique, LPSTR temp_file_name) {
  if (path_name == nullptr || temp_file_name == nullptr) return 0;
  const std::size_t length = std::strlen(path_name);
  // Leaves room for what is appended: a separator, three prefix characters, four hex digits,
  // ".TMP" and the zero make 13 bytes, and 246 + 13 = 259 fits into MAX_PATH.
  if (length > MAX_PATH - 14) return 0;
  // An empty path gets no separator, which keeps the name relative to the current directory
  // instead of the root.
  const char* separator = length == 0 || path_name[length - 1] == '/' ? "" : "/";
  const std::string first_three = prefix != nullptr ? std::string(prefix).substr(0, 3) : std::string();
  const auto name_of = [&](unsigned number) {
    std::snprintf(temp_file_name, MAX_PATH, "%s%s%s%X.TMP", path_name, separator, first_three.c_str(), number);
  };
  if (unique != 0) {  // the name only, as Win32 gives it: nothing is created
    name_of(unique & 0xFFFF);
    return unique;
  }
  platform_state& s = state();
  // Held through the whole search, so two threads neither draw the same number nor disturb the
  // counter.
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.next_temp_file_number == 0)
    s.next_temp_file_number = static_cast<unsigned>(getpid() ^ time(nullptr)) % 0xFFFF + 1;
  // Win32 creates the file exclusively and, on a clash, tries the next number.
  for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
    const unsigned number = s.next_temp_file_number;
    // Moves on before the file is tried, so the next call starts after this number. It wraps from
    // 0xFFFF to 1 and skips 0, which means "not yet drawn".
    s.next_temp_file_number = number % 0xFFFF + 1;
    name_of(number);
    // O_EXCL makes the check and the creation one step: the open fails if the name exists, even if
    // another process has just created it.
    const int fd = open(temp_file_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return number;
    }
    // Only a name already taken is worth another number; a missing directory or a lack of rights
    // would fail for all of them.
    if (errno != EEXIST) break;
  }
  temp_file_name[0] = '\0';
  return 0;
}

BOOL MoveFileExA(LPCSTR existing_name, LPCSTR new_name, DWORD flags) {
  if (existing_name == nullptr || new_name == nullptr) return FALSE;
  struct stat target;
  // rename replaces an existing target without asking, so the case without the replace flag has to
  // be refused beforehand.
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && stat(new_name, &target) == 0) return FALSE;
  return std::rename(existing_name, new_name) == 0 ? TRUE : FALSE;
}

BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data) {
  // Bresenham's walk from the start point up to, not including, the end point.
  int dx = x2 - x1;
  int dy = y2 - y1;
  const int step_x = dx < 0 ? -1 : 1;
  const int step_y = dy < 0 ? -1 : 1;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  int x = x1;
  int y = y1;
  // Steps along the longer axis, so each step gives one point and the line has no gaps. Equal
  // lengths take the other branch; if start and end coincide, proc is not called at all.
  if (dx > dy) {
    // The sign tells whether the ideal line has passed the midpoint to the next row. From (0,0) to
    // (4,2) the error runs 0, 4, 0, 4 and the points are (0,0), (1,0), (2,1), (3,1). On a tie,
    // error 0, the row stays.
    int error = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      proc(x, y, data);
      if (error > 0) {
        y += step_y;
        error += 2 * (dy - dx);
      } else {
        error += 2 * dy;
      }
      x += step_x;
    }
  } else {
    // The same walk with the axes swapped. On an exact diagonal the error stays at its positive
    // start value, so x moves with every y.
    int error = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      proc(x, y, data);
      if (error > 0) {
        x += step_x;
        error += 2 * (dx - dy);
      } else {
        error += 2 * dx;
      }
      y += step_y;
    }
  }
  return TRUE;
}

namespace platform_test {

// Destroys the window and font records, so handles and pointers obtained from them must not be
// used afterwards. The loaded cursors, the count of live allocations and the echo setting are
// kept: cursor handles stay valid, and blocks still allocated are still counted.
void reset() {
  platform_state& s = state();
  s.allocations_until_failure = 0;
  s.windows.clear();
  s.fonts.clear();
  s.current_cursor = nullptr;
  s.cursor_set_calls = 0;
  s.cursor_position = {0, 0};
  s.message_box_answer = 0;
  s.message_box_handler = nullptr;
  s.message_boxes.clear();
  s.next_temp_file_number = 0;
}

void fail_allocation(int nth) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().allocations_until_failure = nth;
}

int live_allocations() { return state().live_allocations; }

// Unlike CreateWindowExA it sets an owner and takes the rectangle as edges; the owner is stored
// without a check.
HWND create_top_level_window(HWND owner, RECT screen_rect, const char* text) {
  auto window = std::make_unique<HWND__>();
  window->info.owner = owner;
  window->info.parent = nullptr;
  window->info.class_name = "AviUtl";
  window->info.text = text != nullptr ? text : "";
  window->info.style = 0;
  window->info.rect = screen_rect;
  window->info.control_id = 0;
  window->info.instance = nullptr;
  window->info.font = nullptr;
  HWND handle = window.get();
  window->info.handle = handle;
  state().windows.push_back(std::move(window));
  return handle;
}

// The pointer shows later changes to the window, such as a new text, and is valid until reset.
const window_info* find_window(HWND hwnd) { return known_window(hwnd) ? &hwnd->info : nullptr; }

// Returns copies in order of creation, which do not follow later changes. A null parent gives an
// empty list, although top-level windows do store a null parent.
std::vector<window_info> child_windows(HWND parent) {
  std::vector<window_info> children;
  for (const auto& w : state().windows)
    if (w->info.parent == parent && parent != nullptr) children.push_back(w->info);
  return children;
}

const font_info* find_font(HFONT font) {
  for (const auto& f : state().fonts)
    if (f.get() == font) return &f->info;
  return nullptr;
}

void set_cursor_position(int x, int y) { state().cursor_position = {x, y}; }

int cursor_resource_id(HCURSOR cursor) { return cursor != nullptr ? cursor->resource_id : 0; }

int cursor_set_calls() { return state().cursor_set_calls; }

void set_message_box_answer(int answer) { state().message_box_answer = answer; }

void set_message_box_handler(message_box_handler handler) { state().message_box_handler = std::move(handler); }

const std::vector<message_box_call>& message_boxes() { return state().message_boxes; }

void set_message_box_echo(bool echo) { state().message_box_echo = echo; }

void set_next_temp_file_number(unsigned number) {
  std::lock_guard<std::mutex> guard(state().lock);
  // Folds the number into 1..0xFFFF, so 0x10000 becomes 1; 0 is passed on to have a new start
  // drawn.
  state().next_temp_file_number = number == 0 ? 0 : (number - 1) % 0xFFFF + 1;
}

std::string cp932_to_utf8(const std::string& text) { return convert(text, "UTF-8", "CP932"); }

std::string utf8_to_cp932(const std::string& text) { return convert(text, "CP932", "UTF-8"); }

}  // namespace platform_test
