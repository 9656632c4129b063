#include "app/inspector/panels/fx_panels.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/inspector/panels/buscomp_panel.h"
#include "app/inspector/panels/device_panel.h"
#include "app/inspector/panels/eq_panel.h"
#include "app/inspector/panels/param_widgets.h"
#include "app/inspector/panels/saturation_panel.h"
#include "app/inspector/param_model.h"
#include "engine/model/plugin.h"

namespace app::inspector::panels {

void send_edits(views::CommandSink& sink, InspectorState& inspector, double now, std::string_view track,
                std::string_view device, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture) {
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [key, v] : params) {
    if (std::isfinite(v)) {
      map[key] = v;
      inspector.param_edits.insert_or_assign(key, ParamEdit{v, now});
    } else {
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

FxPanels::FxPanels() : eq(std::make_unique<eq::EqPanel>()) {}
FxPanels::~FxPanels() = default;

FxPanels& fx_panels(app::App& app) {
  InspectorState& s = state(app);
  if (!s.fx_panels) s.fx_panels = std::make_shared<FxPanels>();
  return *s.fx_panels;
}

bool fx_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& st) {
  app::App& app = ctx.app;
  const views::Snapshot snapshot = app::snapshot_of(app);
  app::AppSink sink(app);
  if (ctx.device.type == "eq") {
    fx_panels(app).eq->draw({snapshot, sink, state(app), ctx, st, rect});
    return true;
  }
  if (ctx.device.type == "saturator") {
    auto& panels = fx_panels(app).saturation;
    if (panels.size() >= 64 && !panels.contains(ctx.device.id)) panels.clear();
    auto& panel = panels[ctx.device.id];
    if (!panel) panel = std::make_unique<SaturationPanel>();
    panel->draw({snapshot, sink, state(app), ctx, st, rect});
    return true;
  }
  if (ctx.device.type == "buscomp") {
    bus_compressor_panel({snapshot, sink, state(app), ctx, st, rect});
    return true;
  }
  return false;
}

bool fx_panel_delete_key(app::App& app) {
  const views::Snapshot snapshot = app::snapshot_of(app);
  app::AppSink sink(app);
  return fx_panels(app).eq->delete_key(snapshot, sink, state(app));
}

}  // namespace app::inspector::panels
