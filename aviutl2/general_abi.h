// The AviUtl ExEdit2 general plug-in interface (.aux2), x86-64: the tables the host hands a
// general plug-in (the host table at registration, the edit handle, the edit section, the
// project file), laid out exactly as the host reads them. Same conventions as the filter
// interface: UTF-16 strings as char16_t, bool one byte, the platform's one x86-64 convention.
// Slots this front end never calls keep their places as untyped pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aviutl2/filter2_abi.h"

namespace general2 {

// Left incomplete on purpose of use: a pointer to one can be kept and handed back to the host, but
// not looked into or created here.
struct Object;  // an object of the timeline, valid within one section
struct Effect;  // an effect of an object, valid within one section
// Declared ahead because the callback types and HostAppTable name these tables before their
// layouts follow.
struct EditSection;
struct EditHandle;
struct ProjectFile;
// Plain pointers in place of the Windows types, so including this header does not pull in
// windows.h.
typedef void* WindowHandle;    // HWND
typedef void* ModuleInstance;  // HINSTANCE

// A callback of this kind is handed the edit section directly.
typedef void (*SectionCallback)(EditSection* edit);
// Gets nothing but the pointer given at registration. To reach an EditSection, such a callback has
// to go through the edit handle.
typedef void (*ParamCallback)(void* param);

// Two string pointers, 16 bytes on x86-64.
struct CommonTable {
  const char16_t* name;
  const char16_t* information;
};

// The order of the members is the contract: on x86-64 a slot takes 8 bytes, so create_edit_handle,
// the ninth, lies at 64. Inserting, removing or swapping a line makes later calls land in the
// wrong host function, even though the code still reads correctly. The same holds for the other
// function tables here.
struct HostAppTable {
  void (*set_plugin_information)(const char16_t* information);
  // The tables for inputs, outputs and script modules are passed untyped, since this header has no
  // layout for them.
  void (*register_input_plugin)(void* table);
  void (*register_output_plugin)(void* table);
  // Typed, because filter2_abi.h describes the filter table.
  void (*register_filter_plugin)(filter2::FilterTable* table);
  void (*register_script_module)(void* table);
  void (*register_import_menu)(const char16_t* name, SectionCallback callback);
  void (*register_export_menu)(const char16_t* name, SectionCallback callback);
  void (*register_window_client)(const char16_t* name, WindowHandle window);
  // The returned handle is what code outside a callback uses to open sections, query the edit
  // state and ask for renders.
  EditHandle* (*create_edit_handle)();
  void (*register_project_load_handler)(void (*callback)(ProjectFile* project));
  void (*register_project_save_handler)(void (*callback)(ProjectFile* project));
  void (*register_layer_menu)(const char16_t* name, SectionCallback callback);
  void (*register_object_menu)(const char16_t* name, SectionCallback callback);
  // The odd one among the menus: its callback gets a window and a module instead of an edit
  // section.
  void (*register_config_menu)(const char16_t* name, void (*callback)(WindowHandle window, ModuleInstance dll));
  void (*register_edit_menu)(const char16_t* name, SectionCallback callback);
  void (*register_clear_cache_handler)(SectionCallback callback);
  void (*register_change_scene_handler)(SectionCallback callback);
  // From here to register_edit_menu_param the slots repeat earlier menus in a form that carries a
  // pointer. The pointer comes back to the callback, which lets a menu entry reach an object
  // without a global, but the edit section is no longer handed over.
  void (*register_import_menu_param)(const char16_t* name, void* param, ParamCallback callback);
  void (*register_export_menu_param)(const char16_t* name, void* param, ParamCallback callback);
  void (*register_layer_menu_param)(const char16_t* name, void* param, ParamCallback callback);
  void (*register_object_menu_param)(const char16_t* name, void* param, ParamCallback callback);
  void (*register_edit_menu_param)(const char16_t* name, void* param, ParamCallback callback);
  void (*register_file_drop_handler)(const char16_t* name, const char16_t* filter,
                                     void (*callback)(EditSection* edit, const char16_t* file));
  // The form with a pointer differs from the one above in its first callback argument: param takes
  // the place of the edit section.
  void (*register_file_drop_param_handler)(const char16_t* name, const char16_t* filter, void* param,
                                           void (*callback)(void* param, const char16_t* file));
  // The callback is told the object, the effect and the item by name, so a single function can
  // serve several items.
  void (*register_object_item_menu)(const char16_t* name, bool effect_only,
                                    void (*callback)(EditSection* edit, Object* object, const char16_t* effect,
                                                     const char16_t* item));
  void (*register_object_item_menu_param)(const char16_t* name, bool effect_only, void* param,
                                          void (*callback)(void* param, Object* object, const char16_t* effect,
                                                           const char16_t* item));
  void (*register_script_module_name)(void* table, const char16_t* name);
  void (*register_font_collection)(void* collection);
  // type is one of the EVENT_ constants below. The callback learns nothing about the event itself,
  // so a listener that needs to tell events apart has to do it through param or through a separate
  // function.
  void (*register_event_listener)(int type, void* param, ParamCallback callback);
};

// Event types of register_event_listener.
constexpr int EVENT_OBJECT_DATA_UPDATED = 1;
constexpr int EVENT_EDIT_FRAME_MOVED = 2;
constexpr int EVENT_SCENE_CHANGED = 3;
constexpr int EVENT_FOCUS_OBJECT_CHANGED = 4;

// get_edit_state
constexpr int EDIT_STATE_EDITING = 0;
constexpr int EDIT_STATE_PLAYBACK = 1;
// The painting panel refuses to paint in this state.
constexpr int EDIT_STATE_OUTPUT = 2;

// Nineteen fields of 4 bytes, 76 bytes in all and without padding. It holds no pointers, so its
// layout does not depend on the pointer size.
struct EditInfo {
  int width;
  int height;
  int rate;
  int scale;
  int sample_rate;
  int frame;  // the edit cursor
  int layer;  // the selected layer
  int frame_max;
  int layer_max;
  int display_frame_start;
  int display_layer_start;
  int display_frame_num;
  int display_layer_num;
  int select_range_start;  // -1: none
  int select_range_end;
  float grid_bpm_tempo;
  int grid_bpm_beat;
  float grid_bpm_offset;
  int scene_id;
};

// On x86-64 four bytes of padding follow type, which puts name at 8 and makes the whole 24 bytes.
struct ModuleInfo {
  int type;
  const char16_t* name;
  const char16_t* information;
};

// pitch comes separately from width, so a reader steps from row to row by pitch instead of working
// it out from the width.
typedef void (*VideoCallback)(void* param, int frame, const void* rgba, int width, int height, int pitch);
// The two channels arrive as separate arrays, not interleaved.
typedef void (*AudioCallback)(void* param, int frame, const float* left, const float* right, int samples);

// Its functions are called without an EditSection in hand, unlike those of the section table.
// Nineteen slots make 152 bytes on x86-64.
struct EditHandle {
  bool (*call_edit_section)(SectionCallback callback);
  // Unlike a ParamCallback, this callback gets both the caller's pointer and the section.
  bool (*call_edit_section_param)(void* param, void (*callback)(void* param, EditSection* edit));
  // size travels with the pointer, so the length of the caller's EditInfo has to match the layout
  // above.
  void (*get_edit_info)(EditInfo* info, int size);
  void (*restart_host_app)();
  void (*enum_effect_name)(void* param, void (*callback)(void* param, const char16_t* name, int type, int flag));
  void (*enum_module_info)(void* param, void (*callback)(void* param, ModuleInfo* info));
  WindowHandle (*get_host_app_window)();
  int (*get_edit_state)();
  // A read section hands over the same EditSection type as an edit section, so the compiler does
  // not stop a callback from calling the setters there.
  bool (*call_read_section)(SectionCallback callback);
  bool (*call_read_section_param)(void* param, void (*callback)(void* param, EditSection* edit));
  bool (*enum_effect_item)(const char16_t* effect, void* param,
                           void (*callback)(void* param, const char16_t* item, int type));
  // Completion is reported through the callback, with param given back to it. The bool that comes
  // back from the call itself is what the painting panel uses to choose its fallback.
  bool (*rendering_scene_video)(int frame, void* param, VideoCallback callback);
  bool (*rendering_scene_audio)(int frame, void* param, AudioCallback callback);
  void (*wait_rendering_task)();
  void (*enum_font_name)(void* param, void (*callback)(void* param, const char16_t* name));
  void (*enum_palette_name)(void* param, void (*callback)(void* param, const char16_t* name));
  // The painting panel passes a frame of the timeline here, not one counted from the start of the
  // object.
  bool (*rendering_object_video)(Object* object, int frame, bool apply_effect, void* param, VideoCallback callback);
  bool (*rendering_object_audio)(Object* object, int frame, bool apply_effect, void* param, AudioCallback callback);
  int (*get_effect_item_group_names)(const char16_t* effect, const char16_t* item, const char16_t** names, int n,
                                     int* index);
};

// enum_effect_item's type of a data item.
constexpr int ITEM_TYPE_DATA = 15;

// Returned by value from get_object_layer_frame. The x86-64 Windows convention returns a 12-byte
// struct through a hidden pointer argument, so changing this type would change the call itself,
// not just its result.
struct ObjectLayerFrame {
  int layer;
  int start;
  int end;
};

// The untyped members keep the later functions in place, and the number in their names is their
// byte offset: slots_64[2] covers 64 and 72, so get_focus_object lies at 80. To give a type to a
// function at 136, slots_120[35] would become slots_120[2], the function and slots_144[32], which
// still ends at 400.
struct EditSection {
  // The one typed member that is data and not a function.
  EditInfo* info;
  void* slot_8;
  Object* (*find_object)(int layer, int frame);
  int (*count_object_effect)(Object* object, const char16_t* effect);
  ObjectLayerFrame (*get_object_layer_frame)(Object* object);
  void* slot_40;
  // Effects and items are named in UTF-16, but the values themselves travel as char strings in
  // both directions.
  const char* (*get_object_item_value)(Object* object, const char16_t* effect, const char16_t* item);
  bool (*set_object_item_value)(Object* object, const char16_t* effect, const char16_t* item, const char* value);
  void* slots_64[2];
  Object* (*get_focus_object)();
  void (*set_focus_object)(Object* object);
  ProjectFile* (*get_project_file)(EditHandle* handle);
  Object* (*get_selected_object)(int index);
  int (*get_selected_object_num)();
  void* slots_120[35];
  // Where the object functions above find an effect by name, the functions further down take the
  // Effect pointer obtained here or from get_effect_list.
  Effect* (*find_effect)(Object* object, const char16_t* effect);
  int (*get_effect_list)(Object* object, Effect** list, int n);
  const char16_t* (*get_effect_name)(Effect* effect);
  void* slots_424[4];
  const char* (*get_effect_item_value)(Effect* effect, const char16_t* item);
  bool (*set_effect_item_value)(Effect* effect, const char16_t* item, const char* value);
  // frame is a double, and the value comes back through the pointer; the bool is the result of the
  // call, not the value.
  bool (*get_effect_track_value)(Effect* effect, const char16_t* item, double frame, double* value);
  void* slots_480[10];
  // Raw bytes with an explicit size, for data items. The getter returns an int while the setter
  // returns a bool, so their results cannot be tested in the same way.
  int (*get_effect_data_value)(Effect* effect, const char16_t* item, void* buffer, int size);
  bool (*set_effect_data_value)(Effect* effect, const char16_t* item, void* buffer, int size);
  void (*set_edited_state)();
  // Nothing follows these slots; they bring the table to its full 632 bytes.
  void* slots_584[6];
};

// Keys and string values are char strings, while the path is UTF-16. Binary values carry their own
// size and fall under LARGEST_PROJECT_BINARY.
struct ProjectFile {
  const char* (*get_param_string)(const char* key);
  void (*set_param_string)(const char* key, const char* value);
  bool (*get_param_binary)(const char* key, void* data, int size);
  void (*set_param_binary)(const char* key, void* data, int size);
  void (*clear_params)();
  const char16_t* (*get_project_file_path)();
};

// The largest data item the host keeps, and the largest binary a project file stores.
constexpr int LARGEST_DATA_ITEM = 16384;
// A quarter of the largest data item: a full block of 16384 bytes has to be split over four keys
// to be stored as project binaries.
constexpr int LARGEST_PROJECT_BINARY = 4096;

#if defined(__x86_64__) || defined(_M_X64)
// These checks assume 8-byte pointers and are therefore limited to x86-64 builds. A layout that
// drifts stops the build with the name of the table.
static_assert(sizeof(CommonTable) == 16 && offsetof(CommonTable, information) == 8, "CommonTable");
// Offsets are checked beside the size because swapping two slots leaves the size at 29 times 8, or
// 232.
static_assert(sizeof(HostAppTable) == 232 && offsetof(HostAppTable, register_filter_plugin) == 24 &&
                  offsetof(HostAppTable, register_import_menu) == 40 &&
                  offsetof(HostAppTable, register_window_client) == 56 &&
                  offsetof(HostAppTable, create_edit_handle) == 64 &&
                  offsetof(HostAppTable, register_project_load_handler) == 72 &&
                  offsetof(HostAppTable, register_layer_menu) == 88 &&
                  offsetof(HostAppTable, register_config_menu) == 104 &&
                  offsetof(HostAppTable, register_edit_menu) == 112 &&
                  offsetof(HostAppTable, register_clear_cache_handler) == 120 &&
                  offsetof(HostAppTable, register_change_scene_handler) == 128 &&
                  offsetof(HostAppTable, register_import_menu_param) == 136 &&
                  offsetof(HostAppTable, register_edit_menu_param) == 168 &&
                  offsetof(HostAppTable, register_file_drop_handler) == 176 &&
                  offsetof(HostAppTable, register_file_drop_param_handler) == 184 &&
                  offsetof(HostAppTable, register_object_item_menu) == 192 &&
                  offsetof(HostAppTable, register_object_item_menu_param) == 200 &&
                  offsetof(HostAppTable, register_script_module_name) == 208 &&
                  offsetof(HostAppTable, register_font_collection) == 216 &&
                  offsetof(HostAppTable, register_event_listener) == 224,
              "HostAppTable");
// The offsets checked here catch a field moved within the struct, which the total of 76 would not
// show.
static_assert(sizeof(EditInfo) == 76 && offsetof(EditInfo, frame) == 20 && offsetof(EditInfo, layer) == 24 &&
                  offsetof(EditInfo, frame_max) == 28 && offsetof(EditInfo, display_frame_start) == 36 &&
                  offsetof(EditInfo, select_range_start) == 52 && offsetof(EditInfo, grid_bpm_tempo) == 60 &&
                  offsetof(EditInfo, grid_bpm_beat) == 64 && offsetof(EditInfo, grid_bpm_offset) == 68 &&
                  offsetof(EditInfo, scene_id) == 72,
              "EditInfo");
static_assert(sizeof(ModuleInfo) == 24 && offsetof(ModuleInfo, name) == 8 && offsetof(ModuleInfo, information) == 16,
              "ModuleInfo");
static_assert(sizeof(EditHandle) == 152 && offsetof(EditHandle, call_edit_section_param) == 8 &&
                  offsetof(EditHandle, get_edit_info) == 16 && offsetof(EditHandle, restart_host_app) == 24 &&
                  offsetof(EditHandle, enum_effect_name) == 32 && offsetof(EditHandle, enum_module_info) == 40 &&
                  offsetof(EditHandle, get_host_app_window) == 48 && offsetof(EditHandle, get_edit_state) == 56 &&
                  offsetof(EditHandle, call_read_section) == 64 && offsetof(EditHandle, call_read_section_param) == 72 &&
                  offsetof(EditHandle, enum_effect_item) == 80 && offsetof(EditHandle, rendering_scene_video) == 88 &&
                  offsetof(EditHandle, rendering_scene_audio) == 96 && offsetof(EditHandle, wait_rendering_task) == 104 &&
                  offsetof(EditHandle, enum_font_name) == 112 && offsetof(EditHandle, enum_palette_name) == 120 &&
                  offsetof(EditHandle, rendering_object_video) == 128 &&
                  offsetof(EditHandle, rendering_object_audio) == 136 &&
                  offsetof(EditHandle, get_effect_item_group_names) == 144,
              "EditHandle");
static_assert(sizeof(ObjectLayerFrame) == 12, "ObjectLayerFrame");
// The functions right after a run of placeholders are the telling ones: find_effect must lie at
// 120 + 35 * 8 = 400 and get_effect_item_value at 424 + 4 * 8 = 456. A wrong array length shows up
// there.
static_assert(sizeof(EditSection) == 632 && offsetof(EditSection, find_object) == 16 &&
                  offsetof(EditSection, count_object_effect) == 24 &&
                  offsetof(EditSection, get_object_layer_frame) == 32 &&
                  offsetof(EditSection, get_object_item_value) == 48 &&
                  offsetof(EditSection, set_object_item_value) == 56 &&
                  offsetof(EditSection, get_focus_object) == 80 && offsetof(EditSection, set_focus_object) == 88 &&
                  offsetof(EditSection, get_project_file) == 96 && offsetof(EditSection, get_selected_object) == 104 &&
                  offsetof(EditSection, get_selected_object_num) == 112 && offsetof(EditSection, find_effect) == 400 &&
                  offsetof(EditSection, get_effect_list) == 408 && offsetof(EditSection, get_effect_name) == 416 &&
                  offsetof(EditSection, get_effect_item_value) == 456 &&
                  offsetof(EditSection, set_effect_item_value) == 464 &&
                  offsetof(EditSection, get_effect_track_value) == 472 &&
                  offsetof(EditSection, get_effect_data_value) == 560 &&
                  offsetof(EditSection, set_effect_data_value) == 568 &&
                  offsetof(EditSection, set_edited_state) == 576,
              "EditSection");
// Six slots of 8 bytes.
static_assert(sizeof(ProjectFile) == 48 && offsetof(ProjectFile, set_param_binary) == 24 &&
                  offsetof(ProjectFile, get_project_file_path) == 40,
              "ProjectFile");
#endif

}  // namespace general2
