// The AviUtl2 module as a general plug-in: what RegisterPlugin registers in our general host,
// and that the filter it registers is the filter of the table export, frame for frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/filter2_host.h"
#include "host/general_host.h"
#include "tests/filter2_support.h"

namespace {

// Loads the filter along two routes, by its exported table and by RegisterPlugin, and holds the
// results together: first the recorded host calls, the flag and the items, then the pixels of one
// processed image. Each route gets a host of its own, and a load must succeed before the table,
// items or effects behind it are used. The last test asks modules for an entry they lack and
// expects a refusal with an error text.
template <typename Table>
bool every_slot_filled(const Table& table) {
  // Views the table as a plain row of pointers, so Table may hold nothing but pointers: a null one
  // anywhere gives false, while an integer member would be misread as a slot.
  void* slots[sizeof(Table) / sizeof(void*)];
  std::memcpy(slots, &table, sizeof(slots));
  for (void* slot : slots)
    if (slot == nullptr) return false;
  return true;
}

TEST(GeneralPlugin, RegisterPluginRegistersTheOneFilterOfTheTableExport) {
  filter2_host through_table;
  filter2_host through_registration;
  std::string error;
  ASSERT_TRUE(through_table.load(FM2_FILTER2_PATH, error)) << error;
  ASSERT_TRUE(through_registration.load(FM2_GENERAL_PLUGIN_PATH, error, filter2_entry::register_plugin)) << error;
  general_host* general = through_registration.general();
  ASSERT_NE(general, nullptr);
  EXPECT_TRUE(every_slot_filled(*general->table()));
  EXPECT_TRUE(every_slot_filled(*general->edit_handle()));
  EXPECT_TRUE(every_slot_filled(*general->section()));

  // Then the painting panel: its edit handle, its listeners of the four events, its window.
  const std::vector<std::string> calls = {"set_plugin_information",  "register_filter_plugin",
                                          "create_edit_handle",      "register_event_listener",
                                          "register_event_listener", "register_event_listener",
                                          "register_event_listener", "register_window_client"};
  // Comparing whole vectors pins the order and the number of calls, so an extra or repeated
  // registration fails too.
  EXPECT_EQ(general->calls, calls);
  EXPECT_EQ(general->information, u"フェヌみぽ２ Ver0.11 by ぺるとわP");
  const filter2::FilterTable* registered = through_registration.table();
  const filter2::FilterTable* exported = through_table.table();
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(std::u16string(registered->name), u"フェヌみぽ２");
  EXPECT_EQ(registered->flag, exported->flag);
  // Must stop the test on a mismatch, because the loop indexes both lists by the length of one.
  ASSERT_EQ(through_registration.items().size(), through_table.items().size());
  for (std::size_t i = 0; i < through_table.items().size(); ++i) {
    EXPECT_EQ(through_registration.items()[i].type, through_table.items()[i].type);
    EXPECT_EQ(through_registration.items()[i].name, through_table.items()[i].name);
    EXPECT_EQ(through_registration.items()[i].data_default, through_table.items()[i].data_default);
  }
}

TEST(GeneralPlugin, TheRegisteredFilterGivesTheBytesOfTheTableExport) {
  std::vector<rgba_image> results;
  for (filter2_entry entry : {filter2_entry::table_export, filter2_entry::register_plugin}) {
    filter2_host host;
    std::string error;
    const char* path = entry == filter2_entry::table_export ? FM2_FILTER2_PATH : FM2_GENERAL_PLUGIN_PATH;
    ASSERT_TRUE(host.load(path, error, entry)) << error;
    filter2_effect* effect = host.create_effect();
    host.set_check(effect, "*塗潰しポイント確認", true);
    // Drawn afresh with the same arguments on each pass, so both routes start from equal pixels.
    rgba_image image = make_cel(96, 64, 7, 2);
    ASSERT_TRUE(host.process(effect, image, 2));
    results.push_back(image);
  }
  // Guards the memcmp below, which takes its length from the first image and would read past a
  // shorter second one.
  ASSERT_EQ(results[0].pixels.size(), results[1].pixels.size());
  EXPECT_EQ(std::memcmp(results[0].pixels.data(), results[1].pixels.data(), results[0].pixels.size() * 4), 0);
}

TEST(GeneralPlugin, AModuleWithoutRegisterPluginIsRefused) {
  filter2_host host;
  std::string error;
  EXPECT_FALSE(host.load(FM2_PLUGIN_PATH, error, filter2_entry::register_plugin));
  EXPECT_FALSE(error.empty());
#if defined(_WIN32)
  // FenuMipo2.aux2 hands its filter out only by registering it.
  filter2_host as_filter_module;
  // With no entry argument, load looks for the table export.
  EXPECT_FALSE(as_filter_module.load(FM2_GENERAL_PLUGIN_PATH, error));
  EXPECT_EQ(error, "no GetFilterPluginTable");
  // FenuMipo2.auf2 offers its table only.
  filter2_host as_general_plugin;
  EXPECT_FALSE(as_general_plugin.load(FM2_FILTER2_PATH, error, filter2_entry::register_plugin));
  EXPECT_EQ(error, "no RegisterPlugin");
#endif
}

}  // namespace
