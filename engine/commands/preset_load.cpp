// Loading a preset into a track's plugin as one undo step, and what every loading path
// shares: turning a preset entry into a state, a program or parameter values.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <variant>

#include "engine/base64/base64.h"
#include "engine/catalog/args.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/plugdrive_driven.h"
#include "engine/commands/preset_browse.h"
#include "engine/commands/preset_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/sync_graph.h"
#include "engine/host_seam/programs.h"
#include "engine/model/ids.h"
#include "engine/platform/regular_file.h"
#include "engine/presets/formats_au.h"
#include "engine/presets/formats_nks.h"
#include "engine/presets/formats_vst.h"
#include "engine/presets/lab.h"
#include "engine/presets/store.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace presets::cmds {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

using Json = nlohmann::json;
using commands::error;

// A device that is already in place and takes the preset without being replaced. `target` is a
// track id or "master".
struct Existing {
  std::string target, device_id;
};
// An instrument track whose instrument is filled or replaced by a new device of the preset's
// plugin.
struct InstrumentSlot {
  std::string track_id;
};
// A new device is appended to the end of this target's effect chain; `target` is a track id or
// "master".
struct AddToChain {
  std::string target;
};
// Carries no data, because apply_to_track makes the track and learns its id only then.
struct NewTrack {};
using LoadTarget = std::variant<Existing, InstrumentSlot, AddToChain, NewTrack>;

// The word is tested before track names are resolved, in any letter case, so a track that is
// itself called "Master" cannot be reached by that name here.
bool load_is_master(std::string_view t) { return util::ascii_equal_ci(t, "master"); }

// Decides where the preset goes without changing the project. A named plugin must already hold the
// preset's uid; without one, a matching device is preferred over adding a new one.
util::Result<LoadTarget> choose_target(const engine::EngineState& state, const PresetRef& entry,
                                       const std::optional<std::string>& track,
                                       const std::optional<std::string>& plugin) {
  if (!track) {
    // Without a track only an instrument preset has an obvious place, a track of its own; an
    // effect needs something to process.
    if (entry.instrument) return LoadTarget{NewTrack{}};
    return util::fail("'" + entry.name + "' is an effect preset: say which track (or \"master\") it goes on");
  }
  std::string target = "master";
  const model::Track* t = nullptr;
  if (!load_is_master(*track)) {
    auto id = commands::resolve_track(state.project, *track);
    if (!id) return util::fail(id.error());
    target = *id;
    for (const model::Track& x : state.project.tracks) {
      if (x.id == target) t = &x;
    }
    if (t == nullptr) return util::fail("no such track");
  }
  // A named slot is never swapped for another plugin: a different uid there is an error that names
  // both.
  if (plugin) {
    auto device = engine::plugin_on(state.project, target, *plugin);
    if (!device) return util::fail(device.error());
    if (device->type == entry.uid) return LoadTarget{Existing{target, device->id}};
    return util::fail("'" + entry.name + "' is for " + entry.plugin + ", and that slot holds '" +
                      device->name + "'");
  }
  if (entry.instrument) {
    // This has to come before the InstrumentSlot case, which would put a new device with a new id
    // in place of the one already running the right plugin.
    if (t != nullptr && t->instrument && t->instrument->type == entry.uid)
      return LoadTarget{Existing{target, t->instrument->id}};
    // On the master `t` is null, so an instrument preset aimed there passes both tests and ends in
    // the error below.
    if (t != nullptr && t->kind == model::TrackKind::instrument) return LoadTarget{InstrumentSlot{target}};
    return util::fail("'" + entry.name + "' is an instrument preset and '" + *track +
                      "' is not an instrument track — leave `track` out and one is made");
  }
  const std::vector<model::Plugin>& chain = t != nullptr ? t->chain : state.project.master.chain;
  // When the chain holds the plugin several times, the first one takes the preset.
  for (const model::Plugin& p : chain) {
    if (p.type == entry.uid) return LoadTarget{Existing{target, p.id}};
  }
  return LoadTarget{AddToChain{target}};
}

// Every record of the device in the project.
template <class Fn>
void each_record(model::Project& project, std::string_view id, Fn fn) {
  // The scan does not stop at a hit, so records that share the id are all visited.
  for (model::Track& t : project.tracks) {
    if (t.instrument && t.instrument->id == id) fn(*t.instrument);
    for (model::Plugin& p : t.chain) {
      if (p.id == id) fn(p);
    }
  }
  for (model::Plugin& p : project.master.chain) {
    if (p.id == id) fn(p);
  }
}

// Saves the plugin's state in the project as base64 and passes the same text to note_known_state,
// so that the record and the noted text agree. Empty bytes are saved as empty text.
void write_state_text(engine::EngineState& state, std::string_view id,
                      const std::vector<std::uint8_t>& bytes) {
  const std::string text = bytes.empty() ? std::string() : base64::encode(bytes);
  each_record(state.project, id, [&](model::Plugin& p) { p.state = text; });
  engine::note_known_state(state, id, text);
}

// What the edit needs, collected before it starts, so reading and parsing the preset file are over
// by the time the project is changed. `name` matters only when a new track is made.
struct ApplyInput {
  LoadTarget target;
  PluginEntry plugin;
  std::optional<std::string> name;
  PresetRef entry;
  Loaded loaded;
};

}  // namespace

std::string unique_track_name(const engine::EngineState& state, std::string_view name) {
  return commands::free_track_name(state.project, name);
}

// Builds only the project record, under a fresh random id. Nothing runs until the record is in the
// project and sync_graph has been called; apply_to_track then finds the live plugin by this id.
model::Plugin new_device(const PluginEntry& plugin) {
  model::Plugin p;
  p.id = "fx_" + model::random_id(6);
  p.kind = model::PluginKind::external;
  p.type = plugin.uid;
  p.name = plugin.name;
  p.isolate = true;
  return p;
}

util::Result<std::vector<std::uint8_t>> read_preset_file(const PresetRef& entry) {
  if (!entry.file) return util::fail("preset has no file");
  const util::Result<std::string> bytes = platform::read_regular_file(*entry.file);
  if (!bytes) return util::fail("cannot read " + *entry.file + ": " + bytes.error());
  // The conversion from char to uint8_t keeps each byte's bits, so a char of -1 arrives as 255.
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// Turns an entry into one of three forms: a whole state, a program number or a list of parameter
// values. `format` is the format of the installed build and rules out sources that do not fit it.
// Snapshots are read from the store, so `load` holds the store mutex during the call.
util::Result<Loaded> load_source(const PresetRef& entry, std::string_view format, const store::Store& store) {
  auto state_of = [](std::vector<std::uint8_t> bytes) { return Loaded{LoadedState{std::move(bytes)}}; };
  const std::string& s = entry.source;
  if (s == "program") {
    if (!entry.program) return util::fail("program preset without a number");
    return Loaded{LoadedProgram{static_cast<std::uint32_t>(*entry.program)}};
  }
  if (s == "fxp" || s == "fxb") {
    auto bytes = read_preset_file(entry);
    if (!bytes) return util::fail(bytes.error());
    auto fx = formats::parse_fx(*bytes);
    if (!fx) return util::fail(fx.error());
    // An entry without a program number means the first program in the file. A bank of 128 accepts
    // 0 to 127, and 128 is refused.
    const std::uint64_t index = entry.program.value_or(0);
    if (index >= fx->programs.size()) return util::fail("no such program in the bank");
    const formats::FxProgram& p = fx->programs[index];
    // A program without a chunk is a plain list of values that does not depend on the plugin's
    // format, so it is handled before the VST3 test.
    if (!p.chunk) {
      // A damaged file may hold any bit pattern: a plugin only ever gets finite values 0..1.
      std::vector<float> values = p.params;
      // NaN is tested separately because std::clamp compares with `<` and would hand NaN back
      // unchanged. Infinities need no such test: they clamp to 0 or 1.
      for (float& v : values) v = std::isnan(v) ? 0.0F : std::clamp(v, 0.0F, 1.0F);
      return Loaded{LoadedParams{std::move(values)}};
    }
    if (format != "VST3") return util::fail("VST2 chunk presets can only go into the VST3 build of a plugin");
    return state_of(formats::juce_vst3_state(p.data, std::nullopt));
  }
  if (s == "vstpreset" || s == "nksf" || s == "raw") {
    // The format is tested before the file is read, so a wrong build fails with a message about
    // the build, even if the file is missing as well.
    if (format != "VST3") {
      if (s == "vstpreset") return util::fail("VST3 presets can only go into the VST3 build of a plugin");
      if (s == "nksf") return util::fail("NKS presets can only go into the VST3 build of a plugin");
      return util::fail("A plugin's own presets can only go into the VST3 build of a plugin");
    }
    auto bytes = read_preset_file(entry);
    if (!bytes) return util::fail(bytes.error());
    if (s == "raw") return state_of(formats::juce_vst3_state(*bytes, std::nullopt));
    if (s == "nksf") {
      auto nks = formats::parse_nksf(*bytes, true);
      if (!nks) return util::fail(nks.error());
      return state_of(formats::juce_vst3_state(nks->state, std::nullopt));
    }
    auto v = formats::parse_vstpreset(*bytes);
    if (!v) return util::fail(v.error());
    // The span only views the controller bytes inside `v`, so `v` has to stay alive until
    // juce_vst3_state returns. Without controller bytes it stays empty.
    std::optional<std::span<const std::uint8_t>> controller;
    if (v->controller) controller = std::span<const std::uint8_t>(*v->controller);
    return state_of(formats::juce_vst3_state(v->component, controller));
  }
  if (s == "aupreset") {
    if (format != "AU") return util::fail("AudioUnit presets can only go into the AU build of a plugin");
    auto bytes = read_preset_file(entry);
    if (!bytes) return util::fail(bytes.error());
    // Parsing serves only as a check here; the plugin gets the file's bytes whole, not the parsed
    // result.
    if (auto au = formats::parse_aupreset(*bytes); !au) return util::fail(au.error());
    return state_of(std::move(*bytes));
  }
  if (s == "snapshot") {
    auto bytes = store.load_snapshot(entry.id);
    if (!bytes) return util::fail(bytes.error());
    return state_of(std::move(*bytes));
  }
  // Uses the same lookup by entry id as a snapshot. A miss here means the sound has not been
  // picked in the plugin's browser, so the message says that instead of passing on the store's
  // error.
  if (s == "browser") {
    auto bytes = store.load_snapshot(entry.id);
    if (!bytes)
      return util::fail("'" + entry.name + "' has not been loaded from " + entry.plugin + "'s browser yet");
    return state_of(std::move(*bytes));
  }
  return util::fail("unknown preset source '" + s + "'");
}

// Reads the recorded check for the installed version of the entry's plugin. Unknown covers both a
// plugin that is not installed and a version or kind without a check, so it must not be read as
// failed. The store is read here, so `load` calls this with its mutex held.
search::Verdict verdict_of(const std::vector<PluginEntry>& plugins, const store::Store& store,
                           const PresetRef& e) {
  // These two count as ok without a check record, whether or not the plugin is installed.
  if (e.source == "browser" || e.source == "snapshot") return search::Verdict::ok;
  for (const PluginEntry& p : plugins) {
    if (p.uid != e.uid) continue;
    const std::optional<bool> v = store.check_of(p.uid, p.version, e.kind);
    if (!v) return search::Verdict::unknown;
    return *v ? search::Verdict::ok : search::Verdict::failed;
  }
  return search::Verdict::unknown;
}

namespace {

// Runs inside commands::edit. It places a device if the target asks for one, sends the loaded form
// to the live plugin, and compares the plugin before and after to tell applied, already set and
// ignored apart.
commands::CmdResult apply_to_track(engine::Engine& engine, engine::EngineState& state, const ApplyInput& in) {
  bool created = false, added = false;
  std::string target, device_id;
  if (const auto* e = std::get_if<Existing>(&in.target)) {
    target = e->target;
    device_id = e->device_id;
  } else {
    model::Plugin device = new_device(in.plugin);
    // Copied now because `device` is moved into the project further down.
    device_id = device.id;
    added = true;
    if (std::holds_alternative<NewTrack>(in.target)) {
      // The caller's `name` wins over the preset's name. The other targets do not use it, so
      // loading into an existing track does not rename it.
      model::Track t = model::Track::new_(model::TrackKind::instrument,
                                          unique_track_name(state, in.name.value_or(in.entry.name)),
                                          state.project.tracks.size());
      t.instrument = std::move(device);
      // The id has to be read before the next line moves the track away.
      target = t.id;
      state.project.tracks.push_back(std::move(t));
      created = true;
    } else if (const auto* slot = std::get_if<InstrumentSlot>(&in.target)) {
      model::Track* t = nullptr;
      for (model::Track& x : state.project.tracks) {
        if (x.id == slot->track_id) t = &x;
      }
      // The target was chosen under an earlier state lock that was released before the edit, so
      // the track is looked up again by id and may be gone.
      if (t == nullptr) return error("track vanished");
      t->instrument = std::move(device);
      target = slot->track_id;
    } else {
      target = std::get<AddToChain>(in.target).target;
      auto chain = engine::chain_of_target(state.project, target);
      if (!chain) return error(chain.error());
      (*chain)->push_back(std::move(device));
    }
    // Has to come after the record is in the project and before the lookup in state.ext, which
    // expects a live plugin for the new id.
    engine::sync_graph(state, engine.shared());
  }
  const auto live = state.ext.find(device_id);
  if (live == state.ext.end() || !live->second) {
    // The newest warning is taken as the reason for the failed load; with no warnings the reason
    // stays empty.
    const std::string warning = state.warnings.empty() ? std::string() : state.warnings.back();
    return error(in.plugin.name + " did not load: " + warning);
  }
  engine::ExtPlugin& plugin = *live->second;
  // Both the state bytes and the parameter values are kept, since a change may show in only one of
  // them.
  const std::vector<std::uint8_t> before_state = plugin.get_state();
  const std::vector<float> before = t_params(plugin);
  if (const auto* st = std::get_if<LoadedState>(&in.loaded)) {
    plugin.set_state(st->bytes);
  } else if (const auto* prog = std::get_if<LoadedProgram>(&in.loaded)) {
    const auto list = engine::programs_of(live->second);
    if (!list) return error(in.plugin.name + " has no program list");
    if (auto r = list->set_program(prog->index); !r) return error(r.error());
  } else {
    // The position is the parameter index: values[3] goes to parameter 3.
    const auto& values = std::get<LoadedParams>(in.loaded).values;
    // A command's values: a plugin in its helper has them before the settle step reads it back.
    for (std::size_t i = 0; i < values.size(); ++i)
      plugin.set_param(static_cast<std::uint32_t>(i), std::clamp(static_cast<double>(values[i]), 0.0, 1.0));
  }
  // settle gets the values from before the change to compare with. The state bytes are read only
  // after it returns, so that they match the settled values.
  const std::vector<float> after = settle(plugin, before, settle_max());
  const std::vector<std::uint8_t> after_state = plugin.get_state();
  // Lists of different length count as a change. Otherwise the loop compares exactly and stops at
  // the first value that differs.
  bool same_values = after.size() == before.size();
  for (std::size_t i = 0; same_values && i < after.size(); ++i) same_values = after[i] == before[i];
  // A device added by this call never counts as unchanged, so a preset equal to the plugin's
  // starting sound is still reported as applied.
  const bool unchanged = !added && after_state == before_state && same_values;
  enum class Outcome { applied, already, ignored } outcome = Outcome::ignored;
  // Sending the bytes the plugin already held, with no change after, means the preset was loaded
  // already. Different bytes with no change leave the outcome at ignored, because the plugin did
  // not react to them.
  if (const auto* st = std::get_if<LoadedState>(&in.loaded); st && st->bytes == before_state) {
    outcome = unchanged ? Outcome::already : Outcome::applied;
  } else if (!unchanged) {
    // Choosing program 5 while 5 is current changes nothing either, so the plugin's own program
    // list is asked before the preset is called ignored.
    outcome = Outcome::applied;
  } else if (const auto* prog = std::get_if<LoadedProgram>(&in.loaded)) {
    if (const auto list = engine::programs_of(live->second)) {
      if (auto p = list->programs(); p && p->current == static_cast<std::int32_t>(prog->index))
        outcome = Outcome::already;
    }
  }
  // Returns before the state is written and before by_device is updated, so a preset without
  // effect does not become the device's current one.
  if (outcome == Outcome::ignored) {
    return error(in.plugin.name + " ignored '" + in.entry.name +
                 "' (nothing in it changed). This kind of preset (" + in.entry.source +
                 ") may not reach this plugin; try another, or preset_pick_in_plugin");
  }
  Json reply{{"loaded", in.entry.name}, {"id", in.entry.id},        {"plugin", in.plugin.name},
             {"plugin_id", device_id},  {"track", target},          {"created_track", created},
             {"added_plugin", added},   {"source", in.entry.source}};
  if (outcome == Outcome::already) {
    reply["created_track"] = false;
    reply["added_plugin"] = false;
    reply["already"] = true;
  } else {
    write_state_text(state, device_id, after_state);
  }
  const std::shared_ptr<CurrentPresets> last = shared_of(engine).current_presets;
  std::lock_guard lock(last->mutex);
  // Recorded for applied and already alike. This is the position that next and prev step from, and
  // what `list` reports as `current`.
  last->by_device[device_id] = in.entry.id;
  return reply;
}

}  // namespace

// Works in stages: find the entry, make sure its plugin is installed, pick it in the plugin's
// browser if needed, read it into a loadable form, choose the target, and only then apply it in
// one edit. The store mutex is taken in short blocks and is not held when the state is locked or
// the edit runs.
commands::CmdResult load(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> id = opt_text(args, "id");
  if (!id) return error("missing 'id'");
  const std::optional<std::string> track = opt_text(args, "track");
  const std::optional<std::string> plugin = opt_text(args, "plugin");
  const std::optional<std::string> name = opt_text(args, "name");
  const Catalogue cat = gather_presets(engine, false);
  PresetRef entry;
  if (*id == "next" || *id == "prev" || *id == "previous") {
    if (!track) return error("next / previous need `track`");
    model::Plugin device;
    {
      const engine::ReadGuard state = engine.read_state();
      auto found =
          track_plugin(*state, *track, plugin ? std::optional<std::string_view>(*plugin) : std::nullopt);
      if (!found) return error(found.error());
      device = std::move(found->second);
    }
    // The order built here is the order that next and prev walk: the device's live entries first,
    // then the catalogue's entries for the same uid, leaving out those whose source is "program".
    std::vector<PresetRef> steps = live_entries(engine, device);
    for (const PresetRef* e : cat.entries) {
      if (e->uid == device.type && e->source != "program") steps.push_back(*e);
    }
    {
      std::lock_guard lock(cat.store->mutex());
      // Stepping skips presets whose check failed. Unchecked ones stay in, as unknown is not
      // failed.
      std::erase_if(steps, [&](const PresetRef& e) {
        return e.source != "snapshot" && verdict_of(cat.plugins, *cat.store, e) == search::Verdict::failed;
      });
    }
    if (steps.empty()) return error("no presets found for '" + device.name + "'");
    std::optional<std::string> current;
    {
      const std::shared_ptr<CurrentPresets> last = shared_of(engine).current_presets;
      std::lock_guard lock(last->mutex);
      if (const auto it = last->by_device.find(device.id); it != last->by_device.end()) current = it->second;
    }
    // Without a current preset, or with one that is no longer in the list, both next and prev
    // start at the first entry.
    std::size_t pos = 0;
    const auto n = static_cast<std::ptrdiff_t>(steps.size());
    for (std::ptrdiff_t i = 0; current && i < n; ++i) {
      if (steps[static_cast<std::size_t>(i)].id == *current) {
        // In C++ the remainder keeps the sign of the dividend, so n is added before the second
        // one. With 5 steps, prev from 0 gives (-1 + 5) % 5 = 4, and next from 4 gives 0.
        pos = static_cast<std::size_t>(((*id == "next" ? i + 1 : i - 1) % n + n) % n);
        break;
      }
    }
    entry = steps[pos];
  } else {
    auto found = find_preset(cat.entries, *id);
    if (!found) return error(found.error());
    entry = std::move(*found);
  }
  std::optional<PluginEntry> installed_plugin;
  for (const PluginEntry& p : cat.plugins) {
    if (p.uid == entry.uid) {
      installed_plugin = p;
      break;
    }
  }
  if (!installed_plugin) return error("'" + entry.plugin + "' is not installed any more");
  // A name only seen in the plugin's own browser is picked there first; picking keeps it as a
  // snapshot under this entry's id, which loads from then on without the window.
  if (entry.source == "browser") {
    // The answer is carried out of the block so that find_cmd runs after the store mutex is
    // released.
    bool kept = false;
    {
      std::lock_guard lock(cat.store->mutex());
      kept = cat.store->load_snapshot(entry.id).ok();
    }
    if (!kept) {
      Json find{{"query", entry.name}, {"exact", entry.name}, {"max", 1}, {"check", false}};
      std::optional<std::pair<std::string, std::string>> on_track;
      if (track) {
        const engine::ReadGuard state = engine.read_state();
        auto d = ::plugdrive::plugin_on_track(
            *state, *track, plugin ? std::optional<std::string_view>(*plugin) : std::nullopt);
        // A failed lookup or another plugin in that slot is no error here; the pick then goes by
        // uid instead.
        if (d && d->second.type == entry.uid) on_track = std::pair{d->first, d->second.id};
      }
      if (on_track) {
        find["track"] = on_track->first;
        find["plugin"] = on_track->second;
        // The pick is made on the track's own device, so its reply is the final one and no edit
        // follows.
        return find_cmd(engine, find);
      }
      // No matching device is on the track, so the pick is made by uid. On success the code
      // carries on, and load_source reads the snapshot kept under this entry's id.
      find["plugin"] = entry.uid;
      if (auto r = find_cmd(engine, find); !r) return r;
    }
  }
  // Starts as a failure only so that it can be declared outside the lock's block; load_source
  // overwrites it.
  util::Result<Loaded> loaded = util::fail("");
  {
    std::lock_guard lock(cat.store->mutex());
    loaded = load_source(entry, installed_plugin->format, *cat.store);
  }
  if (!loaded) return error(loaded.error());
  LoadTarget target;
  {
    // A full state lock rather than a read guard, because write_state_text below changes the
    // project.
    const engine::StateGuard state = engine.lock_state();
    auto chosen = choose_target(*state, entry, track, plugin);
    if (!chosen) return error(chosen.error());
    target = std::move(*chosen);
    if (const auto* e = std::get_if<Existing>(&target)) {
      // The running state goes into the project first, outside the undo step, so the step
      // records what the plugin held before the preset as its "before".
      if (const auto it = state->ext.find(e->device_id); it != state->ext.end() && it->second)
        write_state_text(*state, e->device_id, it->second->get_state());
    }
  }
  const ApplyInput input{std::move(target), *installed_plugin, name, entry, std::move(*loaded)};
  auto applied = commands::edit(
      engine, [&](engine::EngineState& state) { return apply_to_track(engine, state, input); });
  if (!applied) return applied;
  Json reply = std::move(*applied);
  std::lock_guard lock(cat.store->mutex());
  // The field is left out when no check exists for the installed version, so its absence means
  // unchecked, not failed.
  if (entry.source != "snapshot") {
    if (const auto v = cat.store->check_of(entry.uid, installed_plugin->version, entry.kind))
      reply["verified"] = *v;
  }
  if (const auto h = cat.store->index.heard.find(entry.id); h != cat.store->index.heard.end()) {
    std::string words;
    for (const std::string& w : descriptors::words(h->second.desc, entry.instrument))
      words += (words.empty() ? "" : ", ") + w;
    reply["sounds"] = words;
  }
  return reply;
}

}  // namespace presets::cmds
