// The catalogue entries of the chop and salvage commands, in their fixed order.

#include <initializer_list>
#include <utility>

#include "engine/catalog/command_spec.h"
#include "engine/modules/chop/chop_cmds.h"

namespace commands::chop {

// Builds the catalogue entries of six commands, four for chopping and two for salvage, and binds
// them to the functions that run them. Small helpers assemble pieces of argument schema; each
// specs function combines these with help text, a list of required arguments and a closing flag.
// Each command_list then hands its specs to commands::routed together with a table from command
// name to handler. Call arguments pass through the table unread, and no state is kept between
// calls. The salvage half borrows the schema helpers of the chop half, so a change to them reaches
// both.
Json prop(std::string_view type, std::string_view d) { return commands::schema_prop(type, d); }

// Takes a string property and adds an "enum" array holding the values in the order given. Nothing
// ties the array to the prose in d, so a new value has to be added in both places. A default is
// likewise stated in the prose alone; no separate schema field is set for it here.
Json choice(std::string_view d, std::initializer_list<std::string_view> values) {
  Json p = commands::schema_prop("string", d);
  // Made an array explicitly, so an empty values list gives [] rather than null.
  p["enum"] = Json::array();
  for (std::string_view v : values) p["enum"].push_back(v);
  return p;
}

// Turns name and schema pairs into one JSON object. It starts as an object, so an empty list gives
// {} and not null. A name listed twice keeps the later schema, because the assignment overwrites
// the earlier one.
Json props(std::initializer_list<std::pair<std::string_view, Json>> list) {
  Json out = Json::object();
  for (const auto& [name, schema] : list) out[std::string(name)] = schema;
  return out;
}

// Shared by the three commands that work on an existing Chop. The chop command words its own
// target differently, since there the argument is optional and switches from making a Chop to
// changing one.
constexpr std::string_view k_track = "Track with the Chop";

// The order of the push_back calls is the order of the returned list. Long descriptions are
// adjacent string literals that join with nothing between them, so each piece must bring its own
// space at the seam. The texts also name other commands and arguments, so a rename has to be
// carried into the strings too.
std::vector<CmdSpec> specs() {
  std::vector<CmdSpec> out;
  // No argument is required, so the defaults live in the property texts. As worded, a track with
  // clips from 10 s to 200 s and no start or end is cut from 10 s to 130 s, because of the
  // two-minute limit. With how set to grid and the default 0.5 beats, four bars of 4/4 give 32
  // equal cuts, of which the default slices keeps 16.
  out.push_back(commands::schema_object(
      "chop",
      "Turn a vocal (or any recording) into Chop, the playable vocal chop instrument, in one undo step: "
      "\"chop "
      "up the hook\", \"future bass vocal chops from bars 9 to 17\". Cuts the audio of `source` (a track, "
      "between start and end seconds, default the whole track up to 2 minutes; or a WAV/AIFF file) into "
      "slices "
      "by sung note (default), transient or grid, and puts a Chop on a new instrument track with a starter "
      "riff. Played in split mode: pads from C2 pick and play a cut, keys from C4 play that cut as a melody "
      "(pitch_lock: the key pressed is the note heard). With `target` naming a track that already has a Chop "
      "it re-cuts it (how, slices) or restyles it instead. Fine control: fx_set on the Chop (stutter, "
      "glide_ms, mono, filter, wobble, drive, crush, squash, comp, delay, reverb ...), chop_slice for single "
      "cuts.",
      props({
          {"source", prop("string",
                          "Track id or name to cut from (its sound with its effects), or a path to an "
                          "audio file")},
          {"target", prop("string",
                          "A track that already has a Chop: re-cut or restyle it instead of making a "
                          "new one")},
          {"start", prop("number",
                         "Seconds into the song (a track source) where the audio to cut starts; "
                         "default the track's first clip")},
          {"end", prop("number",
                       "Seconds where it ends; default the track's last clip end, at most 2 minutes "
                       "after start")},
          {"how",
           choice("notes (default): each sung note with its consonant is a cut, the musical choice for "
                  "sung vocals. transients: cut at every attack, for rap, spoken words, drums. grid: "
                  "equal cuts of `grid` beats",
                  {"notes", "transients", "grid"})},
          {"grid",
           prop("number", "Beats per cut for how grid (0.25 = 1/16, 0.5 = 1/8, 1 = 1/4). Default 0.5")},
          {"slices", prop("integer", "Most cuts to keep (the longest and loudest win), 1 to 48. Default 16")},
          {"style",
           choice("A starting sound: hook (clean, pitched, a touch of delay and room: the pop vocal "
                  "chop, default), stutter (1/16 retrigger, squashed and driven: the dubstep/brostep "
                  "chop), future (mono glide lead, wide, big reverb: future bass), pluck (short "
                  "one-shots with ping-pong delay: tropical / melodic house), wobble (low-pass with a "
                  "1/8 wobble, crushed: growly), lofi (crushed, dark, loose), pads (raw cuts, no "
                  "effects)",
                  {"hook", "stutter", "future", "pluck", "wobble", "lofi", "pads"})},
          {"name", prop("string", "Name of the new track (default \"<source> Chops\")")},
          {"riff", prop("boolean",
                        "Write a starter 2-bar riff from the cuts on the new track (default true for "
                        "a new Chop)")},
          {"at", prop("number",
                      "Seconds on the timeline where the starter riff goes (default the source's "
                      "start, or 0)")},
      }),
      {}, false));
  // Built by hand because prop takes a single type name, while this argument may be a number or
  // the word "all".
  Json slice = Json::object();
  slice["description"] = "Cut number from 0, or \"all\"";
  // Cut numbers start at 0 and map to notes by adding 36, so cut 5 sits on note 41. Removing a cut
  // shifts the later ones: once cut 3 is gone, the former cut 4 becomes cut 3 and moves from note
  // 40 to 39. Numbers read before a removal must therefore be read again. Both target and slice
  // are required, so an edit to all the cuts has to be asked for by name.
  out.push_back(commands::schema_object(
      "chop_slice",
      "Edit cuts of a Chop in one undo step: gain, tune, reverse, trim, rename, remove, or select the cut "
      "the "
      "keys play. slice is a number from 0 (chop_describe lists them; pad note = 36 + number), or \"all\".",
      props({
          {"target", prop("string", k_track)},
          {"slice", slice},
          {"gain_db", prop("number", "Level of the cut, -24 to 12 dB")},
          {"tune", prop("number", "Semitones added to the cut, -24 to 24")},
          {"reverse", prop("boolean", "Play this cut backwards")},
          {"start_ms", prop("number", "Move the start by this many milliseconds (+ later, - earlier)")},
          {"end_ms", prop("number", "Move the end by this many milliseconds")},
          {"name", prop("string", "Label shown on the pad")},
          {"remove", prop("boolean", "Remove the cut (later cuts move down one pad)")},
          {"select", prop("boolean", "Make this the cut the keys play")},
      }),
      {"target", "slice"}, false));
  // Here slice is a plain integer without the "all" form, as one cut is heard at a time. slice and
  // note are alternatives, so neither is in the required list. The closing flag is true here and
  // for chop_describe, which play or read, and false for the two entries above, which edit.
  out.push_back(commands::schema_object(
      "chop_audition",
      "Hear one cut of a Chop through its sound (effects included), without playing the song: slice by "
      "number, or note to hear what a key plays.",
      props({
          {"target", prop("string", k_track)},
          {"slice", prop("integer", "Cut number from 0 (its pad)")},
          {"note", prop("integer", "Or a MIDI note: what that key plays")},
          {"velocity", prop("integer", "1 to 127, default 110")},
      }),
      {"target"}, true));
  // The help of chop_slice sends callers here for the cut numbers, so the two texts belong
  // together.
  out.push_back(commands::schema_object("chop_describe",
                                        "Read a Chop: its source, keymap, and every cut with its pad note, "
                                        "time in the source, length, sung note "
                                        "and edits.",
                                        props({{"target", prop("string", k_track)}}), {"target"}, true));
  return out;
}

// The names in the table must match those in specs() letter for letter, since the name is what
// links an entry to its handler. Each lambda captures nothing and drops the middle string_view,
// fitting routed's three-argument form to handlers that take the engine and the arguments.
commands::CommandList command_list() {
  return commands::routed(
      specs(),
      {
          {"chop", [](engine::Engine& e, std::string_view, const Json& a) { return chop(e, a); }},
          {"chop_slice", [](engine::Engine& e, std::string_view, const Json& a) { return chop_slice(e, a); }},
          {"chop_audition",
           [](engine::Engine& e, std::string_view, const Json& a) { return chop_audition(e, a); }},
          {"chop_describe",
           [](engine::Engine& e, std::string_view, const Json& a) { return chop_describe(e, a); }},
      });
}

}  // namespace commands::chop

namespace commands::salvage {

using commands::CmdSpec;
using commands::Json;
using commands::chop::choice;
using commands::chop::prop;
using commands::chop::props;

// Separate from the chop function of the same name. The using declarations bring in the three
// helpers and two types but not specs, so the unqualified call in command_list below reaches this
// one.
std::vector<CmdSpec> specs() {
  std::vector<CmdSpec> out;
  // With no required argument, a bare call is valid and lists up to the default limit. vocals has
  // three states: left out it does not filter, true keeps singing, false keeps instrumentals. key
  // narrows the list, whereas near_key reorders it.
  out.push_back(commands::schema_object(
      "salvage_crate",
      "List the records in Salvage's crate (short original 60s-80s style songs to chop): id, title, era and "
      "style, key, tempo, length, vocals or not. Filter by style words, key, era or vocals; with near_key "
      "the "
      "records closest to the song's key come first.",
      props({
          {"query",
           prop("string",
                "Words in the title or style (\"soul\", \"funk\", \"italo\", \"gospel\", \"bossa\")")},
          {"key",
           prop("string", "Only this key, e.g. \"A minor\" (relative keys count: C major matches A minor)")},
          {"era", prop("string", "\"60s\", \"70s\" or \"80s\"")},
          {"vocals", prop("boolean", "true: only records with singing; false: only instrumentals")},
          {"near_key", prop("boolean", "Sort by how little they need transposing to the song's key")},
          {"limit", prop("integer", "Most to list (default 40)")},
      }),
      {}, true));
  // One entry covers both making and changing a Salvage, with target as the switch, so nothing is
  // required. at_bar counts from 1, unlike cut numbers, which count from 0. match_key repitches,
  // so key and speed move together: two semitones up is a factor of about 1.122, which takes a 90
  // BPM record to about 101 BPM. The values of how differ from those of chop: beats, bars and
  // halves stand in place of grid, and hits in place of transients.
  out.push_back(commands::schema_object(
      "salvage",
      "Dig a record out of Salvage's crate onto pads, in one undo step: \"chop a soul record\", \"flip "
      "something funky in A minor\", \"make a beat from an old record\". Puts a Salvage (the crate-digging "
      "sampler) on a new instrument track with the record cut on its own beats (default), bars, half-beats, "
      "hits or sung notes from C2 up, tuned to the song's key, plus a 2-bar starter flip. In an empty song "
      "it "
      "sets the song's tempo and key from the record instead. Pick the record by id or title (salvage_crate "
      "lists them), or by query words for the best match. With `target` (a track with a Salvage) it re-digs "
      "another record, re-cuts (how, at_bar, slices) or restyles instead. Edit single cuts with chop_slice; "
      "fx_set takes Chop's parameters.",
      props({
          {"record", prop("string", "Record id (\"012-gospel\" or 12) or title")},
          {"query", prop("string",
                         "Or words to find one (\"gospel\", \"70s funk with horns\"); the first match "
                         "closest to the song's key wins")},
          {"target",
           prop("string", "A track that already has a Salvage: change it instead of making a new one")},
          {"how",
           choice("beats (default): one cut per beat, the classic chop. bars: one per bar (long phrases, "
                  "loops). halves: eighth-notes. hits: at every attack. notes: each sung note",
                  {"beats", "bars", "halves", "hits", "notes"})},
          {"at_bar", prop("integer",
                          "Bar of the record to start cutting from, counted from 1. Default: the "
                          "loudest 4 bars (usually the hook)")},
          {"slices", prop("integer", "How many cuts, 1 to 48 (default 16)")},
          {"style",
           choice("raw (default: one cut per key, one-shot, the classic chop), dusty (crushed, darker, "
                  "driven), gate (plays only while held), melody (pads pick a cut, keys from C4 play it "
                  "as a melody), pad (a cut held as a slow, wide, looping pad), stutter (1/16 retriggers)",
                  {"raw", "dusty", "gate", "melody", "pad", "stutter"})},
          {"match_key", prop("boolean",
                             "Transpose the record onto the song's key (default true; classic repitch, "
                             "so tempo moves with it)")},
          {"name", prop("string", "Name of the new track")},
          {"riff", prop("boolean", "Write the starter flip on the new track (default true)")},
          {"at", prop("number", "Seconds on the timeline for the starter flip (default 0)")},
      }),
      {}, false));
  return out;
}

// Same pairing rule as the chop list: a command added to specs() above needs a row with the same
// name here.
commands::CommandList command_list() {
  return commands::routed(
      specs(),
      {
          {"salvage_crate",
           [](engine::Engine& e, std::string_view, const Json& a) { return salvage_crate(e, a); }},
          {"salvage", [](engine::Engine& e, std::string_view, const Json& a) { return salvage(e, a); }},
      });
}

}  // namespace commands::salvage
