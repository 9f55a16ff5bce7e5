// The colour-table file: table_file_header (128 bytes), settings_block (64 bytes) and
// color_table (16,777,216 bytes), each byte for byte as in memory.
#include <cstdio>

#include "files/color_table_read.h"
#include "plugin/data_files.h"
#include "plugin/file_dialog.h"
#include "files/staged_file.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

constexpr data_file_kind COLOR_TABLE_FILE = {"_ColorTable.mipo2", "MipoFile (*.mipo2)\0*.mipo2\0", "フェヌみぽ２フィルタ"};

constexpr char SAVE_OPEN_FAILED[] = "色抜きテーブルデータ(mipo)ファイルファイルが開けません[%s]";
constexpr char LOAD_OPEN_FAILED[] = "色抜きテーブルデータ(mipo)ファイルが開けません[%s]";
constexpr char WRONG_FORMAT[] = "フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w";

void restore_controls(FILTER* fp) {
  fp->track[TRACK_HOLE_FILL_LIMIT] = settings_block[SETTINGS_HOLE_FILL_LIMIT];
  fp->track[TRACK_MASK_TYPE] = settings_block[SETTINGS_MASK_TYPE];
  fp->track[TRACK_MASK_COLOUR1] = settings_block[SETTINGS_MASK_COLOUR1];
  fp->track[TRACK_MASK_COLOUR2] = settings_block[SETTINGS_MASK_COLOUR2];
  fp->check[CHECK_ROUND_CONTOURS] = settings_block[SETTINGS_ROUND_CONTOURS];
  fp->exfunc->filter_window_update(fp);
}

}  // namespace

int save_color_table_file(FILTER* fp, void* editp) {
  char path[FILE_PATH_BYTES];
  const file_choice choice = choose_data_file(fp, editp, true, COLOR_TABLE_FILE, path);
  if (choice != file_choice::chosen) return result_without_file(choice);

  staged_file file;
  if (!open_staged_file(file, path)) {
    show_file_message(fp, COLOR_TABLE_FILE, SAVE_OPEN_FAILED, path);
    return 0;
  }
  // A failed write is seen by the commit through the stream's error state.
  write_color_table_stream(file.stream, plugin_colour_table_records());
  if (!commit_staged_file(file)) {
    show_file_message(fp, COLOR_TABLE_FILE, SAVE_OPEN_FAILED, path);
    return 0;
  }
  return 1;
}

int load_color_table_file(FILTER* fp, void* editp) {
  char path[FILE_PATH_BYTES];
  const file_choice choice = choose_data_file(fp, editp, false, COLOR_TABLE_FILE, path);
  if (choice != file_choice::chosen) return result_without_file(choice);

  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    show_file_message(fp, COLOR_TABLE_FILE, LOAD_OPEN_FAILED, path);
    return 0;
  }
  const table_read_result result = read_color_table_stream(stream, plugin_colour_table_records());
  std::fclose(stream);
  if (result != table_read_result::loaded) {
    // A table part-read for want of memory is in use as it is; the message says the load failed.
    show_file_message(fp, COLOR_TABLE_FILE, WRONG_FORMAT, path);
    return 0;
  }
  restore_controls(fp);
  return 1;
}
