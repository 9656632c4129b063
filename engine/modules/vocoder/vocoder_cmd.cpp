/*
 * Puts a vocoder device on an audio track, or changes the one already there, and reports the
 * result as JSON. vocoder checks the target and reads the song's chords if asked, then calls run
 * inside an edit. run finds or builds the device and changes a copy of it: first the style preset,
 * then the parameters given as arguments, then the note and carrier sources. Only when every step
 * has succeeded does the copy go into the track's chain. describe and device_note then tell the
 * caller what the device is set to do.
 */
#include "engine/modules/vocoder/vocoder_cmd.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/sidechain_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/commands/tune_cmd.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tune/keys.h"
#include "engine/dsp/vocoder/notes.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/sounds/presets.h"
#include "engine/theory/key_name.h"
#include "engine/util/unicode.h"

namespace vocoder_cmd {

using commands::Json;

namespace {

// The first word is what callers pass as style, the second the name of the preset row it stands
// for. style_preset fails if that row is not found.
constexpr std::pair<std::string_view, std::string_view> k_vc_styles[] = {
    {"robot", "Robot Lead"},      {"choir", "Instant Choir"},       {"talkbox", "Talkbox Lead"},
    {"whisper", "Whisper"},       {"deep", "Deep Machine"},         {"pad", "Words Through A Chord"},
    {"keys", "Played From Keys"}, {"vintage", "Vintage Eight Band"}};
// In these four tables the position is the parameter's stored value, so reordering one changes
// what describe reports. wire_sources and device_note also use the numbers directly: carrier 1 is
// sidechain, notes 2 is midi.
constexpr const char* k_vc_carrier[] = {"synth", "sidechain"};
constexpr const char* k_vc_notes[] = {"follow", "chord", "midi", "harmony"};
constexpr const char* k_vc_chord[] = {"unison", "octave", "fifth", "triad", "seventh", "open"};
constexpr const char* k_vc_wave[] = {"saw", "square", "pulse", "super"};

std::string vc_lower(std::string_view s) { return util::unicode_lower(s); }

Json vc_enum_prop(const char* description, std::initializer_list<const char*> words) {
  Json p = ::commands::schema_prop("string", description);
  p["enum"] = Json::array();
  for (const char* w : words) p["enum"].push_back(w);
  return p;
}

// Expects lower-case text. It serves both midi_from and carrier_from, and an empty string counts
// as off.
bool vc_is_off(std::string_view word) {
  return word.empty() || word == "off" || word == "none" || word == "synth";
}

const model::Track* vc_track(const model::Project& project, std::string_view id) { return project.track(id); }

// The pointer holds only until project.tracks grows, so look the track up again after anything
// that may add one.
model::Track* vc_track_mut(model::Project& project, std::string_view id) {
  for (model::Track& t : project.tracks) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace

util::Result<dsp::ParamMap> style_preset(std::string_view style) {
  std::string_view preset;
  std::string list;
  // Runs through the whole table even after a match, because the same pass builds the list of
  // words for the error text.
  for (const auto& [word, name] : k_vc_styles) {
    if (!list.empty()) list += ", ";
    list += word;
    if (word == style) preset = name;
  }
  if (preset.empty()) return util::fail("unknown style '" + std::string(style) + "': " + list);
  const sounds::FxPreset* row = sounds::fx_preset("vocoder", preset);
  if (row == nullptr) return util::fail("style preset missing");
  // Starts from the defaults, so a parameter the preset does not name goes back to its default
  // instead of keeping an earlier value.
  dsp::ParamMap out = dsp::default_params("vocoder");
  for (const auto& [name, value] : row->values) out.insert_or_assign(std::string(name), value);
  return out;
}

Json describe(const model::Plugin& device, const model::Project& project) {
  const dsp::ParamMap defaults = dsp::default_params("vocoder");
  // The device's own value first, then the default, then 0, so a device with an incomplete
  // parameter map can still be described.
  const auto value = [&](const char* name) {
    if (const auto f = device.params.find(name); f != device.params.end()) return f->second;
    if (const auto d = defaults.find(name); d != defaults.end()) return d->second;
    return 0.0;
  };
  const auto pick = [&](const char* name, std::span<const char* const> words) {
    // Rounds and then clamps at both ends, so a stray value still names a word: carrier 0.6 gives
    // sidechain, 7 also gives sidechain, and -1 gives synth.
    const auto i = static_cast<std::size_t>(std::max(std::round(value(name)), 0.0));
    return words[std::min(i, words.size() - 1)];
  };
  // Stays null without a side-chain, and also when the source track is no longer in the project.
  // midi_from below works the same way.
  Json carrier_from = nullptr;
  if (device.sidechain) {
    if (const model::Track* src = vc_track(project, device.sidechain->source)) carrier_from = src->name;
  }
  Json midi_from = nullptr;
  if (const auto source = tune_cmd::midi_from(device)) {
    if (const model::Track* src = vc_track(project, *source)) midi_from = src->name;
  }
  const auto root = static_cast<int>(std::trunc(value("root")));
  // The key and scale are resolved from both the device's parameters and the project's, so they
  // can differ from the device's stored key and scale.
  const auto [key, scale] = dsp::tune::resolve_key(device.params, project.key, project.scale);
  return Json{
      {"plugin", device.id},
      {"name", device.name},
      {"bypass", device.bypass},
      {"carrier", pick("carrier", k_vc_carrier)},
      {"carrier_from", carrier_from},
      {"notes", pick("notes", k_vc_notes)},
      {"midi_from", midi_from},
      {"chord", pick("chord", k_vc_chord)},
      {"root", std::string(theory::k_sharp_names[((root % 12) + 12) % 12]) + std::to_string(root / 12 - 1)},
      {"key", theory::k_sharp_names[key]},
      {"scale", dsp::tune::SCALES[static_cast<std::size_t>(std::min(scale, 12))].name},
      {"follow_project", value("follow_project") > 0.5},
      {"wave", pick("wave", k_vc_wave)},
      {"bands", value("bands")},
      {"formant", value("formant")},
      {"octave", value("octave")},
      {"mix", value("mix")},
      {"latency_samples", 0}};
}

namespace {

// The MIDI source: a track id, cleared (empty), or left alone (none).
util::Result<std::optional<std::string>> midi_source(engine::EngineState& state,
                                                     const std::optional<ChordReading>& chords,
                                                     const Json& args) {
  // The result has three states that wire_sources tells apart: no value leaves the device's source
  // alone, an empty string clears it, and an id sets it.
  model::Project& project = state.project;
  std::optional<std::string> source;
  // Chords read from the song win over midi_from, which is then not looked at. Writing them may
  // add a track, which invalidates track pointers taken earlier.
  if (chords) {
    auto written = write_chord_track(state, *chords);
    if (!written) return util::fail(written.error());
    source = *written;
  } else if (const auto text = commands::arg_str(args, "midi_from")) {
    if (vc_is_off(vc_lower(*text))) {
      source = std::string();
    } else {
      auto from = commands::resolve_track(project, *text);
      if (!from) return util::fail(from.error());
      const model::Track* src = vc_track(project, *from);
      if (src == nullptr || src->kind != model::TrackKind::instrument) {
        return util::fail("'" + *text +
                          "' has no MIDI: midi_from takes an instrument track. To use its sound as the "
                          "carrier, pass it as carrier_from instead");
      }
      source = *from;
    }
  }
  return source;
}

// The style's preset on the device: the one asked for, else for a new device keys (chords
// from the song) or choir; the device's key settings are kept.
util::Status apply_style(model::Plugin& device, const Json& args, bool created,
                         const std::optional<ChordReading>& chords) {
  std::optional<std::string> style = commands::arg_str(args, "style");
  if (style) style = vc_lower(*style);
  // Without a style argument a device already on the track skips the preset, which is how a
  // repeated call changes only what it is given.
  if (!style && created) style = chords ? "keys" : "choir";
  if (style) {
    auto preset = style_preset(*style);
    if (!preset) return util::fail(preset.error());
    // Copied over the preset before it replaces the parameters, so a change of style does not move
    // the device to another key.
    for (const char* kept : {"follow_project", "key", "scale"}) {
      if (const auto f = device.params.find(kept); f != device.params.end())
        preset->insert_or_assign(kept, f->second);
    }
    // Replaces the whole map: a mix or band count set earlier is lost to the style. That is why
    // the arguments have to be applied after this step.
    device.params = std::move(*preset);
  }
  return {};
}

// The parameters the arguments change: the note words and numbers, mix, the key and scale
// (the project's `project_key` and `project_scale` where only one of them is given).
util::Result<dsp::ParamMap> arg_changes(const Json& args, const std::string& project_key,
                                        const std::string& project_scale) {
  dsp::ParamMap changes;
  // Asks the vocoder's own words first and falls back to the tuner's.
  const auto word_value = [](const char* name, const std::string& text) -> std::optional<double> {
    if (auto v = dsp::vocoder::enum_value(name, text)) return v;
    return dsp::tune::enum_value(name, text);
  };
  for (const char* name : {"notes", "chord", "root"}) {
    // An argument that is absent, or neither text nor a number, makes no change here. Only an
    // unknown word is an error.
    if (!args.contains(name)) continue;
    const Json& v = args[name];
    if (v.is_string()) {
      const auto number = word_value(name, v.get<std::string>());
      if (!number) return util::fail("unknown " + std::string(name) + " '" + v.get<std::string>() + "'");
      changes.insert_or_assign(name, *number);
    } else if (v.is_number()) {
      changes.insert_or_assign(name, v.get<double>());
    }
  }
  for (const char* name : {"octave", "formant", "bands"}) {
    if (args.contains(name) && args[name].is_number())
      changes.insert_or_assign(name, args[name].get<double>());
  }
  if (args.contains("mix") && args["mix"].is_number()) {
    const double mix = args["mix"].get<double>();
    // A value above 1 is read as a percentage: 35 becomes 0.35, while 1 stays fully vocoded.
    changes.insert_or_assign("mix", mix > 1 ? mix / 100.0 : mix);
  }
  const auto key = commands::arg_str(args, "key");
  const auto scale = commands::arg_str(args, "scale");
  const bool key_is_project = key && key->size() == 7 && vc_lower(*key) == "project";
  // Only "project" with no scale turns following on. With a scale beside it, the project's key is
  // taken as a fixed value.
  if (key_is_project && !scale) {
    changes.insert_or_assign("follow_project", 1);
  } else if (key || scale) {
    // The missing half comes from the project, not from the device's earlier setting. In a project
    // in A minor, scale "dorian" alone stores A and dorian, and key "D" alone stores D and minor.
    const std::string key_text = key && !key_is_project ? *key : project_key;
    const std::string scale_text = scale ? *scale : project_scale;
    const auto k = word_value("key", key_text);
    if (!k) return util::fail("unknown key '" + key_text + "'");
    const auto sc = word_value("scale", scale_text);
    if (!sc) return util::fail("unknown scale '" + scale_text + "'");
    if (*sc > 12) return util::fail("Doder takes a named scale (a custom one belongs to Vocal Tune)");
    // Following has to be switched off along with storing the key; later changes to the project's
    // key then leave this device as it is.
    changes.insert_or_assign("follow_project", 0);
    changes.insert_or_assign("key", *k);
    changes.insert_or_assign("scale", *sc);
  }
  return changes;
}

// Where the notes and the carrier come from: the MIDI source's track in the device's state,
// the carrier's track as its side-chain key.
util::Status wire_sources(model::Project& project, model::Plugin& device, const std::string& id,
                          const std::optional<std::string>& source, const Json& args,
                          dsp::ParamMap& changes) {
  if (source) {
    if (!source->empty()) {
      // Naming a source overrides any notes argument, since the notes of that track are used only
      // in midi mode.
      changes.insert_or_assign("notes", 2);
      device.state = Json{{"midi_from", *source}}.dump();
    } else {
      device.state.reset();
      const auto notes = device.params.find("notes");
      // With the source gone, midi mode falls back to follow, unless the call chose a notes mode
      // itself. The test sees the parameters after any style was applied, so it also catches a
      // style that has just set midi.
      if (notes != device.params.end() && std::round(notes->second) == 2 && !changes.contains("notes")) {
        changes.insert_or_assign("notes", 0);
      }
    }
  }
  // The side-chain and the carrier parameter are changed together in both branches; without
  // carrier_from neither is touched.
  if (const auto from = commands::arg_str(args, "carrier_from")) {
    if (vc_is_off(vc_lower(*from))) {
      device.sidechain.reset();
      changes.insert_or_assign("carrier", 0);
    } else {
      auto key_in = commands::apply_sidechain_key(project, device, id, *from, false);
      if (!key_in) return util::fail(key_in.error());
      device.sidechain = std::move(*key_in);
      changes.insert_or_assign("carrier", 1);
    }
  }
  return {};
}

// What the device now does, in a sentence, and what to do when it has nothing to play.
std::string device_note(const model::Plugin& device, const model::Track& track) {
  // A missing notes parameter counts as 0, follow, which ends in the last branch.
  const auto notes =
      static_cast<int>(std::round(device.params.contains("notes") ? device.params.at("notes") : 0));
  std::string note;
  // Tested before the notes modes, because with another track's audio as carrier the synth's notes
  // are not what is heard. The side-chain and the carrier parameter are stored separately, so both
  // have to be set.
  if (device.sidechain && device.params.contains("carrier") && device.params.at("carrier") > 0.5) {
    note =
        "The carrier is the other track's audio, taken before its fader: pull that track down or mute it if "
        "it should only be heard through the voice. It speaks only while both it and the voice are sounding.";
  } else if (notes == 1) {
    note =
        "One held chord: the words pulse through it. Change root or chord to move it; automate root to "
        "follow the song.";
  } else if (notes == 2 && tune_cmd::midi_from(device)) {
    // A named source is tested before the live keyboard, so an armed track with midi_from still
    // gets this text.
    note =
        "The carrier plays the named track's notes: it sounds only where that track has notes and the voice "
        "is sounding.";
  } else if (notes == 2 && (track.armed || track.monitor)) {
    note = "Notes come from the keyboard: hold a chord and sing.";
  } else if (notes == 2) {
    note =
        "notes is midi but no track is named and this track is not armed, so the carrier has nothing to "
        "play: pass midi_from, or arm the track and play.";
  } else if (notes == 3) {
    note =
        "Harmony: chords from the key under the voice; the chord moves only when a sung note settles outside "
        "it. root sets how high the chords sit.";
  } else {
    note =
        "Follow: the carrier takes the sung pitch onto the key. If it jumps between notes on a wobbly take, "
        "put Vocal Tune ahead of it or lower snap.";
  }
  return note;
}

}  // namespace

// Runs inside the edit, with chords already read by the caller if they were asked for. It takes
// args as given and relies on each helper to ignore or reject values of the wrong type.
commands::CmdResult run(engine::EngineState& state, std::string_view target,
                        const std::optional<ChordReading>& chords, const Json& args) {
  model::Project& project = state.project;
  if (target.size() == 6 && vc_lower(target) == "master") {
    return util::fail("Doder listens to one voice: put it on the vocal's own track, not the master");
  }
  auto id = commands::resolve_track(project, target);
  if (!id) return util::fail(id.error());
  const std::string project_key = project.key, project_scale = project.scale;
  // Has to come before the track pointer is taken: writing the chords can append to project.tracks
  // and move every element.
  auto source = midi_source(state, chords, args);
  if (!source) return util::fail(source.error());
  model::Track* track = vc_track_mut(project, *id);
  if (track == nullptr) return util::fail("track vanished");
  if (track->kind != model::TrackKind::audio) {
    return util::fail(
        "'" + track->name +
        "' is not an audio track: Doder goes on the track of the voice that should speak. To make a synth or "
        "a bus speak, put Doder on the vocal and pass that track as carrier_from");
  }
  // The first vocoder in the chain is the one adjusted; any further ones stay as they are.
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < track->chain.size(); ++i) {
    if (track->chain[i].kind == model::PluginKind::builtin && track->chain[i].type == "vocoder") {
      at = i;
      break;
    }
  }
  const bool created = !at;
  model::Plugin device;
  if (at) {
    // Works on a copy, so an error in the steps below leaves the device in the chain unchanged.
    device = track->chain[*at];
  } else {
    device.id = "fx_" + model::random_id(6);
    device.kind = model::PluginKind::builtin;
    device.type = "vocoder";
    device.name = "Doder";
    device.params = dsp::default_params("vocoder");
  }
  // The order decides who wins: the style replaces all parameters, the arguments go over it, and
  // the sources go over the arguments. Style "robot" with mix 50 thus ends at mix 0.5, whatever
  // the preset says.
  if (util::Status done = apply_style(device, args, created, chords); !done) return util::fail(done.error());
  auto changes = arg_changes(args, project_key, project_scale);
  if (!changes) return util::fail(changes.error());
  if (util::Status done = wire_sources(project, device, *id, *source, args, *changes); !done)
    return util::fail(done.error());
  // Goes through the parameter registry instead of writing the map directly, so a change it
  // refuses ends the command before the chain is touched.
  if (auto merged = dsp::merge_params("vocoder", device.params, *changes); !merged)
    return util::fail(merged.error());
  // Bypass is a field of the device and not a parameter, so neither a style nor the merge affects
  // it.
  if (args.contains("bypass") && args["bypass"].is_boolean()) device.bypass = args["bypass"].get<bool>();
  // Looked up again because wire_sources had the project open to change; a track added there would
  // have left the old pointer dangling.
  track = vc_track_mut(project, *id);
  if (track == nullptr) return util::fail("track vanished");
  std::size_t index = 0;
  if (at) {
    index = *at;
    // Copied rather than moved, because describe and device_note still read device below.
    track->chain[index] = device;
  } else {
    index = track->chain.size();
    // A new device goes to the end of the chain, after the effects already there.
    track->chain.push_back(device);
  }
  Json out = describe(device, project);
  out["created"] = created;
  out["index"] = index;
  const std::string note = device_note(device, *track);
  out["note"] = note;
  if (chords) {
    out["chords"] = chords::to_json(chords->chords);
    out["chords_read_from"] = chords->read_from;
    // Must stay the same text as k_sc_chord_track in song_chords.cpp, the name the track is
    // created and found under.
    out["chord_track"] = "Doder Chords";
  }
  return out;
}

commands::CmdResult vocoder(engine::Engine& engine, const Json& args) {
  if (!args.is_object() || !args.contains("target") || !args["target"].is_string()) {
    return util::fail("missing 'target' (the track with the voice on it)");
  }
  const std::string target = args["target"].get<std::string>();
  std::optional<ChordReading> chords;
  // A null chords_from counts as not given.
  if (args.contains("chords_from") && !args["chords_from"].is_null()) {
    // Done before the edit begins: it renders whole tracks and takes the engine's state itself, so
    // it must not run under the edit's lock. A failed reading returns here with the project
    // untouched.
    auto reading = read_chords(engine, args["chords_from"], target);
    if (!reading) return util::fail(reading.error());
    chords = std::move(*reading);
  }
  return commands::edit(engine, [&](engine::EngineState& st) { return run(st, target, chords, args); });
}

::commands::CommandList command_list() {
  // The word lists in the schema repeat the tables at the top by hand. A style or mode added there
  // has to be added here as well, or callers are not offered it.
  commands::CmdSpec s;
  s.name = "vocoder";
  s.description =
      "Put Doder (the vocoder) on a vocal track, or adjust the one already there, in one undo step: \"vocode "
      "the hook\", \"make her a robot\", \"give me a choir behind the lead\", \"talkbox on the ad-libs\", "
      "\"let the pad speak the words\". The track's voice shapes a carrier so the carrier speaks the words. "
      "With nothing but a target it follows the sung melody on the project key and stacks a triad on it, so "
      "it harmonises with no setup. notes chord holds one chord; midi_from names an instrument track whose "
      "notes play the carrier (the usual way to give it a written part); carrier_from uses another track's "
      "audio (a pad, a guitar, a whole bus) as the carrier instead of the built-in synth. Usually the "
      "vocoded sound wants to sit beside the dry vocal, not replace it: duplicate the vocal track first and "
      "vocode the copy, or use mix below 1. Calling it again changes only what you pass. Everything else "
      "(bands, clarity, consonants, wave, freeze, width, attack/release) is set with fx_set on the device.";
  Json p = Json::object();
  p["target"] = ::commands::schema_prop("string", "Track id or name: the track with the voice on it");
  p["style"] = vc_enum_prop(
      "A starting point: robot (12 bands, one saw note on the sung melody: the classic), choir (triads on "
      "the melody, wide and slow), talkbox (narrow pulse, bright, glides like a played lead), whisper (all "
      "noise, no notes), deep (an octave down with a bigger mouth), pad (one held seventh chord the words "
      "pulse through), keys (played from MIDI: pair with midi_from), vintage (8 bands, square, raw). Default "
      "for a new device: choir",
      {"robot", "choir", "talkbox", "whisper", "deep", "pad", "keys", "vintage"});
  p["notes"] = vc_enum_prop(
      "Where the synth's notes come from: harmony (chords from the key, moving only when the melody leaves "
      "them: the steady choice), follow (every sung note, on the key), chord (one held chord on root), midi "
      "(midi_from, or played live on an armed track)",
      {"follow", "chord", "midi", "harmony"});
  p["midi_from"] = ::commands::schema_prop(
      "string", "Instrument track whose MIDI notes play the carrier; sets notes to midi. \"none\" clears it");
  // Written out without a type, because it takes either a string or a list.
  p["chords_from"] =
      Json{{"description",
            "Sing the song's own chords: \"song\" reads them from the session's instruments (everything but "
            "drums and vocals), or name the tracks to read (a string, or a list). Writes them as a MIDI clip "
            "on a muted track called Doder Chords and plays the carrier from it, so the chords can be "
            "edited. The steady choice when the singer's pitch wanders."}};
  p["carrier_from"] = ::commands::schema_prop(
      "string",
      "Track or bus whose audio becomes the carrier instead of the synth (taken before its fader, so that "
      "track can be pulled down or muted in the mix). \"none\" goes back to the synth");
  p["chord"] = vc_enum_prop(
      "What is stacked on each note in follow and chord: unison, octave, fifth, triad, seventh, open. Triads "
      "and sevenths use the key's own notes",
      {"unison", "octave", "fifth", "triad", "seventh", "open"});
  p["root"] = ::commands::schema_prop("string", "Note the held chord sits on, e.g. \"A2\" (notes = chord)");
  p["key"] = ::commands::schema_prop(
      "string",
      "Root of the scale, e.g. \"A\", \"Bb\"; \"project\" (the default) follows the project key and scale");
  p["scale"] =
      ::commands::schema_prop("string",
                              "major, minor, chromatic, dorian, phrygian, lydian, mixolydian, locrian, "
                              "major_pentatonic, minor_pentatonic, blues, harmonic_minor, melodic_minor");
  p["octave"] = ::commands::schema_prop("number", "Carrier octave shift, -2 to 2");
  p["formant"] = ::commands::schema_prop("number",
                                         "Semitones, -12 to 12: up is a smaller, younger mouth, down a "
                                         "bigger, darker one; the notes do not move");
  p["bands"] = ::commands::schema_prop("number", "8 to 32: fewer is more robotic, more reads like speech");
  p["mix"] = ::commands::schema_prop("number", "0 to 1, dry voice to vocoded");
  p["bypass"] = ::commands::schema_prop("boolean", "Bypass or un-bypass the device");
  // Arguments not listed above are ruled out by the schema, so a new one has to be declared here
  // as well as read in run or its helpers.
  s.schema = Json{{"type", "object"},
                  {"properties", p},
                  {"required", Json::array({"target"})},
                  {"additionalProperties", false}};
  return {{.spec = std::move(s), .handler = &::commands::call<&vocoder>}};
}

}  // namespace vocoder_cmd
