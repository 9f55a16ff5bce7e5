/*
 * Turns mouse, key and button messages into edits of a record log and a colour table, and renders
 * frames through the AviUtl2 filter with both. send() routes a message to pointer(), key() or
 * button(), which change the log, the table or the controls but draw nothing themselves. The
 * changes become visible at the next process(), which passes on the records every time and the
 * table only when table_changed_ is set. process() also keeps a copy of the input frame, and the
 * pen takes its colours from it, so a frame must have been processed before colours can be picked
 * up.
 */
#include "tools/fenumipo2/core_editing.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "correction/colour_recording.h"
#include "files/color_table_read.h"
#include "files/correction_line.h"
#include "files/staged_file.h"
#include "plugin/buttons.h"
#include "plugin/filter_settings.h"
#include "resources/cursor_pictures.h"
#include "tools/fenumipo2/editor_messages.h"
#include "tools/fenumipo2/tool_error.h"

namespace {

constexpr WPARAM KEY_CODE_MASK = 0x7F;
// The pen cursor by the display's zoom, as the 1.x filter chooses it.
constexpr double LARGEST_SCALE_1_RATIO = 1.5;
// A picture shown at twice its size has ratio 2.0 and gets the scale 2 cursor; 1.5 itself still
// counts as scale 1.
constexpr double LARGEST_SCALE_2_RATIO = 2.5;

constexpr const char* CSV_SUFFIX = "_HandWork.csv";
constexpr const char* CSV_FILTER = "CSVFile (*.csv)|*.csv";
constexpr const char* CSV_CAPTION = "フェヌ塗り絵フィルタ";
constexpr const char* TABLE_SUFFIX = "_ColorTable.mipo2";
constexpr const char* TABLE_FILTER = "MipoFile (*.mipo2)|*.mipo2";
constexpr const char* TABLE_CAPTION = "フェヌみぽ２フィルタ";
constexpr const char* CSV_OPEN_FAILED = "手動修正データ(CSV)ファイルが開けません[";
constexpr const char* TABLE_SAVE_FAILED = "色抜きテーブルデータ(mipo)ファイルファイルが開けません[";
constexpr const char* TABLE_LOAD_FAILED = "色抜きテーブルデータ(mipo)ファイルが開けません[";
constexpr const char* TABLE_WRONG_FORMAT = "フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w";
constexpr const char* ERASE_QUESTION = "色抜きテーブルのデータを初期化するの。";

// The video's path without its extension, and the suffix: the name the 1.x filter offers.
std::string default_name(const std::string& video_path, const char* suffix) {
  // A dot counts as an extension only after the last slash and not directly behind it:
  // "/v/clip.avi" gives "/v/clip" plus the suffix, while "/v.1/clip" and "/v/.clip" keep their
  // whole name.
  const std::size_t slash = video_path.find_last_of('/');
  const std::size_t dot = video_path.find_last_of('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? video_path.substr(0, dot) : video_path) + suffix;
}

// The text ends in an open bracket: the caller appends the path and the closing one, as with the
// other file messages.
std::string too_many_records(int count) {
  return "手動修正データが多すぎます(" + std::to_string(count) + "件以上)。AviUtl2用フィルタで編集できるのは" +
         std::to_string(core_editing::CAPACITY) +
         "件までです。\nThe file holds more corrections than the AviUtl2 filter's project keeps (" +
         std::to_string(core_editing::CAPACITY) + "); nothing was loaded.[";
}

}  // namespace

core_editing::core_editing(const std::string& filter2_path, const FILTER_DLL* controls, std::string video_path)
    : filter_(filter2_path),
      video_path_(std::move(video_path)),
      records_(static_cast<std::size_t>(CAPACITY)),
      table_(COLOR_TABLE_BYTES, 0) {
  // The log writes straight into the storage of records_, so that vector must never be resized or
  // replaced after this; load_corrections() copies into it for the same reason.
  log_.records = records_.data();
  log_.capacity = CAPACITY;
  std::memcpy(header_.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG));
  // The settings start where the 1.x filter's start, in its controls and in the items.
  std::vector<control_setting> defaults;
  // The defaults go through apply() so that the arrays here and the filter's items start out
  // equal.
  for (int i = 0; i < TRACK_CONTROLS; ++i) defaults.push_back({false, i, controls->track_default[i], ""});
  for (int i = 0; i < CHECK_CONTROLS; ++i) defaults.push_back({true, i, controls->check_default[i], ""});
  apply(defaults);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fenumipo2-table-XXXXXX";
  // mkdtemp replaces the X's inside pattern itself, so afterwards pattern holds the name of the
  // folder really made. An empty TMPDIR is treated like an unset one.
  if (mkdtemp(pattern.data()) == nullptr) throw tool_error("cannot make a folder for the colour table in " + pattern);
  table_folder_ = pattern;
}

// Both names are tried whether or not they were ever written, because rmdir removes only an empty
// folder; removing an absent file merely fails.
core_editing::~core_editing() {
  for (const char* name : {"/table0.mipo2", "/table1.mipo2"}) std::remove((table_folder_ + name).c_str());
  rmdir(table_folder_.c_str());
}

// The corrections go first and stay loaded if the colour table is then refused. The loaders report
// through ask(), which works without an answerer too, and leave their text in notice_ for the
// error thrown here.
void core_editing::load(const std::string& corrections, const std::string& colour_table) {
  const int boxes = message_boxes_;
  if (!corrections.empty() && !load_corrections(corrections))
    throw file_error(corrections, message_boxes_ > boxes ? "the filter refused it: " + notice_ : "cannot read it");
  if (!colour_table.empty() && !load_colour_table(colour_table))
    throw file_error(colour_table, "the filter refused it: " + notice_);
  notice_.clear();
}

// An index outside the local arrays is skipped here only to protect them; the filter is still
// given the whole list, in the order it came. A later setting for the same control wins in the
// arrays.
void core_editing::apply(const std::vector<control_setting>& settings) {
  for (const control_setting& s : settings) {
    if (s.index < 0 || s.index >= (s.is_check ? CHECK_CONTROLS : TRACK_CONTROLS)) continue;
    (s.is_check ? check_[s.index] : track_[s.index]) = s.value;
  }
  // The painting controls have no item; the filter has nothing to say about them.
  filter_.apply(settings);
}

std::string core_editing::settings_title() const {
  return "フェヌみぽ２(手動修正Step数=" + std::to_string(log_.count) + ")";
}

std::string core_editing::take_refusal() {
  std::string refusal;
  refusal.swap(refusal_);
  return refusal;
}

BOOL core_editing::send(UINT message, WPARAM wparam, LPARAM lparam, int screen_x) {
  switch (message) {
    case WM_FILTER_MAIN_MOUSE_DOWN:
    case WM_FILTER_MAIN_MOUSE_MOVE:
    case WM_FILTER_MAIN_MOUSE_UP:
      return pointer(message, wparam, lparam, screen_x);
    case WM_FILTER_MAIN_KEY_DOWN:
      return key(wparam);
    case WM_COMMAND:
      return button(LOWORD(wparam));
    default:
      return FALSE;
  }
}

BOOL core_editing::pointer(UINT message, WPARAM wparam, LPARAM lparam, int screen_x) {
  // The 16-bit halves are signed: a pointer one pixel left of the picture arrives as 0xFFFF and
  // must become -1, not 65535.
  const int x = static_cast<std::int16_t>(LOWORD(lparam));
  const int y = static_cast<std::int16_t>(HIWORD(lparam));
  const bool recording = check_[CHECK_RECORD_CORRECTIONS] != 0 || check_[CHECK_RECORD_COLOURS] != 0;
  const int pen = track_[TRACK_PEN_SIZE];
  if (recording && pen >= 1 && pen <= 5) {
    // The zoom is the distance on the screen divided by the distance in the picture: 200 screen
    // pixels from the image's left edge at x = 100 give 2.0. At x = 0 there is nothing to divide
    // by, so 1.0 is assumed. Above the largest ratio the cursor stays what it was.
    const double ratio = x == 0 ? 1.0 : static_cast<double>(screen_x - MAIN_WINDOW_IMAGE_LEFT) / x;
    if (ratio <= LARGEST_SCALE_1_RATIO)
      cursor_id_ = pen_cursor_id(pen, 1);
    else if (ratio <= LARGEST_SCALE_2_RATIO)
      cursor_id_ = pen_cursor_id(pen, 2);
  }
  const bool left = (wparam & MK_LBUTTON) != 0;
  // A move without the button also ends the stroke, which covers a release that never arrived as a
  // message.
  if (message == WM_FILTER_MAIN_MOUSE_UP || !left) end_stroke();
  if (!left) return FALSE;
  // A move with the button held and no stroke open starts one as well, so painting goes on after
  // load_corrections() has dropped the stroke.
  if (message == WM_FILTER_MAIN_MOUSE_DOWN || !in_stroke_) {
    stroke_ = begin_stroke(log_);
    in_stroke_ = true;
  }
  painting_settings settings;
  settings.record_corrections = check_[CHECK_RECORD_CORRECTIONS] != 0;
  settings.record_colours = check_[CHECK_RECORD_COLOURS] != 0;
  settings.pen_size = pen;
  settings.pen_duration = track_[TRACK_PEN_DURATION];
  settings.colour_width = track_[TRACK_COLOUR_WIDTH];
  pointer_event event;
  event.x = x;
  event.y = y;
  event.left_button = true;
  event.control = (wparam & MK_CONTROL) != 0;
  event.frame = current_frame;
  painting_context ctx;
  // The context takes a copy of the log's pointer and count, not of the records. New records land
  // in the shared storage, but the changed count reaches log_ only through the assignment after
  // the call.
  ctx.log = log_;
  ctx.colours = {table_.data(), settings_, header_.area_rect};
  // Rows are packed without padding, hence three bytes times the width. Before the first process()
  // there is no picture and the pointer is null.
  ctx.picture = {picture_.empty() ? nullptr : picture_.data(), picture_w_ * 3, picture_w_, picture_h_};
  const paint_result result = paint_in_stroke(ctx, stroke_, settings, event);
  log_ = ctx.log;
  // Only the flag is set here; the table is written out once, at the next process(), however many
  // dabs came before it.
  if (result == paint_result::colours_marked) table_changed_ = true;
  return result == paint_result::recorded || result == paint_result::colours_marked ? TRUE : FALSE;
}

// The refusal is reported once, when the stroke ends, rather than for each dab. A second call does
// nothing, since in_stroke_ is already false.
void core_editing::end_stroke() {
  if (in_stroke_ && stroke_.refused)
    refusal_ = "この一筆は記録できません: 手動修正データが" + std::to_string(CAPACITY) +
               "件を超えます。 The stroke was not stored: the corrections would pass the " + std::to_string(CAPACITY) +
               " records the AviUtl2 filter's project keeps.";
  in_stroke_ = false;
}

BOOL core_editing::key(WPARAM wparam) {
  const key_action action = key_action_of(static_cast<int>(wparam & KEY_CODE_MASK));
  // TRUE asks for a redraw, so an undo on an empty log, which removes nothing, answers FALSE.
  if (action.kind == key_action_kind::undo) return remove_last_record(log_) ? TRUE : FALSE;
  // The frame does not depend on the pen size: no redraw.
  if (action.kind == key_action_kind::choose_pen) track_[TRACK_PEN_SIZE] = action.pen_size;
  return FALSE;
}

// The file buttons answer TRUE even when the dialog is cancelled or the file refused; FALSE is
// left for an undo with nothing to remove and for unknown ids.
BOOL core_editing::button(int id) {
  switch (id) {
    case BUTTON_UNDO:
      return remove_last_record(log_) ? TRUE : FALSE;
    case BUTTON_LOAD_CORRECTIONS: {
      const std::string path = choose_file(false, CSV_SUFFIX, CSV_FILTER);
      if (!path.empty()) load_corrections(path);
      return TRUE;
    }
    case BUTTON_SAVE_CORRECTIONS: {
      const std::string path = choose_file(true, CSV_SUFFIX, CSV_FILTER);
      if (!path.empty()) save_corrections(path);
      return TRUE;
    }
    case BUTTON_CLEAR_FRAME_FILLS:
      clear_fill_points_at(log_, current_frame);
      return TRUE;
    case BUTTON_CLEAR_VANISH_FRAMES:
      // The filter keeps the frames the fill points went out at.
      forget_extinction(log_);
      filter_.clear_extinction();
      return TRUE;
    case BUTTON_LOAD_COLOR_TABLE: {
      const std::string path = choose_file(false, TABLE_SUFFIX, TABLE_FILTER);
      if (!path.empty()) load_colour_table(path);
      return TRUE;
    }
    case BUTTON_SAVE_COLOR_TABLE: {
      const std::string path = choose_file(true, TABLE_SUFFIX, TABLE_FILTER);
      if (!path.empty()) save_colour_table(path);
      return TRUE;
    }
    case BUTTON_ERASE_COLOR_TABLE:
      // Without an answerer ask() returns IDNO here, so the table is erased only on an explicit
      // yes.
      if (ask(ERASE_QUESTION, TABLE_CAPTION, true) == IDYES) {
        erase_colour_table(colour_recording_target{table_.data(), settings_, header_.area_rect});
        table_changed_ = true;
      }
      return TRUE;
    default:
      return FALSE;
  }
}

int core_editing::ask(const std::string& text, const std::string& caption, bool yes_no) {
  ++message_boxes_;
  last_answer_ = message_box ? message_box(text, caption, yes_no) : yes_no ? IDNO : IDOK;
  return last_answer_;
}

std::string core_editing::choose_file(bool save, const char* suffix, const char* filter) {
  if (!file_dialog) return "";
  core_file_question question;
  question.save = save;
  question.default_name = default_name(video_path_, suffix);
  question.filter = filter;
  return file_dialog(question);
}

// The file is read into a buffer of its own first, so one that cannot be opened or holds too many
// records leaves the current log untouched.
bool core_editing::load_corrections(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    notice_ = CSV_OPEN_FAILED + path + "]";
    ask(notice_, CSV_CAPTION, false);
    return false;
  }
  // One more than fits tells a file that does not fit from one that fills the log.
  std::vector<correction_record> read(static_cast<std::size_t>(CAPACITY) + 1);
  const int count = read_correction_lines(stream, read.data(), CAPACITY + 1);
  std::fclose(stream);
  if (count > CAPACITY) {
    notice_ = too_many_records(count) + path + "]";
    ask(notice_, CSV_CAPTION, false);
    return false;
  }
  std::copy(read.begin(), read.begin() + count, records_.begin());
  log_.count = count;
  // The open stroke belongs to the log just replaced. It is dropped without end_stroke(), so no
  // refusal is reported for it.
  in_stroke_ = false;
  return true;
}

bool core_editing::save_corrections(const std::string& path) {
  staged_file file;
  bool saved = open_staged_file(file, path.c_str());
  if (saved) {
    // A failed write is seen by the commit through the stream's error state.
    write_correction_lines(file.stream, log_.records, log_.count);
    saved = commit_staged_file(file);
  }
  if (!saved) {
    notice_ = CSV_OPEN_FAILED + path + "]";
    ask(notice_, CSV_CAPTION, false);
  }
  return saved;
}

// Unlike the corrections, the table is read directly over the current header, settings and table,
// so a refused file may already have changed them.
bool core_editing::load_colour_table(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    notice_ = TABLE_LOAD_FAILED + path + "]";
    ask(notice_, TABLE_CAPTION, false);
    return false;
  }
  const table_read_result result = read_color_table_stream(stream, {&header_, settings_, table_.data()});
  std::fclose(stream);
  // A read that failed partway through the table has still altered it, so the filter must get the
  // new contents despite the error message.
  if (result == table_read_result::table_part_read) table_changed_ = true;
  if (result != table_read_result::loaded) {
    notice_ = TABLE_WRONG_FORMAT;
    ask(notice_, TABLE_CAPTION, false);
    return false;
  }
  // The loaded settings must also reach the controls below: store_table_settings() refills the
  // block from the controls before each write and would otherwise overwrite them with the old
  // values.
  table_changed_ = true;
  // The table brings the settings it was saved with, as in the 1.x filter.
  apply({{false, TRACK_HOLE_FILL_LIMIT, settings_[SETTINGS_HOLE_FILL_LIMIT], ""},
         {false, TRACK_MASK_TYPE, settings_[SETTINGS_MASK_TYPE], ""},
         {false, TRACK_MASK_COLOUR1, settings_[SETTINGS_MASK_COLOUR1], ""},
         {false, TRACK_MASK_COLOUR2, settings_[SETTINGS_MASK_COLOUR2], ""},
         {true, CHECK_ROUND_CONTOURS, settings_[SETTINGS_ROUND_CONTOURS], ""}});
  return true;
}

// The settings block as the 1.x filter fills it on every frame: no recording areas, and the
// controls a table brings back.
void core_editing::store_table_settings() {
  // Word 0 is not touched and keeps whatever it held.
  for (int word = 1; word <= 8; ++word) settings_[word] = 0;
  settings_[SETTINGS_HOLE_FILL_LIMIT] = track_[TRACK_HOLE_FILL_LIMIT];
  settings_[SETTINGS_MASK_TYPE] = track_[TRACK_MASK_TYPE];
  settings_[SETTINGS_MASK_COLOUR1] = track_[TRACK_MASK_COLOUR1];
  settings_[SETTINGS_MASK_COLOUR2] = track_[TRACK_MASK_COLOUR2];
  settings_[13] = 0;
  settings_[SETTINGS_ROUND_CONTOURS] = check_[CHECK_ROUND_CONTOURS];
  settings_[15] = 0;
}

bool core_editing::save_colour_table(const std::string& path) {
  // Brings the block up to date first, so that the file carries the controls as they stand now and
  // not as the last table load left them.
  store_table_settings();
  staged_file file;
  bool saved = open_staged_file(file, path.c_str());
  if (saved) {
    write_color_table_stream(file.stream, {&header_, settings_, table_.data()});
    saved = commit_staged_file(file);
  }
  if (!saved) {
    notice_ = TABLE_SAVE_FAILED + path + "]";
    ask(notice_, TABLE_CAPTION, false);
  }
  return saved;
}

// The filter reads its table from a file: a changed table goes into a fresh copy under the
// other of two names, so that the filter sees a new path rather than a file it may take for
// the one it read within the same second.
void core_editing::hand_table_to_filter() {
  if (!table_changed_) return;
  table_changed_ = false;
  store_table_settings();
  // Alternates between 0 and 1; as the member starts at 0, the first copy written is table1.
  table_copy_ = 1 - table_copy_;
  const std::string path = table_folder_ + "/table" + std::to_string(table_copy_) + ".mipo2";
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  const bool written = stream != nullptr && write_color_table_stream(stream, {&header_, settings_, table_.data()});
  // Buffered bytes may fail to reach the disk only at the close, so its result counts as much as
  // that of the write. The stream is closed before a failed write is reported, and the filter
  // learns the path only once the file is complete.
  if (stream != nullptr && std::fclose(stream) != 0) throw tool_error("cannot write the colour table's copy " + path);
  if (!written) throw tool_error("cannot write the colour table's copy " + path);
  filter_.set_colour_table_file(path);
}

void core_editing::process(const rgb_image& input, rgb_image& output, int frame_number) {
  // A redraw after a dab shows the same frame: its picture is still the one the pen reads.
  if (&input != picture_source_ || frame_number != picture_frame_ || input.w != picture_w_ || input.h != picture_h_) {
    // The frame is recognised by its address, number and size, not by its pixels: a caller that
    // changed the pixels in place would leave the pen with the old colours.
    picture_source_ = &input;
    picture_frame_ = frame_number;
    picture_w_ = input.w;
    picture_h_ = input.h;
    picture_.resize(input.byte_count());
    for (std::size_t i = 0; i < picture_.size(); i += 3) {
      // The image stores r, g, b and the pen reads b, g, r, so the outer two bytes of each pixel
      // change places.
      picture_[i] = input.rgb[i + 2];
      picture_[i + 1] = input.rgb[i + 1];
      picture_[i + 2] = input.rgb[i];
    }
  }
  filter_.set_records(log_.records, log_.count);
  hand_table_to_filter();
  // The filter works in place, so it gets a copy and the input stays unpainted for the next
  // redraw. Records and table must be handed over before it runs, or the frame would show the
  // state before the last edit.
  output = input;
  filter_.process(output, frame_number);
}
