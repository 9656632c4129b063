#include "program/capture/current_demo.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/app/app.h"
#include "app/features/inspector/current/current_panel.h"
#include "app/features/inspector/current/current_view.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/param_model.h"
#include "engine/current/library.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "program/capture/device_demo.h"

namespace app::capture {

namespace {

// "Keys", else the first instrument track.
const model::Track* current_demo_track(const model::Project& p) {
  for (const model::Track& t : p.tracks)
    if (t.name == "Keys") return &t;
  for (const model::Track& t : p.tracks)
    if (t.kind == model::TrackKind::instrument) return &t;
  return nullptr;
}

}  // namespace

CurrentDemoView current_demo_view(const std::vector<std::string>& words) {
  CurrentDemoView view;
  view.browser = has_demo_word(words, "browser");
  if (has_demo_word(words, "idle")) return view;
  view.held_pad = 0;
  for (const std::string& w : words) {
    if (const auto n = demo_number(w)) {
      view.held_pad = *n;
      break;
    }
    // Digits past 64 bits are still the first number: a pad far beyond the shown ones.
    const std::string_view digits = std::string_view(w).substr(w.starts_with('+') ? 1 : 0);
    if (!digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      view.held_pad = std::numeric_limits<std::uint64_t>::max();
      break;
    }
  }
  return view;
}

std::string current_demo_set(const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (w.size() >= 3 && current::library::find_set(w) != nullptr) return w;
  return "Neo-Soul";
}

void current_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating) {
  engine::Engine& engine = *app.engine;
  // The copy outlives the lookup: the track is read from it, not from a temporary.
  const model::Project before = engine.project();
  const model::Track* track = current_demo_track(before);
  if (track == nullptr) return;
  const std::string id = track->id;
  run_demo_cmd(engine, "current_set", {{"track", id}, {"set", current_demo_set(words)}});
  if (has_demo_word(words, "write"))
    run_demo_cmd(
        engine, "current_write",
        {{"track", id}, {"chords", {"Ebmaj9", "Cm9", "Fm11", "Bb13"}}, {"rhythm", "half"}, {"start", "25"}});
  if (has_demo_word(words, "arp"))
    run_demo_cmd(engine, "current_set",
                 {{"track", id}, {"arp", "updown"}, {"arp_rate", "1/16"}, {"strum_ms", 18}, {"latch", true}});
  const model::Project now = engine.project();
  const model::Track* shown = now.track(id);
  if (shown == nullptr || !shown->midi_fx) return;
  show_demo_device(app, id, shown->midi_fx->id, floating);
  // The panel's state the words hold open: the set browser, and the held pad lit as a press in
  // the panel lights it (the panel's view alone: nothing is sent, so nothing is left sounding).
  const CurrentDemoView view = current_demo_view(words);
  auto& panels = inspector::panels::fx_panels(demo_inspector(app));
  if (!panels.current) panels.current = std::make_unique<inspector::current::CurrentPanel>();
  inspector::current::CurrentView& shown_view = panels.current->view();
  shown_view.browser_open = view.browser;
  if (view.held_pad && *view.held_pad < inspector::current::k_slots) {
    const std::size_t slot = inspector::current::pad_slot(static_cast<std::size_t>(*view.held_pad));
    shown_view.audition_on = true;
    shown_view.audition_slot = slot;
  }
}

}  // namespace app::capture
