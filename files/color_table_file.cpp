// The colour-table file: table_file_header (128 bytes), settings_block (64 bytes) and
// color_table (16,777,216 bytes), each byte for byte as in memory.
#include <cstdio>
#include <cstring>

#include "files/data_files.h"
#include "files/file_dialog.h"
#include "files/staged_file.h"
#include "plugin/filter_settings.h"
#include "plugin/work_buffers.h"

namespace {

constexpr data_file_kind COLOR_TABLE_FILE = {"_ColorTable.mipo2", "MipoFile (*.mipo2)\0*.mipo2\0", "フェヌみぽ２フィルタ"};

constexpr char SAVE_OPEN_FAILED[] = "色抜きテーブルデータ(mipo)ファイルファイルが開けません[%s]";
constexpr char LOAD_OPEN_FAILED[] = "色抜きテーブルデータ(mipo)ファイルが開けません[%s]";
constexpr char WRONG_FORMAT[] = "フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w";

constexpr long HEADER_BYTES = sizeof(table_file_header_record);
constexpr long SETTINGS_BYTES = sizeof(settings_block);
constexpr long TABLE_FILE_BYTES = HEADER_BYTES + SETTINGS_BYTES + COLOR_TABLE_BYTES;
static_assert(HEADER_BYTES == 128 && SETTINGS_BYTES == 64 && TABLE_FILE_BYTES == 16777408, "file layout");

// True when the stream holds at least `bytes` bytes; leaves its position undefined.
bool holds_at_least(std::FILE* stream, long bytes) {
  return std::fseek(stream, bytes - 1, SEEK_SET) == 0 && std::fgetc(stream) != EOF;
}

// The header and settings go into scratch records and the table straight into color_table,
// the table only once the tag matched and the file is known to be whole, so that a refused
// file changes nothing.
bool read_table_file(std::FILE* stream, table_file_header_record& header, std::int32_t (&settings)[SETTINGS_WORDS]) {
  if (std::fread(&header, 1, HEADER_BYTES, stream) < sizeof(TABLE_FORMAT_TAG)) return false;
  if (std::memcmp(header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG)) != 0) return false;
  if (!holds_at_least(stream, TABLE_FILE_BYTES) || std::fseek(stream, HEADER_BYTES, SEEK_SET) != 0) return false;
  if (std::fread(settings, SETTINGS_BYTES, 1, stream) != 1) return false;
  // Only a read error from here on leaves the table part-read.
  return std::fread(color_table, COLOR_TABLE_BYTES, 1, stream) == 1;
}

// Puts the values kept in settings_block back into the host's track bars and check box. The update
// call comes last, so that the settings window shows all five new values at once.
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
  std::fwrite(&table_file_header, HEADER_BYTES, 1, file.stream);
  std::fwrite(settings_block, SETTINGS_BYTES, 1, file.stream);
  std::fwrite(color_table, COLOR_TABLE_BYTES, 1, file.stream);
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
  table_file_header_record header;
  std::int32_t settings[SETTINGS_WORDS];
  const bool whole = read_table_file(stream, header, settings);
  std::fclose(stream);
  if (!whole) {
    show_file_message(fp, COLOR_TABLE_FILE, WRONG_FORMAT, path);
    return 0;
  }
  std::memcpy(&table_file_header, &header, sizeof(header));
  std::memcpy(settings_block, settings, sizeof(settings));
  restore_controls(fp);
  return 1;
}
