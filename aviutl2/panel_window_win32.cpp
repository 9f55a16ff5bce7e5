// The painting panel's window under Windows: an unparented popup made in RegisterPlugin, which
// the host reparents and docks; its messages go to the model, the model's picture is drawn
// with GDI, the child controls carry the 1.x labels with short English tooltips.
#if defined(_WIN32)
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <cmath>
#include <cwchar>
#include <new>
#include <string>

#include "aviutl2/panel_messages.h"

namespace {

// Builds the panel's popup window with its child controls, feeds window messages to the
// painting_panel and paints the picture it holds. start_painting_panel makes the window, then the
// panel that posts to it, then stores the panel_window in the window's user data, where
// window_procedure finds it again for each message. Posts return through the message queue as
// POSTED and so reach the panel on the window's thread. After input, redraw invalidates the
// picture and refreshes the texts. stop_painting_panel detaches the listeners and the user data
// before it frees anything.
constexpr wchar_t WINDOW_CLASS[] = L"FenuMipo2PaintingPanel";

// The tooltip is a popup owned by hwnd and is destroyed with it; panel and font have to be
// released separately.
struct panel_window {
  HWND hwnd = nullptr;
  painting_panel* panel = nullptr;
  HFONT font = nullptr;
  HWND tooltip = nullptr;
};

panel_window* the_window = nullptr;

// Both character types are 16 bits wide under Windows, so nothing is converted; the result is
// valid only as long as the text passed in.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// One entry of the control table. An id of 0 marks a fixed caption, row is multiplied by
// ROW_HEIGHT, x and width are client pixels, and a null tip gives no tooltip.
struct control_spec {
  int id;
  const wchar_t* kind;
  const char16_t* label;
  DWORD style;
  int row, x, width;
  const char16_t* tip;
};

constexpr DWORD BUTTON_STYLE = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// An automatic check box toggles itself before it notifies, so WM_COMMAND just reads the new
// state.
constexpr DWORD CHECK_STYLE = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD LIST_STYLE = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD FIELD_STYLE = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER;
constexpr DWORD LABEL_STYLE = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;

// The controls are created in this order. CONTROL_MESSAGE is not listed: it has a line of its own
// below the three rows and is made at the end of create_controls.
const control_spec CONTROLS[] = {
    {CONTROL_RECORD_CORRECTIONS, L"BUTTON", u"*手動修正記録(ペン先１は塗潰し)", CHECK_STYLE, 0, 4, 210,
     u"Paint corrections: pen 1 places fill points, pens 2-5 draw lines, Ctrl erases"},
    {CONTROL_RECORD_COLOURS, L"BUTTON", u"*不要な線下の色を記録", CHECK_STYLE, 0, 218, 160,
     u"Record the colours under unwanted lines (Ctrl clears)"},
    {0, L"STATIC", u"手ペン先", LABEL_STYLE, 0, 384, 50, nullptr},
    {CONTROL_PEN_SIZE, L"COMBOBOX", u"", LIST_STYLE, 0, 436, 44, u"Pen size (keys 1-5)"},
    {0, L"STATIC", u"手持続F", LABEL_STYLE, 0, 486, 48, nullptr},
    {CONTROL_PEN_DURATION, L"EDIT", u"0", FIELD_STYLE, 0, 536, 50, u"Further frames a new correction lasts"},
    {CONTROL_UNDO, L"BUTTON", u"手動修正Undo", BUTTON_STYLE, 1, 4, 96, u"Undo the last stroke (U, Ctrl+Z)"},
    {CONTROL_CLEAR_FILL_POINTS, L"BUTTON", u"現Fの塗潰全ｸﾘｱ", BUTTON_STYLE, 1, 104, 100, u"Clear this frame's fill points"},
    {CONTROL_CLEAR_EXTINCTION, L"BUTTON", u"自動消滅情報ｸﾘｱ", BUTTON_STYLE, 1, 208, 100, u"Clear the extinction record"},
    {CONTROL_IMPORT_CSV, L"BUTTON", u"手動修正LOAD", BUTTON_STYLE, 1, 312, 96, u"Import a correction CSV into the project"},
    {CONTROL_EXPORT_CSV, L"BUTTON", u"手動修正SAVE", BUTTON_STYLE, 1, 412, 96, u"Export the project's corrections to a CSV"},
    {CONTROL_SAVE_TABLE, L"BUTTON", u"色抜SAVE", BUTTON_STYLE, 1, 512, 74, u"Save the colour table to its file"},
    {CONTROL_VIEW, L"COMBOBOX", u"", LIST_STYLE, 2, 4, 96, u"Show the result, the mask only, or the source"},
    {0, L"STATIC", u"不透明度", LABEL_STYLE, 2, 106, 52, nullptr},
    {CONTROL_OPACITY, L"EDIT", u"100", FIELD_STYLE, 2, 160, 40, u"Opacity of the result over the source, percent"},
    {CONTROL_FIT, L"BUTTON", u"全体", BUTTON_STYLE, 2, 206, 48, u"Zoom to fit"},
    {CONTROL_ACTUAL_SIZE, L"BUTTON", u"100%", BUTTON_STYLE, 2, 258, 48, u"Zoom to 100 %"},
    {CONTROL_STATUS, L"STATIC", u"", LABEL_STYLE, 2, 312, 240, u"Records in the project; unsaved colour table"},
};

// Three table rows and the message line fill the strip: 2 + 4 * 26 = 106, the value of
// PANEL_CONTROL_STRIP. The two must change together, or the controls and the picture no longer
// meet.
constexpr int ROW_HEIGHT = 26;

void update_texts(panel_window& w) {
  const painting_panel& panel = *w.panel;
  std::u16string status = u"手動修正Step数=" ;
  const std::string count = std::to_string(panel.step_count());
  status.append(count.begin(), count.end());
  if (panel.colour_table_unsaved()) status += u"  色抜テーブル未保存";
  SetWindowTextW(GetDlgItem(w.hwnd, CONTROL_STATUS), wide(status.c_str()));
  SetWindowTextW(GetDlgItem(w.hwnd, CONTROL_MESSAGE), wide(panel.message().c_str()));
}

// Only the status and message texts follow the window's width; the other controls return to their
// table positions. Captions have no id to look up and stay where create_controls put them.
void layout(panel_window& w, int width) {
  for (const control_spec& c : CONTROLS) {
    HWND child = c.id != 0 ? GetDlgItem(w.hwnd, c.id) : nullptr;
    if (child == nullptr) continue;
    // A combo box's height includes its dropped list, hence 160; the other kinds get 22. In this
    // table only COMBOBOX begins with C.
    const int h = c.kind[0] == L'C' ? 160 : ROW_HEIGHT - 4;
    // The status text takes the rest of its row: at width 640 it gets 640 - 312 - 4 = 324 pixels,
    // and at 396 or less it stays at 80.
    MoveWindow(child, c.x, 2 + c.row * ROW_HEIGHT, c.id == CONTROL_STATUS ? (width - c.x - 4 > 80 ? width - c.x - 4 : 80) : c.width, h, TRUE);
  }
  MoveWindow(GetDlgItem(w.hwnd, CONTROL_MESSAGE), 4, 2 + 3 * ROW_HEIGHT, width - 8 > 40 ? width - 8 : 40, ROW_HEIGHT - 4, TRUE);
}

void create_controls(panel_window& w) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w.hwnd, GWLP_HINSTANCE));
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  // On failure the font stays null and the controls keep their default one.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) w.font = CreateFontIndirectW(&metrics.lfMessageFont);
  w.tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, w.hwnd, nullptr, instance, nullptr);
  // Captions are numbered from 1000, clear of the panel_control ids, so that GetDlgItem cannot
  // return one in place of a real control.
  int label = 1000;
  for (const control_spec& c : CONTROLS) {
    const int id = c.id != 0 ? c.id : label++;
    HWND child = CreateWindowExW(0, c.kind, wide(c.label), c.style, c.x, 2 + c.row * ROW_HEIGHT, c.width, ROW_HEIGHT - 4,
                                 w.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (child == nullptr) continue;
    if (w.font != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);
    if (c.tip != nullptr && w.tooltip != nullptr) {
      TOOLINFOW tool{};
      tool.cbSize = sizeof(tool);
      // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch that
      // child's mouse messages itself, so window_procedure has none to relay.
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = w.hwnd;
      tool.uId = reinterpret_cast<UINT_PTR>(child);
      tool.lpszText = const_cast<wchar_t*>(wide(c.tip));
      SendMessageW(w.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  HWND message = CreateWindowExW(0, L"STATIC", L"", LABEL_STYLE, 4, 2 + 3 * ROW_HEIGHT, 580, ROW_HEIGHT - 4, w.hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(CONTROL_MESSAGE)), instance, nullptr);
  if (message != nullptr && w.font != nullptr) SendMessageW(message, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);
  HWND pens = GetDlgItem(w.hwnd, CONTROL_PEN_SIZE);
  for (const wchar_t* size : {L"1", L"2", L"3", L"4", L"5"}) SendMessageW(pens, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
  // Entry 0 is size 1, so a pen size of 3 selects entry 2; WM_COMMAND adds the 1 back.
  SendMessageW(pens, CB_SETCURSEL, w.panel->settings().pen_size - 1, 0);
  HWND views = GetDlgItem(w.hwnd, CONTROL_VIEW);
  for (const char16_t* view : {u"結果", u"マスクのみ", u"元画像"})
    SendMessageW(views, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(view)));
  SendMessageW(views, CB_SETCURSEL, 0, 0);
  CheckDlgButton(w.hwnd, CONTROL_RECORD_CORRECTIONS, w.panel->settings().record_corrections ? BST_CHECKED : BST_UNCHECKED);
  update_texts(w);
}

// Returns the chosen path, or an empty string when the user cancels or the dialog cannot be loaded
// or fails.
std::u16string ask_for_file(HWND owner, bool saving) {
  wchar_t name[MAX_PATH] = L"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  // Pairs of shown text and pattern, each ended by a null; the literal's own terminator adds the
  // second null that closes the list.
  ofn.lpstrFilter = L"CSVFile (*.csv)\0*.csv\0";
  ofn.lpstrFile = name;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = L"csv";
  ofn.Flags = saving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
  // Loaded when asked for, so that the module imports only the system's core DLLs.
  typedef BOOL(WINAPI * file_dialog)(OPENFILENAMEW*);
  HMODULE dialogs = LoadLibraryW(L"comdlg32.dll");
  if (dialogs == nullptr) return std::u16string();
  const file_dialog ask =
      reinterpret_cast<file_dialog>(reinterpret_cast<void*>(GetProcAddress(dialogs, saving ? "GetSaveFileNameW" : "GetOpenFileNameW")));
  const BOOL chosen = ask != nullptr && ask(&ofn);
  FreeLibrary(dialogs);
  return chosen ? std::u16string(reinterpret_cast<const char16_t*>(name)) : std::u16string();
}

// Text without leading digits, such as an emptied field, gives 0. A number too large gives
// LONG_MAX, which fits an int because long has 32 bits here. No other range is applied.
int number_in(HWND field) {
  wchar_t text[32] = L"";
  GetWindowTextW(field, text, 32);
  return static_cast<int>(wcstol(text, nullptr, 10));
}

void paint_picture(panel_window& w, HDC dc) {
  RECT client;
  GetClientRect(w.hwnd, &client);
  RECT area{0, PANEL_CONTROL_STRIP, client.right, client.bottom};
  const painting_panel& panel = *w.panel;
  // Saves the clip region, stretch mode and brush origin changed below, so that RestoreDC hands
  // the context back as it came.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  if (panel.picture() != nullptr) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = panel.picture_width();
    // A negative height tells GDI that the rows run top down.
    info.bmiHeader.biHeight = -panel.picture_height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The same rounding as the pen's cells: image pixel i from floor(origin + i * zoom).
    const int x = static_cast<int>(std::floor(panel.origin_x()));
    const int y = static_cast<int>(std::floor(panel.origin_y()));
    // The size is the difference of two rounded edges, not a rounded product. With origin 10.6,
    // width 3 and zoom 1.5 the edges are 10 and floor(15.1) = 15, so 5 pixels; floor(4.5) would
    // give 4 and the picture would end short of the pen's cells.
    const int dw = static_cast<int>(std::floor(panel.origin_x() + panel.picture_width() * panel.zoom())) - x;
    const int dh = static_cast<int>(std::floor(panel.origin_y() + panel.picture_height() * panel.zoom())) - y;
    // HALFTONE averages the pixels merged when shrinking; COLORONCOLOR keeps enlarged pixels as
    // plain blocks.
    SetStretchBltMode(dc, panel.zoom() < 1 ? HALFTONE : COLORONCOLOR);
    // Windows asks for the brush origin to be set again after HALFTONE is chosen, or brushes may
    // be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, x, y, dw, dh, 0, 0, panel.picture_width(), panel.picture_height(), panel.picture(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    // The pen's footprint at the panel's zoom, white with a black outline as the 1.x cursors.
    const std::vector<panel_rect> cells = panel.pen_cursor_cells();
    // All the black goes down before any white. In a single pass a cell's outline would cover the
    // edge of the neighbour already drawn; this way black remains only around the whole footprint.
    for (const panel_rect& c : cells) {
      RECT outer{c.left - 1, c.top - 1, c.right + 1, c.bottom + 1};
      FillRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    for (const panel_rect& c : cells) {
      RECT cell{c.left, c.top, c.right, c.bottom};
      FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
  }
  RestoreDC(dc, saved);
}

void redraw(panel_window& w) {
  RECT client;
  GetClientRect(w.hwnd, &client);
  RECT area{0, PANEL_CONTROL_STRIP, client.right, client.bottom};
  // No erase is requested, because paint_picture fills the whole area itself.
  InvalidateRect(w.hwnd, &area, FALSE);
  update_texts(w);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  panel_window* w = reinterpret_cast<panel_window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages sent while the window is being created, or after stop_painting_panel clears the user
  // data, get default handling.
  if (w == nullptr || w->panel == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  painting_panel& panel = *w->panel;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      paint_picture(*w, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Erases the control strip alone, since paint_picture covers the rest; returning 1 tells
    // Windows that the background is done.
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      RECT strip{0, 0, client.right, PANEL_CONTROL_STRIP};
      FillRect(reinterpret_cast<HDC>(wparam), &strip, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_SIZE:
      translate(panel, message, wparam, lparam);
      layout(*w, LOWORD(lparam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
      SetFocus(hwnd);
      // Capture keeps the moves and the release coming here when a drag leaves the window.
      SetCapture(hwnd);
      translate(panel, message, wparam, lparam);
      redraw(*w);
      return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
      translate(panel, message, wparam, lparam);
      // wparam holds the buttons still down. If left is released while middle is held, MK_MBUTTON
      // is set and the capture lasts until the second release.
      if (!(wparam & (MK_LBUTTON | MK_MBUTTON))) ReleaseCapture();
      redraw(*w);
      return 0;
    case WM_MOUSEMOVE: {
      // Windows drops the request once it has sent WM_MOUSELEAVE, so each move makes it again.
      TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
      TrackMouseEvent(&track);
      translate(panel, message, wparam, lparam);
      redraw(*w);
      return 0;
    }
    case WM_MOUSELEAVE:
      translate(panel, message, wparam, lparam);
      redraw(*w);
      return 0;
    case WM_MOUSEWHEEL: {
      // The wheel message gives screen pixels, unlike the other mouse messages. The signed casts
      // keep positions left of or above the primary monitor negative: 0xFFF6 is -10.
      POINT p{static_cast<std::int16_t>(LOWORD(lparam)), static_cast<std::int16_t>(HIWORD(lparam))};
      ScreenToClient(hwnd, &p);
      panel.wheel(static_cast<std::int16_t>(HIWORD(wparam)), p.x, p.y);
      redraw(*w);
      return 0;
    }
    case WM_KEYDOWN: {
      panel_modifiers mods;
      mods.control = GetKeyState(VK_CONTROL) < 0;
      mods.shift = GetKeyState(VK_SHIFT) < 0;
      // A key the panel does not take goes on to DefWindowProcW.
      if (!panel.key_down(static_cast<int>(wparam), mods)) break;
      // A key may have changed the pen size, so the list is made to match. CB_SETCURSEL sends no
      // CBN_SELCHANGE, so this does not come back as a command.
      SendMessageW(GetDlgItem(hwnd, CONTROL_PEN_SIZE), CB_SETCURSEL, panel.settings().pen_size - 1, 0);
      redraw(*w);
      return 0;
    }
    case WM_KEYUP:
      if (!panel.key_up(static_cast<int>(wparam))) break;
      redraw(*w);
      return 0;
    case WM_SETCURSOR:
      // A child's WM_SETCURSOR passes through its parent with the child's handle in wparam;
      // comparing it leaves the controls their own cursors.
      if (LOWORD(lparam) == HTCLIENT && reinterpret_cast<HWND>(wparam) == hwnd) {
        SetCursor(LoadCursorW(nullptr, panel.settings().record_corrections || panel.settings().record_colours ? MAKEINTRESOURCEW(32515) : MAKEINTRESOURCEW(32512)));  // IDC_CROSS, IDC_ARROW
        return TRUE;
      }
      break;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      const int code = HIWORD(wparam);
      HWND control = reinterpret_cast<HWND>(lparam);
      int value = 0;
      std::u16string path;
      if (id == CONTROL_RECORD_CORRECTIONS || id == CONTROL_RECORD_COLOURS) {
        value = IsDlgButtonChecked(hwnd, id) == BST_CHECKED;
      } else if (id == CONTROL_PEN_SIZE || id == CONTROL_VIEW) {
        // Lists and fields also notify of focus changes and the like; only a changed value becomes
        // a command.
        if (code != CBN_SELCHANGE) break;
        value = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0)) + (id == CONTROL_PEN_SIZE ? 1 : 0);
      } else if (id == CONTROL_PEN_DURATION || id == CONTROL_OPACITY) {
        if (code != EN_CHANGE) break;
        value = number_in(control);
      } else if (id == CONTROL_IMPORT_CSV || id == CONTROL_EXPORT_CSV) {
        // After a cancelled dialog the command still runs, with an empty path.
        path = ask_for_file(hwnd, id == CONTROL_EXPORT_CSV);
      }
      run_command(panel, id, value, path);
      // Keys go to the picture again after a click on a button.
      if (code == BN_CLICKED) SetFocus(hwnd);
      redraw(*w);
      return 0;
    }
    default:
      if (message == panel_message::POSTED || message == panel_message::QUERY) {
        translate(panel, message, wparam, lparam);
        // A query only reports the state, so it needs no repaint.
        if (message == panel_message::POSTED) redraw(*w);
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void post_to_window(void* window, int kind) {
  // PostMessageW queues the kind and returns without waiting, so it can be called from any thread.
  PostMessageW(static_cast<HWND>(window), panel_message::POSTED, static_cast<WPARAM>(kind), 0);
}

HINSTANCE this_module() {
  HMODULE module = nullptr;
  // The function's own address identifies the module holding this code, which for a plugin is not
  // the host's executable. The reference count is left alone, so there is nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

}  // namespace

void start_painting_panel(general2::HostAppTable* host) {
  if (host == nullptr || host->register_window_client == nullptr || host->create_edit_handle == nullptr || the_window != nullptr)
    return;
  general2::EditHandle* edit = host->create_edit_handle();
  if (edit == nullptr) return;
  // The tooltips' class comes with the common controls, loaded (and kept) here so that the
  // module imports only the system's core DLLs.
  if (HMODULE common = LoadLibraryW(L"comctl32.dll")) {
    typedef BOOL(WINAPI * initialiser)(const INITCOMMONCONTROLSEX*);
    const initialiser init =
        reinterpret_cast<initialiser>(reinterpret_cast<void*>(GetProcAddress(common, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES};
    if (init != nullptr) init(&classes);
  }
  HINSTANCE instance = this_module();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = window_procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = WINDOW_CLASS;
  RegisterClassExW(&wc);
  panel_window* w = new (std::nothrow) panel_window();
  if (w == nullptr) return;
  // WS_CLIPCHILDREN keeps the parent's erasing and painting off the child controls.
  w->hwnd = CreateWindowExW(0, WINDOW_CLASS, wide(PANEL_NAME), WS_POPUP | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr,
                            nullptr, instance, nullptr);
  if (w->hwnd == nullptr) {
    delete w;
    return;
  }
  // Made after the window, because the panel needs its handle to post to.
  w->panel = new (std::nothrow) painting_panel(edit, post_to_window, w->hwnd);
  if (w->panel == nullptr) {
    DestroyWindow(w->hwnd);
    delete w;
    return;
  }
  SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  create_controls(*w);
  the_window = w;
  listen_to_host(host, w->panel);
  // Registered last: the host may size the window from here on, and WM_SIZE needs the user data
  // and the controls in place.
  host->register_window_client(PANEL_NAME, w->hwnd);
}

void stop_painting_panel() {
  panel_window* w = the_window;
  if (w == nullptr) return;
  the_window = nullptr;
  stop_listening();
  // Cleared first, so that the messages DestroyWindow sends do not reach the panel.
  SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, 0);
  DestroyWindow(w->hwnd);
  delete w->panel;
  // Deleted only after the controls that use it are gone.
  if (w->font != nullptr) DeleteObject(w->font);
  delete w;
  // A class can be unregistered only once its windows are destroyed, and with the same module
  // handle it was registered under.
  UnregisterClassW(WINDOW_CLASS, this_module());
}

#endif
