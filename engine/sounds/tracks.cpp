/*
 * Turns requests for new tracks, instruments, patterns, audio clips and record arming into project
 * edits. Each edit is a lambda run by commands::edit; it changes the project in the state it is
 * handed and reports trouble by returning a failure, on which the wrapper puts the project back,
 * so a step may fail after a track has been appended. Devices come from set_instrument or
 * drums_track, drum clips from pattern::write. free_input changes nothing: it works out a channel
 * list of the kind that a track request and record_take carry. Tracks are passed between steps by
 * id, because appending to the track vector can move its elements.
 */
#include "engine/sounds/tracks.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/commands/clip_import.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/engine/audio_io.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/model/json_value.h"
#include "engine/model/project.h"
#include "engine/sounds/instruments.h"
#include "engine/sounds/pattern.h"
#include "engine/sounds/presets.h"
#include "engine/util/ascii.h"

namespace sounds {

namespace {

// The instrument of a track made without a sound: the Basic Synth with its "Soft Keys" preset.
util::Result<model::Plugin> default_instrument(const engine::EngineState& state) {
  // A library item filled in by position, so that the default takes the same path through
  // set_instrument as a sound the user chose. Reordering the fields of Item would silently shift
  // these values.
  Item soft{"preset:synth:Soft Keys", "Soft Keys", "Keys", "", "", "preset", true};
  return set_instrument(state, soft);
}

// The track's id is given under both id and track. The clip and instrument keys are present even
// when there is none, with null as the value, so a reader need not test for a missing key.
nlohmann::json track_answer(const model::Track& t, const std::optional<std::string>& clip) {
  nlohmann::json out = nlohmann::json::object();
  out["id"] = t.id;
  out["track"] = t.id;
  out["name"] = t.name;
  out["kind"] = std::string(model::to_string(t.kind));
  out["input"] = t.input;
  out["armed"] = t.armed;
  out["clip"] = clip ? nlohmann::json(*clip) : nlohmann::json(nullptr);
  out["instrument"] = t.instrument ? nlohmann::json(t.instrument->name) : nlohmann::json(nullptr);
  return out;
}

// Reads the start argument leniently: anything unusable counts as the beginning of the timeline
// instead of an error. So 1.5 stays 1.5 and the integer 8 becomes 8.0, while -2, the string "4"
// and a missing key all give 0.
double start_arg(const nlohmann::json* args) {
  if (args == nullptr || !args->is_object()) return 0.0;
  auto it = args->find("start");
  if (it == args->end() || !it->is_number()) return 0.0;
  const double v = it->get<double>();
  // The comparison already turns away NaN and negative values; isfinite is there for positive
  // infinity, which would pass it.
  return std::isfinite(v) && v > 0 ? v : 0.0;
}

}  // namespace

// Marks the channels that audio tracks use, then takes the first unmarked one. With 4 channels and
// audio tracks on {0} and {2, 3} the answer is {1}. The caller must hold the engine lock, as the
// tracks are read directly.
std::vector<std::uint64_t> free_input(const model::Project& project, std::uint64_t input_channels) {
  std::vector<bool> used(std::max<std::uint64_t>(input_channels, 1), false);
  for (const model::Track& t : project.tracks) {
    if (t.kind != model::TrackKind::audio) continue;
    for (std::uint64_t ch : t.input) {
      // A project may name channels that the present device does not have; those are skipped, as
      // they would index past the end of the flags.
      if (ch < used.size()) used[ch] = true;
    }
  }
  // Bounded by the device's channel count and not by the size of the flags, so a device with no
  // inputs skips the loop.
  for (std::uint64_t ch = 0; ch < input_channels; ++ch) {
    if (!used[ch]) return {ch};
  }
  // Reached when all channels are taken or there are none. The new track then shares channel 0,
  // and the caller gets no sign of it.
  return {0};
}

// Runs inside an edit that the caller has opened, which is why it takes the state and opens none
// itself. An empty device means choose one here; a given device is used as it is. The track goes
// to the end of the list.
util::Result<std::string> drums_track(engine::EngineState& state, const std::optional<std::string>& name,
                                      std::optional<model::Plugin> device) {
  model::Project& project = state.project;
  const std::string final_name = commands::free_track_name(project, name.value_or("Drums"));
  model::Track track = model::Track::new_(model::TrackKind::instrument, final_name, project.tracks.size());
  if (!device) {
    // A sampled kit when one is installed; otherwise the synthesized kit plays while the
    // starter kit installs in the background (the kit library's own thread).
    const bool sampled = dsp::breaker::has_installed_kits();
    // Nothing waits for this download. The track made now keeps the synthesized device, and a
    // later call finds the installed kit and uses the sampled one. The single check above decides
    // both the download and the device, so the two cannot disagree.
    if (!sampled) dsp::breaker::library::ensure_download("boom-room");
    auto made = engine::builtin_plugin(state, sampled ? "breaker" : "drums");
    if (!made) return util::fail(made.error());
    device = std::move(made->record);
  }
  // The device is set on both paths by now: it was passed in, or the block above filled it or
  // returned.
  track.instrument = std::move(*device);
  // Copied before the move on the next line, after which track no longer holds a usable id.
  std::string id = track.id;
  project.tracks.push_back(std::move(track));
  return id;
}

// Works in three stages: one branch for the type builds and appends the track, then arming is
// settled across the project, then the answer is read from the stored track so that it shows the
// final armed state.
commands::CmdResult track_create(engine::Engine& engine, const TrackRequest& request) {
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    model::Project& project = st.project;
    const std::size_t index = project.tracks.size();
    std::string id;
    std::optional<std::string> clip;
    if (request.type == "bus" || request.type == "audio") {
      const bool bus = request.type == "bus";
      // A name the caller gives for a bus or audio track is used exactly as written, whereas
      // instrument and drum tracks pass theirs through free_track_name.
      std::string name =
          request.name ? *request.name : commands::unique_track_name(project, bus ? "Bus" : "Audio");
      model::Track t =
          model::Track::new_(bus ? model::TrackKind::bus : model::TrackKind::audio, std::move(name), index);
      if (!bus) t.input = request.input;
      id = t.id;
      project.tracks.push_back(std::move(t));
    } else if (request.type == "instrument") {
      // The device is made before the track, so an unknown sound returns with nothing appended.
      auto device = request.sound ? set_instrument(st, *request.sound) : default_instrument(st);
      if (!device) return util::fail(device.error());
      // Used when the request has no name: no sound gives Keys, a kit gives Drums, and any other
      // sound lends its own name, so Warm Pad makes a track called Warm Pad.
      const std::string fallback = !request.sound                 ? std::string("Keys")
                                   : request.sound->kind == "kit" ? std::string("Drums")
                                                                  : request.sound->name;
      model::Track t =
          model::Track::new_(model::TrackKind::instrument,
                             commands::free_track_name(project, request.name.value_or(fallback)), index);
      t.instrument = std::move(*device);
      id = t.id;
      project.tracks.push_back(std::move(t));
    } else if (request.type == "drums") {
      // Stays empty when no sound was asked for, which leaves the choice between sampled and
      // synthesized kit to drums_track.
      std::optional<model::Plugin> device;
      if (request.sound) {
        auto made = set_instrument(st, *request.sound);
        if (!made) return util::fail(made.error());
        device = std::move(*made);
      }
      auto made_id = drums_track(st, request.name, std::move(device));
      if (!made_id) return util::fail(made_id.error());
      id = *made_id;
      std::string text = "Backbeat";
      if (request.args != nullptr && request.args->is_object()) {
        auto it = request.args->find("pattern");
        if (it != request.args->end() && it->is_string()) text = it->get<std::string>();
      }
      // On none the clip id stays unset, so the track is made with its kit and the answer has a
      // null clip.
      if (!util::ascii_equal_ci(text, "none")) {
        auto preset = pattern::find_preset(text);
        // By now the drum track is already in the project. A misspelt pattern name therefore
        // relies on the edit wrapper to take it out again.
        if (!preset) return util::fail(preset.error());
        auto written = pattern::write(project, id, std::nullopt, 4, pattern::Pattern::from_preset(**preset),
                                      start_arg(request.args), false);
        if (!written) return util::fail(written.error());
        clip = *written;
      }
    } else {
      return util::fail("unknown track type '" + request.type + "' — audio, instrument, drums or bus");
    }
    if (request.arm) {
      // One pass both arms the new track and disarms the others. A bus cannot be armed, so asking
      // for it with a bus leaves no track armed. Without the arm request, existing flags are left
      // alone.
      for (model::Track& t : project.tracks) t.armed = t.id == id && t.kind != model::TrackKind::bus;
    }
    // Looked up afresh by id: the track was moved into the vector, and drums_track returns an id
    // and not a pointer.
    const model::Track* made = project.track(id);
    if (made == nullptr) return util::fail("track vanished");
    return track_answer(*made, clip);
  });
}

// With a track, that track's instrument is replaced and name is ignored; without one, a new
// instrument track is appended. The device is made first in both cases, so a bad sound is reported
// before a bad track.
commands::CmdResult add_instrument(engine::Engine& engine, const Item& item,
                                   const std::optional<std::string>& track,
                                   const std::optional<std::string>& name) {
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    auto device = set_instrument(st, item);
    if (!device) return util::fail(device.error());
    model::Project& project = st.project;
    std::string id;
    bool created = false;
    // Kept for the answer, because the device is moved into the track further down.
    const std::string plugin_id = device->id;
    if (!track) {
      // The built-in drum instrument is not of kind kit, so it is recognised by its id to get the
      // name Drums as well.
      const std::string wanted = name                                              ? *name
                                 : (item.kind == "kit" || item.id == "inst:drums") ? std::string("Drums")
                                                                                   : item.name;
      model::Track t = model::Track::new_(model::TrackKind::instrument,
                                          commands::free_track_name(project, wanted), project.tracks.size());
      t.instrument = std::move(*device);
      id = t.id;
      project.tracks.push_back(std::move(t));
      created = true;
    } else {
      auto resolved = commands::resolve_track(project, *track);
      if (!resolved) return util::fail(resolved.error());
      model::Track* t = project.track_mut(*resolved);
      if (t == nullptr) return util::fail("track vanished");
      // The kind is tested before the assignment, so a refused track keeps the instrument it had.
      if (t->kind != model::TrackKind::instrument) {
        return util::fail("'" + t->name +
                          "' is not an instrument track — leave `track` out and a new one is made");
      }
      t->instrument = std::move(*device);
      id = t->id;
    }
    return nlohmann::json{
        {"track", id}, {"created_track", created}, {"plugin", plugin_id}, {"sound", item.name}};
  });
}

commands::CmdResult add_pattern(engine::Engine& engine, const std::optional<std::string>& track,
                                const std::optional<std::string>& name, double start, std::uint64_t bars,
                                const pattern::Preset& preset, std::string_view sound) {
  const std::string sound_text(sound);
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    std::string id;
    bool created = false;
    if (!track) {
      // No device is passed, so the new track gets whichever kit drums_track picks. The name is
      // used on this path alone.
      auto made = drums_track(st, name, std::nullopt);
      if (!made) return util::fail(made.error());
      id = *made;
      created = true;
    } else {
      auto resolved = commands::resolve_track(st.project, *track);
      if (!resolved) return util::fail(resolved.error());
      const model::Track* t = st.project.track(*resolved);
      if (t == nullptr) return util::fail("track vanished");
      // Any instrument track is accepted, whatever it plays; the pattern is not limited to tracks
      // with a drum kit.
      if (t->kind != model::TrackKind::instrument) {
        return util::fail("patterns go on instrument tracks — leave `track` out and a drum track is made");
      }
      id = *resolved;
    }
    auto clip = pattern::write(st.project, id, std::nullopt, bars, pattern::Pattern::from_preset(preset),
                               start, false);
    if (!clip) return util::fail(clip.error());
    return nlohmann::json{{"track", id}, {"created_track", created}, {"clip", *clip}, {"sound", sound_text}};
  });
}

// The audio_ref comes in three forms: asset:a7 refers to audio already in the project under the id
// a7, file:/loops/x.wav is a path with a prefix, and anything else is taken as a plain path. The
// last two are imported first.
commands::CmdResult add_audio(engine::Engine& engine, const std::optional<std::string>& track,
                              const std::optional<std::string>& name, std::string_view audio_ref,
                              std::string_view sound, double start) {
  const std::string ref(audio_ref);
  const std::string sound_text(sound);
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    model::Project& project = st.project;
    std::string id;
    bool created = false;
    if (track) {
      auto resolved = commands::resolve_track(project, *track);
      if (!resolved) return util::fail(resolved.error());
      const model::Track* t = project.track(*resolved);
      if (t == nullptr) return util::fail("track vanished");
      if (t->kind != model::TrackKind::audio) {
        return util::fail("audio files go on audio tracks — leave `track` out and a new one is made");
      }
      id = *resolved;
    } else {
      model::Track t = model::Track::new_(model::TrackKind::audio,
                                          commands::free_track_name(project, name.value_or(sound_text)),
                                          project.tracks.size());
      id = t.id;
      // Appended before the file is imported, so after a failed import it is the edit wrapper that
      // removes the empty track.
      project.tracks.push_back(std::move(t));
      created = true;
    }
    std::string asset_id;
    if (ref.starts_with("asset:")) {
      asset_id = ref.substr(6);
    } else {
      auto imported = commands::import_audio_file(st, ref.starts_with("file:") ? ref.substr(5) : ref);
      if (!imported) return util::fail(imported.error());
      asset_id = *imported;
    }
    // Checked for both sources, since an asset: reference may name audio that has since been
    // removed. The entry also supplies the clip's name and length.
    auto asset = project.assets.find(asset_id);
    if (asset == project.assets.end()) return util::fail("that audio is no longer in the project");
    // Fetched after the import, which is handed the whole state; no pointer into the track list is
    // held across that call.
    model::Track* t = project.track_mut(id);
    if (t == nullptr) return util::fail("track vanished");
    // The clip covers the whole file: a 12 second asset placed at 3 ends at 15.
    model::Clip clip = model::Clip::audio(asset->second.name, asset_id, start, asset->second.duration);
    const std::string clip_id = clip.id;
    t->clips.push_back(std::move(clip));
    return nlohmann::json{
        {"track", id}, {"created_track", created}, {"clip", clip_id}, {"sound", sound_text}};
  });
}

// Settles what will be recorded in order of preference: the named track, then whatever is already
// armed, then a new track. The id travels out through the captured made, because the edit's own
// answer is an empty object on all successful paths.
util::Result<std::optional<std::string>> record_take(engine::Engine& engine, const nlohmann::json& args,
                                                     bool input_open,
                                                     const std::vector<std::uint64_t>& input) {
  std::optional<std::string> made;
  auto r = commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    model::Project& project = st.project;
    if (args.is_object() && args.contains("track") && args["track"].is_string()) {
      auto resolved = commands::resolve_track(project, args["track"].get<std::string>());
      if (!resolved) return util::fail(resolved.error());
      for (model::Track& t : project.tracks) t.armed = t.id == *resolved && t.kind != model::TrackKind::bus;
      return nlohmann::json::object();
    }
    for (const model::Track& t : project.tracks) {
      // One armed track is enough to leave the whole set as it is, so several armed tracks are
      // kept together. A bus does not count.
      if (t.armed && t.kind != model::TrackKind::bus) return nlohmann::json::object();
    }
    // Tested just before a track is made. The two paths above return without looking at it, so a
    // closed input is reported here only when a new audio track would be needed.
    if (!input_open) {
      return util::fail(commands::k_no_audio_input);
    }
    const std::string name = args.is_object() && args.contains("name") && args["name"].is_string()
                                 ? args["name"].get<std::string>()
                                 : commands::unique_track_name(project, "Take");
    model::Track t = model::Track::new_(model::TrackKind::audio, name, project.tracks.size());
    t.input = input;
    t.armed = true;
    made = t.id;
    project.tracks.push_back(std::move(t));
    return nlohmann::json::object();
  });
  // The failure is passed on before made is looked at, so the id of a track that was rolled back
  // cannot reach the caller.
  if (!r) return util::fail(r.error());
  return made;
}

namespace pattern {

// Expects an exact track id, as it does no lookup by name. The answer is the clip id as a bare
// JSON string, unlike the objects the other edits return.
commands::CmdResult backbeat(engine::Engine& engine, std::string_view track_id) {
  const std::string id(track_id);
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    // Takes the first entry of the preset table by position, so reordering that table changes this
    // beat. The 2 is the length in bars and the 0 the start.
    auto clip = pattern::write(st.project, id, std::nullopt, 2, Pattern::from_preset(PRESETS[0]), 0, false);
    if (!clip) return util::fail(clip.error());
    return nlohmann::json(*clip);
  });
}

}  // namespace pattern

}  // namespace sounds
