#include "program/capture/tide_demo.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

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

// The Tide panel's view state as one option word asks (nothing for an empty word or one it
// does not know): the open view, the modulation source, the pickers, a source drag, the
// focused rack slot (5, the equaliser) and the preset browser.
void apply_view_fixture(inspector::tide::TideView& view, std::string_view w) {
  namespace tide = inspector::tide;
  if (w == "fx") {
    view.view = tide::k_fx;
  } else if (w == "mod") {
    view.view = tide::k_mod;
  } else if (w == "lfo") {
    view.mod_source = 5;
  } else if (w == "fxeq") {
    view.view = tide::k_fx;
    view.fx_focus = 5;
  } else if (w == "env2") {
    view.mod_source = 2;
  } else if (w == "pick") {
    view.view = tide::k_mod;
    view.mod_source = 5;
    view.dest_picker_open = true;
  } else if (w == "drag") {
    view.source_drag = tide::SourceDrag{5, 0, 0};
  } else if (w == "macro") {
    view.view = tide::k_mod;
    view.mod_source = 16;
  } else if (w == "tables") {
    view.picker_osc = 0;
  } else if (w == "browser") {
    // As the panel's own preset button does: the view before the browser is remembered.
    view.view_before_browser = view.view;
    view.view = tide::k_browser;
  }
}

// The panel's part of the scene words that follow the option word.
void apply_scene_words(inspector::tide::TideView& view, std::span<const std::string> scene) {
  for (const std::string& w : scene) {
    apply_view_fixture(view, w);
    if (w == "yours") view.browser_filter = 3;
    if (w == "dest") {
      view.mod_source = 5;
      view.dest_picker_open = true;
      view.dest_search = "cut";
    }
  }
}

}  // namespace

void tide_demo_view(::app::app::App& app, const std::vector<std::string>& words) {
  const std::string_view option = words.size() > 1 ? std::string_view(words[1]) : std::string_view();
  const std::span<const std::string> scene = std::span(words).subspan(std::min<std::size_t>(2, words.size()));
  auto has = [&](const char* w) { return std::find(scene.begin(), scene.end(), w) != scene.end(); };
  auto& panels = inspector::panels::fx_panels(demo_inspector(app));
  if (!panels.tide) panels.tide = std::make_unique<inspector::tide::TidePanel>();
  // The option word shapes the panel whether or not a Tide is there to show it yet.
  apply_view_fixture(panels.tide->view(), option);
  const auto found = find_device_of_type(*app.engine, "tide");
  if (!found) return;
  if (has("routed") || has("dest")) {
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
  apply_scene_words(inspector::panels::fx_panels(demo_inspector(app)).tide->view(), scene);
}

}  // namespace app::capture
