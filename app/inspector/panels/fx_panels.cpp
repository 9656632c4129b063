/*
 * Routes a device to its effect panel by type and turns panel edits into commands. `fx_panel`
 * bundles the snapshot, the command sink and the inspector state into one `FxFrame` for the panel
 * to draw with, and `send_edits` sends the changed parameters while noting them in the inspector.
 * Panel objects are kept in the inspector state: one equaliser object serves all `eq` devices,
 * while the types drawn through `own_panel` have one object per device id.
 */
#include "app/inspector/panels/fx_panels.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/inspector/panels/bass_panel.h"
#include "app/inspector/panels/buscomp_panel.h"
#include "app/inspector/panels/device_panel.h"
#include "app/inspector/panels/eq_panel.h"
#include "app/inspector/panels/param_widgets.h"
#include "app/inspector/panels/resonance_panel.h"
#include "app/inspector/panels/retro_panel.h"
#include "app/inspector/panels/rider_panel.h"
#include "app/inspector/panels/saturation_panel.h"
#include "app/inspector/panels/tube_eq_panel.h"
#include "app/inspector/panels/tune_panel.h"
#include "app/inspector/panels/voice_panel.h"
#include "app/inspector/param_model.h"
#include "engine/model/plugin.h"

namespace app::inspector::panels {

void send_edits(views::CommandSink& sink, InspectorState& inspector, double now, std::string_view track,
                std::string_view device, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture) {
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [key, v] : params) {
    if (std::isfinite(v)) {
      map[key] = v;
      // The note carries the frame time and replaces an earlier one for the same key. Entries are
      // keyed by parameter alone, without the device.
      inspector.param_edits.insert_or_assign(key, ParamEdit{v, now});
    } else {
      // JSON has no NaN or infinity, so a non-finite value goes out as an explicit null and leaves
      // `param_edits` untouched.
      map[key] = nullptr;
    }
  }
  nlohmann::json args{{"target", track}, {"plugin", device}, {"params", std::move(map)}};
  if (gesture) args["gesture"] = gesture_text(*gesture);
  sink.send("fx_set", std::move(args));
}

void send_edits(const FxFrame& f, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture) {
  send_edits(f.sink, f.inspector, f.snapshot.frame_time, f.widgets.track, f.widgets.device.id, params,
             gesture);
}

// Constructor and destructor are defined here because the header only forward-declares the panel
// classes, and `unique_ptr` needs the complete types to delete them.
FxPanels::FxPanels() : eq(std::make_unique<eq::EqPanel>()) {}
FxPanels::~FxPanels() = default;

FxPanels& fx_panels(app::App& app) {
  InspectorState& s = state(app);
  if (!s.fx_panels) s.fx_panels = std::make_shared<FxPanels>();
  return *s.fx_panels;
}

namespace {

// The panel object of a device, made on first need; a map past 64 devices starts again.
template <class Panel>
Panel& own_panel(std::unordered_map<std::string, std::unique_ptr<Panel>>& panels, const std::string& device) {
  // Testing `contains` first means that drawing one of the 64 held devices never empties the map.
  // A clear destroys every panel in it, so do not keep the returned reference beyond the draw.
  if (panels.size() >= 64 && !panels.contains(device)) panels.clear();
  std::unique_ptr<Panel>& panel = panels[device];
  if (!panel) panel = std::make_unique<Panel>();
  return *panel;
}

}  // namespace

bool fx_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  app::App& app = ctx.app;
  const views::Snapshot snapshot = app::snapshot_of(app);
  app::AppSink sink(app);
  const FxFrame frame{snapshot, sink, state(app), ctx, st, rect};
  if (ctx.device.type == "eq") {
    fx_panels(app).eq->draw(frame);
    return true;
  }
  if (ctx.device.type == "saturator") {
    own_panel(fx_panels(app).saturation, ctx.device.id).draw(frame);
    return true;
  }
  if (ctx.device.type == "tubeeq") {
    own_panel(fx_panels(app).tube_eq, ctx.device.id).draw(frame);
    return true;
  }
  if (ctx.device.type == "bassenh") {
    own_panel(fx_panels(app).bass, ctx.device.id).draw(frame);
    return true;
  }
  if (ctx.device.type == "retro") {
    own_panel(fx_panels(app).retro, ctx.device.id).draw(frame);
    return true;
  }
  if (ctx.device.type == "tune") {
    own_panel(fx_panels(app).tune, ctx.device.id).draw(frame);
    return true;
  }
  if (ctx.device.type == "rider") {
    own_panel(fx_panels(app).rider, ctx.device.id).draw(frame);
    return true;
  }
  if (ctx.device.type == "voice") {
    own_panel(fx_panels(app).voice, ctx.device.id).draw(frame);
    return true;
  }
  if (ctx.device.type == "resonance") {
    own_panel(fx_panels(app).resonance, ctx.device.id).draw(frame);
    return true;
  }
  if (ctx.device.type == "buscomp") {
    bus_compressor_panel(frame);
    return true;
  }
  return false;
}

bool fx_panel_delete_key(app::App& app) {
  const views::Snapshot snapshot = app::snapshot_of(app);
  app::AppSink sink(app);
  // `fx_panels` creates the record with its equaliser if nothing was drawn yet, so `eq` is not
  // null here.
  return fx_panels(app).eq->delete_key(snapshot, sink, state(app));
}

}  // namespace app::inspector::panels
