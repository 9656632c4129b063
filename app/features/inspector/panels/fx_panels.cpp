/*
 * Turns the dispatcher's panel calls into draws on panel objects that outlive the frame, and gives
 * panels one route for sending parameter changes. Each entry packs its arguments into an
 * `FxFrame`, which holds references to the context and panel memory and so must not be kept after
 * the draw. The equaliser draws through one shared object, the bus compressor through a free
 * function, and the other panels here through an object looked up by device id in the record that
 * `fx_panels` returns.
 */
#include "app/features/inspector/panels/fx_panels.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/current/current_panel.h"
#include "app/features/inspector/panels/bass_panel.h"
#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/buscomp_panel.h"
#include "app/features/inspector/panels/chop_panel.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/doder_panel.h"
#include "app/features/inspector/panels/eq_panel.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/resonance_panel.h"
#include "app/features/inspector/panels/retro_panel.h"
#include "app/features/inspector/panels/rider_panel.h"
#include "app/features/inspector/panels/sampled_panel.h"
#include "app/features/inspector/panels/saturation_panel.h"
#include "app/features/inspector/panels/tide_panel.h"
#include "app/features/inspector/panels/tonecast_panel.h"
#include "app/features/inspector/panels/tube_eq_panel.h"
#include "app/features/inspector/panels/tune_panel.h"
#include "app/features/inspector/panels/voice_panel.h"
#include "app/features/inspector/param_model.h"
#include "engine/model/plugin.h"

namespace app::inspector::panels {

void send_edits(views::CommandSink& sink, InspectorState& inspector, double now, std::string_view track,
                std::string_view device, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture) {
  nlohmann::json map = nlohmann::json::object();
  // JSON has no NaN or infinity, so a mix of 0.5 and a gain of NaN become {"mix": 0.5, "gain":
  // null}; the key stays in the map.
  for (const auto& [key, v] : params)
    map[key] = std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
  // The optional is tested, not its number, so gesture 0 still counts as a gesture.
  set_param(inspector, sink, now, track, device, std::move(map),
            gesture ? std::optional<std::string>(gesture_text(*gesture)) : std::nullopt);
}

void send_edits(const FxFrame& f, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture) {
  send_edits(f.ctx.sink, f.ctx.inspector, f.ctx.snapshot.frame_time, f.ctx.track, f.ctx.device.id, params,
             gesture);
}

// The equaliser is made with the record, so callers use `eq` without a null test; the record's
// other single-panel pointers start null.
FxPanels::FxPanels() : eq(std::make_unique<eq::EqPanel>()) {}
// Defined here because deleting through `unique_ptr` needs the complete panel types, which the
// header only declares; this is why their headers are included above.
FxPanels::~FxPanels() = default;

FxPanels& fx_panels(InspectorState& inspector) {
  if (!inspector.fx_panels) inspector.fx_panels = std::make_shared<FxPanels>();
  return *inspector.fx_panels;
}

namespace {

// The panel object of a device, made on first need; a map past 64 devices starts again.
template <class Panel>
Panel& own_panel(std::unordered_map<std::string, std::unique_ptr<Panel>>& panels, const std::string& device) {
  // The limit holds for each map apart. With 64 entries a known device keeps its panel, while a
  // 65th id destroys all 64 with their view state and leaves the map with one. A reference
  // returned earlier may then dangle, so use it at once and don't store it.
  if (panels.size() >= 64 && !panels.contains(device)) panels.clear();
  // For a new id this inserts a null pointer, which the next line fills.
  std::unique_ptr<Panel>& panel = panels[device];
  if (!panel) panel = std::make_unique<Panel>();
  return *panel;
}

// Draws the device's own panel object of the record's map `Member`.
template <auto Member>
void object_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  // `Member` picks the map, and `Panel` is deduced from the map's type.
  own_panel(fx_panels(ctx.inspector).*Member, ctx.device.id).draw(FxFrame{ctx, st, rect});
}

}  // namespace

void eq_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  fx_panels(ctx.inspector).eq->draw(FxFrame{ctx, st, rect});
}
void buscomp_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  bus_compressor_panel(FxFrame{ctx, st, rect});
}
void saturation_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  object_panel<&FxPanels::saturation>(ctx, rect, st);
}
void shelf_eq_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  object_panel<&FxPanels::tube_eq>(ctx, rect, st);
}
void bass_harmonics_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  object_panel<&FxPanels::bass>(ctx, rect, st);
}
void noise_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  object_panel<&FxPanels::retro>(ctx, rect, st);
}
void tune_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  object_panel<&FxPanels::tune>(ctx, rect, st);
}
void rider_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  object_panel<&FxPanels::rider>(ctx, rect, st);
}
void voice_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  object_panel<&FxPanels::voice>(ctx, rect, st);
}
void resonance_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  object_panel<&FxPanels::resonance>(ctx, rect, st);
}

bool fx_panel_delete_key(const views::Snapshot& snapshot, views::CommandSink& sink,
                         InspectorState& inspector) {
  // A key press may come before any panel was drawn; `fx_panels` then makes the record, so `eq` is
  // set.
  return fx_panels(inspector).eq->delete_key(snapshot, sink, inspector);
}

}  // namespace app::inspector::panels
