#include "app/features/inspector/panels/device_panel.h"

#include <imgui.h>

#include <utility>

#include "app/features/inspector/click/click_panel.h"
#include "app/features/inspector/current/current_panel.h"
#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/chop_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/sampled_panel.h"
#include "app/features/inspector/panels/tide_panel.h"
#include "app/features/inspector/panels/tonecast_panel.h"
#include "app/features/inspector/panels/videz_panel.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/engine_reads.h"
#include "app/kit/views/view_context.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/theme.h"

namespace app::inspector::panels {

namespace {

// The types with a panel of their own, one line each, with how Expand opens it; any other type
// gets the generic panel.
struct PanelRow {
  std::string_view type;
  PanelFn draw;
  unsigned window = 0;  // `PanelWindow` flags
};

constexpr PanelRow k_panels[] = {
    {"compressor", compressor_panel},
    {"synth", synth_panel},
    {"gate", gate_panel},
    {"clipper", clipper_panel},
    {"fet", fet_panel},
    {"opto", opto_panel},
    {"transient", transient_panel},
    {"limiter", limiter_panel},
    {"drums", drums_panel},
    {"phaser", phaser_panel},
    {"flanger", flanger_panel},
    {"tremolo", tremolo_panel},
    {"delay", delay_panel},
    {"reverb", reverb_panel},
    {"multiband", multiband_panel},
    {"chorus", chorus_panel},
    {"imager", imager_panel},
    {"deesser", deesser_panel},
    {"amp", amp_panel},
    {"halftime", halftime_panel},
    {"eq", eq_panel},
    {"buscomp", buscomp_panel},
    {"saturator", saturation_panel},
    {"tubeeq", shelf_eq_panel},
    {"bassenh", bass_harmonics_panel},
    {"retro", noise_panel},
    {"tune", tune_panel},
    {"rider", rider_panel},
    {"voice", voice_panel},
    {"resonance", resonance_panel},
    {"vocoder", vocoder_panel},
    {"tonecast", tonecast_panel, k_large_window | k_shared_window},
    {"videz", videz_panel, k_large_window},
    {"current", current_panel, k_large_window | k_shared_window},
    {"click", click_panel},
    {"tide", tide_panel, k_large_window | k_shared_window | k_window_at_left},
    {"sampled", sampled_panel, k_large_window},
    {"chop", chop_panel, k_large_window},
    {"salvage", salvage_device_panel, k_large_window},
    {"breaker", breaker_panel, k_large_window | k_shared_window},
};

}  // namespace

PanelFn own_panel(std::string_view type) noexcept {
  for (const PanelRow& row : k_panels)
    if (row.type == type) return row.draw;
  return nullptr;
}

unsigned panel_window(std::string_view type) noexcept {
  for (const PanelRow& row : k_panels)
    if (row.type == type) return row.window;
  return 0;
}

std::size_t panel_state_count(const InspectorState& inspector) { return inspector.panel_states.size(); }

void device_panel(const views::Snapshot& snapshot, views::CommandSink& sink, const views::EngineReads& engine,
                  InspectorState& inspector, Rect rect, std::string_view track, const model::Plugin& device,
                  views::AppRequests* requests) {
  auto& states = inspector.panel_states;
  // 1. The device's state, made on first need.
  auto it = states.find(device.id);
  if (it == states.end()) it = states.emplace(device.id, std::make_shared<DevicePanelState>()).first;
  std::shared_ptr<DevicePanelState> st = it->second;
  // 2. The tap: kept while the snapshot is the one it was fetched for; asked for again (without
  // waiting on the engine) after a new snapshot, and every frame while there is none.
  if (!st->tap || st->tap_generation != snapshot.generation) {
    views::EngineReads::Tap answer = engine.fx_tap(device.id);
    if (!answer.busy) {
      st->tap = std::move(answer.tap);
      st->tap_generation = snapshot.generation;
    }
  }
  // 3. The background.
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                                            ::panels::theme::packed(::panels::theme::k_panel));
  // 4. The panel of the type.
  const PanelCtx ctx{snapshot, sink, inspector, track, device, &st->tap, requests};
  const PanelFn draw = own_panel(device.type);
  (draw != nullptr ? draw : generic_panel)(ctx, rect, *st);
  // 5-6. The map stays small: past 64 states only this device's is kept.
  if (states.size() >= 65) {
    states.clear();
    states.emplace(device.id, std::move(st));
  }
  // 7. Meters and traces move without input while playing.
  if (snapshot.transport.playing) sink.request_repaint();
}

}  // namespace app::inspector::panels
