/*
 * Puts a "tune" device on a track or adjusts the one already there, and describes the result as
 * JSON. vocal_tune works inside one edit: it resolves the track and the optional MIDI source,
 * finds or inserts the device, gathers parameter changes in a map and hands them to
 * dsp::merge_params in one go. Later entries in the map replace earlier ones, so a style comes
 * first and the explicit arguments after it. The answer is built by summary from the device as it
 * then stands, and command_list publishes the command with its schema.
 */
#include "engine/commands/tune_cmd.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tune/keys.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/model/midi_source.h"
#include "engine/model/project.h"
#include "engine/theory/key_name.h"
#include "engine/usage/command_use.h"
#include "engine/util/unicode.h"

namespace tune_cmd {

using commands::Json;

namespace {

std::string tc_lower(std::string_view text) { return util::unicode_lower(text); }

// A parameter the device does not hold is reported as null, not as a default, so the reader can
// tell the two apart.
Json tc_number_or_null(const dsp::ParamMap& params, const char* key) {
  const auto found = params.find(key);
  return found == params.end() ? Json(nullptr) : Json(found->second);
}

// Milliseconds rounded to two decimals: the factor 100000 is 1000 ms times 100, and the division
// takes the 100 back out. 1000 samples at 48000 give 2083.3, rounded to 2083, so 20.83 ms.
double tc_ms(double samples, double rate) { return std::round(samples / rate * 100000.0) / 100.0; }

// A style's parameter changes, applied in their order.
using StylePreset = std::vector<std::pair<const char*, double>>;

// natural and tight both set hard_tune to 0, so choosing one after hard also leaves hard tuning.
// hard sets that switch alone and the other values stay on the device. Expects lower-case text; an
// unknown style gives nullopt, which the caller turns into an error.
std::optional<StylePreset> tc_style(std::string_view style) {
  if (style == "natural") {
    return StylePreset{{"hard_tune", 0}, {"speed_ms", 60}, {"humanize", 0.5},
                       {"vibrato", 1},   {"amount", 0.9},  {"tolerance", 10}};
  }
  if (style == "tight") {
    return StylePreset{{"hard_tune", 0}, {"speed_ms", 15}, {"humanize", 0.2},
                       {"vibrato", 1},   {"amount", 1},    {"tolerance", 0}};
  }
  if (style == "hard") return StylePreset{{"hard_tune", 1}};
  return std::nullopt;
}

}  // namespace

std::optional<std::string> midi_from(const model::Plugin& device) { return model::midi_source(device); }

// Reads the device without changing it. The key and scale come from resolve_key, which is given
// the project's values as well as the device's, while `follow_project` reports the switch itself.
Json summary(const model::Plugin& device, const model::Project& project, double sample_rate) {
  const dsp::ParamMap& p = device.params;
  const auto [key, scale] = dsp::tune::resolve_key(p, project.key, project.scale);
  // A missing switch counts as off.
  const auto on = [&](const char* name) {
    const auto found = p.find(name);
    return found != p.end() && dsp::tune::switch_on(found->second);
  };
  // Either may be absent: mode then reads as "live" and voice as entry 0 of VOICE_RANGES.
  const auto mode = p.find("mode");
  const auto voice = p.find("voice");
  const std::uint32_t latency = dsp::tune::latency_of(p, static_cast<float>(sample_rate));
  const std::optional<std::string> source = midi_from(device);
  return Json{
      {"plugin", device.id},
      {"name", device.name},
      {"bypass", device.bypass},
      {"key", theory::k_sharp_names[key]},
      {"scale", dsp::tune::SCALES[static_cast<std::size_t>(scale)].name},
      {"follow_project", on("follow_project")},
      {"mode", mode != p.end() && dsp::tune::rounded(mode->second, 0, 1) == 1 ? "mix" : "live"},
      {"voice", dsp::tune::VOICE_RANGES[static_cast<std::size_t>(
                                            voice == p.end() ? 0 : dsp::tune::rounded(voice->second, 0, 3))]
                    .name},
      {"hard_tune", on("hard_tune")},
      {"speed_ms", tc_number_or_null(p, "speed_ms")},
      {"humanize", tc_number_or_null(p, "humanize")},
      {"amount", tc_number_or_null(p, "amount")},
      {"vibrato", tc_number_or_null(p, "vibrato")},
      {"tolerance", tc_number_or_null(p, "tolerance")},
      {"midi_target", on("midi_target")},
      {"midi_from", source ? Json(*source) : Json(nullptr)},
      {"latency_samples", latency},
      {"latency_ms", tc_ms(latency, sample_rate)}};
}

commands::CmdResult vocal_tune(engine::Engine& engine, const Json& args) {
  // The order of the tests matters: operator[] on a const JSON object is only defined for a key
  // that exists, so contains must come first.
  if (!args.is_object() || !args.contains("target") || !args["target"].is_string()) {
    return util::fail("missing 'target' (the track to tune)");
  }
  const std::string target = args["target"].get<std::string>();
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    model::Project& project = st.project;
    // Tested before the track lookup and in any letter case, so a track that is itself named
    // "Master" has to be given by its id.
    if (tc_lower(target) == "master") {
      return util::fail(
          "Vocal Tune follows one voice at a time: put it on the vocal's own track, not the master");
    }
    auto id = commands::resolve_track(project, target);
    if (!id) return util::fail(id.error());
    // The MIDI source: a track id, cleared (empty), or left alone (none).
    std::optional<std::string> source;
    // "off" and "none" are taken before the lookup, so a track with such a name has to be given by
    // id. What is kept is the resolved id, not the text the caller typed.
    if (const auto text = commands::arg_str(args, "midi_from")) {
      const std::string word = tc_lower(*text);
      if (word.empty() || word == "off" || word == "none") {
        source = std::string();
      } else {
        auto from = commands::resolve_track(project, *text);
        if (!from) return util::fail(from.error());
        const model::Track* src = project.track(*from);
        // A bus or an audio track is refused here, before the chain is touched.
        if (src == nullptr || src->kind != model::TrackKind::instrument) {
          return util::fail("'" + *text + "' has no MIDI: midi_from takes an instrument track");
        }
        source = *from;
      }
    }
    model::Track* track = nullptr;
    // resolve_track gives only an id; this loop gets the mutable track that belongs to it.
    for (model::Track& t : project.tracks) {
      if (t.id == *id) track = &t;
    }
    if (track == nullptr) return util::fail("no track '" + target + "'");
    if (track->kind == model::TrackKind::bus) {
      return util::fail("'" + track->name +
                        "' is a bus: put Vocal Tune on the track of the one voice it should follow");
    }
    // The chain's size stands for "not found". The search stops at the first "tune" device, so
    // with two in the chain the second is left alone.
    std::size_t index = track->chain.size();
    for (std::size_t i = 0; i < track->chain.size(); ++i) {
      if (track->chain[i].kind == model::PluginKind::builtin && track->chain[i].type == "tune") {
        index = i;
        break;
      }
    }
    const bool created = index == track->chain.size();
    // A new device starts from the defaults of tune_params, and the changes below go on top of
    // them. It is inserted at the front, hence index 0, and the devices already there move one
    // place back.
    if (created) {
      model::Plugin device;
      device.id = "fx_" + model::random_id(6);
      device.kind = model::PluginKind::builtin;
      device.type = "tune";
      device.name = "Vocal Tune";
      device.params = dsp::spec_defaults(dsp::tables::tune_params);
      track->chain.insert(track->chain.begin(), std::move(device));
      index = 0;
    }
    // Bound only after the insert, which may move the chain's elements and leave earlier
    // references dangling.
    model::Plugin& device = track->chain[index];
    // Changes are collected here and merged once further down, so an unknown style, key, scale,
    // mode or voice returns before merge_params runs.
    dsp::ParamMap changes;
    const auto set = [&](const char* name, double value) { changes.insert_or_assign(name, value); };
    std::optional<std::string> style = commands::arg_str(args, "style");
    if (style) style = tc_lower(*style);
    // Only a new device falls back to natural; an existing one keeps its sound when no style is
    // passed.
    if (!style && created) style = "natural";
    if (style) {
      const auto preset = tc_style(*style);
      if (!preset) return util::fail("unknown style '" + *style + "': natural, tight or hard");
      for (const auto& [name, value] : *preset) set(name, value);
    }
    // Set after the style so that it wins: style tight with speed_ms 30 ends at 30, not 15.
    if (args.contains("speed_ms") && args["speed_ms"].is_number())
      set("speed_ms", args["speed_ms"].get<double>());
    if (args.contains("amount") && args["amount"].is_number()) {
      // Values above 1 are read as percent: 90 becomes 0.9, while 1 stays 1, the full amount.
      const double amount = args["amount"].get<double>();
      set("amount", amount > 1 ? amount / 100.0 : amount);
    }
    const auto key = commands::arg_str(args, "key");
    const auto scale = commands::arg_str(args, "scale");
    // Only "project" without a scale turns following on. With key "project" and scale "minor",
    // following goes off and the project's current key is fixed together with minor. A key alone
    // likewise takes its scale from the project.
    const bool key_is_project = key && tc_lower(*key) == "project";
    if (key_is_project && !scale) {
      set("follow_project", 1);
    } else if (key || scale) {
      set("follow_project", 0);
      const std::string key_text = key && !key_is_project ? *key : project.key;
      const std::string scale_text = scale ? *scale : project.scale;
      // The text is looked up even when it came from the project, so a project key that enum_value
      // does not know also ends in this error.
      const auto k = dsp::tune::enum_value("key", key_text);
      if (!k) return util::fail("unknown key '" + key_text + "'");
      const auto sc = dsp::tune::enum_value("scale", scale_text);
      if (!sc) return util::fail("unknown scale '" + scale_text + "'");
      set("key", *k);
      set("scale", *sc);
    }
    // A passed mode wins. Otherwise only a new device gets one chosen: 0 (live) on an armed or
    // monitoring track, 1 (mix) elsewhere. An existing device keeps its mode even if the track has
    // been armed since.
    if (const auto mode = commands::arg_str(args, "mode")) {
      const auto m = dsp::tune::enum_value("mode", *mode);
      if (!m) return util::fail("unknown mode '" + *mode + "'");
      set("mode", *m);
    } else if (created) {
      set("mode", track->armed || track->monitor ? 0 : 1);
    }
    if (const auto voice = commands::arg_str(args, "voice")) {
      const auto v = dsp::tune::enum_value("voice", *voice);
      if (!v) return util::fail("unknown voice '" + *voice + "'");
      set("voice", *v);
    }
    // Only the switch is a parameter; the track id is text and goes into device.state below.
    if (source) set("midi_target", source->empty() ? 0 : 1);
    // Everything gathered in `changes` is handed over here. The state and the bypass flag are
    // written only once this has succeeded.
    if (auto merged = dsp::merge_params("tune", device.params, changes); !merged)
      return util::fail(merged.error());
    if (source) {
      // Clearing drops the whole state, and setting a source replaces it with an object that holds
      // just midi_from.
      if (source->empty()) {
        device.state.reset();
      } else {
        device.state = Json{{"midi_from", *source}}.dump();
      }
    }
    if (args.contains("bypass") && args["bypass"].is_boolean()) device.bypass = args["bypass"].get<bool>();
    // Built after the merge, the state and the bypass, so it shows the new values. `created` and
    // `index` tell the caller whether a device was inserted and where it sits in the chain.
    Json out = summary(device, project, st.sample_rate);
    out["created"] = created;
    out["index"] = index;
    // Read from the device and not from `changes`, because a call that does not mention mode still
    // needs the note for the stored one.
    const auto mode = device.params.find("mode");
    out["note"] = mode != device.params.end() && mode->second > 0.5
                      ? "Mix mode: the look-ahead is delay-compensated on playback, but a singer monitoring "
                        "through it hears it late. For tracking use mode live."
                      : "Live mode adds no latency. The singer hears it when the track's input monitoring is "
                        "on (track_set monitor=true); monitor_latency shows the whole round trip.";
    return out;
  });
}

::commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "vocal_tune";
  s.description =
      "Put real-time pitch correction (the Vocal Tune device) on a track, or adjust the one already there, "
      "in one undo step: \"put some tune on her\", \"a little auto-tune, keep it natural\", \"tighten the "
      "tuning\", \"hard tune the hook\". A new device goes first in the chain (before compression) and "
      "follows the project key. style natural = gentle and transparent, tight = modern pop, hard = the "
      "robotic stepped effect. Calling it again changes only what you pass. It corrects live, as the audio "
      "plays or as the singer sings (the singer hears it when the track's input monitoring is on); it does "
      "not edit the recording. To fix particular notes of a recorded take, change the melody, or move a note "
      "in time, use audio_tune on the clip instead, and do not stack both on the same phrase: audio_tune "
      "first, then Vocal Tune only if a light overall polish is still wanted.";
  Json props = Json::object();
  props["target"] = ::commands::schema_prop("string", "Track id or name");
  props["style"] =
      ::commands::schema_prop("string",
                              "natural: 60 ms, humanize 50 %, amount 90 %, notes within 10 cents left alone. "
                              "tight: 15 ms, humanize 20 %, amount 100 %. hard: hard_tune on (speed 0, no "
                              "humanize, vibrato flattened). Default for a new device: natural");
  // These are the names tc_style knows; a style added there must be added here too.
  props["style"]["enum"] = Json::array({"natural", "tight", "hard"});
  props["key"] = ::commands::schema_prop(
      "string", "Root note, e.g. \"A\", \"Bb\"; \"project\" (the default) follows the project key and scale");
  props["scale"] =
      ::commands::schema_prop("string",
                              "major, minor, chromatic, dorian, phrygian, lydian, mixolydian, locrian, "
                              "major_pentatonic, minor_pentatonic, blues, harmonic_minor, melodic_minor. "
                              "Giving a key or scale stops following the project");
  props["speed_ms"] = ::commands::schema_prop("number", "Retune speed 0-400 ms (overrides the style's)");
  props["amount"] = ::commands::schema_prop("number", "Correction amount 0-1 (overrides the style's)");
  props["mode"] = ::commands::schema_prop(
      "string",
      "live: no added latency, for singing through it. mix: 10-20 ms look-ahead (compensated) for cleaner "
      "note starts. Default for a new device: live if the track is armed or monitoring, else mix");
  props["mode"]["enum"] = Json::array({"live", "mix"});
  props["voice"] =
      ::commands::schema_prop("string",
                              "Detector range: low = bass/baritone, mid = alto/tenor (default), high = "
                              "soprano. Set it to the singer's register when the correction jumps an octave");
  props["voice"]["enum"] = Json::array({"low", "mid", "high", "instrument"});
  props["midi_from"] =
      ::commands::schema_prop("string",
                              "Track id or name whose MIDI notes become the only targets while they sound "
                              "(forces a melody); turns midi_target on. \"none\" clears it");
  props["bypass"] = ::commands::schema_prop("boolean", "Bypass or un-bypass the device");
  // Only `target` is required, and vocal_tune treats the other arguments as optional. With
  // additionalProperties false, a new argument must also be declared in `props`.
  s.schema = Json{{"type", "object"},
                  {"properties", props},
                  {"required", Json::array({"target"})},
                  {"additionalProperties", false}};
  // The spec is moved into the record, so `s` must be complete by now and not be used afterwards.
  return {{.spec = std::move(s),
           .handler = &::commands::call<&vocal_tune>,
           .feature = &usage::counts_as<analytics::FeatureKind::VocalTuneAdded>}};
}

}  // namespace tune_cmd
