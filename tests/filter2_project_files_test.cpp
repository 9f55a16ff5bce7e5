// The panel's file commands on every build, with paths outside any ANSI code page: a CSV
// imported into the project renders as the file does through the filter under test (the one the
// general plug-in registers, through RegisterPlugin), exports back byte for byte, and the colour
// table saved is one the filter loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "aviutl2/project_files.h"
#include "aviutl2/utf16_text.h"
#include "files/table_file_format.h"
#include "host/general_host.h"
#include "tests/filter2_support.h"

namespace {

// As the 1.x filter saves them: a fill point in the left region, a line across it, erased again.
constexpr char SAVED_BY_1X[] =
    "     0,    20,   1,   40,   40\r\n"
    "     0,    20,   4,   60,   30\r\n"
    "     0,    20, 104,   60,   30\r\n"
    "     1,     5,   1,  200,  120\r\n";

// By the wide name on Windows, as the host's UTF-16 paths are opened.
std::FILE* open_file(const std::filesystem::path& file, bool write) {
#if defined(_WIN32)
  return _wfopen(file.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(file.c_str(), write ? "wb" : "rb");
#endif
}

std::string bytes_of(const std::filesystem::path& file) {
  std::string bytes;
  std::FILE* in = open_file(file, false);
  if (in == nullptr) return bytes;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;) bytes.append(buffer, n);
  std::fclose(in);
  return bytes;
}

void put_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::FILE* out = open_file(file, true);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  std::fclose(out);
}

class Filter2ProjectFiles : public filter2_test {
 protected:
  void SetUp() override {
    filter2_test::SetUp();
    if (host.general() == nullptr) own_general_ = std::make_unique<general_host>();
    general_host& g = general();
    general_host::current = &g;
    auto object = std::make_unique<general_object>();
    object->end = 100;
    general_effect effect = effect_declared_by(host);
    effect.values[u"手動修正CSV"] = "";
    effect.values[u"色抜テーブル"] = "";
    object->effects.push_back(effect);
    g.focus = object.get();
    g.objects.push_back(std::move(object));
    folder_ = std::filesystem::path(path16(""));
  }

  general_host& general() { return host.general() != nullptr ? *host.general() : *own_general_; }
  general_effect& effect() { return general().objects[0]->effects[0]; }
  std::filesystem::path file(const std::u16string& name) const { return folder_ / name; }
  // The name, or where the file system takes no such name (Wine without a UTF-8 locale of the
  // machine's: its file names are then ASCII), the plain one.
  std::filesystem::path file(const std::u16string& name, const std::u16string& plain) {
    if (!wide_names_checked_) {
      wide_names_checked_ = true;
      const std::filesystem::path probe = file(u"☃ 名前.txt");
      std::FILE* out = open_file(probe, true);
      wide_names_ = out != nullptr;
      if (out != nullptr) std::fclose(out);
      std::error_code ignored;
      std::filesystem::remove(probe, ignored);
      if (!wide_names_) std::printf("note: this file system takes ASCII names only; the test uses ASCII names\n");
    }
    return file(wide_names_ ? name : plain);
  }

  // Two frames through a fresh instance with the effect's data items, or with the CSV file.
  std::vector<rgba_image> render(const std::u16string& csv = u"") {
    filter2_effect* e = host.create_effect();
    host.set_check(e, "*塗潰しポイント確認", true);
    for (const auto& item : effect().data) e->data[host.index_of(utf8_of(item.first))] = item.second;
    if (!csv.empty()) host.set_file(e, "手動修正CSV", csv);
    std::vector<rgba_image> out;
    for (int n = 0; n < 2; ++n) {
      rgba_image image = make_cel(240, 160, 7, n);
      EXPECT_TRUE(host.process(e, image, n));
      out.push_back(image);
    }
    host.destroy_effect(e);
    return out;
  }

  static bool same_pictures(const std::vector<rgba_image>& a, const std::vector<rgba_image>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].pixels.size() != b[i].pixels.size() ||
          std::memcmp(a[i].pixels.data(), b[i].pixels.data(), a[i].pixels.size() * sizeof(a[i].pixels[0])) != 0)
        return false;
    return true;
  }

  std::vector<std::u16string> folder_entries() const {
    std::vector<std::u16string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().u16string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::unique_ptr<general_host> own_general_;
  bool wide_names_checked_ = false;
  bool wide_names_ = false;
  std::filesystem::path folder_;
};

TEST_F(Filter2ProjectFiles, AnImportedCsvRendersAsTheFileAndExportsBackOverUtf16Paths) {
  const std::filesystem::path source = file(u"手動修正 ☃ データ.csv", u"corrections.csv");
  put_bytes(source, SAVED_BY_1X);
  const std::vector<rgba_image> untouched = render();
  const std::vector<rgba_image> from_file = render(source.u16string());
  ASSERT_FALSE(same_pictures(untouched, from_file));

  const project_file_result imported = import_csv_into_project(general().edit_handle(), source.u16string());
  ASSERT_TRUE(imported.ok) << utf8_of(imported.message);
  EXPECT_EQ(imported.records, 4);
  EXPECT_EQ(general().undo_steps.size(), 1u);
  EXPECT_TRUE(same_pictures(render(), from_file));

  const std::filesystem::path target = file(u"書き出し ☃.csv", u"exported.csv");
  const project_file_result exported = export_project_to_csv(general().edit_handle(), target.u16string());
  ASSERT_TRUE(exported.ok) << utf8_of(exported.message);
  EXPECT_EQ(bytes_of(target), SAVED_BY_1X);
  // Over an earlier file, which is replaced whole, with no staging file left beside it.
  put_bytes(target, std::string(4096, 'x'));
  ASSERT_TRUE(export_project_to_csv(general().edit_handle(), target.u16string()).ok);
  EXPECT_EQ(bytes_of(target), SAVED_BY_1X);
  EXPECT_EQ(folder_entries(),
            (std::vector<std::u16string>{source.filename().u16string(), target.filename().u16string()}));

  ASSERT_TRUE(general().undo());
  EXPECT_TRUE(same_pictures(render(), untouched));
}

TEST_F(Filter2ProjectFiles, TheColourTableIsNotOverwrittenByAnExportHoweverItsPathIsSpelt) {
  const std::filesystem::path table = file(u"色抜き.mipo2", u"removed.mipo2");
  put_bytes(table, "table");
  effect().values[u"色抜テーブル"] = utf8_of(table.u16string());
  std::u16string spelt_otherwise = (file(u".") / table.filename()).u16string();
#if defined(_WIN32)
  for (char16_t& c : spelt_otherwise)
    if (c == u'm') c = u'M';
#endif
  EXPECT_FALSE(export_project_to_csv(general().edit_handle(), spelt_otherwise).ok);
  EXPECT_EQ(bytes_of(table), "table");
  EXPECT_EQ(folder_entries(), std::vector<std::u16string>{table.filename().u16string()});
}

TEST_F(Filter2ProjectFiles, ASavedColourTableIsWholeAndTheFilterLoadsIt) {
  table_file_header_record header{};
  std::memcpy(header.format_tag, TABLE_FORMAT_TAG, sizeof(TABLE_FORMAT_TAG));
  header.area_rect[0] = area_rect_record{1, 2, 3, 4};
  std::int32_t settings[SETTINGS_WORDS] = {};
  settings[SETTINGS_HOLE_FILL_LIMIT] = 77;
  std::vector<unsigned char> colours(COLOR_TABLE_BYTES, 0);
  // The colours of the cel's outlines removed: the filter then finds fewer lines.
  for (int v = 0; v < 64; ++v)
    for (int g = 0; g < 64; ++g)
      for (int r = 0; r < 64; ++r) colours[static_cast<std::size_t>(v) * 65536 + g * 256 + r] = 1;

  const std::filesystem::path table = file(u"色抜き ☃.mipo2", u"removed.mipo2");
  const project_file_result saved = save_colour_table(table.u16string(), header, settings, colours.data());
  ASSERT_TRUE(saved.ok) << utf8_of(saved.message);
  const std::string bytes = bytes_of(table);
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(TABLE_FILE_BYTES));
  EXPECT_EQ(std::memcmp(bytes.data(), &header, sizeof(header)), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + TABLE_HEADER_BYTES, settings, sizeof(settings)), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + TABLE_HEADER_BYTES + TABLE_SETTINGS_BYTES, colours.data(), colours.size()), 0);

  filter2_effect* plain = host.create_effect();
  filter2_effect* with_table = host.create_effect();
  host.set_file(with_table, "色抜テーブル", table.u16string());
  rgba_image a = make_cel(240, 160, 7, 0);
  rgba_image b = a;
  ASSERT_TRUE(host.process(plain, a, 0));
  ASSERT_TRUE(host.process(with_table, b, 0));
  EXPECT_NE(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(a.pixels[0])), 0);
  for (const std::string& line : host.log_lines()) EXPECT_EQ(line.find("mipo"), std::string::npos) << line;
}

}  // namespace
