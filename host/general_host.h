// Our own AviUtl2 host for general plug-ins (.aux2; FenuMipo2-aviutl2.so natively): the host
// table RegisterPlugin receives, with every slot callable and every registration recorded, an
// edit handle whose edit sections run at once on the calling thread, and events fired from a
// thread of their own as the editor's notification thread does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aviutl2/general_abi.h"

struct rgba_image;

struct general_event_listener {
  int type = 0;
  void* param = nullptr;
  general2::ParamCallback callback = nullptr;
};

// The timeline as far as a painter sees it: objects with their effects, each effect with its
// items' values (as alias text) and its declared data items.
struct general_effect {
  std::u16string name;
  std::map<std::u16string, std::string> values;
  std::map<std::u16string, std::vector<unsigned char>> data;  // declared items only
};

class filter2_host;

// The filter's effect as the project holds it once added: named as the filter's table names it,
// with every data item the filter declares at its default.
general_effect effect_declared_by(const filter2_host& filter);

struct general_object {
  int layer = 0;
  int start = 0;
  int end = 0;
  std::vector<general_effect> effects;
};

class general_host {
 public:
  general_host();
  ~general_host();
  general_host(const general_host&) = delete;
  general_host& operator=(const general_host&) = delete;

  // Calls the module's RegisterPlugin with this host's table; false when there is none.
  bool register_plugin(void* register_plugin_entry);

  general2::HostAppTable* table() { return &table_; }
  general2::EditHandle* edit_handle() { return &edit_handle_; }
  general2::EditSection* section() { return &section_; }

  // Every host-table and edit-handle slot the plug-in called, in order, by name.
  std::vector<std::string> calls;
  std::vector<filter2::FilterTable*> filters;
  std::u16string information;
  std::vector<std::u16string> window_clients;
  std::vector<general2::WindowHandle> window_handles;
  std::vector<general_event_listener> listeners;
  int edit_sections_run = 0;
  int edit_state = general2::EDIT_STATE_EDITING;
  general2::EditInfo info{};

  std::vector<std::unique_ptr<general_object>> objects;
  general_object* focus = nullptr;
  // The data of every effect before each edit section that changed it: one Undo step each.
  std::vector<std::vector<std::map<std::u16string, std::vector<unsigned char>>>> undo_steps;
  // The host's Undo: the data as before the last edit section; false with none left.
  bool undo();
  // Set inside a section when the plug-in changed something.
  bool section_changed = false;
  bool in_write_section = false;

  // rendering_object_video runs this (when set) on the calling thread, then calls the
  // plug-in's callback from another thread with the picture, and returns after both.
  std::function<bool(general2::Object* object, int frame, rgba_image& picture)> render_object;
  int renders = 0;
  // A render asked for while a section ran (the host would deadlock or refuse).
  bool rendered_inside_section = false;
  bool in_section = false;

  // Calls the listeners of the type from another thread and waits for them.
  void fire_event(int type);

  // The host of the current RegisterPlugin call or section (the slots carry no context).
  static general_host* current;

 private:
  general2::HostAppTable table_{};
  general2::EditHandle edit_handle_{};
  general2::EditSection section_{};
};
