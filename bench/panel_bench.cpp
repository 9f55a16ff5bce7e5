// The AviUtl2 painting panel: from a dab's message to the panel's new picture at full HD (the
// panel runs the filter's pass on the picture the filter handed it, with the dab's records),
// through the module's RegisterPlugin window stand-in and our general host. Against the
// filter's cached-frame pass of the same frame (BM_Filter2Pass/size:0/hit:1/threads:0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "aviutl2/panel_window.h"
#include "bench/bench_support.h"
#include "host/filter2_host.h"
#include "host/general_host.h"

namespace {

constexpr int FRAME = 101;
constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

std::intptr_t position(int x, int y) {
  return static_cast<std::intptr_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                                    static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
}

void BM_PanelDab(benchmark::State& state) {
  const host_frame line_art = make_line_art_frame(WIDTH, HEIGHT, FRAME);
  rgba_image original(WIDTH, HEIGHT);
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x) {
      const PIXEL p = line_art.rgb(x, y);
      original.at(x, y) = filter2::PixelRGBA{p.r, p.g, p.b, 255};
    }
  filter2_host host;
  std::string error;
  if (!host.load(FM2_FILTER2_PATH, error, filter2_entry::register_plugin)) {
    state.SkipWithError(error.c_str());
    return;
  }
  general_host& general = *host.general();
  if (general.window_handles.size() != 1) {
    state.SkipWithError("no panel registered");
    return;
  }
  panel_stand_in* panel = static_cast<panel_stand_in*>(general.window_handles[0]);
  const auto send = [panel](unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
    panel->send(panel, message, wparam, lparam);
  };
  send(panel_message::SIZE, 0, position(1280, PANEL_CONTROL_STRIP + 720));

  auto object = std::make_unique<general_object>();
  object->layer = 1;
  object->start = 0;
  object->end = 1000;
  general_effect effect = effect_declared_by(host);
  effect.values[u"CSVフレーム補正"] = "0";
  object->effects.push_back(effect);
  general.focus = object.get();
  general.objects.push_back(std::move(object));
  general.info.frame = FRAME;
  filter2_effect* filter_effect = host.create_effect();
  filter_effect->layer = 1;
  filter_effect->span_start = 0;
  filter_effect->span_end = 1000;
  general.render_object = [&](general2::Object*, int frame, rgba_image& picture) {
    picture = original;
    return host.process(filter_effect, picture, frame);
  };
  general.fire_event(general2::EVENT_FOCUS_OBJECT_CHANGED);
  panel->pump(panel);
  panel->pump(panel);
  panel_state shown;
  send(panel_message::QUERY, 0, reinterpret_cast<std::intptr_t>(&shown));
  if (shown.bgra == nullptr) {
    state.SkipWithError("the panel got no picture");
    return;
  }
  const auto at = [&shown](int x, int y) {
    return position(static_cast<int>(std::floor(shown.origin_x + (x + 0.5) * shown.zoom)),
                    static_cast<int>(std::floor(shown.origin_y + (y + 0.5) * shown.zoom)));
  };
  send(panel_message::KEY_DOWN, '3', 0);
  constexpr int STROKE = 400;
  int step = 0;
  send(panel_message::LEFT_DOWN, panel_message::LEFT_BUTTON, at(200, 300));
  for (auto _ : state) {
    if (++step == STROKE) {
      // A stroke of its own every few hundred dabs, undone, so that the records stay few.
      state.PauseTiming();
      send(panel_message::LEFT_UP, 0, at(200 + STROKE, 300));
      send(panel_message::KEY_DOWN, 'U', 0);
      send(panel_message::LEFT_DOWN, panel_message::LEFT_BUTTON, at(200, 300));
      step = 1;
      state.ResumeTiming();
    }
    send(panel_message::MOUSE_MOVE, panel_message::LEFT_BUTTON, at(200 + step, 300 + (step & 1)));
    benchmark::ClobberMemory();
  }
  send(panel_message::LEFT_UP, 0, at(200 + step, 300));
  send(panel_message::QUERY, 0, reinterpret_cast<std::intptr_t>(&shown));
  state.counters["passes"] = shown.passes_run;
  state.SetLabel("1920x1080");
}
// The pass runs on the filter's pool: this thread's processor time is no clock.
BENCHMARK(BM_PanelDab)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
