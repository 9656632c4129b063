/*
 * Copies whole tracks and single devices within the project, giving the copies ids of their own.
 * Both commands rest on copy_plugin(), which clones a device's record and takes the present state
 * from a loaded external plugin. For a track, track_copy() clones the devices and records old and
 * new device ids in an IdMap; duplicate() uses that map to point the copied automation lanes at
 * the new devices, then inserts the track. fx_copy puts clones into one or more chains and drops
 * key inputs that cannot stay. Both handlers change the project inside commands::edit.
 */
#include "engine/commands/track_clone.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base64/base64.h"
#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/plugin_states.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/sidechain.h"
#include "engine/model/ids.h"
#include "engine/model/json_value.h"
#include "engine/step_text/step_text.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace engine {

// Builds the copy without inserting it, and returns the device id map beside it so that the caller
// can repoint any lanes it copies. Fields are assigned one by one and the rest keep a new Track's
// defaults, so a field added to Track follows the copy only if it is added here too.
std::pair<model::Track, IdMap> track_copy(const EngineState& state, const model::Track& source) {
  namespace tc = commands::track_clone;
  // Filled by the instrument, the MIDI effect and the inserts alike, since a lane may drive a
  // parameter of any of them.
  IdMap ids;
  std::optional<model::Plugin> instrument;
  if (source.instrument) instrument = tc::copy_plugin_mapped(state, ids, *source.instrument);
  std::optional<model::Plugin> midi_fx;
  if (source.midi_fx) midi_fx = tc::copy_plugin_mapped(state, ids, *source.midi_fx);
  std::vector<model::Plugin> chain = tc::copy_chain(state, ids, source.chain);

  model::Track copy;
  // Everything but the clips and lanes, which the caller copies on request.
  copy.kind = source.kind;
  copy.color = source.color;
  copy.volume_db = source.volume_db;
  copy.pan = source.pan;
  copy.mute = source.mute;
  copy.input = source.input;
  copy.output = source.output;
  copy.sends = source.sends;
  copy.low_latency = source.low_latency;
  copy.midi_in = source.midi_in;
  copy.midi_ch = source.midi_ch;
  copy.id = model::new_id("trk");
  // A provisional name that may already be in use; duplicate() replaces it.
  copy.name = source.name + " copy";
  // Holds when the caller leaves automation out; duplicate() overwrites the mode together with the
  // lanes when it copies them.
  copy.automation.mode = automation::Mode::read;
  copy.instrument = std::move(instrument);
  copy.midi_fx = std::move(midi_fx);
  copy.chain = std::move(chain);
  return {std::move(copy), std::move(ids)};
}

}  // namespace engine

namespace commands::track_clone {

using commands::Json;
namespace s = commands::support;

namespace {

// Tries "Vox copy", then "Vox copy 2", "Vox copy 3" and so on until no track has the name. Case is
// ignored for ASCII letters, so an existing "VOX COPY" also counts as taken.
std::string free_copy_name(const model::Project& project, const std::string& source) {
  auto taken = [&](const std::string& n) {
    const std::string l = util::ascii_lower(n);
    return std::any_of(project.tracks.begin(), project.tracks.end(),
                       [&](const model::Track& t) { return util::ascii_lower(t.name) == l; });
  };
  std::string candidate = source + " copy";
  for (std::uint64_t n = 2; taken(candidate); ++n) candidate = source + " copy " + std::to_string(n);
  return candidate;
}

// A device lane's param reads "fx:", the device id, ":" and the parameter. With A mapped to B,
// "fx:A:mix" becomes "fx:B:mix". Lanes of another form, and ids that are not in the map, are left
// as they are.
void repoint_lanes(std::vector<automation::Lane>& lanes, const engine::IdMap& ids) {
  for (auto& lane : lanes) {
    if (lane.param.rfind("fx:", 0) != 0) continue;
    const std::size_t colon = lane.param.find(':', 3);
    if (colon == std::string::npos) continue;
    // The id starts after the three characters of "fx:" and ends before the second colon; the tail
    // from that colon on is kept unchanged.
    auto it = ids.find(lane.param.substr(3, colon - 3));
    if (it != ids.end()) lane.param = "fx:" + it->second + lane.param.substr(colon);
  }
}

// Reads the arguments first, so a missing "track" is refused before an edit is opened. The track
// itself is resolved inside the edit, against the same state that duplicate() then changes.
commands::CmdResult cmd_track_duplicate(engine::Engine& engine, const Json& args) {
  auto reference = commands::req_str(args, "track");
  if (!reference) return util::fail(reference.error());
  const auto name = commands::arg_str(args, "name");
  const bool clips = commands::arg_bool(args, "clips").value_or(true);
  const bool lanes = commands::arg_bool(args, "automation").value_or(true);
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    auto id = commands::resolve_track(st.project, *reference);
    if (!id) return util::fail(id.error());
    // The copies of hosted devices ask the running originals for their state themselves; the
    // originals' records stay as they are, so undoing the copy pushes no older state back.
    auto made = duplicate(st, *id, name, clips, lanes);
    if (!made) return util::fail(made.error());
    // Looked up again by id, because duplicate() returns only the id of the track it inserted.
    const model::Track* copy = st.project.track(*made);
    return copy != nullptr ? model::to_json(*copy) : Json(nullptr);
  });
}

// Gives nothing when "index" is absent or not a number, which leaves the choice of position to
// cmd_fx_copy. The upper limit is set there too, per chain, since each destination has its own
// length.
std::optional<std::size_t> index_arg(const Json& args) {
  const Json* v = commands::arg_member(args, "index");
  if (v == nullptr || !v->is_number()) return std::nullopt;
  // Unsigned integers are taken directly, because a double cannot hold every 64-bit value exactly.
  if (v->is_number_unsigned()) return static_cast<std::size_t>(v->get<std::uint64_t>());
  const double d = v->get<double>();
  // Written as a negated comparison so that NaN gives 0 as well, like zero and negative numbers. A
  // fraction is cut off further down: 2.7 gives 2.
  if (!(d > 0)) return 0;
  // Converting a double of 2^64 or more to size_t is undefined, so such values become the largest
  // index, which is later clamped to the end of the chain.
  if (d >= 1.8446744073709552e19) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(d);
}

// Works in three stages inside one edit: check the source and every destination, insert a copy
// into each destination, and for a move remove the original last. The original has to outlast the
// inserts because each copy is made from it.
commands::CmdResult cmd_fx_copy(engine::Engine& engine, const Json& args) {
  auto from = commands::req_str(args, "from_target");
  if (!from) return util::fail(from.error());
  auto plugin = commands::req_str(args, "plugin");
  if (!plugin) return util::fail(plugin.error());
  std::vector<std::string> to;
  const Json* to_arg = commands::arg_member(args, "to_target");
  if (to_arg != nullptr && to_arg->is_string()) {
    to.push_back(to_arg->get<std::string>());
  } else if (to_arg != nullptr && to_arg->is_array()) {
    for (const auto& item : *to_arg) {
      // Items that are not text are skipped, so an array holding nothing else is refused as empty
      // too.
      if (item.is_string()) to.push_back(item.get<std::string>());
    }
    if (to.empty()) return util::fail("'to_target' is empty");
  } else {
    return util::fail("missing 'to_target': a track id/name or \"master\", or an array of them");
  }
  const auto index = index_arg(args);
  const bool move = commands::arg_bool(args, "move").value_or(false);

  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    auto& project = st.project;
    auto source_key = resolve_target(project, *from);
    if (!source_key) return util::fail(source_key.error());
    auto device = engine::plugin_on(project, *source_key, *plugin);
    if (!device) return util::fail(device.error());
    auto source_chain = engine::chain_of_target(project, *source_key);
    if (!source_chain) return util::fail(source_chain.error());
    // plugin_on() can also find the track's instrument, which is not in the insert chain; it is
    // told apart by its id being absent from that chain.
    if (std::none_of((*source_chain)->begin(), (*source_chain)->end(),
                     [&](const model::Plugin& p) { return p.id == device->id; })) {
      return util::fail("'" + device->name +
                        "' is the track's instrument, not an insert: use track_duplicate to copy the whole "
                        "track, or track_set_instrument");
    }
    // All destinations are resolved before the first insert, so an unknown name is refused while
    // the chains are still unchanged.
    std::vector<std::string> keys;
    for (const auto& text : to) {
      auto key = resolve_target(project, text);
      if (!key) return util::fail(key.error());
      // Compares resolved keys rather than the given texts: a track listed once by name and once
      // by id gets one copy.
      if (std::find(keys.begin(), keys.end(), *key) == keys.end()) keys.push_back(std::move(*key));
    }
    if (move && keys.size() > 1) return util::fail("move=true takes exactly one to_target");
    // front() is valid here: "to" is never empty at this point, and each of its texts has either
    // added a key, matched an earlier one or ended the call.
    if (move && keys.front() == *source_key) {
      return util::fail("that is the chain it is already on: use fx_move to reorder");
    }

    Json copies = Json::array();
    Json notes = Json::array();
    for (const auto& key : keys) {
      // A fresh clone for each destination, so every copy has its own id.
      model::Plugin copy = copy_plugin(st, *device);
      const std::string label = target_label(project, key);
      // A compressor on the bass keyed from the kick would, once copied to the kick, be keyed by
      // its own track. The key input goes and the result says so; the rest of the device is
      // copied.
      if (copy.sidechain && copy.sidechain->source == key) {
        copy.sidechain.reset();
        notes.push_back(device->name + " on " + label + ": key input dropped (it was keyed from this track)");
      }
      auto chain = engine::chain_of_target(project, key);
      if (!chain) return util::fail(chain.error());
      std::vector<model::Plugin>& list = **chain;
      std::size_t at = list.size();
      if (index) {
        // An index past the end means the end: 9 in a chain of three inserts at 3.
        at = std::min(*index, list.size());
      } else if (key == *source_key) {
        // On the source's own chain the default is the slot after the original: an original at 1
        // puts the copy at 2.
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const model::Plugin& p) { return p.id == device->id; });
        at = it == list.end() ? list.size() : static_cast<std::size_t>(it - list.begin()) + 1;
      }
      // The id is saved before the move below empties copy; it is needed for the lookup and for
      // the result.
      const std::string new_id = copy.id;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
      model::Plugin* placed = engine::plugin_by_id_mut(project, new_id);
      if (placed != nullptr && placed->sidechain) {
        // Feedback depends on the whole routing, so the test runs after the insert, with the
        // device in place. It runs on a throwaway project, so whatever settle() changes there does
        // not reach the real one.
        model::Project trial = project;
        if (!engine::sidechain::settle(trial)) {
          placed->sidechain.reset();
          notes.push_back(device->name + " on " + label + ": key input dropped (it would feed back)");
        }
      }
      copies.push_back(Json{
          {"target", key}, {"target_name", label}, {"id", new_id}, {"name", device->name}, {"index", at}});
    }
    if (move) {
      // Runs before the erase, while the original is still in its chain.
      commands::capture_plugin_states(st);
      // The chain is fetched again rather than reusing the pointer from before the inserts, and
      // the original is erased by id, since the copies have other ids.
      auto chain = engine::chain_of_target(project, *source_key);
      if (!chain) return util::fail(chain.error());
      std::erase_if(**chain, [&](const model::Plugin& p) { return p.id == device->id; });
    }
    Json out{{"copies", std::move(copies)}, {"moved", move}};
    if (!notes.empty()) out["notes"] = std::move(notes);
    return out;
  });
}

}  // namespace

// Inserts the copy straight after its source and returns the new track's id. Fails if track_id
// names no track. It opens no edit itself, so the caller must already be inside one.
util::Result<std::string> duplicate(engine::EngineState& state, const std::string& track_id,
                                    const std::optional<std::string>& name, bool clips, bool automation) {
  const model::Track* source = state.project.track(track_id);
  if (source == nullptr) return util::fail("no track '" + track_id + "'");
  auto [copy, ids] = engine::track_copy(state, *source);
  if (automation) {
    // Takes the lanes and the mode together. Until repoint_lanes() has run, the lanes still name
    // the source's devices, so the two steps belong together.
    copy.automation = source->automation;
    repoint_lanes(copy.automation.lanes, ids);
  }
  if (clips) {
    copy.clips = copy_clips(source->clips);
  }
  // A blank name counts as none given. Any other is stored as it was passed, untrimmed and without
  // a check for duplicates; only the generated name is made unique.
  copy.name =
      name && !util::unicode_trim(*name).empty() ? *name : free_copy_name(state.project, source->name);
  auto& tracks = state.project.tracks;
  auto at =
      std::find_if(tracks.begin(), tracks.end(), [&](const model::Track& t) { return t.id == track_id; });
  if (at == tracks.end()) return util::fail("track vanished");
  // Saved before the track is moved from. The insert can also relocate the track list, so source
  // must not be used after it.
  std::string id = copy.id;
  tracks.insert(at + 1, std::move(copy));
  return id;
}

// Everything in the record is kept, bypass and key input included, except the id. The original is
// only read.
model::Plugin copy_plugin(const engine::EngineState& state, const model::Plugin& device) {
  model::Plugin copy = device;
  copy.id = model::new_id("fx");
  // A loaded hosted plugin hands its copy what it holds now, which may be newer than the record.
  if (device.kind == model::PluginKind::external) {
    // A plugin that is not loaded, or that returns no bytes, leaves the copy with the recorded
    // state.
    auto live = state.ext.find(device.id);
    if (live != state.ext.end() && live->second) {
      const std::vector<std::uint8_t> bytes = live->second->get_state();
      if (!bytes.empty()) copy.state = base64::encode(bytes);
    }
  }
  return copy;
}

// Does the same as copy_plugin() and notes old id to new id, which repoint_lanes() needs later.
model::Plugin copy_plugin_mapped(const engine::EngineState& state, engine::IdMap& ids,
                                 const model::Plugin& device) {
  model::Plugin copy = copy_plugin(state, device);
  ids.emplace(device.id, copy.id);
  return copy;
}

// Keeps the order of the inserts, and so the order of processing.
std::vector<model::Plugin> copy_chain(const engine::EngineState& state, engine::IdMap& ids,
                                      const std::vector<model::Plugin>& chain) {
  std::vector<model::Plugin> out;
  out.reserve(chain.size());
  for (const model::Plugin& p : chain) out.push_back(copy_plugin_mapped(state, ids, p));
  return out;
}

// Clip ids are renewed so that an id still names a single clip in the project; the rest of each
// clip is copied as it stands.
std::vector<model::Clip> copy_clips(const std::vector<model::Clip>& clips) {
  std::vector<model::Clip> out = clips;
  for (model::Clip& c : out) c.id = model::new_id("clip");
  return out;
}

// Returns the key the chain lookups use: "master" or a track id. The word in any case means the
// master channel, even if a track is called that; such a track has to be given by its id.
util::Result<std::string> resolve_target(const model::Project& project, std::string_view text) {
  if (text.size() == 6 && util::ascii_lower(text) == "master") return std::string("master");
  return commands::resolve_track(project, text);
}

// Expects a key from resolve_target(). One that matches no track is returned as it is, so a
// message still has something to show.
std::string target_label(const model::Project& project, std::string_view key) {
  if (key == "master") return "Master";
  if (const model::Track* t = project.track(key)) return t->name;
  return std::string(key);
}

namespace {

// The assistant's step lines of the commands below.
std::string track_duplicate_line(const commands::Json& args, const model::Project& project) {
  using step_text::arg_or_null, step_text::track_label;
  return "Duplicate track " + track_label(project, arg_or_null(args, "track"));
}

std::string fx_copy_line(const commands::Json& args, const model::Project& project) {
  using step_text::member, step_text::arg_or_null, step_text::track_label, step_text::device_label;
  const commands::Json* move = member(args, "move");
  const commands::Json* to = member(args, "to_target");
  // A list is described by the number of items given, before cmd_fx_copy merges repeats.
  const std::string destination = to != nullptr && to->is_array()
                                      ? std::to_string(to->size()) + " channels"
                                      : track_label(project, arg_or_null(args, "to_target"));
  return std::string(move != nullptr && *move == true ? "Move " : "Copy ") +
         device_label(project, args, "from_target", "plugin") + " to " + destination;
}

}  // namespace

::commands::CommandList command_list() {
  using ::commands::call;
  commands::CmdSpec dup;
  dup.name = "track_duplicate";
  dup.description =
      "Duplicate a track with everything on it, one undo step: instrument and inserts with all their "
      "settings (VST3/AU plugins keep their full state), bypass, order, key inputs (sidechains), sends, "
      "output routing, fader, pan, mute/solo, automation (lanes of the copied devices follow the copies) "
      "and, unless clips=false, its clips. The copy goes right after the source, is not record-armed and "
      "does not monitor. Returns the new track.";
  // The defaults named in these texts are set by the value_or calls in cmd_track_duplicate; change
  // both together.
  dup.schema = Json{
      {"type", "object"},
      {"properties",
       {{"track", ::commands::schema_prop("string", "Track id or name")},
        {"name", ::commands::schema_prop("string", "Name of the copy (default: \"<name> copy\")")},
        {"clips",
         ::commands::schema_prop(
             "boolean", "Copy the clips too (default true). false = an empty track set up like the source")},
        {"automation", ::commands::schema_prop("boolean", "Copy the automation lanes (default true)")}}},
      {"required", {"track"}},
      {"additionalProperties", false}};
  commands::CmdSpec copy;
  copy.name = "fx_copy";
  copy.description =
      "Copy an insert with all its settings onto another track, a bus, the master, or several at once, one "
      "undo step (\"put the same compressor on the backing vocals\", \"copy that reverb to the master\"). "
      "Built-ins carry every parameter, bypass and key input; VST3/AU plugins carry their full current "
      "state. to_target may be the same track (a second copy after the original). move=true takes it off the "
      "source in the same step (moving a device to another strip without losing its settings). A key input "
      "that would feed back or key a track from itself is dropped and reported.";
  // The schema cannot express that move=true takes a single, different target; cmd_fx_copy checks
  // that itself.
  copy.schema = Json{
      {"type", "object"},
      {"properties",
       {{"from_target", ::commands::schema_prop("string", "Track id/name or \"master\" the insert is on")},
        {"plugin", ::commands::schema_prop("string", "Insert id, type or name on from_target")},
        {"to_target",
         {{"anyOf", {{{"type", "string"}}, {{"type", "array"}, {"items", {{"type", "string"}}}}}},
          {"description", "Track id/name or \"master\", or an array of them"}}},
        {"index", ::commands::schema_prop("integer",
                                          "Position in each destination chain (default: the end; on the "
                                          "source's own chain, right after the original)")},
        {"move",
         ::commands::schema_prop(
             "boolean",
             "Remove the original (default false). Only to another target; use fx_move within a chain")}}},
      {"required", {"from_target", "plugin", "to_target"}},
      {"additionalProperties", false}};
  return {
      {.spec = std::move(dup), .handler = &call<&cmd_track_duplicate>, .describe = &track_duplicate_line},
      {.spec = std::move(copy), .handler = &call<&cmd_fx_copy>, .describe = &fx_copy_line},
  };
}

}  // namespace commands::track_clone
