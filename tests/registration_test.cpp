/*
 * Checks the filter table that the plug-in gives its host, first by calling GetFilterTable
 * directly and then through a module loaded from FM2_PLUGIN_PATH. The direct test walks the
 * labels, ranges, defaults and callbacks, with Japanese text passed through sjis so that the
 * comparison is made on Shift_JIS bytes. The module test repeats only the name and the track
 * count, enough to show that the exported entry leads to the same kind of table.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "plugin/callbacks.h"
#include "tests/test_support.h"

namespace {

TEST(Registration, TableHasLabelsDefaultsAndRangesOfEveryControl) {
  FILTER_DLL* table = GetFilterTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, GetFilterTable());
  EXPECT_EQ(table->flag, 0x40040000);
  EXPECT_EQ(std::string(table->name), sjis("フェヌみぽ２"));
  // The same name as literal bytes, two for each of its six characters, so that a mistake inside
  // sjis cannot hide in both sides of the comparison above.
  EXPECT_EQ(std::string(table->name), std::string("\x83\x74\x83\x46\x83\x6b\x82\xdd\x82\xdb\x82\x51"));
  EXPECT_EQ(std::string(table->information), sjis("フェヌみぽ２ Ver0.10 by ぺるとわP"));
  // These two counts stop the test when wrong, because the loops below index the table's arrays up
  // to 12 and 8.
  ASSERT_EQ(table->track_n, 12);
  ASSERT_EQ(table->check_n, 8);

  struct track_row {
    const char* label;
    int min, max, def;
  };
  const track_row tracks[12] = {{"EG線種", 0, 2, 0},     {"EG感度U", 1, 250, 192},  {"EG感度D", 1, 250, 192},
                                {"EG上下%", 0, 100, 70}, {"EG補完", 0, 2, 1},       {"色差幅%", 0, 32, 4},
                                {"手ペン先", 1, 5, 1},   {"手持続F ", 0, 999, 0},   {"穴埋P数", 0, 9999, 3000},
                                {"ﾏｽｸType", 0, 3, 1},    {"ﾏｽｸ色1", 0, 7, 1},       {"ﾏｽｸ色2", 0, 7, 6}};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(table->track_name[i]), sjis(tracks[i].label));
    EXPECT_EQ(table->track_s[i], tracks[i].min);
    EXPECT_EQ(table->track_e[i], tracks[i].max);
    EXPECT_EQ(table->track_default[i], tracks[i].def);
  }
  const char* checks[8] = {"*手動修正記録(ペン先１は塗潰し)", "*不要な線下の色を記録", "EG補完前に孤立粒子除去",
                           "太い線を少し細める", "塗り絵輪郭を丸める", "*塗り絵輪郭線確認",
                           "*塗潰しポイント確認", "*塗潰しの接触検知自動消滅"};
  const int check_defaults[8] = {0, 0, 1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(table->check_name[i]), sjis(checks[i]));
    EXPECT_EQ(table->check_default[i], check_defaults[i]);
  }
  EXPECT_NE(table->func_proc, nullptr);
  EXPECT_NE(table->func_init, nullptr);
  EXPECT_NE(table->func_exit, nullptr);
  EXPECT_NE(table->func_WndProc, nullptr);
  EXPECT_EQ(table->func_update, nullptr);
  EXPECT_EQ(table->ex_data_ptr, nullptr);
  EXPECT_EQ(table->ex_data_size, 0);
  EXPECT_EQ(table->func_save_start, nullptr);
  EXPECT_EQ(table->func_project_load, nullptr);
}

TEST(Registration, SharedObjectExportsGetFilterTable) {
  plugin_module module;
  std::string error;
  ASSERT_TRUE(load_plugin_module(FM2_PLUGIN_PATH, module, error)) << error;
  ASSERT_NE(module.table, nullptr);
  EXPECT_EQ(std::string(module.table->name), sjis("フェヌみぽ２"));
  EXPECT_EQ(module.table->track_n, 12);
  // The table is reached through the module, so every read of it comes before the unload.
  unload_plugin_module(module);
}

}  // namespace
