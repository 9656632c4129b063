/*
 * Sets, changes or removes the signal that keys a device's detector. The command reads its
 * arguments first, then finds the device, checks the new key and stores it within a single edit.
 * The reach function tells which tracks that edit touches, and the record at the end ties schema,
 * handler and reach together. The key stores the source track's id, not the text the caller typed.
 */
#include "engine/commands/sidechain_cmds.h"

#include <nlohmann/json.hpp>
#include <string>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/sidechain.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace commands {

namespace s = support;

// Case is ignored and an empty text also counts as none. These words are tested before any track
// lookup, so a track called "Off" cannot be chosen by that name.
bool is_none_source(std::string_view text) {
  const std::string l = util::unicode_lower(text);
  return l.empty() || l == "off" || l == "none" || l == "null" || l == "self" || l == "internal";
}

// Only checks and builds the key; storing it is left to the caller. The source is resolved to a
// track id, and each refusal comes back as an error message.
util::Result<model::SideKey> apply_sidechain_key(const model::Project& project, const model::Plugin& device,
                                                 std::string_view target, std::string_view source,
                                                 bool post_fader) {
  if (device.kind == model::PluginKind::external || !engine::sidechain::keyed_type(device.type)) {
    // Every keyable entry of the registry, in its order: Pump is a device of its own there, so it
    // is named with the others.
    return util::fail("'" + device.name + "' has no key input. Sidechain works on the built-in " +
                      dsp::builtin_names(dsp::k_keyed) +
                      " (sidechain inputs of VST3/AU plugins are not connected yet).");
  }
  // Tested ahead of the track lookup so that the caller gets this reason rather than a lookup
  // error.
  if (util::ascii_lower(source) == "master")
    return util::fail("the master cannot be a key source — key from a track or a bus");
  auto source_id = commands::resolve_track(project, source);
  if (!source_id) return util::fail(source_id.error());
  if (target != "master") {
    // Both sides are compared as resolved ids, so a track given by name on one side and by id on
    // the other is still recognised as the same. A target of "master" skips this, as the master
    // was already refused as a source.
    auto target_id = commands::resolve_track(project, target);
    if (target_id && *target_id == *source_id) {
      return util::fail("'" + std::string(source) +
                        "' is the track the plugin is on — without a sidechain it already listens to its own "
                        "input. Pick another track or bus, or \"none\".");
    }
  }
  return model::SideKey{std::move(*source_id), post_fader};
}

// Gives null without a key. If the source track no longer exists, its id is still reported with an
// empty name.
Json sidechain_json(const model::Project& project, const std::optional<model::SideKey>& key) {
  if (!key) return nullptr;
  const model::Track* source = project.track(key->source);
  return Json{{"source", key->source},
              {"source_name", source != nullptr ? source->name : std::string()},
              {"post_fader", key->post_fader}};
}

// What a key changes: the device on the target's track, and (for the links the edit reads
// again) the track the key comes from.
engine::EditReach fx_sidechain_reach(const model::Project& project, const Json& args) {
  engine::EditReach reach = engine::reach_of_track_arg(project, args, "target");
  const auto source = commands::arg_str(args, "source");
  // There is nothing to add when the whole project is already covered or when no track is named as
  // the source.
  if (reach.whole || !source || is_none_source(*source)) return reach;
  const engine::EditReach from = engine::reach_of_track(project, *source);
  // If the source's reach is the whole project, it replaces the narrower one of the target.
  if (from.whole) return from;
  reach.tracks.insert(reach.tracks.end(), from.tracks.begin(), from.tracks.end());
  return reach;
}

// There are three cases: a none word removes the key, a source sets a new one, and post_fader
// alone changes the tap point of the existing key.
CmdResult cmd_fx_sidechain(engine::Engine& engine, const Json& args) {
  auto target = commands::req_str(args, "target");
  if (!target) return util::fail(target.error());
  auto plugin = commands::req_str(args, "plugin");
  if (!plugin) return util::fail(plugin.error());
  const auto source = commands::arg_str(args, "source");
  // Kept optional, because leaving it out means something different from passing false.
  const auto post_fader = commands::arg_bool(args, "post_fader");

  // The device is found and keyed in one edit, so it cannot go between the two.
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    util::Result<model::Plugin> found = engine::plugin_on(st, *target, *plugin);
    if (!found) return util::fail(found.error());
    // This is a copy used for the checks and the reply; the device in the project is looked up
    // again by id before writing.
    const model::Plugin device = std::move(*found);
    std::optional<model::SideKey> key;
    if (source && is_none_source(*source)) {
      key.reset();
    } else if (source) {
      // Without the argument, a new source inherits the tap point of the old key. A device keyed
      // post-fader from one track stays post-fader when moved to another; a device without a key
      // starts at false.
      const bool post = post_fader.value_or(device.sidechain ? device.sidechain->post_fader : false);
      auto made = apply_sidechain_key(st.project, device, *target, *source, post);
      if (!made) return util::fail(made.error());
      key = std::move(*made);
    } else {
      // Changing only the tap point needs both the argument and an existing key to take the source
      // from.
      if (!post_fader || !device.sidechain) {
        return util::fail(
            "missing 'source': a track or bus id/name, or \"none\" to go back to the plugin's own input");
      }
      key = model::SideKey{device.sidechain->source, *post_fader};
    }
    model::Plugin* live = engine::plugin_by_id_mut(st, device.id);
    if (live == nullptr) return util::fail("plugin vanished");
    // The only write to the project, made after every check, so a refused call leaves the old key
    // in place.
    live->sidechain = key;
    return Json{{"plugin", device.id}, {"name", device.name}, {"sidechain", sidechain_json(st.project, key)}};
  });
}

// Source is not among the required arguments, since the handler accepts a call that changes only
// post_fader.
Command fx_sidechain_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "fx_sidechain",
          "Key an effect from another track or bus: its detector then listens to that signal instead of its "
          "own input (compressor: ducking and pumping; gate: one track opens another; multiband: each band "
          "follows that band of the key). Works on the built-in compressor, buscomp, gate and multiband. The "
          "key is taken after the source's inserts and before its fader unless post_fader, and is "
          "delay-compensated. source \"none\" removes the key. A key that would feed back on itself (the "
          "keyed track feeds the source) is refused. For the common \"duck X under Y\" case use duck "
          "instead.",
          props({
              {"target", str(k_track_or_master)},
              {"plugin", str("Plugin id, type or name on that target")},
              {"source", str("Track or bus id/name to listen to, or \"none\"")},
              {"post_fader",
               boolean("Take the key after the source's fader (follows its volume and mute). Default false")},
          }),
          {"target", "plugin"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_sidechain(e, a); },
      .reach = &fx_sidechain_reach};
}

}  // namespace commands
