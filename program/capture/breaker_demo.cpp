/*
 * Builds a drum track for a screenshot and sets the Breaker panel to the view the demo words ask
 * for. Engine commands come first: load a kit, write a pattern, then adjust pads and mix, all on
 * the track id that the kit load returned. Only then is the project read back, the device selected
 * and the panel's view filled in from the words. The word "new" takes a separate, shorter path to
 * a Breaker without a kit.
 */
#include "program/capture/breaker_demo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/app/app.h"
#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/param_model.h"
#include "engine/dsp/breaker/fixture.h"
#include "engine/dsp/breaker/library/kits.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "program/capture/device_demo.h"

namespace app::capture {

namespace {

using Json = nlohmann::json;

constexpr const char* k_demo_kit = "breaker-workbench";

// The track and instrument are made by commands, each needing the one before, so a failure ends
// the demo early. The kit is then removed by editing the project directly under the engine's lock.
void empty_breaker_track(::app::app::App& app, bool floating) {
  engine::Engine& engine = *app.engine;
  const commands::CmdResult added = engine.command("track_add", {{"kind", "instrument"}, {"name", "Drums"}});
  const std::string id = added ? demo_result_text(*added, "id") : std::string();
  if (id.empty()) return;
  const commands::CmdResult set =
      engine.command("track_set_instrument", {{"track", id}, {"type", "breaker"}});
  if (!set) {
    std::fprintf(stderr, "tembrix: demo breaker: %s\n", set.error().c_str());
    return;
  }
  std::string device;
  {
    // A new Breaker starts with its starting kit; this run shows one that has no kit.
    engine::StateGuard st = engine.lock_state();
    model::Track* t = st->project.track_mut(id);
    if (t != nullptr && t->instrument) {
      t->instrument->state.reset();
      // Copied out because the track pointer is meant for use only while the state is locked; the
      // id is needed after that.
      device = t->instrument->id;
      // The state was changed without a command, so the graph and the listener have to be brought
      // up to date by hand.
      engine::sync_graph(*st, engine.shared());
      engine.notify_listener(*st);
    }
  }
  // Runs after the guard's scope has closed, so the state lock is not held while the device is
  // shown. An empty id means the track or its instrument was not found.
  if (!device.empty()) show_demo_device(app, id, device, floating);
}

}  // namespace

void breaker_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating) {
  if (has_demo_word(words, "new")) {
    empty_breaker_track(app, floating);
    return;
  }
  engine::Engine& engine = *app.engine;
  const std::optional<std::string> chosen = demo_word_after(words, "kit=");
  std::string kit = chosen.value_or(k_demo_kit);
  // The demo kit is written to disk only when no "kit=" word names another one, and it has to be
  // there before the load below.
  if (!chosen) {
    const auto written = dsp::breaker::fixture::write_demo_kit(dsp::breaker::library::kits_root());
    if (!written) {
      std::fprintf(stderr, "tembrix: demo kit: %s\n", written.error().c_str());
      return;
    }
  }
  // The commands that follow work on the track this load reports, so the demo waits for the load
  // and gives up if it fails.
  const commands::CmdResult loaded = engine.command("breaker_kit_load", {{"kit", kit}, {"wait", true}});
  if (!loaded) {
    std::fprintf(stderr, "tembrix: demo breaker_kit_load: %s\n", loaded.error().c_str());
    return;
  }
  const std::string id = demo_result_text(*loaded, "track_id");
  // Each lane is 16 characters long, one per step, so the columns line up: the snare has its "x"
  // on steps 5 and 13 and an "o" on step 16.
  const Json lanes = Json::array({{{"sound", "kick"}, {"steps", "x.....x...x....."}},
                                  {{"sound", "snare"}, {"steps", "....x.......x..o"}},
                                  {{"sound", "Closed Hat"}, {"steps", "x.x.x.x.x.xox.x."}},
                                  {{"sound", "Open Hat"}, {"steps", "..............x."}},
                                  {{"sound", "crash"}, {"steps", "x..............."}}});
  run_demo_cmd(engine, "pattern_set",
               {{"track", id}, {"bars", 40}, {"start", 0.0}, {"swing", 56}, {"lanes", lanes}});
  // These changes name pads and a mic of the demo kit, so a kit chosen by word keeps its own
  // sound.
  if (!chosen) {
    run_demo_cmd(engine, "breaker_pad_set",
                 {{"track", id},
                  {"pad", "kick"},
                  {"set", {{"tune_st", -1}, {"decay_ms", 420}, {"drive", 0.25}, {"highpass_hz", 32}}}});
    run_demo_cmd(engine, "breaker_pad_set",
                 {{"track", id},
                  {"pad", "snare"},
                  {"set", {{"decay_ms", 260}, {"start_ms", 3}, {"lowpass_hz", 9000}}}});
    run_demo_cmd(engine, "breaker_mic_set", {{"track", id}, {"mic", "room"}, {"level_db", -4.0}});
    run_demo_cmd(engine, "fx_set",
                 {{"target", id}, {"plugin", "breaker"}, {"params", {{"glue", 0.35}, {"room", 0.2}}}});
  }
  if (const auto mix = demo_word_after(words, "mix="))
    run_demo_cmd(engine, "breaker_mix", {{"track", id}, {"mix", *mix}});
  if (has_demo_word(words, "raw")) run_demo_cmd(engine, "breaker_mix", {{"track", id}, {"raw", true}});
  // Read after the commands so that it holds the new track and clip. The pointer below points into
  // this local project and is good only inside this function.
  const model::Project now = engine.project();
  const model::Track* t = now.track(id);
  if (t == nullptr || !t->instrument) return;
  select_demo_device(app, id, t->instrument->id);
  // The pattern clip beside the device (selecting a clip the usual way would drop the device).
  app.selection.selected_clips.clear();
  if (t->clips.empty())
    app.selection.selected_clip.reset();
  else
    app.selection.selected_clip = t->clips.front().id;
  app.shared_views.inspector.float_panel = floating;
  // The panel's own words: the selected pad and hit, the bank and the kit list.
  inspector::panels::FxPanels& panels = inspector::panels::fx_panels(demo_inspector(app));
  // The panel may not exist yet at this point, so it is made here to have a view to fill in.
  if (!panels.breaker) panels.breaker = std::make_unique<inspector::breaker::BreakerPanel>();
  inspector::breaker::BreakerView& view = panels.breaker->view();
  // A number word (0 to 255, "+" allowed) shows the pad of that MIDI note selected; a later
  // number replaces an earlier one.
  for (const std::string& w : words)
    if (const auto note = demo_number(w); note && *note <= 255)
      view.selected_pad = static_cast<std::uint8_t>(*note);
  // Comes after the number words, so "pad=" wins over them. The value is held to 0 to 127:
  // "pad=200" selects 127, and text that is no number selects 0.
  if (const auto pad = demo_word_after(words, "pad="))
    view.selected_pad = static_cast<std::uint8_t>(std::clamp(std::atoi(pad->c_str()), 0, 127));
  if (const auto hit = demo_word_after(words, "hit=")) {
    // Two numbers are needed: "hit=1,4" gives the pair 1 and 4, as the first conversion stops at
    // the comma. Without a comma the word is ignored.
    const std::size_t comma = hit->find(',');
    if (comma != std::string::npos)
      view.selected_hit = std::pair<std::size_t, std::size_t>(
          std::strtoul(hit->c_str(), nullptr, 10), std::strtoul(hit->c_str() + comma + 1, nullptr, 10));
  }
  if (const auto bank = demo_word_after(words, "bank="))
    view.pad_bank = std::strtoul(bank->c_str(), nullptr, 10);
  // Set on each run, so without the word the browser is closed even if it was open before.
  view.browser_open = has_demo_word(words, "browser");
}

}  // namespace app::capture
