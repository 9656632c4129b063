/*
 * Puts one catalogue item into the project by running ordinary engine commands. add() resolves the
 * id text to an item and branches on its kind. Audio files and downloaded sounds come back through
 * "sound_add" with "fit" set to "none", so the nested call only places the clip and the outer one
 * decides about stretching. Routes made of several commands hand the same gesture text to each,
 * and those that may have made a track before a refusal hold a commands::Steps to take it back.
 * Project state is read in short ReadGuard scopes that close before the next command runs.
 */
#include "engine/sounds/add.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/midi_clip_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/model/timeline_limit.h"
#include "engine/sounds/catalog.h"
#include "engine/sounds/instruments.h"
#include "engine/sounds/midi_file.h"
#include "engine/sounds/online.h"
#include "engine/sounds/pattern.h"
#include "engine/sounds/tracks.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"
#include "engine/util/utf8.h"

namespace sounds {

namespace s = commands::support;
using commands::Json;

namespace {

// Clips this long or shorter (and longer than a click) are fitted to the tempo by default.
constexpr double k_fit_max_seconds = 45;
// The lower bound is exclusive and the upper one inclusive: a 0.4 s hit keeps its length, while a
// 45 s clip is still fitted.
constexpr double k_fit_min_seconds = 0.4;

// Reads a command's result without trusting its shape: a value that is no object, a missing key
// and a member that is no string all give "", so callers test for empty and no JSON type error is
// thrown.
std::string text_of(const Json& value, const char* key) {
  if (value.is_object()) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

// Paths may hold bytes that are not valid UTF-8, and the JSON library throws by default when it
// writes out such a string, so the text is rebuilt code point by code point. The loop has no step
// of its own: next_code_point moves `pos` on.
std::string utf8_path(const std::filesystem::path& p) {
  const std::string raw = p.string();
  std::string out;
  for (std::size_t pos = 0; pos < raw.size();) util::append_utf8(out, util::next_code_point(raw, pos));
  return out;
}

// Serves both synthesizers; `tide` picks the id prefix, the patch command and the instrument name
// reported. A given track is only resolved here: whether it can take the patch is left to the
// patch command, whose error is returned as it stands.
commands::CmdResult synth_preset_route(engine::Engine& engine, const Json& args, const Item& item, bool tide,
                                       const std::optional<std::string>& track,
                                       const std::optional<std::string>& name) {
  const std::string prefix = tide ? "preset:tide:" : "preset:videz:";
  // add() has already matched this prefix, so the cut is in range: "preset:tide:Glass" leaves
  // "Glass".
  const std::string preset = item.id.substr(prefix.size());
  const std::string gesture = gesture_of(args);
  // The track and its patch are one step: a refused patch takes the new track back.
  commands::Steps steps(engine);
  std::string track_id;
  bool created = false;
  if (track) {
    const engine::ReadGuard st = engine.read_state();
    auto resolved = commands::resolve_track(st->project, *track);
    if (!resolved) return util::fail(resolved.error());
    track_id = *resolved;
  } else {
    auto made = engine.command(
        "track_add", Json{{"kind", "instrument"}, {"name", name.value_or(item.name)}, {"gesture", gesture}});
    if (!made) return made;
    track_id = text_of(made.value(), "id");
    created = true;
  }
  auto patched = engine.command(tide ? "synth_patch" : "videz_patch",
                                Json{{"track", track_id}, {"preset", preset}, {"gesture", gesture}});
  if (!patched) {
    (void)steps.take_back();
    return patched;
  }
  Json out = Json::object();
  {
    // Read again after the patch, so the name and the plugin reported are those the track has now.
    // Both are null when the track can no longer be found.
    const engine::ReadGuard st = engine.read_state();
    const model::Track* t = st->project.track(track_id);
    out["name"] = t != nullptr ? Json(t->name) : Json(nullptr);
    out["plugin"] = t != nullptr && t->instrument ? Json(t->instrument->id) : Json(nullptr);
  }
  out["id"] = track_id;
  out["track"] = track_id;
  out["created_track"] = created;
  out["sound"] = item.name;
  out["instrument"] = tide ? "Tide" : "Videz";
  return out;
}

// Places the clip first and stretches it second, because the choice needs the length of the placed
// clip. "none" only places, "tempo" tries the stretch at any length, and other values act as
// "auto", which tries it only within the limits above.
commands::CmdResult audio_route(engine::Engine& engine, const Json& args, const Item& item,
                                const std::optional<std::string>& track,
                                const std::optional<std::string>& name, double start) {
  const std::string fit = commands::arg_str(args, "fit").value_or("auto");
  // The nested "sound_add" below ends here. Without this exit it would come back to this function
  // again and again.
  if (fit == "none") return add_audio(engine, track, name, item.id, item.name, start);
  const std::string gesture = gesture_of(args);
  // Starts from the caller's arguments so that track, name and start carry over. The id is
  // replaced by the resolved one, so the second lookup hits it exactly instead of searching by
  // name again.
  Json again = args.is_object() ? args : Json::object();
  again["id"] = item.id;
  again["fit"] = "none";
  again["gesture"] = gesture;
  auto placed = engine.command("sound_add", again);
  if (!placed) return placed;
  Json out = placed.value();
  const std::string clip = text_of(out, "clip");
  // Stays 0 when the clip cannot be found, which counts as too short under "auto", so no stretch
  // is tried.
  double length = 0;
  {
    const engine::ReadGuard st = engine.read_state();
    auto c = engine::clip_by_id(st->project, clip);
    if (c) length = (*c)->length;
  }
  // Under "auto" a 12 s clip goes on to the stretch and a 90 s one returns here. The range is
  // written negated so that a NaN length also counts as outside it.
  if (fit != "tempo" && !(length > k_fit_min_seconds && length <= k_fit_max_seconds)) {
    out["stretched"] = false;
    return out;
  }
  auto stretched =
      engine.command("clip_stretch", Json{{"clip", clip}, {"fit", "tempo"}, {"gesture", gesture}});
  // A refused stretch does not fail the command, since the clip is already placed. The reason is
  // passed on only when the caller asked for "tempo" outright.
  if (stretched) {
    out["stretched"] = true;
    out["stretch"] = stretched.value();
  } else {
    out["stretched"] = false;
    if (fit == "tempo") out["note"] = stretched.error();
  }
  return out;
}

}  // namespace

// Without a "gesture" argument each call makes another id. A route must therefore call this once
// and pass the result to all its commands, or they would no longer share one gesture.
std::string gesture_of(const Json& args) {
  if (auto g = commands::arg_str(args, "gesture")) return *g;
  return model::new_id("snd");
}

// The item is looked up before anything in the project changes, so an unknown sound leaves no
// trace. The two synthesizers' presets are told apart by id prefix, since they share the kind
// "preset" with sounds that go to add_instrument.
commands::CmdResult add(engine::Engine& engine, const Json& args) {
  auto id = commands::arg_str(args, "id");
  if (!id) return util::fail("missing 'id'");
  auto item = find(engine, *id);
  if (!item) return util::fail(item.error());
  const auto track = commands::arg_str(args, "track");
  const auto name = commands::arg_str(args, "name");
  double start = commands::arg_f64(args, "start").value_or(0);
  // Negated so that NaN becomes 0 as well as negative times.
  if (!(start > 0)) start = 0;
  const std::string_view kind = item->kind;
  if (kind == "instrument" || kind == "preset" || kind == "kit") {
    if (item->id.starts_with("preset:tide:"))
      return synth_preset_route(engine, args, *item, true, track, name);
    if (item->id.starts_with("preset:videz:"))
      return synth_preset_route(engine, args, *item, false, track, name);
    return add_instrument(engine, *item, track, name);
  }
  if (kind == "effect" || kind == "effect_preset" || kind == "chain") {
    // Only these kinds insist on a track; the other routes are handed an empty `track` and deal
    // with it themselves.
    if (!track)
      return util::fail("'" + item->name + "' is an effect — say which track it goes on (or \"master\")");
    return add_chain(engine, *track, item->id, item->name, kind);
  }
  if (kind == "pattern") {
    const pattern::Preset* preset = nullptr;
    for (const pattern::Preset& p : pattern::PRESETS) {
      // Builds the id the same way the catalogue does, so the two must change together.
      if ("pattern:" + std::string(p.name) == item->id) {
        preset = &p;
        break;
      }
    }
    if (preset == nullptr) return util::fail("unknown pattern");
    std::uint64_t bars = 4;
    if (auto b = commands::arg_f64(args, "bars")) {
      // Fractions are cut, then the count is held to 1 to 64: 2.9 gives 2, 0.5 gives 1 and 200
      // gives 64. The limits are applied while the value is still a double, because casting one
      // that does not fit the integer type is undefined.
      const double whole = *b > 0 ? std::trunc(*b) : 0;
      bars = whole < 1 ? 1 : whole > 64 ? 64 : static_cast<std::uint64_t>(whole);
    }
    return add_pattern(engine, track, name, start, bars, *preset, item->name);
  }
  if (kind == "audio") return audio_route(engine, args, *item, track, name, start);
  if (kind == "sample" || kind == "loop" || kind == "midi") {
    return add_library_item(engine, args, item->id, track, name, start);
  }
  return util::fail("cannot add a " + std::string(kind));
}

namespace {

// A loop or a one-shot: a pad of the given drum track, else an audio clip (a loop stretched to
// the song's tempo when the two differ).
commands::CmdResult add_audio_item(engine::Engine& engine, const Json& args, const online::LibItem& lib,
                                   const std::optional<model::Track>& given,
                                   const std::optional<std::string>& name, double start,
                                   const std::string& gesture) {
  auto audio = lib.audio();
  if (!audio) return util::fail("that sound has no audio file");
  // Fetched before any command runs and with no ReadGuard held, so a failed download changes
  // nothing in the project.
  auto local = online::ensure(*audio);
  if (!local) return util::fail(local.error());
  const std::string file = utf8_path(*local);
  // Looked up only when the given track's instrument is a built-in. A null player, or one without
  // a sample command, sends the sound on as an audio clip.
  const dsp::BuiltinInfo* player =
      given && given->instrument && given->instrument->kind == model::PluginKind::builtin
          ? dsp::builtin_info(given->instrument->type)
          : nullptr;
  if (player != nullptr && !player->sample_command.empty()) {
    if (lib.kind == "loop") {
      return util::fail("'" + lib.name +
                        "' is a loop — loops go on audio tracks; leave `track` out and a new one is made");
    }
    // The caller's pad is passed on with whatever JSON type it has. Without one, the library's
    // instrument word is sent in its place.
    const Json* pad = commands::arg_member(args, "pad");
    auto assigned =
        engine.command(player->sample_command, Json{{"track", given->id},
                                                    {"pad", pad != nullptr ? *pad : Json(lib.instrument)},
                                                    {"file", file},
                                                    {"gesture", gesture}});
    if (!assigned) return assigned;
    // A result that is no object is replaced by an empty one, because setting a key on, say, a
    // JSON string throws.
    Json out = assigned.value().is_object() ? assigned.value() : Json::object();
    out["track"] = given->id;
    out["created_track"] = false;
    out["sound"] = lib.name;
    out["file"] = file;
    return out;
  }
  // The downloaded file goes back through "sound_add" as a "file:" id. "fit" is "none" because the
  // loop's own tempo is known here and used below; an automatic fit as well could stretch the clip
  // twice.
  Json add_args = {{"id", "file:" + file},
                   {"start", util::finite_or_null(start)},
                   {"fit", "none"},
                   {"gesture", gesture},
                   {"name", name.value_or(lib.name)}};
  if (given) add_args["track"] = given->id;
  auto placed = engine.command("sound_add", add_args);
  if (!placed) return placed;
  Json out = placed.value();
  if (lib.kind == "loop" && lib.bpm) {
    const std::string clip = text_of(out, "clip");
    double song_bpm = 120;
    {
      const engine::ReadGuard st = engine.read_state();
      // The tempo where the clip starts counts, which matters in a song whose tempo changes.
      song_bpm = tempo::map_of(st->project).bpm_at_sec(start);
    }
    // A loop at 120.03 in a song at 120 is left as it is, while one at 122 is stretched.
    // "stretched" is set only when a stretch was tried, and is false when that was refused.
    if (std::abs(song_bpm - *lib.bpm) > 0.05) {
      auto stretched = engine.command(
          "clip_stretch",
          Json{{"clip", clip}, {"source_bpm", util::finite_or_null(*lib.bpm)}, {"gesture", gesture}});
      out["stretched"] = stretched.ok();
    }
  }
  out["sound"] = lib.name;
  out["file"] = file;
  return out;
}

// The instrument track a MIDI part goes on: the given one (already known to be an instrument
// track), else a new one (a drum track for drums, else one playing the first of a few fitting
// sounds). The track's id, and whether it was made.
util::Result<std::pair<std::string, bool>> midi_track_for(engine::Engine& engine, const online::LibItem& lib,
                                                          const std::optional<model::Track>& given,
                                                          const std::optional<std::string>& name, bool bass,
                                                          const std::string& gesture) {
  std::string track_id;
  bool created = false;
  if (given) {
    track_id = given->id;
  } else {
    created = true;
    const bool drums = lib.instrument == "drums";
    // The caller's name wins. Otherwise a bass part of "Night" becomes "Night Bass", and drums
    // keep the plain name even when the bass part was asked for.
    const std::string track_name = name ? *name : (bass && !drums) ? lib.name + " Bass" : lib.name;
    commands::CmdResult made = util::fail("");
    if (drums) {
      made = engine.command(
          "track_create",
          Json{{"type", "drums"}, {"name", track_name}, {"pattern", "none"}, {"gesture", gesture}});
    } else {
      std::string sound = "inst:synth";
      const std::vector<std::string> candidates =
          bass ? std::vector<std::string>{"Ladder Bass", "Sub Bass", "Bass"}
               : std::vector<std::string>{"Electric Piano", "Reed Piano", "Warm Pad"};
      // find() also matches loosely by words, so a candidate may come back as a loop or a pattern;
      // the kind test passes over those. When no candidate fits, the built-in synth stays.
      for (const std::string& c : candidates) {
        auto found = find(engine, c);
        if (found && (found->kind == "preset" || found->kind == "instrument")) {
          sound = found->id;
          break;
        }
      }
      made = engine.command("sound_add", Json{{"id", sound}, {"name", track_name}, {"gesture", gesture}});
    }
    if (!made) return util::fail(made.error());
    // The id is accepted under either key. With neither, this fails here rather than sending an
    // empty track id to the clip command.
    track_id = text_of(made.value(), "track");
    if (track_id.empty()) track_id = text_of(made.value(), "id");
    if (track_id.empty()) return util::fail("could not make a track for it");
  }
  return std::pair{track_id, created};
}

// Why midi_clip_create would refuse the clip {notes, start, length} on a new track of the
// project, in its words; none when it would make it.
std::optional<std::string> clip_refusal(const model::Project& project, const Json& notes, double start,
                                        double length) {
  // Tested first because finite_or_null would otherwise hide such a time as a null in the
  // command's arguments.
  if (!std::isfinite(start) || !std::isfinite(length)) return "the clip's times are not numbers";
  auto read = commands::arg_new_notes(Json{{"notes", notes}});
  if (!read) return read.error();
  // The trial clip goes on a copy, so the real project is untouched; the timeline check then
  // compares the copy with the original.
  model::Project after = project;
  model::Track probe = model::Track::new_(model::TrackKind::instrument, "MIDI", after.tracks.size());
  probe.clips.push_back(
      model::Clip::midi("MIDI", std::move(*read), std::max(start, 0.0), std::max(length, 0.05)));
  after.tracks.push_back(std::move(probe));
  return model::past_timeline_refusal(after, project);
}

// A MIDI part (the chords or the bass line) as a clip on an instrument track.
commands::CmdResult add_midi_item(engine::Engine& engine, const Json& args, const online::LibItem& lib,
                                  const std::optional<model::Track>& given,
                                  const std::optional<std::string>& name, double start,
                                  const std::string& gesture) {
  // Any value other than "bass" selects the main part.
  const std::string part = commands::arg_str(args, "part").value_or("main");
  const bool bass = part == "bass";
  auto entry = lib.file(bass ? "bass" : "mid");
  if (!entry) {
    return util::fail(bass ? "'" + lib.name + "' has no bass line"
                           : std::string("that MIDI item has no .mid file"));
  }
  auto local = online::ensure(*entry);
  if (!local) return util::fail(local.error());
  auto midi = online::read_midi(*local);
  if (!midi) return util::fail(midi.error());
  if (midi->notes.empty()) return util::fail("that MIDI file has no notes");
  // A track that cannot take MIDI is the first thing to say, before anything about the clip.
  if (given && given->kind != model::TrackKind::instrument) {
    return util::fail("MIDI goes on instrument tracks and '" + given->name +
                      "' is not one — leave `track` out and a new one is made");
  }
  Json notes = Json::array();
  for (const online::MidiNote& n : midi->notes) {
    notes.push_back({{"pitch", n.pitch},
                     {"velocity", n.velocity},
                     {"start", util::finite_or_null(n.start)},
                     {"length", util::finite_or_null(n.length)}});
  }
  double bar = 4, clip_beats = 4, end = start;
  {
    const engine::ReadGuard st = engine.read_state();
    const tempo::TempoMap map = tempo::map_of(st->project);
    const double beat = map.sec_to_beat(start);
    const auto sig = map.bar_pos(beat);
    // Bar length in beats of a quarter note: 4/4 gives 4 and 6/8 gives 6 * 4 / 8 = 3. Raising both
    // numbers to at least 1 keeps a zero out of this division and the next.
    bar = static_cast<double>(std::max<std::uint32_t>(sig.num, 1)) * 4.0 /
          static_cast<double>(std::max<std::uint32_t>(sig.den, 1));
    // Rounds up to whole bars, at least one: 9 beats in 4/4 are 2.25 bars, so the clip gets 3 bars
    // or 12 beats. The small subtraction keeps rounding noise such as 8.000001 beats from adding a
    // third bar.
    clip_beats = bar * std::max(std::ceil(midi->length / bar - 0.000001), 1.0);
    // The end goes through the tempo map, so the length in seconds stays right when the tempo
    // changes inside the clip. At a steady 120 BPM, 8 beats last 4 s.
    end = map.advance(start, clip_beats);
    // A clip the timeline refuses is refused before a track is made for it.
    if (auto refusal = clip_refusal(st->project, notes, start, end - start)) return util::fail(*refusal);
  }
  // The track and its clip are one step: a refused clip takes the new track back.
  commands::Steps steps(engine);
  auto target = midi_track_for(engine, lib, given, name, bass, gesture);
  if (!target) return util::fail(target.error());
  const auto& [track_id, created] = *target;
  auto created_clip = engine.command("midi_clip_create", Json{{"track", track_id},
                                                              {"start", util::finite_or_null(start)},
                                                              {"length", util::finite_or_null(end - start)},
                                                              {"notes", std::move(notes)},
                                                              {"gesture", gesture}});
  if (!created_clip) {
    (void)steps.take_back();
    return created_clip;
  }
  std::string clip = text_of(created_clip.value(), "clip");
  if (clip.empty()) clip = text_of(created_clip.value(), "id");
  // Naming the clip is an extra: its result is dropped, so a refused name leaves the clip in place
  // and the command successful.
  if (!clip.empty()) {
    (void)engine.command(
        "clip_set",
        Json{{"clip", clip}, {"name", bass ? lib.name + " (bass)" : lib.name}, {"gesture", gesture}});
  }
  Json out = Json::object();
  out["track"] = track_id;
  out["created_track"] = created;
  out["clip"] = clip;
  out["sound"] = lib.name;
  out["bars"] = util::finite_or_null(clip_beats / bar);
  // Counted from the parsed file, because `notes` has been moved into the command's arguments.
  out["notes"] = midi->notes.size();
  out["key"] = lib.key;
  out["bpm"] = lib.bpm ? util::finite_or_null(*lib.bpm) : Json(nullptr);
  return out;
}

}  // namespace

// Looks the item up in the online library again, because the catalogue's own item carries neither
// its files nor its tempo. The given track is copied out of the state so its kind and instrument
// can be checked after the guard closes; later commands name it by id.
commands::CmdResult add_library_item(engine::Engine& engine, const Json& args, std::string_view item_id,
                                     const std::optional<std::string>& track,
                                     const std::optional<std::string>& name, double start) {
  auto lib = online::lookup(item_id);
  if (!lib) return util::fail("that sound is no longer in the library");
  const std::string gesture = gesture_of(args);
  std::optional<model::Track> given;
  if (track) {
    const engine::ReadGuard st = engine.read_state();
    auto resolved = commands::resolve_track(st->project, *track);
    if (!resolved) return util::fail(resolved.error());
    given = *st->project.track(*resolved);
  }
  // Any other kind is treated as MIDI.
  if (lib->kind == "loop" || lib->kind == "oneshot")
    return add_audio_item(engine, args, *lib, given, name, start, gesture);
  return add_midi_item(engine, args, *lib, given, name, start, gesture);
}

}  // namespace sounds
