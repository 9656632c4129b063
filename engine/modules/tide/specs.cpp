/*
 * Builds the list that describes the synth, preset and note expression commands to a caller: a
 * name, a text on how to use it, the arguments as JSON schema and which of them are required.
 * Small helpers make the schema of a single argument, and specs appends the entries in the order
 * they are written. No command runs here. Handlers read their arguments by the same names, so a
 * name changed here has to change there too.
 */
#include "engine/modules/tide/specs.h"

namespace commands::tide {

namespace {

using nlohmann::json;

json str(std::string_view d) { return schema_prop("string", d); }
json integer(std::string_view d) { return schema_prop("integer", d); }
json boolean(std::string_view d) { return schema_prop("boolean", d); }
// The description is left out when d is nullopt, as for the tags of synth_preset_save. The double
// braces after "items" matter: they make an object with the key "type", while single braces would
// give an array of two strings.
json string_array(std::optional<std::string_view> d) {
  json j = {{"type", "array"}, {"items", {{"type", "string"}}}};
  if (d) j["description"] = *d;
  return j;
}

// Shared by the commands that work on a track's Tide. kTarget serves the fx_preset commands, which
// find a device on any track or on the master.
constexpr std::string_view kTrack = "Instrument track id or name.";
constexpr std::string_view kTarget = "A track id or name, or \"master\".";

}  // namespace

std::vector<CmdSpec> specs() {
  // The long texts below are adjacent string literals, which C++ joins without adding anything. A
  // piece that stops in mid-sentence must carry its own space, or two words run together.
  std::vector<CmdSpec> out;
  // The schema of one modulation row. "via" isn't among the required keys, so a row may leave it
  // out. Going by the text for amount, 0.3 on the cutoff means 3 octaves and 0.5 on fine means 100
  // cents.
  json mod_items = {
      {"type", "object"},
      {"properties",
       {{"from",
         str("env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1-4")},
        {"to", str("Destination parameter, e.g. filter1_cutoff, osc1_pos, fine, fx_reverb_mix")},
        {"amount", schema_prop("number",
                               "-1 to 1. 1 moves the destination across its whole range "
                               "(cutoff: 10 octaves; fine: 200 cents; pitch: 48 st)")},
        {"via", str("Optional second source that scales the depth, e.g. modwheel")}}},
      {"required", {"from", "to", "amount"}}};
  // mod_items is moved into mods, and mods into the synth_patch entry below, so neither holds its
  // schema afterwards. Another command that wanted the same rows would need a copy made before the
  // move.
  json mods = {{"type", "array"},
               {"description",
                "Modulation rows. Same from+to as an existing row changes its amount; amount 0 removes it."},
               {"items", std::move(mod_items)}};
  // Only track is required, so a call can adjust a few parameters and nothing else. The text
  // spells out the order because the arguments overlap: a preset replaces the whole sound, so
  // params sent in the same call survive only if they are applied after it. The category names are
  // repeated in synth_presets, and the two lists should be changed together.
  out.push_back(schema_object(
      "synth_patch",
      "Program the Tide synth on an instrument track in one undoable step: load a factory preset and/or "
      "apply your "
      "own settings on top. If the track has another instrument, Tide replaces it. Order: preset (or "
      "category, or "
      "init) replaces the whole sound, then params, mods and fx_order are applied over it. Returns a "
      "description of "
      "the resulting sound. Typical: {track, preset: \"Wide Supersaw\"}, then {track, params: "
      "{filter1_cutoff: 900, "
      "osc1_detune: 0.3}, mods: [{from: \"lfo1\", to: \"filter1_cutoff\", amount: 0.3}]}.",
      {{"track", str(kTrack)},
       {"preset",
        str("Factory preset name (synth_presets lists them). With category, a search inside that category.")},
       {"category",
        str("bass, lead, supersaw, pluck, keys, pad, strings, brass, bell, arp, fx, drums, vocal, texture, "
            "huge, funk, house, electro, dubstep, dnb, drone, edm. Alone it loads that category's standard "
            "patch.")},
       {"init", boolean("Start from the init patch (one plain oscillator, no filter, no effects)")},
       {"params",
        schema_prop("object",
                    "Any Tide parameters: numbers in real units, choices by name. e.g. { \"osc1_table\": "
                    "\"Saw\", \"osc1_unison\": 7, \"filter1_on\": 1, \"filter1_type\": \"lp24\", "
                    "\"filter1_cutoff\": 1200, \"env1_release_ms\": 400, \"fx_reverb_on\": 1, "
                    "\"fx_reverb_mix\": 0.25 }")},
       {"mods", std::move(mods)},
       {"mods_replace", boolean("Clear every modulation row before applying mods")},
       {"fx_order",
        string_array("Effects order, first to last: dist, filter, chorus, phaser, flanger, eq, comp, "
                     "delay, reverb. Units left out keep their relative order after these.")}},
      {"track"}, false));
  // The last argument is true for this command, synth_presets, fx_presets and synth_tables, which
  // list or describe. It is false for the nine that change the project or the saved presets.
  out.push_back(schema_object(
      "synth_describe",
      "Describe the Tide patch on a track in a few lines: each oscillator, the filters, envelopes and LFOs "
      "in use, "
      "every modulation row with its depth in real units, macros, and the effects in order. Read this before "
      "changing a sound.",
      {{"track", str(kTrack)}}, {"track"}, true));
  // The empty braces near the end are the required list, so a call without arguments is valid and
  // filters nothing.
  out.push_back(schema_object(
      "synth_presets",
      "List Tide's factory presets by category with a one-line description and tags. Filter with category "
      "and/or "
      "query words (e.g. query \"dark wide\").",
      {{"category",
        str("bass, lead, supersaw, pluck, keys, pad, strings, brass, bell, arp, fx, drums, vocal, texture, "
            "huge, funk, house, electro, dubstep, dnb, drone, edm")},
       {"query", str("Words to match in names, tags and descriptions")}},
      {}, true));
  // Generator, partials and clip are separate optional arguments, and the schema doesn't demand
  // one of them; that a table needs one of the three is told to the caller in the text alone. Here
  // osc may be 0 to store the table without playing it, a choice synth_resample doesn't offer.
  out.push_back(schema_object(
      "synth_wavetable_make",
      "Make a custom wavetable for the Tide synth on a track and (by default) put it on an oscillator. Three "
      "ways: a "
      "generator with params a-f (synth_tables lists the generators and what a-f mean), e.g. {generator: "
      "\"vocal\", "
      "params: {a: 3, b: 90, c: 14}}; partials: one list of harmonic amplitudes [1, 0.5, 0.33 ...] for a "
      "single "
      "wave, or several lists that are morphed across the table; or clip: an audio clip of one sung or "
      "played note, "
      "which is cut into pitch periods and resynthesised (\"make a wavetable from this vocal note\"). The "
      "table is "
      "band-limited and level-normalised like the factory ones and is saved with the project in one of three "
      "user "
      "slots.",
      {{"track", str(kTrack)},
       {"name", str("Name for the table")},
       {"generator", str("additive, fm, vocal, sync, fold, pd, morph, comb, crush, walk, chip, metal, organ, "
                         "band, growl")},
       {"params", schema_prop("object", "Generator numbers a to f")},
       {"partials", schema_prop("array",
                                "Harmonic amplitudes from the fundamental up, or a list of such lists (one "
                                "per key frame)")},
       {"clip", str("Audio clip id to resynthesise")},
       {"frames", integer("Frames in the table, 1-32 (default 32)")},
       {"slot", integer("User slot 1-3 (default: first empty, else 1)")},
       {"osc", integer("Oscillator 1-3 to put it on (default 1); 0 = just store it")}},
      {"track"}, false));
  // The default slot is chosen differently from synth_wavetable_make: the slot the oscillator
  // already plays comes first. If oscillator 1 plays slot 2, another round without a slot argument
  // goes to slot 2 again, so repeated resampling on one oscillator doesn't use up the three slots.
  out.push_back(schema_object(
      "synth_resample",
      "Resample the Tide patch on a track: hold one note through the whole patch (oscillators, filters, "
      "effects), "
      "record it and turn the recording into a wavetable on an oscillator, so it can be distorted and "
      "filtered again "
      "and resampled again. Heavy basses (growls, tear-out, metallic) are built this way in two or three "
      "rounds. "
      "Frames are taken across the held note, so movement in the patch (a wobble, an LFO on the table) "
      "becomes the "
      "new table's position sweep: put an LFO or envelope on oscN_pos to play it back. Detuned unison, the "
      "sub and "
      "the time-based effects (chorus, phaser, flanger, delay, reverb, shimmer, dimension, gate, tape, pump) "
      "cannot "
      "live in a single wave: they are left out of the recording and stay running on the new patch. clean "
      "(default "
      "false) switches off what the recording already holds (other oscillators, noise, filters, distortion, "
      "eq, "
      "compression, shifter, resonator, wah) so the new patch starts out sounding like the recording; leave "
      "it false "
      "to run the same processing again on top. Saved with the project in a user slot.",
      {{"track", str(kTrack)},
       {"name", str("Name for the table (default \"Resample N\")")},
       {"note", integer("MIDI note held while recording (default 36 = C2)")},
       {"seconds",
        schema_prop("number",
                    "How long the note is held, 0.25-8 (default 2): longer catches slower movement")},
       {"frames", integer("Frames in the table, 1-32 (default 32)")},
       {"osc", integer("Oscillator 1-3 to put it on (default 1)")},
       {"slot",
        integer("User slot 1-3 (default: the one that oscillator already plays, else the first empty one)")},
       {"clean", boolean("Switch off what the recording already holds (default false)")}},
      {"track"}, false));
  // The arguments are those preset_save reads for a synth. It trims the name and refuses one that
  // equals a factory preset's, whatever the case, and it lowers the category, so "Bass" and "bass"
  // are stored alike.
  out.push_back(schema_object(
      "synth_preset_save",
      "Save the Tide patch on a track as a user preset, available in every project (synth_presets lists it "
      "under "
      "\"user\", synth_patch loads it by name). Saving under an existing user name replaces it.",
      {{"track", str(kTrack)},
       {"name", str("Preset name")},
       {"category", str("What kind of sound, e.g. bass, lead, pad")},
       {"about", str("One line on what it is for")},
       {"tags", string_array(std::nullopt)}},
      {"track", "name"}, false));
  // target and plugin pick the device together, as named_device expects. preset_save can also read
  // a category and tags, but they aren't offered here, so a preset saved with just these arguments
  // has an empty category and no tags. When the plugin is a Tide, the rule on factory names holds
  // here too.
  out.push_back(
      schema_object("fx_preset_save",
                    "Save a built-in device's current settings as a user preset for that device type, "
                    "available in every project "
                    "(\"save this compressor setting\"). Works for every built-in effect and instrument.",
                    {{"target", str(kTarget)},
                     {"plugin", str("Plugin id, type or name")},
                     {"name", str("Preset name")},
                     {"about", str("One line on what it is for")}},
                    {"target", "plugin", "name"}, false));
  // type narrows the list, but the reply is grouped by device type either way.
  out.push_back(schema_object("fx_presets", "List user presets of built-in devices, by device type.",
                              {{"type", str("Device type, e.g. compressor, eq, pump, tide. Omit for all.")}},
                              {}, true));
  // No type is asked for, because the preset is looked up under the type of the device that was
  // found. A name that isn't saved for that type brings back an error listing up to ten that are.
  out.push_back(schema_object(
      "fx_preset_load", "Load a user preset into a built-in device of the same type (one undo step).",
      {{"target", str(kTarget)}, {"plugin", str("Plugin id, type or name")}, {"name", str("Preset name")}},
      {"target", "plugin", "name"}, false));
  // No device is involved from which the type could be taken, so it is required and, together with
  // name, picks the preset.
  out.push_back(schema_object("fx_preset_rename", "Rename a user preset.",
                              {{"type", str("Device type")}, {"name", str("")}, {"to", str("New name")}},
                              {"type", "name", "to"}, false));
  // confirm isn't in the required list. The handler itself turns down a call where it is missing
  // or false, and its message tells the caller what to pass.
  out.push_back(
      schema_object("fx_preset_delete", "Move a user preset to the Trash. Needs confirm: true.",
                    {{"type", str("Device type")}, {"name", str("")}, {"confirm", boolean("Must be true")}},
                    {"type", "name"}, false));
  // Between points the value follows the straight line: in the scoop example the note is 1
  // semitone low at beat 0.125, and in the fall it is 1.5 semitones low at beat 1.75. The handler
  // passes limits of -96 to 96 for bend, which the text doesn't mention, and 0 to 1 for the other
  // two. It applies clear before the curves, so both can be sent in one call.
  out.push_back(schema_object(
      "midi_note_expression",
      "Give one note of a MIDI clip its own pitch bend, pressure or slide curve (or clear them). Curves are "
      "[[beats "
      "from the note's start, value], ...] joined by straight lines: bend in semitones (a scoop: "
      "[[0,-2],[0.25,0]]; "
      "a fall at the end of a 2-beat note: [[1.5,0],[2,-3]]; vibrato: alternate small values), pressure and "
      "slide "
      "0-1 (a swell: [[0,0],[1,1]]). The Tide synth follows them per note (bend moves the pitch; pressure "
      "and slide "
      "are the modulation sources note_pressure and note_slide, so add a mod row such as note_pressure -> "
      "filter1_cutoff). Other instruments ignore them. Notes are numbered from 1 in the clip's order "
      "(project_get "
      "shows it).",
      {{"clip", str("MIDI clip id")},
       {"note", integer("Which note, from 1")},
       {"bend", schema_prop("array", "[[beats, semitones], ...]; [] clears it")},
       {"pressure", schema_prop("array", "[[beats, 0-1], ...]; [] clears it")},
       {"slide", schema_prop("array", "[[beats, 0-1], ...]; [] clears it")},
       {"clear", boolean("Remove all expression from the note")}},
      {"clip", "note"}, false));
  // Like several texts above, this one names other commands and parameters. Renaming any of them
  // means searching these strings as well, since nothing ties the words to the code.
  out.push_back(schema_object("synth_tables",
                              "List Tide's wavetables by group (analog, harmonic, formant, fm, additive, "
                              "digital, noise) with what each "
                              "one's position sweep does, plus the generators synth_wavetable_make accepts. "
                              "Use the names for osc1_table / "
                              "osc2_table / osc3_table.",
                              {{"query", str("Filter by name, group or description")}}, {}, true));
  return out;
}

}  // namespace commands::tide
