// Entries 35-40 of the catalogue: MIDI clips and the plugin catalogue commands.

#include "engine/catalog/core_specs.h"

namespace commands::core {

namespace {

// Indices into a clip's notes, for the commands that may touch only some of them.
Json note_indexes(std::string_view description) {
  // Builds an array property whose elements are integers. `array` is the schema helper and returns
  // an object describing an array, which is why an "items" key can be set on it. The double braces
  // in the item type matter: they make an object with one key, whereas a single pair would make a
  // two-element array.
  return with(array(description), "items", Json{{"type", "integer"}});
}

}  // namespace

// Adds the clip commands before the plugin catalogue ones. The note list schema is shared by
// midi_clip_create and midi_notes_set, so a change to the shape of a note reaches both.
void add_midi_plugin_specs(Specs& out) {
  // Two units meet here: the clip is placed in seconds but its notes in beats. At 120 BPM a 2 s
  // clip spans 4 beats, and a note at beat 2 sounds 1 s after the clip starts. `notes` is
  // optional, so a clip can be made empty and filled later.
  out.push_back(
      schema_object("midi_clip_create",
                    "Create a MIDI clip on an instrument track. Note times are in beats from the clip start.",
                    props({
                        {"track", str(k_track_or_master)},
                        {"start", num("Seconds")},
                        {"length", num("Seconds")},
                        {"notes", note_list_schema()},
                    }),
                    {"track", "start", "length"}, false));
  // Because the whole list is replaced, an edit made from an old copy would wipe out notes added
  // since; `expect` turns that case into a failure that leaves the clip as it was. Without it the
  // replacement is unconditional.
  out.push_back(schema_object(
      "midi_notes_set", "Replace all notes in a MIDI clip.",
      props({{"clip", str(k_clip_id)},
             {"notes", note_list_schema()},
             {"expect", with(note_list_schema(), "description",
                             "Optional: the clip's notes this edit was made from. When the clip no longer "
                             "holds exactly these (another edit landed meanwhile), nothing is changed and "
                             "the command fails")}}),
      {"clip", "notes"}, false));
  // In beats, a 1/8 step is 0.5, 1/8T is one third and 1/8D is 0.75. The indices point into the
  // clip's current notes, so a list gathered before a midi_notes_set call may pick the wrong ones.
  out.push_back(schema_object(
      "midi_quantize", "Snap MIDI note starts to a grid.",
      props({
          {"clip", str(k_clip_id)},
          {"grid", str("1/4, 1/8, 1/16, 1/8T (triplet), 1/8D (dotted)")},
          {"strength", num("0–1, default 1")},
          {"notes", note_indexes("Only these notes (indices into the clip's notes); omit for all")},
      }),
      {"clip", "grid"}, false));
  // On a drum part the note number selects a pad, so adding 2 turns a General MIDI kick (36) into
  // a snare (38) instead of raising its pitch.
  out.push_back(schema_object(
      "midi_transpose",
      "Transpose a MIDI clip. Only pitched parts are transposed: before changing a song's key, decide for "
      "each MIDI "
      "track whether it is drums or percussion, from its name, its instrument and its notes (a few pitches "
      "repeated as short hits, several struck together), and leave those alone whatever plugin plays them. A "
      "clip "
      "that looks like drums is refused unless force=true.",
      props({
          {"clip", str(k_clip_id)},
          {"semitones", integer()},
          {"force",
           boolean("Transpose even though the clip looks like a drum part: it is really pitched, or the "
                   "hits should move to other pads")},
          {"notes", note_indexes("Only these notes (indices); omit for all")},
      }),
      {"clip", "semitones"}, false));
  // The two retry fields differ in reach: `retry` limits the second attempt to matching file
  // names, which avoids running into every other file that crashed or hung.
  out.push_back(schema_object("plugins_scan",
                              "Scan the system for VST3 and AU plugins. Slow the first time; the results are "
                              "cached. Scanning can make "
                              "some plugins open windows of their own, so run it only when the user asks. "
                              "Files that crashed or hung in an "
                              "earlier scan are skipped unless retry_failed=true (all of them) or "
                              "retry=<part of the file name> (just "
                              "those).",
                              props({
                                  {"retry_failed", boolean("Also try every file recorded as failed")},
                                  {"retry", str("Try again only failed files whose name contains this")},
                              }),
                              {}, false));
  // The explicit array call keeps the two words a list of values; a bare pair of strings in braces
  // can be read as a key and its value.
  out.push_back(schema_object(
      "plugins_list",
      "List available effects and instruments: built-ins with their parameter ranges, plus scanned VST3/AU.",
      props({
          {"query", str("Filter by name/vendor")},
          {"kind",
           with(str("Only instruments or only effects"), "enum", Json::array({"instrument", "effect"}))},
      }),
      {}, true));
}

}  // namespace commands::core
