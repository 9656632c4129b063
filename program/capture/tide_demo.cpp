#include "program/capture/tide_demo.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/features/inspector/inspector.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/tide_panel.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "program/capture/device_demo.h"

namespace app::capture {

namespace {

// The Tide panel's view state as the option words ask: the open view, the modulation source,
// the pickers, a source drag, the focused rack slot and the preset browser.
void apply_view_fixture(inspector::tide::TideView& view, const std::vector<std::string>& words) {
  auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  if (has("mod")) {
    view.view = inspector::tide::k_mod;
    view.mod_source = 5;
  }
  if (has("lfo")) view.mod_source = 5;
  if (has("env2")) view.mod_source = 2;
  if (has("pick")) {
    view.view = inspector::tide::k_mod;
    view.mod_source = 5;
    view.dest_picker_open = true;
  }
  if (has("drag")) view.source_drag = inspector::tide::SourceDrag{5, 0, 0};
  if (has("macro")) {
    view.view = inspector::tide::k_mod;
    view.mod_source = 16;
  }
  if (has("tables")) view.picker_osc = 0;
  if (has("fx") || has("fxeq")) {
    view.view = inspector::tide::k_fx;
    view.fx_focus = has("fxeq") ? 5 : 8;
  }
  if (has("browser")) {
    // As the panel's own preset button does: the view before the browser is remembered.
    view.view_before_browser = view.view;
    view.view = inspector::tide::k_browser;
  }
  if (has("yours")) view.browser_filter = 3;
  if (has("picker")) view.picker_osc = 0;
  if (has("dest")) {
    view.mod_source = 5;
    view.dest_picker_open = true;
    view.dest_search = "cut";
  }
}

}  // namespace

void tide_demo_view(::app::app::App& app, const std::vector<std::string>& words) {
  auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  const auto found = find_device_of_type(*app.engine, "tide");
  if (!found) return;
  if (has("mod") || has("routed") || has("dest")) {
    run_demo_cmd(*app.engine, "synth_patch",
                 {{"track", found->first},
                  {"mods",
                   {{{"from", "lfo1"}, {"to", "filter1_cutoff"}, {"amount", 0.35}},
                    {{"from", "env2"}, {"to", "osc1_pos"}, {"amount", 0.5}}}}});
    install_demo_snapshot(app);
  }
  if (has("fxempty")) {
    // Every rack unit off: the effect view's empty chain.
    nlohmann::json off = nlohmann::json::object();
    for (std::string_view key : dsp::tide::RACK_UNITS) off["fx_" + std::string(key) + "_on"] = 0.0;
    run_demo_cmd(*app.engine, "synth_patch", {{"track", found->first}, {"params", std::move(off)}});
    install_demo_snapshot(app);
  }
  if (has("saved")) {
    // The sound saved as the user's own preset, listed under "Yours".
    run_demo_cmd(*app.engine, "synth_preset_save", {{"track", found->first}, {"name", "Night Keys"}});
  }
  if (has("chord16")) {
    // A held sixteen-note chord, struck again every bar: sixteen voices for the whole song.
    nlohmann::json notes = nlohmann::json::array();
    for (int bar = 0; bar < 64; ++bar)
      for (int i = 0; i < 16; ++i)
        notes.push_back({{"pitch", 36 + 3 * i}, {"velocity", 100}, {"start", 4.0 * bar}, {"length", 3.9}});
    run_demo_cmd(*app.engine, "synth_patch", {{"track", found->first}, {"params", {{"voices", 16}}}});
    run_demo_cmd(*app.engine, "midi_clip_create",
                 {{"track", found->first},
                  {"start", 0.0},
                  {"length", 256.0 * 60.0 / std::max(app.engine->project().bpm, 30.0)},
                  {"notes", std::move(notes)}});
    install_demo_snapshot(app);
  }
  auto& panels = inspector::panels::fx_panels(demo_inspector(app));
  if (!panels.tide) panels.tide = std::make_unique<inspector::tide::TidePanel>();
  apply_view_fixture(panels.tide->view(), words);
}

}  // namespace app::capture
