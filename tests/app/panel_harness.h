#pragma once
// One device on an audio track of a real engine with its panel drawn by the dispatcher in a
// toolkit without a window: frames take raw input through the shell's hook, and the commands
// the panel sends are recorded for the test.

#include <imgui.h>

#include <string>
#include <vector>

#include "app/app/view_sink.h"
#include "app/inspector/panels/device_panel.h"
#include "app/inspector/param_model.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace test_app {

class PanelHarness {
 public:
  PanelHarness(const std::string& type, nlohmann::json params, panels::Rect rect) : rect_(rect) {
    rec.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
    track = rec.app->project->tracks.at(0).id;
    nlohmann::json args{{"target", track}, {"type", type}};
    if (!params.is_null()) args["params"] = std::move(params);
    rec.setup("fx_add", std::move(args));
    (void)rec.sent();
  }
  const model::Plugin& device() const { return rec.app->project->tracks.at(0).chain.at(0); }
  // One frame with the panel in its rectangle, the frame time taken from the toolkit.
  void frame(std::vector<app::shell::RawEvent> events = {}) {
    ui.frame({std::move(events)}, [&](const app::views::Area&) {
      rec.app->frame_time = ImGui::GetTime();
      app::inspector::InspectorState& inspector = app::inspector::state(*rec.app);
      app::inspector::prune_param_edits(inspector, device(), rec.app->frame_time);
      app::app::AppSink sink(*rec.app);
      app::inspector::panels::device_panel(app::app::snapshot_of(*rec.app), sink,
                                           app::app::AppEngineReads(*rec.app), inspector, rect_, track,
                                           device());
    });
  }
  // A primary click at (x, y): move, press and release, a frame each.
  void click(float x, float y) {
    frame({move(x, y)});
    frame({down(x, y)});
    frame({up(x, y)});
  }
  void set_rect(panels::Rect rect) { rect_ = rect; }

  HeadlessUi ui{1200, 600};
  RecordedApp rec;
  std::string track;

 private:
  panels::Rect rect_;
};

}  // namespace test_app
