// The host's filter plug-in interface: records, services and messages, laid out exactly as
// the host reads them (natural alignment, no packing). The host was not written here and
// reads these records by position, so every field keeps its place.
#pragma once

#include <cstddef>

#include "pipeline/pixels.h"
#include "platform/win32.h"


// Each call of func_proc brings this record beside the FILTER. On 32-bit it is 26 four-byte units,
// 18 fields and 8 reserve ints, which makes 104 bytes. On 64-bit the pointers widen and padding
// appears, so only the order of the fields carries over.
struct FILTER_PROC_INFO {
  int flag;
  // Row y starts at ycp_edit + y * max_w. With w 720 and max_w 1280, the step from the end of one
  // row to the next skips 560 pixels, so stepping by w would shear the picture.
  PIXEL_YC* ycp_edit;
  PIXEL_YC* ycp_temp;
  int w, h;
  int max_w, max_h;  // max_w is the row pitch of ycp_edit in pixels
  int frame;
  int frame_n;
  int org_w, org_h;
  short* audiop;
  int audio_n, audio_ch;
  PIXEL* pixelp;
  // An opaque handle: the plug-in never looks inside it and hands it back to the services that
  // take an editp, such as get_frame and is_saving.
  void* editp;
  int yc_size, line_size;
  int reserve[8];
};

// Filled through a pointer by services such as get_file_info, so a record shorter than the host
// expects would let it write past the end. Its 12 fields and 4 reserve ints make 64 bytes on
// 32-bit.
struct FILE_INFO {
  int flag;
  LPSTR name;
  int w, h;
  // The frame rate is a fraction, video_rate / video_scale: 30000 / 1001 is about 29.97 frames a
  // second. Dividing as integers would lose the fractional part.
  int video_rate, video_scale;
  int audio_rate;
  int audio_ch;
  int frame_n;
  DWORD video_decode_format;
  int video_decode_bit;
  int audio_n;
  int reserve[4];
};

// FRAME_STATUS and SYS_INFO are used here only behind pointers, so an incomplete type is enough to
// keep the service signatures right.
struct FRAME_STATUS;
struct SYS_INFO;
struct FILTER;

// The shape of a function run on the host's threads; run_band is the one used here. It splits its
// work by thread_id, from 0 to thread_num - 1: with 100 rows and 3 threads, thread 1 takes rows 33
// to 65. param1 and param2 carry the caller's own data.
typedef void(FM2_CDECL* MULTI_THREAD_FUNC)(int thread_id, int thread_num, void* param1, void* param2);

// A table of 73 function pointers reached through FILTER::exfunc. A service is found by its slot
// alone, so those the plug-in does not call must stay declared too: removing or inserting one
// would make every later name call its neighbour, with the wrong arguments.
struct EXFUNC {
  void(FM2_CDECL* get_ycp_ofs)(void* editp, int n, int ofs);
  void*(FM2_CDECL* get_ycp)(void* editp, int n);
  void*(FM2_CDECL* get_pixelp)(void* editp, int n);
  int(FM2_CDECL* get_audio)(void* editp, int n, void* buf);
  BOOL(FM2_CDECL* is_editing)(void* editp);
  BOOL(FM2_CDECL* is_saving)(void* editp);
  // process_frame takes its frame number from here, not from FILTER_PROC_INFO::frame, and uses it
  // as the key of the frame cache.
  int(FM2_CDECL* get_frame)(void* editp);
  int(FM2_CDECL* get_frame_n)(void* editp);
  BOOL(FM2_CDECL* get_frame_size)(void* editp, int* w, int* h);
  int(FM2_CDECL* set_frame)(void* editp, int n);
  int(FM2_CDECL* set_frame_n)(void* editp, int n);
  BOOL(FM2_CDECL* copy_frame)(void* editp, int d, int s);
  BOOL(FM2_CDECL* copy_video)(void* editp, int d, int s);
  BOOL(FM2_CDECL* copy_audio)(void* editp, int d, int s);
  BOOL(FM2_CDECL* copy_clip)(HWND hwnd, void* pixelp, int w, int h);
  BOOL(FM2_CDECL* paste_clip)(HWND hwnd, void* editp, int n);
  BOOL(FM2_CDECL* get_frame_status)(void* editp, int n, FRAME_STATUS* fsp);
  BOOL(FM2_CDECL* set_frame_status)(void* editp, int n, FRAME_STATUS* fsp);
  BOOL(FM2_CDECL* is_saveframe)(void* editp, int n);
  BOOL(FM2_CDECL* is_keyframe)(void* editp, int n);
  BOOL(FM2_CDECL* is_recompress)(void* editp, int n);
  BOOL(FM2_CDECL* filter_window_update)(void* fp);
  BOOL(FM2_CDECL* is_filter_window_disp)(void* fp);
  BOOL(FM2_CDECL* get_file_info)(void* editp, FILE_INFO* fip);
  LPSTR(FM2_CDECL* get_config_name)(void* editp, int n);
  BOOL(FM2_CDECL* is_filter_active)(void* fp);
  BOOL(FM2_CDECL* get_pixel_filtered)(void* editp, int n, void* pixelp, int* w, int* h);
  int(FM2_CDECL* get_audio_filtered)(void* editp, int n, void* buf);
  BOOL(FM2_CDECL* get_select_frame)(void* editp, int* s, int* e);
  BOOL(FM2_CDECL* set_select_frame)(void* editp, int s, int e);
  BOOL(FM2_CDECL* rgb2yc)(PIXEL_YC* ycp, PIXEL* pixelp, int w);
  // Converts w pixels of a single row, destination first. The caller works out both row addresses,
  // since the two pictures have different pitches; rgb2yc mirrors it with the arguments swapped.
  BOOL(FM2_CDECL* yc2rgb)(PIXEL* pixelp, PIXEL_YC* ycp, int w);
  BOOL(FM2_CDECL* dlg_get_load_name)(LPSTR name, LPSTR filter, LPSTR def);
  BOOL(FM2_CDECL* dlg_get_save_name)(LPSTR name, LPSTR filter, LPSTR def);
  int(FM2_CDECL* ini_load_int)(void* fp, LPSTR key, int n);
  int(FM2_CDECL* ini_save_int)(void* fp, LPSTR key, int n);
  BOOL(FM2_CDECL* ini_load_str)(void* fp, LPSTR key, LPSTR str, LPSTR def);
  BOOL(FM2_CDECL* ini_save_str)(void* fp, LPSTR key, LPSTR str);
  BOOL(FM2_CDECL* get_source_file_info)(void* editp, FILE_INFO* fip, int source_file_id);
  BOOL(FM2_CDECL* get_source_video_number)(void* editp, int n, int* source_file_id, int* source_video_number);
  BOOL(FM2_CDECL* get_sys_info)(void* editp, SYS_INFO* sip);
  void*(FM2_CDECL* get_filterp)(int filter_id);
  void*(FM2_CDECL* get_ycp_filtering)(void* fp, void* editp, int n, void* reserve);
  int(FM2_CDECL* get_audio_filtering)(void* fp, void* editp, int n, void* buf);
  BOOL(FM2_CDECL* set_ycp_filtering_cache_size)(void* fp, int w, int h, int d, int flag);
  void*(FM2_CDECL* get_ycp_filtering_cache)(void* fp, void* editp, int n);
  void*(FM2_CDECL* get_ycp_source_cache)(void* editp, int n, int ofs);
  void*(FM2_CDECL* get_disp_pixelp)(void* editp, DWORD format);
  BOOL(FM2_CDECL* get_pixel_source)(void* editp, int n, void* pixelp, DWORD format);
  BOOL(FM2_CDECL* get_pixel_filtered_ex)(void* editp, int n, void* pixelp, int* w, int* h, DWORD format);
  PIXEL_YC*(FM2_CDECL* get_ycp_filtering_cache_ex)(void* fp, void* editp, int n, int* w, int* h);
  // May be null: both process_frame and run_on_host_threads test the slot first and fall back to
  // the calling thread. The result does not tell how much of the work was done.
  BOOL(FM2_CDECL* exec_multi_thread_func)(MULTI_THREAD_FUNC func, void* param1, void* param2);
  PIXEL_YC*(FM2_CDECL* create_yc)(void);
  void(FM2_CDECL* delete_yc)(PIXEL_YC* ycp);
  BOOL(FM2_CDECL* load_image)(PIXEL_YC* ycp, LPSTR file, int* w, int* h, int flag);
  void(FM2_CDECL* resize_yc)(PIXEL_YC* ycp, int w, int h, PIXEL_YC* src, int sx, int sy, int sw, int sh);
  void(FM2_CDECL* copy_yc)(PIXEL_YC* ycp, int x, int y, PIXEL_YC* src, int sx, int sy, int sw, int sh, int tr);
  void(FM2_CDECL* draw_text)(PIXEL_YC* ycp, int x, int y, LPSTR text, int r, int g, int b, int tr, HFONT hfont,
                             int* w, int* h);
  void*(FM2_CDECL* avi_file_open)(LPSTR file, FILE_INFO* fip, int flag);
  void(FM2_CDECL* avi_file_close)(void* afh);
  BOOL(FM2_CDECL* avi_file_read_video)(void* afh, PIXEL_YC* ycp, int n);
  int(FM2_CDECL* avi_file_read_audio)(void* afh, void* buf, int n);
  void*(FM2_CDECL* avi_file_get_video_pixelp)(void* afh, int n);
  LPSTR(FM2_CDECL* get_avi_file_filter)(int type);
  int(FM2_CDECL* avi_file_read_audio_sample)(void* afh, int start, int length, void* buf);
  int(FM2_CDECL* avi_file_set_audio_sample_rate)(void* afh, int audio_rate, int audio_ch);
  BYTE*(FM2_CDECL* get_frame_status_table)(void* editp, int type);
  BOOL(FM2_CDECL* set_undo)(void* editp);
  BOOL(FM2_CDECL* add_menu_item)(void* fp, LPSTR name, HWND hwnd, int id, int def_key, int flag);
  BOOL(FM2_CDECL* edit_open)(void* editp, LPSTR file, int flag);
  BOOL(FM2_CDECL* edit_close)(void* editp);
  BOOL(FM2_CDECL* edit_output)(void* editp, LPSTR file, int flag, LPSTR type);
  BOOL(FM2_CDECL* set_config)(void* editp, int n, LPSTR name);
  // These are ints, not pointers, so they take 28 bytes on either word size. On 32-bit the table
  // is 73 * 4 + 28 = 320 bytes.
  int reserve[7];
};

// FILTER_DLL and FILTER share one layout; the host hands the callbacks a FILTER whose
// runtime fields (track, check, exfunc, hwnd, dll_hinst) it has filled.
struct FILTER {
  // An OR of the FILTER_FLAG_ values below.
  int flag;
  int x, y;
  LPSTR name;
  // Gives the length of the four arrays that follow: label, default, minimum (track_s) and maximum
  // (track_e). Entry i of each describes the same slider, so all four must have track_n entries in
  // the same order.
  int track_n;
  LPSTR* track_name;
  int* track_default;
  int* track_s;
  int* track_e;
  int check_n;
  LPSTR* check_name;
  int* check_default;
  // The host calls these, so each must keep the FM2_CDECL convention. A callback the filter does
  // not provide is left null, as registration.cpp does with func_update.
  BOOL(FM2_CDECL* func_proc)(FILTER* fp, FILTER_PROC_INFO* fpip);
  BOOL(FM2_CDECL* func_init)(FILTER* fp);
  BOOL(FM2_CDECL* func_exit)(FILTER* fp);
  BOOL(FM2_CDECL* func_update)(FILTER* fp, int status);
  BOOL(FM2_CDECL* func_WndProc)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* editp, FILTER* fp);
  // Current slider positions, indexed like track_name; check holds the checkbox states in the same
  // way. Both are null in the registered table, which is why process_frame tests them before
  // reading.
  int* track;
  int* check;
  void* ex_data_ptr;
  int ex_data_size;
  LPSTR information;
  BOOL(FM2_CDECL* func_save_start)(FILTER* fp, int s, int e, void* editp);
  BOOL(FM2_CDECL* func_save_end)(FILTER* fp, void* editp);
  EXFUNC* exfunc;
  HWND hwnd;
  HINSTANCE dll_hinst;
  void* ex_data_def;
  BOOL(FM2_CDECL* func_is_saveframe)(FILTER* fp, void* editp, int saveno, int frame, int fps, int edit_flag,
                                     int inter);
  BOOL(FM2_CDECL* func_project_load)(FILTER* fp, void* editp, void* data, int size);
  BOOL(FM2_CDECL* func_project_save)(FILTER* fp, void* editp, void* data, int* size);
  BOOL(FM2_CDECL* func_modify_title)(FILTER* fp, void* editp, int frame, LPSTR title, int max_title);
  LPSTR dll_path;
  int reserve[2];
};
typedef FILTER FILTER_DLL;

// Single bits, so they can be combined. The registration sets EX_INFORMATION, which goes with the
// information text, and MAIN_MESSAGE, which asks for the WM_FILTER_MAIN_ messages below.
constexpr int FILTER_FLAG_EX_INFORMATION = 0x40000;
constexpr int FILTER_FLAG_WINDOW_SIZE = 0x4000;
constexpr int FILTER_FLAG_MAIN_MESSAGE = 0x40000000;

// Message numbers are agreed with the host as offsets from WM_USER (0x400): 1024 + 103 gives 1127,
// or 0x467.
constexpr UINT WM_FILTER_INIT = WM_USER + 103;
constexpr UINT WM_FILTER_MAIN_MOUSE_DOWN = WM_USER + 120;
constexpr UINT WM_FILTER_MAIN_MOUSE_UP = WM_USER + 121;
constexpr UINT WM_FILTER_MAIN_MOUSE_MOVE = WM_USER + 122;
constexpr UINT WM_FILTER_MAIN_KEY_DOWN = WM_USER + 123;

// The exported entry point: __stdcall on 32-bit Windows, C linkage everywhere.
#ifdef _WIN32
#define FM2_EXPORT_CALL __stdcall
#else
#define FM2_EXPORT_CALL
#endif
// The type of GetFilterTable. On 32-bit Windows the convention decides who clears the stack, so
// caller and function must agree on it.
typedef FILTER_DLL*(FM2_EXPORT_CALL* GET_FILTER_TABLE)(void);

// Every size and offset is checked in host_abi_layout.cpp.
