/*
 * Builds plugin records from catalogue ids and effect choices, and puts effects on the insert
 * chains of a project. set_instrument only returns a record and leaves the project alone, while
 * add_chain and replace_effect change the project inside the callback they pass to commands::edit.
 * Devices are all made by engine::builtin_plugin, whose result says whether the device is an
 * instrument. That flag keeps effects out of set_instrument's result and instruments off the
 * insert chains. Presets and kits come from tables and are turned into parameter maps on the way.
 */
#include "engine/sounds/instruments.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/sounds/catalog.h"
#include "engine/sounds/presets.h"
#include "engine/util/ascii.h"

namespace sounds {

namespace {

// A name listed twice keeps its last value.
dsp::ParamMap to_map(std::span<const ParamValue> values) {
  dsp::ParamMap map;
  for (const auto& [name, value] : values) map[std::string(name)] = value;
  return map;
}

}  // namespace

// The id is split at its first colon only, so "preset:synth:Warm" gives the prefix "preset" and
// the rest "synth:Warm". An id without a colon is all prefix with an empty rest. The prefix picks
// how the record is built; one that is not listed here is refused as not being an instrument.
util::Result<model::Plugin> set_instrument(const engine::EngineState& state, const Item& item) {
  const std::size_t colon = item.id.find(':');
  const std::string_view prefix = std::string_view(item.id).substr(0, colon);
  const std::string_view rest =
      colon == std::string::npos ? std::string_view() : std::string_view(item.id).substr(colon + 1);
  // A placeholder: each branch below either assigns it or returns.
  util::Result<engine::NewDevice> made = util::fail("");
  if (prefix == "inst" || prefix == "ext") {
    made = engine::builtin_plugin(state, rest);
  } else if (prefix == "breaker") {
    made = engine::builtin_plugin(state, "breaker");
    // The kit choice travels in the record's state, not in a parameter as it does for "kit" items.
    // It may be set only when the device was made, because a failed result holds no record.
    if (made) made->record.state = dsp::breaker::state_for_kit(std::string(rest));
  } else if (prefix == "kit") {
    const Kit* kit = nullptr;
    for (const Kit& k : kits()) {
      if (k.word == rest) kit = &k;
    }
    // The id carries the kit's word, but the drums device takes its number, so a word that is not
    // in the table has nothing to be turned into.
    if (kit == nullptr) return util::fail("unknown kit");
    made = engine::builtin_plugin(state, "drums", dsp::ParamMap{{"kit", static_cast<double>(kit->value)}});
  } else if (prefix == "preset") {
    // Only synth presets are built here; the six characters of "synth:" are then cut off to leave
    // the preset's name.
    if (!rest.starts_with("synth:")) return util::fail("not a built-in preset");
    const SynthPreset* p = synth_preset(rest.substr(6));
    if (p == nullptr) return util::fail("unknown preset");
    made = engine::builtin_plugin(state, "synth",
                                  dsp::ParamMap{{"wave", p->wave},
                                                {"attack_ms", p->attack_ms},
                                                {"decay_ms", p->decay_ms},
                                                {"sustain", p->sustain},
                                                {"release_ms", p->release_ms},
                                                {"cutoff", p->cutoff},
                                                {"resonance", p->resonance},
                                                {"gain_db", p->gain_db}});
    if (made) made->record.state = "preset:" + std::string(p->name);
  } else {
    return util::fail("'" + item.name + "' is not an instrument");
  }
  if (!made) return util::fail(made.error());
  // An "inst:" or "ext:" id can name any type that builtin_plugin knows, effects included, so the
  // flag is checked after building.
  if (!made->instrument) return util::fail("'" + item.name + "' is an effect, not an instrument");
  // Kits share the one drums device, so the record takes the catalogue name to tell them apart.
  if (item.kind == "kit") made->record.name = item.name;
  return std::move(made->record);
}

// Works in two stages: the id is first turned into a list of steps from the tables, then the edit
// callback resolves the target and builds and appends one device per step. `kind` decides how the
// id is read, and `sound` is only echoed in the result.
commands::CmdResult add_chain(engine::Engine& engine, std::string_view target, std::string_view id,
                              std::string_view sound, std::string_view kind) {
  struct Step {
    std::string type;
    // Empty for a plain effect, which is then made without any parameter map.
    std::optional<dsp::ParamMap> values;
    // When empty, the record keeps the name it was built with.
    std::string name;
  };
  std::vector<Step> steps;
  // The target is resolved first; an unknown item is reported only after it.
  std::optional<std::string> unknown;
  if (kind == "effect_preset") {
    for (const FxPreset& p : fx_presets()) {
      if ("fxpreset:" + std::string(p.type) + ":" + std::string(p.name) == id) {
        steps.push_back({std::string(p.type), to_map(p.values), std::string(p.name)});
        break;
      }
    }
    if (steps.empty()) unknown = "unknown preset";
  } else if (kind == "chain") {
    for (const Chain& c : chains()) {
      if ("chain:" + std::string(c.name) != id) continue;
      for (const ChainStep& s : c.steps)
        steps.push_back({std::string(s.type), to_map(s.values), std::string(s.preset)});
      break;
    }
    // A chain that is found but has no steps is reported the same way, so the callback has at
    // least one step to work on.
    if (steps.empty()) unknown = "unknown chain";
  } else {
    const std::size_t colon = id.find(':');
    // For a plain effect the type is what follows the first colon, so "fx:reverb" gives "reverb".
    // Without a colon the type is empty and builtin_plugin decides what to answer.
    steps.push_back({colon == std::string_view::npos ? std::string() : std::string(id.substr(colon + 1)),
                     std::nullopt, std::string()});
  }
  const std::string target_text(target);
  const std::string sound_text(sound);
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    std::string where = "master";
    if (!util::ascii_equal_ci(target_text, "master")) {
      auto resolved = commands::resolve_track(st.project, target_text);
      if (!resolved) return util::fail(resolved.error());
      where = *resolved;
    }
    if (unknown) return util::fail(*unknown);
    nlohmann::json plugins = nlohmann::json::array();
    // Steps are appended in order, so the chain runs in the order of the table. An error at a
    // later step leaves the callback with the earlier ones already appended to `st.project`; what
    // becomes of them is up to commands::edit.
    for (const Step& step : steps) {
      auto made = engine::builtin_plugin(st, step.type, step.values);
      if (!made) return util::fail(made.error());
      if (made->instrument) return util::fail("'" + made->record.name + "' is an instrument");
      if (!step.name.empty()) made->record.name = step.name;
      // Must come before the record is moved into the chain below.
      plugins.push_back({{"id", made->record.id}, {"type", made->record.type}, {"name", made->record.name}});
      auto chain = engine::chain_of_target(st.project, where);
      if (!chain) return util::fail(chain.error());
      (*chain)->push_back(std::move(made->record));
    }
    nlohmann::json out = nlohmann::json::object();
    out["track"] = where;
    out["created_track"] = false;
    // The last device's id stands for the whole addition; "plugins" lists them all in chain order.
    out["plugin"] = plugins.empty() ? nlohmann::json(nullptr) : plugins.back()["id"];
    out["plugins"] = std::move(plugins);
    out["sound"] = sound_text;
    return out;
  });
}

// Finds the old insert, builds the new effect, and only then looks up the slot and overwrites it.
// All checks come before the one assignment, so a failed request leaves the chain as it was.
commands::CmdResult replace_effect(engine::Engine& engine, const ReplaceRequest& request) {
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    const bool master = util::ascii_equal_ci(request.target, "master");
    // The target as given, so that a device that is not there is reported on the track the
    // caller named.
    auto old =
        engine::plugin_on(st.project, master ? std::string_view("master") : request.target, request.plugin);
    if (!old) return util::fail(old.error());
    std::string type;
    dsp::ParamMap values;
    if (request.preset != nullptr) {
      type = std::string(request.preset->type);
      values = to_map(request.preset->values);
    } else {
      std::string_view w = request.with;
      if (w.starts_with("fx:")) {
        w.remove_prefix(3);
      } else if (w.starts_with("ext:")) {
        w.remove_prefix(4);
      }
      type = std::string(w);
    }
    // Applied after the preset's values so that the caller wins: a preset with cutoff 800 and a
    // request with cutoff 1200 gives 1200.
    for (const auto& [name, value] : request.params) values[name] = value;
    // With neither preset values nor parameters, no map is passed, as for a plain effect in
    // add_chain.
    auto made = engine::builtin_plugin(st, type,
                                       values.empty() ? std::nullopt : std::optional<dsp::ParamMap>(values));
    if (!made) return util::fail(made.error());
    if (made->instrument)
      return util::fail("'" + made->record.name + "' is an instrument — use track_set_instrument");
    if (request.preset != nullptr) made->record.name = std::string(request.preset->name);
    std::string where = "master";
    if (!master) {
      auto resolved = commands::resolve_track(st.project, request.target);
      if (!resolved) return util::fail(resolved.error());
      where = *resolved;
    }
    auto chain = engine::chain_of_target(st.project, where);
    if (!chain) return util::fail(chain.error());
    auto& list = **chain;
    // The list's size means "not found". plugin_on can also return the track's instrument, which
    // is not in the insert list, and the check below catches that case.
    std::size_t index = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == old->id) index = i;
    }
    if (index == list.size()) {
      return util::fail("'" + old->name +
                        "' is the track's instrument, not an insert — use track_set_instrument");
    }
    // Built before the assignment because it reads the record that is moved away there.
    nlohmann::json out = {{"id", made->record.id},
                          {"type", made->record.type},
                          {"name", made->record.name},
                          {"replaced", old->name},
                          {"index", index},
                          {"track", where}};
    list[index] = std::move(made->record);
    return out;
  });
}

}  // namespace sounds
