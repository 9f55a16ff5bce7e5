// The Win32 surface the plug-in uses. On Windows it is the real one; elsewhere it is
// our own stand-in library (platform/win32_linux.cpp), which behaves like Win32 for the
// calls the plug-in makes and lets tests script answers and observe effects
// (platform/test_hooks.h).
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shlwapi.h>

#define FM2_CDECL __cdecl

#else  // stand-ins

#include <cstddef>
#include <cstdint>

#define FM2_CDECL
#define WINAPI
#define CALLBACK

#if defined(FM2_PLATFORM_BUILD)
#define FM2_PLATFORM_API extern "C" __attribute__((visibility("default")))
#else
#define FM2_PLATFORM_API extern "C"
#endif

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned int UINT;
// An unsigned int and not an unsigned long, which is 64 bits wide on 64-bit Linux while a Win32
// DWORD has 32.
typedef unsigned int DWORD;
typedef unsigned short WORD;
// The message parameters are as wide as a pointer, because handles travel through them: WM_SETFONT
// carries its HFONT in a WPARAM.
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::intptr_t INT_PTR;
typedef std::size_t SIZE_T;
typedef void* LPVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;

struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HFONT__;
struct HMENU__;
struct HGDIOBJ__;
typedef HWND__* HWND;
typedef HINSTANCE__* HINSTANCE;
typedef HICON__* HCURSOR;
typedef HFONT__* HFONT;
typedef HMENU__* HMENU;

struct POINT {
  int x;
  int y;
};
struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Packs a 16-bit id into a pointer that must never be dereferenced; LoadCursorA turns it back into
// the number.
#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id))))
// For a value of 0x00050003 LOWORD gives 3 and HIWORD gives 5. Bits above 31 of a 64-bit parameter
// are dropped by both.
#define LOWORD(v) (static_cast<WORD>(static_cast<std::uintptr_t>(v) & 0xFFFF))
#define HIWORD(v) (static_cast<WORD>((static_cast<std::uintptr_t>(v) >> 16) & 0xFFFF))

constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;
// Bit flags that may be set together, so test them with & and not with ==.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr UINT GW_OWNER = 4;
// The button set is in the low four bits of a box's type; MessageBoxA masks them out before it
// compares.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
// No answer is 0, which leaves 0 free to mean "use the default" in the message box hooks.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr int FW_MEDIUM = 500;
constexpr DWORD SHIFTJIS_CHARSET = 128;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD PROOF_QUALITY = 2;
constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD FF_MODERN = 0x30;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_VCENTER = 0x0C00;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Counts the terminating zero, so the longest path has 259 bytes.
constexpr int MAX_PATH = 260;

// Receives one point of the line per call, with the data argument of LineDDA passed through
// unchanged.
typedef void(CALLBACK* LINEDDAPROC)(int x, int y, LPARAM data);

FM2_PLATFORM_API LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocation_type, DWORD protect);
// The size must be 0 when releasing; any other value fails and the block stays allocated.
FM2_PLATFORM_API BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD free_type);
FM2_PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
FM2_PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
FM2_PLATFORM_API HCURSOR GetCursor(void);
FM2_PLATFORM_API BOOL GetCursorPos(POINT* point);
FM2_PLATFORM_API HWND GetWindow(HWND hwnd, UINT command);
FM2_PLATFORM_API BOOL GetWindowRect(HWND hwnd, RECT* rect);
FM2_PLATFORM_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
FM2_PLATFORM_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                                   DWORD italic, DWORD underline, DWORD strike_out, DWORD char_set,
                                   DWORD out_precision, DWORD clip_precision, DWORD quality,
                                   DWORD pitch_and_family, LPCSTR face_name);
FM2_PLATFORM_API HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                                      int x, int y, int width, int height, HWND parent, HMENU menu,
                                      HINSTANCE instance, LPVOID param);
FM2_PLATFORM_API LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
FM2_PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
FM2_PLATFORM_API int wsprintfA(LPSTR buffer, LPCSTR format, ...);
FM2_PLATFORM_API void PathRemoveExtensionA(LPSTR path);
FM2_PLATFORM_API LPSTR PathFindFileNameA(LPCSTR path);
FM2_PLATFORM_API BOOL MoveFileExA(LPCSTR existing_name, LPCSTR new_name, DWORD flags);
// The result buffer must hold MAX_PATH bytes, whatever the length of the path.
FM2_PLATFORM_API UINT GetTempFileNameA(LPCSTR path_name, LPCSTR prefix, UINT unique, LPSTR temp_file_name);
FM2_PLATFORM_API BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data);

#endif  // _WIN32
