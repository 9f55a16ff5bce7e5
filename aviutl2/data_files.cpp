/*
 * Watches the correction CSV and the colour table of one instance and reloads whichever has a new
 * path or stamp. Each loader builds its result in local storage and swaps it into the instance
 * only after the whole read succeeded, so a failure part-way leaves the earlier data in use. An
 * empty path drops the data instead. process_video calls this under the instance's lock, before
 * run_pass hands the log and the table to the stages.
 */
#include "aviutl2/data_files.h"

#include <cstdio>
#include <cstring>

#include "aviutl2/host_log.h"
#include "files/correction_line.h"

namespace {

constexpr char16_t CSV_UNREADABLE[] = u"フェヌみぽ２: 手動修正データ(CSV)ファイルが開けません[";
constexpr char16_t TABLE_UNREADABLE[] = u"フェヌみぽ２: 色抜きテーブルデータ(mipo)ファイルが開けません[";
constexpr char16_t TABLE_WRONG_FORMAT[] = u"フェヌみぽ２: フォーマットが異なるか、ファイルが欠けています[";
constexpr char16_t OUT_OF_MEMORY[] = u"フェヌみぽ２: メモリが足りないので読めません[";

// The file to read now, or false when the item names the version already handled.
bool has_changed(watched_file& file, const std::u16string& path, file_stamp& stamp) {
  stamp = path.empty() ? file_stamp{} : stamp_of(path);
  if (file.seen && file.path == path && file.stamp == stamp) return false;
  // Remembered before the load is tried, so a file that fails to load is warned about once and not
  // on every frame; a new path or stamp brings the next try.
  file.path = path;
  file.stamp = stamp;
  file.seen = true;
  return true;
}

void forget_extinction(filter_instance& instance) {
  for (correction_record& record : instance.correction_log) record.vanish_frame = VANISH_NEVER;
}

void load_correction_csv(filter_instance& instance, const std::u16string& path, const file_stamp& stamp) {
  if (path.empty()) {
    instance.correction_log.clear();
    return;
  }
  std::FILE* stream = stamp.exists ? open_for_reading(path) : nullptr;
  if (stream == nullptr) {
    log_warning(CSV_UNREADABLE + path + u"]");
    return;
  }
  // Every record takes at least nine characters (five numbers and their separators).
  const long long most = stamp.size / 9 + 1;
  std::vector<correction_record> log;
  try {
    // An 80-byte file gives room for 80 / 9 + 1 = 9 records; the log is cut to the real count
    // below.
    log.resize(static_cast<std::size_t>(most < CORRECTION_CAPACITY ? most : CORRECTION_CAPACITY));
  } catch (const std::bad_alloc&) {
    std::fclose(stream);
    log_warning(OUT_OF_MEMORY + path + u"]");
    return;
  }
  const int count = read_correction_lines(stream, log.data(), static_cast<int>(log.size()));
  // Asked before fclose, which ends the stream's life. Without it a failed read would pass for a
  // short file and replace the good log.
  const bool read_error = std::ferror(stream) != 0;
  std::fclose(stream);
  if (read_error) {
    log_warning(CSV_UNREADABLE + path + u"]");
    return;
  }
  log.resize(static_cast<std::size_t>(count));
  instance.correction_log.swap(log);
}

void load_color_table(filter_instance& instance, const std::u16string& path, const file_stamp& stamp) {
  if (path.empty()) {
    instance.color_table.reset();
    return;
  }
  std::FILE* stream = stamp.exists ? open_for_reading(path) : nullptr;
  if (stream == nullptr) {
    log_warning(TABLE_UNREADABLE + path + u"]");
    return;
  }
  std::unique_ptr<unsigned char[]> table(new (std::nothrow) unsigned char[COLOR_TABLE_BYTES]);
  if (!table) {
    std::fclose(stream);
    log_warning(OUT_OF_MEMORY + path + u"]");
    return;
  }
  table_file_header_record header;
  std::int32_t settings[SETTINGS_WORDS];
  const bool whole = read_table_file(stream, header, settings, table.get());
  std::fclose(stream);
  if (!whole) {
    log_warning(TABLE_WRONG_FORMAT + path + u"]");
    return;
  }
  // Table, header and settings change together, so a loaded table has the header and settings of
  // its own file.
  instance.color_table.swap(table);
  instance.table_header = header;
  std::memcpy(instance.table_settings, settings, sizeof(settings));
}

}  // namespace

void refresh_data_files(filter_instance& instance, const item_values& values) {
  file_stamp stamp;
  if (has_changed(instance.csv_file, values.correction_csv_path, stamp))
    load_correction_csv(instance, values.correction_csv_path, stamp);
  if (has_changed(instance.table_file, values.color_table_path, stamp))
    load_color_table(instance, values.color_table_path, stamp);

  // The record counts in the CSV's frame numbers: another offset makes it meaningless.
  if (values.csv_frame_offset != instance.csv_frame_offset) {
    instance.csv_frame_offset = values.csv_frame_offset;
    forget_extinction(instance);
  }
  if (values.clears_known) {
    // The first count seen is only noted: a block that already holds 5 is no new press, while 5
    // turning into 6 forgets the extinctions.
    if (instance.clears_seen && values.clears != instance.clears) forget_extinction(instance);
    instance.clears_seen = true;
    instance.clears = values.clears;
  }
}
