/*
 * Builds the column of buttons in the settings window and carries out their clicks. A table pairs
 * each label with a control id; create_settings_buttons walks it from top to bottom, and
 * handle_button_command later switches on the id that WM_COMMAND brings back. Undoing, loading
 * corrections and clearing a frame's fills also refresh the step title, as the other commands do
 * not.
 */
#include "plugin/buttons.h"

#include <cstdint>

#include "plugin/correction_store.h"
#include "plugin/data_files.h"
#include "plugin/work_buffers.h"

HFONT button_font = nullptr;

namespace {

struct button_row {
  const char* label;
  int id;
};

// Top to bottom; the ids are not in screen order.
constexpr button_row BUTTONS[8] = {
    {"手動修正Undo", BUTTON_UNDO},
    {"手動修正LOAD", BUTTON_LOAD_CORRECTIONS},
    {"手動修正SAVE", BUTTON_SAVE_CORRECTIONS},
    {"現Fの塗潰全ｸﾘｱ", BUTTON_CLEAR_FRAME_FILLS},
    {"自動消滅情報ｸﾘｱ", BUTTON_CLEAR_VANISH_FRAMES},
    {"色抜抹消", BUTTON_ERASE_COLOR_TABLE},
    {"色抜LOAD", BUTTON_LOAD_COLOR_TABLE},
    {"色抜SAVE", BUTTON_SAVE_COLOR_TABLE},
};

// Row r starts at y = 300 + 20 * r, so the last (r = 7) covers 440..457; a step below the height
// of 18 would make buttons overlap.
constexpr int BUTTON_X = 206;
constexpr int BUTTON_FIRST_Y = 300;
constexpr int BUTTON_ROW_STEP = 20;
constexpr int BUTTON_WIDTH = 100;
constexpr int BUTTON_HEIGHT = 18;
constexpr DWORD BUTTON_STYLE = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_VCENTER | BS_PUSHBUTTON;
static_assert(BUTTON_STYLE == 0x50030C00, "button style");

// Only IDYES erases; after any other answer the table stays as it was, yet the caller returns TRUE
// either way.
void erase_color_table(FILTER* fp) {
  // Without the work buffers there is no table to erase, so nothing is asked.
  if (color_table == nullptr) return;
  const HWND owner = fp != nullptr ? fp->hwnd : nullptr;
  const int answer = MessageBoxA(owner, "色抜きテーブルのデータを初期化するの。", "フェヌみぽ２フィルタ", MB_YESNO);
  if (answer == IDYES) erase_colour_table(plugin_painting_context().colours);
}

}  // namespace

BOOL create_settings_buttons(HWND hwnd, FILTER* fp) {
  button_font = CreateFontA(12, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | DEFAULT_PITCH, "ＭＳ Ｐゴシック");
  const HINSTANCE instance = fp != nullptr ? fp->dll_hinst : nullptr;
  for (int row = 0; row < 8; ++row) {
    // For a child window CreateWindowExA takes the control id in its menu parameter; going through
    // intptr_t widens the int to pointer size first.
    const HMENU id = reinterpret_cast<HMENU>(static_cast<std::intptr_t>(BUTTONS[row].id));
    const HWND button = CreateWindowExA(0, "BUTTON", BUTTONS[row].label, BUTTON_STYLE, BUTTON_X,
                                        BUTTON_FIRST_Y + BUTTON_ROW_STEP * row, BUTTON_WIDTH, BUTTON_HEIGHT, hwnd, id,
                                        instance, nullptr);
    // WM_SETFONT does not hand over ownership, so button_font must stay valid as long as the
    // buttons use it.
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(button_font), 0);
  }
  return FALSE;
}

BOOL handle_button_command(HWND hwnd, WPARAM wparam, void* editp, FILTER* fp) {
  switch (LOWORD(wparam)) {
    case BUTTON_UNDO: {
      const BOOL removed = undo_correction();
      update_step_title(hwnd);
      return removed;
    }
    case BUTTON_LOAD_CORRECTIONS:
      load_correction_csv(fp, editp);
      update_step_title(hwnd);
      return TRUE;
    case BUTTON_SAVE_CORRECTIONS:
      save_correction_csv(fp, editp);
      return TRUE;
    case BUTTON_CLEAR_FRAME_FILLS:
      clear_frame_fills(fp, editp);
      update_step_title(hwnd);
      return TRUE;
    case BUTTON_CLEAR_VANISH_FRAMES:
      clear_vanish_frames();
      return TRUE;
    case BUTTON_LOAD_COLOR_TABLE:
      load_color_table_file(fp, editp);
      return TRUE;
    case BUTTON_SAVE_COLOR_TABLE:
      save_color_table_file(fp, editp);
      return TRUE;
    case BUTTON_ERASE_COLOR_TABLE:
      erase_color_table(fp);
      return TRUE;
    default:
      // An id that is none of the eight gives TRUE only with 1 in the high word, the value
      // WM_COMMAND carries there for an accelerator key.
      return HIWORD(wparam) == 1 ? TRUE : FALSE;
  }
}
