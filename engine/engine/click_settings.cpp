/*
 * Translates between the click instrument's numeric parameters and the names and flags the click
 * commands use. click_json reads a track, filling in a fallback for each parameter that is absent.
 * click_set goes the other way: it gathers the edits and the output first and touches the track
 * only after that, so a refused sound or output leaves the project as it was.
 */
#include "engine/engine/click_settings.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/dsp/registry.h"
#include "engine/engine/track_lookup.h"
#include "engine/graph/cue.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"

namespace engine::cue {

namespace {

// The position is the stored value of "sound", and click_set writes the same numbers: 1 is "wood"
// in both directions. Reordering would change what saved values mean.
constexpr std::array<const char*, 4> k_sounds{"beep", "wood", "tick", "bell"};

// Text of nothing but whitespace comes back empty, which click_set then refuses as a sound name.
std::string trim_lower(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return util::ascii_lower(s.substr(first, last - first + 1));
}

double param(const model::Track& t, const char* name, double fallback) {
  if (!t.instrument) return fallback;
  auto it = t.instrument->params.find(name);
  return it == t.instrument->params.end() ? fallback : it->second;
}

}  // namespace

nlohmann::json click_json(const model::Track& t) {
  // Rounded and clamped before it becomes an index: 2.6 gives 3 and 7 also gives 3, the last
  // entry.
  const double sound = std::clamp(std::round(param(t, "sound", 0)), 0.0, 3.0);
  const auto route = graph::cue::route(t.output);
  nlohmann::json j;
  j["track"] = t.id;
  j["name"] = t.name;
  j["sound"] = k_sounds[static_cast<std::size_t>(sound)];
  j["accent"] = param(t, "accent", 1) >= 0.5;
  j["accent_db"] = param(t, "accent_db", 6);
  j["subdivision"] = param(t, "subdivision", 1);
  j["level_db"] = param(t, "level_db", -6);
  j["output"] = t.output;
  // An output that names a cue route bypasses the mix; any other output counts as in it.
  j["in_mix"] = !route.has_value();
  j["output_note"] =
      route ? std::string(graph::cue::k_route_labels[*route]) + ": heard, never in a mix or export"
            : std::string("in the mix (and in exports)");
  j["volume_db"] = t.volume_db;
  j["mute"] = t.mute;
  j["solo"] = t.solo;
  return j;
}

util::Status click_set(model::Project& project, std::string_view track_id, const nlohmann::json& args) {
  dsp::ParamMap edits;
  auto it = args.find("sound");
  if (it != args.end()) {
    if (it->is_string()) {
      const std::string s = trim_lower(it->get<std::string>());
      if (s == "beep" || s == "sine") {
        edits["sound"] = 0;
      } else if (s.find("wood") != std::string::npos) {
        // Matched anywhere in the text, so "woodblock" is accepted too; the other names must match
        // whole.
        edits["sound"] = 1;
      } else if (s == "tick") {
        edits["sound"] = 2;
      } else if (s == "bell" || s == "cowbell") {
        edits["sound"] = 3;
      } else {
        return util::fail("no click sound '" + s + "': beep, wood, tick or bell");
      }
    } else if (it->is_number()) {
      edits["sound"] = std::clamp(std::round(it->get<double>()), 0.0, 3.0);
    } else {
      return util::fail("sound is beep, wood, tick or bell");
    }
  }
  it = args.find("accent");
  if (it != args.end()) {
    // Stored as 0 or 1 from a flag or a number, with the same 0.5 threshold click_json reads by;
    // another type leaves the accent alone.
    if (it->is_boolean()) edits["accent"] = it->get<bool>() ? 1 : 0;
    if (it->is_number()) edits["accent"] = it->get<double>() >= 0.5 ? 1 : 0;
  }
  for (const char* key : {"accent_db", "subdivision", "level_db"}) {
    it = args.find(key);
    if (it != args.end() && it->is_number()) edits[key] = it->get<double>();
  }
  // Stays empty when no text output was given, and the track then keeps its own.
  std::optional<std::string> output;
  it = args.find("output");
  if (it != args.end() && it->is_string()) {
    const std::string text = it->get<std::string>();
    const std::string low = trim_lower(text);
    if (low == "mix" || low == "master") {
      output = "master";
    } else if (auto r = graph::cue::route(text)) {
      // The route's listed name is stored, not the spelling that was typed.
      output = std::string(graph::cue::k_route_names[*r]);
    } else {
      auto found = engine::find_track(project, text);
      if (!found) {
        return util::fail("output '" + text +
                          "' is not \"monitor\", \"out 3-4\", \"out 5-6\", \"out 7-8\", \"master\" or a bus");
      }
      // The lookup may find a track of any kind, so the kind is checked here.
      const model::Track* bus = project.track(found.value());
      if (bus == nullptr || bus->kind != model::TrackKind::bus) {
        return util::fail("output '" + text + "' is not a bus");
      }
      output = bus->id;
    }
  }
  model::Track* track = project.track_mut(track_id);
  if (track == nullptr) return util::fail("no such track");
  if (output) track->output = *output;
  if (!track->instrument) return util::fail("the click track lost its instrument");
  return dsp::merge_params("click", track->instrument->params, edits);
}

}  // namespace engine::cue
