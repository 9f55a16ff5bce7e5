// The correction CSV file: one line "frame, duration, pen code, x, y" per record, CR LF at the
// end of each line on every build.
#include <cstdio>
#include <cstring>

#include "files/correction_line.h"
#include "plugin/data_files.h"
#include "plugin/file_dialog.h"
#include "files/staged_file.h"
#include "plugin/work_buffers.h"

namespace {

constexpr data_file_kind CORRECTION_CSV_FILE = {"_HandWork.csv", "CSVFile (*.csv)\0*.csv\0", "フェヌ塗り絵フィルタ"};

constexpr char OPEN_FAILED[] = "手動修正データ(CSV)ファイルが開けません[%s]";

}  // namespace

int save_correction_csv(FILTER* fp, void* editp) {
  char path[FILE_PATH_BYTES];
  const file_choice choice = choose_data_file(fp, editp, true, CORRECTION_CSV_FILE, path);
  if (choice != file_choice::chosen) return result_without_file(choice);

  staged_file file;
  if (!open_staged_file(file, path)) {
    show_file_message(fp, CORRECTION_CSV_FILE, OPEN_FAILED, path);
    return 0;
  }
  // A failed write is seen by the commit through the stream's error state.
  write_correction_lines(file.stream, correction_log, correction_count);
  if (!commit_staged_file(file)) {
    show_file_message(fp, CORRECTION_CSV_FILE, OPEN_FAILED, path);
    return 0;
  }
  return 1;
}

int load_correction_csv(FILTER* fp, void* editp) {
  char path[FILE_PATH_BYTES];
  const file_choice choice = choose_data_file(fp, editp, false, CORRECTION_CSV_FILE, path);
  if (choice != file_choice::chosen) return result_without_file(choice);

  // Read without text translation, so that every build sees the same characters.
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    show_file_message(fp, CORRECTION_CSV_FILE, OPEN_FAILED, path);
    return 0;
  }
  correction_count = read_correction_lines(stream, correction_log, CORRECTION_CAPACITY);
  std::fclose(stream);
  return 1;
}
