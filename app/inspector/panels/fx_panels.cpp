#include "app/inspector/panels/fx_panels.h"

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/inspector/panels/device_panel.h"
#include "app/inspector/panels/eq_panel.h"
#include "app/inspector/panels/param_widgets.h"
#include "app/inspector/param_model.h"
#include "engine/model/plugin.h"

namespace app::inspector::panels {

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
  return false;
}

bool fx_panel_delete_key(app::App& app) {
  const views::Snapshot snapshot = app::snapshot_of(app);
  app::AppSink sink(app);
  return fx_panels(app).eq->delete_key(snapshot, sink, state(app));
}

}  // namespace app::inspector::panels
