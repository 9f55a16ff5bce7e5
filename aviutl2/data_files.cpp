/*
 * Keeps an instance's correction records and colour table in step with its item values.
 * refresh_data_files tries the project's own records first, turns to the correction file only when
 * those are not in use, then handles the colour table, and last drops extinction frames that no
 * longer hold. A load fills local buffers and swaps them into the instance only on success, so a
 * failure leaves the earlier data in place. Stamps and digests kept in the instance stop unchanged
 * data from being read again.
 */
#include "aviutl2/data_files.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "aviutl2/host_log.h"
#include "correction/record_blocks.h"
#include "files/correction_line.h"

namespace {

constexpr char16_t CSV_UNREADABLE[] = u"フェヌみぽ２: 手動修正データ(CSV)ファイルが開けません[";
constexpr char16_t TABLE_UNREADABLE[] = u"フェヌみぽ２: 色抜きテーブルデータ(mipo)ファイルが開けません[";
constexpr char16_t TABLE_WRONG_FORMAT[] = u"フェヌみぽ２: フォーマットが異なるか、ファイルが欠けています[";
constexpr char16_t OUT_OF_MEMORY[] = u"フェヌみぽ２: メモリが足りないので読めません[";
constexpr char16_t PROJECT_RECORDS_DAMAGED[] =
    u"フェヌみぽ２: プロジェクトの手動修正データが壊れているので読めません。前のデータのまま描きます";

// The file to read now, or false when the item names the version already handled.
bool has_changed(watched_file& file, const std::u16string& path, file_stamp& stamp) {
  stamp = path.empty() ? file_stamp{} : stamp_of(path);
  if (file.seen && file.path == path && file.stamp == stamp) return false;
  // Remembered before the load is tried, so a file that fails is neither retried nor reported
  // again until its path or stamp changes.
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
    // A 90-byte file gives 90 / 9 + 1 = 11 slots; the extra one leaves room for a last record
    // without a line end and keeps the buffer from being empty. CORRECTION_CAPACITY caps larger
    // files.
    log.resize(static_cast<std::size_t>(most < CORRECTION_CAPACITY ? most : CORRECTION_CAPACITY));
  } catch (const std::bad_alloc&) {
    std::fclose(stream);
    log_warning(OUT_OF_MEMORY + path + u"]");
    return;
  }
  const int count = read_correction_lines(stream, log.data(), static_cast<int>(log.size()));
  // Must be asked before fclose, after which the stream may no longer be used.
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
    // The version is part of mask_cache_key, so raising it makes the next comparison fail and the
    // mask is built anew without the table.
    ++instance.color_table_version;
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
  // Header and settings are read into locals too, so a file that breaks off midway cannot leave
  // the old table paired with new settings.
  table_file_header_record header;
  std::int32_t settings[SETTINGS_WORDS];
  const bool whole = read_table_file(stream, header, settings, table.get());
  std::fclose(stream);
  if (!whole) {
    log_warning(TABLE_WRONG_FORMAT + path + u"]");
    return;
  }
  instance.color_table.swap(table);
  ++instance.color_table_version;
  instance.table_header = header;
  std::memcpy(instance.table_settings, settings, sizeof(settings));
}

// 64-bit FNV-1a over the whole block structure: xor a byte, then multiply, so the order of the
// bytes counts as well as their values.
std::uint64_t digest_of(const record_blocks& blocks) {
  const unsigned char* bytes = &blocks.bytes[0][0];
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::size_t i = 0; i < sizeof(blocks); ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

// The new records, keeping the extinction record of those before the first that changed: a
// stroke added or undone leaves what the other fill points met as it was.
void take_records(filter_instance& instance, std::vector<correction_record>& records) {
  const std::vector<correction_record>& old = instance.correction_log;
  // With old records A, B, C and new ones A, X, C, only A takes over its vanish_frame: the loop
  // stops at X, and C counts as new although it is equal.
  for (std::size_t i = 0; i < records.size() && i < old.size(); ++i) {
    const correction_record& a = records[i];
    const correction_record& b = old[i];
    if (a.frame != b.frame || a.duration != b.duration || a.pen_code != b.pen_code || a.x != b.x || a.y != b.y) break;
    records[i].vanish_frame = b.vanish_frame;
  }
  instance.correction_log.swap(records);
}

// True when the project's records are in use after the call.
bool refresh_project_records(filter_instance& instance, const item_values& values) {
  if (!values.project_records) {
    if (instance.project_records) {
      // Back to the correction file, read afresh.
      instance.project_records = false;
      // Makes has_changed report the file as new later in the same refresh, even if its path and
      // stamp are the same. The log is emptied as well, so project records do not linger when that
      // file cannot be read.
      instance.csv_file.seen = false;
      instance.correction_log.clear();
    }
    return false;
  }
  const std::uint64_t digest = digest_of(*values.project_records);
  // Returning here also keeps the vanish_frame values gathered in the log since these blocks were
  // unpacked.
  if (instance.project_records && digest == instance.project_digest) return true;
  // Zero stands for nothing refused yet. The result tells whether earlier project records are
  // still in use; if not, the caller goes on to the correction file.
  if (digest == instance.damaged_digest && instance.damaged_digest != 0) return instance.project_records;
  std::vector<correction_record> records;
  try {
    records.resize(RECORD_BLOCKS_CAPACITY);
  } catch (const std::bad_alloc&) {
    // No digest is stored on this path, so the next call tries the same blocks again.
    return instance.project_records;
  }
  int count = 0;
  const record_blocks_state state = unpack_record_blocks(*values.project_records, records.data(), count);
  if (state == record_blocks_state::damaged) {
    instance.damaged_digest = digest;
    log_warning(PROJECT_RECORDS_DAMAGED);
    return instance.project_records;
  }
  records.resize(static_cast<std::size_t>(count));
  take_records(instance, records);
  instance.project_records = true;
  instance.project_digest = digest;
  return true;
}

}  // namespace

void refresh_data_files(filter_instance& instance, const item_values& values) {
  file_stamp stamp;
  // Records in the project replace those of the correction file, which is then not read.
  const bool project_records = refresh_project_records(instance, values);
  // The order of the test matters: while project records are in use, has_changed is not called and
  // csv_file stays as it was.
  if (!project_records && has_changed(instance.csv_file, values.correction_csv_path, stamp))
    load_correction_csv(instance, values.correction_csv_path, stamp);
  if (has_changed(instance.table_file, values.color_table_path, stamp))
    load_color_table(instance, values.color_table_path, stamp);

  // The record counts in the CSV's frame numbers: another offset makes it meaningless.
  if (values.csv_frame_offset != instance.csv_frame_offset) {
    instance.csv_frame_offset = values.csv_frame_offset;
    forget_extinction(instance);
  }
  if (values.clears_known) {
    // The first known count is only stored, as there is nothing to compare it with. After that any
    // difference, up or down, resets the extinction frames.
    if (instance.clears_seen && values.clears != instance.clears) forget_extinction(instance);
    instance.clears_seen = true;
    instance.clears = values.clears;
  }
}
