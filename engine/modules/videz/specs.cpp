// The catalogue entries of the seven Videz commands. Their descriptions are what the
// assistant and outside agents work from, so they name the vocabulary and typical calls.

#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"
#include "engine/dsp/videz/presets.h"
#include "engine/modules/videz/videz_cmds.h"

namespace commands::videz {

// Builds the list anew on each call. An entry holds the command's name, its description, its
// properties, the names of the required ones and a flag, which is true here for the two listing
// and describing commands. command_list() in videz_cmds.cpp carries the same seven texts beside
// their handlers, so a change to a description or property has to be made in both for them to
// agree.
std::vector<CmdSpec> specs() {
  using nlohmann::json;
  // Takes views, so literals and strings joined on the spot both fit. The joined strings die at
  // the end of their statement, which is fine because a json value owns its text.
  const auto prop = [](std::string_view type, std::string_view d) { return schema_prop(type, d); };
  // Taken from the preset table, so a category added there shows up in these descriptions without
  // an edit here.
  const std::string categories = dsp::videz::presets::category_list();
  // Shared by the arpeggiator and the sequencer, which keeps their lists of step lengths the same.
  const std::string rates = "1/4, 1/8d, 1/8, 1/8t, 1/16, 1/16t, 1/32";
  // Five entries use this property. videz_audition words its own because a track is optional
  // there, and videz_presets takes none.
  const json track = prop("string", "Instrument track id or name.");
  std::vector<CmdSpec> out;

  // Describes one row of `mods`. The nested pairs become a JSON object because each starts with a
  // string key. The meaning of an amount depends on its target: 0.02 on pitch is 0.02 x 24 = 0.48
  // semitones, and 0.2 on cutoff is 0.2 x 5 = 1 octave. `wheel` is left out of the required names
  // below, so a row may omit it.
  json mod_items = {
      {"from", prop("string",
                    "lfo1, lfo2, osc3, filter_env, amp_env, noise, velocity, keytrack, "
                    "modwheel, aftertouch")},
      {"to", prop("string", "pitch, osc2_pitch, cutoff, resonance, wave, pwm, amp, drive")},
      {"amount", prop("number", "-1 to 1. pitch: 1 = 24 st (0.02 = gentle vibrato); cutoff: 1 = 5 octaves")},
      {"wheel", prop("boolean", "Depth follows the mod wheel")}};
  // The order given in the text matters to callers: a preset replaces the whole sound, so
  // parameters sent in the same call land on top of it and are not lost. The handler looks among
  // user presets only when no category comes with the name, which is why the two together are
  // described as a search. Only the track is required.
  out.push_back(schema_object(
      "videz_patch",
      "Program Videz (the analog-style mono/duo synth) on an instrument track in one undoable step: load a "
      "factory "
      "or user preset and/or set parameters on top. If the track has another instrument, Videz replaces it "
      "(the "
      "MIDI stays). Order: preset (or category, or init) replaces the whole sound, then params, mods and "
      "pattern "
      "apply over it. Returns the resulting sound described. Typical: {track, preset: \"Rubber Funk\"}; "
      "{track, "
      "params: {cutoff: 900, resonance: 0.5, drive: 0.4, glide_ms: 120}}; {track, mods: [{from: \"lfo1\", "
      "to: "
      "\"cutoff\", amount: 0.2}]}. Parameters: osc1-3_wave (triangle, sharktooth, saw, square, wide_pulse, "
      "narrow_pulse, variable), osc1-3_octave (32, 16, 8, 4, 2), osc*_semi, osc*_fine (cents), osc*_shape, "
      "osc2_sync, osc3_lfo, osc3_keytrack, sub_octave, sub_wave, noise_type, mix_osc1/2/3, mix_sub, "
      "mix_noise, "
      "feedback (overdrive loop), cutoff (Hz), resonance (0-1, sings from ~0.9), slope (6/12/18/24), drive, "
      "keytrack (off, third, two_thirds, full), env_amount (-1..1, 1 = +6 oct), bass_comp, fenv_* and aenv_* "
      "(attack_ms, decay_ms, sustain, release_ms, loop, velocity), lfo1/2_shape/rate/sync/retrig, glide_ms, "
      "glide_mode (always, legato), glide_curve (linear, exponential), voicing (mono, duo), priority (last, "
      "low, "
      "high), env_trigger (retrigger, legato), modwheel, age (drift), transpose, out_drive, delay_* and "
      "spring_*, "
      "level_db.",
      {{"track", track},
       {"preset", prop("string",
                       "Factory or user preset name (videz_presets lists them). With category, a search "
                       "inside that category.")},
       {"category", prop("string", categories + ". Alone it loads that category's first patch.")},
       {"init", prop("boolean", "Start from the init patch (two saws, ladder open-ish, nothing else)")},
       {"params",
        {{"type", "object"},
         {"description",
          "Any Videz parameters: numbers in real units, choices by name, e.g. { "
          "\"osc1_wave\": \"sharktooth\", \"osc2_fine\": 7, \"cutoff\": 650, \"resonance\": "
          "0.55, \"slope\": \"24\", \"fenv_decay_ms\": 260, \"glide_ms\": 90 }"}}},
       {"mods",
        {{"type", "array"},
         {"description", "Modulation rows (six slots). Same from+to changes that row; amount 0 clears it."},
         {"items", {{"type", "object"}, {"properties", mod_items}, {"required", {"from", "to", "amount"}}}}}},
       {"pattern", prop("string", "Sequencer steps in the step notation (see videz_seq)")},
       {"from", prop("string",
                     "\"panel\" when the instrument's own preset browser asks (it is not counted as adding "
                     "the instrument)")}},
      {"track"}, false));

  // Takes just a track. The handler fails when that track holds no Videz, and its message then
  // points to videz_patch.
  out.push_back(
      schema_object("videz_describe",
                    "Describe the Videz patch on a track: voicing and glide, each oscillator, mixer (sub, "
                    "noise, feedback), the "
                    "filter, both envelopes, LFOs and modulation rows in real units, arp and sequencer, "
                    "output effects, plus "
                    "`changed` (every parameter that differs from init). Read this before changing a sound.",
                    {{"track", track}}, {"track"}, true));

  // "user" is appended by hand because it is not in the preset table's category list;
  // presets_command answers it separately. Nothing is required, and a call without arguments lists
  // all presets.
  out.push_back(schema_object("videz_presets",
                              "List Videz's factory presets (and user ones) by category, each with a "
                              "one-line description and tags. Filter "
                              "by category and/or query words (\"acid\", \"glide lead\", \"berlin\").",
                              {{"category", prop("string", categories + ", user")},
                               {"query", prop("string", "Words to match in names, tags and descriptions")}},
                              {}, true));

  // Only the track is required, since a call with nothing else is a read. Swing is a share of a
  // step: at 0.33 every second step comes a third of a step late, so a pair of steps splits 1.33
  // to 0.67, the 2 to 1 of a triplet feel.
  out.push_back(schema_object(
      "videz_arp",
      "Set or read Videz's arpeggiator on a track (one undo step when anything is set; with only track it "
      "just "
      "reads). Held keys play one at a time, locked to the tempo and the bar. Turning the arp on turns the "
      "sequencer off.",
      {{"track", track},
       {"on", prop("boolean", "")},
       {"mode", prop("string", "up, down, up_down, order (as played), random")},
       {"octaves", prop("integer", "1-4")},
       {"rate", prop("string", rates)},
       {"gate", prop("number", "0.05-1 of a step; 1 = legato")},
       {"swing",
        prop("number", "0-0.5 of a step on every second step (0.17 light shuffle, 0.33 triplet swing)")},
       {"latch", prop("boolean", "Keep playing after the keys are released")}},
      {"track"}, false));

  // The example pattern has eight steps, so it also sets the length to 8. With key 48 held it
  // reads 48, 48 accented, 60, a rest, 55 gliding into 53, then 51 tied into 51. The fields of a
  // single step edit stand in the description alone, as the item schema asks for no more than an
  // object; `step` counts from 1.
  out.push_back(schema_object(
      "videz_seq",
      "Set or read Videz's 16-step sequencer on a track (one undo step when anything is set; with only track "
      "it "
      "just reads). A held key plays the pattern transposed to it, locked to the bar. Step notation: up to "
      "16 "
      "space-separated steps, each a semitone offset from the held key (0, 12, -5, 7) or r for a rest, with "
      "suffixes ! accent, / glide into the next step, ~ tie (hold into the next step): \"0 0! 12 r 7/ 5 3~ "
      "3\". "
      "Turning the sequencer on turns the arp off. to_clip writes the pattern into a MIDI clip on the track "
      "(so it "
      "can be edited as notes) and switches the sequencer off.",
      {{"track", track},
       {"on", prop("boolean", "")},
       {"pattern", prop("string", "Steps in the step notation; sets the length too")},
       {"steps",
        {{"type", "array"},
         {"description", "Edit single steps: [{step: 1-16, note?, rest?, accent?, glide?, tie?}]"},
         {"items", {{"type", "object"}}}}},
       {"length", prop("integer", "1-16 steps")},
       {"rate", prop("string", rates)},
       {"gate", prop("number", "0.05-1 of a step")},
       {"swing", prop("number", "0-0.5 of a step on every second step")},
       {"latch", prop("boolean", "Keep running after the key is released")},
       {"transpose", prop("integer", "Shift every step by this many semitones")},
       {"to_clip",
        {{"type", "object"},
         {"description",
          "{ root: MIDI note (default 48), start: time (bars as text like \"5\", or "
          "seconds), bars: length (default 1) }"}}}},
      {"track"}, false));

  // No argument is marked required because `stop` works alone. The handler itself insists on a
  // preset or a track otherwise, and the preset wins when both are given.
  out.push_back(schema_object(
      "videz_audition",
      "Hear a Videz preset (or the track's current sound) without changing anything: a short phrase that "
      "suits "
      "the sound (a riff for basses and leads, a held key for sequences and arps, a chord for duo pads) is "
      "rendered and played on the preview output. stop: true stops it.",
      {{"track", prop("string", "Track whose Videz sound to play when no preset is given")},
       {"preset", prop("string", "Factory or user preset name")},
       {"note", prop("integer", "Root note (default by kind: C2 for basses, C4 for leads)")},
       {"stop", prop("boolean", "Stop the preview")}},
      {}, false));

  // Both required names match what the handler demands. Replacing applies to user presets; a
  // factory name is refused with an error.
  out.push_back(schema_object(
      "videz_preset_save",
      "Save the Videz patch on a track as a user preset, available in every project (videz_presets lists it "
      "under "
      "\"user\", videz_patch loads it by name). Saving under an existing user name replaces it.",
      {{"track", track},
       {"name", prop("string", "Preset name")},
       {"category", prop("string", categories)},
       {"about", prop("string", "One line on what it is for")},
       {"tags", {{"type", "array"}, {"items", {{"type", "string"}}}}}},
      {"track", "name"}, false));
  return out;
}

}  // namespace commands::videz
