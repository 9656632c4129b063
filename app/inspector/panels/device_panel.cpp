/*
 * Draws one device's panel each frame and keeps what it needs between frames. device_panel finds
 * or makes the state under the device's id, refreshes its tap when the snapshot generation has
 * moved on, then offers the device to fx_panel and, if that returns false, to the panel chosen by
 * panel_kind. The context holds a pointer to the tap inside the state, so the state must outlive
 * the panel calls.
 */
#include "app/inspector/panels/device_panel.h"

#include <imgui.h>

#include "app/app/app.h"
#include "app/inspector/panels/fx_panels.h"
#include "app/inspector/panels/generic_panel.h"
#include "app/inspector/param_model.h"
#include "engine/engine/engine.h"
#include "engine/model/plugin.h"
#include "panels/theme.h"

namespace app::inspector::panels {

// Matches the type exactly, capitals included; an unknown or empty type falls through to the
// generic panel.
PanelKind panel_kind(std::string_view type) noexcept {
  if (type == "compressor") return PanelKind::compressor;
  if (type == "synth") return PanelKind::synth;
  if (type == "gate") return PanelKind::gate;
  if (type == "clipper") return PanelKind::clipper;
  if (type == "fet") return PanelKind::fet;
  if (type == "opto") return PanelKind::opto;
  if (type == "transient") return PanelKind::transient;
  if (type == "limiter") return PanelKind::limiter;
  if (type == "drums") return PanelKind::drums;
  if (type == "phaser") return PanelKind::phaser;
  if (type == "flanger") return PanelKind::flanger;
  if (type == "tremolo") return PanelKind::tremolo;
  if (type == "delay") return PanelKind::delay;
  if (type == "reverb") return PanelKind::reverb;
  if (type == "multiband") return PanelKind::multiband;
  if (type == "chorus") return PanelKind::chorus;
  if (type == "imager") return PanelKind::imager;
  if (type == "deesser") return PanelKind::deesser;
  if (type == "amp") return PanelKind::amp;
  if (type == "halftime") return PanelKind::halftime;
  return PanelKind::generic;
}

std::size_t panel_state_count(app::App& app) { return state(app).panel_states.size(); }

void device_panel(app::App& app, Rect rect, std::string_view track, const model::Plugin& device) {
  auto& states = state(app).panel_states;
  // 1. The device's state, made on first need.
  auto it = states.find(device.id);
  if (it == states.end()) it = states.emplace(device.id, std::make_shared<DevicePanelState>()).first;
  // A second owner besides the map, so the state lives on through the panel calls and through the
  // clear() below even if the map lets go of it.
  std::shared_ptr<DevicePanelState> st = it->second;
  // 2. The tap: kept while the snapshot is the one it was fetched for; asked for again (without
  // waiting on the engine) after a new snapshot, and every frame while there is none.
  if (!st->tap || st->tap_generation != app.generation) {
    engine::Engine::TapAnswer answer = app.engine->try_fx_tap(device.id);
    // A busy engine changes nothing: the old tap stays and its generation lags behind, so the next
    // frame asks again. For example, a tap from generation 7 is kept under generation 8 until an
    // answer comes.
    if (!answer.busy) {
      st->tap = std::move(answer.tap);
      st->tap_generation = app.generation;
    }
  }
  // 3. The background.
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                                            ::panels::theme::packed(::panels::theme::k_panel));
  // 4. The panel of the type.
  const PanelCtx ctx{app, track, device, &st->tap};
  // The switch runs only when fx_panel returns false. A new PanelKind needs both a line in
  // panel_kind and a case here, as there is no default to catch it.
  if (!fx_panel(ctx, rect, *st)) switch (panel_kind(device.type)) {
    case PanelKind::compressor:
      compressor_panel(ctx, rect, *st);
      break;
    case PanelKind::phaser:
      phaser_panel(ctx, rect);
      break;
    case PanelKind::flanger:
      flanger_panel(ctx, rect);
      break;
    case PanelKind::tremolo:
      tremolo_panel(ctx, rect);
      break;
    case PanelKind::delay:
      delay_panel(ctx, rect);
      break;
    case PanelKind::reverb:
      reverb_panel(ctx, rect);
      break;
    case PanelKind::multiband:
      multiband_panel(ctx, rect, *st);
      break;
    case PanelKind::chorus:
      chorus_panel(ctx, rect);
      break;
    case PanelKind::imager:
      imager_panel(ctx, rect, *st);
      break;
    case PanelKind::deesser:
      deesser_panel(ctx, rect, *st);
      break;
    case PanelKind::amp:
      amp_panel(ctx, rect, *st);
      break;
    case PanelKind::drums:
      drums_panel(ctx, rect, *st);
      break;
    case PanelKind::limiter:
      limiter_panel(ctx, rect, *st);
      break;
    case PanelKind::transient:
      transient_panel(ctx, rect);
      break;
    case PanelKind::opto:
      opto_panel(ctx, rect);
      break;
    case PanelKind::fet:
      fet_panel(ctx, rect, *st);
      break;
    case PanelKind::clipper:
      clipper_panel(ctx, rect, *st);
      break;
    case PanelKind::gate:
      gate_panel(ctx, rect, *st);
      break;
    case PanelKind::halftime:
      halftime_panel(ctx, rect);
      break;
    case PanelKind::synth:
      synth_panel(ctx, rect, *st);
      break;
    case PanelKind::generic:
      generic_panel(ctx, rect);
      break;
  }
  // 5-6. The map stays small: past 64 states only this device's is kept.
  if (states.size() >= 65) {
    // With 64 states kept, a device not among them makes 65; the map is emptied and then holds
    // one. Other devices start with a fresh state when next shown. `it` is invalid after clear(),
    // but `st` still owns the state and is what goes back in.
    states.clear();
    states.emplace(device.id, std::move(st));
  }
  // 7. Meters and traces move without input while playing.
  if (app.transport.playing) app.ui->request_repaint();
}

}  // namespace app::inspector::panels
