/*
 * Turns JSON arguments into changes to, or readings of, the Tide device in a track's instrument
 * slot, and builds the table that ties command names to handlers. A device's sound lives in two
 * places that have to agree: the params map and the encoded state text, which holds the preset
 * name and the user tables. Changes are made to a copy of the device inside edit() and reach the
 * track only after the last step has succeeded. Readings work on the state returned by
 * read_state(). The small lookup helpers at the top also serve the wavetable commands.
 */
#include "engine/modules/tide/tide_cmds.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/tide/baked.h"
#include "engine/dsp/tide/catalogues.h"
#include "engine/dsp/tide/describe.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_edit.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/words.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/modules/tide/tide_common.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"

namespace commands::tide {

namespace t = dsp::tide;

// Kind and type are both compared, so a plugin of another kind that happens to carry the type
// "tide" does not count. An empty slot gives false before anything is dereferenced.
bool as_tide(const std::optional<model::Plugin>& device) {
  return device && device->kind == model::PluginKind::builtin && device->type == "tide";
}

// The pointer leads into the track's own optional, so it is good only until that instrument is
// replaced or the state holding the track goes away.
const model::Plugin* track_tide(const model::Track& track) {
  return as_tide(track.instrument) ? &*track.instrument : nullptr;
}

// The name records where the sound began. Later edits of params or mods alone leave it in place,
// so a name here does not mean the sound still equals that preset.
std::optional<std::string> state_preset(const model::Plugin& device) {
  return t::patch::State::parse(device.state ? std::optional<std::string_view>(*device.state) : std::nullopt)
      .preset;
}

// Resolves the reference to an id first and then the id to a track, passing each error on
// unchanged. The returned pointer leads into `st` and must not be kept beyond the read or edit
// that supplied it.
util::Result<const model::Track*> find_track(const engine::EngineState& st, const Json& args) {
  const auto ref = req_str(args, "track");
  if (!ref.ok()) return util::fail(ref.error());
  const auto id = resolve_track(st.project, *ref);
  if (!id.ok()) return util::fail(id.error());
  const model::Track* track = st.project.track(*id);
  if (!track) return util::fail("track vanished");
  return track;
}

// std::as_const selects the const overload above; without it this function would call itself
// without end. The cast then only takes back the const added here, since the caller's state is
// mutable.
util::Result<model::Track*> find_track(engine::EngineState& st, const Json& args) {
  auto found = find_track(std::as_const(st), args);
  if (!found.ok()) return util::fail(found.error());
  return const_cast<model::Track*>(found.value());
}

std::string no_tide(const model::Track& track) {
  return "track '" + track.name + "' has no Tide synth; synth_patch puts one there";
}

namespace {

// Puts together the two halves of the device: the params map and the preset name kept in the state
// text. Both must be up to date before this is called.
Json describe(const model::Plugin& device) { return t::patch::describe(device.params, state_preset(device)); }

// Programs `device` from the arguments: a user preset (by name, when no category is given)
// or a factory preset with its baked tables, then params, mods and the effect order.
CmdResult patch_device(const Json& args, model::Plugin& device) {
  std::optional<fx_presets::UserPreset> user;
  // User presets are looked up first, so one that shares its name with a factory preset wins. With
  // a category the name is a search inside the factory presets, and this lookup is skipped.
  if (const auto name = arg_str(args, "preset"); name && !args.contains("category"))
    user = fx_presets::find("tide", *name);
  // A copy, because the preset name may be removed from it below while the caller's arguments stay
  // as they were.
  Json program = args;
  // Starts from the device's present state, so an edit that loads no preset keeps the stored user
  // tables and the preset name.
  t::patch::State state =
      t::patch::State::parse(device.state ? std::optional<std::string_view>(*device.state) : std::nullopt);
  if (user && args.is_object()) {
    // The name has been dealt with here, so it must not reach apply(), which handles factory
    // presets. The params, mods and effect order left in the program are still applied on top of
    // the user preset.
    program.erase("preset");
    // Cleared before the merge, or a parameter the preset does not mention would keep its value
    // from the previous sound.
    device.params.clear();
    if (auto m = t::merge(device.params, user->params); !m.ok()) return util::fail(m.error());
    // The tables come from the preset's own state, because its table parameters refer to slots by
    // number and would otherwise play whatever the device held there before.
    state.user =
        t::patch::State::parse(user->state ? std::optional<std::string_view>(*user->state) : std::nullopt)
            .user;
    state.preset = user->name;
  }
  // Three outcomes: an error, a pointer to the factory preset that was loaded, or null when the
  // program held no factory preset. Only the middle case touches the name and tables below.
  const auto loaded = t::patch::apply(device.params, program);
  if (!loaded.ok()) return util::fail(loaded.error());
  if (const auto* preset = loaded.value()) {
    state.preset = preset->name;
    if (!preset->tables.empty()) {
      // Has to come before the indexed writes in the loop, which rely on the slots being there.
      state.three_slots();
      // Table k goes into slot k. A preset with one table writes slot 0 only and leaves slots 1
      // and 2 as they were; tables beyond the last slot are ignored.
      for (std::size_t k = 0; k < preset->tables.size() && k < t::patch::kUserSlots; ++k) {
        auto table = t::presets::baked_table(preset->tables[k]);
        // By now params have already been changed. That does not reach the project, because the
        // device is the caller's working copy and is dropped on error.
        if (!table)
          return util::fail("preset '" + preset->name + "' is missing its table '" + preset->tables[k] + "'");
        state.user[k] = std::move(*table);
      }
    }
  } else if (const auto init = arg_bool(args, "init"); init && *init) {
    // Reached only when no factory preset was loaded. Starting from init cuts the tie to the
    // former preset, so its name goes; the user tables in the state stay.
    state.preset.reset();
  }
  // Encoded once, after the last change to `state`. Until this line the device still carries its
  // old text, and describe() reads the name back from the new one.
  device.state = state.encode();
  return describe(device);
}

// Checks the track, gets a device (a copy of the present Tide or a new one), programs it, and only
// then writes it into the track.
CmdResult synth_patch(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto track = find_track(st, args);
    if (!track.ok()) return util::fail(track.error());
    model::Track& tr = *track.value();
    if (tr.kind != model::TrackKind::instrument)
      return util::fail("'" + tr.name +
                        "' is not an instrument track; add one with track_add kind=instrument");
    std::optional<std::string> replaced;
    model::Plugin device;
    // An existing Tide is copied with its id, so the plugin id stays the same across patches and
    // settings the arguments do not touch carry over.
    if (as_tide(tr.instrument)) {
      device = *tr.instrument;
    } else {
      // The old instrument's name is noted here because the slot is overwritten at the end. A
      // track with an empty slot has nothing to report, and "replaced" is then left out of the
      // result.
      if (tr.instrument) replaced = tr.instrument->name;
      auto made = engine::builtin_plugin(st, "tide");
      if (!made.ok()) return util::fail(made.error());
      device = std::move(made.value().record);
    }
    // A failure returns before the assignment below, so a bad parameter or a missing table leaves
    // the track with the instrument it had.
    auto result = patch_device(args, device);
    if (!result.ok()) return result;
    // The id must be read here, before the device is moved into the track.
    result.value()["plugin"] = device.id;
    if (replaced) result.value()["replaced"] = *replaced;
    tr.instrument = std::move(device);
    return result;
  });
}

// `st` is held until the end because the track and device pointers lead into it; the result is
// built as separate JSON before it is released.
CmdResult synth_describe(engine::Engine& engine, const Json& args) {
  const auto st = engine.read_state();
  auto track = find_track(*st, args);
  if (!track.ok()) return util::fail(track.error());
  const model::Track& tr = *track.value();
  const model::Plugin* tide = track_tide(tr);
  if (tide == nullptr) return util::fail(no_tide(tr));
  Json result = describe(*tide);
  result["plugin"] = tide->id;
  return result;
}

// Merges two sources into one listing: the user presets kept for the type "tide" and the factory
// presets. Both are narrowed by the same category and query.
CmdResult synth_presets(const Json& args) {
  const auto category = arg_str(args, "category");
  const bool user_only = category && util::ascii_lower(*category) == "user";
  // "user" is not a category of its own but selects the source, in either case of letters. The
  // filter is dropped for it, or only user presets saved under a category called "user" would be
  // found.
  const std::optional<std::string> filter = user_only ? std::nullopt : category;
  const auto query = arg_str(args, "query");
  const std::vector<std::string> words = dsp::lowercase_words(query.value_or(""));
  Json users = Json::array();
  for (const auto& p : fx_presets::list("tide")) {
    if (filter && util::ascii_lower(p.category) != util::ascii_lower(*filter)) continue;
    if (preset_matches(p, words)) users.push_back(preset_json(p));
  }
  // The same shape as the factory listing, so the lines that add the user presets work whether or
  // not that listing was made.
  Json base = Json{{"count", 0}, {"presets", Json::object()}};
  if (!user_only) {
    // An error from the factory listing ends the command, even if user presets have already
    // matched.
    auto listed = t::patch::presets_json(filter, query);
    if (!listed.ok()) return util::fail(listed.error());
    base = std::move(listed.value());
  }
  // Anything but an unsigned number counts as 0. The literal 0 set above is stored as a signed
  // integer and takes that path too, with the same outcome. With 12 factory and 3 user presets the
  // reported count is 15.
  const std::uint64_t count = base["count"].is_number_unsigned() ? base["count"].get<std::uint64_t>() : 0;
  base["count"] = count + users.size();
  // The size was added to the count one line earlier because this move empties the list. Without a
  // match the "user" key is left out rather than set to an empty array.
  if (!users.empty()) base["presets"]["user"] = std::move(users);
  return base;
}

CmdResult synth_tables(const Json& args) { return t::patch::tables_json(arg_str(args, "query")); }

}  // namespace

namespace {

// Both save commands share preset_save. The flag tells it which argument form to expect: this one
// names a track, while the fx form names a target and a plugin.
CmdResult synth_preset_save(engine::Engine& engine, const Json& args) {
  return preset_save(engine, args, true);
}

CmdResult fx_preset_save(engine::Engine& engine, const Json& args) {
  return preset_save(engine, args, false);
}

// A preset loaded counts with its category; a patch without one is not counted.
std::optional<analytics::Feature> synth_patch_use(const Json& args) {
  // Only the explicit name is looked at. A request with just a category loads a preset as well,
  // yet returns nothing here and so is not counted.
  const auto preset = arg_str(args, "preset");
  if (!preset) return std::nullopt;
  return analytics::Feature{analytics::FeatureKind::TidePresetLoaded, usage::tide_preset_category(*preset)};
}

}  // namespace

namespace {

using nlohmann::json;

json str(std::string_view d) { return schema_prop("string", d); }
json integer(std::string_view d) { return schema_prop("integer", d); }
json boolean(std::string_view d) { return schema_prop("boolean", d); }
// The description key is left out altogether when no text is given, as for the tags of
// synth_preset_save.
json string_array(std::optional<std::string_view> d) {
  json j = {{"type", "array"}, {"items", {{"type", "string"}}}};
  if (d) j["description"] = *d;
  return j;
}

constexpr std::string_view kTrack = "Instrument track id or name.";
constexpr std::string_view kTarget = "A track id or name, or \"master\".";

}  // namespace

// The order of the push_back calls is the catalogue order, so a new command must be placed with
// care. The last argument of schema_object is true for the four commands that only read:
// synth_describe, synth_presets, fx_presets and synth_tables. call<> wraps handlers of both forms,
// with and without an engine.
CommandList command_list() {
  ::commands::CommandList out;
  // Built apart from the synth_patch entry to keep the nesting readable. "via" is the one property
  // not required, since a row works without a second source.
  json mod_items = {
      {"type", "object"},
      {"properties",
       {{"from",
         str("env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4")},
        {"to", str("Destination parameter, e.g. filter1_cutoff, osc1_pos, fine, fx_reverb_mix")},
        {"amount", schema_prop("number",
                               "-1 to 1. 1 moves the destination across its whole range (cutoff: 10 octaves; "
                               "fine: 200 cents; pitch: 48 st)")},
        {"via", str("Optional second source that scales the depth, e.g. modwheel")}}},
      {"required", {"from", "to", "amount"}}};
  json mods = {{"type", "array"},
               {"description",
                "Modulation rows. Same from+to as an existing row changes its amount; amount 0 removes it."},
               {"items", std::move(mod_items)}};
  // The only entry with a feature callback for usage counting. Its list of categories is repeated
  // in synth_presets, so a new category has to be added to both texts.
  out.push_back(
      {.spec = schema_object(
           "synth_patch",
           "Program the Tide synth on an instrument track in one undoable step: load a factory preset and/or "
           "apply your own settings on top. If the track has another instrument, Tide replaces it. Order: "
           "preset (or category, or init) replaces the whole sound, then params, mods and fx_order are "
           "applied over it. Returns a description of the resulting sound. Typical: {track, preset: \"Wide "
           "Supersaw\"}, then {track, params: {filter1_cutoff: 900, osc1_detune: 0.3}, mods: [{from: "
           "\"lfo1\", to: \"filter1_cutoff\", amount: 0.3}]}.",
           {{"track", str(kTrack)},
            {"preset", str("Factory preset name (synth_presets lists them). With category, a search inside "
                           "that category.")},
            {"category", str("bass, lead, supersaw, pluck, keys, pad, strings, brass, bell, arp, fx, drums, "
                             "vocal, texture, huge, funk, house, electro, dubstep, dnb, drone, edm. Alone it "
                             "loads that category's standard patch.")},
            {"init", boolean("Start from the init patch (one plain oscillator, no filter, no effects)")},
            {"params",
             schema_prop("object",
                         "Any Tide parameters: numbers in real units, choices by name. e.g. { "
                         "\"osc1_table\": \"Saw\", \"osc1_unison\": 7, \"filter1_on\": 1, \"filter1_type\": "
                         "\"lp24\", \"filter1_cutoff\": 1200, \"env1_release_ms\": 400, \"fx_reverb_on\": 1, "
                         "\"fx_reverb_mix\": 0.25 }")},
            {"mods", std::move(mods)},
            {"mods_replace", boolean("Clear every modulation row before applying mods")},
            {"fx_order",
             string_array("Effects order, first to last: dist, filter, chorus, phaser, flanger, eq, comp, "
                          "delay, reverb. Units left out keep their relative order after these.")}},
           {"track"}, false),
       .handler = &call<&synth_patch>,
       .feature = &synth_patch_use});
  out.push_back({.spec = schema_object(
                     "synth_describe",
                     "Describe the Tide patch on a track in a few lines: each oscillator, the filters, "
                     "envelopes and LFOs in use, every modulation row with its depth in real units, macros, "
                     "and the effects in order. Read this before changing a sound.",
                     {{"track", str(kTrack)}}, {"track"}, true),
                 .handler = &call<&synth_describe>});
  // Nothing is required: without arguments the whole listing comes back. The handler also
  // understands the category "user", which limits the list to saved presets.
  out.push_back(
      {.spec = schema_object(
           "synth_presets",
           "List Tide's factory presets by category with a one-line description and tags. Filter with "
           "category and/or query words (e.g. query \"dark wide\").",
           {{"category", str("bass, lead, supersaw, pluck, keys, pad, strings, brass, bell, arp, fx, drums, "
                             "vocal, texture, huge, funk, house, electro, dubstep, dnb, drone, edm")},
            {"query", str("Words to match in names, tags and descriptions")}},
           {}, true),
       .handler = &call<&synth_presets>});
  // Only the track is required, because generator, partials and clip are alternatives that a plain
  // list of required names cannot express. The handler looks for a clip first.
  out.push_back(
      {.spec = schema_object(
           "synth_wavetable_make",
           "Make a custom wavetable for the Tide synth on a track and (by default) put it on an oscillator. "
           "Three ways: a generator with params a-f (synth_tables lists the generators and what a-f mean), "
           "e.g. {generator: \"vocal\", params: {a: 3, b: 90, c: 14}}; partials: one list of harmonic "
           "amplitudes [1, 0.5, 0.33 ...] for a single wave, or several lists that are morphed across the "
           "table; or clip: an audio clip of one sung or played note, which is cut into pitch periods and "
           "resynthesised (\"make a wavetable from this vocal note\"). The table is band-limited and "
           "level-normalised like the factory ones and is saved with the project in one of three user slots.",
           {{"track", str(kTrack)},
            {"name", str("Name for the table")},
            {"generator", str("additive, fm, vocal, sync, fold, pd, morph, comb, crush, walk, chip, metal, "
                              "organ, band, growl")},
            {"params", schema_prop("object", "Generator numbers a to f")},
            {"partials",
             schema_prop(
                 "array",
                 "Harmonic amplitudes from the fundamental up, or a list of such lists (one per key frame)")},
            {"clip", str("Audio clip id to resynthesise")},
            {"frames", integer("Frames in the table, 1-32 (default 32)")},
            {"slot", integer("User slot 1-3 (default: first empty, else 1)")},
            {"osc", integer("Oscillator 1-3 to put it on (default 1); 0 = just store it")}},
           {"track"}, false),
       .handler = &call<&synth_wavetable_make>});
  // The defaults quoted for note, seconds, frames and osc are set again as value_or() calls in the
  // handler; a change to one has to be made in both.
  out.push_back(
      {.spec = schema_object(
           "synth_resample",
           "Resample the Tide patch on a track: hold one note through the whole patch (oscillators, filters, "
           "effects), record it and turn the recording into a wavetable on an oscillator, so it can be "
           "distorted and filtered again and resampled again. Heavy basses (growls, tear-out, metallic) are "
           "built this way in two or three rounds. Frames are taken across the held note, so movement in the "
           "patch (a wobble, an LFO on the table) becomes the new table's position sweep: put an LFO or "
           "envelope on oscN_pos to play it back. Detuned unison, the sub and the time-based effects "
           "(chorus, phaser, flanger, delay, reverb, shimmer, dimension, gate, tape, pump) cannot live in a "
           "single wave: they are left out of the recording and stay running on the new patch. clean "
           "(default false) switches off what the recording already holds (other oscillators, noise, "
           "filters, distortion, eq, compression, shifter, resonator, wah) so the new patch starts out "
           "sounding like the recording; leave it false to run the same processing again on top. Saved with "
           "the project in a user slot.",
           {{"track", str(kTrack)},
            {"name", str("Name for the table (default \"Resample N\")")},
            {"note", integer("MIDI note held while recording (default 36 = C2)")},
            {"seconds",
             schema_prop("number",
                         "How long the note is held, 0.25-8 (default 2): longer catches slower movement")},
            {"frames", integer("Frames in the table, 1-32 (default 32)")},
            {"osc", integer("Oscillator 1-3 to put it on (default 1)")},
            {"slot",
             integer(
                 "User slot 1-3 (default: the one that oscillator already plays, else the first empty one)")},
            {"clean", boolean("Switch off what the recording already holds (default false)")}},
           {"track"}, false),
       .handler = &call<&synth_resample>});
  // Marked Files::outside, like the other three commands that change the store of user presets,
  // because that store is shared by all projects.
  out.push_back({.spec = schema_object("synth_preset_save",
                                       "Save the Tide patch on a track as a user preset, available in every "
                                       "project (synth_presets lists it under \"user\", synth_patch loads it "
                                       "by name). Saving under an existing user name replaces it.",
                                       {{"track", str(kTrack)},
                                        {"name", str("Preset name")},
                                        {"category", str("What kind of sound, e.g. bass, lead, pad")},
                                        {"about", str("One line on what it is for")},
                                        {"tags", string_array(std::nullopt)}},
                                       {"track", "name"}, false),
                 .handler = &call<&synth_preset_save>,
                 .files = Files::outside});
  out.push_back({.spec = schema_object("fx_preset_save",
                                       "Save a built-in device's current settings as a user preset for that "
                                       "device type, available in every project (\"save this compressor "
                                       "setting\"). Works for every built-in effect and instrument.",
                                       {{"target", str(kTarget)},
                                        {"plugin", str("Plugin id, type or name")},
                                        {"name", str("Preset name")},
                                        {"about", str("One line on what it is for")}},
                                       {"target", "plugin", "name"}, false),
                 .handler = &call<&fx_preset_save>,
                 .files = Files::outside});
  out.push_back(
      {.spec = schema_object("fx_presets", "List user presets of built-in devices, by device type.",
                             {{"type", str("Device type, e.g. compressor, eq, pump, tide. Omit for all.")}},
                             {}, true),
       .handler = &call<&fx_presets_list>});
  // Not marked Files::outside: the preset is only read, and what changes is a device inside the
  // project.
  out.push_back(
      {.spec = schema_object("fx_preset_load",
                             "Load a user preset into a built-in device of the same type (one undo step).",
                             {{"target", str(kTarget)},
                              {"plugin", str("Plugin id, type or name")},
                              {"name", str("Preset name")}},
                             {"target", "plugin", "name"}, false),
       .handler = &call<&fx_preset_load>});
  out.push_back(
      {.spec = schema_object("fx_preset_rename", "Rename a user preset.",
                             {{"type", str("Device type")}, {"name", str("")}, {"to", str("New name")}},
                             {"type", "name", "to"}, false),
       .handler = &call<&fx_preset_rename>,
       .files = Files::outside});
  // "confirm" is not among the required names, so a call without it still fits the schema and the
  // decision is left to the handler.
  out.push_back({.spec = schema_object(
                     "fx_preset_delete", "Move a user preset to the Trash. Needs confirm: true.",
                     {{"type", str("Device type")}, {"name", str("")}, {"confirm", boolean("Must be true")}},
                     {"type", "name"}, false),
                 .handler = &call<&fx_preset_delete>,
                 .files = Files::outside});
  // Points are joined by straight lines, so with the bend [[1.5,0],[2,-3]] the note is 1.5
  // semitones down at beat 1.75. An empty list clears one curve; "clear" removes all of them.
  out.push_back(
      {.spec = schema_object(
           "midi_note_expression",
           "Give one note of a MIDI clip its own pitch bend, pressure or slide curve (or clear them). Curves "
           "are [[beats from the note's start, value], ...] joined by straight lines: bend in semitones (a "
           "scoop: [[0,-2],[0.25,0]]; a fall at the end of a 2-beat note: [[1.5,0],[2,-3]]; vibrato: "
           "alternate small values), pressure and slide 0-1 (a swell: [[0,0],[1,1]]). The Tide synth follows "
           "them per note (bend moves the pitch; pressure and slide are the modulation sources note_pressure "
           "and note_slide, so add a mod row such as note_pressure -> filter1_cutoff). Other instruments "
           "ignore them. Notes are numbered from 1 in the clip's order (project_get shows it).",
           {{"clip", str("MIDI clip id")},
            {"note", integer("Which note, from 1")},
            {"bend", schema_prop("array", "[[beats, semitones], ...]; [] clears it")},
            {"pressure", schema_prop("array", "[[beats, 0-1], ...]; [] clears it")},
            {"slide", schema_prop("array", "[[beats, 0-1], ...]; [] clears it")},
            {"clear", boolean("Remove all expression from the note")}},
           {"clip", "note"}, false),
       .handler = &call<&midi_note_expression>});
  out.push_back({.spec = schema_object(
                     "synth_tables",
                     "List Tide's wavetables by group (analog, harmonic, formant, fm, additive, digital, "
                     "noise) with what each one's position sweep does, plus the generators "
                     "synth_wavetable_make accepts. Use the names for osc1_table / osc2_table / osc3_table.",
                     {{"query", str("Filter by name, group or description")}}, {}, true),
                 .handler = &call<&synth_tables>});
  return out;
}

}  // namespace commands::tide
