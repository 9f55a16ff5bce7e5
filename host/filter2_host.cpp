/*
 * Loads a filter module, reads the items in its table, and calls its video function and button
 * callbacks the way an editor would. The module has one set of item structs, so the values of each
 * effect are kept apart in the host and written into those structs just before a call. A video
 * call runs on a new worker thread, where thread-local pointers tell the callbacks, which get no
 * context argument, which effect and image they serve. A successful load has to come before
 * effects are created, processed or pressed, and shutdown destroys the effects before it unloads
 * the module.
 */
#include "host/filter2_host.h"

#include "host/general_host.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include <thread>
#endif

namespace {

// Items of at most 16 KiB each.
constexpr int LARGEST_DATA_BLOCK = 16384;

// Guards log_lines_seen, because the filter may log from worker threads while another thread reads
// or clears the lines.
instance_lock log_lock;
std::vector<std::string> log_lines_seen;

// A null message is logged as an empty text. The line goes to stderr before the lock is taken, so
// with several threads the order on stderr can differ from the order in log_lines_seen.
void note(const char* level, const char16_t* message) {
  const std::string text = std::string(level) + ": " + utf8_of(message != nullptr ? message : u"");
  std::fprintf(stderr, "[filter2 log] %s\n", text.c_str());
  instance_guard guard(log_lock);
  log_lines_seen.push_back(text);
}

void log_plain(filter2::LogHandle*, const char16_t* m) { note("log", m); }
void log_info(filter2::LogHandle*, const char16_t* m) { note("info", m); }
void log_warn(filter2::LogHandle*, const char16_t* m) { note("warn", m); }
void log_error(filter2::LogHandle*, const char16_t* m) { note("error", m); }
void log_verbose(filter2::LogHandle*, const char16_t* m) { note("verbose", m); }

// The initialisers are positional, so their order has to match the members of LogHandle. The
// object is static, so its address stays valid for as long as the module is loaded.
filter2::LogHandle host_logger = {log_plain, log_info, log_warn, log_error, log_verbose};

// Every service the filter may call but this host does not offer: null, false, nothing.
std::intptr_t stub_service() { return 0; }
void* no_texture() { return nullptr; }

// An edit section of 79 callable slots; slot 0 is the info record.
struct edit_section_stub {
  unsigned char info[76] = {};
  void* slots[79];
  edit_section_stub() {
    // Slot 0 points into this same object, so a copied stub would still refer to the info bytes of
    // the original. The callers build it in place and keep it alive for the whole call.
    slots[0] = info;
    for (int i = 1; i < 79; ++i) slots[i] = reinterpret_cast<void*>(&stub_service);
  }
};

// The call being made on this thread, for set_filter_item_data_size.
struct current_call {
  filter2_host* host;
  filter2_effect* effect;
  const std::vector<filter2_item>* items;
};
// Set only around func_proc_video on the worker thread. Elsewhere it is null, as during a button
// callback, and set_filter_item_data_size then does nothing.
thread_local current_call* this_call = nullptr;

struct image_call {
  rgba_image* image;
  bool filter_object;
};
thread_local image_call* this_image = nullptr;

// Copies the whole image, so buffer must have room for all its pixels. It has to be called on the
// thread running func_proc_video, as this_image is null on the others.
void get_image_data(filter2::PixelRGBA* buffer) {
  std::memcpy(buffer, this_image->image->pixels.data(), this_image->image->pixels.size() * sizeof(filter2::PixelRGBA));
}

void set_image_data(const filter2::PixelRGBA* buffer, int w, int h) {
  rgba_image& image = *this_image->image;
  // A filter object keeps its size.
  if (this_image->filter_object && (w != image.w || h != image.h)) return;
  // The image is replaced before the copy, so the byte count below is that of the new size. With a
  // null buffer an unchanged size leaves the pixels as they are, and a new size leaves a freshly
  // constructed image.
  if (w != image.w || h != image.h) image = rgba_image(w, h);
  if (buffer != nullptr) std::memcpy(image.pixels.data(), buffer, image.pixels.size() * sizeof(filter2::PixelRGBA));
}

// Lets the filter resize a data item of the effect being processed. A negative size or one above
// 16384 is ignored, as is a pointer that matches none of the items.
void set_filter_item_data_size(void* data_item, int size) {
  if (this_call == nullptr || size < 0 || size > LARGEST_DATA_BLOCK) return;
  const std::vector<filter2_item>& items = *this_call->items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].item != data_item) continue;
    std::vector<unsigned char>& block = this_call->effect->data[i];
    // Growing keeps the old bytes and adds zeros; shrinking keeps the front. The storage may move,
    // so the item's value pointer has to be set again afterwards, and a pointer the filter read
    // earlier may no longer be valid.
    block.resize(static_cast<std::size_t>(size));
    filter2::ItemData* item = static_cast<filter2::ItemData*>(data_item);
    item->value = block.empty() ? nullptr : block.data();
    item->size = size;
  }
}

// Gives null for a name the module does not export; load relies on this to tell optional entry
// points from required ones.
void* symbol(void* module, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
  return dlsym(module, name);
#endif
}

#if defined(_WIN32)
DWORD WINAPI thread_entry(LPVOID body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}
#endif

}  // namespace

worker_thread::worker_thread(std::function<void()> body) : body_(std::move(body)) {
#if defined(_WIN32)
  // The thread gets the address of body_, not a copy, so this object must stay where it is until
  // the thread has finished.
  handle_ = CreateThread(nullptr, 0, thread_entry, &body_, 0, nullptr);
#else
  handle_ = new std::thread(body_);
#endif
}

// Clearing handle_ at the end makes a second join return at once instead of waiting on a released
// handle.
void worker_thread::join() {
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  CloseHandle(static_cast<HANDLE>(handle_));
#else
  std::thread* thread = static_cast<std::thread*>(handle_);
  thread->join();
  delete thread;
#endif
  handle_ = nullptr;
}

// Once the module is open, a failing step returns with module_ still set, so shutdown can unload
// it.
bool filter2_host::load(const std::string& path, std::string& error, filter2_entry entry) {
#if defined(_WIN32)
  module_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later call, and
  // RTLD_LOCAL keeps the module's symbols from being used to resolve those of others.
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (module_ == nullptr) {
    error = "cannot load " + path;
    return false;
  }
  auto get_table = reinterpret_cast<filter2::FilterTable* (*)()>(symbol(module_, "GetFilterPluginTable"));
  void* const register_plugin = symbol(module_, "RegisterPlugin");
  if (entry == filter2_entry::register_plugin && register_plugin == nullptr) {
    error = "no RegisterPlugin";
    return false;
  }
  if (entry == filter2_entry::table_export && get_table == nullptr) {
    error = "no GetFilterPluginTable";
    return false;
  }
  // The editor's order: the version test, the logger, initialisation, then the table.
  auto required_version = reinterpret_cast<std::uint32_t (*)()>(symbol(module_, "RequiredVersion"));
  // A module without RequiredVersion is accepted. One asking for exactly 2010500 passes and
  // 2010501 is refused; the same number is handed to InitializePlugin below.
  if (required_version != nullptr && required_version() > 2010500) {
    error = "the filter asks for a newer host";
    return false;
  }
  if (auto init_logger = reinterpret_cast<void (*)(filter2::LogHandle*)>(symbol(module_, "InitializeLogger")))
    init_logger(&host_logger);
  if (auto init = reinterpret_cast<bool (*)(std::uint32_t)>(symbol(module_, "InitializePlugin"))) {
    if (!init(2010500)) {
      error = "InitializePlugin refused";
      return false;
    }
  }
  // Looked up only after InitializePlugin has accepted, so a module that refused does not reach
  // this point.
  uninitialize_ = reinterpret_cast<void (*)()>(symbol(module_, "UninitializePlugin"));
  if (entry == filter2_entry::register_plugin) {
    general_ = new general_host();
    general_->register_plugin(register_plugin);
    if (general_->filters.size() != 1 || general_->filters[0] == nullptr) {
      error = "RegisterPlugin registered " + std::to_string(general_->filters.size()) + " filters";
      return false;
    }
    table_ = general_->filters[0];
  } else {
    table_ = get_table();
  }
  if (table_ == nullptr) {
    error = "GetFilterPluginTable gave null";
    return false;
  }
  return walk_items(error);
}

// Walks the null-terminated item list. Each accepted item is pushed, groups and buttons included,
// so an index into items_ is also the item's position in the table, and effects use that index as
// the key for their values. A null list is a filter without items.
bool filter2_host::walk_items(std::string& error) {
  items_.clear();
  if (table_->items == nullptr) return true;
  for (void** p = table_->items; *p != nullptr; ++p) {
    filter2_item entry;
    entry.item = *p;
    // The item structs share a start of two string pointers, type and name, so these can be read
    // before the kind of struct is known.
    const char16_t* const* header = static_cast<const char16_t* const*>(*p);
    entry.type = utf8_of(header[0] != nullptr ? header[0] : u"");
    entry.name = utf8_of(header[1] != nullptr ? header[1] : u"");
    if (entry.type == "track2" || entry.type == "track") {
      const filter2::ItemTrack* t = static_cast<const filter2::ItemTrack*>(*p);
      entry.track_default = t->value, entry.track_min = t->s, entry.track_max = t->e, entry.track_step = t->step;
    } else if (entry.type == "check" || entry.type == "checksection" || entry.type == "checksection2") {
      entry.check_default = static_cast<const filter2::ItemCheck*>(*p)->value;
    } else if (entry.type == "select") {
      const filter2::ItemSelect* s = static_cast<const filter2::ItemSelect*>(*p);
      entry.select_default = s->value;
      // The list ends at the first choice with a null name; a null list gives no choices.
      for (const filter2::Choice* c = s->list; c != nullptr && c->name != nullptr; ++c)
        entry.choices.emplace_back(utf8_of(c->name), c->value);
    } else if (entry.type == "data") {
      const filter2::ItemData* d = static_cast<const filter2::ItemData*>(*p);
      // A null value is accepted only with size 0, which gives an empty default block.
      if (d->size < 0 || d->size > LARGEST_DATA_BLOCK || (d->size > 0 && d->value == nullptr)) {
        error = "data item " + entry.name + " has a bad default";
        return false;
      }
      const unsigned char* bytes = static_cast<const unsigned char*>(d->value);
      entry.data_default.assign(bytes, bytes + d->size);
      // data_default is a copy that seeds new effects, while this keeps the module's own pointer
      // so that restore_item_defaults can put it back.
      entry.value_default = d->value;
      entry.size_default = d->size;
    } else if (entry.type == "file") {
      entry.value_default = static_cast<const filter2::ItemFile*>(*p)->value;
    } else if (entry.type != "group" && entry.type != "button" && entry.type != "separator" &&
               entry.type != "color" && entry.type != "folder" && entry.type != "string" && entry.type != "text") {
      // A type not listed above fails the whole load instead of being skipped.
      error = "unknown item type " + entry.type;
      return false;
    }
    items_.push_back(entry);
  }
  return true;
}

const filter2_item* filter2_host::find(const std::string& name) const {
  for (const filter2_item& item : items_)
    if (item.name == name) return &item;
  return nullptr;
}

// Unlike find, which returns null, this aborts on an unknown name. With duplicate names both give
// the first item.
std::size_t filter2_host::index_of(const std::string& name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].name == name) return i;
  std::fprintf(stderr, "no item named %s\n", name.c_str());
  std::abort();
}

filter2_effect* filter2_host::create_effect() {
  std::unique_ptr<filter2_effect> effect(new filter2_effect);
  effect->effect_id = next_effect_id_++;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const filter2_item& item = items_[i];
    if (item.type == "track2" || item.type == "track") effect->tracks[i] = item.track_default;
    if (item.type == "check") effect->checks[i] = item.check_default;
    if (item.type == "select") effect->selects[i] = item.select_default;
    if (item.type == "file") effect->files[i] = u"";
    if (item.type == "data") effect->data[i] = item.data_default;
  }
  // The same flag decides here and in destroy_effect, so func_destroy is called for the same
  // effects that func_create may have been called for.
  if (table_->func_create != nullptr && (table_->flag & filter2::FLAG_USERDATA))
    effect->userdata = table_->func_create(effect->effect_id);
  // The container holds owning pointers, so the raw pointer returned stays valid while more
  // effects are added, until destroy_effect or shutdown.
  effects_.push_back(std::move(effect));
  return effects_.back().get();
}

void filter2_host::destroy_effect(filter2_effect* effect) {
  for (auto it = effects_.begin(); it != effects_.end(); ++it) {
    if (it->get() != effect) continue;
    // Runs before the erase because it still reads the effect's id and userdata. A pointer that is
    // not in effects_ never gets here and is ignored.
    if (table_->func_destroy != nullptr && (table_->flag & filter2::FLAG_USERDATA))
      table_->func_destroy(effect->effect_id, effect->userdata);
    effects_.erase(it);
    return;
  }
}

// Overwrites the module's shared item structs with one effect's values, so callers hold
// call_lock_. File and data items receive pointers into the effect's own storage, which must stay
// alive and unchanged while the filter may read them.
void filter2_host::write_values(filter2_effect* effect) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    void* item = items_[i].item;
    const std::string& type = items_[i].type;
    if (type == "track2" || type == "track") static_cast<filter2::ItemTrack*>(item)->value = effect->tracks[i];
    if (type == "check") static_cast<filter2::ItemCheck*>(item)->value = effect->checks[i];
    if (type == "select") static_cast<filter2::ItemSelect*>(item)->value = effect->selects[i];
    if (type == "file") static_cast<filter2::ItemFile*>(item)->value = effect->files[i].c_str();
    if (type == "data") {
      std::vector<unsigned char>& block = effect->data[i];
      filter2::ItemData* d = static_cast<filter2::ItemData*>(item);
      d->value = block.empty() ? nullptr : block.data();
      d->size = static_cast<int>(block.size());
    }
  }
}

// Runs the filter once on image and returns its answer. Unless filter_object is set, the filter
// may replace image with one of another size.
bool filter2_host::process(filter2_effect* effect, rgba_image& image, int frame, bool filter_object) {
  filter2::SceneInfo scene{};
  scene.width = 1920, scene.height = 1080, scene.rate = 30, scene.scale = 1, scene.sample_rate = 48000;
  filter2::ObjectInfo object;
  std::memset(&object, 0, sizeof(object));
  object.id = effect->effect_id * 10;
  object.frame = frame;
  object.frame_total = frame + 1;
  // Agrees with the scene's rate of 30 over scale 1: frame 45 is at 1.5 seconds.
  object.time = frame / 30.0;
  object.width = image.w;
  object.height = image.h;
  object.effect_id = effect->effect_id;
  object.flag = filter_object ? 1 : 0;
  object.num = 1;
  object.layer = effect->layer;
  object.effect_layer = effect->layer;
  object.frame_s = effect->span_start;
  // A negative span_end means the object ends at the current frame. With span_start 100 and frame
  // 5 the end is 105, and 100 to 105 is the 6 frames that frame_total gives.
  object.frame_e = effect->span_end >= 0 ? effect->span_end : effect->span_start + frame;
  edit_section_stub edit;
  filter2::ProcVideo video;
  std::memset(&video, 0, sizeof(video));
  video.scene = &scene;
  video.object = &object;
  video.get_image_data = get_image_data;
  video.set_image_data = set_image_data;
  video.get_image_texture2d = no_texture;
  video.get_framebuffer_texture2d = no_texture;
  video.edit = reinterpret_cast<filter2::EditSection*>(edit.slots);
  for (void*& service : video.drawing_services) service = reinterpret_cast<void*>(&stub_service);
  video.set_filter_item_data_size = set_filter_item_data_size;
  video.userdata = effect->userdata;
  video.release_image_resource = reinterpret_cast<void*>(&stub_service);
  video.exec_effect = reinterpret_cast<void*>(&stub_service);

  bool answer = false;
  // The thread-local pointers are set inside the body because it runs on the worker; set on the
  // calling thread, they would be null for the callbacks. They are cleared before the locals they
  // point to go out of scope.
  std::function<void()> call = [&] {
    current_call here{this, effect, &items_};
    image_call picture{&image, filter_object};
    this_call = &here;
    this_image = &picture;
    answer = table_->func_proc_video(&video);
    this_call = nullptr;
    this_image = nullptr;
  };
  if (serialise_calls) {
    // The worker is declared after the guard and so destroyed before it, which keeps the lock held
    // past the worker's lifetime.
    instance_guard guard(call_lock_);
    write_values(effect);
    worker_thread worker(call);
  } else {
    {
      // Here the lock covers only the writing, so calls may overlap and the shared items may be
      // rewritten for another effect meanwhile. A caller that needs its values to stay in place
      // for the whole call sets serialise_calls.
      instance_guard guard(call_lock_);
      write_values(effect);
    }
    worker_thread worker(call);
  }
  return answer;
}

// Runs the callback on the calling thread, with the lock held throughout. The name must be that of
// a button item, since the cast does not test the type.
void filter2_host::press(filter2_effect* effect, const std::string& button) {
  const filter2::ItemButton* item = static_cast<const filter2::ItemButton*>(items_[index_of(button)].item);
  instance_guard guard(call_lock_);
  write_values(effect);
  edit_section_stub edit;
  item->callback(reinterpret_cast<filter2::EditSection*>(edit.slots));
}

// After write_values the items may point into an effect's strings and blocks. Putting the module's
// own pointers back keeps it from reading freed memory once the effects are gone.
void filter2_host::restore_item_defaults() {
  for (const filter2_item& entry : items_) {
    const std::string& type = entry.type;
    void* item = entry.item;
    if (type == "track2" || type == "track") static_cast<filter2::ItemTrack*>(item)->value = entry.track_default;
    if (type == "check") static_cast<filter2::ItemCheck*>(item)->value = entry.check_default;
    if (type == "select") static_cast<filter2::ItemSelect*>(item)->value = entry.select_default;
    if (type == "file") static_cast<filter2::ItemFile*>(item)->value = static_cast<const char16_t*>(entry.value_default);
    if (type == "data") {
      filter2::ItemData* d = static_cast<filter2::ItemData*>(item);
      d->value = const_cast<void*>(entry.value_default);
      d->size = entry.size_default;
    }
  }
}

// The order matters: func_destroy and UninitializePlugin are code in the module, and the item
// structs are the module's too, so all of them are dealt with before the unload. A second call
// returns at once because module_ is null.
void filter2_host::shutdown() {
  if (module_ == nullptr) return;
  while (!effects_.empty()) destroy_effect(effects_.back().get());
  restore_item_defaults();
  if (uninitialize_ != nullptr) uninitialize_();
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(module_));
#else
  dlclose(module_);
#endif
  module_ = nullptr;
  table_ = nullptr;
  delete general_;
  general_ = nullptr;
}

// Returns a copy taken under the lock, so the caller can read it while filters go on logging. The
// log is shared by all hosts in the process, and clear_log empties it for all of them.
std::vector<std::string> filter2_host::log_lines() const {
  instance_guard guard(log_lock);
  return log_lines_seen;
}

void filter2_host::clear_log() {
  instance_guard guard(log_lock);
  log_lines_seen.clear();
}
