// The module's exports and its table: one video filter, usable as a filter object, one
// instance record per effect. As a general plug-in (.aux2) the module registers that filter
// itself; the filter module (.auf2, and the Linux twin) also hands it out by its table export.
#include <new>

#include "aviutl2/band_pool.h"
#include "aviutl2/filter2_abi.h"
#include "aviutl2/general_abi.h"
#include "aviutl2/filter_instance.h"
#include "aviutl2/filter_items.h"
#include "aviutl2/host_log.h"
#include "aviutl2/panel_window.h"
#include "aviutl2/process_video.h"

namespace {

void* create_instance(std::int64_t effect_id) { return new (std::nothrow) filter_instance(effect_id); }

void destroy_instance(std::int64_t, void* userdata) {
  filter_instance* instance = static_cast<filter_instance*>(userdata);
  if (instance == nullptr) return;
  // A call still running for it finishes first.
  instance->lock.lock();
  instance->lock.unlock();
  delete instance;
}

bool proc_video(filter2::ProcVideo* video) { return process_video(video); }

filter2::FilterTable filter_table = {
    filter2::FLAG_VIDEO | filter2::FLAG_FILTER | filter2::FLAG_USERDATA,
    u"フェヌみぽ２",
    nullptr,
    u"フェヌみぽ２ Ver0.11 by ぺるとわP",
    nullptr,
    proc_video,
    nullptr,
    create_instance,
    destroy_instance,
};

}  // namespace

FM2_FILTER2_EXPORT void InitializeLogger(filter2::LogHandle* logger) { set_host_log(logger); }

FM2_FILTER2_EXPORT bool InitializePlugin(std::uint32_t) { return true; }

// The host calls this after destroying every instance, so no band is running: the workers
// are joined here, outside the loader lock that a DLL's detach runs under.
FM2_FILTER2_EXPORT void UninitializePlugin() {
  stop_painting_panel();
  stop_band_pool();
  set_host_log(nullptr);
}

namespace {

filter2::FilterTable* the_filter_table() {
  filter_table.items = filter_item_list();
  return &filter_table;
}

}  // namespace

// The filter module (.auf2) offers its table only, lest a host that also looked for
// RegisterPlugin there saw the effect twice; the Linux twin offers both.
#if !defined(FM2_FILTER_MODULE_ONLY)
FM2_FILTER2_EXPORT void RegisterPlugin(general2::HostAppTable* host) {
  if (host == nullptr) return;
  if (host->set_plugin_information != nullptr) host->set_plugin_information(filter_table.information);
  if (host->register_filter_plugin != nullptr) host->register_filter_plugin(the_filter_table());
  start_painting_panel(host);
}
#endif

// A general plug-in registers its filter only through RegisterPlugin: the host would otherwise
// see the same effect name twice.
#if !defined(FM2_GENERAL_PLUGIN_ONLY)
FM2_FILTER2_EXPORT filter2::FilterTable* GetFilterPluginTable() { return the_filter_table(); }
#endif
