// The catalogue entries of the preset commands: the texts the assistant and outside agents
// read to decide which preset command to call and with what. A command is read-only only when
// it changes nothing: those that write the preset store, a file or the indexer's run are not.
#include <array>
#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"
#include "engine/commands/preset_cmds.h"

namespace commands::presets {

// The preset store, sources and search this module answers from.
using namespace ::presets;
namespace {

using Json = nlohmann::json;
using commands::schema_object;
using commands::schema_prop;

// The values `source` may take in preset_list. The count is spelled out, so a tenth entry without
// raising 9 does not compile, while removing one without lowering it would leave a null pointer at
// the end, which specs() would pass to Json as a string.
constexpr std::array<const char*, 9> k_sources = {"program", "vstpreset", "aupreset", "fxp",    "fxb",
                                                  "nksf",    "raw",       "snapshot", "browser"};

// Shared by preset_load, preset_snapshot and preset_pick_in_plugin, so an edit here changes what
// all three say. Commands whose `plugin` may also name an installed plugin with no track word
// their own text.
constexpr const char* k_device_help =
    "Which plugin on the track: id, name, or \"instrument\" (the default when the track has a VST3/AU "
    "instrument)";

// `values` must already be a JSON array. Each inner brace pair is a two-element list that starts
// with a string, and nlohmann::json turns a list made up of such pairs into an object: {"type":
// "string", "enum": [...], "description": "..."}.
Json enum_prop(const Json& values, std::string_view description) {
  return Json{{"type", "string"}, {"enum", values}, {"description", description}};
}

// The doubled braces after "x" and "y" matter: {{"type", "number"}} becomes the object {"type":
// "number"}, while single braces would give the array ["type", "number"]. Each call builds a new
// value, so box() can add to its own without changing point()'s.
Json point_props() { return Json{{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}}; }

// With std::nullopt the "description" key is left out altogether rather than written as null,
// which would not be a valid description in a JSON schema.
Json point(std::optional<std::string_view> description) {
  Json p{{"type", "object"}, {"properties", point_props()}};
  if (description) p["description"] = *description;
  return p;
}

// Extends the point's x and y with a size. Neither the unit nor the origin is stated here; the
// text of preset_recipe_set gives them, so the two belong together.
Json box(std::string_view description) {
  Json props = point_props();
  props["w"] = {{"type", "number"}};
  props["h"] = {{"type", "number"}};
  return Json{{"type", "object"}, {"properties", props}, {"description", description}};
}

// An array whose elements must be strings. As in point(), a missing description leaves the key
// out.
Json string_list(std::optional<std::string_view> description) {
  Json p{{"type", "array"}, {"items", {{"type", "string"}}}};
  if (description) p["description"] = *description;
  return p;
}

}  // namespace

// Each command is built in its own block, so `p` starts empty and no property leaks into the next
// command. schema_object takes the name, the text, the properties, the names that must be given
// and last the read-only flag. `p` is moved into that call and must not be used after it. Defaults
// and limits quoted in the texts are words only, so they have to be kept in step by hand with the
// code that applies them.
std::vector<commands::CmdSpec> specs() {
  std::vector<commands::CmdSpec> out;
  // Starting from an explicit array keeps the enum a JSON array whatever k_sources holds; a
  // default Json would be null until the first push_back.
  Json sources = Json::array();
  for (const char* s : k_sources) sources.push_back(s);
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    // The meaning depends on `track`: with one it picks among the plugins on that track, without
    // one it names any installed plugin. Both readings have to stay in the text, as the type is a
    // plain string either way.
    p["plugin"] = schema_prop(
        "string",
        "Plugin on the track (see track), or an installed plugin's name or uid when no track is given");
    p["query"] = schema_prop("string", "Words to match in names, folders and tags");
    p["source"] = enum_prop(sources, "Only this source");
    p["limit"] = schema_prop("integer", "Most presets to return (default 200)");
    p["refresh"] = schema_prop(
        "boolean", "Look for preset files again now instead of using the list from the last few minutes");
    // Nothing is required because leaving arguments out is itself a request: a track, a plugin
    // alone, or neither for the counts per source.
    out.push_back(schema_object("preset_list",
                                "The sounds inside an installed VST3/AU plugin: its own program list, preset "
                                "files found on disk (.vstpreset, "
                                ".aupreset, .fxp/.fxb, NKS .nksf, the plugin's own preset files) and the "
                                "user's snapshots, each with an id for "
                                "preset_load / preset_preview, its source, folder and tags, whether that "
                                "kind of preset was verified to work in "
                                "this plugin, and how it sounds once the indexer has listened (dark, wide, "
                                "punchy...). Give `track` (+ `plugin`) "
                                "for the plugin on a track, or `plugin` alone for any installed plugin by "
                                "name. With neither: every plugin that "
                                "has presets, with counts per source. \"what presets does this synth have\", "
                                "\"show me the basses in <plugin>\".",
                                std::move(p), {}, true));
  }
  {
    Json p = Json::object();
    p["query"] = schema_prop("string", "What to look for, in plain words");
    // Json::array states that the two words are a list of choices, with no reliance on how
    // nlohmann::json reads a braced list.
    p["kind"] =
        enum_prop(Json::array({"instrument", "effect"}), "Only instrument presets or only effect presets");
    p["plugin"] = schema_prop("string", "Only this plugin (name or uid)");
    // The property is declared only as an object, so this text is where a caller learns the
    // descriptor names and the [low, high] form. By the example, a brightness of 0.2 lies within
    // [0, 0.35] and 0.5 does not.
    p["ranges"] = schema_prop(
        "object",
        "Hard limits on descriptors, e.g. {\"brightness\": [0, 0.35], \"width\": [0.1, 1]}. "
        "Descriptors: brightness, attack_ms, sustain, low_end, width, movement, noisiness, pitched "
        "(0..1 unless named), loudness_db, tail_s");
    // Takes a preset id, not a description of a sound; the words that shift the result, such as
    // "brighter", go in `query`.
    p["similar_to"] = schema_prop(
        "string",
        "A preset id: rank by how close each preset sounds to it (combine with words such as \"brighter\")");
    p["limit"] = schema_prop("integer", "Most results (default 20)");
    // The default follows the request. "dark pad" holds the sound word "dark", so up to 4 presets
    // are listened to; "pad" alone is matched by name, folder and tags, so the default is 0.
    p["listen"] =
        schema_prop("integer",
                    "How many of the best word matches to listen to now if not heard yet (default 4 when the "
                    "request has sound words, else 0; at most 8)");
    // No argument is required, not even `query`, since a search can also start from `similar_to`.
    // The text separates words that must match from words that are scored, which tells the caller
    // why "pad" can rule a preset out while "dark" ranks it.
    out.push_back(schema_object("preset_search",
                                "Search the presets of every installed VST3/AU plugin at once, by names and "
                                "tags first, then by how they sound: "
                                "other words (pad, bass, keys, the plugin's name) must appear in the "
                                "preset's name, folders or tags; quality "
                                "words (dark, bright, warm, wide, mono, punchy, plucky, slow, sustained, "
                                "deep, thin, gritty, clean, evolving, "
                                "static, percussive, long, dry) are scored on descriptors, and the few best "
                                "matches not heard yet are listened "
                                "to on the spot (cached). Best first. \"find me a dark pad in my plugins\", "
                                "\"punchy bass\", \"something like "
                                "this but brighter\" (similar_to).",
                                std::move(p), {}, true));
  }
  {
    Json p = Json::object();
    // A plain string and not an enum, because real ids share this argument with the two stepping
    // words.
    p["id"] = schema_prop("string", "Preset id, or \"next\" / \"previous\"");
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", k_device_help);
    p["name"] = schema_prop("string", "Name for a track it creates");
    // Only `id` is required, since an instrument preset can load without a track. "next" and
    // "previous" do need `track`, but a list of required names cannot express that condition, so
    // the text carries it. The flag is false because loading edits the project, as one undo step.
    out.push_back(schema_object("preset_load",
                                "Load a plugin preset (an id from preset_list / preset_search) as one undo "
                                "step. With `track`: into that "
                                "track's plugin of the same kind (its instrument, or the insert that is that "
                                "plugin); when the track has a "
                                "different instrument it is replaced, and an effect preset is added as a new "
                                "insert when the plugin is not "
                                "there yet. Without `track`, an instrument preset gets a new instrument "
                                "track. The plugin's resulting state is "
                                "saved in the project, so it reopens the same. id \"next\" / \"previous\" "
                                "steps through the presets of the "
                                "plugin on `track` (\"use a different preset\", \"next one\").",
                                std::move(p), {"id"}, false));
  }
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Preset id");
    p["level_db"] = schema_prop("number", "Preview level (default -6)");
    // Read-only although it makes sound: the plugin is loaded apart from the project and the
    // result goes to the preview bus, so there is nothing to undo.
    out.push_back(schema_object("preset_preview",
                                "Audition a plugin preset without touching the project: the plugin is loaded "
                                "on its own (out of process) with "
                                "the preset, plays a short note, chord and low note (instruments) or "
                                "processes a drum loop and a voice-like "
                                "phrase (effects), and the result plays on the preview bus. The first "
                                "audition of a plugin takes a moment while "
                                "it loads.",
                                std::move(p), {"id"}, true));
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", k_device_help);
    p["name"] = schema_prop(
        "string",
        "Name for the snapshot (default: the plugin's current program name, or \"<plugin> snapshot\")");
    // `track` is required because the sound is taken from a plugin that is on one; `plugin` can be
    // left out and then falls back as k_device_help says. The flag is false because the user's
    // library gains an entry, even though the project stays as it was.
    out.push_back(schema_object("preset_snapshot",
                                "Save the current sound of a plugin on a track as a named preset in the "
                                "user's library (kept across projects; "
                                "listed with source \"snapshot\"). Use after the user has dialled something "
                                "in, or after preset_pick_in_plugin.",
                                std::move(p), {"track"}, false));
  }
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Snapshot id");
    // Takes a snapshot's id only, with none of the stepping words preset_load accepts. It removes
    // an entry from the user's library, hence not read-only.
    out.push_back(schema_object("preset_snapshot_delete", "Delete one of the user's snapshots (by id).",
                                std::move(p), {"id"}, false));
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", k_device_help);
    p["what"] =
        schema_prop("string", "What the user should look for, in a few words (\"a warm electric piano\")");
    // Read-only because it just opens the window and returns a sentence; the sound is kept by a
    // later preset_snapshot call. The text names that command, so renaming it means editing this
    // text as well.
    out.push_back(schema_object("preset_pick_in_plugin",
                                "When no listed preset reaches the sound (sampler libraries, a plugin with "
                                "its own browser only): open the "
                                "plugin's window and get back a sentence to tell the user what to pick "
                                "there. When they say they have it, call "
                                "preset_snapshot to keep it.",
                                std::move(p), {"track"}, true));
  }
  {
    Json p = Json::object();
    // Leaving the list out widens the run to every installed plugin instead of doing nothing.
    p["plugins"] = string_list("Only these plugins (names or uids). Default: every installed plugin");
    p["retry"] = schema_prop("boolean", "Also try plugins that were skipped before");
    // Not read-only, as it starts the indexer's run. The limits in the text (three presets per
    // kind, only when the user asks) are there so that an agent does not start it on its own to
    // answer a search.
    out.push_back(schema_object("preset_index_start",
                                "Check, in the background, which kinds of preset (programs, preset files) "
                                "really reach the named plugins: each "
                                "plugin on its own in a low-priority helper process, three presets per kind "
                                "at most. It never listens to a "
                                "whole library (preset_search listens to its few best matches on demand). "
                                "Pauses while the transport runs. Only "
                                "when the user asks (it loads their plugins).",
                                std::move(p), {}, false));
  }
  // Json::object() gives an empty set of properties; a default Json would be null. Stopping
  // changes the indexer's run, so the flag is false here and true for preset_index_status, which
  // only reports.
  out.push_back(schema_object("preset_index_stop",
                              "Stop the preset indexer (what it has heard so far is kept).", Json::object(),
                              {}, false));
  out.push_back(schema_object("preset_index_status",
                              "Where the preset indexer is: running or not, the plugin it is on, presets "
                              "done of total, average time per "
                              "preset, which kinds of preset were verified to work or not, and the plugins "
                              "it skipped and why. Also how many "
                              "presets are indexed in all.",
                              Json::object(), {}, true));
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    // Without a track the plugin is opened as a private copy, so the instance a project uses is
    // not involved.
    p["plugin"] = schema_prop(
        "string",
        "The plugin on the track (with `track`), or an installed plugin's name (a private copy is opened)");
    p["refresh"] = schema_prop("boolean", "Read again even if names are cached");
    p["max_pages"] = schema_prop("integer", "Most pages of the list to read (default 100)");
    // False despite the word "read" in its name: the names found are cached and from then on show
    // up in preset_list and preset_search.
    out.push_back(schema_object("preset_browse_read",
                                "Read the names in a plugin's OWN preset browser without loading any (for "
                                "plugins whose sounds are in a private "
                                "library no file or program list reaches): its window is opened out of "
                                "sight, the preset list found and "
                                "scrolled page by page, and every name read with its row's category/folder "
                                "columns. Cached per plugin + version "
                                "(seconds to a minute the first time, instant after). The names then appear "
                                "in preset_list / preset_search with "
                                "source \"browser\".",
                                std::move(p), {}, false));
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", "The plugin on the track, or an installed plugin's name");
    p["query"] = schema_prop("string", "What to look for (\"dark pad\", \"reese bass\")");
    // The bounds 1-5 stand in the text only; the property itself is an unbounded integer.
    p["max"] = schema_prop("integer", "How many candidates to load, 1-5 (default 3)");
    p["check"] = schema_prop("boolean", "Listen to each candidate to pick between them (default true)");
    // `query` alone is required, since the plugin can be reached through `track` or by name. Not
    // read-only: candidates are stored as presets, and on a track the best one stays loaded.
    out.push_back(schema_object(
        "preset_find_in_plugin",
        "Find a sound in a plugin's OWN browser and load it: ranks the names in its browser (read once with "
        "preset_browse_read, or typed into its own search field when it has one) against the request, loads "
        "only the "
        "best few by clicking them in the plugin, keeps each as a stored preset, listens two seconds to each "
        "to pick on "
        "sound words (dark, bright, wide, punchy...), and leaves the best loaded (one undo step on a track). "
        "Use when "
        "preset_search finds nothing for a plugin. Seconds, not minutes.",
        std::move(p), {"query"}, false));
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", "The plugin on the track, or an installed plugin's name");
    // The clicks made while trying buttons are undone, but the recipe found is stored, so the
    // command is not read-only. preset_recipe_set stores the same kind of positions by hand when
    // this finds nothing.
    out.push_back(schema_object("preset_recipe_learn",
                                "Find, without the assistant, where a plugin's preset list is and its next / "
                                "previous preset buttons (each "
                                "candidate button is clicked and kept only when the preset name shown and "
                                "the plugin's state both change; "
                                "every try is undone). Stored per plugin + version.",
                                std::move(p), {}, false));
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", "Plugin name");
    // Both arguments are optional because a call without them lists every plugin that has a
    // recipe. It only looks up what preset_recipe_learn, preset_recipe_set or an import stored.
    out.push_back(schema_object(
        "preset_recipe_get",
        "Where things are in a plugin's window for reading its browser (list, search field, open button, "
        "next / "
        "previous), and how many names were read. With no arguments: every plugin that has a recipe.",
        std::move(p), {}, true));
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name");
    p["plugin"] = schema_prop("string", "Plugin name");
    // The list is an area, since its rows are read and scrolled, so it needs a width and height;
    // the other places are single spots and take a point.
    p["list"] = box("The list of preset names");
    p["open"] = point("Button that shows the browser");
    p["search"] = point("The browser's search field");
    // "next" and "prev" carry no description of their own; the command's text explains them
    // together with the rest.
    p["next"] = point(std::nullopt);
    p["prev"] = point(std::nullopt);
    p["double_click"] = schema_prop("boolean", "Rows load with a double-click");
    // Positions are fractions of the window, not pixels: x = 0.5 is pixel 400 in a window 800 wide
    // and 600 in one 1200 wide. The parts are optional because a plugin may have no search field
    // or stepping buttons.
    out.push_back(schema_object("preset_recipe_set",
                                "Tell Tembrix where things are in a plugin's window when it could not find "
                                "them itself: after looking at "
                                "plugin_editor_capture, give the preset list's box and, if they exist, the "
                                "button that opens the browser, the "
                                "search field and the next / previous buttons, as 0..1 fractions of the "
                                "window from its top-left. Kept per "
                                "plugin + version.",
                                std::move(p), {}, false));
  }
  {
    Json p = Json::object();
    p["plugin"] = schema_prop("string", "Only this plugin");
    p["path"] = schema_prop("string", "File to write");
    p["replace"] = schema_prop("boolean", "Write over an existing file that is not a recipe export");
    // The flag belongs to the command, not to one call: without `path` it only returns JSON, but
    // with it a file is written, so it cannot be marked read-only.
    out.push_back(schema_object("preset_recipe_export",
                                "Export browse recipes (window positions only; no presets, names or user "
                                "data) as JSON, or to `path`, to share.",
                                std::move(p), {}, false));
  }
  {
    Json p = Json::object();
    p["path"] = schema_prop("string", "File");
    // Only "array" is declared, leaving the element type open. The single inner pair still yields
    // the object {"type": "array"}, by the rule described at enum_prop.
    p["recipes"] = Json{{"type", "array"}};
    // Neither argument is required because the recipes come either from a file or inline.
    out.push_back(
        schema_object("preset_recipe_import",
                      "Import browse recipes from a file made by preset_recipe_export (or `recipes` inline).",
                      std::move(p), {}, false));
  }
  {
    Json p = Json::object();
    // Replaces the whole list and does not add to it: with A and B set, sending [C] leaves only C.
    // To add C, send A, B and C.
    p["folders"] = string_list(std::nullopt);
    // The form without arguments only reads, but the other changes the stored list, so the command
    // as a whole is not read-only.
    out.push_back(schema_object("preset_folders",
                                "Extra folders to look for preset files in (beyond the standard preset "
                                "folders). Give `folders` to replace the "
                                "list; with no arguments it returns the list and the folders being searched.",
                                std::move(p), {}, false));
  }
  return out;
}

}  // namespace commands::presets
