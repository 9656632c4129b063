// Entries 67-72 of the catalogue: the commands of the sampled-instrument player Vero.

#include "engine/catalog/core_specs.h"

namespace commands::core {

namespace {

// Shared description of the `track` property in the four entries that address a loaded player:
// load, describe, articulation and audition. The view points at a string literal, which lives as
// long as the program, so it can be handed on freely.
constexpr std::string_view k_vero_track =
    "Instrument track id or name with Vero (sampled_load puts one there).";

}  // namespace

// The entries follow the order of use: find an instrument, load it on a track, read its
// description, then choose an articulation or try a note. The import comes last but feeds the
// first step, since what it writes to the Instruments folder is what sampled_instruments lists.
void add_sampled_specs(Specs& out) {
  // Both filters are optional, and the ids and names returned are what sampled_load expects as
  // `instrument`.
  out.push_back(schema_object("sampled_instruments",
                              "List the sampled instruments installed for Vero: instruments recorded with a "
                              "sample-recording tool and kept "
                              "in the Instruments folder. Each comes with its id, name, family (bass, "
                              "guitar, piano, organ ...), profile "
                              "(fretted, keys, organ, generic), range, strings, playable articulations, "
                              "outputs, size on disk and memory "
                              "when loaded. Pick by family and tags: \"a fingered bass\" -> family bass, "
                              "then sampled_articulation finger.",
                              props({
                                  {"query", str("Words to match in names, families, tags and descriptions")},
                                  {"family", str("bass, guitar, piano, organ ...")},
                              }),
                              {}, true));
  // Only the instrument is required, and leaving out `track` creates one, so repeating such a call
  // adds another track instead of reloading the first. Without `wait` the call can return before
  // the samples are in memory; sampled_describe then reports the load state. `keep_params` suits
  // swapping one instrument for another while holding on to the current player settings.
  out.push_back(schema_object(
      "sampled_load",
      "Load a sampled instrument onto a track's Vero, one undo step. If the track has another instrument, "
      "Vero "
      "replaces it and the MIDI stays; without `track` a new instrument track named after the instrument is "
      "made. "
      "The player's parameters start from the instrument's own defaults unless `keep_params`. Samples load "
      "in the "
      "background; `wait` true blocks until they are in memory. Returns the instrument description.",
      props({
          {"track", str(k_vero_track)},
          {"instrument", str("Installed instrument id or name (sampled_instruments), or its folder path")},
          {"articulation", str("Articulation to start on (id or name); default the instrument's first")},
          {"keep_params", boolean("Keep the current Vero parameters instead of the instrument's defaults")},
          {"wait", boolean("Wait until the samples are loaded")},
      }),
      {"instrument"}, false));
  // This is the source of the values the other entries need: articulation ids for
  // sampled_articulation, string numbers and the playable range for sampled_audition. A keyswitch
  // note written as part of a melody is not heard and changes how the notes after it sound.
  out.push_back(schema_object(
      "sampled_describe",
      "Describe Vero on a track: the instrument (name, family, profile, licence and credit), load state and "
      "memory, playable range, strings and frets (fretted), every articulation with its kind (sustain, "
      "oneshot, "
      "legato, release, noise), keyswitch note, zones, velocity layers and round robins, the selected "
      "articulation "
      "and the player parameters. Read it before writing parts: notes outside `range` are silent, and "
      "keyswitch "
      "notes switch articulations instead of sounding.",
      props({{"track", str(k_vero_track)}}), {"track"}, true));
  // The selection is a starting state, not a lock: if a part contains a keyswitch for slap, the
  // notes after it play slap even though finger was chosen here.
  out.push_back(schema_object(
      "sampled_articulation",
      "Select the articulation Vero on a track plays (finger, pick, slap, dead, mute ...), one undo step. "
      "Accepts "
      "an id, a name, or part of one. Keyswitch notes in the MIDI switch articulations while playing too "
      "(sampled_describe lists them); this sets what plays when no keyswitch has been played.",
      props({{"track", str(k_vero_track)}, {"articulation", str("Articulation id or name")}}),
      {"track", "articulation"}, false));
  // Passes false although the project stays unchanged, so that flag cannot be read as "edits the
  // project". With 40 as E2, middle C (C4) is 60. Velocity starts at 1 because a MIDI note-on with
  // velocity 0 means note off. String numbers run from the highest down, so on a standard
  // four-string bass 1 is the G string and 4 the low E. `seconds` covers the held part only; the
  // release rings on after it.
  out.push_back(schema_object("sampled_audition",
                              "Play one note of Vero on a track through the preview output (nothing in the "
                              "project changes): held for "
                              "`seconds`, then let go so its release is heard.",
                              props({
                                  {"track", str(k_vero_track)},
                                  {"note", num("MIDI note (40 = E2)")},
                                  {"velocity", num("1-127, default 100")},
                                  {"seconds", num("How long the note is held, default 1")},
                                  {"string", num("Fretted: play it on this string (1 = highest)")},
                              }),
                              {"track", "note"}, false));
  // Round robins come from two SFZ schemes: seq_position steps through regions in turn, while
  // lorand picks by chance, for example one region covering 0 to 0.5 and another 0.5 to 1. With a
  // folder, `id` and `name` become prefixes because one value could not tell several imported
  // instruments apart. Without `copy` the instrument refers to the samples where they lie, so
  // moving or deleting them breaks it. With `copy`, a 44.1 kHz sample is resampled to 48 kHz, so
  // the stored audio is no longer sample for sample the source.
  out.push_back(schema_object(
      "sampled_import_sfz",
      "Import an SFZ sample mapping (or every .sfz in a folder) as a sampled instrument in the Instruments "
      "folder, "
      "so Vero plays it (sampled_load). Key ranges become zones, velocity ranges layers, seq_position and "
      "lorand "
      "round robins, trigger=release a release articulation, and sw_last keyswitches switchable "
      "articulations "
      "(named from sw_label or group_label); loops, tune, transpose, volume and ampeg_release carry over. "
      "Bass and "
      "guitar mappings in a standard range play on strings (fretted). Samples stay where they are unless "
      "`copy`, "
      "which copies them in as FLAC for a bundle that can be given away (check the licence). Returns, per "
      "file, "
      "the instrument and a report of every SFZ opcode it could not use and how many regions carried it. "
      "Changes "
      "no project.",
      props({
          {"path", str("An .sfz file, or a folder: every .sfz in it (three levels deep) is imported")},
          {"id",
           str("Instrument id (folder name); default from the file name. With a folder, used as a prefix")},
          {"name", str("Display name; default from the file name. With a folder, used as a prefix")},
          {"copy",
           boolean("Copy the samples into the instrument folder as 48 kHz 24-bit FLAC (with the licence and "
                   "readme files) instead of playing them in place")},
          {"license",
           str("Licence id (CC0-1.0, CC-BY-4.0 ...); default read from a LICENSE/readme file next to "
               "the SFZ")},
          {"credit", str("Credit line shown with the instrument")},
      }),
      {"path"}, false));
}

}  // namespace commands::core
