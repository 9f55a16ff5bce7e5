// The AviUtl ExEdit2 video-filter interface (.auf2), x86-64: the records the host and the
// plug-in exchange, laid out exactly as the host reads them. Strings are UTF-16 (char16_t,
// the host's 2-byte wchar_t), bool is one byte, every function uses the platform's one
// x86-64 convention. Sizes and offsets are checked below for 64-bit builds.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define FM2_FILTER2_EXPORT extern "C" __declspec(dllexport)
#else
#define FM2_FILTER2_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace filter2 {

// Table flags.
constexpr int FLAG_VIDEO = 1;
constexpr int FLAG_AUDIO = 2;
constexpr int FLAG_INPUT = 4;
constexpr int FLAG_FILTER = 8;    // usable as a filter object
constexpr int FLAG_USERDATA = 16;  // func_create and func_destroy are called per effect instance

struct LogHandle {
  void (*log)(LogHandle* self, const char16_t* message);
  void (*info)(LogHandle* self, const char16_t* message);
  void (*warn)(LogHandle* self, const char16_t* message);
  void (*error)(LogHandle* self, const char16_t* message);
  void (*verbose)(LogHandle* self, const char16_t* message);
};

struct SceneInfo {
  int width;
  int height;
  int rate;
  int scale;
  int sample_rate;
};

struct ObjectInfo {
  std::int64_t id;
  int frame;  // object-relative
  int frame_total;
  double time;
  double time_total;
  int width;  // of the current image
  int height;
  std::int64_t sample_index;
  std::int64_t sample_total;
  int sample_num;
  int channel_num;
  std::int64_t effect_id;
  int flag;  // bit 0: running as a filter object
  int layer;
  int index;
  int num;
  int frame_s;
  int frame_e;
  int effect_layer;
  int origin_frame;  // hosts from 2.1.5 on; padding before
};

struct PixelRGBA {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  std::uint8_t a;
};

struct EditSection;  // 79 pointers; the filter calls none of them

struct ProcVideo {
  const SceneInfo* scene;
  const ObjectInfo* object;
  void (*get_image_data)(PixelRGBA* buffer);
  void (*set_image_data)(const PixelRGBA* buffer, int width, int height);
  void* (*get_image_texture2d)();
  void* (*get_framebuffer_texture2d)();
  EditSection* edit;
  void* param;
  void* drawing_services[26];  // get_output_image_param .. deprecated_get_font: not used
  void (*set_filter_item_data_size)(void* data_item, int size);
  void* userdata;
  void* release_image_resource;
  void* exec_effect;
};

// Setting items. Each begins with its type name and its item name; the host writes the
// instance's current value(s) into them before every call, so they are not const.
struct ItemTrack {  // "track2"
  const char16_t* type;
  const char16_t* name;
  double value;
  double s;
  double e;
  double step;
  const char16_t* zero_display;
  double slider_ratio;
};

struct ItemCheck {  // "check"
  const char16_t* type;
  const char16_t* name;
  bool value;
};

struct Choice {
  const char16_t* name;  // null closes the list
  int value;
};

struct ItemSelect {  // "select"
  const char16_t* type;
  const char16_t* name;
  int value;
  const Choice* list;
};

struct ItemFile {  // "file"
  const char16_t* type;
  const char16_t* name;
  const char16_t* value;  // host-owned
  const char16_t* filefilter;  // "desc\0pattern\0...\0"
};

struct ItemData {  // "data"
  const char16_t* type;
  const char16_t* name;
  void* value;  // the instance's host-owned block
  int size;
};

struct ItemGroup {  // "group"
  const char16_t* type;
  const char16_t* name;
  bool default_visible;
};

struct ItemButton {  // "button"; the second callback slot is left null
  const char16_t* type;
  const char16_t* name;
  void (*callback)(EditSection* edit);
  void* callback2;
};

struct FilterTable {
  int flag;
  const char16_t* name;
  const char16_t* label;
  const char16_t* information;
  void** items;  // null-terminated
  bool (*func_proc_video)(ProcVideo* video);
  bool (*func_proc_audio)(void* audio);
  void* (*func_create)(std::int64_t effect_id);
  void (*func_destroy)(std::int64_t effect_id, void* userdata);
};

#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(LogHandle) == 40, "LogHandle");
static_assert(sizeof(SceneInfo) == 20, "SceneInfo");
static_assert(sizeof(ObjectInfo) == 104 && offsetof(ObjectInfo, frame) == 8 && offsetof(ObjectInfo, time) == 16 &&
                  offsetof(ObjectInfo, width) == 32 && offsetof(ObjectInfo, sample_index) == 40 &&
                  offsetof(ObjectInfo, sample_num) == 56 && offsetof(ObjectInfo, effect_id) == 64 &&
                  offsetof(ObjectInfo, flag) == 72 && offsetof(ObjectInfo, index) == 80 &&
                  offsetof(ObjectInfo, frame_s) == 88 && offsetof(ObjectInfo, effect_layer) == 96 &&
                  offsetof(ObjectInfo, origin_frame) == 100,
              "ObjectInfo");
static_assert(sizeof(PixelRGBA) == 4, "PixelRGBA");
static_assert(sizeof(ProcVideo) == 304 && offsetof(ProcVideo, get_image_data) == 16 &&
                  offsetof(ProcVideo, set_image_data) == 24 && offsetof(ProcVideo, edit) == 48 &&
                  offsetof(ProcVideo, param) == 56 && offsetof(ProcVideo, drawing_services) == 64 &&
                  offsetof(ProcVideo, set_filter_item_data_size) == 272 && offsetof(ProcVideo, userdata) == 280 &&
                  offsetof(ProcVideo, release_image_resource) == 288 && offsetof(ProcVideo, exec_effect) == 296,
              "ProcVideo");
static_assert(sizeof(ItemTrack) == 64 && offsetof(ItemTrack, value) == 16 && offsetof(ItemTrack, step) == 40 &&
                  offsetof(ItemTrack, zero_display) == 48 && offsetof(ItemTrack, slider_ratio) == 56,
              "track2");
static_assert(sizeof(ItemCheck) == 24 && offsetof(ItemCheck, value) == 16, "check");
static_assert(sizeof(Choice) == 16 && offsetof(Choice, value) == 8, "choice");
static_assert(sizeof(ItemSelect) == 32 && offsetof(ItemSelect, value) == 16 && offsetof(ItemSelect, list) == 24,
              "select");
static_assert(sizeof(ItemFile) == 32 && offsetof(ItemFile, value) == 16 && offsetof(ItemFile, filefilter) == 24,
              "file");
static_assert(sizeof(ItemData) == 32 && offsetof(ItemData, value) == 16 && offsetof(ItemData, size) == 24, "data");
static_assert(sizeof(ItemGroup) == 24 && offsetof(ItemGroup, default_visible) == 16, "group");
static_assert(sizeof(ItemButton) == 32 && offsetof(ItemButton, callback) == 16, "button");
static_assert(sizeof(FilterTable) == 72 && offsetof(FilterTable, name) == 8 && offsetof(FilterTable, items) == 32 &&
                  offsetof(FilterTable, func_proc_video) == 40 && offsetof(FilterTable, func_create) == 56 &&
                  offsetof(FilterTable, func_destroy) == 64,
              "FilterTable");
#endif

}  // namespace filter2
