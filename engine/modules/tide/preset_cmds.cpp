/*
 * Carries settings between built-in devices in the project and named user presets on disk. Saving
 * copies the device out of the engine state, builds a record and writes it; loading finds a record
 * by device type and name and puts it into the device within one edit. A Tide needs extra work
 * both ways, because its patch state holds user tables and a preset name besides the parameters.
 * Listing, renaming and deleting deal with the saved presets alone and leave the project as it is.
 */
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/tide/presets.h"
#include "engine/engine/engine.h"
#include "engine/modules/tide/tide_common.h"
#include "engine/util/ascii.h"
#include "engine/util/quote.h"
#include "engine/util/unicode.h"

// User presets of built-in devices: saving a device's settings under a name, listing,
// loading into a device (one undo step), renaming, and moving to the Trash. A Tide preset
// also keeps the device's user wavetables.

namespace commands::tide {

namespace t = dsp::tide;

namespace {

// The name of a Tide factory preset, trimmed and compared without regard to case.
bool is_factory_name(std::string_view name) {
  // preset_save trims the name it stores in the same way, so the name tested here is the one that
  // would be saved.
  const std::string key = util::ascii_lower(std::string(util::trim_ascii(name)));
  const auto& all = t::presets::all();
  return std::any_of(all.begin(), all.end(), [&](const auto& p) { return util::ascii_lower(p.name) == key; });
}

// Saved names listed in the error, at most.
constexpr std::size_t k_listed_names = 10;

std::string no_preset_error(std::string_view type, std::string_view device_name, std::string_view name) {
  // A preset that exists but can't be read is reported first, since calling it missing would hide
  // the real cause.
  if (std::optional<std::string> why = fx_presets::unreadable(type, name))
    return "the user preset " + util::quoted(name) + " for " + std::string(device_name) +
           " cannot be read: " + *why;
  const std::vector<fx_presets::UserPreset> presets = fx_presets::list(type);
  std::string saved;
  // The rest are only counted: 13 presets give ten names followed by " and 3 more".
  for (std::size_t i = 0; i < presets.size() && i < k_listed_names; ++i) {
    if (!saved.empty()) saved += ", ";
    saved += util::quoted_part(presets[i].name);
  }
  if (presets.size() > k_listed_names)
    saved += " and " + std::to_string(presets.size() - k_listed_names) + " more";
  return "no user preset " + util::quoted(name) + " for " + std::string(device_name) + ". " +
         (saved.empty() ? "None saved yet (fx_preset_save)" : "Saved: " + saved);
}

// Names a Tide's patch after a saved preset (its user tables kept), as its own edit; a device
// that has gone meanwhile leaves the project as it is.
CmdResult edit_state(engine::Engine& engine, const std::string& id, const std::string& name) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Plugin* device = engine::plugin_by_id_mut(st.project, id);
    // A null reply still counts as success, unlike in load, which fails when the device is gone.
    // By this time the preset itself has already been saved.
    if (!device) return Json(nullptr);
    t::patch::State state = t::patch::State::parse(view(device->state));
    state.preset = name;
    device->state = state.encode();
    return Json(nullptr);
  });
}

// Puts a user preset into the device with this id, as one edit.
CmdResult load(engine::Engine& engine, const std::string& id, const fx_presets::UserPreset& preset) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Plugin* device = engine::plugin_by_id_mut(st.project, id);
    if (!device) return util::fail("plugin vanished");
    const bool tide = device->type == "tide";
    // Other devices start from their defaults, so a parameter the preset lacks goes back to its
    // default instead of keeping the device's old value. A Tide starts from an empty map. The
    // merge works on this local copy, and device->params is set only after it succeeds, so a
    // rejected preset leaves the device as it was.
    dsp::ParamMap params = tide ? dsp::ParamMap{} : dsp::default_params(device->type);
    if (auto m = dsp::merge_params(device->type, params, preset.params); !m.ok())
      return util::fail(m.error());
    device->params = std::move(params);
    if (tide) {
      // Only the user tables are taken from the preset's stored state; the other fields start
      // fresh. The name has to come from the record, because preset_save strips it from the state
      // it stores.
      t::patch::State state;
      state.user = t::patch::State::parse(view(preset.state)).user;
      state.preset = preset.name;
      device->state = state.encode();
    }
    return Json{{"load", preset.name}, {"plugin", device->id}};
  });
}

// The device that the "plugin" argument names on the "target" track.
util::Result<model::Plugin> named_device(const engine::EngineState& st, const Json& args) {
  // The result is a copy, so callers can keep it after letting go of the engine state. Changing
  // the device takes a new lookup by id inside an edit.
  const auto target = req_str(args, "target");
  if (!target.ok()) return util::fail(target.error());
  const auto plugin = req_str(args, "plugin");
  if (!plugin.ok()) return util::fail(plugin.error());
  return engine::plugin_on(st.project, *target, *plugin);
}

}  // namespace

// Tags are joined by spaces into one string: "dark" and "wide" become "dark wide".
Json preset_json(const fx_presets::UserPreset& p) {
  std::string tags;
  for (const auto& tag : p.tags) {
    if (!tags.empty()) tags += " ";
    tags += tag;
  }
  return {{"name", p.name}, {"type", p.type},         {"about", p.about},
          {"tags", tags},   {"category", p.category}, {"user", true}};
}

// Every query word occurs in the preset's name, about text, category and tags.
bool preset_matches(const fx_presets::UserPreset& p, const std::vector<std::string>& words) {
  // Words match as substrings and must already be in lower case, since only the text is lowered.
  // An empty word list matches any preset.
  std::string text = p.name + " " + p.about + " " + p.category;
  for (const auto& tag : p.tags) text += " " + tag;
  text = util::unicode_lower(text);
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

// With synth the device is the Tide on a track; otherwise target and plugin pick it, and it may be
// any built-in type, Tide included. The checks on device and name come before the save, so a
// refused call writes nothing.
CmdResult preset_save(engine::Engine& engine, const Json& args, bool synth) {
  fx_presets::UserPreset record;
  std::string id, file;
  {
    // The enclosing block ends the hold on the engine state before edit_state opens an edit of its
    // own. Just the record, id and file are used after it.
    const auto st = engine.read_state();
    model::Plugin device;
    if (synth) {
      auto track = find_track(*st, args);
      if (!track.ok()) return util::fail(track.error());
      if (!as_tide(track.value()->instrument))
        return util::fail("track '" + track.value()->name + "' has no Tide synth");
      device = *track.value()->instrument;
    } else {
      auto found = named_device(*st, args);
      if (!found.ok()) return util::fail(found.error());
      device = std::move(found.value());
    }
    if (device.kind != model::PluginKind::builtin)
      return util::fail(
          "user presets are for built-in devices; a VST3/AU plugin keeps its own presets (fx_open_editor)");
    const auto name = req_str(args, "name");
    if (!name.ok()) return util::fail(name.error());
    if (device.type == "tide") {
      if (is_factory_name(*name))
        return util::fail("'" + *name + "' is a factory preset; save yours under another name");
      t::patch::State state = t::patch::State::parse(view(device.state));
      // The saved copy forgets which preset the patch came from; load fills in the new name.
      state.preset.reset();
      record.state = state.encode();
    }
    if (const Json* tags = arg_member(args, "tags")) record.tags = json_strings(*tags);
    record.category = util::ascii_lower(arg_str(args, "category").value_or(""));
    record.about = arg_str(args, "about").value_or("");
    record.name = std::string(util::trim_ascii(*name));
    record.type = device.type;
    record.params = device.params;
    auto saved = fx_presets::save(record);
    if (!saved.ok()) return util::fail(saved.error());
    // For other device types id stays empty, which skips the edit below.
    if (device.type == "tide") id = device.id;
    file = saved.value().string();
  }
  // The preset is already saved, so the result of this edit is dropped on purpose and the reply
  // reports the save either way.
  if (!id.empty()) (void)edit_state(engine, id, record.name);
  return Json{{"saved", record.name}, {"type", record.type}, {"file", file}};
}

CmdResult fx_presets_list(const Json& args) {
  const auto type = arg_str(args, "type");
  Json by_type = Json::object();
  // The first preset of a type creates its key with a null value, which push_back turns into an
  // array. Types without presets don't appear in the reply.
  for (const auto& p : fx_presets::list(view(type))) by_type[p.type].push_back(preset_json(p));
  const auto parent = fx_presets::dir("").parent_path();
  return Json{{"presets", std::move(by_type)},
              {"folder", parent.empty() ? Json(nullptr) : Json(parent.string())}};
}

CmdResult fx_preset_load(engine::Engine& engine, const Json& args) {
  model::Plugin device;
  {
    const auto st = engine.read_state();
    auto found = named_device(*st, args);
    if (!found.ok()) return util::fail(found.error());
    device = std::move(found.value());
  }
  const auto name = req_str(args, "name");
  if (!name.ok()) return util::fail(name.error());
  // The search uses the device's own type, so a preset of the same name saved for another type
  // isn't found. The device here is a copy, and load looks up the live one again by id.
  const auto preset = fx_presets::find(device.type, *name);
  if (!preset) return util::fail(no_preset_error(device.type, device.name, *name));
  auto loaded = load(engine, device.id, *preset);
  if (!loaded) return loaded;
  return Json{{"loaded", preset->name}, {"plugin", device.name}};
}

CmdResult fx_preset_rename(const Json& args) {
  const auto type = req_str(args, "type");
  if (!type.ok()) return util::fail(type.error());
  const auto name = req_str(args, "name");
  if (!name.ok()) return util::fail(name.error());
  const auto to = req_str(args, "to");
  if (!to.ok()) return util::fail(to.error());
  if (auto done = fx_presets::rename(*type, *name, *to); !done.ok()) return util::fail(done.error());
  return Json{{"renamed", *to}};
}

CmdResult fx_preset_delete(const Json& args) {
  // Tested before the other arguments are read; a missing confirm counts the same as false.
  if (const auto confirm = arg_bool(args, "confirm"); !confirm || !*confirm)
    return util::fail("this moves the preset to the Trash: pass confirm: true");
  const auto type = req_str(args, "type");
  if (!type.ok()) return util::fail(type.error());
  const auto name = req_str(args, "name");
  if (!name.ok()) return util::fail(name.error());
  if (auto done = fx_presets::remove(*type, *name); !done.ok()) return util::fail(done.error());
  return Json{{"trashed", *name}};
}

}  // namespace commands::tide
