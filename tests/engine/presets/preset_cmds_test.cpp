// The preset commands through Engine::command: their catalogue, listing the presets of an
// installed plugin or of a track's plugin, snapshots, preset folders and browse recipes.
#include "engine/commands/preset_cmds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/base64/base64.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/preview.h"
#include "engine/host_seam/programs.h"
#include "engine/presets/formats_vst.h"
#include "engine/presets/ids.h"
#include "engine/presets/preset_host.h"
#include "engine/presets/store.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/presets/fake_lab.h"
#include "tests/engine/presets/preset_files.h"
#include "tests/support/command_checks.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/temp_dir.h"

namespace {

namespace pf = preset_files;
using Json = nlohmann::json;

// The preset files are written with this class id and Synth's key is derived from it. That shared
// value ties the files to the plugin, so both must change together.
constexpr const char* k_cmd_class = "00112233445566778899AABBCCDDEEFF";

// One host in two roles: the engine loads track plugins from its list, and the preset commands get
// the lab that opens plugins apart from the project. Both are built from the same plugins.
class LabHost final : public test::ListHost, public engine::PresetSource {
 public:
  // The base is initialised before the member, so it gets its copy of the list before the vector
  // is moved into the lab.
  explicit LabHost(std::vector<host::PluginInfo> plugins)
      : test::ListHost(plugins), lab(std::make_shared<fake_lab::ToyLab>(std::move(plugins))) {}
  std::shared_ptr<presets::PresetHost> preset_host() override { return lab; }

  // Public and the same object on each request, so tests can set its skip list and read how many
  // instances were opened over several commands.
  std::shared_ptr<fake_lab::ToyLab> lab;
};

// The second plugin has no preset files on disk. It serves the cases where a plugin is installed
// but nothing is known about its presets.
host::PluginInfo echo_info() {
  host::PluginInfo info = test::scanned("VST3|00000009", "Echo");
  info.format = "VST3";
  info.version = "2";
  return info;
}

host::PluginInfo synth_info() {
  char uid[64];
  // The second field is the folded class id as eight hex digits, the form in which a VST3 key
  // carries its id. The optional is read without a check, so the class id must stay 32 valid
  // digits.
  std::snprintf(uid, sizeof uid, "VST3|%08x|0|Synth|V", *presets::formats::vst3_unique_id(k_cmd_class));
  host::PluginInfo info = test::scanned(uid, "Synth", true, "V");
  info.format = "VST3";
  info.version = "1.0";
  return info;
}

// Each test gets its own engine, plugin host, store and preset folder. Commands go through the
// engine as a client would send them, while the tests look at the effects through the host and the
// lab.
class PresetCmds : public ::testing::Test {
 protected:
  // The environment is set before the engine exists. It keeps the machine's own preset folders out
  // of the results, takes away the wait after a load, and places the library inside the temporary
  // directory.
  void SetUp() override {
    ::setenv("TEMBRIX_PRESET_ROOTS", "none", 1);
    ::setenv("TEMBRIX_PRESET_SETTLE_MS", "0", 1);
    ::setenv("TEMBRIX_LIBRARY_DIR", (dir_ / "library").c_str(), 1);
    host_ = std::make_shared<LabHost>(std::vector<host::PluginInfo>{synth_info(), echo_info()});
    // Both keys must be listed here for a track to be able to load these plugins.
    host_->loadable = {synth_info().uid, "VST3|00000009"};
    engine_ = setup::new_engine(48000);
    engine_->set_plugin_host(host_);
    presets::cmds::use_preset_dir(*engine_, dir_ / "presets");
    // The four files differ in their one component byte, so a loaded state shows which file it
    // came from. "Warm" and "Pad" are spread over file and folder names to tell matches on either
    // apart. They stay unknown until with_roots adds the folder.
    pf::write(roots_ / "Synth/Bass/Warm Sub.vstpreset", pf::vstpreset(k_cmd_class, {{"Comp", {1}}}));
    pf::write(roots_ / "Synth/Pads/Pad Warmth.vstpreset", pf::vstpreset(k_cmd_class, {{"Comp", {2}}}));
    pf::write(roots_ / "Synth/Warm Things/Pad.vstpreset", pf::vstpreset(k_cmd_class, {{"Comp", {3}}}));
    pf::write(roots_ / "Synth/Warm.vstpreset", pf::vstpreset(k_cmd_class, {{"Comp", {4}}}));
  }

  commands::CmdResult run(const std::string& name, Json args = Json::object()) {
    return engine_->command(name, std::move(args));
  }
  Json ok(const std::string& name, Json args = Json::object()) {
    return test_support::ok(*engine_, name, args);
  }
  std::string fails(const std::string& name, Json args = Json::object()) {
    return test_support::err(*engine_, name, args);
  }
  // Tests that need the four files call this first; without it a listing finds no presets.
  Json with_roots() { return ok("preset_folders", {{"folders", {roots_.path().string()}}}); }

  // Members are destroyed in reverse order, so the engine and the host are gone before the two
  // directories are.
  test_support::TempDir dir_{"preset-cmds"};
  test_support::TempDir roots_{"preset-cmds-roots"};
  std::shared_ptr<LabHost> host_;
  std::shared_ptr<engine::Engine> engine_;
};

TEST(PresetCatalogue, EighteenEntriesInOrder) {
  const std::vector<commands::CmdSpec> specs = commands::specs_of(presets::cmds::command_list());
  const char* names[] = {"preset_list",           "preset_search",        "preset_load",
                         "preset_preview",        "preset_snapshot",      "preset_snapshot_delete",
                         "preset_pick_in_plugin", "preset_index_start",   "preset_index_stop",
                         "preset_index_status",   "preset_browse_read",   "preset_find_in_plugin",
                         "preset_recipe_learn",   "preset_recipe_get",    "preset_recipe_set",
                         "preset_recipe_export",  "preset_recipe_import", "preset_folders"};
  // Stops the test on a different count, because the loop below indexes the names with the
  // position in the specs.
  ASSERT_EQ(specs.size(), std::size(names));
  // Read-only only where nothing changes: the project, the store (names read and recipes
  // included), a file or the indexer's run.
  const std::set<std::string> changing = {
      "preset_load",          "preset_find_in_plugin",  "preset_snapshot",
      "preset_browse_read",   "preset_snapshot_delete", "preset_index_start",
      "preset_index_stop",    "preset_recipe_learn",    "preset_recipe_set",
      "preset_recipe_export", "preset_recipe_import",   "preset_folders"};
  for (std::size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(specs[i].name, names[i]);
    // Checks both directions: a changing command marked read-only fails, and so does a harmless
    // one that is not marked.
    EXPECT_EQ(specs[i].read_only, !changing.contains(names[i]));
    // With unknown properties ruled out, a misspelt argument does not fit the schema.
    EXPECT_EQ(specs[i].schema["additionalProperties"], false);
    EXPECT_TRUE(specs[i].schema["required"].is_array());
  }
  EXPECT_EQ(specs[0].schema["properties"]["source"]["enum"].front(), "program");
  EXPECT_EQ(specs[0].schema["properties"]["source"]["enum"].back(), "browser");
  EXPECT_EQ(specs[2].schema["required"], Json::array({"id"}));
  EXPECT_EQ(specs[8].schema["properties"], Json::object());
  // The recipes argument of preset_recipe_import carries no description of its elements.
  EXPECT_FALSE(specs[16].schema["properties"]["recipes"].contains("items"));
  // Building the list a second time must give equal specs, so nothing in it may depend on a run.
  EXPECT_EQ(commands::specs_of(presets::cmds::command_list()), specs);
}

TEST_F(PresetCmds, ListingAnInstalledPluginsPresets) {
  EXPECT_EQ(ok("preset_list")["count"], 0);
  with_roots();
  const Json all = ok("preset_list", {{"limit", 1}, {"query", "nothing"}});
  EXPECT_EQ(all["count"], 4);  // the overview ignores query and limit
  ASSERT_EQ(all["plugins"].size(), 1U);
  // Counts are grouped by source. Echo is installed but has no presets, so it does not appear at
  // all.
  EXPECT_EQ(all["plugins"][0]["presets"], Json({{"vstpreset", 4}}));
  EXPECT_EQ(all["plugins"][0]["instrument"], true);

  // Case and punctuation are ignored, each word must be found, and each may come from the name or
  // the folder. "Warmth" satisfies "warm", whereas Warm Sub in Bass has no "pad".
  const Json warm = ok("preset_list", {{"plugin", "synth"}, {"query", "WARM, pad!"}});
  EXPECT_EQ(warm["count"], 2);  // Pad Warmth, and Pad in Warm Things; not Warm alone
  EXPECT_EQ(warm["presets"][0]["name"], "Pad Warmth");
  // The folder is given relative to the plugin's own, so it is "Pads" and not "Synth/Pads".
  EXPECT_EQ(warm["presets"][0]["folder"], "Pads");
  // Null means not checked yet, which differs from false, the result of a check that failed.
  EXPECT_EQ(warm["presets"][0]["verified"], nullptr);
  EXPECT_EQ(warm["checks"], Json::object());
  // The limit is cut to a whole number and raised to at least 1: 2.9 gives 2, while 0.3, 0 and -5
  // give 1. The text "50" is no error, and all four presets come back.
  const std::pair<Json, std::size_t> limits[] = {{0, 1}, {-5, 1}, {0.3, 1}, {2.9, 2}, {"50", 4}};
  for (const auto& [limit, n] : limits)
    EXPECT_EQ(ok("preset_list", {{"plugin", "Synth"}, {"limit", limit}})["presets"].size(), n) << limit;
  // The source is compared with its case, so the upper-case name matches nothing. That is answered
  // with a note, not an error.
  const Json none = ok("preset_list", {{"plugin", "Synth"}, {"source", "VSTPRESET"}});
  EXPECT_EQ(none["count"], 0);
  EXPECT_TRUE(none.contains("note"));
  EXPECT_EQ(fails("preset_list", {{"plugin", "Nope"}}),
            "no installed plugin 'Nope' (plugins_status says what is installed)");
  // Only the start is compared, because the message may go on after the name.
  EXPECT_EQ(fails("preset_list", {{"track", "Nowhere"}}).rfind("no track 'Nowhere'", 0), 0U);
}

TEST_F(PresetCmds, SnapshotsOfATracksPlugin) {
  ok("track_add", {{"name", "Keys"}, {"kind", "instrument"}});
  ok("track_set_instrument", {{"track", "Keys"}, {"type", synth_info().uid}});
  // Arguments that are no object are treated as if none were given, so the reply names the first
  // missing one.
  EXPECT_EQ(fails("preset_snapshot", Json::array()), "missing 'track'");
  // The next lines use back(), which needs at least one loaded plugin.
  ASSERT_FALSE(host_->loaded.empty());
  // An empty state must be refused; saving it would leave a snapshot that restores nothing.
  host_->loaded.back().plugin->state = {};
  EXPECT_EQ(fails("preset_snapshot", {{"track", "Keys"}}), "'Synth' did not hand over its settings");
  host_->loaded.back().plugin->state = {7, 7, 7};
  const Json first = ok("preset_snapshot", {{"track", "Keys"}, {"name", "   "}});
  // A name of blanks counts as no name and gets the default.
  EXPECT_EQ(first["saved"], "Synth snapshot");
  EXPECT_EQ(first["bytes"], 3);
  const Json second = ok("preset_snapshot", {{"track", "Keys"}});
  // A second save without a name does not reuse the first one's, so the two can be told apart in a
  // listing.
  EXPECT_EQ(second["saved"], "Synth snapshot (edited)");
  // The file is named after the id without its "pp:" prefix, which substr(3) cuts off.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "presets" / "snapshots" /
                                      (second["id"].get<std::string>().substr(3) + ".state")));
  {
    // The id is made from the plugin, the name and the very second stored as `at`.
    const auto store = presets::cmds::shared_of(*engine_).preset_store;
    // The index is shared with the engine, so it is read under the store's mutex. The block ends
    // before the next command runs, which releases the lock in time.
    std::lock_guard lock(store->mutex());
    ASSERT_FALSE(store->index.snapshots.empty());
    const presets::store::Snapshot& kept = store->index.snapshots.back();
    EXPECT_EQ(kept.id, second["id"]);
    EXPECT_EQ(kept.id, presets::short_id(kept.uid, "#snap:" + kept.name + ":" + std::to_string(kept.at)));
  }

  const Json listed = ok("preset_list", {{"track", "Keys"}});
  // Saving a snapshot also makes it the track's current preset.
  EXPECT_EQ(listed["current"], second["id"]);
  EXPECT_EQ(listed["count"], 2);
  // Snapshots came from the plugin itself and count as verified without a check in the lab.
  EXPECT_EQ(listed["presets"][0]["verified"], true);
  EXPECT_EQ(listed["presets"][0]["folder"], "My Snapshots");

  EXPECT_EQ(fails("preset_snapshot_delete"), "missing 'id'");
  EXPECT_EQ(ok("preset_snapshot_delete", {{"id", first["id"]}})["deleted"], first["id"]);
  // Deleting twice is an error, so a client learns that the id is no longer known.
  EXPECT_EQ(fails("preset_snapshot_delete", {{"id", first["id"]}}),
            "no snapshot '" + first["id"].get<std::string>() + "'");
  // The track exists, but the plugin asked for is not on it. The snapshot must fail instead of
  // taking the plugin that is there.
  EXPECT_EQ(
      fails("preset_snapshot", {{"track", "Keys"}, {"plugin", "nothing"}}).rfind("no plugin 'nothing'", 0),
      0U);

  // Picking in the plugin's own window shows the window and changes nothing.
  const std::uint64_t depth = engine_->undo_depth();
  const Json pick = ok("preset_pick_in_plugin", {{"track", "Keys"}, {"what", "a warm electric piano"}});
  EXPECT_EQ(pick["open"], "Synth");
  EXPECT_EQ(
      pick["say"].get<std::string>().rfind("Synth is open. Pick a warm electric piano in its own browser", 0),
      0U);
  // The window was opened exactly once, with the plugin's name as its title.
  EXPECT_EQ(host_->loaded.back().plugin->editors, std::vector<std::string>{"Synth"});
  EXPECT_EQ(engine_->undo_depth(), depth);
  EXPECT_EQ(fails("preset_pick_in_plugin"), "missing 'track'");
}

TEST_F(PresetCmds, PresetFolders) {
  const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
  const Json set = ok("preset_folders", {{"folders", {roots_.path().string(), 3, roots_.path().string()}}});
  // The number is left out and the repeated folder is kept once, so three entries become one.
  EXPECT_EQ(set["folders"], Json::array({roots_.path().string()}));
  EXPECT_EQ(set["standard"], Json::array());  // TEMBRIX_PRESET_ROOTS is none
  // One bad folder refuses the whole list. The next check shows that the earlier list is still in
  // place, including that nothing was half applied.
  EXPECT_EQ(fails("preset_folders", {{"folders", {roots_.path().string(), "~/no such folder here"}}}),
            "'~/no such folder here' is not a folder");
  EXPECT_EQ(ok("preset_folders")["folders"], set["folders"]);
  // An empty list clears the folders, while leaving the argument out only reads them.
  EXPECT_EQ(ok("preset_folders", {{"folders", Json::array()}})["folders"], Json::array());
  // A second store opened on the same directory sees only what was written to disk, so this proves
  // that the change was saved.
  presets::store::Store reread;
  reread.open(dir_ / "presets");
  EXPECT_TRUE(reread.index.roots.empty());
}

TEST_F(PresetCmds, RecipesSetExportedAndImported) {
  // A name of blanks counts as not given.
  EXPECT_EQ(fails("preset_recipe_set", {{"plugin", "  "}}), "say which plugin (`plugin` or `track`)");
  // An object that lacks one side gets a message naming that side; an array in its place gets the
  // list of all four.
  EXPECT_EQ(fails("preset_recipe_set", {{"plugin", "Synth"}, {"list", {{"x", 0.1}, {"y", 0.1}, {"w", 0.5}}}}),
            "list needs h");
  EXPECT_EQ(fails("preset_recipe_set", {{"plugin", "Synth"}, {"list", {0.1, 0.1, 0.5, 0.5}}}),
            "list needs x, y, w, h");
  // Both fields are present and null when nothing is stored, so a client need not test for missing
  // keys.
  EXPECT_EQ(ok("preset_recipe_get", {{"plugin", "Synth"}}),
            Json({{"recipe", nullptr}, {"names_read", nullptr}}));
  {
    const auto store = presets::cmds::shared_of(*engine_).preset_store;
    std::lock_guard lock(store->mutex());
    // Puts two read names into the store under Synth's key, as if its browser had been read, so
    // that the test can watch them being dropped.
    store->index.browsed[synth_info().uid] =
        presets::store::Browsed{"Synth", "1.0", {{"Pad", {}, 0}, {"Bass", {"Mono"}, 1}}, true, 1, 900};
  }
  EXPECT_EQ(ok("preset_recipe_get", {{"plugin", "Synth"}})["names_read"], 2);
  const Json saved =
      ok("preset_recipe_set", {{"plugin", "Synth"}, {"open", {{"x", 1.4}, {"y", -0.2}}}})["saved"];
  // Positions are clamped to 0..1 and not refused: 1.4 becomes 1.0 and -0.2 becomes 0.0.
  EXPECT_EQ(saved["open"], Json({{"x", 1.0}, {"y", 0.0}}));
  EXPECT_EQ(saved["source"], "assistant");
  EXPECT_EQ(saved["at"], 0);  // the reply is the recipe before the stored copy was stamped
  // The names read with the old recipe are forgotten, so the next read starts afresh.
  EXPECT_EQ(ok("preset_recipe_get", {{"plugin", "Synth"}})["names_read"], nullptr);
  // Without a plugin the command answers a summary of the stored recipes, not the recipes
  // themselves.
  EXPECT_EQ(ok("preset_recipe_get")["recipes"],
            Json::array({{{"plugin", "Synth"}, {"source", "assistant"}, {"version", "1.0"}}}));

  // Exported through a file of its own, never over a file it did not write unless told.
  const std::filesystem::path out = dir_ / "recipes.json";
  EXPECT_EQ(ok("preset_recipe_export", {{"path", out.string()}})["count"], 1);
  EXPECT_EQ(ok("preset_recipe_export", {{"path", out.string()}})["count"], 1);  // its own file
  // The export goes through a temporary ".part" file beside the target, which must not be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(out.string() + ".part"));
  const std::filesystem::path other = dir_ / "notes.json";
  pf::write(other, pf::text_bytes("my notes"));
  // This file was not written by an export, so it is kept unless `replace` is given.
  EXPECT_NE(fails("preset_recipe_export", {{"path", other.string()}}).find("already exists"),
            std::string::npos);
  EXPECT_EQ(ok("preset_recipe_export", {{"path", other.string()}, {"replace", true}})["count"], 1);
  // A filter that fits no plugin gives an empty list and no error.
  EXPECT_EQ(ok("preset_recipe_export", {{"plugin", "zzz"}})["recipes"], Json::array());

  // Imported from JSON files only, never quoting what a file holds.
  Json doc = ok("preset_recipe_export");
  // Two entries join Synth's exported one: a recipe for another key with y at 1.2, and one without
  // a key. The import leaves both out and still takes the first, so one bad entry does not spoil
  // the rest.
  doc["recipes"].push_back({{"uid", "VST3|x"}, {"recipe", {{"next", {{"x", 0.5}, {"y", 1.2}}}}}});
  doc["recipes"].push_back({{"recipe", Json::object()}});
  EXPECT_EQ(ok("preset_recipe_import", {{"recipes", doc["recipes"]}})["imported"], 1);
  // The import overwrites the origin: the recipe was exported as "assistant" and is now
  // "imported".
  EXPECT_EQ(ok("preset_recipe_get", {{"plugin", "Synth"}})["recipe"]["source"], "imported");
  const std::filesystem::path secret = dir_ / "secret.txt";
  pf::write(secret, pf::text_bytes("password=hunter2"));
  const std::string not_json = fails("preset_recipe_import", {{"path", secret.string()}});
  // The reply must not repeat any of the file's text, since the path may name a file that has
  // nothing to do with recipes. It only says which ending is expected.
  EXPECT_EQ(not_json.find("hunter2"), std::string::npos);
  EXPECT_NE(not_json.find(".json"), std::string::npos);
  const std::filesystem::path broken = dir_ / "broken.json";
  // This file has the right ending but ends inside the list. The message is compared in full, so a
  // parser's own text quoting the input would fail the test.
  pf::write(broken, pf::text_bytes("{\"recipes\": [hunter2"));
  EXPECT_EQ(fails("preset_recipe_import", {{"path", broken.string()}}),
            broken.string() + " is not a recipe file (it is not JSON)");
  const std::filesystem::path deep = dir_ / "deep.json";
  // A hundred thousand nested arrays. The depth has to be limited while reading, as handling such
  // a value recursively could exhaust the stack.
  pf::write(deep,
            pf::text_bytes("{\"recipes\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}"));
  EXPECT_EQ(fails("preset_recipe_import", {{"path", deep.string()}}),
            deep.string() + " is not a recipe file (it is nested deeper than 127 levels)");
  // Recipes of the wrong type are an error, whereas the empty array in the next line is a valid
  // import of nothing.
  EXPECT_EQ(fails("preset_recipe_import", {{"recipes", Json::object()}}), "no recipes in it");
  EXPECT_EQ(ok("preset_recipe_import", {{"recipes", Json::array()}})["imported"], 0);
  EXPECT_EQ(fails("preset_recipe_import"), "give `path` (a file from preset_recipe_export) or `recipes`");
}

// A relative path lands in the library folder and is answered absolute; ".." cannot lead out
// of it; a link put at the temporary name beside the file is never written through.
TEST_F(PresetCmds, RecipeExportPathsFollowTheLibraryRule) {
  // An export needs something to write, so one recipe is stored first.
  ok("preset_recipe_set", {{"plugin", "Synth"}, {"open", {{"x", 0.5}, {"y", 0.5}}}});
  const std::filesystem::path library = dir_ / "library";
  std::filesystem::create_directories(library);
  const Json written = ok("preset_recipe_export", {{"path", "recipes.json"}});
  EXPECT_EQ(written["written"], (library / "recipes.json").string());
  EXPECT_TRUE(std::filesystem::is_regular_file(library / "recipes.json"));
  // From the library folder this path would land in dir_, and the check after it makes sure that
  // no file appeared there.
  EXPECT_NE(
      fails("preset_recipe_export", {{"path", "../recipes.json"}}).find("leads out of the library folder"),
      std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "recipes.json"));

  const std::filesystem::path victim = dir_ / "victim.txt";
  pf::write(victim, pf::text_bytes("keep me"));
  // The link sits exactly where the export of other.json puts its temporary file. Writing through
  // it would replace the text of victim.txt.
  std::filesystem::create_symlink(victim, library / "other.json.part");
  EXPECT_EQ(ok("preset_recipe_export", {{"path", "other.json"}})["count"], 1);
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_TRUE(std::filesystem::is_regular_file(library / "other.json"));
  // symlink_status looks at the link itself and not at its target, so even a link that leads
  // nowhere would be noticed here.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(library / "other.json.part")));
}

TEST_F(PresetCmds, LoadingIsOneUndoStepAndTheStateIsKept) {
  with_roots();
  const std::string warm =
      ok("preset_list", {{"plugin", "Synth"}, {"query", "warm sub"}})["presets"][0]["id"];
  EXPECT_EQ(fails("preset_load"), "missing 'id'");
  EXPECT_EQ(fails("preset_load", {{"id", "pp:000000000000"}}),
            "no preset 'pp:000000000000' — preset_list / preset_search give ids");

  // An instrument preset without a track gets a new instrument track named after it.
  const std::uint64_t before = engine_->undo_depth();
  const Json made = ok("preset_load", {{"id", warm}});
  EXPECT_EQ(made["created_track"], true);
  EXPECT_EQ(made["added_plugin"], true);
  EXPECT_EQ(made["loaded"], "Warm Sub");
  // Making the track, adding the plugin and loading its preset count together as one step, so a
  // single undo takes all of it back.
  EXPECT_EQ(engine_->undo_depth(), before + 1);
  const model::Project project = engine_->project();
  ASSERT_EQ(project.tracks.size(), 1U);
  EXPECT_EQ(project.tracks[0].name, "Warm Sub");
  ASSERT_TRUE(project.tracks[0].instrument);
  const std::vector<std::uint8_t> sent =
      presets::formats::juce_vst3_state(std::vector<std::uint8_t>{1}, std::nullopt);
  // The file's component byte 1 arrives wrapped in the host's state block, not bare. The project
  // keeps the same bytes as base64, so reopening it can restore the sound.
  EXPECT_EQ(host_->loaded.back().plugin->state, sent);
  EXPECT_EQ(project.tracks[0].instrument->state, base64::encode(sent));

  // The same preset again changes nothing: already loaded, no undo step.
  const Json again = ok("preset_load", {{"id", warm}, {"track", made["track"]}});
  // The track already has this preset, so the reply says so and the undo history does not grow.
  EXPECT_EQ(again["already"], true);
  EXPECT_EQ(engine_->undo_depth(), before + 1);
  // Stepping goes through the plugin's presets from the one loaded, round the ends.
  EXPECT_EQ(fails("preset_load", {{"id", "next"}}), "next / previous need `track`");
  const Json next = ok("preset_load", {{"id", "next"}, {"track", made["track"]}});
  // Four presets are known, so one step forward must reach a different one.
  EXPECT_NE(next["id"], warm);
  EXPECT_EQ(engine_->undo_depth(), before + 2);
  // One step back returns to the first preset, and it counts as a load of its own: the third undo
  // step.
  EXPECT_EQ(ok("preset_load", {{"id", "previous"}, {"track", made["track"]}})["id"], warm);
  EXPECT_EQ(fails("preset_load", {{"id", warm}, {"track", "master"}}),
            "'Warm Sub' is an instrument preset and 'master' is not an instrument track — leave `track` out "
            "and one is made");
  ASSERT_TRUE(ok("undo", Json::object()).is_object());
  // The load refused for the master track added no step. Three steps less the one undone leaves
  // two.
  EXPECT_EQ(engine_->undo_depth(), before + 2);
}

// A preset of parameter values reaches the plugin as a command's values (for a plugin in its
// helper, down the line its reads use), each clamped to 0..1, before the settle step reads it;
// a damaged value (NaN, infinity) never reaches the plugin as such.
TEST_F(PresetCmds, ParameterPresetsAreSentAsCommandValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // One ordinary value, one above and one below the range, and three that are not finite: enough
  // to see each branch of the clamp.
  pf::write(roots_ / "Synth/Keys/Soft Keys.fxp",
            pf::fx_program(7, "Soft Keys", {0.25F, 1.5F, -0.5F, nan, inf, -inf}));
  with_roots();
  const Json listed = ok("preset_list", {{"plugin", "Synth"}, {"query", "soft keys"}});
  ASSERT_FALSE(listed["presets"].empty());
  ASSERT_EQ(listed["presets"][0]["name"], "Soft Keys");
  const Json made = ok("preset_load", {{"id", listed["presets"][0]["id"]}});
  EXPECT_EQ(made["source"], "fxp");
  const std::shared_ptr<test::SilentPlugin> plugin = host_->loaded.back().plugin;
  // The values arrive in the file's order with their index. 1.5 and infinity become 1, while -0.5,
  // minus infinity and NaN become 0. Each result is exact in float and double, so they can be
  // compared for equality.
  const std::vector<std::pair<std::uint32_t, double>> want = {{0, 0.25}, {1, 1.0}, {2, 0.0},
                                                              {3, 0.0},  {4, 1.0}, {5, 0.0}};
  EXPECT_EQ(plugin->commanded, want);
}

// A load that fails takes its warning with it: the next reply does not repeat it.
TEST_F(PresetCmds, AFailedLoadLeavesNoWarningForTheNextReply) {
  with_roots();
  const std::string warm =
      ok("preset_list", {{"plugin", "Synth"}, {"query", "warm sub"}})["presets"][0]["id"];
  // From here on loading Synth fails with this text, which the reply must pass on.
  host_->failing[synth_info().uid] = "it crashed";
  EXPECT_EQ(fails("preset_load", {{"id", warm}}),
            "Synth did not load: could not load plugin 'Synth': it crashed");
  // The track made for the preset must not stay behind when its plugin fails to load.
  EXPECT_TRUE(engine_->project().tracks.empty());
  // Any successful command would do here; it only has to show whether its reply carries the old
  // warning.
  const Json next = ok("project_set", {{"bpm", 99}});
  EXPECT_FALSE(next.contains("warnings")) << next.dump();
}

TEST_F(PresetCmds, PreviewPlaysOnThePreviewBusOnly) {
  with_roots();
  const std::string pad =
      ok("preset_list", {{"plugin", "Synth"}, {"query", "pad warmth"}})["presets"][0]["id"];
  const std::uint64_t before = engine_->undo_depth();
  // A level that is no number falls back to the default instead of failing; the peak check below
  // puts that at no more than -6 dB.
  const Json heard = ok("preset_preview", {{"id", pad}, {"level_db", "loud"}});
  EXPECT_EQ(heard["previewing"], "Pad Warmth");
  EXPECT_EQ(heard["seconds"], 3.6);  // the note, chord and low probes
  EXPECT_EQ(heard["silent"], false);
  EXPECT_EQ(engine_->shared().preview.state.load(), sounds::preview::playing);
  const sounds::preview::Buf* buf = engine_->shared().preview.buf.load();
  // The buffer is published through an atomic pointer, so the test stops here instead of reading
  // through null.
  ASSERT_NE(buf, nullptr);
  const float peak = *std::max_element(buf->left.begin(), buf->left.end());
  // -6 dB is a factor of 10^(-6/20), about 0.501. The small extra allows for rounding when the
  // samples are scaled.
  EXPECT_LE(peak, std::pow(10.0F, -6.0F / 20.0F) + 1e-6F);
  // A preview leaves the project alone: no undo step and no track.
  EXPECT_EQ(engine_->undo_depth(), before);
  EXPECT_TRUE(engine_->project().tracks.empty());
  // The lab instance is reused for the next preview of the same plugin.
  ok("preset_preview", {{"id", pad}, {"level_db", -60}});
  EXPECT_EQ(host_->lab->opens, 1);
  // -60 dB counts as silence. As a plain factor it would be 0.001 and leave small samples, but the
  // peak here is exactly 0.
  EXPECT_EQ(*std::max_element(engine_->shared().preview.buf.load()->left.begin(),
                              engine_->shared().preview.buf.load()->left.end()),
            0.0F);
  EXPECT_EQ(fails("preset_preview"), "missing 'id'");
}

TEST_F(PresetCmds, PreviewIsSilentBelowTheThreshold) {
  with_roots();
  const std::string pad =
      ok("preset_list", {{"plugin", "Synth"}, {"query", "pad warmth"}})["presets"][0]["id"];
  // The first preview opens the lab instance. The test needs it before it can set the output of
  // host_->lab->last.
  ok("preset_preview", {{"id", pad}});
  ASSERT_NE(host_->lab->last, nullptr);
  struct Case {
    float peak;
    bool silent;
  };
  // 0.00001F is the float just below 0.00001, so it is below the threshold.
  const Case cases[] = {{0.0F, true},
                        {0.000009F, true},
                        {0.00001F, true},
                        {std::nextafter(0.00001F, 1.0F), false},
                        {0.25F, false}};
  // Each round asks for the same preset with a different constant output, so the verdict must come
  // from a new render and not from a stored one. The pair around 0.00001 fixes the edge: the value
  // itself is silent, the next float above it is not.
  for (const Case& c : cases) {
    host_->lab->last->constant_output = c.peak;
    EXPECT_EQ(ok("preset_preview", {{"id", pad}})["silent"], c.silent) << c.peak;
  }
  // All previews ran on the same instance; otherwise the output set on it would not have applied.
  EXPECT_EQ(host_->lab->opens, 1);
}

TEST_F(PresetCmds, SearchListensToItsBestMatches) {
  with_roots();
  EXPECT_EQ(fails("preset_search"), "say what to look for (query, similar_to or ranges)");
  // A range needs two numbers. This one has a single number and is dropped, which leaves nothing
  // to search for.
  EXPECT_EQ(fails("preset_search", {{"ranges", {{"brightness", {0}}}}}),
            "say what to look for (query, similar_to or ranges)");
  // A misspelt descriptor is an error, because ignoring it would quietly widen the search.
  EXPECT_EQ(fails("preset_search", {{"ranges", {{"shine", {0, 1}}}}}).rfind("unknown descriptor 'shine'", 0),
            0U);
  EXPECT_EQ(fails("preset_search", {{"plugin", "Nope"}, {"query", "x"}}), "no installed plugin 'Nope'");
  // Likeness compares heard sounds, so a preset that was never listened to cannot serve as the
  // model.
  EXPECT_EQ(fails("preset_search", {{"similar_to", "pp:000000000000"}})
                .rfind("that preset has not been listened to yet", 0),
            0U);

  const Json words = ok("preset_search", {{"query", "warm pad"}});
  EXPECT_EQ(words["listened_now"], 4);  // "warm" is a sound word
  EXPECT_EQ(words["results"][0]["name"], "Pad Warmth");
  EXPECT_TRUE(words["results"][0].contains("sounds"));
  const Json cached = ok("preset_search", {{"query", "dark"}, {"limit", 0}});
  // The first search listened to all four presets, so this one finds each of them in the store and
  // renders nothing. The limit of 0 is raised to 1.
  EXPECT_EQ(cached["listened_now"], 0);
  EXPECT_EQ(cached["listened_to"], 4);
  EXPECT_EQ(cached["results"].size(), 1U);
  const Json like = ok("preset_search", {{"similar_to", words["results"][0]["id"]}});
  // Four presets have been heard, and the one compared with is left out of its own results.
  EXPECT_EQ(like["count"], 3);
  const Json none = ok("preset_search", {{"plugin", "Echo"}, {"query", "choir"}});
  // Echo has no known presets, so the reply points to the way that does not need them.
  EXPECT_EQ(none["note"],
            "nothing found in Echo's known presets: preset_find_in_plugin looks in its own browser");
  presets::store::Store reread;
  reread.open(dir_ / "presets");
  // What was heard is written to disk, so a later session need not render it again.
  EXPECT_EQ(reread.index.heard.size(), 4U);
}

TEST_F(PresetCmds, IndexerStartFollowStop) {
  // Before the first run the fields are there but empty, and `finished` is null.
  const Json fresh = ok("preset_index_status");
  EXPECT_EQ(fresh["running"], false);
  EXPECT_EQ(fresh["phase"], "");
  EXPECT_EQ(fresh["finished"], nullptr);
  EXPECT_EQ(fresh["indexed_presets"], 0);
  // Stopping with no run going is answered with false and is no error.
  EXPECT_EQ(ok("preset_index_stop"), Json({{"stopping", false}}));
  EXPECT_EQ(fails("preset_index_start", {{"plugins", {"Nope"}}}), "no installed plugin 'Nope'");

  with_roots();
  // The lab will refuse to open Echo, which gives the run one plugin to skip.
  host_->lab->skip = {"VST3|00000009"};
  const Json started = ok("preset_index_start", {{"plugins", {1, "Synth", "Echo"}}, {"retry", "true"}});
  // The number in the list is ignored, so two plugins remain.
  EXPECT_EQ(started["plugins"], 2);
  EXPECT_EQ(fails("preset_index_start"),
            "the preset indexer is already running (preset_index_status shows where it is)");
  Json status;
  // The run goes on in the background. The loop asks for up to 400 times 25 ms, about ten seconds,
  // and the assertion after it reports the last status if that was not enough.
  for (int i = 0; i < 400; ++i) {
    status = ok("preset_index_status");
    if (status["running"] == false) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(status["running"], false) << status.dump();
  EXPECT_EQ(status["finished"], "done");
  EXPECT_EQ(status["phase"], "idle");
  // A skipped plugin counts as done as well, so the count can reach the total.
  EXPECT_EQ(status["plugins_done"], 2);
  EXPECT_EQ(status["skipped"],
            Json::array({{{"plugin", "Echo"}, {"reason", "on the user's skip list ('x')"}}}));
  // Only the source with presets to try is reported here. Echo, which was never opened, has no
  // verdict.
  EXPECT_EQ(status["verified"], Json::array({{{"plugin", "Synth"}, {"format", "vstpreset"}, {"ok", true}}}));
  EXPECT_EQ(status["plugins_with_working_presets"],
            Json::array({{{"plugin", "Synth"}, {"working", Json::array({"vstpreset"})}}}));

  // The verdicts show in listings, and a second run has nothing left to open.
  const Json listed = ok("preset_list", {{"plugin", "Synth"}});
  EXPECT_EQ(listed["presets"][0]["verified"], true);
  // The reason for a failed check is kept with it, so a listing can say why a source does not
  // work.
  EXPECT_EQ(listed["checks"]["program"], Json({{"ok", false}, {"detail", "the plugin has no program list"}}));
  const int opens = host_->lab->opens;
  ok("preset_index_start", {{"plugins", {"Synth"}}});
  for (int i = 0; i < 400 && ok("preset_index_status")["running"] == true; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // The verdicts and sounds from the first run are reused, so the number of opened instances stays
  // the same.
  EXPECT_EQ(host_->lab->opens, opens);
}

// Without a filter a run leaves out the Audio Units that are no instrument or effect (a key
// without its component type counts as such) and those a VST3 of the same name stands for.
TEST_F(PresetCmds, IndexerSelectsAudioUnitsByType) {
  auto au = [](std::string uid, std::string name) {
    host::PluginInfo info = test::scanned(std::move(uid), std::move(name));
    info.format = "AU";
    info.version = "1";
    return info;
  };
  // Six plugins, three of which are left out: ECHO has the name of the VST3 Echo apart from case,
  // Tone is of type augn, and Bare has no readable codes in its key.
  host_ = std::make_shared<LabHost>(
      std::vector<host::PluginInfo>{synth_info(), echo_info(), au("AU|com.acme.echo/aufx,Echo,Acme", "ECHO"),
                                    au("AU|com.acme.pad/aumu,Padx,Acme", "Pad"),
                                    au("AU|com.acme.tone/augn,Tone,Acme", "Tone"), au("AU:aufx", "Bare")});
  // The engine was given the fixture's host in SetUp, so the new one has to be set explicitly.
  engine_->set_plugin_host(host_);
  // Returns the last status even if the run has not ended, so the caller checks `running` where
  // that matters.
  auto finished = [&] {
    Json status;
    for (int i = 0; i < 400; ++i) {
      status = ok("preset_index_status");
      if (status["running"] == false) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return status;
  };
  ok("preset_index_start");
  const Json all = finished();
  ASSERT_EQ(all["running"], false) << all.dump();
  EXPECT_EQ(all["plugins_total"], 3) << all.dump();  // Synth, Echo and the Pad instrument
  // Named in the filter, any plugin is indexed.
  ok("preset_index_start", {{"plugins", {"Bare", "AU|com.acme.echo/aufx,Echo,Acme"}}});
  EXPECT_EQ(finished()["plugins_total"], 2);
}

// Search results carry the score rounded to hundredths in 32-bit arithmetic (null when it is
// not finite) and the instrument flag, for the first `limit` ranked entries only.
TEST(PresetSearchResults, ScoresRoundedAndLimited) {
  presets::cmds::Catalogue cat;
  cat.store = std::make_shared<presets::store::Store>();
  presets::PresetRef a, b, c;
  a.id = "pp:a";
  a.instrument = true;
  b.id = "pp:b";
  c.id = "pp:c";
  // Only the addresses are kept, so the three presets must outlive the call.
  const std::vector<const presets::PresetRef*> entries = {&a, &b, &c};
  // Each pair is a position in `entries` and a score, already in ranked order. With a limit of 2
  // the third pair is dropped, and the entry whose score is not a number keeps its place.
  const std::vector<std::pair<std::size_t, float>> ranked = {{1, 0.8449F}, {0, std::nanf("")}, {2, 0.1F}};
  // The store's mutex is held during the call, so search_results runs under its caller's lock.
  std::lock_guard lock(cat.store->mutex());
  const Json got = presets::cmds::search_results(ranked, 2, entries, cat);
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[0]["id"], "pp:b");
  // 0.8449 is rounded to 0.84 as a float and then widened, which gives about 0.83999997. Comparing
  // with the double 0.84 would fail.
  EXPECT_EQ(got[0]["score"].get<double>(), static_cast<double>(0.84F));
  EXPECT_EQ(got[0]["instrument"], false);
  EXPECT_TRUE(got[1]["score"].is_null());
  EXPECT_EQ(got[1]["instrument"], true);
}

}  // namespace
