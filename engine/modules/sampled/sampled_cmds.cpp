/*
 * Finds, loads, describes and re-articulates sampled instruments on tracks, and builds the table
 * that ties each command's schema to its handler. Loading resolves the instrument and articulation
 * from disk first, then writes them into the track's device record in one edit, and can then wait
 * for the samples before it describes the result. Between those steps a track is carried by its id
 * and looked up again, because a pointer into the project is good only while the state it came
 * from is held. The instrument choice lives in the device's encoded state string, apart from its
 * parameters.
 */
#include "engine/modules/sampled/sampled_cmds.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/sampled/text.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"

namespace commands::sampled {

namespace fs = std::filesystem;
namespace fmt_ = dsp::sampled::format;
using dsp::sampled::path_text;
using dsp::sampled::state::State;

namespace {

constexpr std::string_view k_vero_track =
    "Instrument track id or name with Vero (sampled_load puts one there).";

// How long sampled_load with "wait" waits for the samples.
constexpr double k_load_wait_s = 120;

// Carries results out of the edit lambda in set_instrument, whose own return type is CmdResult.
// `replaced` stays empty unless another instrument was on the track before.
struct Placed {
  std::string track_id;
  std::optional<std::string> replaced;
};

// Puts Vero with the instrument on the "track" argument's track (or a new instrument track
// named after the instrument) as one project edit.
util::Result<Placed> set_instrument(engine::Engine& engine, const Json& args, const fmt_::Manifest& manifest,
                                    const fs::path& folder, const std::optional<std::string>& articulation,
                                    bool keep_params) {
  // Declared outside the lambda and filled by reference, so its contents mean something only once
  // the edit has returned success.
  Placed placed;
  auto r = edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& project = st.project;
    std::string id;
    if (const auto track = arg_str(args, "track")) {
      // A track argument that resolves to nothing is an error; a new track is made only when the
      // argument is absent.
      auto resolved = resolve_track(project, *track);
      if (!resolved) return util::fail(resolved.error());
      id = resolved.value();
    } else {
      model::Track t = model::Track::new_(model::TrackKind::instrument, manifest.name, project.tracks.size());
      // The id is taken before the move on the next line, which leaves `t` without dependable
      // contents.
      id = t.id;
      project.tracks.push_back(std::move(t));
    }
    // Both branches meet here with just an id, so an existing track and a newly added one go
    // through the same checks.
    model::Track* track = project.track_mut(id);
    if (track == nullptr) return util::fail("track vanished");
    if (track->kind != model::TrackKind::instrument)
      return util::fail("Vero goes on an instrument track (track_add kind=instrument)");
    // Remembered before the slot is filled, because further down it decides whether there were
    // earlier Vero parameters to keep.
    const bool had_vero = core_of(*track) != nullptr;
    if (!had_vero) {
      auto made = engine::builtin_plugin(st, "sampled", std::nullopt);
      if (!made) return util::fail(made.error());
      // Fetched again because builtin_plugin was handed the whole engine state; the pointer from
      // before that call is not relied on.
      track = project.track_mut(id);
      if (track == nullptr) return util::fail("track vanished");
      // Must come before the assignment below, which overwrites the old record and its name. An
      // empty slot leaves `replaced` unset, and so does a track that already had Vero, since this
      // branch is then skipped.
      if (track->instrument) placed.replaced = track->instrument->name;
      track->instrument = std::move(made.value().record);
    }
    if (!track->instrument) return util::fail("no instrument");
    // Starts from a blank State instead of parsing the old one, so nothing chosen for the previous
    // instrument carries over. set_articulation does the opposite and edits the parsed state.
    State s;
    s.instrument = path_text(folder);
    s.id = manifest.id;
    // Stays empty when the caller named no articulation, which leaves the choice to the
    // instrument's default.
    s.articulation = articulation;
    track->instrument->state = s.encode();
    // Keeping needs both the flag and a Vero that was already there. With keep_params set on a
    // track that held another instrument, the defaults are still written, because the record is
    // new and has no settings of the user's.
    if (!(keep_params && had_vero)) track->instrument->params = dsp::sampled::params_for(manifest);
    placed.track_id = id;
    // The caller checks this result for success alone; the useful values travel in `placed`.
    return Json::object();
  });
  if (!r) return util::fail(r.error());
  return placed;
}

// Does every lookup that depends on the disk or the arguments before the edit, so an unknown
// instrument, an unreadable manifest or a wrong articulation returns with the project untouched.
// The root folder is a parameter, which keeps this function independent of where instruments are
// installed.
CmdResult load_command(engine::Engine& engine, const Json& args, const fs::path& root) {
  auto query = req_str(args, "instrument");
  if (!query) return util::fail(query.error());
  const auto found = dsp::sampled::library::find(root, query.value());
  if (!found) return util::fail(not_installed(root, query.value()));
  auto manifest = fmt_::Manifest::read(found->path);
  if (!manifest) return util::fail(manifest.error());
  std::optional<std::string> articulation;
  if (const auto wanted = arg_str(args, "articulation")) {
    auto a = find_articulation(manifest.value(), *wanted);
    if (!a) return util::fail(a.error());
    // Stores the manifest's id, not the text typed, so a partial match such as part of a name is
    // saved in its full form.
    articulation = a.value()->id;
  }
  const bool keep = arg_bool(args, "keep_params").value_or(false);
  auto placed = set_instrument(engine, args, manifest.value(), found->path, articulation, keep);
  if (!placed) return util::fail(placed.error());
  // Compares with true because the argument is optional: when it is missing, the command does not
  // wait.
  if (arg_bool(args, "wait") == true) {
    double rate = 48000;
    {
      // The inner scope gives the state back before the wait, which can last up to 120 seconds.
      const auto st = engine.read_state();
      rate = st->sample_rate;
    }
    // Folder and rate together identify the load, so the rate has to be the engine's own for the
    // wait to concern the samples the device will play. Both results are dropped on purpose: a
    // failed or slow load does not fail the command, as the instrument is already on the track and
    // the description still follows.
    const dsp::sampled::load::LoadSpec spec{found->path, rate};
    (void)dsp::sampled::load::request(spec);
    (void)dsp::sampled::load::wait(spec.key(), k_load_wait_s);
  }
  // Reads the project afresh, since it may have changed after the edit ended; that is why the
  // track and its Vero are checked once more.
  const auto st = engine.read_state();
  const model::Track* track = st->project.track(placed->track_id);
  if (track == nullptr) return util::fail("track vanished");
  const model::Plugin* vero = core_of(*track);
  if (vero == nullptr) return util::fail("no Vero");
  auto described = describe(*vero, track->name, st->sample_rate);
  if (!described) return described;
  // Extends the plain description, so a load answers with the same fields as sampled_describe plus
  // the track id and, where one was displaced, the old instrument's name.
  Json out = std::move(described.value());
  out["track_id"] = placed->track_id;
  if (placed->replaced) out["replaced"] = *placed->replaced;
  return out;
}

// The articulation the track's Vero plays when no keyswitch was played, as one edit.
CmdResult set_articulation(engine::Engine& engine, const std::string& track_id, const std::string& query) {
  // Reads the manifest inside the edit, so the articulation is checked against the instrument the
  // track holds at that moment and not against one seen earlier.
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Track* track = st.project.track_mut(track_id);
    if (track == nullptr) return util::fail("track vanished");
    if (core_of(*track) == nullptr) return util::fail("track '" + track->name + "' has no Vero");
    // Dereferencing is valid here because core_of just found a Vero in this very slot.
    model::Plugin& vero = *track->instrument;
    // Parsed, changed in one field and encoded again, so the instrument folder and id are kept.
    State s = State::parse(vero.state);
    const auto dir = dsp::sampled::resolve_dir(s);
    if (!dir) return util::fail("this Vero has no instrument loaded (sampled_load)");
    auto manifest = fmt_::Manifest::read(*dir);
    if (!manifest) return util::fail(manifest.error());
    auto found = find_articulation(manifest.value(), query);
    if (!found) return util::fail(found.error());
    const fmt_::Articulation& a = *found.value();
    s.articulation = a.id;
    vero.state = s.encode();
    // An articulation without a name is reported under its id, and one without a keyswitch gives
    // null, so all three fields are present in each successful reply.
    return Json{{"articulation", a.id},
                {"name", a.name.empty() ? a.id : a.name},
                {"keyswitch", a.keyswitch ? Json(*a.keyswitch) : Json(nullptr)}};
  });
}

// Resolves the track under a read state that closes before set_articulation opens its edit. Just
// the id crosses over, and the edit handles a track removed in between with "track vanished".
CmdResult articulation_command(engine::Engine& engine, const Json& args) {
  std::string id;
  {
    const auto st = engine.read_state();
    auto track = req_str(args, "track");
    if (!track) return util::fail(track.error());
    auto resolved = resolve_track(st->project, track.value());
    if (!resolved) return util::fail(resolved.error());
    id = resolved.value();
  }
  auto query = req_str(args, "articulation");
  if (!query) return util::fail(query.error());
  return set_articulation(engine, id, query.value());
}

CmdResult describe_command(engine::Engine& engine, const Json& args) {
  // Held until the function returns, because `t` and `vero` point into the project it guards and
  // describe reads through them.
  const auto st = engine.read_state();
  auto named = named_track(st->project, args);
  if (!named) return util::fail(named.error());
  const model::Track* t = named.value();
  const model::Plugin* vero = core_of(*t);
  if (vero == nullptr) return util::fail("track '" + t->name + "' has no Vero (sampled_load puts one there)");
  return describe(*vero, t->name, st->sample_rate);
}

// Gives load_command the two-argument shape that the command table's handlers take, with the
// standard instruments folder as root.
CmdResult load_cmd(engine::Engine& engine, const Json& args) {
  return load_command(engine, args, fmt_::instruments_root());
}

}  // namespace

std::string not_installed(const fs::path& root, const std::string& query) {
  const auto list = dsp::sampled::library::installed(root);
  if (list.empty()) return "no instrument '" + query + "': none are installed in " + path_text(root) + " yet";
  std::string names;
  // Two instruments give "A (a), B (b)": the separator is put before each entry except the first,
  // and the id is shown since it can be used as the query too.
  for (const auto& i : list) names += (names.empty() ? "" : ", ") + i.name + " (" + i.id + ")";
  return "no instrument '" + query + "'. Installed: " + names;
}

CommandList command_list() {
  using namespace schema;
  // Names in each props block must match the strings the handlers pass to arg_str, req_str,
  // arg_f64 and arg_bool; a rename on one side alone makes the argument look absent. The handlers
  // in this module that need an argument also test for it themselves, so the required lists here
  // are not their sole guard.
  return {
      {.spec = schema_object(
           "sampled_instruments",
           "List the sampled instruments installed for Vero: instruments recorded with a sample-recording "
           "tool and kept in the Instruments folder. Each comes with its id, name, family (bass, guitar, "
           "piano, organ ...), profile (fretted, keys, organ, generic), range, strings, playable "
           "articulations, outputs, size on disk and memory when loaded. Pick by family and tags: \"a "
           "fingered bass\" -> family bass, then sampled_articulation finger.",
           props({
               {"query", str("Words to match in names, families, tags and descriptions")},
               {"family", str("bass, guitar, piano, organ ...")},
           }),
           {}, true),
       .handler = &call<&instruments>},
      {.spec = schema_object(
           "sampled_load",
           "Load a sampled instrument onto a track's Vero, one undo step. If the track has another "
           "instrument, Vero replaces it (the MIDI stays). Without track, makes a new instrument track "
           "named after the instrument. The player's parameters start from the instrument's own defaults "
           "unless keep_params. Samples load in the background (wait: true blocks until they are in "
           "memory). Returns the instrument description.",
           props({
               {"track", str(k_vero_track)},
               {"instrument",
                str("Installed instrument id or name (sampled_instruments), or its folder path")},
               {"articulation", str("Articulation to start on (id or name); default the instrument's first")},
               {"keep_params",
                boolean("Keep the current Vero parameters instead of the instrument's defaults")},
               {"wait", boolean("Wait until the samples are loaded")},
           }),
           {"instrument"}, false),
       .handler = &call<&load_cmd>},
      {.spec = schema_object(
           "sampled_describe",
           "Describe Vero on a track: the instrument (name, family, profile, licence and credit), load "
           "state and memory, playable range, strings and frets (fretted), every articulation with its "
           "kind (sustain, oneshot, legato, release, noise), keyswitch note, zones, velocity layers and "
           "round robins, the selected articulation and the player parameters. Read this before writing "
           "parts: notes outside `range` are silent, keyswitch notes switch articulations instead of "
           "sounding.",
           props({{"track", str(k_vero_track)}}), {"track"}, true),
       .handler = &call<&describe_command>},
      {.spec = schema_object(
           "sampled_articulation",
           "Select the articulation Vero on a track plays (finger, pick, slap, dead, mute ...), one undo "
           "step. Accepts an id, a name, or part of one. Keyswitch notes in the MIDI switch articulations "
           "while playing too (sampled_describe lists them); this sets what plays when no keyswitch has been "
           "played.",
           props({{"track", str(k_vero_track)}, {"articulation", str("Articulation id or name")}}),
           {"track", "articulation"}, false),
       .handler = &call<&articulation_command>},
      {.spec = schema_object("sampled_audition",
                             "Play one note of Vero on a track through the preview output (nothing in the "
                             "project changes): held for `seconds`, then let go so its release is heard.",
                             props({
                                 {"track", str(k_vero_track)},
                                 {"note", num("MIDI note (40 = E2)")},
                                 {"velocity", num("1-127, default 100")},
                                 {"seconds", num("How long the note is held, default 1")},
                                 {"string", num("Fretted: play it on this string (1 = highest)")},
                             }),
                             {"track", "note"}, false),
       .handler = &call<&audition>},
      {.spec = schema_object(
           "sampled_import_sfz",
           "Import an SFZ sample mapping (or every .sfz in a folder) as a sampled instrument in the "
           "Instruments folder, so Vero plays it (sampled_load). Keyranges become zones, velocity ranges "
           "layers, seq_position/lorand round robins, trigger=release a release articulation, sw_last "
           "keyswitches switchable articulations (named from sw_label/group_label), loops, "
           "tune/transpose/volume and ampeg_release carry over; bass and guitar mappings in a standard "
           "range play on strings (fretted). Samples stay where they are unless copy (then they are "
           "copied in as FLAC, for a bundle that can be given away; check the licence). Returns, per "
           "file, the instrument and a report of every SFZ opcode it could not use and how many regions "
           "carried it. Changes no project.",
           props({
               {"path", str("An .sfz file, or a folder: every .sfz in it (three levels deep) is imported")},
               {"id", str("Instrument id (folder name); default from the file name. With a folder, used as a "
                          "prefix")},
               {"name", str("Display name; default from the file name. With a folder, used as a prefix")},
               {"copy", boolean("Copy the samples into the instrument folder as 48 kHz 24-bit FLAC (with the "
                                "licence and readme files) instead of playing them in place")},
               {"license", str("Licence id (CC0-1.0, CC-BY-4.0 ...); default read from a LICENSE/readme file "
                               "next to the SFZ")},
               {"credit", str("Credit line shown with the instrument")},
           }),
           {"path"}, false),
       .handler = &call<&import_sfz>},
  };
}

}  // namespace commands::sampled
