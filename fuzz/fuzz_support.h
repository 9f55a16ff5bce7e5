// What the fuzz targets share: one host session over the plug-in's callbacks with the work
// buffers allocated once, a scratch folder for the files they load, and the check that stops
// a run (libFuzzer keeps the input that made it stop).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/host.h"
#include "platform/test_hooks.h"
#include "plugin/callbacks.h"
#include "plugin/work_buffers.h"

#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (0)

// The session every input runs in; func_init has run and the buffers exist.
inline host_session& fuzz_session() {
  static host_session* session = [] {
    auto* s = new host_session(GetFilterTable());
    platform_test::set_message_box_echo(false);
    if (!s->init() || !work_buffers_ready()) {
      std::fprintf(stderr, "the work buffers could not be allocated\n");
      std::abort();
    }
    return s;
  }();
  return *session;
}

// A folder of this process for the files the inputs become: in memory where /dev/shm exists.
inline const std::string& fuzz_scratch_folder() {
  static const std::string folder = [] {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                                                                  : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fm2_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    static const std::string made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return pattern;
  }();
  return folder;
}

inline std::string fuzz_scratch_path(const char* name) { return fuzz_scratch_folder() + "/" + name; }

inline void write_scratch_file(const std::string& path, const void* data, std::size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, out) == size);
  FUZZ_CHECK(std::fclose(out) == 0);
}
