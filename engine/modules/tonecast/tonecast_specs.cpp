// The catalogue entries of the tonecast_* commands, in their fixed order. The descriptions
// are what the assistant reads to choose a command and to speak about its results.

#include "engine/catalog/command_spec.h"
#include "engine/modules/tonecast/tonecast_cmds.h"

namespace commands::tonecast {
namespace {

using nlohmann::json;

// Shared by the seven entries that act on one track, so they describe it in the same words. "With
// (or to get)" covers both kinds: describe, set, ab, save and rig work on a Tonecast already
// there, while capture and load can add one.
constexpr std::string_view k_track =
    "Track id or name with (or to get) the Tonecast: the DI guitar or bass track.";
// Used by tonecast_set and tonecast_rig, the two entries that take a gesture id. A knob dragged
// through twenty values sends twenty calls with one id and leaves a single undo step.
constexpr std::string_view k_gesture = "Drag id: consecutive calls with the same id are one undo step";
constexpr std::string_view k_rig_name = "Rig name";

// Short form of schema_prop that keeps the property tables below readable. It adds nothing of its
// own, so the type must be a JSON Schema type name such as "string" or "integer".
json p(std::string_view type, std::string_view d) { return schema_prop(type, d); }

// Makes a string property limited to the given words: choices({"guitar", "bass"}) gives {"type":
// "string", "enum": ["guitar", "bass"]}. It takes no description, so a caller that wants one adds
// the key to the returned object, as specs() does for learn and for the instrument of
// tonecast_load.
json choices(std::initializer_list<std::string_view> values) {
  // json::array() makes enum an array from the start, so it would be an empty array and not null
  // even for an empty list. Filling it in a loop also avoids the brace rules of nlohmann::json,
  // which can turn nested lists into objects.
  json out = {{"type", "string"}, {"enum", json::array()}};
  // push_back copies the text into the json value, so the result doesn't depend on the views
  // staying alive.
  for (std::string_view v : values) out["enum"].push_back(v);
  return out;
}

}  // namespace

// Builds the ten entries anew on each call and returns them by value, in the order of the
// push_back calls. The schemas carry names, types and words only: ranges, defaults and which
// arguments go together are mostly stated in the descriptions, so a change to a handler's
// behaviour needs the matching sentence changed here too.
std::vector<CmdSpec> specs() {
  std::vector<CmdSpec> out;
  // The same three words appear in the descriptions of tonecast_capture and tonecast_status, so
  // renaming one means changing it in all these places.
  json learn_choice = choices({"off", "quick", "refine"});
  // Assigning to a new key adds it beside type and enum. This has to happen before the entry below
  // is built, because the property table takes a copy of the object.
  learn_choice["description"] =
      "Learn the amp after the quick match: quick (default, about a minute), refine (several minutes), off";
  // Track and instrument are required; the source is clip or file, and the player's own signal is
  // di or di_file, each pair told apart only by the text. The two wait flags cover two stages:
  // wait holds the call until the quick match is on the track, wait_learn until learning has
  // landed too. With the defaults the call therefore returns while learning may still run, and the
  // caller follows it through tonecast_status. learn_steps swaps the time budget for a step count,
  // so a run no longer depends on the speed of the machine.
  out.push_back(schema_object(
      "tonecast_capture",
      "Match an amp-and-cabinet rig to a section of a song where a guitar or bass plays, and put it on a "
      "track as "
      "the Tonecast device (first insert; an Tonecast already there is replaced), one undo step when it "
      "lands. "
      "Source: clip (an audio clip on the timeline holding the song) with start/end in timeline seconds, or "
      "file "
      "(an audio file path) with start/end in seconds of the file; 3-20 s where the instrument is as exposed "
      "as "
      "possible (intro riff, break, solo) works best. This is a blind match (a finished song has no dry "
      "signal), "
      "not a clone: only amp and cabinet are modelled, never delay, reverb or modulation. di (an audio clip) "
      "or "
      "di_file (a path): the player's own DI of that part makes the fit much closer (it is fitted to their "
      "instrument and level); without it, built-in plucked-string signals stand in. When the DI is the very "
      "performance in the section (recorded together with the amp, or the DI track of the same take: "
      "recognised "
      "automatically, any offset up to half a second), learning compares the two directly (a true pair) and "
      "the "
      "learned amp gets much closer than any blind match. isolate: auto (default: built-in isolation: stereo "
      "position, drums taken off, frames where the instrument dominates), none (the section already is the "
      "instrument alone, e.g. a stem), model (a separation model; none ships, see tonecast_status). learn: "
      "after "
      "the quick match (a fitted amp-and-cabinet rig, a few seconds) Tonecast learns the amp. With no DI of "
      "the "
      "same take, a pretrained model reads the amp from the section itself in about a second: a small "
      "network and "
      "a cabinet decoded from the section's tone (no training, no DI needed); the learned amp is what plays, "
      "from "
      "clean to high gain (on real amps with a known answer it is the closer of the two); it carries no "
      "score "
      "(scored: false, with a closeness sentence saying how close such captures come: say that, never a "
      "number of "
      "your own); the reading also sets the quick match's gain (the report says which plays and why). With "
      "the DI "
      "of the same take (a true pair) a small network and a short cabinet are trained on the pair on top of "
      "the "
      "fit: quick (default, about a minute), refine (several minutes), and the better of the two on the "
      "held-out "
      "end of the section is kept. off = the quick match only. The quick match lands first and plays while "
      "the amp "
      "is learned; the result replaces it in the same undo step when nothing else was changed meanwhile. "
      "Blocks "
      "until the quick match has landed (a few seconds) unless wait: false; learning then goes on in the "
      "background and tonecast_status shows its progress and lands the result (wait_learn: true blocks until "
      "learning is over too). Returns the rig description with the match score (0-100), confidence and what "
      "limits it; say those to the user, and suggest a more exposed section or a DI when the result says so.",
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
      {"track", "instrument"}, false));
  // Passes false at the end although it looks like a plain query: a quick match or finished
  // capture that is ready lands on its track during this call, so polling can change the project.
  // tonecast_describe and tonecast_rigs, which only report, pass true. A caller that used wait:
  // false relies on this call to bring the result in.
  out.push_back(schema_object(
      "tonecast_status",
      "State of the Tonecast capture job: stage (reading the section, isolating the instrument, quick match, "
      "learning the amp, done), progress 0-1, score (the best match score so far, 0-100: it rises while the "
      "amp "
      "is learned), learn (off / quick / refine), or the finished result / error; and of the optional "
      "separation "
      "model. A quick match that is ready, and a finished capture, land on their track here if they have not "
      "yet.",
      json::object(), {}, false));
  // Has no arguments, since it acts on the running capture and not on a track. The song scan has
  // its own cancel command, so stopping one does not stop the other.
  out.push_back(schema_object("tonecast_cancel",
                              "Stop the running Tonecast capture; nothing changes in the project.",
                              json::object(), {}, false));
  // The way to read state that other commands need: the slot ids that tonecast_rig takes for set,
  // remove and move come from the chain reported here, and the current edits are the base for
  // relative moves in tonecast_set. The text separates scored from unscored captures because a
  // score of 0 with scored: false means that no score exists, not that the match is poor.
  out.push_back(schema_object(
      "tonecast_describe",
      "Describe the Tonecast on a track: the rig (name, instrument, voicing: clean / edge / crunch / "
      "high_gain / "
      "fuzz, bass: clean / grit / driven; fitted gain, tightness, mid push, sag), the captured cabinet "
      "response, the "
      "current edits, whether a learned amp plays on top of the fit (engine: learned / parametric, the "
      "network, its "
      "memory in ms, stored size, and at device rates other than 48 kHz the latency of the resampler it runs "
      "through), and the capture report: match score 0-100 for what plays plus score_parametric and "
      "score_learned "
      "(how close the captured tone is, on the signals it was fitted with; a learned amp read without a DI "
      "has "
      "scored: false, score 0 and a closeness sentence instead), confidence 0-1 (how much of the analysed "
      "section "
      "was the instrument), envelope / dynamics / density distances, how it was isolated, what it was fitted "
      "with, "
      "and the limits in plain words. Read this before telling the user how close the match is.",
      {{"track", p("string", k_track)}}, {"track"}, true));
  // The knobs have no type on purpose of the two input forms: a number sets the offset and a
  // string moves it. With gain at 4, gain: 6 gives 6, while gain: "+2" also gives 6 but would give
  // 8 when sent again. An empty object is a schema that accepts any value, so declaring these as
  // number would shut out the string form. The ranges stand only in the description. reset is
  // applied before the other values, so one call can go back to the captured tone and then set new
  // offsets.
  out.push_back(schema_object("tonecast_set",
                              "Edit the Tonecast on a track, one undo step. All are offsets on the captured "
                              "tone: gain (dB, -24..24: \"more "
                              "gain / dirtier\" = +4-8, \"cleaner\" = -6-12), bass, mid, treble, presence "
                              "(dB, -12..12: \"brighter\" = "
                              "treble/presence +2-4, \"less fizz\" = presence -3, \"scooped\" = mid -4, "
                              "\"fatter\" = bass +3), tight (-1..1: "
                              "\"tighter low end / less flub\" = +0.4, \"looser, fuller\" = -0.4), cab_blend "
                              "(0-1, 1 = the captured cabinet), "
                              "level_db (output), input_db (trim for a DI that is quieter or hotter than the "
                              "rig expects: too clean compared "
                              "with the target usually means the DI is quiet, raise it). Numbers set; "
                              "strings \"+2\" / \"-3\" move. reset: "
                              "true goes back to the tone as captured first.",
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
                              {"track"}, false));
  // Both properties are required, so the caller names the state it wants instead of flipping the
  // current one, and sending the same call twice leaves the same state.
  out.push_back(schema_object(
      "tonecast_ab",
      "A/B on the Tonecast: target true plays the section the rig was captured from in place of the track's "
      "signal, "
      "at the rig's loudness; false goes back to the instrument through the rig. Only for rigs captured in "
      "this "
      "project (a loaded rig has no target audio). Not an undo step worth keeping: it is a monitoring "
      "switch.",
      {{"track", p("string", k_track)}, {"target", p("boolean", "true = hear the target section")}},
      {"track", "target"}, false));
  // Instrument is an optional property here, as the empty list of required names shows. The names
  // this returns are what tonecast_load takes as rig and what tonecast_rig accepts as amp for a
  // saved rig.
  out.push_back(schema_object("tonecast_rigs",
                              "List rigs Tonecast can load: starting rigs that ship (generic cabinets: "
                              "clean, edge, crunch, high gain, fuzz; "
                              "bass clean, grit, driven) and the user's saved rigs (captured tones, usable "
                              "in any project) with instrument, "
                              "voicing and match score.",
                              {{"instrument", choices({"guitar", "bass"})}}, {}, true));
  // Name is required, so there is no fallback name. It is also the key: saving "Lead" twice leaves
  // one rig called "Lead", the later one, with the edits that were current at that moment.
  out.push_back(schema_object(
      "tonecast_save",
      "Save the Tonecast on a track, with its current edits, as a named user rig for any "
      "project. Saving under an existing name replaces it.",
      {{"track", p("string", k_track)}, {"name", p("string", k_rig_name)}}, {"track", "name"}, false));
  // Has three cases, not two: true adds the cabinet, false leaves it out, and no value at all lets
  // the capture's own metadata decide. A handler that read an absent value as false would lose the
  // third case.
  json cab_choice =
      p("boolean", "For a .nam file: add a cabinet after it (default: when the capture has none)");
  // Starts from the usual two words and gets its own description, because here the instrument
  // picks the cabinet and ranges for a .nam file and may be left out, while in tonecast_capture it
  // is required.
  json instrument_choice = choices({"guitar", "bass"});
  instrument_choice["description"] = "For a .nam file: which cabinet and ranges to use (default guitar)";
  // Only track is required, since three kinds of call are valid: rig by name, file by path, or cab
  // alone, which switches the cabinet behind the NAM capture already loaded and keeps the knobs.
  // Requiring rig or file in the schema would rule out the last one. The entry reuses the rig name
  // text of tonecast_save, as a name saved there can be loaded here.
  out.push_back(schema_object(
      "tonecast_load",
      "Load a rig into the Tonecast on a track, adding the device as the first insert if the track has none; "
      "one "
      "undo step. rig: a user rig or a starting rig by name (tonecast_rigs). Or file: a NAM capture (.nam, "
      "Neural "
      "Amp Modeler: amp, pedal or full-rig captures people share by the thousand, e.g. on TONE3000); it "
      "plays in "
      "place of Tonecast's gain stages, and gain (drive into the capture), tight, bass/mid/treble/presence, "
      "cab_blend and level work around it. cab: true puts Tonecast's generic cabinet after the capture (for "
      "an "
      "amp-only or preamp capture), false leaves it out (the capture already has its cabinet); default from "
      "the "
      "capture's own metadata (no cabinet in it = add one). The output level is set so it sits with other "
      "rigs. "
      "With only cab (no rig, no file) it switches the cabinet after the NAM capture already on the track, "
      "keeping "
      "the knob settings.",
      {{"track", p("string", k_track)},
       {"rig", p("string", k_rig_name)},
       {"file", p("string", "Or: path to a .nam capture file")},
       {"instrument", instrument_choice},
       {"cab", cab_choice}},
      {"track"}, false));
  // One command with seven operations: op picks which of the other properties count, and their
  // descriptions start with the op they belong to. Positions count from 0 within a zone, pedals or
  // rack, so op move with slot 7 and to 0 puts that effect first in its own zone and can't carry a
  // pedal past the amp. Slot is an id and not a position. Values is an open object because the
  // knob names depend on kind, and amp is a plain string because it also takes saved rig names.
  // Note that cab is a cabinet model here but a boolean in tonecast_load.
  out.push_back(schema_object(
      "tonecast_rig",
      "Build the rig around the Tonecast amp, one undo step: pedals ahead of the amp, the cabinet and "
      "microphone, "
      "rack effects after it (the whole rig is saved with tonecast_save). op add: kind (pedals: overdrive, "
      "fuzz, "
      "squeeze (compressor), gate, chorus, phaser, flanger, tremolo; rack: echo (delay), hall (reverb), "
      "graphic_eq), "
      "optional at (position in its zone, 0 = first) and values ({knob: value}); pedals always sit before "
      "the amp "
      "and rack effects after the cabinet. op set: slot (id from tonecast_describe's chain) with on (bypass "
      "switch) "
      "and/or values. op remove: slot. op move: slot, to (new position in its zone). op clear: every pedal "
      "and rack "
      "effect out. op cab: cab (1x12_open, 2x12_open, 4x12_closed, 4x10_bass, 8x10_bass, or own = the rig's "
      "own "
      "cabinet: the captured one, or the generic one), mic (dynamic, ribbon, condenser), mic_pos (0 = on the "
      "speaker's centre: bright, 1 = at its edge: darker), mic_dist (cm from the cloth, 1-30: closer = more "
      "low "
      "end). op amp: amp (a starting voicing: clean, edge, crunch, high_gain, fuzz; bass: clean, grit, "
      "driven; or a "
      "saved rig by name, whose captured amp and cabinet come with it) and optional instrument; the pedals, "
      "rack and "
      "cabinet choice stay. Knobs per kind: overdrive drive 0-10, tone 0-10, level dB; fuzz fuzz, tone, "
      "level; "
      "squeeze sustain 0-10, attack ms, level dB; gate threshold dB, release ms; chorus rate Hz, depth %, "
      "mix %; "
      "phaser and flanger rate, depth, feedback %; tremolo rate, depth; echo time ms, feedback %, mix %; "
      "hall size "
      "%, decay s, mix %; graphic_eq low, mid, high dB. Whole rigs that ship (Clean sparkle, Blues crunch, "
      "Classic "
      "rock, Modern high gain, Ambient swells, Fuzz wall, Bass grit, Bass clean) load with tonecast_load.",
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
      {"track", "op"}, false));
  return out;
}

}  // namespace commands::tonecast
