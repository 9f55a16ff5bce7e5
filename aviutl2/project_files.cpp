/*
 * Moves correction records between the focused effect's data blocks and CSV files, and saves a
 * colour table to a file of its own. Import parses and packs the whole CSV before it asks the host
 * for an edit section, so a file that is refused leaves the project untouched. Export copies the
 * blocks and item paths out in a read section, then unpacks and writes after that section has
 * ended. The section callbacks return nothing, so each fills a job struct whose flags the caller
 * turns into a message.
 */
#include "aviutl2/project_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "aviutl2/filter_items.h"
#include "aviutl2/project_strokes.h"
#include "aviutl2/utf16_text.h"
#include "aviutl2/wide_files.h"
#include "correction/record_blocks.h"
#include "files/color_table_read.h"
#include "files/correction_line.h"

namespace {


constexpr char16_t NO_EFFECT[] = u"フェヌみぽ２のオブジェクトが選択されていません / No object with the filter is focused";
constexpr char16_t HOST_BUSY[] = u"今は編集できません(出力中など) / The project cannot be edited now";
constexpr char16_t NO_PATH[] = u"ファイルが指定されていません / No file given";
constexpr char16_t CSV_UNREADABLE[] = u"手動修正データ(CSV)ファイルが開けません / Cannot read the CSV file";
constexpr char16_t SOURCE_UNREADABLE[] =
    u"エフェクトの手動修正CSVが開けません / Cannot read the effect's CSV file";
constexpr char16_t CSV_UNWRITABLE[] = u"手動修正データ(CSV)ファイルが書けません / Cannot write the CSV file";
constexpr char16_t CSV_DAMAGED_LINE[] = u"手動修正データ(CSV)の%行目が壊れています / Line % of the CSV file is damaged";
constexpr char16_t CSV_TOO_MANY[] = u"手動修正データが%件を超えています / More than % corrections";
constexpr char16_t IMPORTED[] = u"手動修正データを読み込みました(%件) / % corrections imported";
constexpr char16_t EXPORTED[] = u"手動修正データを書き出しました(%件) / % corrections exported";
constexpr char16_t PROJECT_DAMAGED[] =
    u"プロジェクトの手動修正データが壊れています / The project's corrections are damaged";
constexpr char16_t INTO_OWN_TABLE[] =
    u"色抜きテーブルのファイルには書き出せません / That is the colour-table file";
constexpr char16_t OUT_OF_MEMORY[] = u"メモリが足りません / Out of memory";
constexpr char16_t TABLE_UNWRITABLE[] =
    u"色抜きテーブルデータ(mipo)ファイルが書けません / Cannot write the colour-table file";
constexpr char16_t NO_TABLE[] = u"色抜きテーブルがありません / No colour table to save";
constexpr char16_t TABLE_SAVED[] = u"色抜きテーブルを保存しました / Colour table saved";

// The text with every % replaced by the number.
std::u16string with_number(const char16_t* text, long long number) {
  const std::u16string digits = utf16_of(std::to_string(number));
  std::u16string out;
  for (const char16_t* p = text; *p != u'\0'; ++p) {
    if (*p == u'%') {
      out += digits;
    } else {
      out += *p;
    }
  }
  return out;
}

project_file_result refused(const std::u16string& message) {
  project_file_result result;
  result.message = message;
  return result;
}

project_file_result done(const char16_t* text, int records) {
  project_file_result result;
  result.ok = true;
  result.records = records;
  result.message = with_number(text, records);
  return result;
}

// Null covers several cases at once: no section, a host table without these functions, no focused
// object, or no such effect on it. Both callbacks report them alike, as an effect not found.
general2::Effect* focused_effect(general2::EditSection* edit) {
  if (edit == nullptr || edit->get_focus_object == nullptr || edit->find_effect == nullptr) return nullptr;
  general2::Object* focus = edit->get_focus_object();
  return focus != nullptr ? edit->find_effect(focus, project_strokes::EFFECT_NAME) : nullptr;
}

// Returns a string of its own, so the path can still be used once the section has ended. A null
// value becomes an empty path.
std::u16string item_path(general2::EditSection* edit, general2::Effect* effect, const char16_t* item) {
  const char* value = edit->get_effect_item_value != nullptr ? edit->get_effect_item_value(effect, item) : nullptr;
  return value != nullptr ? utf16_of(value) : std::u16string();
}

void read_blocks(general2::EditSection* edit, general2::Effect* effect, record_blocks& blocks) {
  // Zeroed first so that a block the host fills only in part, or not at all, ends in zeros and not
  // in leftover bytes.
  std::memset(&blocks, 0, sizeof(blocks));
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b)
    edit->get_effect_data_value(effect, RECORD_BLOCK_ITEMS[b], blocks.bytes[b], RECORD_BLOCK_BYTES);
}

enum class csv_state { read, unreadable, damaged, too_many, out_of_memory };

// damaged_line counts from 1 and has a meaning only in the damaged state. After any early stop,
// records still holds what was read up to there, so it may be used only when state is read.
struct strict_csv {
  csv_state state = csv_state::read;
  long long damaged_line = 0;
  std::vector<correction_record> records;
};

// The records of a CSV as AviUtl 1.x reads them (lines in reads of 511 characters, every piece
// parsed alone), except that a line with digits that does not yield a record is taken for
// damage and refuses the file. Lines without digits (headings, empty lines) are skipped as
// there. At most capacity records.
strict_csv read_csv_strictly(const std::u16string& path, int capacity) {
  strict_csv csv;
  std::FILE* stream = path.empty() ? nullptr : open_for_reading(path);
  if (stream == nullptr) {
    csv.state = csv_state::unreadable;
    return csv;
  }
  char piece[512];
  long long line = 1;
  correction_record record{};
  while (csv.state == csv_state::read && std::fgets(piece, sizeof(piece), stream) != nullptr) {
    const std::size_t length = std::strlen(piece);
    if (parse_correction_line(piece, length, record)) {
      // Tested before the record is added, so a file of exactly capacity records passes and the
      // first one beyond it stops the reading.
      if (static_cast<int>(csv.records.size()) >= capacity) {
        csv.state = csv_state::too_many;
        break;
      }
      try {
        csv.records.push_back(record);
      } catch (const std::bad_alloc&) {
        csv.state = csv_state::out_of_memory;
      }
    } else {
      // One digit is enough to tell data from a heading. The break leaves only this inner loop;
      // the outer one ends because state is no longer read.
      for (std::size_t i = 0; i < length; ++i)
        if (piece[i] >= '0' && piece[i] <= '9') {
          csv.state = csv_state::damaged;
          csv.damaged_line = line;
          break;
        }
    }
    // Only a piece that ends in a newline closes a line. A line of 1200 characters and its newline
    // arrives as pieces of 511, 511 and 179, and the number goes up once, so a damage message
    // names the line an editor shows.
    if (length > 0 && piece[length - 1] == '\n') ++line;
  }
  // fgets returns null at the end of the file and on a read error alike. Without this test a file
  // that broke off halfway would be imported as a shorter but complete one. A state set earlier is
  // kept.
  if (csv.state == csv_state::read && std::ferror(stream) != 0) csv.state = csv_state::unreadable;
  std::fclose(stream);
  return csv;
}

// The caller owns both sets of blocks, which must outlive the section. written stays false after a
// rollback, so the caller sees the import as failed.
struct import_job {
  const record_blocks* incoming = nullptr;
  record_blocks* before = nullptr;
  bool found = false;
  bool written = false;
};

void import_section(void* param, general2::EditSection* edit) {
  import_job& job = *static_cast<import_job*>(param);
  general2::Effect* effect = focused_effect(edit);
  job.found = effect != nullptr;
  if (effect == nullptr) return;
  // Has to come before the first write: these are the bytes put back when a block is refused.
  read_blocks(edit, effect, *job.before);
  bool all = true;
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b) {
    void* bytes = const_cast<unsigned char*>(job.incoming->bytes[b]);
    // The call stands to the left of &&, so the remaining blocks are still set after one has
    // failed, while all stays false from the first failure on.
    all = edit->set_effect_data_value(effect, RECORD_BLOCK_ITEMS[b], bytes, RECORD_BLOCK_BYTES) && all;
  }
  if (all) {
    job.written = true;
    return;
  }
  // Half new and half old records would be damage: the blocks go back as they were.
  for (int b = 0; b < RECORD_BLOCK_COUNT; ++b)
    edit->set_effect_data_value(effect, RECORD_BLOCK_ITEMS[b], job.before->bytes[b], RECORD_BLOCK_BYTES);
}

// blocks points to the caller's memory. The paths are strings held here, because the caller
// compares and opens them after the section.
struct export_job {
  record_blocks* blocks = nullptr;
  bool found = false;
  std::u16string csv_path;
  std::u16string table_path;
};

void export_section(void* param, general2::EditSection* edit) {
  export_job& job = *static_cast<export_job*>(param);
  general2::Effect* effect = focused_effect(edit);
  job.found = effect != nullptr;
  if (effect == nullptr) return;
  read_blocks(edit, effect, *job.blocks);
  job.csv_path = item_path(edit, effect, CORRECTION_CSV_ITEM);
  job.table_path = item_path(edit, effect, COLOR_TABLE_ITEM);
}

// The records of a correction file as the filter renders them, every one of them.
bool read_file_records(const std::u16string& path, std::vector<correction_record>& records) {
  records.clear();
  // No file named is not a failure: the export goes on with zero records.
  if (path.empty()) return true;
  std::FILE* stream = open_for_reading(path);
  if (stream == nullptr) return false;
  // Every record takes at least nine characters (five numbers and their separators).
  const long long most = stamp_of(path).size / 9 + 1;
  try {
    // A file of 90 bytes gets 90 / 9 + 1 = 11 slots. The added one leaves a slot even for an empty
    // file, and CORRECTION_CAPACITY bounds the memory asked for when the file is large.
    records.resize(static_cast<std::size_t>(most < CORRECTION_CAPACITY ? most : CORRECTION_CAPACITY));
  } catch (const std::bad_alloc&) {
    std::fclose(stream);
    return false;
  }
  const int count = read_correction_lines(stream, records.data(), static_cast<int>(records.size()));
  // Has to be asked before fclose, after which the stream may no longer be used.
  const bool read_error = std::ferror(stream) != 0;
  std::fclose(stream);
  records.resize(static_cast<std::size_t>(count));
  return !read_error;
}

}  // namespace

project_file_result import_csv_into_project(general2::EditHandle* edit, const std::u16string& path) {
  if (path.empty()) return refused(NO_PATH);
  if (edit == nullptr || edit->call_edit_section_param == nullptr) return refused(HOST_BUSY);

  const strict_csv csv = read_csv_strictly(path, RECORD_BLOCKS_CAPACITY);
  switch (csv.state) {
    case csv_state::read:
      break;
    case csv_state::unreadable:
      return refused(CSV_UNREADABLE);
    case csv_state::damaged:
      return refused(with_number(CSV_DAMAGED_LINE, csv.damaged_line));
    case csv_state::too_many:
      return refused(with_number(CSV_TOO_MANY, RECORD_BLOCKS_CAPACITY));
    case csv_state::out_of_memory:
      return refused(OUT_OF_MEMORY);
  }

  // With nothrow a failed allocation gives null instead of an exception, so it ends in a message
  // like the other refusals.
  std::unique_ptr<record_blocks> incoming(new (std::nothrow) record_blocks());
  std::unique_ptr<record_blocks> before(new (std::nothrow) record_blocks());
  if (!incoming || !before) return refused(OUT_OF_MEMORY);
  const int count = static_cast<int>(csv.records.size());
  if (!pack_record_blocks(csv.records.data(), count, *incoming))
    return refused(with_number(CSV_TOO_MANY, RECORD_BLOCKS_CAPACITY));

  import_job job;
  job.incoming = incoming.get();
  job.before = before.get();
  // The three tests build on each other: found says something only if the section ran, and written
  // only if the effect was found. A write that was refused and rolled back is reported as
  // HOST_BUSY too.
  if (!edit->call_edit_section_param(&job, import_section)) return refused(HOST_BUSY);
  if (!job.found) return refused(NO_EFFECT);
  if (!job.written) return refused(HOST_BUSY);
  return done(IMPORTED, count);
}

project_file_result export_project_to_csv(general2::EditHandle* edit, const std::u16string& path) {
  if (path.empty()) return refused(NO_PATH);
  if (edit == nullptr || edit->call_read_section_param == nullptr) return refused(HOST_BUSY);

  std::unique_ptr<record_blocks> blocks(new (std::nothrow) record_blocks());
  if (!blocks) return refused(OUT_OF_MEMORY);
  export_job job;
  job.blocks = blocks.get();
  if (!edit->call_read_section_param(&job, export_section)) return refused(HOST_BUSY);
  // Has to precede the comparison of paths, since job.table_path is filled only when the effect
  // was found.
  if (!job.found) return refused(NO_EFFECT);
  // Text over the colour table would lose every colour recorded.
  if (same_file(path, job.table_path)) return refused(INTO_OWN_TABLE);

  std::vector<correction_record> records;
  try {
    // unpack_record_blocks is given no buffer size, so there must be room for a full project
    // beforehand; the vector is cut to count afterwards.
    records.resize(RECORD_BLOCKS_CAPACITY);
  } catch (const std::bad_alloc&) {
    return refused(OUT_OF_MEMORY);
  }
  int count = 0;
  const record_blocks_state state = unpack_record_blocks(*blocks, records.data(), count);
  // Damage is kept apart from having no records: going on to the correction file here would export
  // other records than the project's.
  if (state == record_blocks_state::damaged) return refused(PROJECT_DAMAGED);
  if (state == record_blocks_state::records) {
    records.resize(static_cast<std::size_t>(count));
  } else if (!read_file_records(job.csv_path, records)) {
    // A project that never held records renders its correction file's records.
    return refused(SOURCE_UNREADABLE);
  }

  // Opened only when the records are in memory and the source file is closed, so the export may
  // also go to the very CSV it was read from.
  staged_wide_file file;
  if (!open_staged_file(file, path)) return refused(CSV_UNWRITABLE);
  // A failed write is seen by the commit through the stream's error state.
  write_correction_lines(file.stream, records.data(), static_cast<int>(records.size()));
  if (!commit_staged_file(file)) return refused(CSV_UNWRITABLE);
  return done(EXPORTED, static_cast<int>(records.size()));
}

project_file_result save_colour_table(const std::u16string& path, const table_file_header_record& header,
                                      const std::int32_t (&settings)[SETTINGS_WORDS], const unsigned char* table) {
  if (path.empty()) return refused(NO_PATH);
  if (table == nullptr) return refused(NO_TABLE);
  staged_wide_file file;
  if (!open_staged_file(file, path)) return refused(TABLE_UNWRITABLE);
  colour_table_records from;
  // colour_table_records takes pointers to non-const data, so the header and settings are copied
  // for it. The table is passed in place through a cast and must stay valid until the stream is
  // written.
  table_file_header_record header_copy = header;
  std::int32_t settings_copy[SETTINGS_WORDS];
  std::memcpy(settings_copy, settings, sizeof(settings_copy));
  from.header = &header_copy;
  from.settings = settings_copy;
  from.table = const_cast<unsigned char*>(table);
  write_color_table_stream(file.stream, from);
  if (!commit_staged_file(file)) return refused(TABLE_UNWRITABLE);
  // Filled in directly because done() reports a number of records; here records stays 0 and the
  // text has no %.
  project_file_result result;
  result.ok = true;
  result.message = TABLE_SAVED;
  return result;
}
