// Entries 58-66 of the catalogue: processing the audio of clips, and working loudness across
// tracks and on the master.

#include "engine/catalog/core_specs.h"

namespace commands::core {

namespace {

// One per-note edit of audio_tune; items may carry more keys than these.
Json note_edits() {
  Json item = Json::object();
  item["type"] = "object";
  // The start and end of a note can be given in two ways: for a note sung at 12.0 s, a start of
  // 12.1 and a start_shift of 0.1 name the same new place. The schema does not rule out sending
  // both.
  item["properties"] = props({
      {"index", integer("Note index from pitch_notes")},
      // No "type": a note name, a MIDI number and null are all accepted.
      {"pitch",
       Json{{"description", "Target pitch, e.g. \"A3\" or a MIDI number; null = follow the key again"}}},
      {"start", num("New start of the note, timeline seconds")},
      {"end", num("New end of the note, timeline seconds")},
      {"start_shift", num("Alternatively: seconds to move the start from where it was sung")},
      {"end_shift", num("Seconds to move the end from where it was sung")},
      {"clear", boolean("Remove every edit on this note")},
  });
  // The index alone is required because an edit may change just the pitch, just one edge, or only
  // clear the note.
  item["required"] = Json::array({"index"});
  // array() sets no more than type and description, so the shape of the items is added under its
  // own key.
  return with(array("Per-note edits, merged with the clip's existing note edits"), "items", std::move(item));
}

}  // namespace

// Appends nine entries, and the order of the push_back calls is their order in the catalogue. Each
// passes false for read_only, as these commands change clips, tracks or the master. Ranges and
// defaults stand only in the description texts, with no "minimum", "maximum" or "default" key, so
// a schema check lets a strength of 3 through and limits are left to the handler. When a handler's
// default changes, its text here has to change with it.
void add_audio_specs(Specs& out) {
  // Only the grid is required. The target is either a clip or a track, and a plain list of
  // required names cannot express "one of these two", so the description says it in words. The
  // mode is the one argument in this group held to fixed values by an "enum".
  out.push_back(schema_object(
      "audio_quantize",
      "Tighten timing of audio toward the grid. mode=stretch is elastic: each note start becomes a warp "
      "anchor "
      "that moves toward the grid and the audio between is time-stretched, so sustained bass, guitars and "
      "vocals "
      "tighten without gaps, overlaps or chopped notes (\"tighten the bass without chopping it\"). "
      "mode=slice cuts "
      "at transients and moves the pieces (attacks untouched; right for drums; leaves separate clips). "
      "mode=auto, "
      "the default, slices drums and stretches everything else. Non-destructive (undo, or `clip_revert`). "
      "Give a "
      "clip, or a track to do all its clips.",
      props({
          {"clip", str(k_clip_id)},
          {"track", str(k_track_or_master)},
          {"grid", str("1/4, 1/8, 1/16, 1/8T …")},
          {"strength", num("0–1, how far to move toward the grid (default 1; ~0.6 keeps feel)")},
          {"mode", with(str("Default auto"), "enum", Json::array({"auto", "stretch", "slice"}))},
      }),
      {"grid"}, false));
  // Everything but the clip is optional, and leaving a setting out is not the same as sending its
  // default: per the description an omitted setting keeps its last value. A caller who set
  // strength to 0.6 earlier and now wants 0.85 has to send 0.85. The defaults in the texts
  // therefore describe a clip that has no earlier value. Per-note edits persist in the same way,
  // as they merge with the existing ones, which is why reset_notes exists to discard them first.
  out.push_back(schema_object(
      "audio_tune",
      "Note-level pitch, timing and formant editing for a monophonic clip (vocal, bass, lead line). Each "
      "sung note "
      "is found and handled separately: its centre moves toward the nearest note of the key, slow drift is "
      "flattened, vibrato is kept or scaled, scoops and transitions are left alone, and notes already in "
      "tune are "
      "not touched. `notes` edits single notes: it forces a pitch (fixes a wrong note, changes the melody, "
      "or pins "
      "an intentional out-of-key note to itself) or moves a note's start or end in time (fixes an early or "
      "late "
      "entry, lengthens or shortens a held note). It always renders from the take as recorded, so calling it "
      "again "
      "replaces the previous settings instead of stacking; omitted settings keep their last value. Run "
      "`pitch_notes` first to see the notes and their indexes.",
      props({
          {"clip", str(k_clip_id)},
          {"key", str("Default: song key")},
          {"scale", str("Default: song scale. Use chromatic when the melody is not in one scale")},
          {"strength",
           num("0–1: how far note centres move to pitch. 1 = dead on, 0.6–0.9 natural (default 0.85)")},
          {"drift", num("0–1: how much slow pitch wander inside notes is flattened (default 0.4)")},
          {"vibrato", num("Vibrato depth multiplier: 1 = as sung, 0 = removed, up to 2 (default 1)")},
          {"tolerance_cents", num("Notes within this of their target are left untouched (default 8)")},
          {"speed_ms", num("Ramp at note edges: 5 = hard/robotic, 30–80 natural (default 45)")},
          {"formant",
           num("Formant shift in semitones, -12…12. 0 = natural. Small moves (±1–2) change perceived "
               "voice size/age; pitch correction itself does not move formants")},
          {"notes", note_edits()},
          {"reset_notes", boolean("Discard all per-note edits first")},
      }),
      {"clip"}, false));
  // The threshold is in decibels and the other two settings are in milliseconds, as their names
  // say; the unit suffixes are part of the argument names callers send.
  out.push_back(schema_object(
      "audio_strip_silence",
      "Cut the silent gaps out of a clip, leaving separate clips for each phrase with short fades.",
      props({
          {"clip", str(k_clip_id)},
          {"threshold_db", num("Below this is silence (default -45)")},
          {"min_silence_ms", num("Shortest gap to remove (default 350)")},
          {"pad_ms", num("Kept around each phrase (default 60)")},
      }),
      {"clip"}, false));
  // Shares threshold_db and min_silence_ms with audio_strip_silence, but the texts are separate:
  // the stated gap default is 300 ms here and 350 ms there. Here a gap only separates phrases,
  // while there it is cut out, so a change to one text should not be copied blindly to the other.
  out.push_back(schema_object(
      "audio_level",
      "Even out a performance phrase by phrase (what an engineer does by riding the fader or cutting clip "
      "gain): "
      "splits the clip into phrases and sets each phrase's gain so quiet ones come up and loud ones come "
      "down "
      "toward the take's typical level. Non-destructive. Do this before compression so the compressor works "
      "evenly.",
      props({
          {"clip", str(k_clip_id)},
          {"strength", num("0–1: how far each phrase moves to the common level (default 0.7)")},
          {"max_change_db", num("Largest gain change for any phrase (default 6)")},
          {"threshold_db", num("Below this is a gap between phrases (default -45)")},
          {"min_silence_ms", num("Shortest gap that separates phrases (default 300)")},
      }),
      {"clip"}, false));
  out.push_back(schema_object(
      "audio_denoise", "Reduce steady background noise (hiss, hum, room tone) in a clip.",
      props({{"clip", str(k_clip_id)}, {"amount", num("0–1 (default 0.5)")}}), {"clip"}, false));
  // Both targets are optional in the schema, with the choice between loudness and peak left to the
  // description. Their numbers are examples ("e.g."), not defaults.
  out.push_back(schema_object(
      "audio_normalize", "Set clip gain so the clip hits a loudness or peak target (non-destructive).",
      props({{"clip", str(k_clip_id)}, {"target_lufs", num("e.g. -18")}, {"peak_db", num("e.g. -1")}}),
      {"clip"}, false));
  out.push_back(schema_object("audio_reverse", "Reverse a clip's audio.", props({{"clip", str(k_clip_id)}}),
                              {"clip"}, false));
  // The empty braces are the list of required names, which has no default in schema_object. It is
  // served as [], so a call with no arguments fits the schema; there is no clip or track to name
  // because the command covers every audio track.
  out.push_back(schema_object(
      "mix_gain_stage", "Trim clip gains so every audio track sits at a sane working level before mixing.",
      props({{"target_lufs", num("Per-track target (default -20)")}}), {}, false));
  // Here the loudness target is required, unlike in audio_normalize and mix_gain_stage: its text
  // lists typical values for different uses and states no default. The ceiling has a stated
  // default and may be left out.
  out.push_back(
      schema_object("master_match_loudness",
                    "Set the master limiter so the whole mix lands on a loudness target. Adds a limiter at "
                    "the end of the master "
                    "chain if there isn't one.",
                    props({
                        {"target_lufs", num("-14 streaming, -9 loud pop/EDM, -16 acoustic/podcast")},
                        {"ceiling_db", num("True-peak ceiling (default -1)")},
                    }),
                    {"target_lufs"}, false));
}

}  // namespace commands::core
