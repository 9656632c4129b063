/*
 * Builds the table that tells a caller which sound commands exist and what arguments they take.
 * Each entry joins a name, a prose description, a JSON object of argument schemas, a list of
 * required argument names and a flag, and is appended to one vector that is returned by value.
 * Nothing here runs a command: the track edits behind several entries are in tracks.cpp, so
 * defaults and accepted words quoted in the texts have to be kept in step with that code by hand.
 * No state is shared between entries or calls.
 */
#include "engine/sounds/specs.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/command_spec.h"

namespace sounds {

using commands::schema_object;
using commands::schema_prop;
using Json = nlohmann::json;

// The flag that ends each entry is false for fx_replace, sound_add, track_create, record_now and
// pattern_set, whose texts speak of an undo step or of recording. It is true for the rest,
// including sound_favorite and sound_folders, which change the user's own settings. Choose it by
// that split when adding a command.
std::vector<commands::CmdSpec> specs() {
  std::vector<commands::CmdSpec> out;
  // One slot for each entry below. A thirteenth would still work, at the price of one
  // reallocation, so this number is a size hint and not a limit.
  out.reserve(12);
  // Json::object() gives an empty object where a default Json would be null, so a command without
  // arguments still has a property map. The empty braces after it mean that nothing is required.
  // Adjacent string literals are joined with nothing between them, so the blank at the end of each
  // piece is what keeps two words apart.
  out.push_back(schema_object("plugins_status",
                              "What is installed and how the last plugin scan went: how many VST3/AU "
                              "instruments and effects are known, "
                              "when they were scanned (never = no scan yet; plugins_scan does one, and only "
                              "when the user asks), which "
                              "files were skipped because they crashed or hung with the reason, and whether "
                              "a scan is running. Use it for "
                              "\"why can't I see my plugin\", \"do I have any synths installed\".",
                              Json::object(), {}, true));
  {
    // Each entry with arguments has its own block, so p starts empty and cannot be used after it
    // has been moved from. nlohmann::json objects sort their keys by default, so the order of
    // these assignments does not show in the result; arrays such as enum do keep their order.
    Json p = Json::object();
    p["target"] = schema_prop("string", "Track id or name, or \"master\"");
    p["plugin"] = schema_prop("string", "The effect to replace: id, type or name");
    p["with"] = schema_prop("string", "What goes there instead");
    // Left as an open object with no listed properties, because the parameter names depend on
    // which built-in effect is named in with.
    p["params"] = schema_prop("object", "Initial parameters (built-ins)");
    out.push_back(schema_object(
        "fx_replace",
        "Swap one effect for another in the same insert slot, one undo step (\"use the other compressor here "
        "instead\", \"swap the reverb for <plugin name>\"). `with` is a built-in type, an installed VST3/AU "
        "effect "
        "by uid or name, or a library effect preset by id or name.",
        std::move(p), {"target", "plugin", "with"}, false));
  }
  {
    Json p = Json::object();
    p["query"] = schema_prop(
        "string", "Words to match in names, categories and tags, e.g. \"warm pad\", \"vocal\", \"kick\"");
    // Held in a local because the enum has to be added to the finished property before it goes
    // into p. The text holds a dash outside ASCII: keep this source in UTF-8, since nlohmann's
    // dump throws on invalid UTF-8 by default.
    Json kind = schema_prop("string",
                            "Only this kind (plugin_preset: presets inside installed VST3/AU plugins; "
                            "preset_list / preset_search say "
                            "more about them. sample, loop, midi: the free Tembrix sound library — drum and "
                            "synth one-shots, synth "
                            "loops, chord and drum-groove MIDI — downloaded on first use)");
    kind["enum"] = Json::array({"instrument", "preset", "kit", "effect", "effect_preset", "chain", "pattern",
                                "audio", "plugin_preset", "sample", "loop", "midi"});
    // The move empties kind, so any further key must be set above this line.
    p["kind"] = std::move(kind);
    p["favorites"] = schema_prop("boolean", "Only the user's favourites");
    p["limit"] = schema_prop("integer", "Most items to return (default 200)");
    // Nothing is required: a call with no arguments asks for the whole list, cut at limit. The ids
    // it returns are what sound_add, sound_preview and sound_favorite take as id.
    out.push_back(schema_object(
        "sound_list",
        "The sound library in one list: instruments, synth presets, drum kits, effects, effect presets, "
        "effect "
        "chains (vocal chain, drum bus, master…), drum patterns, and audio files from the project and the "
        "user's "
        "sound folders. Each item has an id for sound_add / sound_preview. Filter with query words and/or "
        "kind. Use "
        "this to answer \"what sounds do I have\", \"find me a pad\", \"is there a vocal chain\".",
        std::move(p), {}, true));
  }
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Item id from sound_list, or its name");
    // Leaving this out is a choice with its own meaning, a new track, so it must stay off the
    // required list.
    p["track"] = schema_prop(
        "string", "Track id or name, or \"master\" for effects and chains. Omit to create a track.");
    p["start"] = schema_prop("number", "Timeline position in seconds for patterns and audio (default 0)");
    p["bars"] =
        schema_prop("integer", "Patterns: how many bars the clip lasts (the pattern repeats). Default 4");
    // This applies to audio items alone; auto differs from tempo in its 45 second ceiling, so a 60
    // second file is left as recorded under auto but tried under tempo.
    Json fit =
        schema_prop("string",
                    "Audio: auto (default) time-stretches a file of 45 s or less to the song tempo when its "
                    "beat can be found; tempo always tries; none leaves it as recorded");
    fit["enum"] = Json::array({"auto", "tempo", "none"});
    p["fit"] = std::move(fit);
    // Has an effect when track is left out. The edits in tracks.cpp do not rename a track that
    // already exists.
    p["name"] = schema_prop("string", "Name for a track it creates");
    // Written out by hand because the type is a list of two: a pad may come as a MIDI number such
    // as 36 or as a pad name. The other properties pass one type name to schema_prop.
    Json pad = Json::object();
    pad["type"] = Json::array({"integer", "string"});
    pad["description"] =
        "Library one-shots (kind sample) on a Breaker track: the pad (MIDI note or pad name) the sample goes "
        "on";
    p["pad"] = std::move(pad);
    // Both values belong to one library item, so the bass line is reached through the same id with
    // part set to bass and not through a second id.
    Json part =
        schema_prop("string", "MIDI items: the chord part (default) or the bass line that comes with it");
    part["enum"] = Json::array({"main", "bass"});
    p["part"] = std::move(part);
    p["gesture"] = schema_prop("string", "Undo group to join");
    out.push_back(schema_object(
        "sound_add",
        "Put a sound from the library into the session in one undo step. Without `track` it makes the right "
        "kind "
        "of track for it: an instrument, preset or kit makes an instrument track that plays at once; a drum "
        "pattern "
        "makes a drum track with the pattern on it; an audio file makes an audio track. With `track`: an "
        "instrument/preset/kit replaces that track's instrument, a pattern or audio file lands on it at "
        "`start`, and "
        "an effect, effect preset or chain is added to its inserts (track \"master\" for the master). `id` "
        "may also "
        "be a plain name (\"Vocal Chain\", \"Warm Pad\", \"Backbeat\"); the closest library item is used.",
        std::move(p), {"id"}, false));
  }
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Item id from sound_list, or its name");
    p["level_db"] = schema_prop("number", "Preview level (default -6)");
    // Here id alone is required. Unlike sound_add it takes no track, since the sound goes to the
    // preview bus and leaves the project as it was.
    out.push_back(schema_object("sound_preview",
                                "Audition a library sound through the preview bus without touching the "
                                "project: an instrument, preset or "
                                "kit plays a short phrase in the song's key at the song's tempo, a pattern "
                                "plays on its kit, an audio file "
                                "plays from its start. A new preview replaces the one playing. Effects "
                                "cannot be auditioned on their own.",
                                std::move(p), {"id"}, true));
  }
  // Needs no id: a new preview replaces the one playing, so there is at most one to stop.
  out.push_back(schema_object("sound_preview_stop", "Stop the preview.", Json::object(), {}, true));
  {
    Json p = Json::object();
    p["id"] = schema_prop("string", "Item id");
    // To unmark an item the caller has to send false; leaving the argument out marks it.
    p["on"] = schema_prop("boolean", "Default true");
    out.push_back(schema_object(
        "sound_favorite",
        "Mark or unmark a library item as a favourite (kept across sessions, not part of the project).",
        std::move(p), {"id"}, true));
  }
  {
    Json p = Json::object();
    Json folders = schema_prop("array", "Folder paths");
    // An array property needs its element type as well. The double braces make an object with one
    // key, type, because nlohmann reads a list of pairs that start with strings as an object.
    folders["items"] = Json{{"type", "string"}};
    p["folders"] = std::move(folders);
    // A missing folders argument reads the list and a present one replaces it whole, so adding one
    // folder means sending the old paths along with the new one.
    out.push_back(schema_object("sound_folders",
                                "The user's sound folders (loops, samples). Give `folders` to replace the "
                                "list; with no arguments it returns "
                                "the current one. Audio files in them show up in sound_list as kind audio.",
                                std::move(p), {}, true));
  }
  {
    Json p = Json::object();
    // Two meanings of the same word meet here: the outer type is the command's argument, the inner
    // one is the JSON Schema keyword. What the four values do is explained in the command's
    // description.
    Json type = Json::object();
    type["type"] = "string";
    // These are the words that track_create in tracks.cpp compares against, with case counted. A
    // value added here needs a branch there, or the call ends in the unknown track type error.
    type["enum"] = Json::array({"audio", "instrument", "drums", "bus"});
    p["type"] = std::move(type);
    p["name"] = schema_prop("string", "Track name");
    p["sound"] = schema_prop("string",
                             "instrument / drums: library item id or name (e.g. \"Warm Pad\", \"Deep\" kit)");
    // The default and the word none are both handled in track_create: none is matched without
    // regard to ASCII case, and a value that is not a string counts as absent and gives Backbeat.
    p["pattern"] = schema_prop("string", "drums: starter pattern name (default \"Backbeat\"), or \"none\"");
    p["start"] = schema_prop("number", "drums: where the starter pattern goes, seconds (default 0)");
    p["arm"] = schema_prop("boolean", "Record-arm the new track (and disarm the others)");
    out.push_back(schema_object("track_create",
                                "Make a track that is ready to use, one undo step. type audio: picks the "
                                "next hardware input no other audio "
                                "track uses. instrument: an instrument track playing Tide (default preset "
                                "Electric Piano; `sound` names any "
                                "instrument / Tide preset / kit from sound_list). drums: a Breaker sampled "
                                "kit (the synthesized kit only "
                                "until a kit is installed; `sound` names a kit) with a starter beat on it "
                                "that pattern_set edits (pattern "
                                "\"none\" for an empty kit). bus: a group / effect return. Prefer this to "
                                "track_add when someone says "
                                "\"give me a drum track\", \"add a keys track\", \"new vocal track\".",
                                std::move(p), {"type"}, false));
  }
  {
    Json p = Json::object();
    p["track"] = schema_prop("string", "Track id or name.");
    // The range is part of the text, not a minimum or maximum key. Zero is a valid value and means
    // no click, which differs from leaving the argument out, where one bar is played.
    p["count_in_bars"] = schema_prop("integer", "Bars of click before recording starts, 0–4 (default 1)");
    p["name"] = schema_prop("string", "Name for a track it creates");
    out.push_back(schema_object(
        "record_now",
        "Start recording with a count-in, in one go: arms `track` (or makes a new audio track on the next "
        "free "
        "input when none is given and nothing is armed; armed tracks are used as they are), plays "
        "`count_in_bars` "
        "of click from the preview bus, then records from the playhead exactly on the next bar. Stop with "
        "transport_stop. \"record me\", \"roll\", \"let me get this idea down\".",
        std::move(p), {}, false));
  }
  {
    // Built from the inside out: the properties of a lane, then the lane object, then the lanes
    // array that holds it. Each level is moved into the next, so it must be complete by then.
    Json lane_props = Json::object();
    lane_props["sound"] = schema_prop(
        "string",
        "Drum pad: kick, snare, clap, rim, hat, open_hat, tom_low, tom_mid, tom_high, crash, ride, perc");
    lane_props["pitch"] = Json{{"description", "Instead of sound: MIDI note number or name (C2, F#3)"}};
    // Has a description but no type, because two shapes are accepted: x...x... and [100, 0, 0, 0,
    // 100, 0, 0, 0] both describe eight steps with hits on the first and fifth.
    lane_props["steps"] = Json{{"description", "String (x X o .) or array of velocities 0–127"}};
    lane_props["gate"] =
        schema_prop("number", "Note length in steps (default 1; longer for bass lines and chords)");
    Json lane = Json::object();
    lane["type"] = "object";
    lane["properties"] = std::move(lane_props);
    // Only steps can be demanded, since sound and pitch stand in for each other and a plain
    // required list cannot say one of the two. Json::array is spelled out because a brace list
    // with a single string can be taken for the string itself.
    lane["required"] = Json::array({"steps"});
    Json p = Json::object();
    p["clip"] = schema_prop("string", "MIDI clip id to rewrite");
    p["track"] = schema_prop("string", "Track id or name.");
    p["start"] = schema_prop("number", "Seconds (default 0)");
    p["bars"] =
        schema_prop("integer", "Clip length in bars (default: keep the clip's length, or 4 for a new one)");
    p["grid"] = schema_prop("string", "Step size: 1/16 (default), 1/8, 1/32, 1/16T, 1/8T");
    // Counted in grid steps, so its default depends on grid: one 4/4 bar is 16 steps at 1/16, 8 at
    // 1/8 and 24 at 1/16T. A 16-step pattern in a clip of 4 such bars is played four times.
    p["length"] = schema_prop("integer", "Steps in the pattern before it repeats (default one bar)");
    p["swing"] =
        schema_prop("number", "50 = straight, 66 = triplet feel, up to 75. Delays every second step.");
    // With the default, a call that lists just the kick clears the snare and hat from the clip.
    p["merge"] = schema_prop("boolean", "Keep lanes that are not mentioned (default false)");
    p["lanes"] = Json{{"type", "array"}, {"items", std::move(lane)}};
    out.push_back(schema_object("pattern_set",
                                "Write a step pattern as an ordinary MIDI clip, one undo step: a grid of "
                                "steps per drum sound (or per "
                                "pitch), with velocity and swing. The pattern repeats to fill the clip. Give "
                                "`clip` to rewrite that clip, "
                                "or `track` (+ `start`) to rewrite the clip that starts there or make one. "
                                "Lanes not mentioned are cleared "
                                "unless merge=true. Steps are either a string, one character per step (x "
                                "hit, X accent, o ghost, . rest) or "
                                "velocities 0–127. Example: {track: \"Drums\", lanes: [{sound: \"kick\", "
                                "steps: \"x...x...x...x...\"}, "
                                "{sound: \"snare\", steps: \"....x.......x...\"}, {sound: \"hat\", steps: "
                                "\"x.x.x.x.x.x.x.x.\"}], swing: 58}",
                                std::move(p), {"lanes"}, false));
  }
  {
    Json p = Json::object();
    p["clip"] = schema_prop("string", "MIDI clip id");
    p["track"] = schema_prop("string", "Or the track: its first MIDI clip is read");
    p["grid"] = schema_prop("string", "Step size (default 1/16)");
    // The counterpart of pattern_set: because unmentioned lanes are cleared there by default, a
    // change to one lane starts by reading them all here. Neither clip nor track is required, as
    // either one can point to the clip.
    out.push_back(schema_object("pattern_get",
                                "Read a MIDI clip back as a step pattern: grid, pattern length, swing and "
                                "the steps of every lane, plus "
                                "whether the clip is exactly that pattern repeated (`exact`). Read before "
                                "changing a beat (\"take the kick "
                                "off the 3\", \"add ghost notes\").",
                                std::move(p), {}, true));
  }
  return out;
}

}  // namespace sounds
