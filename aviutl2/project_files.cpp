#include "aviutl2/project_files.h"

namespace {

project_file_result not_yet() {
  project_file_result result;
  result.message = u"この操作はまだありません / Not available yet";
  return result;
}

}  // namespace

project_file_result import_csv_into_project(general2::EditHandle*, const std::u16string&) { return not_yet(); }

project_file_result export_project_to_csv(general2::EditHandle*, const std::u16string&) { return not_yet(); }

project_file_result save_colour_table(const std::u16string&, const table_file_header_record&,
                                      const std::int32_t (&)[SETTINGS_WORDS], const unsigned char*) {
  return not_yet();
}
