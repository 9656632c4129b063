// Entries 26-34 of the catalogue: the instrument of an instrument track, the clip commands
// and the master fader.

#include "engine/catalog/core_specs.h"

namespace commands::core {

// Appends one schema per command to `out` and never clears it, so an entry's place in the
// catalogue depends on the calls and pushes made before it, and a second call would add
// duplicates. Inserting an entry here shifts the numbers of those that follow, including the
// ranges stated at the top of the files whose entries come later. Each schema takes a name, the
// text a caller reads, the properties, the names of the required ones and a closing flag.
void add_clip_specs(Specs& out) {
  // Adjacent literals are joined with nothing between them, so each fragment has to carry its own
  // trailing space. The text names other commands, such as synth_patch and sampled_load, so
  // renaming one of those means editing this string too.
  out.push_back(schema_object(
      "track_set_instrument",
      "Swap the instrument on an instrument track, one undo step; the MIDI clips stay and undo brings the "
      "old "
      "instrument back with its settings. `type` is a built-in or an installed VST3/AU instrument given by "
      "uid or "
      "name. Built-ins: \"tide\" (the full wavetable synth; program it and give it presets with "
      "synth_patch), "
      "\"breaker\" (the sampled drum kit player, see breaker_kit_load), \"sampled\" (Vero, the "
      "sampled-instrument "
      "player for recorded instruments such as basses, see sampled_load), \"videz\" (the analog-style "
      "mono/duo "
      "synth with arp and sequencer, see videz_patch), \"synth\" (basic), \"drums\" and the other built-ins. "
      "For "
      "plugin instruments, plugins_list kind=instrument lists them, and a partial name is matched. A library "
      "sound "
      "asked for by name (a named pad, a kit, a preset) is added with sound_add and track instead.",
      props({
          {"track", str(k_track_or_master)},
          {"type", str("Built-in type, or plugin uid/name")},
          {"params", object("Built-in instrument parameters")},
      }),
      {"track", "type"}, false));
  out.push_back(
      schema_object("clip_import",
                    "Import an audio file (wav, aiff, flac, mp3, ogg, m4a) onto an audio track. Omit "
                    "`track` to put it on a new track named after the file.",
                    props({
                        {"track", str(k_track_or_master)},
                        {"path", str("File path")},
                        {"start", num("Timeline position in seconds (default 0)")},
                    }),
                    {"path"}, false));
  // Moving the left edge of an unstretched audio clip without shifting its sound takes three
  // fields: trimming 1 s off a clip at start 4, offset 0, length 8 gives start 5, offset 1, length
  // 7. MIDI notes count beats from the clip start, so `keep_notes_in_place` has to renumber them:
  // at 120 BPM the same move turns beat 3 into beat 1.
  out.push_back(schema_object(
      "clip_set",
      "Change clip properties. Times in seconds; `offset` is where in the source audio the clip begins.",
      props({
          {"clip", str(k_clip_id)},
          {"name", str()},
          {"start", num()},
          {"length", num()},
          {"offset", num()},
          {"gain_db", num("Clip gain, -60…+36")},
          {"fade_in", num("Seconds")},
          {"fade_out", num("Seconds")},
          {"muted", boolean()},
          {"keep_notes_in_place",
           boolean(
               "MIDI clips: when changing `start`, keep notes at their timeline position (left-edge trim)")},
      }),
      {"clip"}, false));
  // `start` is required even when only the track changes, so such a caller passes the clip's
  // current start again.
  out.push_back(schema_object("clip_move", "Move a clip in time and/or to another track.",
                              props({
                                  {"clip", str(k_clip_id)},
                                  {"start", num("Seconds")},
                                  {"track", str("Destination track")},
                              }),
                              {"clip", "start"}, false));
  // `time` is measured on the timeline, not from the clip's own start: cutting a clip that starts
  // at 10 s two seconds in takes time 12.
  out.push_back(schema_object("clip_split", "Cut a clip in two at a timeline time.",
                              props({{"clip", str(k_clip_id)}, {"time", num("Seconds")}}), {"clip", "time"},
                              false));
  // Without `start`, a clip at 4 s lasting 2 s gets its copy at 6 s.
  out.push_back(schema_object("clip_duplicate", "Copy a clip (default: right after itself).",
                              props({{"clip", str(k_clip_id)}, {"start", num("Seconds")}}), {"clip"}, false));
  out.push_back(
      schema_object("clip_delete", "Delete a clip.", props({{"clip", str(k_clip_id)}}), {"clip"}, false));
  out.push_back(
      schema_object("clip_revert",
                    "Restore a clip's original audio after audio_tune / audio_denoise / audio_reverse / "
                    "clip_stretch / clip_pitch / warping.",
                    props({{"clip", str(k_clip_id)}}), {"clip"}, false));
  out.push_back(schema_object("master_set", "Master fader.", props({{"volume_db", num("-60 to +6")}}),
                              {"volume_db"}, false));
}

}  // namespace commands::core
