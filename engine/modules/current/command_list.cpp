// The Current commands' records, in their served order.
#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"
#include "engine/modules/current/current_cmds.h"
#include "engine/modules/current/handlers.h"

namespace commands::current {

namespace {

using Props = std::initializer_list<std::pair<std::string_view, Json>>;

// These wrappers name the JSON type a caller should send. The type is part of the served schema
// only; the handler still reads the argument itself, so a change of type here needs the matching
// change in the handler.
Json str(std::string_view d) { return schema_prop("string", d); }
Json boolean(std::string_view d) { return schema_prop("boolean", d); }
Json integer(std::string_view d) { return schema_prop("integer", d); }
Json number(std::string_view d) { return schema_prop("number", d); }
// Built by hand because an array also has to state the type of its items. An empty text leaves the
// description out altogether, which is how the `chords` argument of current_audition is listed.
Json strings(std::string_view d) {
  Json out{{"type", "array"}, {"items", {{"type", "string"}}}};
  if (!d.empty()) out["description"] = d;
  return out;
}
// For arguments that take more than one JSON type. `start` is the case: arg_start reads a number
// as seconds and text as a time of the command language, so naming one type here would rule out
// the other.
Json untyped(std::string_view d) { return Json{{"description", d}}; }

// The list and the string views in it live only as long as the call, so names and schemas are
// copied into the object. A name given twice keeps its last schema, without an error.
Json props(Props list) {
  Json out = Json::object();
  for (const auto& [name, schema] : list) out[std::string(name)] = schema;
  return out;
}

constexpr std::string_view k_track = "Instrument track id or name.";

}  // namespace

// Each record pairs a schema with the handler that answers it. The schema takes the command name,
// the text, the arguments, the names of the required ones and a flag. That flag is true on the
// commands that leave the project as it is and false on those that make an undo step, so a new
// command must choose it by what it does to the project. `call` brings handlers with and without
// an engine parameter to one handler type.
CommandList command_list() {
  ::commands::CommandList out;
  // Nothing is required, so an empty call is valid. The handler takes no engine: the answer cannot
  // depend on a project, and a song's key has to be passed in as `key`. The text is made of
  // adjacent literals that join without a separator, so each piece needs its own trailing space;
  // this holds for all the records below.
  out.push_back(
      {.spec = schema_object(
           "current_sets",
           "List Current's chord sets: each has a name, genre, moods, suggested key, a one-line about, its "
           "producer voicing and its 12 chords (7 main on the white keys, 5 colour on the black keys) "
           "spelled in its key (or in `key`). Filter by genre (house, garage, r&b, neo-soul, gospel, pop, "
           "ballad, rock, indie, trap, drill, lo-fi, jazz, latin, afrobeats, amapiano, edm, future bass, "
           "cinematic, country, funk, synthwave, ambient, techno, city pop), mood (happy, sad, dark, dreamy, "
           "tense, uplifting, romantic, nostalgic, smooth, warm, euphoric, hypnotic) and/or query words.",
           props({{"genre", str("Genre")},
                  {"mood", str("Mood")},
                  {"query", str("Words to match")},
                  {"key", str("Spell the chords in this key instead, e.g. \"F minor\"")}}),
           {}, true),
       .handler = &call<&sets_cmd>});
  // Only `track` is required, so one setting can be changed by itself. `register` and `arp_rate`
  // are text because they accept words or note values as well as numbers: "1/16" is the same as
  // 0.25 beats. The voicing names repeat the table behind parse_voicing, so a new style has to be
  // added in both places. In `chords` the position picks the key: ["", "", "Am9"] changes the
  // third main chord and keeps the first two.
  out.push_back(
      {.spec = schema_object(
           "current_set",
           "Put Current (the chord instrument) on an instrument track, or change it, in one undo step. It "
           "plays chords through whatever instrument the track has (Tide, Breaker, a VST3/AU). Everything is "
           "optional: set picks a chord set (current_sets), key/scale move it (\"F minor\", \"Bb\", scale "
           "\"dorian\"), match_song_key takes the project's key (detect: true listens to the mix instead). "
           "Voicing: voicing (producer, close, open, spread, drop2, drop3, shell, quartal), voices 3-6, bass "
           "(0 off, 1, 2 octaves down), top (root, 3, 5, 7, 9: the tone on top), register (MIDI note to "
           "centre on, or \"low\"/\"mid\"/\"high\"), complexity (0 triads, 1 sevenths, 2 as written, 3-4 "
           "jazzier). Playing: strum_ms + strum (up, down, alternate), velocity (0 as played), accent, "
           "humanize_ms, humanize_vel, latch, arp (off, up, down, updown, random, chord, pattern) with "
           "arp_rate (beats or \"1/16\"), arp_octaves, arp_gate, arp_pattern (a rhythm name), base_note "
           "(lowest trigger key, 48 = C3), layout (keys, pads), outside (chords_only, pass, scale_lock), "
           "mode (chords, scale_lock: no chords, the melody is kept in key). chords: up to 12 chord symbols "
           "or numerals to put on the keys yourself (7 main, then 5 colour). remove: true takes Current off; "
           "bypass toggles it. Returns the key map.",
           props(
               {{"track", str(k_track)},
                {"set", str("Set name or genre, e.g. \"Deep House\", \"neo-soul\"")},
                {"key", str("Key or tonic: \"F minor\", \"A\", \"Bb dorian\"")},
                {"scale", str("major, minor, harmonic minor, melodic minor, dorian, phrygian, lydian, "
                              "mixolydian, major pentatonic, minor pentatonic, blues")},
                {"match_song_key",
                 boolean(
                     "Use the project's key (moves a minor set to the relative minor of a major song key)")},
                {"detect", boolean("With match_song_key: estimate the key from the mix")},
                {"voicing", str("producer, close, open, spread, drop2, drop3, shell, quartal")},
                {"voices", integer("3-6 chord voices besides the bass (0 = the set's)")},
                {"bass", integer("0 off, 1 an octave below, 2 two octaves below")},
                {"top", str("Tone on top: any, root, 3, 5, 7, 9")},
                {"register", str("MIDI note the chords centre on, or low / mid / high")},
                {"complexity", integer("0 triads, 1 sevenths, 2 as written, 3 one tension more, 4 two more")},
                {"lead", boolean("Voice leading on (default)")},
                {"strum_ms", number("0-250 ms between voices")},
                {"strum", str("up, down, alternate")},
                {"velocity", integer("0 = as played, else fixed 1-127")},
                {"accent", number("0-1 top voice louder")},
                {"humanize_ms", number("0-30")},
                {"humanize_vel", number("0-1")},
                {"latch", boolean("Hold chords until the next one")},
                {"arp", str("off, up, down, updown, random, chord, pattern")},
                {"arp_rate", str("Beats (0.25) or a note value (\"1/16\", \"1/8T\")")},
                {"arp_octaves", integer("1-4")},
                {"arp_gate", number("0.05-1")},
                {"arp_pattern", str("Rhythm for arp pattern: whole, half, quarters, eighths, pulse, offbeat, "
                                    "stab, garage, gospel, lazy, comp, afro, piano, funk, twofour, bossa")},
                {"base_note", integer("Lowest trigger key (48 = C3)")},
                {"layout", str("keys or pads")},
                {"outside", str("chords_only, pass, scale_lock")},
                {"mode", str("chords or scale_lock")},
                {"chords",
                 strings("Your own chords for the keys: symbols (\"Am9\", \"F/G\") or numerals (\"vi9\"); 7 "
                         "main then up to 5 colour. null/\"\" keeps the set's chord in that place.")},
                {"remove", boolean("Take Current off the track")},
                {"bypass", boolean("Bypass (true) or enable (false)")}}),
           {"track"}, false),
       .handler = &call<&set_cmd>});
  // Marked as leaving the project alone, unlike current_set, although both return the same key
  // map. The text asks the caller to read the map first because which chord a trigger key plays
  // depends on the set, key and voicing of that track.
  out.push_back({.spec = schema_object(
                     "current_describe",
                     "Read Current's key map on a track: the set, key and voicing, then every trigger key "
                     "(note name and number) with its chord name, its notes as voiced, its Roman numeral and "
                     "what it does in the key (in key, borrowed, secondary dominant, passing). Read it "
                     "before writing chords for the user or telling them which key to press.",
                     props({{"track", str(k_track)}}), {"track"}, true),
                 .handler = &call<&describe_cmd>});
  // Works without a track or an engine. The voicing list leaves out "producer", because that
  // voicing belongs to a chord set and a lone symbol has none. `key` is optional in the schema,
  // yet a numeral such as "vi9" names no chord until a key is given: it is F#m9 in A major and Am9
  // in C major.
  out.push_back(
      {.spec = schema_object(
           "current_chord",
           "Parse and spell a chord symbol (C, Cm, C7, Cmaj7, CΔ7, Cm7b5, C°7, C+, Csus2/4, C6, Cm6, C9, "
           "Cmaj9, Cm9, C11, Cm11, C13, C7#9, C7b9, C7alt, Cadd9, C6/9, F/G, C5 ...) or a Roman numeral in a "
           "key: root, tones by degree, note names spelled correctly (Bbb in C°7, D# in C7#9), pitch "
           "classes, MIDI notes for a voicing, and its function in the key when given.",
           props({{"symbol", str("Chord symbol, or a numeral with key")},
                  {"key", str("Key for numerals and for the function, e.g. \"C major\"")},
                  {"voicing", str("close, open, spread, drop2, drop3, shell, quartal")},
                  {"bass", integer("0, 1, 2")},
                  {"register", integer("MIDI centre, default 64")}}),
           {"symbol"}, true),
       .handler = &call<&chord_cmd>});
  // Same filters as current_sets, plus `limit`, and again no engine. The names listed here are
  // what current_write and current_audition expect in `progression`, so their texts rely on this
  // command keeping its name.
  out.push_back(
      {.spec = schema_object(
           "current_progressions",
           "List Current's named progressions (the classics and genre staples), each with genre, moods, the "
           "rhythm it is played with, its Roman numerals and its chords spelled in its key (or in `key`). "
           "Filter by genre, mood and query words (e.g. \"ii-V\", \"Andalusian\", \"royal road\").",
           props({{"genre", str("Genre")},
                  {"mood", str("Mood")},
                  {"query", str("Words to match")},
                  {"key", str("Spell in this key")},
                  {"limit", integer("Most to list (default 40)")}}),
           {}, true),
       .handler = &call<&progressions_cmd>});
  // The schema requires only `track`; that the music comes from either `progression` or `chords`
  // is told in the text alone. A suffix such as "Am9:2" is the form chord_list splits into chord
  // and length, and it overrides the default length for that one chord. Velocity differs from
  // current_set: here it is 1-127 with a default of 96, with no 0 for "as played", since nobody is
  // playing.
  out.push_back(
      {.spec = schema_object(
           "current_write",
           "Write chords to a new MIDI clip on an instrument track in one undo step: a named progression "
           "(current_progressions) or your own chords ([\"Am9\",\"Fmaj7\",\"C/E\",\"G7sus4\"] or numerals "
           "with key). Voiced with voice leading using the track's Current settings (or "
           "voicing/bass/complexity given here) and struck in a rhythm (whole, half, quarters, eighths, "
           "pulse, offbeat, stab, garage, gospel, lazy, comp, afro, piano, funk, twofour, bossa). The clip "
           "shows chord names in the piano roll and plays as written even with Current on the track. "
           "Defaults: the progression's own key and rhythm, one bar per chord, placed after the track's last "
           "clip.",
           props({{"track", str(k_track)},
                  {"progression", str("Progression name")},
                  {"chords", strings("Chord symbols or numerals; \"Am9:2\" sets a length in beats")},
                  {"key", str("Key for numerals / the progression, e.g. \"F minor\"")},
                  {"match_song_key", boolean("Use the project's key (relative minor/major as fits)")},
                  {"bars", number("Fill this many bars (the progression repeats)")},
                  {"beats", number("Beats per chord when not given (default one bar)")},
                  {"rhythm", str("Rhythm name")},
                  {"voicing", str("producer, close, open, spread, drop2, drop3, shell, quartal")},
                  {"bass", integer("0 off, 1, 2")},
                  {"complexity", integer("0 triads, 1 sevenths, 2 as written, 3-4 jazzier")},
                  {"velocity", integer("1-127 (default 96)")},
                  {"strum_ms", number("Spread each chord's voices, in ms")},
                  {"start", untyped("Seconds (number) or bars (\"17\", \"bar 9\")")},
                  {"name", str("Clip name")}}),
           {"track"}, false),
       .handler = &call<&write_cmd>});
  // Both arguments are required, since a suggestion needs the set to choose from and the chord to
  // move on from. `after` may be a numeral, which is read in a key, so "vi9" can mean different
  // chords on two tracks.
  out.push_back(
      {.spec = schema_object("current_suggest",
                             "Suggest the next chord after a chord, from the track's Current set: ranked by "
                             "functional harmony (root motion, tonic-predominant-dominant flow, resolutions "
                             "of dominants and diminished chords, common tones) and by how the set's genre "
                             "moves in the progression library. Each has its trigger key and a reason.",
                             props({{"track", str(k_track)},
                                    {"after", str("The chord now: symbol or numeral, e.g. \"Am9\"")},
                                    {"count", integer("How many (default 5)")}}),
                             {"track", "after"}, true),
       .handler = &call<&suggest_cmd>});
  // capture_cmd clamps `gap_s` to at least 0.2, so 0 does not split at every rest. `start` is read
  // only when the phrase was played with the song stopped; otherwise it is ignored, even if it
  // could not be read. The default start is the beginning of the bar that holds the playhead, not
  // the playhead itself.
  out.push_back({.spec = schema_object(
                     "current_capture",
                     "Turn what was just played through Current on a track into a MIDI clip (chords as they "
                     "sounded, with names), one undo step. Takes the last phrase (stops at a silence longer "
                     "than gap_s). Played while the song was running: placed where it was played. Played "
                     "while stopped: placed at start (default the playhead's bar).",
                     props({{"track", str(k_track)},
                            {"gap_s", number("Silence that ends a phrase (default 3)")},
                            {"quantize", str("Snap starts to a grid, e.g. \"1/16\"")},
                            {"start", untyped("Where a phrase played while stopped goes: seconds or bars")}}),
                     {"track"}, false),
                 .handler = &call<&capture_cmd>});
  // `clip` has to be a MIDI clip on the named track; any other id is an error and nothing is
  // printed. The track must have a Current, since its settings decide the notes. With
  // `keep_current` left out, print_cmd bypasses the device after the last clip is rewritten.
  out.push_back(
      {.spec = schema_object(
           "current_print",
           "Print Current to notes: rewrite a track's MIDI clips so they hold the chords Current plays "
           "(every voiced note, strum and arpeggio included) instead of the single trigger keys, then bypass "
           "Current so nothing plays twice. One undo step. clip: just that clip (default every MIDI clip on "
           "the track). keep_current: true leaves Current on (default false: bypassed).",
           props({{"track", str(k_track)},
                  {"clip", str("One clip id (default all MIDI clips on the track)")},
                  {"keep_current", boolean("Leave Current active (default false)")}}),
           {"track"}, false),
       .handler = &call<&print_cmd>});
  // Flagged as leaving the project alone although it makes sound. The slots are the 12 keys of a
  // set twice over, plain and rich: 7 + 7 main and 5 + 5 colour make 24, hence 0-23. `on` defaults
  // to a press, so a held chord needs a second call with false, or `stop`. `chords` has no
  // description of its own; the text above explains it.
  out.push_back({.spec = schema_object(
                     "current_audition",
                     "Play chords through the track's instrument without recording (nothing in the project "
                     "changes): slot (0-23: main 0-6, rich 7-13, colour 14-18, rich colour 19-23) or chord "
                     "(a symbol) with on true/false to hold and release, or progression / chords to play a "
                     "whole progression once at the song tempo. stop: true silences everything auditioned.",
                     props({{"track", str(k_track)},
                            {"slot", integer("0-23")},
                            {"chord", str("Chord symbol")},
                            {"on", boolean("Press (true, default) or release")},
                            {"progression", str("Progression name")},
                            {"chords", strings("")},
                            {"key", str("Key for numerals")},
                            {"velocity", integer("1-127")},
                            {"stop", boolean("Stop")}}),
                     {"track"}, true),
                 .handler = &call<&audition_cmd>});
  // A short way to the mode current_set offers as "scale_lock". `on` defaults to true, so a call
  // with just a track switches the lock on. The project's key is used unless `key` or `scale`
  // replaces it.
  out.push_back({.spec = schema_object(
                     "current_scale_lock",
                     "Keep a melody track in the song's key: Current in scale-lock mode (no chords; every "
                     "note, played or from a clip, snaps to the nearest tone of the key). One switch, one "
                     "undo step: on: false takes it off. key/scale override the project's key.",
                     props({{"track", str(k_track)},
                            {"on", boolean("Default true")},
                            {"key", str("Key, default the song's")},
                            {"scale", str("Scale")}}),
                     {"track"}, false),
                 .handler = &call<&scale_lock_cmd>});
  return out;
}

}  // namespace commands::current
