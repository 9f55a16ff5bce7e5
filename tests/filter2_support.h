// Helpers of the AviUtl2 front-end tests: the module under test, a scratch folder, and
// synthetic animation cels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "host/filter2_host.h"

// Loads the .auf2 filter (FenuMipo2-aviutl2.so natively) into a fresh host for each test,
// with a folder of its own for files. With FM2_FILTER2_ENTRY=register_plugin in the
// environment the filter is the one the general plug-in (.aux2; the same .so natively)
// registers from RegisterPlugin.
inline bool filter2_through_register_plugin() {
  const char* entry = std::getenv("FM2_FILTER2_ENTRY");
  return entry != nullptr && std::string(entry) == "register_plugin";
}

// Part of a scratch folder's name: the whole suite of one process (through RegisterPlugin) may
// run beside the same test in a process of its own, at the same addresses under qemu-user.
inline long this_process_id() {
#if defined(_WIN32)
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

class filter2_test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (filter2_through_register_plugin()) {
      ASSERT_TRUE(host.load(FM2_GENERAL_PLUGIN_PATH, error, filter2_entry::register_plugin)) << error;
    } else {
      ASSERT_TRUE(host.load(FM2_FILTER2_PATH, error)) << error;
    }
    host.clear_log();
    dir_ = std::filesystem::temp_directory_path() /
           ("fm2_filter2_" + std::to_string(this_process_id()) + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    host.shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::u16string path16(const std::string& name) const { return utf16_of(path(name)); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  filter2_host host;

 private:
  std::filesystem::path dir_;
};

// The size the filter's pool of band threads takes when it next starts (at its first band after
// load): `workers` threads beside the calling one, 0 for none, -1 for the machine's size. The
// Windows filter always takes the machine's size.
void set_pool_workers(int workers);

// Threads of this process now; -1 where unknown (Windows).
int process_thread_count();
// The thread count once it equals `expected`, or after 10 s what it is then: a joined
// thread may take a moment to leave the process's list (under qemu-user).
int settled_thread_count(int expected);

// A cel: flat regions with dark outlines, a little grain, and a varying alpha. seed picks the
// drawing; frame moves its shapes a little.
rgba_image make_cel(int w, int h, std::uint32_t seed, int frame = 0);

// Draws a dark line of thickness 2 from (x0, y) to (x1, y).
void draw_dark_row(rgba_image& image, int x0, int x1, int y);
