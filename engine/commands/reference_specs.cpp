/*
 * Builds the table that describes the seven reference commands to their callers: name, read-only
 * flag, argument schema and help text. specs assembles a new list on each call, using entry for
 * the common shape and prop and choice for single arguments. Nothing here reads or checks an
 * argument; the limits and defaults in the texts are prose and have to be kept in step with the
 * code that applies them.
 */
#include <nlohmann/json.hpp>

#include "engine/commands/reference_cmds.h"

namespace commands::reference {

using namespace ::reference;

namespace {

using commands::Json;

// One schema property. Ranges and defaults go into the description only; no minimum, maximum or
// default key is written.
Json prop(const char* type, const char* description) {
  return Json{{"type", type}, {"description", description}};
}

// A string property limited to a fixed set of values. `enum` is made an array explicitly before
// the values are appended to it.
Json choice(const char* description, std::initializer_list<const char*> values) {
  Json p = prop("string", description);
  p["enum"] = Json::array();
  for (const char* v : values) p["enum"].push_back(v);
  return p;
}

// Wraps the properties in an object schema. additionalProperties is false, so a validator rejects
// a misspelled argument instead of letting it pass unnoticed. Pass Json::object() or Json::array()
// when there is nothing to list: an empty brace pair would become a JSON null.
commands::CmdSpec entry(const char* name, bool read_only, Json properties, Json required,
                        const char* description) {
  commands::CmdSpec s;
  s.name = name;
  s.description = description;
  s.schema = Json{{"type", "object"},
                  {"properties", std::move(properties)},
                  {"required", std::move(required)},
                  {"additionalProperties", false}};
  s.read_only = read_only;
  return s;
}

// Shared by reference_set, reference_compare and reference_match, where leaving the reference out
// falls back to the selected one.
constexpr const char* k_which = "Reference id or name. Default: the selected reference";

}  // namespace

// The nested braces rely on the JSON library's rule that a list made up entirely of string-first
// pairs becomes an object, while {"path"} on its own becomes a one-element array. That is how the
// same syntax yields both `properties` and `required`.
std::vector<commands::CmdSpec> specs() {
  std::vector<commands::CmdSpec> out;
  // The limit of 4 in the text repeats k_max_references from the header; change both together.
  out.push_back(entry(
      "reference_add", false,
      {{"path", prop("string", "Audio file")},
       {"name", prop("string", "Display name (default: the file name)")}},
      {"path"},
      "Load a finished song as a reference to compare the mix against (wav, aiff, flac, mp3, ogg, m4a). It "
      "is "
      "measured once (loudness, dynamics, tone by band, width by band, low-end mono, loudness over time) and "
      "becomes the selected reference. A reference is never part of the mix: it does not go through the "
      "master "
      "chain and is never in an export. Up to 4 per project."));
  // The reference is required here, so a removal has to name its target and cannot fall on the
  // selected reference by default.
  out.push_back(entry("reference_remove", false, {{"reference", prop("string", "Reference id or name")}},
                      {"reference"}, "Remove a reference from the project."));
  // Nothing is required, because each call may change any subset. The two ways to align are
  // equivalent: reference time is timeline time plus offset, so align_mix 45 with align_reference
  // 62 means an offset of 17 seconds.
  out.push_back(entry(
      "reference_set", false,
      {{"reference", prop("string", k_which)},
       {"name", prop("string", "")},
       {"offset", prop("number", "Seconds: reference time = timeline time + offset")},
       {"align_mix", prop("number", "Timeline second that should line up with align_reference")},
       {"align_reference", prop("number", "Reference second that should line up with align_mix")},
       {"loop_enabled", prop("boolean", "Play / measure only the section")},
       {"loop_start", prop("number", "Section start, reference seconds")},
       {"loop_end", prop("number", "Section end, reference seconds")}},
      Json::array(),
      "Line a reference up with the song so like compares with like. `offset` is added to the timeline time "
      "to "
      "get the reference time; or give `align_mix` + `align_reference` (the mix's chorus starts at 45 s, the "
      "reference's at 62 s). A section (`loop_start`/`loop_end` in reference seconds, with `loop_enabled`) "
      "makes "
      "the reference play only that stretch round and round; while a section is on, reference_compare and "
      "reference_match measure that section instead of the whole file. reference_list shows where each "
      "reference's loud sections are."));
  // Takes no arguments: with empty properties and no additional ones allowed, only an empty object
  // fits the schema.
  out.push_back(
      entry("reference_list", true, Json::object(), Json::array(),
            "The loaded references with their measurements and loud sections, which one is selected, and "
            "the A/B monitor state (what is being heard, the loudness-match mode and the gain it "
            "applies)."));
  // Not read-only, although it leaves the mix alone: it changes the selection and the monitor
  // state. The toggle default applies only to a call without arguments, so setting just trim_db is
  // not described as flipping what is heard.
  out.push_back(entry(
      "reference_ab", false,
      {{"reference", prop("string", "Select this reference (id or name)")},
       {"listen", choice("Default toggle (when no other argument is given)", {"mix", "reference", "toggle"})},
       {"match",
        choice("How the reference is level-matched to the mix", {"integrated", "short_term", "off"})},
       {"trim_db", prop("number", "Extra gain on the reference after matching, -12…12")},
       {"measure",
        prop("boolean", "Re-measure the mix's integrated loudness now (offline render; stops playback)")}},
      Json::array(),
      "A/B listening: switch the monitor output between the mix and the selected reference, in time with the "
      "transport, crossfaded without a click. The reference bypasses the master chain and is level-matched "
      "so the "
      "louder one does not win: match \"integrated\" (default) plays it at the mix's overall loudness, "
      "\"short_term\" follows the last 3 seconds of both so the section playing now is matched, \"off\" "
      "plays it "
      "as mastered. With no arguments it flips. Not an undo step and never affects an export."));
  // Marked read-only, unlike reference_match, which accepts the same range and whole_reference
  // arguments but edits the master.
  out.push_back(entry(
      "reference_compare", true,
      {{"reference", prop("string", k_which)},
       {"start", prop("number", "Mix range start, seconds")},
       {"end", prop("number", "Mix range end, seconds")},
       {"whole_reference", prop("boolean", "Measure the whole reference file even if it has a section on")}},
      Json::array(),
      "Measure the mix (offline render through the master chain of the loop range if looping, else the whole "
      "song, or start/end) and report how it differs from the reference, ready to act on: loudness, dynamics "
      "(crest, loudness range), tonal balance by band at equal loudness (\"mix is 3.1 dB heavier at 200–400 "
      "Hz\"), stereo width by band, and whether the low end is as mono. `summary` is the list to read first; "
      "`distance` holds the numbers reference_match will try to shrink."));
  // `amount` is a percentage here, while MatchInputs holds it as 0 to 1, so 50 corresponds to 0.5.
  // The stated defaults (100 percent, 8 bands, 6 dB, a -1 ceiling, all three aspects on) mirror
  // the initial values of MatchInputs, and the two device names repeat the constants in
  // reference_match.cpp. A change on either side needs the same change in this text.
  out.push_back(entry(
      "reference_match", false,
      {{"reference", prop("string", k_which)},
       {"amount", prop("number", "0–100 percent of the way to the reference (default 100)")},
       {"tone", prop("boolean", "Match tonal balance (default true)")},
       {"loudness", prop("boolean", "Match integrated loudness (default true)")},
       {"width", prop("boolean", "Match stereo width and low-end mono (default true)")},
       {"freq_min", prop("number", "Tone: leave everything below this alone, Hz")},
       {"freq_max", prop("number", "Tone: leave everything above this alone, Hz")},
       {"max_bands", prop("integer", "Tone: most EQ bands to use, 1–8 (default 8)")},
       {"max_gain_db", prop("number", "Tone: largest boost or cut per band, up to 6 (default 6)")},
       {"ceiling_db", prop("number", "Loudness: true-peak ceiling (default -1)")},
       {"start",
        prop("number", "Mix range start, seconds (default: loop range if looping, else the whole song)")},
       {"end", prop("number", "Mix range end, seconds")},
       {"whole_reference", prop("boolean", "Use the whole reference file even if it has a section on")}},
      Json::array(),
      "Move the mix toward the reference by `amount` percent, on any of three aspects, as ordinary editable "
      "devices on the master and one undo step. tone: up to 8 broad EQ bands (shelves and wide bells, each "
      "within "
      "±6 dB, fitted to the smoothed difference so it follows the overall balance, not individual notes) on "
      "an EQ "
      "named \"Reference EQ\". width: side level and mono-below on a Stereo Imager named \"Reference "
      "Width\". "
      "loudness: master_match_loudness to the reference's integrated level under a true-peak ceiling. "
      "Running it "
      "again replaces its earlier settings instead of stacking, so 50 after 100 gives 50. "
      "`freq_min`/`freq_max` "
      "restrict the tone match (\"match the low end only\": freq_max 250). It re-measures afterwards and "
      "returns "
      "before/after distances and what moved. No audio from the reference is ever used in the mix."));
  return out;
}

}  // namespace commands::reference
