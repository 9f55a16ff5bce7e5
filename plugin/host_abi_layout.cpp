// The host reads our records by position: every size and offset of the 32-bit interface, checked
// by each 32-bit compiler that builds the plug-in (MinGW i686 for the product, g++ -m32 for its
// Linux twin). 64-bit builds keep the same order with their natural sizes; the service slots,
// one pointer each, are checked there too.
#include <cstddef>

#include "plugin/host_abi.h"

// Stops the build when a field has moved, with a message naming the field and the expected place,
// such as "PIXEL_YC::cb at 2". Nothing is left to check at run time.
#define FM2_OFFSET(record, field, offset) \
  static_assert(offsetof(record, field) == (offset), #record "::" #field " at " #offset)
// Counts in pointers instead of bytes, so one list serves both word sizes: slot 51 means byte 204
// with 4-byte pointers and byte 408 with 8-byte ones.
#define FM2_SLOT(service, slot) \
  static_assert(offsetof(EXFUNC, service) == (slot) * sizeof(void*), "EXFUNC::" #service " in slot " #slot)

#if defined(__i386__)
// The byte offsets below all rest on these widths. Checking them first makes a wrong platform type
// show up as itself, not as a long list of moved fields.
static_assert(sizeof(int) == 4 && sizeof(BOOL) == 4 && sizeof(UINT) == 4 && sizeof(DWORD) == 4, "4-byte integers");
static_assert(sizeof(void*) == 4 && sizeof(HWND) == 4 && sizeof(HINSTANCE) == 4 && sizeof(HFONT) == 4,
              "4-byte pointers and handles");
// These two travel as arguments of func_WndProc, not as record fields. A different width would
// shift the arguments after them on the stack, editp and fp.
static_assert(sizeof(WPARAM) == 4 && sizeof(LPARAM) == 4, "4-byte message parameters");

// Three 2-byte values with no padding. Pointer arithmetic on ycp_edit multiplies by this size, so
// an extra byte would put every pixel after the first in the wrong place.
static_assert(sizeof(PIXEL_YC) == 6, "PIXEL_YC is 6 bytes");
FM2_OFFSET(PIXEL_YC, y, 0);
FM2_OFFSET(PIXEL_YC, cb, 2);
FM2_OFFSET(PIXEL_YC, cr, 4);
// Blue comes first and there is no fourth byte. A row of the largest width, 2048 pixels, takes
// 6144 bytes and so fits in the 8192-byte rows of rgb_frame.
static_assert(sizeof(PIXEL) == 3, "PIXEL is 3 bytes");
FM2_OFFSET(PIXEL, b, 0);
FM2_OFFSET(PIXEL, g, 1);
FM2_OFFSET(PIXEL, r, 2);

// The size alone would not notice two ints changing places, so each field has its own check as
// well.
static_assert(sizeof(FILTER_PROC_INFO) == 104, "FILTER_PROC_INFO is 104 bytes");
FM2_OFFSET(FILTER_PROC_INFO, flag, 0);
FM2_OFFSET(FILTER_PROC_INFO, ycp_edit, 4);
FM2_OFFSET(FILTER_PROC_INFO, ycp_temp, 8);
FM2_OFFSET(FILTER_PROC_INFO, w, 12);
FM2_OFFSET(FILTER_PROC_INFO, h, 16);
// w, h, max_w and max_h are all ints: swapping w with max_w would compile and keep the size, yet
// make the row pitch wrong. This offset is what catches it.
FM2_OFFSET(FILTER_PROC_INFO, max_w, 20);
FM2_OFFSET(FILTER_PROC_INFO, max_h, 24);
FM2_OFFSET(FILTER_PROC_INFO, frame, 28);
FM2_OFFSET(FILTER_PROC_INFO, frame_n, 32);
FM2_OFFSET(FILTER_PROC_INFO, org_w, 36);
FM2_OFFSET(FILTER_PROC_INFO, org_h, 40);
FM2_OFFSET(FILTER_PROC_INFO, audiop, 44);
FM2_OFFSET(FILTER_PROC_INFO, audio_n, 48);
FM2_OFFSET(FILTER_PROC_INFO, audio_ch, 52);
FM2_OFFSET(FILTER_PROC_INFO, pixelp, 56);
FM2_OFFSET(FILTER_PROC_INFO, editp, 60);
FM2_OFFSET(FILTER_PROC_INFO, yc_size, 64);
FM2_OFFSET(FILTER_PROC_INFO, line_size, 68);
// The last field closes the sum: 72 + 8 * 4 = 104, so nothing follows reserve.
FM2_OFFSET(FILTER_PROC_INFO, reserve, 72);

// The size closes the same way: reserve at 48 plus 4 * 4 bytes is 64.
static_assert(sizeof(FILE_INFO) == 64, "FILE_INFO is 64 bytes");
FM2_OFFSET(FILE_INFO, flag, 0);
FM2_OFFSET(FILE_INFO, name, 4);
FM2_OFFSET(FILE_INFO, w, 8);
FM2_OFFSET(FILE_INFO, h, 12);
FM2_OFFSET(FILE_INFO, video_rate, 16);
FM2_OFFSET(FILE_INFO, video_scale, 20);
FM2_OFFSET(FILE_INFO, audio_rate, 24);
FM2_OFFSET(FILE_INFO, audio_ch, 28);
FM2_OFFSET(FILE_INFO, frame_n, 32);
FM2_OFFSET(FILE_INFO, video_decode_format, 36);
FM2_OFFSET(FILE_INFO, video_decode_bit, 40);
FM2_OFFSET(FILE_INFO, audio_n, 44);
FM2_OFFSET(FILE_INFO, reserve, 48);

// The plug-in fills this record for registration and reads it back in every callback, so a shift
// would do harm in both directions.
static_assert(sizeof(FILTER) == 140, "FILTER is 140 bytes");
FM2_OFFSET(FILTER, flag, 0);
FM2_OFFSET(FILTER, x, 4);
FM2_OFFSET(FILTER, y, 8);
FM2_OFFSET(FILTER, name, 12);
FM2_OFFSET(FILTER, track_n, 16);
FM2_OFFSET(FILTER, track_name, 20);
FM2_OFFSET(FILTER, track_default, 24);
FM2_OFFSET(FILTER, track_s, 28);
FM2_OFFSET(FILTER, track_e, 32);
FM2_OFFSET(FILTER, check_n, 36);
FM2_OFFSET(FILTER, check_name, 40);
FM2_OFFSET(FILTER, check_default, 44);
// Twelve 4-byte fields come before the first callback, 12 * 4 = 48. Were this offset wrong, the
// host would jump to an address taken from another field.
FM2_OFFSET(FILTER, func_proc, 48);
FM2_OFFSET(FILTER, func_init, 52);
FM2_OFFSET(FILTER, func_exit, 56);
FM2_OFFSET(FILTER, func_update, 60);
FM2_OFFSET(FILTER, func_WndProc, 64);
// track and check are read through these two places on every frame; a slip here would take the
// settings from unrelated memory.
FM2_OFFSET(FILTER, track, 68);
FM2_OFFSET(FILTER, check, 72);
FM2_OFFSET(FILTER, ex_data_ptr, 76);
FM2_OFFSET(FILTER, ex_data_size, 80);
FM2_OFFSET(FILTER, information, 84);
FM2_OFFSET(FILTER, func_save_start, 88);
FM2_OFFSET(FILTER, func_save_end, 92);
// The way to every service: if this field moved, the whole EXFUNC table would be looked up at a
// wrong address.
FM2_OFFSET(FILTER, exfunc, 96);
FM2_OFFSET(FILTER, hwnd, 100);
FM2_OFFSET(FILTER, dll_hinst, 104);
FM2_OFFSET(FILTER, ex_data_def, 108);
FM2_OFFSET(FILTER, func_is_saveframe, 112);
FM2_OFFSET(FILTER, func_project_load, 116);
FM2_OFFSET(FILTER, func_project_save, 120);
FM2_OFFSET(FILTER, func_modify_title, 124);
FM2_OFFSET(FILTER, dll_path, 128);
FM2_OFFSET(FILTER, reserve, 132);

// 73 services of 4 bytes and 28 bytes of reserve: 292 + 28 = 320.
static_assert(sizeof(EXFUNC) == 320, "EXFUNC is 320 bytes");
// Two services pinned in plain bytes, as a cross-check of the slot list that does not depend on
// its multiplication: 30 * 4 = 120 and 51 * 4 = 204.
FM2_OFFSET(EXFUNC, rgb2yc, 120);
FM2_OFFSET(EXFUNC, exec_multi_thread_func, 204);
#endif

// From here on the checks stand outside the 32-bit guard. Slot numbers run from 0 without a gap,
// in declaration order; a new service would take the next number and shorten reserve to keep the
// size.
FM2_SLOT(get_ycp_ofs, 0);
FM2_SLOT(get_ycp, 1);
FM2_SLOT(get_pixelp, 2);
FM2_SLOT(get_audio, 3);
FM2_SLOT(is_editing, 4);
FM2_SLOT(is_saving, 5);
FM2_SLOT(get_frame, 6);
FM2_SLOT(get_frame_n, 7);
FM2_SLOT(get_frame_size, 8);
FM2_SLOT(set_frame, 9);
FM2_SLOT(set_frame_n, 10);
FM2_SLOT(copy_frame, 11);
FM2_SLOT(copy_video, 12);
FM2_SLOT(copy_audio, 13);
FM2_SLOT(copy_clip, 14);
FM2_SLOT(paste_clip, 15);
FM2_SLOT(get_frame_status, 16);
FM2_SLOT(set_frame_status, 17);
FM2_SLOT(is_saveframe, 18);
FM2_SLOT(is_keyframe, 19);
FM2_SLOT(is_recompress, 20);
FM2_SLOT(filter_window_update, 21);
FM2_SLOT(is_filter_window_disp, 22);
FM2_SLOT(get_file_info, 23);
FM2_SLOT(get_config_name, 24);
FM2_SLOT(is_filter_active, 25);
FM2_SLOT(get_pixel_filtered, 26);
FM2_SLOT(get_audio_filtered, 27);
FM2_SLOT(get_select_frame, 28);
FM2_SLOT(set_select_frame, 29);
FM2_SLOT(rgb2yc, 30);
FM2_SLOT(yc2rgb, 31);
FM2_SLOT(dlg_get_load_name, 32);
FM2_SLOT(dlg_get_save_name, 33);
FM2_SLOT(ini_load_int, 34);
FM2_SLOT(ini_save_int, 35);
FM2_SLOT(ini_load_str, 36);
FM2_SLOT(ini_save_str, 37);
FM2_SLOT(get_source_file_info, 38);
FM2_SLOT(get_source_video_number, 39);
FM2_SLOT(get_sys_info, 40);
FM2_SLOT(get_filterp, 41);
FM2_SLOT(get_ycp_filtering, 42);
FM2_SLOT(get_audio_filtering, 43);
FM2_SLOT(set_ycp_filtering_cache_size, 44);
FM2_SLOT(get_ycp_filtering_cache, 45);
FM2_SLOT(get_ycp_source_cache, 46);
FM2_SLOT(get_disp_pixelp, 47);
FM2_SLOT(get_pixel_source, 48);
FM2_SLOT(get_pixel_filtered_ex, 49);
FM2_SLOT(get_ycp_filtering_cache_ex, 50);
FM2_SLOT(exec_multi_thread_func, 51);
FM2_SLOT(create_yc, 52);
FM2_SLOT(delete_yc, 53);
FM2_SLOT(load_image, 54);
FM2_SLOT(resize_yc, 55);
FM2_SLOT(copy_yc, 56);
FM2_SLOT(draw_text, 57);
FM2_SLOT(avi_file_open, 58);
FM2_SLOT(avi_file_close, 59);
FM2_SLOT(avi_file_read_video, 60);
FM2_SLOT(avi_file_read_audio, 61);
FM2_SLOT(avi_file_get_video_pixelp, 62);
FM2_SLOT(get_avi_file_filter, 63);
FM2_SLOT(avi_file_read_audio_sample, 64);
FM2_SLOT(avi_file_set_audio_sample_rate, 65);
FM2_SLOT(get_frame_status_table, 66);
FM2_SLOT(set_undo, 67);
FM2_SLOT(add_menu_item, 68);
FM2_SLOT(edit_open, 69);
FM2_SLOT(edit_close, 70);
FM2_SLOT(edit_output, 71);
FM2_SLOT(set_config, 72);
// reserve starting at slot 73 proves that exactly 73 pointers come before it, so a service added
// without a check of its own still fails here.
FM2_SLOT(reserve, 73);
// Measured in ints because the element stays 4 bytes on 64-bit, where a count in pointers would
// not come out even.
static_assert(sizeof(EXFUNC::reserve) == 7 * sizeof(int), "seven reserve ints after the last service");

// The flags are compared with literal values, so an edit to a constant in the header cannot pass
// unnoticed.
static_assert(FILTER_FLAG_EX_INFORMATION == 0x40000 && FILTER_FLAG_WINDOW_SIZE == 0x4000 &&
                  FILTER_FLAG_MAIN_MESSAGE == 0x40000000,
              "filter flags");
// WM_USER is checked too, since the message numbers are built on it: 0x400 + 120 (0x78) gives
// 0x478, and the next three follow in order.
static_assert(WM_USER == 0x400 && WM_FILTER_INIT == 0x467 && WM_FILTER_MAIN_MOUSE_DOWN == 0x478 &&
                  WM_FILTER_MAIN_MOUSE_UP == 0x479 && WM_FILTER_MAIN_MOUSE_MOVE == 0x47A &&
                  WM_FILTER_MAIN_KEY_DOWN == 0x47B,
              "host messages");
