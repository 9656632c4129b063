#pragma once
// One device on an audio track of a real engine with its panel drawn by the dispatcher in a
// toolkit without a window: frames take raw input through the shell's hook, and the commands
// the panel sends are recorded for the test.

#include <imgui.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "app/app/view_sink.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/param_model.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace test_app {

// A sine of `hz` and peak `amp` through a new device of `type` in `blocks` blocks of 480 frames
// at 48 kHz; `block(index, in, out)` sees each block's left channel before and after.
template <class Block>
void sine_through(const std::string& type, const dsp::ParamMap& params, double hz, double amp, int blocks,
                  Block&& block) {
  auto d = dsp::create(type);
  d->prepare(48000, 480);
  d->set_params(params);
  std::vector<float> in(480), l(480), r(480);
  dsp::BlockCtx ctx;
  std::size_t t = 0;
  for (int b = 0; b < blocks; ++b) {
    for (std::size_t i = 0; i < in.size(); ++i, ++t)
      in[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * static_cast<double>(t) / 48000));
    l = in;
    r = in;
    d->process(l, r, ctx);
    block(b, std::span<const float>(in), std::span<const float>(l));
  }
}

// One frame's panel of `device` (on `track`) drawn by the dispatcher in `rect`, inside a
// toolkit frame, the frame time taken from the toolkit.
inline void draw_device_panel(RecordedApp& rec, panels::Rect rect, const std::string& track,
                              const model::Plugin& device) {
  rec.app->frame_time = ImGui::GetTime();
  app::inspector::InspectorState& inspector = test_app::inspector_view(*rec.app).record();
  app::inspector::prune_param_edits(inspector, device, rec.app->frame_time);
  app::app::AppSink sink(*rec.app);
  app::inspector::panels::device_panel(app::app::snapshot_of(*rec.app), sink,
                                       app::app::AppEngineReads(*rec.app), inspector, rect, track, device);
}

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
    ui.frame({std::move(events)},
             [&](const app::views::Area&) { draw_device_panel(rec, rect_, track, device()); });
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
