// Our own AviUtl2 host for the .auf2 filter (FenuMipo2-aviutl2.so natively): loads the module
// in the host's order, walks its items with their sizes, keeps every effect instance's values
// and data block, writes them into the items before each call and calls the filter on a
// worker thread, as the editor does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "aviutl2/filter2_abi.h"
#include "aviutl2/instance_lock.h"
#include "aviutl2/utf16_text.h"


struct filter2_item {
  std::string type;
  std::string name;  // UTF-8
  void* item;
  // Defaults as read at load.
  double track_default = 0, track_min = 0, track_max = 0, track_step = 0;
  bool check_default = false;
  int select_default = 0;
  std::vector<std::pair<std::string, int>> choices;
  std::vector<unsigned char> data_default;
  // A data or file item's own pointer, which calls replace with the effect's.
  const void* value_default = nullptr;
  int size_default = 0;
};

struct filter2_effect {
  std::int64_t effect_id = 0;
  void* userdata = nullptr;
  std::map<std::size_t, double> tracks;
  std::map<std::size_t, bool> checks;
  std::map<std::size_t, int> selects;
  std::map<std::size_t, std::u16string> files;
  std::map<std::size_t, std::vector<unsigned char>> data;
  // Where the effect's object lies: its layer and its span in scene frames (end -1: the
  // object ends at the frame drawn).
  int layer = 0;
  int span_start = 0;
  int span_end = -1;
};

// A picture in the host's format: packed RGBA rows.
struct rgba_image {
  int w = 0;
  int h = 0;
  std::vector<filter2::PixelRGBA> pixels;
  rgba_image() = default;
  rgba_image(int width, int height) : w(width), h(height), pixels(static_cast<std::size_t>(width) * height) {}
  filter2::PixelRGBA& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x]; }
};

// A thread of its own (CreateThread on Windows: the MinGW runtime has no std::thread).
class worker_thread {
 public:
  explicit worker_thread(std::function<void()> body);
  ~worker_thread() { join(); }
  // The thread runs body_ where it lies: a copy or a move would leave it behind.
  worker_thread(const worker_thread&) = delete;
  worker_thread& operator=(const worker_thread&) = delete;
  void join();

 private:
  std::function<void()> body_;
  void* handle_ = nullptr;
};

class general_host;

// How the host finds the filter: the filter module's table export, or the registration a
// general plug-in makes from RegisterPlugin (host/general_host.h).
enum class filter2_entry { table_export, register_plugin };

class filter2_host {
 public:
  // Loads the module and runs its start-up; false with a reason in error.
  bool load(const std::string& path, std::string& error, filter2_entry entry = filter2_entry::table_export);
  // The general host of a module loaded through RegisterPlugin; null otherwise.
  general_host* general() const { return general_; }
  // Destroys every effect, then UninitializePlugin, then unloads.
  void shutdown();
  ~filter2_host() { shutdown(); }

  const filter2::FilterTable* table() const { return table_; }
  const std::vector<filter2_item>& items() const { return items_; }
  const filter2_item* find(const std::string& name) const;
  std::size_t index_of(const std::string& name) const;

  // A fresh effect_id and func_create; the values start at the defaults.
  filter2_effect* create_effect();
  void destroy_effect(filter2_effect* effect);

  void set_track(filter2_effect* e, const std::string& name, double v) { e->tracks[index_of(name)] = v; }
  void set_check(filter2_effect* e, const std::string& name, bool v) { e->checks[index_of(name)] = v; }
  void set_select(filter2_effect* e, const std::string& name, int v) { e->selects[index_of(name)] = v; }
  void set_file(filter2_effect* e, const std::string& name, const std::u16string& v) { e->files[index_of(name)] = v; }

  // Runs func_proc_video for the effect on a worker thread with image as its picture at the
  // object's frame; image takes what the filter set. Returns the filter's answer.
  bool process(filter2_effect* effect, rgba_image& image, int frame, bool filter_object = false);
  // Presses a button of the effect.
  void press(filter2_effect* effect, const std::string& button);

  // When true (the default) a call writes the values and runs under one host lock, as the
  // editor's single item set requires; false lets two threads run their calls at once.
  bool serialise_calls = true;

  std::vector<std::string> log_lines() const;
  void clear_log();

 private:
  void write_values(filter2_effect* effect);
  // Gives the items back the values the module declared: another host that loads the module
  // while it is still loaded must not read this host's effects (freed by then) as defaults.
  void restore_item_defaults();
  bool walk_items(std::string& error);

  void* module_ = nullptr;
  general_host* general_ = nullptr;
  filter2::FilterTable* table_ = nullptr;
  void (*uninitialize_)() = nullptr;
  std::vector<filter2_item> items_;
  std::vector<std::unique_ptr<filter2_effect>> effects_;
  std::int64_t next_effect_id_ = 1000;
  instance_lock call_lock_;
};
