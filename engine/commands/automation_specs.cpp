// Catalogue entries of the automation and marker commands.

#include "engine/commands/automation_specs.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"

namespace commands::automation_cmd {

namespace {

using commands::CmdSpec;
using Json = nlohmann::json;

// Default description of time_prop, so each property made without its own text tells the caller
// the same accepted forms. A change to what times accept has to be reflected here once, not in
// each entry.
constexpr std::string_view k_time_text =
    "Seconds as a number (12.5), or text: bars as \"17\", \"17.3\" (bar.beat), \"bar 17\", \"bar 17 beat 3\" "
    "(through the tempo map), clock time as \"12.5s\" or \"1:23.5\", \"end\", \"end - 8 bars\", a section "
    "name "
    "(\"chorus 2\", \"last chorus\", \"bridge\"), or \"last chorus end\"";

// For properties with a single JSON type. A time may be a number or a string, which one type word
// can't express, so time_prop builds its object by hand.
Json prop(std::string_view type, std::string_view description) {
  return commands::schema_prop(type, description);
}

// Passing a description replaces the whole default text, accepted forms included, while the
// number-or-string type stays. Entries that do so for one property have another time property with
// the full text, so the forms are still explained once per command.
Json time_prop(std::string_view description = k_time_text) {
  return Json{{"type", Json::array({"number", "string"})}, {"description", description}};
}

// The values keep the order given. choice({"read", "touch"}, "") gives type "string" and enum
// ["read", "touch"] with no description key, which is how the mode properties below use it.
Json choice(std::initializer_list<std::string_view> values, std::string_view description) {
  Json p{{"type", "string"}, {"enum", Json::array()}};
  for (std::string_view v : values) p["enum"].push_back(v);
  if (!description.empty()) p["description"] = description;
  return p;
}

// Adds the four properties that together name a lane, so the commands that work on lanes describe
// them in the same words. Keys already in `props` under these names are overwritten. The ramp
// entry, for example, brings seven of its own and leaves with eleven.
Json with_target_props(Json props) {
  // A default-constructed Json is null, not an object, and would come back here without the lane
  // properties. That is why each block below starts from Json::object(), even before it adds
  // anything.
  if (!props.is_object()) return props;
  props["target"] = prop("string", "A track or bus id/name, or \"master\".");
  props["param"] =
      prop("string",
           "volume (dB), pan (-1…1) or mute (0/1) of the target; with `plugin`, one of that plugin's "
           "parameter names as in fx_set (e.g. b3_gain, cutoff, mix). Default volume");
  // `plugin` only picks the device; the parameter on it is still named by `param`. `send` needs
  // neither. None of the three is in a command's required list, since leaving them out has a
  // meaning of its own.
  props["plugin"] =
      prop("string",
           "Automate a parameter of this insert or instrument: plugin id, type or name on the target "
           "(as in fx_set)");
  props["send"] = prop("string", "Automate the level (dB) of the target's send to this bus (id or name)");
  return props;
}

// Takes the properties by value and moves them on, so callers hand over their Json with std::move
// and must not use it afterwards. The names in `required` are plain text that nothing here checks
// against `properties`, so renaming a property means editing both. The last flag is true for the
// entries that only read.
CmdSpec cmd_spec(std::string_view name, std::string_view description, Json properties,
                 std::initializer_list<std::string_view> required, bool read_only) {
  return commands::schema_object(name, description, std::move(properties), required, read_only);
}

// Schema of one element of the `points` array in automation_set. Only time and value are required;
// curve and bend shape the segment after the point and have defaults.
Json point_item() {
  Json props = Json::object();
  props["time"] = time_prop();
  // Booleans are allowed next to numbers so that a switch such as mute can be written as true or
  // false.
  props["value"] =
      Json{{"type", Json::array({"number", "boolean"})}, {"description", "In the parameter's unit"}};
  props["curve"] = choice({"linear", "hold"},
                          "Segment to the next point. Default linear (hold for mute and other switches)");
  props["bend"] = prop("number", "-1…1, curve of the segment to the next point");
  // Json::array is spelled out because nlohmann::json turns a braced list into an object when each
  // element is a pair that starts with a string, as the outer list here does on purpose.
  return Json{
      {"type", "object"}, {"properties", std::move(props)}, {"required", Json::array({"time", "value"})}};
}

}  // namespace

// Builds the list afresh on each call, in the order the entries are pushed. Each block has its own
// `p`, so a moved-from object can't leak into the next entry. Within one entry the order of
// assignments does not matter, since nlohmann::json keeps object keys sorted.
std::vector<CmdSpec> specs() {
  std::vector<CmdSpec> out;
  {
    Json p = Json::object();
    p["from"] = prop("number",
                     "Value at the start. Default: whatever the parameter is at that time, so the move "
                     "starts without a jump");
    p["to"] = prop("number", "Value at the end");
    // start and end stay out of the required list because `section` can take their place; the
    // schema does not express that one of the two ways is needed.
    p["start"] = time_prop();
    p["end"] = time_prop();
    p["section"] = prop(
        "string",
        "Instead of start/end: ramp across this whole section (a marker name; \"last chorus\", \"verse 2\")");
    p["curve"] = choice(
        {"linear", "exp", "log", "hold"},
        "linear (default); exp = starts slowly and finishes fast; log = moves fast then settles; hold = "
        "stays at `from` and steps to `to` at the end");
    // The ellipsis and dashes in these texts are not ASCII, so the source has to stay UTF-8: by
    // default nlohmann::json throws when it dumps a string that is not valid UTF-8.
    p["bend"] = prop(
        "number", "-1…1, finer control of the curve: positive like exp, negative like log. Overrides curve");
    // The description is one string made of adjacent literals. Each piece carries its own trailing
    // space, and dropping one when rewrapping joins two words. Quotes inside the examples need
    // escaping.
    out.push_back(cmd_spec("automation_ramp",
                           "Automate a move over time: go from one value to another between two times. The "
                           "workhorse for mix moves: "
                           "\"fade the song out over the last 8 bars\" (target master, to -60, start \"end - "
                           "8 bars\", end \"end\"), "
                           "\"open the filter through the build\" (plugin synth, param cutoff, from 400, to "
                           "12000), \"bring the vocal up "
                           "to -3 dB for the chorus\". Values are in the parameter's own unit: dB for volume "
                           "and sends, -1…1 pan, Hz, ms, "
                           "0–1 for VST3/AU parameters. Outside the range the lane keeps what it had (or the "
                           "control's current value), so "
                           "nothing else moves. Fades to or from silence (-60) get a natural fade shape "
                           "unless you give a curve. One undo "
                           "step.",
                           with_target_props(std::move(p)), {"target", "to"}, false));
  }
  {
    Json p = Json::object();
    p["delta"] =
        prop("number", "How much to add, in the parameter's unit (dB for volume and sends). Negative lowers");
    p["start"] = time_prop();
    p["end"] = time_prop();
    p["section"] =
        prop("string", "Instead of start/end: a section name (\"last chorus\", \"verse 2\", \"bridge\")");
    // A length, not a position, so the default text about bars and sections would mislead; only
    // the number-or-string type is shared with the other times.
    p["ramp"] = time_prop(
        "Length of the ramp in and the ramp out: seconds, or \"1 beat\", \"1 bar\". Default 0.08 s (use "
        "longer, e.g. "
        "\"1 beat\", for a move that should be heard as a swell)");
    out.push_back(cmd_spec("automation_offset",
                           "Relative automation: raise or lower a parameter by an amount across a time "
                           "range, leaving everything outside "
                           "untouched, with short ramps in and out so it does not jump. This is \"bring the "
                           "vocal up 2 dB in the last "
                           "chorus\" (target Vocal, delta 2, section \"last chorus\"), \"ride the guitars "
                           "down 3 dB in the verses\", \"a "
                           "bit more reverb send on the bridge\". Works on an empty lane (offsets the "
                           "control's current value) and on "
                           "existing automation (moves the drawn curve). One undo step.",
                           with_target_props(std::move(p)), {"target", "delta"}, false));
  }
  {
    Json p = Json::object();
    p["points"] = Json{{"type", "array"}, {"items", point_item()}};
    // The empty text leaves out the description key; what the three modes do is told in the
    // command's own description, which has to keep up with this list.
    p["mode"] = choice({"replace", "merge", "all"}, "");
    p["start"] = time_prop();
    p["end"] = time_prop();
    p["read"] = prop("boolean", "Lane on/off: off keeps the points but plays the control's own value");
    // The example in this text uses the property names of point_item (time, value, curve), so it
    // has to change with them.
    out.push_back(cmd_spec("automation_set",
                           "Write automation points on a lane. Each point is a time and a value in the "
                           "parameter's unit, with the shape "
                           "of the segment that follows it (linear, hold = step, and a bend). mode replace "
                           "(default) replaces what is "
                           "between the first and last point given (or between start and end); merge adds "
                           "the points and keeps the rest; "
                           "all replaces the whole lane. Use it for steps and precise shapes: \"mute the "
                           "guitars in the second verse\" is "
                           "param mute with points [{time: \"verse 2\", value: 1, curve: \"hold\"}, {time: "
                           "\"verse 2 end\", value: 0}]; a "
                           "reverb throw on one word is a send lane stepping up just before the word and "
                           "back after it. For plain moves "
                           "prefer automation_ramp and automation_offset. One undo step.",
                           with_target_props(std::move(p)), {"target", "points"}, false));
  }
  {
    Json p = Json::object();
    p["start"] = time_prop();
    p["end"] = time_prop();
    // Own wording, since this asks for an extra value and does not limit the range; the accepted
    // forms are still given on start and end.
    p["at"] = time_prop("Also report the lane's value at this time");
    // Nothing is required: without a target the command reports on the whole project. The final
    // true marks it as reading only.
    out.push_back(cmd_spec("automation_get",
                           "Read automation. With no target: every lane in the project (where, how many "
                           "points, value range). With a "
                           "target: its lanes. With a parameter (param / plugin+param / send): that lane's "
                           "points with times in seconds "
                           "and bars, the value in units, and what the parameter is at start and end. Also "
                           "reports the target's write "
                           "mode.",
                           with_target_props(std::move(p)), {}, true));
  }
  {
    Json p = Json::object();
    p["start"] = time_prop();
    p["end"] = time_prop();
    p["section"] = prop("string", "A section name instead of start/end");
    // `all` has to be asked for by name, and only the target is required, so the schema accepts a
    // call that names neither a parameter nor `all`.
    p["all"] = prop("boolean", "Every lane on the target");
    out.push_back(cmd_spec("automation_clear",
                           "Remove automation: a whole lane (param / plugin+param / send), part of it "
                           "(start/end or section; what is "
                           "outside keeps its shape), or with all=true every lane on the target (target "
                           "\"all\" = the whole project). The "
                           "control goes back to its own value where nothing is left. One undo step.",
                           with_target_props(std::move(p)), {"target"}, false));
  }
  {
    Json p = Json::object();
    p["read"] = prop("boolean", "Play the lane (default on)");
    p["shown"] = prop("boolean", "Show the lane under the track");
    p["show_automated"] =
        prop("boolean", "Show every lane on the target that has automation (no param needed)");
    // Only the target is required, because show_automated works without a parameter and read and
    // shown may be given separately.
    out.push_back(cmd_spec("automation_lane",
                           "Lane switches: read on/off (off keeps the points but plays the control's own "
                           "value) and whether the lane is "
                           "shown under the track in the arrange view. show_automated=true shows every lane "
                           "of the target that has "
                           "points.",
                           with_target_props(std::move(p)), {"target"}, false));
  }
  {
    Json p = Json::object();
    // Written out instead of using with_target_props, because a mode belongs to a whole target:
    // param, plugin and send would have no meaning here, and "all" is a further choice.
    p["target"] = prop("string", "A track or bus id/name, \"master\", or \"all\" (default all)");
    p["mode"] = choice({"read", "touch", "latch", "write"}, "");
    p["follow_clips"] = prop("boolean", "Project-wide: automation moves with clips");
    // Both mode and follow_clips are optional, so either can be set alone; the first is per
    // target, the second is for the whole project.
    out.push_back(cmd_spec("automation_mode",
                           "How moving a control behaves while the song plays, per track: read (default; "
                           "lanes play, moving a control "
                           "only changes its resting value), touch (records while a control is being moved, "
                           "then glides back to the "
                           "existing curve), latch (records from the first move until playback stops, "
                           "holding the last value), write "
                           "(overwrites every lane of the track from where playback started until it stops). "
                           "Recorded moves are thinned "
                           "to a few points and one gesture is one undo step. follow_clips: whether moving a "
                           "clip moves the automation "
                           "under it (default on).",
                           std::move(p), {}, false));
  }
  {
    Json p = Json::object();
    // Again by hand: the command lists the parameters of a target, so there is no parameter to
    // name yet.
    p["target"] = prop("string", "A track or bus id/name, or \"master\".");
    p["all"] = prop("boolean",
                    "Tide synth: list all of its parameters, not only the macros and what the patch uses");
    out.push_back(cmd_spec("automation_targets",
                           "List everything on a track, bus or the master that can be automated, with range, "
                           "unit and current value: "
                           "volume, pan, mute, each send, and every parameter of every insert and the "
                           "instrument (built-in and VST3/AU).",
                           std::move(p), {"target"}, true));
  }
  {
    Json p = Json::object();
    p["name"] = prop("string", "e.g. Chorus 2");
    p["time"] = time_prop();
    // Optional, as the required list shows; a marker without it runs on to the next one.
    p["end"] = time_prop("Optional end, to make it a region");
    p["color"] = prop("string", "#rrggbb");
    out.push_back(cmd_spec("marker_add",
                           "Name a place or a section of the song (\"Verse 1\", \"Chorus 2\", \"Bridge\", "
                           "\"Drop\"). A marker with no end "
                           "is a section that runs to the next marker. Once sections are named, every "
                           "automation command can use them as "
                           "times (\"last chorus\", \"bridge end\", \"chorus 2 - 1 bar\").",
                           std::move(p), {"name", "time"}, false));
  }
  {
    Json p = Json::object();
    p["marker"] = prop("string", "Marker id or name");
    p["name"] = prop("string", "");
    p["time"] = time_prop();
    // A fixed end needs a way to be taken off again, and 0 or the marker's own time serves as that
    // value; leaving the property out is a different request from giving 0.
    p["end"] = time_prop("New end; 0 or the same as time = no fixed end");
    p["color"] = prop("string", "#rrggbb");
    out.push_back(cmd_spec("marker_set", "Rename or move a marker.", std::move(p), {"marker"}, false));
  }
  {
    Json p = Json::object();
    p["marker"] = prop("string", "Marker id or name");
    p["all"] = prop("boolean", "");
    // No property is required, since either `marker` or `all` makes a complete call and the schema
    // can't say "one of these".
    out.push_back(cmd_spec("marker_remove", "Delete a marker (id or name), or with all=true every marker.",
                           std::move(p), {}, false));
  }
  // No block is needed without properties, but an empty object is still passed, so the properties
  // are an object and not null.
  out.push_back(
      cmd_spec("marker_list",
               "The song's markers in order, each with where its section starts and ends (seconds and bars).",
               Json::object(), {}, true));
  {
    Json p = Json::object();
    p["min_bars"] = prop("integer", "Shortest section, in bars. Default 4");
    p["apply"] = prop("boolean", "Add the sections as markers");
    p["replace"] = prop("boolean", "With apply: remove the existing markers first");
    // Not marked as reading only, although a call without apply just returns guesses: the flag
    // holds for the command as a whole, and apply=true adds markers.
    out.push_back(cmd_spec("sections_suggest",
                           "Find the sections of an unmarked song from the arrangement: where clips start "
                           "and stop and where the energy "
                           "changes, bar by bar. Returns boundaries on bar lines with a guessed name for "
                           "each section (Intro, Verse, "
                           "Chorus, Bridge, Break, Outro; the loudest, fullest sections are called Chorus), "
                           "its energy and how many "
                           "tracks play. They are guesses: read them before relying on them. apply=true adds "
                           "them as markers (one undo "
                           "step) so \"the last chorus\" then works as a time.",
                           std::move(p), {}, false));
  }
  return out;
}

}  // namespace commands::automation_cmd
