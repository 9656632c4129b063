/*
 * Makes one part of the mix dip under another by keying a compressor on the target from the
 * source. The arguments are read first, then a single edit resolves the key, finds a compressor
 * already keyed from that source or appends a new one, and merges the parameters into it. New and
 * existing devices share the final steps, so both end up keyed, switched on and reported alike. An
 * error at any point inside the edit makes the wrapper restore the project, so no half-configured
 * device stays behind.
 */
#include "engine/commands/duck.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/sidechain_cmds.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"

namespace commands::sidechain {

namespace s = commands::support;
using commands::CmdResult;
using commands::Json;

namespace {

constexpr const char* kNote =
    "A compressor keyed from the source. depth_db is its range_db; attack_ms / release_ms set how fast it "
    "dips and comes back. Fine-tune with fx_set or call duck again.";

// A missing parameter and a NaN or infinite one both answer null, since JSON has no way to write
// non-finite numbers.
Json finite_or_null(const dsp::ParamMap& params, std::string_view name) {
  const auto it = params.find(name);
  if (it == params.end() || !std::isfinite(it->second)) return nullptr;
  return it->second;
}

}  // namespace

// Must be called without the engine lock, which edit takes. Repeating a call with the same values
// changes nothing in the project and so adds no undo step.
CmdResult cmd_duck(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> target = commands::arg_str(args, "target");
  if (!target) return util::fail("missing 'target' (what gets turned down)");
  const std::optional<std::string> source = commands::arg_str(args, "source");
  if (!source) return util::fail("missing 'source' (what it makes room for)");
  const std::optional<bool> post_fader = commands::arg_bool(args, "post_fader");
  const std::optional<double> depth = commands::arg_f64(args, "depth_db");
  const std::optional<double> attack = commands::arg_f64(args, "attack_ms");
  const std::optional<double> release = commands::arg_f64(args, "release_ms");

  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    // The probe stands in for the device while the key is resolved, because at this point it is
    // not known whether one exists. It never joins the chain, so a bad target or source is refused
    // before any device is added.
    model::Plugin probe;
    probe.kind = model::PluginKind::builtin;
    probe.type = "compressor";
    probe.name = "Ducker";
    auto key = commands::apply_sidechain_key(st.project, probe, *target, *source, post_fader.value_or(false));
    if (!key) return util::fail(key.error());
    auto chain = engine::chain_of_target(st.project, *target);
    if (!chain) return util::fail(chain.error());
    std::vector<model::Plugin>& devices = **chain;

    model::Plugin* device = nullptr;
    // The match is on type and key source, not on the name, so a compressor the user keyed by hand
    // from the same source is retuned too. The first one in the chain wins.
    for (model::Plugin& p : devices) {
      if (p.type == "compressor" && p.sidechain && p.sidechain->source == key->source) {
        device = &p;
        break;
      }
    }
    dsp::ParamMap changes;
    bool created = false;
    if (device != nullptr) {
      if (depth) changes["range_db"] = *depth;
      if (attack) changes["attack_ms"] = *attack;
      if (release) changes["release_ms"] = *release;
      // An omitted post_fader keeps the device's present tap point; without this the key's default
      // of false would overwrite it.
      if (!post_fader) key->post_fader = device->sidechain->post_fader;
    } else {
      model::Plugin added;
      added.id = model::new_id("fx");
      added.kind = model::PluginKind::builtin;
      added.type = "compressor";
      added.name = "Ducker";
      added.params = dsp::default_params("compressor");
      devices.push_back(std::move(added));
      // Taken after the push_back, which may move the vector's storage; nothing may be added to
      // the chain while this pointer is in use.
      device = &devices.back();
      // A low threshold with a high ratio asks for more reduction than the range allows, so
      // range_db sets the depth. A key at -10 dB is 30 dB over the threshold and would give 27 dB
      // at ratio 10, but the default range holds it to 6.
      changes = {{"threshold_db", -40},
                 {"ratio", 10},
                 {"knee_db", 0},
                 {"makeup_db", 0},
                 {"mix", 1},
                 {"range_db", depth.value_or(6)},
                 {"attack_ms", attack.value_or(5)},
                 {"release_ms", release.value_or(150)}};
      created = true;
    }
    // Limits only a depth being set now: 0 becomes 1 and 60 becomes 40. When an existing device is
    // retuned without depth_db, its range is left as it is.
    if (auto it = changes.find("range_db"); it != changes.end()) it->second = s::clamp(it->second, 1, 40);
    if (util::Status merged = dsp::merge_params("compressor", device->params, changes); !merged.ok()) {
      return util::fail(merged.error());
    }
    device->sidechain = *key;
    // Calling duck again also switches a bypassed ducker back on.
    device->bypass = false;
    // The values are read back from the device after the merge, so the answer shows the clamped
    // depth and any settings the call left alone.
    return Json{{"plugin", device->id},
                {"name", device->name},
                {"created", created},
                {"sidechain", commands::sidechain_json(st.project, device->sidechain)},
                {"depth_db", finite_or_null(device->params, "range_db")},
                {"attack_ms", finite_or_null(device->params, "attack_ms")},
                {"release_ms", finite_or_null(device->params, "release_ms")},
                {"note", kNote}};
  });
}

}  // namespace commands::sidechain

namespace commands {

Command duck_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "duck",
          "Duck one track or bus under another in one step (\"duck the bass under the kick\", \"sidechain "
          "the pad to the kick\", \"pull the music down when the voice comes in\"): puts a compressor named "
          "Ducker on target, keyed from source, that turns target down by depth_db whenever source plays and "
          "lets it come back over release_ms. The depth does not depend on how loud the source is. Calling "
          "it again for the same pair adjusts that ducker instead of adding another; remove it with "
          "fx_remove plugin=Ducker.",
          props({
              {"target", str("What gets turned down: track or bus id/name, or \"master\"")},
              {"source", str("What it makes room for: track or bus id/name (the key)")},
              {"depth_db", num("How far it dips, 1–40 dB. Default 6 (subtle 3, obvious pumping 10+)")},
              {"attack_ms", num("How fast it dips. Default 5")},
              {"release_ms", num("How fast it comes back. Default 150 (tight 60–100, slow swell 250–400)")},
              {"post_fader", boolean("Key from after the source's fader. Default false")},
          }),
          {"target", "source"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) {
        return commands::sidechain::cmd_duck(e, a);
      }};
}

}  // namespace commands
