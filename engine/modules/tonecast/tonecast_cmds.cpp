/*
 * Answers the commands that describe, edit, load, save and list Tonecast rigs, and builds the
 * table that registers them together with the capture commands. Handlers that need the device on a
 * track find it through with_tonecast, most of them taking a copy, and work out and check the
 * change on that copy. The write then happens in one commands::edit, which looks the device or
 * track up again because the project may have changed since the read. Loaded rigs go through
 * place_rig, which song landings use as well, so both follow the same rules for replacing a
 * device.
 */
#include "engine/modules/tonecast/tonecast_cmds.h"

#include <algorithm>
#include <filesystem>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/model/project.h"
#include "engine/modules/tonecast/tonecast_capture.h"
#include "engine/platform/regular_file.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace commands::tonecast {
namespace {

namespace tc = ::tonecast;
namespace chain = ::tonecast::chain;

// Larger files are no capture a person shares; reading them would only hold memory.
constexpr std::uintmax_t k_nam_file_limit = 67108864;

// A copy, so it stays usable after the read of the state has ended. An edit must not write to it:
// it uses the ids to find the live device again.
struct Found {
  std::string track_id;
  model::Plugin device;
};

std::string no_tonecast(const model::Track& track) {
  return "track '" + track.name + "' has no Tonecast (tonecast_capture or tonecast_load puts one there)";
}

// Runs `fn` on the "track" argument's track and its Tonecast under one short hold of the lock.
template <class Fn>
auto with_tonecast(engine::Engine& engine, const Json& args, Fn fn)
    -> util::Result<decltype(fn(std::string(), std::declval<const model::Track&>(),
                                std::declval<const model::Plugin&>()))> {
  const auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  const auto st = engine.read_state();
  const auto id = resolve_track(st->project, *ref);
  if (!id) return util::fail(id.error());
  const model::Track* track = st->project.track(*id);
  if (track == nullptr) return util::fail("track vanished");
  const model::Plugin* device = rig_device(*track);
  if (device == nullptr) return util::fail(no_tonecast(*track));
  // `st` is still held here and fn gets references into the project, so what it returns must own
  // its data; a pointer to the track or device would dangle. set_params and rig_command start
  // their edit after this has returned.
  return fn(*id, *track, *device);
}

// The track and a copy of its Tonecast.
util::Result<Found> track_rig(engine::Engine& engine, const Json& args) {
  return with_tonecast(engine, args,
                       [](const std::string& id, const model::Track&, const model::Plugin& device) {
                         return Found{id, device};
                       });
}

// Reports the stored knobs after an edit. A value that isn't finite becomes null, since JSON has
// no number for it, and a device without a stored "ab" counts as playing the rig.
Json param_reply(const model::Track& track, const model::Plugin& device) {
  Json edits = Json::object();
  for (const auto& [name, value] : device.params) edits[name] = util::finite_or_null(value);
  const auto ab = device.params.find("ab");
  return Json{{"ab", ab != device.params.end() && ab->second > 0.5 ? "target" : "rig"},
              {"edits", std::move(edits)},
              {"track", track.name}};
}

// tonecast_ab's edit: the rig or the captured target.
util::Result<dsp::ParamMap> ab_edits(const Json& args, const model::Plugin& device) {
  dsp::ParamMap out;
  const auto target = arg_bool(args, "target");
  if (!target) return util::fail("target: true or false");
  // Only switching to the target needs one; going back to the rig is accepted for a rig without a
  // target too.
  if (*target && !device_rig(device).target)
    return util::fail("this rig has no target section to play (it was loaded, not captured in this project)");
  // The switch is stored as an ordinary parameter, 1 or 0, and param_reply reads it back with a
  // threshold of 0.5.
  out["ab"] = *target ? 1.0 : 0.0;
  return out;
}

// tonecast_set's edits: the knobs given, the rest kept or reset.
util::Result<dsp::ParamMap> param_edits(const Json& args, const model::Plugin& device) {
  dsp::ParamMap out;
  const bool reset = arg_bool(args, "reset").value_or(false);
  // Going through the parameter table, not the arguments, means that names the table doesn't hold
  // are ignored. `out` receives just the knobs that change; the others keep their stored values
  // when it is merged.
  for (const dsp::ParamSpec& row : dsp::tables::tonecast_params) {
    // The A/B switch belongs to tonecast_ab, so neither a knob edit nor a reset changes it.
    if (row.name == "ab") continue;
    const auto stored = device.params.find(row.name);
    // The value a relative string such as "+2" starts from. With gain stored at 3 that gives 5;
    // with reset: true it counts from the table's default instead, so a reset and a move can go in
    // one call.
    const double reference = reset || stored == device.params.end() ? row.default_value : stored->second;
    const auto given = args.is_object() ? args.find(std::string(row.name)) : args.end();
    // A null counts as not given, so it keeps the stored value, or takes the default under reset.
    if (args.is_object() && given != args.end() && !given->is_null()) {
      const auto v = read_value(*given, row.name, reference);
      if (!v) return util::fail(v.error());
      out[std::string(row.name)] = *v;
    } else if (reset) {
      out[std::string(row.name)] = row.default_value;
    }
  }
  // Reached without reset when no known knob was given. A reset fills in the defaults and so
  // passes with no knob at all.
  if (out.empty())
    return util::fail(
        "nothing to set: give gain, bass, mid, treble, presence, tight, cab_blend, level_db or input_db");
  return out;
}

// Sets the parameters `Edits` reads from the arguments on the track's rig, as one edit.
template <util::Result<dsp::ParamMap> (*Edits)(const Json&, const model::Plugin&)>
CmdResult set_params(engine::Engine& engine, const Json& args) {
  // Taking the edit function as a template argument makes each instance a plain function with the
  // handler's signature, which is how command_list can register set_params<&param_edits> and
  // set_params<&ab_edits>.
  const auto found = track_rig(engine, args);
  if (!found) return util::fail(found.error());
  // Worked out on the copied device before the edit begins, so bad arguments are refused without
  // opening an edit.
  const auto changes = Edits(args, found->device);
  if (!changes) return util::fail(changes.error());
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    // The read has ended by now and the device may have been removed in between, so it is looked
    // up again by its id.
    model::Plugin* device = engine::plugin_by_id_mut(st.project, found->device.id);
    if (device == nullptr) return util::fail("device vanished");
    if (auto merged = dsp::merge_params("tonecast", device->params, *changes); !merged)
      return util::fail(merged.error());
    model::Track* track = st.project.track_mut(found->track_id);
    if (track == nullptr) return util::fail("track vanished");
    const model::Plugin* now = rig_device(*track);
    if (now == nullptr) return util::fail("device vanished");
    return param_reply(*track, *now);
  });
}

// Writes an edited rig into the device it came from, as one edit.
CmdResult edit_rig(engine::Engine& engine, const std::string& device_id, const std::string& track_id,
                   const tc::Rig& rig, Json reply) {
  // Replaces the stored rig and the name shown for the device. Its knobs, bypass and id are left
  // as they are, unlike in place_rig, which builds a new record. The reply comes from rig_edit and
  // just gains the track's current name here.
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Plugin* device = engine::plugin_by_id_mut(st.project, device_id);
    if (device == nullptr) return util::fail("device vanished");
    device->state = rig.to_state();
    device->name = "Tonecast: " + rig.name;
    const model::Track* track = st.project.track(track_id);
    if (track == nullptr) return util::fail("track vanished");
    reply["track"] = track->name;
    return reply;
  });
}

// Puts a rig on the track's first Tonecast (keeping only its id) or as the first insert.
CmdResult set_rig(engine::Engine& engine, const Json& args, const dsp::ParamMap& params, const tc::Rig& rig) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    // The track is resolved inside the edit, against the very state that is written. load_command
    // counts on this: it lets a failed lookup pass, and a bad track is reported here.
    const auto ref = req_str(args, "track");
    if (!ref) return util::fail(ref.error());
    const auto id = resolve_track(st.project, *ref);
    if (!id) return util::fail(id.error());
    return place_rig(st, *id, params, rig, false);
  });
}

// rig_edit changes a local rig parsed from the copied device and gives the reply. If it fails,
// that rig is dropped and the project has not been touched.
CmdResult rig_command(engine::Engine& engine, const Json& args) {
  const auto found = track_rig(engine, args);
  if (!found) return util::fail(found.error());
  tc::Rig rig = device_rig(found->device);
  auto reply = rig_edit(args, rig);
  if (!reply) return reply;
  return edit_rig(engine, found->device.id, found->track_id, rig, std::move(*reply));
}

CmdResult describe_command(engine::Engine& engine, const Json& args) {
  return with_tonecast(engine, args,
                       [](const std::string&, const model::Track& track, const model::Plugin& device) {
                         // Runs on the live track and device inside the read, so no copy of the
                         // device is made.
                         return describe(track, device);
                       });
}

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

std::string rig_lower(std::string_view s) { return util::unicode_lower(s); }

// A rig name that nothing matched (`name` as given), with the starting rigs in factory order
// and the user rigs in their listed order.
std::string no_rig_message(const std::vector<tc::Rig>& starting_rigs, const std::string& name) {
  // User rigs are listed from the presets on hand at the time of the failure, so the message can
  // name a rig saved a moment ago.
  std::vector<std::string> starting, user;
  for (const tc::Rig& r : starting_rigs) starting.push_back(r.name);
  for (const fx_presets::UserPreset& p : fx_presets::list("tonecast")) user.push_back(p.name);
  return "no rig '" + name + "'. Starting rigs: " + join_names(starting) + ". User rigs: " + join_names(user);
}

// What a load gives, whichever way the rig was found: the rig and the knob values that come with
// it. Starting rigs and .nam files bring no knob values; presets bring their own, and a cabinet
// switch brings those of the current device.
struct Loaded {
  tc::Rig rig;
  dsp::ParamMap params;
};

util::Result<Loaded> load_file(const std::string& path, const Json& args) {
  const util::Result<std::string> place = engine::command_path(path);
  if (!place) return util::fail(place.error());
  const std::filesystem::path full = std::filesystem::u8path(*place);
  // Directories, pipes and the like are refused before the size check and the read, neither of
  // which makes sense for them.
  if (util::Status readable = platform::regular_file(full); !readable.ok())
    return util::fail("can't read " + path + ": " + readable.error());
  std::error_code ec;
  // When file_size fails it returns the largest uintmax_t, which would pass for a huge file. The
  // check of `ec` keeps that from being reported as too big and leaves the failure to the read
  // below.
  if (std::filesystem::file_size(full, ec) > k_nam_file_limit && !ec)
    return util::fail("that file is far too big for a NAM capture");
  // The limit, 64 MiB, is handed to the read as well, since the file can grow after its size was
  // looked up.
  const util::Result<std::string> text = platform::read_regular_file(full, k_nam_file_limit);
  if (!text) return util::fail("can't read " + path + ": " + text.error());
  auto capture = ::tonecast::nam::Capture::parse(*text, path);
  if (!capture) return util::fail(capture.error());
  // A missing or unknown instrument word ends up as guitar without an error.
  const tc::Instrument instrument =
      tc::parse_instrument(arg_str(args, "instrument").value_or("guitar")).value_or(tc::Instrument::guitar);
  // `cab` is passed on as an optional, so from_nam can tell "not given" from false and choose by
  // the capture itself.
  return Loaded{tc::Rig::from_nam(std::move(*capture), instrument, arg_bool(args, "cab")), {}};
}

// Three ways in, tried in this order: cab alone, a file, a rig name. When both file and rig are
// given, the file wins. `device` is the track's current Tonecast, and just the first way needs it.
util::Result<Loaded> load(const Json& args, const std::optional<model::Plugin>& device) {
  // Trimmed first, so a file argument of nothing but spaces counts as not given.
  const std::string file(util::unicode_trim(arg_str(args, "file").value_or("")));
  const auto cab = arg_bool(args, "cab");
  // A null rig is one not given, so cab with "rig": null still switches the cabinet.
  const auto rig_arg =
      args.is_object() && args.contains("rig") && !args["rig"].is_null() ? &args["rig"] : nullptr;
  if (cab && file.empty() && rig_arg == nullptr) {
    if (!device) return util::fail("this track has no Tonecast");
    tc::Rig current = device_rig(*device);
    if (!current.nam)
      return util::fail(
          "cab alone switches the cabinet after a NAM capture; this Tonecast plays no NAM capture");
    // The rig is built again from the same capture with the other cabinet choice, which moves the
    // capture out of `current`. The name is then carried over from the old rig and the knobs from
    // the device.
    tc::Rig rig = tc::Rig::from_nam(std::move(*current.nam), current.instrument, cab);
    rig.name = current.name;
    return Loaded{std::move(rig), device->params};
  }
  if (!file.empty()) return load_file(file, args);
  if (rig_arg == nullptr || !rig_arg->is_string())
    return util::fail("give rig (a rig name) or file (a .nam capture)");
  const std::string& given = rig_arg->get_ref<const std::string&>();
  const std::string query = rig_lower(util::unicode_trim(given));
  // User rigs come first, so one saved under the name of a shipped rig hides it. If its stored
  // state doesn't parse, the search goes on among the shipped names.
  if (const auto preset = fx_presets::find("tonecast", given)) {
    if (auto rig = tc::Rig::parse(preset->state)) return Loaded{std::move(*rig), preset->params};
  }
  for (const chain::Preset& p : chain::presets()) {
    // Rig presets that ship need the whole name, compared in lower case. They come before the
    // starting rigs, whose second pass also takes part of a name.
    if (rig_lower(p.name) != query) continue;
    dsp::ParamMap params;
    for (const auto& [k, v] : p.amp) params[std::string(k)] = v;
    return Loaded{tc::Rig::preset(p), std::move(params)};
  }
  const std::vector<tc::Rig> starters = tc::factory();
  // Voicing words are written with underscores, so "High Gain" is lowered to "high gain" and
  // becomes "high_gain" for the comparison with a starting rig's voicing.
  std::string voicing = query;
  std::replace(voicing.begin(), voicing.end(), ' ', '_');
  // Full names get a pass of their own before partial ones. In a single pass, an earlier rig whose
  // name merely contains the query would win over a later one called exactly that.
  for (const tc::Rig& r : starters)
    if (rig_lower(r.name) == query) return Loaded{r, {}};
  // Takes the first rig in factory order that matches by part of its name or by its voicing, so
  // that order decides between several matches.
  for (const tc::Rig& r : starters)
    if (rig_lower(r.name).find(query) != std::string::npos || r.voicing == voicing) return Loaded{r, {}};
  return util::fail(no_rig_message(starters, given));
}

CmdResult load_command(engine::Engine& engine, const Json& args) {
  // A failed lookup is no error yet, because loading may be what puts the first Tonecast on the
  // track. load gets an empty device then and refuses just the cab-alone case.
  const auto found = track_rig(engine, args);
  std::optional<model::Plugin> device;
  if (found) device = found->device;
  const auto loaded = load(args, device);
  if (!loaded) return util::fail(loaded.error());
  return set_rig(engine, args, loaded->params, loaded->rig);
}

// The device's rig and knobs as the user rig named by the "name" argument.
CmdResult save(const Json& args, const model::Plugin& device) {
  const auto name = req_str(args, "name");
  if (!name) return util::fail(name.error());
  tc::Rig rig = device_rig(device);
  rig.name = std::string(util::unicode_trim(*name));
  // The target names an audio asset of this project, and a user rig is loaded into others. Both
  // target fields have to be cleared before to_state below writes the rig out.
  rig.target.reset();
  rig.target_rms = 0;
  fx_presets::UserPreset preset;
  preset.name = rig.name;
  preset.type = "tonecast";
  preset.category = std::string(tc::instrument_word(rig.instrument));
  if (rig.nam) {
    preset.about = "NAM capture (" + rig.nam->about() + ")";
  } else {
    preset.about = std::string(tc::Voicing::find(rig.instrument, rig.voicing).name) + " voicing";
    if (rig.report) preset.about += ", captured from " + rig.report->source;
  }
  preset.tags = {std::string(tc::instrument_word(rig.instrument)),
                 rig.nam ? std::string("nam") : rig.voicing};
  preset.params = device.params;
  // The A/B switch is dropped with the target: a saved rig has no section to play, so a stored 1
  // would point at nothing.
  preset.params.erase("ab");
  preset.state = rig.to_state();
  const auto written = fx_presets::save(preset);
  if (!written) return util::fail(written.error());
  // The path may hold bytes that aren't valid UTF-8, which the JSON library refuses to write out,
  // so it is mended for the reply.
  return Json{{"file", util::mended_utf8(written->string())}, {"saved", rig.name}};
}

CmdResult save_command(engine::Engine& engine, const Json& args) {
  const auto found = track_rig(engine, args);
  if (!found) return util::fail(found.error());
  return save(args, found->device);
}

Json starting_rig_json(const tc::Rig& r) {
  return Json{{"about", tc::Voicing::find(r.instrument, r.voicing).about},
              {"instrument", tc::instrument_word(r.instrument)},
              {"name", r.name},
              {"voicing", r.voicing}};
}

// A user rig: the preset's name and what its rig `r` (read from the preset's state) is.
Json user_rig_json(const fx_presets::UserPreset& p, const tc::Rig& r) {
  // captured tells whether the rig has a capture report. score is null both without a report and
  // for one marked as not scored, so a stored number that is no real score isn't shown as one. For
  // a NAM rig, voicing reads "nam" in place of the rig's own.
  return Json{{"captured", r.report.has_value()},
              {"instrument", tc::instrument_word(r.instrument)},
              {"nam", r.nam ? Json(r.nam->about()) : Json(nullptr)},
              {"name", p.name},
              {"score", r.report && r.report->scored ? util::finite_or_null(r.report->score) : Json(nullptr)},
              {"source", r.report ? Json(r.report->source) : Json(nullptr)},
              {"voicing", r.nam ? std::string("nam") : r.voicing}};
}

// A rig preset that ships, as the list shows it.
Json preset_json(const chain::Preset& p) {
  return Json{{"about", p.about},
              {"instrument", tc::instrument_word(p.instrument)},
              {"name", p.name},
              {"voicing", p.voicing}};
}

CmdResult rigs(const Json& args) {
  // A missing or unknown instrument word gives an empty optional, and `wanted` then lets both
  // instruments through.
  const std::optional<tc::Instrument> only = tc::parse_instrument(arg_str(args, "instrument").value_or(""));
  const auto wanted = [&only](tc::Instrument i) { return !only || *only == i; };
  Json starting = Json::array(), presets = Json::array(), user = Json::array();
  for (const tc::Rig& r : tc::factory())
    if (wanted(r.instrument)) starting.push_back(starting_rig_json(r));
  for (const fx_presets::UserPreset& p : fx_presets::list("tonecast")) {
    const auto r = tc::Rig::parse(p.state);
    // A preset whose state can't be read as a rig is left out, so one bad preset doesn't spoil the
    // whole list.
    if (!r || !wanted(r->instrument)) continue;
    user.push_back(user_rig_json(p, *r));
  }
  for (const chain::Preset& p : chain::presets()) {
    if (!wanted(p.instrument)) continue;
    presets.push_back(preset_json(p));
  }
  return Json{{"folder", util::mended_utf8(fx_presets::dir("tonecast").string())},
              {"rig_presets", std::move(presets)},
              {"starting_rigs", std::move(starting)},
              {"user_rigs", std::move(user)}};
}

}  // namespace

// Has to run inside an edit, on the state that edit owns. A track that already has a Tonecast gets
// its first one replaced where it stands; otherwise the device becomes the first insert. With
// keep_knobs false, the knobs come from `params`.
CmdResult place_rig(engine::EngineState& st, const std::string& track_id, const dsp::ParamMap& params,
                    const tc::Rig& rig, bool keep_knobs) {
  // The new record is complete before the track is touched, so a failure here or a missing track
  // leaves the chain as it was.
  auto made = engine::builtin_plugin(st, "tonecast", params);
  if (!made) return util::fail(made.error());
  model::Plugin record = std::move(made->record);
  record.state = rig.to_state();
  record.name = "Tonecast: " + rig.name;
  model::Track* track = st.project.track_mut(track_id);
  if (track == nullptr) return util::fail("track vanished");
  if (model::Plugin* old = rig_device(*track)) {
    // Keeping the old id means that whatever refers to the device by id still finds it after the
    // rig is replaced.
    record.id = old->id;
    // Set for the second landing of a capture. The player may have turned knobs or bypassed the
    // device while the amp was learned: a gain moved to 3 meanwhile stays at 3 under the learned
    // rig. This replaces what `params` put into the record.
    if (keep_knobs) {
      record.params = old->params;
      record.bypass = old->bypass;
    }
    *old = std::move(record);
  } else {
    track->chain.insert(track->chain.begin(), std::move(record));
  }
  // Looked up again because the record has been moved into the chain, so the description is of the
  // device as it now stands on the track.
  const model::Plugin* placed = rig_device(*track);
  if (placed == nullptr) return util::fail("device vanished");
  return describe(*track, *placed);
}

namespace {

using nlohmann::json;

constexpr std::string_view k_track =
    "Track id or name with (or to get) the Tonecast: the DI guitar or bass track.";
constexpr std::string_view k_gesture = "Drag id: consecutive calls with the same id are one undo step";
constexpr std::string_view k_rig_name = "Rig name";

json p(std::string_view type, std::string_view d) { return schema_prop(type, d); }

// choices({"guitar", "bass"}) gives {"type": "string", "enum": ["guitar", "bass"]}. The result is
// a plain JSON object, so a caller can add a description to it afterwards.
json choices(std::initializer_list<std::string_view> values) {
  json out = {{"type", "string"}, {"enum", json::array()}};
  for (std::string_view v : values) out["enum"].push_back(v);
  return out;
}

}  // namespace

// Pairs each schema with its handler. The property names are the very strings the handlers look up
// in their arguments, so a rename has to be made on both sides. The last argument of schema_object
// is true for tonecast_describe and tonecast_rigs, which just read.
CommandList command_list() {
  ::commands::CommandList out;
  json learn_choice = choices({"off", "quick", "refine"});
  learn_choice["description"] =
      "Learn the amp after the quick match: quick (default, about a minute), refine (several minutes), off";
  // Just track and instrument are required by the schema. That a clip or a file must be given is a
  // rule between two arguments, which capture_command checks itself, as it does the range.
  out.push_back(
      {.spec = schema_object(
           "tonecast_capture",
           "Match an amp-and-cabinet rig to a section of a song where a guitar or bass plays, and put it on "
           "a track as the Tonecast device (first insert; an Tonecast already there is replaced), one undo "
           "step when it lands. Source: clip (an audio clip on the timeline holding the song) with start/end "
           "in timeline seconds, or file (an audio file path) with start/end in seconds of the file; 3-20 s "
           "where the instrument is as exposed as possible (intro riff, break, solo) works best. This is a "
           "blind match (a finished song has no dry signal), not a clone: only amp and cabinet are modelled, "
           "never delay, reverb or modulation. di (an audio clip) or di_file (a path): the player's own DI "
           "of that part makes the fit much closer (it is fitted to their instrument and level); without it, "
           "built-in plucked-string signals stand in. When the DI is the very performance in the section "
           "(recorded together with the amp, or the DI track of the same take: recognised automatically, any "
           "offset up to half a second), learning compares the two directly (a true pair) and the learned "
           "amp gets much closer than any blind match. isolate: auto (default: built-in isolation: stereo "
           "position, drums taken off, frames where the instrument dominates), none (the section already is "
           "the instrument alone, e.g. a stem), model (a separation model; none ships, see tonecast_status). "
           "learn: after the quick match (a fitted amp-and-cabinet rig, a few seconds) Tonecast learns the "
           "amp. With no DI of the same take, a pretrained model reads the amp from the section itself in "
           "about a second: a small network and a cabinet decoded from the section's tone (no training, no "
           "DI needed); the learned amp is what plays, from clean to high gain (on real amps with a known "
           "answer it is the closer of the two); it carries no score (scored: false, with a closeness "
           "sentence saying how close such captures come: say that, never a number of your own); the reading "
           "also sets the quick match's gain (the report says which plays and why). With the DI of the same "
           "take (a true pair) a small network and a short cabinet are trained on the pair on top of the "
           "fit: quick (default, about a minute), refine (several minutes), and the better of the two on the "
           "held-out end of the section is kept. off = the quick match only. The quick match lands first and "
           "plays while the amp is learned; the result replaces it in the same undo step when nothing else "
           "was changed meanwhile. Blocks until the quick match has landed (a few seconds) unless wait: "
           "false; learning then goes on in the background and tonecast_status shows its progress and lands "
           "the result (wait_learn: true blocks until learning is over too). Returns the rig description "
           "with the match score (0-100), confidence and what limits it; say those to the user, and suggest "
           "a more exposed section or a DI when the result says so.",
           {{"track", p("string", k_track)},
            {"clip", p("string", "Audio clip id holding the song")},
            {"file", p("string", "Or: path to an audio file")},
            {"start", p("number", "Section start (timeline seconds for clip, file seconds for file)")},
            {"end", p("number", "Section end")},
            {"instrument", choices({"guitar", "bass"})},
            {"di", p("string", "Audio clip id with the player's own DI of the part (optional, best result)")},
            {"di_file", p("string", "Or: path to an audio file with the DI")},
            {"isolate", choices({"auto", "model", "none"})},
            {"name", p("string", "Name for the rig (default: from the source)")},
            {"wait", p("boolean", "Default true: return when the quick match is on the track")},
            {"learn", learn_choice},
            {"wait_learn", p("boolean", "Also block until learning has finished and landed (default false)")},
            {"learn_steps",
             p("integer",
               "A fixed number of training steps in place of the time budget (the same result every run)")}},
           {"track", "instrument"}, false),
       .handler = &call<&capture_command>});
  // Takes no arguments, yet is not marked as a plain read: status_command may put a ready result
  // on the track.
  out.push_back({.spec = schema_object(
                     "tonecast_status",
                     "State of the Tonecast capture job: stage (reading the section, isolating the "
                     "instrument, quick match, learning the amp, done), progress 0-1, score (the best match "
                     "score so far, 0-100: it rises while the amp is learned), learn (off / quick / refine), "
                     "or the finished result / error; and of the optional separation model. A quick match "
                     "that is ready, and a finished capture, land on their track here if they have not yet.",
                     json::object(), {}, false),
                 .handler = &call<&status_command>});
  out.push_back({.spec = schema_object("tonecast_cancel",
                                       "Stop the running Tonecast capture; nothing changes in the project.",
                                       json::object(), {}, false),
                 .handler = &call<&cancel_command>});
  out.push_back(
      {.spec = schema_object(
           "tonecast_describe",
           "Describe the Tonecast on a track: the rig (name, instrument, voicing: clean / edge / crunch / "
           "high_gain / fuzz, bass: clean / grit / driven; fitted gain, tightness, mid push, sag), the "
           "captured cabinet response, the current edits, whether a learned amp plays on top of the fit "
           "(engine: learned / parametric, the network, its memory in ms, stored size, and at device rates "
           "other than 48 kHz the latency of the resampler it runs through), and the capture report: match "
           "score 0-100 for what plays plus score_parametric and score_learned (how close the captured tone "
           "is, on the signals it was fitted with; a learned amp read without a DI has scored: false, score "
           "0 and a closeness sentence instead), confidence 0-1 (how much of the analysed section was the "
           "instrument), envelope / dynamics / density distances, how it was isolated, what it was fitted "
           "with, and the limits in plain words. Read this before telling the user how close the match is.",
           {{"track", p("string", k_track)}}, {"track"}, true),
       .handler = &call<&describe_command>});
  // The knobs carry no type because each takes a number or a string such as "+2". Their names must
  // match the rows of tonecast_params, since param_edits looks each row up by name.
  out.push_back(
      {.spec = schema_object(
           "tonecast_set",
           "Edit the Tonecast on a track, one undo step. All are offsets on the captured tone: gain (dB, "
           "-24..24: \"more gain / dirtier\" = +4-8, \"cleaner\" = -6-12), bass, mid, treble, presence (dB, "
           "-12..12: \"brighter\" = treble/presence +2-4, \"less fizz\" = presence -3, \"scooped\" = mid -4, "
           "\"fatter\" = bass +3), tight (-1..1: \"tighter low end / less flub\" = +0.4, \"looser, fuller\" "
           "= -0.4), cab_blend (0-1, 1 = the captured cabinet), level_db (output), input_db (trim for a DI "
           "that is quieter or hotter than the rig expects: too clean compared with the target usually means "
           "the DI is quiet, raise it). Numbers set; strings \"+2\" / \"-3\" move. reset: true goes back to "
           "the tone as captured first.",
           {{"track", p("string", k_track)},
            {"gain", {{"description", "dB offset"}}},
            {"bass", json::object()},
            {"mid", json::object()},
            {"treble", json::object()},
            {"presence", json::object()},
            {"tight", json::object()},
            {"cab_blend", json::object()},
            {"level_db", json::object()},
            {"input_db", json::object()},
            {"reset", p("boolean", "Back to the captured tone before applying")},
            {"gesture", p("string", k_gesture)}},
           {"track"}, false),
       .handler = &call<&set_params<&param_edits>>});
  // Shares set_params with tonecast_set, so switching the target on or off is written through
  // commands::edit like a knob.
  out.push_back(
      {.spec = schema_object(
           "tonecast_ab",
           "A/B on the Tonecast: target true plays the section the rig was captured from in place of the "
           "track's signal, at the rig's loudness; false goes back to the instrument through the rig. Only "
           "for rigs captured in this project (a loaded rig has no target audio). Not an undo step worth "
           "keeping: it is a monitoring switch.",
           {{"track", p("string", k_track)}, {"target", p("boolean", "true = hear the target section")}},
           {"track", "target"}, false),
       .handler = &call<&set_params<&ab_edits>>});
  // instrument is optional and narrows all three lists in the reply; rigs lists both instruments
  // without it.
  out.push_back({.spec = schema_object(
                     "tonecast_rigs",
                     "List rigs Tonecast can load: starting rigs that ship (generic cabinets: clean, edge, "
                     "crunch, high gain, fuzz; bass clean, grit, driven) and the user's saved rigs (captured "
                     "tones, usable in any project) with instrument, voicing and match score.",
                     {{"instrument", choices({"guitar", "bass"})}}, {}, true),
                 .handler = &call<&rigs>});
  out.push_back({.spec = schema_object("tonecast_save",
                                       "Save the Tonecast on a track, with its current edits, as a named "
                                       "user rig for any project. Saving under an existing name replaces it.",
                                       {{"track", p("string", k_track)}, {"name", p("string", k_rig_name)}},
                                       {"track", "name"}, false),
                 .handler = &call<&save_command>});
  json cab_choice =
      p("boolean", "For a .nam file: add a cabinet after it (default: when the capture has none)");
  json instrument_choice = choices({"guitar", "bass"});
  instrument_choice["description"] = "For a .nam file: which cabinet and ranges to use (default guitar)";
  // Just the track is required, since rig, file or cab alone can each be enough. load decides
  // which one applies and refuses a call with none of them.
  out.push_back(
      {.spec = schema_object(
           "tonecast_load",
           "Load a rig into the Tonecast on a track, adding the device as the first insert if the track has "
           "none; one undo step. rig: a user rig or a starting rig by name (tonecast_rigs). Or file: a NAM "
           "capture (.nam, Neural Amp Modeler: amp, pedal or full-rig captures people share by the thousand, "
           "e.g. on TONE3000); it plays in place of Tonecast's gain stages, and gain (drive into the "
           "capture), tight, bass/mid/treble/presence, cab_blend and level work around it. cab: true puts "
           "Tonecast's generic cabinet after the capture (for an amp-only or preamp capture), false leaves "
           "it out (the capture already has its cabinet); default from the capture's own metadata (no "
           "cabinet in it = add one). The output level is set so it sits with other rigs. With only cab (no "
           "rig, no file) it switches the cabinet after the NAM capture already on the track, keeping the "
           "knob settings.",
           {{"track", p("string", k_track)},
            {"rig", p("string", k_rig_name)},
            {"file", p("string", "Or: path to a .nam capture file")},
            {"instrument", instrument_choice},
            {"cab", cab_choice}},
           {"track"}, false),
       .handler = &call<&load_command>});
  // Which arguments matter depends on op, which the schema doesn't express: everything but track
  // and op is optional here, and the arguments go to rig_edit as they came.
  out.push_back(
      {.spec = schema_object(
           "tonecast_rig",
           "Build the rig around the Tonecast amp, one undo step: pedals ahead of the amp, the cabinet and "
           "microphone, rack effects after it (the whole rig is saved with tonecast_save). op add: kind "
           "(pedals: overdrive, fuzz, squeeze (compressor), gate, chorus, phaser, flanger, tremolo; rack: "
           "echo (delay), hall (reverb), graphic_eq), optional at (position in its zone, 0 = first) and "
           "values ({knob: value}); pedals always sit before the amp and rack effects after the cabinet. op "
           "set: slot (id from tonecast_describe's chain) with on (bypass switch) and/or values. op remove: "
           "slot. op move: slot, to (new position in its zone). op clear: every pedal and rack effect out. "
           "op cab: cab (1x12_open, 2x12_open, 4x12_closed, 4x10_bass, 8x10_bass, or own = the rig's own "
           "cabinet: the captured one, or the generic one), mic (dynamic, ribbon, condenser), mic_pos (0 = "
           "on the speaker's centre: bright, 1 = at its edge: darker), mic_dist (cm from the cloth, 1-30: "
           "closer = more low end). op amp: amp (a starting voicing: clean, edge, crunch, high_gain, fuzz; "
           "bass: clean, grit, driven; or a saved rig by name, whose captured amp and cabinet come with it) "
           "and optional instrument; the pedals, rack and cabinet choice stay. Knobs per kind: overdrive "
           "drive 0-10, tone 0-10, level dB; fuzz fuzz, tone, level; squeeze sustain 0-10, attack ms, level "
           "dB; gate threshold dB, release ms; chorus rate Hz, depth %, mix %; phaser and flanger rate, "
           "depth, feedback %; tremolo rate, depth; echo time ms, feedback %, mix %; hall size %, decay s, "
           "mix %; graphic_eq low, mid, high dB. Whole rigs that ship (Clean sparkle, Blues crunch, Classic "
           "rock, Modern high gain, Ambient swells, Fuzz wall, Bass grit, Bass clean) load with "
           "tonecast_load.",
           {{"track", p("string", k_track)},
            {"op", choices({"add", "set", "remove", "move", "clear", "cab", "amp"})},
            {"kind", p("string", "op add: the pedal or rack effect")},
            {"slot", p("integer", "op set / remove / move: the slot id")},
            {"at", p("integer", "op add: position in its zone (default last)")},
            {"to", p("integer", "op move: new position in its zone")},
            {"on", p("boolean", "op set: false = bypassed")},
            {"values", p("object", "op add / set: knob values by knob name")},
            {"cab", p("string", "op cab: cabinet model or own")},
            {"mic", choices({"dynamic", "ribbon", "condenser"})},
            {"mic_pos", p("number", "op cab: 0 centre .. 1 edge")},
            {"mic_dist", p("number", "op cab: cm from the cloth, 1-30")},
            {"amp", p("string", "op amp: voicing or saved rig name")},
            {"instrument", choices({"guitar", "bass"})},
            {"gesture", p("string", k_gesture)}},
           {"track", "op"}, false),
       .handler = &call<&rig_command>});
  return out;
}

}  // namespace commands::tonecast
