/*
 * Stages a Tonecast project through ordinary engine commands, then presets the panel to match it.
 * The commands form a chain: the imported song and the new track yield ids that the rig, scan,
 * capture and save commands take as arguments. What the panel should show is gathered meanwhile in
 * a local state object, which replaces the panel's own state only at the very end, once the device
 * has been found in the project and shown. A return before that point leaves the panel's state as
 * it was.
 */
#include "program/capture/tonecast_demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/features/inspector/inspector.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/tonecast_panel.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "program/capture/device_demo.h"
#include "program/capture/tonecast_demo_song.h"

namespace app::capture {

namespace {

using Json = nlohmann::json;

// Lies inside the song's first section, 0 to 12 s, where the guitar plays alone. Song and DI are
// both imported at 0.0, so the same seconds name the same passage in either clip.
constexpr double k_section_start = 0.3, k_section_end = 10.3;  // seconds
// Taken when "pair" comes without a usable "steps=" word.
constexpr std::uint64_t k_default_steps = 150;

// Runs a command whose "id" the demo needs; a failure is printed.
std::optional<std::string> demo_command_id(engine::Engine& engine, const char* name, Json args) {
  // The arguments are moved into the command, so they are gone afterwards.
  const commands::CmdResult r = engine.command(name, std::move(args));
  if (!r) {
    std::fprintf(stderr, "tembrix: demo %s: %s\n", name, r.error().c_str());
    return std::nullopt;
  }
  // A command that succeeded but returned no string "id" also gives none, this time without a
  // printed line.
  if (!r->is_object() || !r->contains("id") || !(*r)["id"].is_string()) return std::nullopt;
  return (*r)["id"].get<std::string>();
}

}  // namespace

std::optional<std::uint64_t> tonecast_demo_steps(const std::string& text) { return demo_number(text); }

std::optional<inspector::tonecast::RigSelection> tonecast_demo_selection(
    const std::vector<std::string>& words) {
  using Kind = inspector::tonecast::RigSelection::Kind;
  const auto rest = demo_word_after(words, "sel=");
  if (!rest) return std::nullopt;
  if (*rest == "amp") return inspector::tonecast::RigSelection{Kind::amp, 0};
  if (*rest == "cab") return inspector::tonecast::RigSelection{Kind::cabinet, 0};
  // The step parser reads up to 64 bits, so the slot's 32-bit range is checked separately: "sel=2"
  // selects slot 2, while "sel=4294967296" parses but does not fit and falls back to slot 1.
  const auto n = tonecast_demo_steps(*rest);
  const bool fits = n && *n <= std::numeric_limits<std::uint32_t>::max();
  return inspector::tonecast::RigSelection{Kind::slot, fits ? static_cast<std::uint32_t>(*n) : 1u};
}

std::optional<std::string> tonecast_demo_learn_source(const std::vector<std::string>& words) {
  for (const char* source : {"prior", "truepair"})
    if (has_demo_word(words, source)) return source;
  return std::nullopt;
}

std::vector<std::pair<float, float>> tonecast_demo_curve() {
  // Gains per point, repeated every 11 points. No gain is negative, so the curve never falls, and
  // the zeros make its plateaus.
  constexpr float k_steps[11] = {3, 0, 2, 1, 0, 2, 0, 1, 0, 0, 1};
  std::vector<std::pair<float, float>> curve;
  float score = 61;
  for (int i = 0; i < 22; ++i) {
    // The weight shrinks from 1 at the first point to 0.3 at the last, so the curve flattens as
    // learning would. Only the stored point is rounded; the running score keeps its fraction. The
    // third point adds 2 * 28/30 to 64, giving 65.87, and is stored as 66.
    score += (1.0f - static_cast<float>(i) / 30.0f) * k_steps[i % 11];
    curve.emplace_back(4.0f + 1.7f * static_cast<float>(i), std::round(score));
  }
  return curve;
}

void tonecast_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating) {
  const auto files = tonecast_demo_song();
  if (!files) return;
  engine::Engine& engine = *app.engine;
  const auto song = demo_command_id(engine, "clip_import", {{"path", files->first}, {"start", 0.0}});
  if (!song) return;
  const auto track = demo_command_id(engine, "track_add", {{"kind", "audio"}, {"name", "Guitar DI"}});
  if (!track) return;
  // May be none: the demo goes on, and only the "pair" capture below looks at it.
  const auto di =
      demo_command_id(engine, "clip_import", {{"track", *track}, {"path", files->second}, {"start", 0.0}});
  // A "nam=" file wins over "rig=", and "rig=" wins over the choice that "bass" makes.
  if (const auto nam = demo_word_after(words, "nam=")) {
    run_demo_cmd(engine, "tonecast_load", {{"track", *track}, {"file", *nam}});
  } else {
    const std::string rig =
        demo_word_after(words, "rig=").value_or(has_demo_word(words, "bass") ? "grit" : "crunch");
    run_demo_cmd(engine, "tonecast_load", {{"track", *track}, {"rig", rig}});
  }
  bool capture_open = demo_word_after(words, "nam=").has_value();
  for (const char* w : {"section", "scan", "capture", "pair", "prior", "truepair", "progress", "rigs"})
    capture_open = capture_open || has_demo_word(words, w);

  auto& panels = inspector::panels::fx_panels(demo_inspector(app));
  auto state = std::make_shared<inspector::tonecast::PanelState>();
  state->source_clip = *song;
  state->tonecast_capture_open = capture_open;
  // The whole panel state is replaced at the end, so a selection already made is carried over
  // first; a "sel=" word then overrides it.
  if (panels.tonecast) state->tonecast_selection = panels.tonecast->state().tonecast_selection;
  if (const auto selection = tonecast_demo_selection(words)) state->tonecast_selection = *selection;
  state->demo_label = tonecast_demo_learn_source(words);
  if (has_demo_word(words, "scan")) {
    run_demo_cmd(engine, "tonecast_scan", {{"clip", *song}, {"instrument", "guitar"}});
    state->scan_clip = *song;
  }
  const bool pair = has_demo_word(words, "pair");
  if (pair || has_demo_word(words, "capture")) {
    // The capture blocks start-up until its learning has ended, so the status request after it
    // asks about a finished run.
    Json args = {{"track", *track},      {"clip", *song},          {"start", k_section_start},
                 {"end", k_section_end}, {"instrument", "guitar"}, {"name", "Harbor Lights intro"},
                 {"wait_learn", true}};
    // Without an imported DI, "pair" runs the same capture as the "capture" word.
    if (pair && di) {
      const auto steps = demo_word_after(words, "steps=");
      args["di"] = *di;
      // "steps=20" gives 20; "steps=abc" parses to none and gives 150, as does leaving the word
      // out.
      args["learn_steps"] = (steps ? tonecast_demo_steps(*steps) : std::nullopt).value_or(k_default_steps);
      state->di_clip = *di;
    }
    run_demo_cmd(engine, "tonecast_capture", std::move(args));
    run_demo_cmd(engine, "tonecast_status", Json::object());
  }
  // The panel marks the same span that the capture above was given; "section" marks it without
  // capturing.
  if (pair || has_demo_word(words, "capture") || has_demo_word(words, "section"))
    state->section = {k_section_start, k_section_end};
  if (has_demo_word(words, "progress")) {
    inspector::tonecast::CaptureProgress learning;
    learning.stage = "learning the amp";
    learning.curve = tonecast_demo_curve();
    learning.progress = 0.64f;
    // Taken from the curve's last point, 75, so the number and the graph agree.
    learning.score = learning.curve.back().second;
    learning.seconds = 42.0f;
    state->capture_progress = std::move(learning);
    // A made-up run: the engine, which runs no capture, is not asked (its answer would end it).
    state->next_status_poll = std::numeric_limits<double>::infinity();
  }
  // Saved rigs go only into a settings folder of the run's own, never the user's rig library.
  if (has_demo_word(words, "rigs") && std::getenv("TEMBRIX_SETTINGS_DIR") != nullptr) {
    run_demo_cmd(engine, "tonecast_save", {{"track", *track}, {"name", "Harbor Lights intro"}});
    run_demo_cmd(engine, "tonecast_save", {{"track", *track}, {"name", "Clean left, chorus off"}});
  }
  // Read after all the commands, so that it holds the new track and its rig. The track and device
  // pointers below point into this copy, which has to outlive them.
  const model::Project project = engine.project();
  const model::Track* shown = project.track(*track);
  if (shown == nullptr) return;
  const auto device = std::find_if(shown->chain.begin(), shown->chain.end(),
                                   [](const model::Plugin& p) { return p.type == "tonecast"; });
  // Reached when no rig was loaded, for instance because the "nam=" file was refused.
  if (device == shown->chain.end()) return;
  show_demo_device(app, *track, device->id, floating);
  state->device_id = device->id;  // the panel keeps what is preset for the device it shows
  // The panel may not have been created yet, and its state needs an owner before it can be set.
  if (!panels.tonecast) panels.tonecast = std::make_unique<inspector::tonecast::TonecastPanel>();
  panels.tonecast->state() = std::move(*state);
}

}  // namespace app::capture
