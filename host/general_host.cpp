/*
 * Stands in for the editor towards a general plug-in: it hands out three tables of callable slots,
 * writes each slot's name to a log, and models just enough of a timeline for a plug-in to find
 * effects and read or replace their data blocks. Constructing a general_host fills the tables and
 * makes it current; register_plugin then passes the host table to the module, whose registrations
 * land in the host's public vectors. The slots are free functions, so they reach their host
 * through the static current. Edits go through run_section, which snapshots the data first so that
 * undo can put it back.
 */
#include "host/general_host.h"

#include <cstdint>
#include <cstring>

#include "aviutl2/utf16_text.h"
#include "host/filter2_host.h"

// Null until a host is constructed and again once the current one is destroyed. Slots called in
// that state still return a neutral answer, and nothing is recorded.
general_host* general_host::current = nullptr;

namespace {

// The log entry is a copy of the text. Slots of the edit section carry the prefix "edit_section.",
// which tells them apart from host-table and edit-handle slots in the same list.
void note(const char* slot) {
  if (general_host::current != nullptr) general_host::current->calls.push_back(slot);
}

// A slot of the edit section the plug-in should not call here: noted, then nothing.
std::intptr_t untyped_slot() {
  // Many slots share this function, so the log shows that one of them was called but not which.
  note("edit_section.untyped");
  return 0;
}

void set_plugin_information(const char16_t* text) {
  note("set_plugin_information");
  // A later call replaces the earlier text, and null stores an empty string, because building a
  // u16string from a null pointer is undefined.
  if (general_host::current != nullptr) general_host::current->information = text != nullptr ? text : u"";
}
void register_input_plugin(void*) { note("register_input_plugin"); }
void register_output_plugin(void*) { note("register_output_plugin"); }
void register_filter_plugin(filter2::FilterTable* table) {
  note("register_filter_plugin");
  // Only the pointer is kept: the table stays the plug-in's memory, so entries of filters can be
  // used only while the module that owns them is loaded.
  if (general_host::current != nullptr) general_host::current->filters.push_back(table);
}
void register_script_module(void*) { note("register_script_module"); }
void register_import_menu(const char16_t*, general2::SectionCallback) { note("register_import_menu"); }
void register_export_menu(const char16_t*, general2::SectionCallback) { note("register_export_menu"); }
void register_window_client(const char16_t* name, general2::WindowHandle window) {
  note("register_window_client");
  if (general_host::current != nullptr) {
    // The two vectors run in parallel: window_clients[i] names window_handles[i]. A null name is
    // stored as an empty string rather than skipped, which keeps the indexes aligned.
    general_host::current->window_clients.push_back(name != nullptr ? name : u"");
    general_host::current->window_handles.push_back(window);
  }
}
general2::EditHandle* create_edit_handle() {
  note("create_edit_handle");
  return general_host::current != nullptr ? general_host::current->edit_handle() : nullptr;
}
void register_project_load_handler(void (*)(general2::ProjectFile*)) { note("register_project_load_handler"); }
void register_project_save_handler(void (*)(general2::ProjectFile*)) { note("register_project_save_handler"); }
void register_layer_menu(const char16_t*, general2::SectionCallback) { note("register_layer_menu"); }
void register_object_menu(const char16_t*, general2::SectionCallback) { note("register_object_menu"); }
void register_config_menu(const char16_t*, void (*)(general2::WindowHandle, general2::ModuleInstance)) {
  note("register_config_menu");
}
void register_edit_menu(const char16_t*, general2::SectionCallback) { note("register_edit_menu"); }
void register_clear_cache_handler(general2::SectionCallback) { note("register_clear_cache_handler"); }
void register_change_scene_handler(general2::SectionCallback) { note("register_change_scene_handler"); }
void register_import_menu_param(const char16_t*, void*, general2::ParamCallback) { note("register_import_menu_param"); }
void register_export_menu_param(const char16_t*, void*, general2::ParamCallback) { note("register_export_menu_param"); }
void register_layer_menu_param(const char16_t*, void*, general2::ParamCallback) { note("register_layer_menu_param"); }
void register_object_menu_param(const char16_t*, void*, general2::ParamCallback) { note("register_object_menu_param"); }
void register_edit_menu_param(const char16_t*, void*, general2::ParamCallback) { note("register_edit_menu_param"); }
void register_file_drop_handler(const char16_t*, const char16_t*, void (*)(general2::EditSection*, const char16_t*)) {
  note("register_file_drop_handler");
}
void register_file_drop_param_handler(const char16_t*, const char16_t*, void*, void (*)(void*, const char16_t*)) {
  note("register_file_drop_param_handler");
}
void register_object_item_menu(const char16_t*, bool,
                               void (*)(general2::EditSection*, general2::Object*, const char16_t*, const char16_t*)) {
  note("register_object_item_menu");
}
void register_object_item_menu_param(const char16_t*, bool, void*,
                                     void (*)(void*, general2::Object*, const char16_t*, const char16_t*)) {
  note("register_object_item_menu_param");
}
void register_script_module_name(void*, const char16_t*) { note("register_script_module_name"); }
void register_font_collection(void*) { note("register_font_collection"); }
void register_event_listener(int type, void* param, general2::ParamCallback callback) {
  note("register_event_listener");
  // A listener with a null callback is recorded too; fire_event passes over it.
  if (general_host::current != nullptr) general_host::current->listeners.push_back({type, param, callback});
}

// The edit handle: sections run at once on the calling thread, refused while writing output.
bool call_edit_section(general2::SectionCallback callback);
// Declared ahead because the edit section functions rest on run_section, which comes after the
// remaining edit-handle slots.
bool call_edit_section_param(void* param, void (*callback)(void*, general2::EditSection*));
void get_edit_info(general2::EditInfo* info, int size) {
  note("get_edit_info");
  if (general_host::current == nullptr || info == nullptr || size <= 0) return;
  // Copies the smaller of the caller's size and this host's struct, so a caller that knows a
  // shorter EditInfo gets just its leading fields and is not written past its end. With a larger
  // size, the bytes beyond the struct are left as the caller had them.
  const int bytes = size < static_cast<int>(sizeof(general2::EditInfo)) ? size : static_cast<int>(sizeof(general2::EditInfo));
  std::memcpy(info, &general_host::current->info, static_cast<std::size_t>(bytes));
}
void restart_host_app() { note("restart_host_app"); }
// The enumerating slots of this table never call the plug-in's callback, which to the plug-in is
// the same as an empty list.
void enum_effect_name(void*, void (*)(void*, const char16_t*, int, int)) { note("enum_effect_name"); }
void enum_module_info(void*, void (*)(void*, general2::ModuleInfo*)) { note("enum_module_info"); }
general2::WindowHandle get_host_app_window() {
  note("get_host_app_window");
  return nullptr;
}
// The owner of the host sets edit_state directly. EDIT_STATE_OUTPUT also makes edit sections and
// object renders return false, while read sections still run.
int get_edit_state() {
  note("get_edit_state");
  return general_host::current != nullptr ? general_host::current->edit_state : general2::EDIT_STATE_EDITING;
}
bool call_read_section(general2::SectionCallback callback);
bool call_read_section_param(void* param, void (*callback)(void*, general2::EditSection*));
bool enum_effect_item(const char16_t*, void*, void (*)(void*, const char16_t*, int)) {
  note("enum_effect_item");
  return false;
}
bool rendering_scene_video(int, void*, general2::VideoCallback) {
  note("rendering_scene_video");
  return false;
}
bool rendering_scene_audio(int, void*, general2::AudioCallback) {
  note("rendering_scene_audio");
  return false;
}
// Can return at once: rendering_object_video joins its completion thread before it returns, so no
// render is ever left pending by this host.
void wait_rendering_task() { note("wait_rendering_task"); }
void enum_font_name(void*, void (*)(void*, const char16_t*)) { note("enum_font_name"); }
void enum_palette_name(void*, void (*)(void*, const char16_t*)) { note("enum_palette_name"); }
bool rendering_object_video(general2::Object* object, int frame, bool, void* param, general2::VideoCallback callback) {
  note("rendering_object_video");
  general_host* host = general_host::current;
  if (host == nullptr) return false;
  // Recorded ahead of the refusals below, so a render asked for inside a read or edit section
  // shows up even when no picture is made.
  if (host->in_section) host->rendered_inside_section = true;
  if (!host->render_object || host->edit_state == general2::EDIT_STATE_OUTPUT) return false;
  rgba_image picture;
  if (!host->render_object(object, frame, picture)) return false;
  // Counts pictures made, not requests: a refused or failed render leaves it alone, and a null
  // callback still counts.
  ++host->renders;
  if (callback != nullptr) {
    // The picture is a local, so the pixel pointer is good only until the callback returns; a
    // plug-in that wants to keep it must copy. The last argument is the row length in bytes: a
    // picture 640 wide passes 2560. Capturing by reference works because the join below keeps this
    // frame alive.
    worker_thread completion([&] { callback(param, frame, picture.pixels.data(), picture.w, picture.h, picture.w * 4); });
    completion.join();
  }
  return true;
}
bool rendering_object_audio(general2::Object*, int, bool, void*, general2::AudioCallback) {
  note("rendering_object_audio");
  return false;
}
int get_effect_item_group_names(const char16_t*, const char16_t*, const char16_t**, int, int*) {
  note("get_effect_item_group_names");
  return 0;
}

// Defined in the second unnamed namespace further down. Within one source file both blocks are the
// same namespace, so that definition satisfies this declaration.
general2::EditSection* section_of(general_host* host);

// Flattens the data maps of all effects into one list, object by object and effect by effect. The
// position in the list is the only link back to an effect. Item values, layers and spans are not
// part of the snapshot, so undo does not touch them.
std::vector<std::map<std::u16string, std::vector<unsigned char>>> data_of(const general_host& host) {
  std::vector<std::map<std::u16string, std::vector<unsigned char>>> all;
  for (const auto& object : host.objects)
    for (const general_effect& effect : object->effects) all.push_back(effect.data);
  return all;
}

// Walks in the same order as data_of, so entry i returns to the effect it came from as long as
// objects and effects keep their order. With two objects of 2 and 1 effects, entry 2 belongs to
// the second object. Effects beyond the end of the snapshot keep their present data.
void restore_data(general_host& host, const std::vector<std::map<std::u16string, std::vector<unsigned char>>>& all) {
  std::size_t i = 0;
  for (auto& object : host.objects)
    for (general_effect& effect : object->effects)
      if (i < all.size()) effect.data = all[i++];
}

// Common body of the four section slots, which pass either with_param or plain and null for the
// other. The callback has finished by the time this returns. A null callback from the plug-in
// gives an empty section that still returns true.
bool run_section(const char* slot, void* param, void (*with_param)(void*, general2::EditSection*),
                 general2::SectionCallback plain, bool writes) {
  note(slot);
  general_host* host = general_host::current;
  // Only writing sections are refused during output. A refused call is already in the log but does
  // not count in edit_sections_run.
  if (host == nullptr || (writes && host->edit_state == general2::EDIT_STATE_OUTPUT)) return false;
  if (writes) ++host->edit_sections_run;
  general2::EditSection* section = section_of(host);
  // Must be taken before the callback runs, since set_effect_data_value changes the effects in
  // place and the old bytes would be gone afterwards.
  const auto before = data_of(*host);
  host->section_changed = false;
  // set_effect_data_value checks this flag, so a read section gets the same table but its writes
  // are refused.
  host->in_write_section = writes;
  host->in_section = true;
  if (with_param != nullptr) with_param(param, section);
  if (plain != nullptr) plain(section);
  host->in_write_section = false;
  host->in_section = false;
  // However many items the callback changed, the section gives one undo step holding the state
  // before the first change. A section that changed nothing adds none, so undo never spends a step
  // without effect.
  if (host->section_changed) host->undo_steps.push_back(before);
  host->section_changed = false;
  return true;
}

bool call_edit_section(general2::SectionCallback callback) {
  return run_section("call_edit_section", nullptr, nullptr, callback, true);
}
bool call_edit_section_param(void* param, void (*callback)(void*, general2::EditSection*)) {
  return run_section("call_edit_section_param", param, callback, nullptr, true);
}
bool call_read_section(general2::SectionCallback callback) {
  return run_section("call_read_section", nullptr, nullptr, callback, false);
}
bool call_read_section_param(void* param, void (*callback)(void*, general2::EditSection*)) {
  return run_section("call_read_section_param", param, callback, nullptr, false);
}

}  // namespace

// The section's table lives in the host; its slots that this host models return nothing found.
namespace {
general2::Object* find_object(int, int) { note("edit_section.find_object"); return nullptr; }
int count_object_effect(general2::Object*, const char16_t*) { note("edit_section.count_object_effect"); return 0; }
// An Object handle is simply the address of a general_object, so the cast back holds only for
// handles this host gave out. Null answers with layer -1, which tells it apart from an object on
// layer 0.
general2::ObjectLayerFrame get_object_layer_frame(general2::Object* object) {
  note("edit_section.get_object_layer_frame");
  const general_object* o = reinterpret_cast<const general_object*>(object);
  return o != nullptr ? general2::ObjectLayerFrame{o->layer, o->start, o->end} : general2::ObjectLayerFrame{-1, 0, 0};
}
const char* get_object_item_value(general2::Object*, const char16_t*, const char16_t*) {
  note("edit_section.get_object_item_value");
  return nullptr;
}
bool set_object_item_value(general2::Object*, const char16_t*, const char16_t*, const char*) {
  note("edit_section.set_object_item_value");
  return false;
}
general2::Object* get_focus_object() {
  note("edit_section.get_focus_object");
  return general_host::current != nullptr ? reinterpret_cast<general2::Object*>(general_host::current->focus) : nullptr;
}
// Only logged: focus stays what the host's owner set, and get_focus_object keeps returning that.
void set_focus_object(general2::Object*) { note("edit_section.set_focus_object"); }
general2::ProjectFile* get_project_file(general2::EditHandle*) { note("edit_section.get_project_file"); return nullptr; }
general2::Object* get_selected_object(int) { note("edit_section.get_selected_object"); return nullptr; }
int get_selected_object_num() { note("edit_section.get_selected_object_num"); return 0; }
general2::Effect* find_effect(general2::Object* object, const char16_t* name) {
  note("edit_section.find_effect");
  general_object* o = reinterpret_cast<general_object*>(object);
  if (o == nullptr) return nullptr;
  // A null name matches the first effect; otherwise the name must match exactly and the first
  // match wins. The handle is the address of an element in the object's vector, so adding or
  // removing effects can invalidate it.
  for (general_effect& effect : o->effects)
    if (name == nullptr || effect.name == name) return reinterpret_cast<general2::Effect*>(&effect);
  return nullptr;
}
int get_effect_list(general2::Object*, general2::Effect**, int) { note("edit_section.get_effect_list"); return 0; }
const char16_t* get_effect_name(general2::Effect*) { note("edit_section.get_effect_name"); return nullptr; }
const char* get_effect_item_value(general2::Effect* effect, const char16_t* item) {
  note("edit_section.get_effect_item_value");
  general_effect* e = reinterpret_cast<general_effect*>(effect);
  if (e == nullptr || item == nullptr) return nullptr;
  auto found = e->values.find(item);
  // Points into the stored string, so the text is valid only until that value is changed or its
  // effect goes away.
  return found != e->values.end() ? found->second.c_str() : nullptr;
}
bool set_effect_item_value(general2::Effect*, const char16_t*, const char*) {
  note("edit_section.set_effect_item_value");
  return false;
}
bool get_effect_track_value(general2::Effect*, const char16_t*, double, double*) {
  note("edit_section.get_effect_track_value");
  return false;
}
// A null buffer asks for the stored size; otherwise as much as fits is copied and that count
// returned. With 100 bytes stored, a buffer of 64 receives the first 64 and the answer is 64,
// while a buffer of 256 gets 100. An undeclared item and a declared but empty one both answer 0.
int get_effect_data_value(general2::Effect* effect, const char16_t* item, void* buffer, int size) {
  note("edit_section.get_effect_data_value");
  general_effect* e = reinterpret_cast<general_effect*>(effect);
  if (e == nullptr || item == nullptr) return 0;
  auto found = e->data.find(item);
  if (found == e->data.end()) return 0;
  const int stored = static_cast<int>(found->second.size());
  if (buffer == nullptr) return stored;
  const int copied = size < stored ? size : stored;
  if (copied > 0) std::memcpy(buffer, found->second.data(), static_cast<std::size_t>(copied));
  return copied;
}
bool set_effect_data_value(general2::Effect* effect, const char16_t* item, void* buffer, int size) {
  note("edit_section.set_effect_data_value");
  general_host* host = general_host::current;
  general_effect* e = reinterpret_cast<general_effect*>(effect);
  // Only in an edit section, only declared items, at most 16 KiB.
  if (host == nullptr || !host->in_write_section || e == nullptr || item == nullptr || size < 0 ||
      size > general2::LARGEST_DATA_ITEM || (size > 0 && buffer == nullptr))
    return false;
  // Uses find rather than the index operator, which would create the item and so let a plug-in add
  // data the filter never declared.
  auto found = e->data.find(item);
  if (found == e->data.end()) return false;
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  // The new block replaces the old one whole, length included: writing 10 bytes over 100 leaves
  // 10. Size 0 is accepted, even with a null buffer, and stores an empty block.
  std::vector<unsigned char> value(bytes, bytes + size);
  // Writing back identical bytes succeeds but does not mark the section as changed, so it causes
  // no undo step. The flag is only ever raised here; run_section clears it.
  if (value != found->second) host->section_changed = true;
  found->second.swap(value);
  return true;
}
// Does not raise section_changed, so calling it alone leaves no undo step.
void set_edited_state() { note("edit_section.set_edited_state"); }

general2::EditSection* section_of(general_host* host) { return host != nullptr ? host->section() : nullptr; }
}  // namespace

general_host::general_host() {
  // Filled by position, so the order here has to follow the members of HostAppTable. The compiler
  // catches a swap only where the signatures differ: register_input_plugin and
  // register_output_plugin have the same one and could trade places unnoticed.
  table_ = general2::HostAppTable{set_plugin_information,
                                  register_input_plugin,
                                  register_output_plugin,
                                  register_filter_plugin,
                                  register_script_module,
                                  register_import_menu,
                                  register_export_menu,
                                  register_window_client,
                                  create_edit_handle,
                                  register_project_load_handler,
                                  register_project_save_handler,
                                  register_layer_menu,
                                  register_object_menu,
                                  register_config_menu,
                                  register_edit_menu,
                                  register_clear_cache_handler,
                                  register_change_scene_handler,
                                  register_import_menu_param,
                                  register_export_menu_param,
                                  register_layer_menu_param,
                                  register_object_menu_param,
                                  register_edit_menu_param,
                                  register_file_drop_handler,
                                  register_file_drop_param_handler,
                                  register_object_item_menu,
                                  register_object_item_menu_param,
                                  register_script_module_name,
                                  register_font_collection,
                                  register_event_listener};
  // Positional as well; call_edit_section and call_read_section share a signature, and swapping
  // them would let writes through in read sections.
  edit_handle_ = general2::EditHandle{call_edit_section,
                                      call_edit_section_param,
                                      get_edit_info,
                                      restart_host_app,
                                      enum_effect_name,
                                      enum_module_info,
                                      get_host_app_window,
                                      get_edit_state,
                                      call_read_section,
                                      call_read_section_param,
                                      enum_effect_item,
                                      rendering_scene_video,
                                      rendering_scene_audio,
                                      wait_rendering_task,
                                      enum_font_name,
                                      enum_palette_name,
                                      rendering_object_video,
                                      rendering_object_audio,
                                      get_effect_item_group_names};
  // Treats the section as an array of pointers and points every entry at untyped_slot, so a slot
  // that gets no function of its own below is still callable. This relies on each member being one
  // pointer in size, and it must come before the assignments, which it would otherwise overwrite.
  void** slots = reinterpret_cast<void**>(&section_);
  for (std::size_t i = 0; i < sizeof(section_) / sizeof(void*); ++i) slots[i] = reinterpret_cast<void*>(untyped_slot);
  // A data pointer, not a function, that the loop above has also filled. It refers to this host's
  // own info, so the plug-in sees later changes to it at once, and the pointer would be wrong in a
  // copy of the host.
  section_.info = &info;
  section_.find_object = find_object;
  section_.count_object_effect = count_object_effect;
  section_.get_object_layer_frame = get_object_layer_frame;
  section_.get_object_item_value = get_object_item_value;
  section_.set_object_item_value = set_object_item_value;
  section_.get_focus_object = get_focus_object;
  section_.set_focus_object = set_focus_object;
  section_.get_project_file = get_project_file;
  section_.get_selected_object = get_selected_object;
  section_.get_selected_object_num = get_selected_object_num;
  section_.find_effect = find_effect;
  section_.get_effect_list = get_effect_list;
  section_.get_effect_name = get_effect_name;
  section_.get_effect_item_value = get_effect_item_value;
  section_.set_effect_item_value = set_effect_item_value;
  section_.get_effect_track_value = get_effect_track_value;
  section_.get_effect_data_value = get_effect_data_value;
  section_.set_effect_data_value = set_effect_data_value;
  section_.set_edited_state = set_edited_state;
  // The member initialiser leaves both range ends at 0; they start at -1 instead, and a plug-in
  // sees that through get_edit_info as well as through the section until the owner changes them.
  info.select_range_start = -1;
  info.select_range_end = -1;
  current = this;
}

general_host::~general_host() {
  // With hosts A and then B constructed, B is current; destroying A must not detach B, hence the
  // comparison.
  if (current == this) current = nullptr;
}

bool general_host::register_plugin(void* register_plugin_entry) {
  if (register_plugin_entry == nullptr) return false;
  // Needed when several hosts exist: the constructor made the newest one current, and without this
  // the module's registrations would be recorded there instead of here.
  current = this;
  reinterpret_cast<void (*)(general2::HostAppTable*)>(register_plugin_entry)(&table_);
  return true;
}

bool general_host::undo() {
  if (undo_steps.empty()) return false;
  // Steps are taken from the back, newest first. After sections that changed an item from 1 to 2
  // and from 2 to 3, the first undo gives 2 and the second 1. The state undone is not kept, so
  // there is no redo.
  restore_data(*this, undo_steps.back());
  undo_steps.pop_back();
  return true;
}

void general_host::fire_event(int type) {
  // Works on a copy because a callback may register another listener, which could reallocate the
  // vector during the loop. A listener added that way is first called at the next event.
  const std::vector<general_event_listener> chosen = listeners;
  worker_thread notifier([&chosen, type] {
    for (const general_event_listener& l : chosen)
      if (l.type == type && l.callback != nullptr) l.callback(l.param);
  });
  // Waiting here keeps chosen alive for the thread that refers to it, and holds the caller back
  // while callbacks use the host's slots.
  notifier.join();
}

general_effect effect_declared_by(const filter2_host& filter) {
  general_effect effect;
  if (filter.table() != nullptr && filter.table()->name != nullptr) effect.name = filter.table()->name;
  // Only items of type data are taken over, under their UTF-16 names since the slots look them up
  // that way. The values map stays empty, so get_effect_item_value answers null until the owner
  // fills it in.
  for (const filter2_item& item : filter.items())
    if (item.type == "data") effect.data[utf16_of(item.name)] = item.data_default;
  return effect;
}
