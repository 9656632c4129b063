// The served catalogue: the core entries' order, marks and exact texts, and the form of every
// entry.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/catalog/command_spec.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/library/dispatch.h"
#include "engine/setup/engine_setup.h"

namespace {

using commands::CmdSpec;
using Json = nlohmann::json;

// The core commands, MIDI learn's and the sampled instruments' in served order (the library's
// and the other modules' stand between and after them).
const std::vector<std::string> k_core_order = {"project_get",
                                               "project_set",
                                               "undo",
                                               "redo",
                                               "audio_devices",
                                               "audio_configure",
                                               "audio_control_panel",
                                               "midi_devices",
                                               "midi_learn",
                                               "midi_learn_state",
                                               "midi_map_list",
                                               "midi_map_add",
                                               "midi_map_remove",
                                               "midi_ctl_set",
                                               "transport_play",
                                               "transport_stop",
                                               "transport_seek",
                                               "transport_record",
                                               "transport_set",
                                               "track_add",
                                               "track_remove",
                                               "track_set",
                                               "track_set_instrument",
                                               "clip_import",
                                               "clip_set",
                                               "clip_move",
                                               "clip_split",
                                               "clip_duplicate",
                                               "clip_delete",
                                               "clip_revert",
                                               "master_set",
                                               "midi_clip_create",
                                               "midi_notes_set",
                                               "midi_quantize",
                                               "midi_transpose",
                                               "plugins_scan",
                                               "plugins_list",
                                               "fx_add",
                                               "fx_set",
                                               "fx_params",
                                               "eq_band_add",
                                               "fx_sidechain",
                                               "duck",
                                               "latency_get",
                                               "fx_remove",
                                               "fx_move",
                                               "fx_open_editor",
                                               "fx_reload",
                                               "fx_status",
                                               "analyze",
                                               "spectrogram",
                                               "pitch_notes",
                                               "onsets",
                                               "asset_peaks",
                                               "audio_quantize",
                                               "audio_tune",
                                               "audio_strip_silence",
                                               "audio_level",
                                               "audio_denoise",
                                               "audio_normalize",
                                               "audio_reverse",
                                               "mix_gain_stage",
                                               "master_match_loudness",
                                               "sampled_instruments",
                                               "sampled_load",
                                               "sampled_describe",
                                               "sampled_articulation",
                                               "sampled_audition",
                                               "sampled_import_sfz"};

// Compared as a whole with the marks found on the core entries, so a mark that is missing fails
// the test just as an extra one does. A new core command that is read-only has to be added both
// here and to the order above.
const std::set<std::string> k_core_read_only = {
    "project_get",    "audio_devices",       "audio_control_panel",
    "midi_devices",   "midi_learn_state",    "midi_map_list",
    "plugins_list",   "fx_params",           "latency_get",
    "fx_open_editor", "fx_status",           "analyze",
    "spectrogram",    "pitch_notes",         "onsets",
    "asset_peaks",    "sampled_instruments", "sampled_describe"};

// The program's served catalogue, made once.
const std::vector<CmdSpec>& served() {
  // Building an engine for each test would be repeated work, so the first call builds one and
  // later calls share its list. The engine is a temporary that is gone after this statement, so
  // the entries must not depend on anything it owns.
  static const std::vector<CmdSpec> list = setup::new_engine(48000)->services().commands->specs();
  return list;
}

// The served entries of `names`, in served order.
std::vector<CmdSpec> served_of(const std::set<std::string>& names) {
  // The loop runs over the served list, so the result has its order, whatever order `names` has. A
  // name that is not served is left out without a word, which is why callers compare the size or
  // the names afterwards.
  std::vector<CmdSpec> out;
  for (const CmdSpec& s : served()) {
    if (names.contains(s.name)) out.push_back(s);
  }
  return out;
}

// The core order's entries.
std::vector<CmdSpec> core() { return served_of({k_core_order.begin(), k_core_order.end()}); }

// Uses the served JSON form rather than the struct, so tests see what a client sees. Two entries
// with one name would collapse into the later one here, so this map cannot reveal duplicates.
std::map<std::string, Json> by_name(const std::vector<CmdSpec>& list) {
  std::map<std::string, Json> out;
  for (const CmdSpec& s : list) out[std::string(s.name)] = commands::spec_json(s);
  return out;
}

// `at` throws for an unknown command or property, so a misspelt or removed name fails the test
// instead of comparing against null. The result is a copy, since the map it comes from ends with
// the call.
Json property(const std::vector<CmdSpec>& list, const std::string& command, const std::string& prop) {
  return by_name(list).at(command)["schema"]["properties"].at(prop);
}

// Checks one schema below the top level: allowed members only, known types, and a nested
// object's "required" names among its properties. Reports the path of the first fault.
void check_nested(const Json& schema, const std::string& path) {
  // A schema keyword outside this set is reported, so using a new one below the top level means
  // extending the set. "additionalProperties" is not in it: that keyword belongs to the top level
  // of a command's schema.
  static const std::set<std::string> k_members = {"type",     "description", "enum",       "items",
                                                  "minItems", "maxItems",    "properties", "required"};
  static const std::set<std::string> k_types = {"string", "number", "integer", "boolean", "array", "object"};
  // A failed ASSERT only leaves this call, and the callers carry on with the next property. Such a
  // macro also requires the function to return void.
  ASSERT_TRUE(schema.is_object()) << path;
  for (const auto& [key, value] : schema.items()) {
    EXPECT_TRUE(k_members.count(key)) << path << " has member " << key;
  }
  // The type is optional at this depth, because a value that may be text, a number or null cannot
  // be given a single one. The caller demands it for top-level arguments.
  if (schema.contains("type")) {
    EXPECT_TRUE(k_types.count(schema["type"].get<std::string>())) << path;
  }
  if (schema.contains("description")) {
    EXPECT_TRUE(schema["description"].is_string()) << path;
  }
  // Choices are always texts here, so an enumeration of numbers fails both checks.
  if (schema.contains("enum")) {
    EXPECT_EQ(schema["type"], "string") << path;
    for (const Json& v : schema["enum"]) EXPECT_TRUE(v.is_string()) << path;
  }
  // One schema describes all elements of the array. The path grows with each level, so a fault in
  // a bus send is reported as "sends.items.bus".
  if (schema.contains("items")) {
    EXPECT_EQ(schema["type"], "array") << path;
    check_nested(schema["items"], path + ".items");
  }
  if (schema.contains("properties")) {
    EXPECT_EQ(schema["type"], "object") << path;
    for (const auto& [key, value] : schema["properties"].items()) check_nested(value, path + "." + key);
    // A required name without a property beside it would ask the client for an argument that is
    // described nowhere.
    for (const Json& r : schema["required"])
      EXPECT_TRUE(schema["properties"].contains(r)) << path << " " << r;
  }
}

// `core` picks its entries by set but keeps the served order, so comparing the lists catches an
// entry that is missing, moved or served twice.
TEST(Catalog, CoreEntriesInServedOrder) {
  std::vector<std::string> names;
  for (const CmdSpec& s : core()) names.emplace_back(s.name);
  EXPECT_EQ(names, k_core_order);
}

// The core entries and the library's (the modules' schemas may say more, such as "anyOf").
TEST(Catalog, CoreAndLibraryEntriesAreWellFormed) {
  // A set, so a name that is listed in both sources counts once in the size check below.
  std::set<std::string> names(k_core_order.begin(), k_core_order.end());
  for (const CmdSpec& s : library::specs()) names.insert(s.name);
  const std::vector<CmdSpec> list = served_of(names);
  // A name that is not served makes the list shorter and one served twice makes it longer. If both
  // happen the sizes can still agree, and the duplicate check in the loop catches that.
  ASSERT_EQ(list.size(), names.size());
  // These views point into the names held by `list`, which has to outlive the set.
  std::set<std::string_view> seen;
  for (const CmdSpec& spec : list) {
    SCOPED_TRACE(std::string(spec.name));
    EXPECT_TRUE(seen.insert(spec.name).second) << "duplicate name";
    EXPECT_FALSE(spec.description.empty());
    const Json& schema = spec.schema;
    ASSERT_TRUE(schema.is_object());
    // The four members are the ones checked next: type, additionalProperties, properties and
    // required. The count is what keeps a fifth from slipping in.
    EXPECT_EQ(schema.size(), 4u);
    EXPECT_EQ(schema["type"], "object");
    // Declares the argument list closed, so a client can tell that a misspelt argument is not part
    // of the command.
    EXPECT_EQ(schema["additionalProperties"], false);
    ASSERT_TRUE(schema["properties"].is_object());
    ASSERT_TRUE(schema["required"].is_array());
    std::set<std::string> required;
    // Each required name must be described and must occur once; `insert` returns false in `second`
    // when the name was already there.
    for (const Json& r : schema["required"]) {
      EXPECT_TRUE(schema["properties"].contains(r)) << r;
      EXPECT_TRUE(required.insert(r.get<std::string>()).second) << "required twice: " << r;
    }
    for (const auto& [key, prop] : schema["properties"].items()) {
      // Every argument at the top level has a type; nested item properties may leave it out.
      EXPECT_TRUE(prop.contains("type")) << key;
      check_nested(prop, key);
    }
  }
}

// Gathers the marked entries and compares them as sets, so the order plays no part here; the order
// has its own test.
TEST(Catalog, ReadOnlyMarks) {
  std::set<std::string> read_only;
  for (const CmdSpec& s : core()) {
    if (s.read_only) read_only.emplace(s.name);
  }
  EXPECT_EQ(read_only, k_core_read_only);
}

TEST(Catalog, ServedFormHasSortedKeysAndExactText) {
  // Objects in this JSON library keep their keys sorted, so the dumped text does not depend on the
  // order in which a schema was built. Arrays keep their order as written, "required" included.
  const auto all = by_name(served());
  EXPECT_EQ(
      all.at("transport_seek").dump(),
      R"({"description":"Move the playhead.","name":"transport_seek","read_only":false,"schema":)"
      R"({"additionalProperties":false,"properties":{"time":{"description":"Seconds","type":"number"}},)"
      R"("required":["time"],"type":"object"}})");
  // A command without arguments still serves an empty object and an empty array, not null and not
  // missing members, so a client can read both without a special case.
  EXPECT_EQ(all.at("undo")["schema"].dump(),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
  // An empty description is kept as a member holding "".
  EXPECT_EQ(all.at("project_set")["schema"]["properties"]["name"].dump(),
            R"({"description":"","type":"string"})");
  // A property given by its type and enumeration only.
  EXPECT_EQ(all.at("track_add")["schema"]["properties"]["kind"].dump(),
            R"({"enum":["audio","instrument","bus","click"],"type":"string"})");
}

TEST(Catalog, RequiredNamesKeepTheirOrder) {
  // Arrays compare by position, so ["start","track","length"] would fail for midi_clip_create.
  // Braces around plain strings make a JSON array, but empty braces would make null, so the
  // entries that require nothing spell out an empty array.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"project_load", {"path"}},
      {"project_save", Json::array()},
      {"midi_ctl_set", {"clip", "controller", "points"}},
      {"track_remove", Json::array()},
      {"track_set", {"track"}},
      {"track_set_instrument", {"track", "type"}},
      {"clip_import", {"path"}},
      {"clip_move", {"clip", "start"}},
      {"clip_duplicate", {"clip"}},
      {"midi_clip_create", {"track", "start", "length"}},
      {"midi_notes_set", {"clip", "notes"}},
      {"fx_move", {"target", "plugin", "index"}},
      {"fx_sidechain", {"target", "plugin"}},
      {"fx_status", Json::array()},
      {"eq_band_add", {"target", "freq"}},
      {"duck", {"target", "source"}},
      {"audio_quantize", {"grid"}},
      {"mix_gain_stage", Json::array()},
      {"master_match_loudness", {"target_lufs"}},
      {"sampled_load", {"instrument"}},
      {"sampled_audition", {"track", "note"}},
  };
  const auto all = by_name(served());
  for (const auto& [name, required] : cases) EXPECT_EQ(all.at(name)["schema"]["required"], required) << name;
}

// The literals are parsed and compared as values, so the order of keys and the white space in them
// do not matter, while the order of an enumeration does. Where the whole property is compared, its
// description is fixed as well.
TEST(Catalog, PropertiesWithMoreThanTypeAndDescription) {
  const auto& list = served();
  EXPECT_EQ(
      property(list, "project_set", "time_sig"),
      R"({"type":"array","items":{"type":"integer"},"minItems":2,"maxItems":2,"description":"e.g. [4,4]"})"_json);
  // Each point is itself an array of numbers, so the argument is a list of lists.
  EXPECT_EQ(property(list, "midi_ctl_set", "points")["items"],
            R"({"type":"array","items":{"type":"number"}})"_json);
  // The line break inside this raw string falls between two members, where JSON ignores it.
  EXPECT_EQ(property(list, "track_set", "sends")["items"],
            R"({"type":"object","properties":{"bus":{"type":"string","description":"Bus track id/name"},
                "level_db":{"type":"number","description":""}},"required":["bus","level_db"]})"_json);
  EXPECT_EQ(property(list, "transport_record", "midi")["enum"], R"(["takes","merge"])"_json);
  EXPECT_EQ(property(list, "plugins_list", "kind")["enum"], R"(["instrument","effect"])"_json);
  EXPECT_EQ(property(list, "eq_band_add", "type")["enum"],
            R"(["bell","low_shelf","high_shelf","low_cut","high_cut","notch","band_pass","tilt"])"_json);
  EXPECT_EQ(property(list, "eq_band_add", "place")["enum"], R"(["stereo","left","right","mid","side"])"_json);
  EXPECT_EQ(property(list, "audio_quantize", "mode"),
            R"({"type":"string","enum":["auto","stretch","slice"],"description":"Default auto"})"_json);
  EXPECT_EQ(property(list, "midi_quantize", "notes")["items"], R"({"type":"integer"})"_json);

  // Only the index is required of a note, so a call can name a note and give just the members it
  // wants to change.
  const Json tune_notes = property(list, "audio_tune", "notes");
  EXPECT_EQ(tune_notes["items"]["required"], R"(["index"])"_json);
  EXPECT_EQ(tune_notes["items"]["properties"].size(), 7u);
  // There is no type on purpose of form: the value may be a note name, a number or null, and null
  // has a meaning of its own, to follow the key again.
  EXPECT_EQ(
      tune_notes["items"]["properties"]["pitch"],
      R"({"description":"Target pitch, e.g. \"A3\" or a MIDI number; null = follow the key again"})"_json);
  // The closed-list mark stands on the command's own schema and is not repeated on the nested
  // objects.
  EXPECT_FALSE(tune_notes["items"].contains("additionalProperties"));
}

// Both commands must serve exactly what the shared function returns, so a change to the note
// format made there reaches both. An edit to only one command's schema fails here.
TEST(Catalog, NoteListSchemaIsSharedByBothNoteEntries) {
  const auto& list = served();
  const Json notes = commands::note_list_schema();
  EXPECT_EQ(property(list, "midi_clip_create", "notes"), notes);
  EXPECT_EQ(property(list, "midi_notes_set", "notes"), notes);
  // The shared part has no description of its own, and since the comparison above is for the whole
  // property, neither command may add one.
  EXPECT_FALSE(notes.contains("description"));
  EXPECT_EQ(notes["items"]["required"], R"(["pitch","start","length"])"_json);
  EXPECT_FALSE(notes["items"].contains("additionalProperties"));
  std::set<std::string> keys;
  // The keys are collected into a set and compared as a whole, so a new note member has to be
  // added to the list below. Each member must also have exactly two entries in its schema.
  for (const auto& [key, value] : notes["items"]["properties"].items()) {
    keys.insert(key);
    EXPECT_EQ(value.size(), 2u) << key;
  }
  EXPECT_EQ(keys,
            (std::set<std::string>{"bend", "length", "pitch", "pressure", "slide", "start", "velocity"}));
  // The dash between 0 and 127 is not a plain hyphen, and the text must match byte for byte.
  EXPECT_EQ(notes["items"]["properties"]["pitch"]["description"], "MIDI note 0–127 (60 = middle C)");
}

TEST(Catalog, TwoEnginesServeTheSameText) {
  // Builds a new engine on every call. Going through `served` would compare the one cached list
  // with itself and could not fail.
  auto text = [] {
    Json all = Json::array();
    for (const CmdSpec& s : setup::new_engine(48000)->services().commands->specs())
      all.push_back(commands::spec_json(s));
    // The entries sit in an array, so the text also fixes the order in which they are served, not
    // just their content.
    return all.dump();
  };
  EXPECT_EQ(text(), text());
}

// Checks the builder by itself, without an engine: an empty object and an empty list of required
// names must come out as {} and [], and the last argument becomes the read-only mark. The
// properties are passed as an explicit empty object because a default-made JSON value would be
// null.
TEST(Catalog, SchemaObjectWithoutArguments) {
  const CmdSpec spec = commands::schema_object("x", "d", Json::object(), {}, true);
  EXPECT_EQ(commands::spec_json(spec).dump(),
            R"({"description":"d","name":"x","read_only":true,"schema":{"additionalProperties":false,)"
            R"("properties":{},"required":[],"type":"object"}})");
}

}  // namespace
