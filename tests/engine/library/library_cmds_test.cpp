// The library commands through a whole engine: projects are made, listed, opened, copied,
// renamed, trashed and tidied, and the files on disk are checked after each.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project_file.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/library/fake_host.h"
#include "tests/support/command_checks.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;
using nlohmann::json;
using platform_test::read_file;
using platform_test::set_mtime;
using platform_test::write_file;

namespace {

// Sends commands through a real engine. ok returns the answer of a command that should succeed,
// and refused returns the error text of one that should not; the tests then look at the files, the
// open project and the settings to see what really happened.
class LibraryCmds : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: the engine's threads read the environment from the moment the engine
    // exists.
    before_engine();
    engine = setup::new_engine(48000);
    host = library::host_of(*engine);
    // The next line dereferences the host, so a missing one ends the set-up here.
    ASSERT_TRUE(host);
    library::use_default_settings(*host);
  }

  json ok(std::string_view name, const json& args = json::object()) {
    return test_support::ok(*engine, name, args);
  }
  std::string refused(std::string_view name, const json& args = json::object()) {
    return test_support::err(*engine, name, args);
  }
  fs::path lib() const { return scratch.library_dir(); }
  fs::path trash() const { return scratch.root() / "trash"; }

  // A project file written by hand: one audio track playing each asset in turn.
  static model::Project song(const std::string& name, const fs::path& folder,
                             const std::vector<std::pair<std::string, std::string>>& assets = {}) {
    // Clips are laid end to end, one second apart: the first asset plays at 0 s, the second at 1
    // s. The files named by the paths are not created, so a test that needs them on disk writes
    // them itself, and one that leaves them out gets missing audio.
    model::Project p = library_test::project_with_tracks(name, 1);
    p.tracks[0].name = "Drums";
    double at = 0.0;
    for (const auto& [id, path] : assets) {
      p.assets[id] = model::Asset{id, fs::path(path).filename().string(), path, 2, 48000.0, 48000, 1.0};
      p.tracks[0].clips.push_back(model::Clip::audio("Clip " + id, id, at, 1.0));
      at += 1.0;
    }
    p.path = folder.string();
    return p;
  }
  static void write_song(const model::Project& p) {
    // Needs a project with a path, which song() sets. Writing the file directly leaves the open
    // project and the recent list alone, so the library meets the folder as one it has not opened.
    fs::create_directories(*p.path);
    write_file(fs::path(*p.path) / "project.json", model::write_project(p));
  }
  // Makes the open project differ from its saved copy.
  void make_unsaved_change() { ok("track_add", {{"kind", "audio"}, {"name", "Unsaved"}}); }

  // The environment is read by the engine's own threads (the device scan reads it), so a test
  // that needs a variable changed sets it here, before the engine starts; `env` outlives the
  // engine, so the old values come back only once its threads have stopped.
  virtual void before_engine() {}

  // Declared ahead of the engine so that it outlives it: the engine is gone before the scratch
  // folders are.
  library_test::Scratch scratch;
  platform_test::EnvGuard env;
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<library::Host> host;
};

// ---- projects_list ------------------------------------------------------------------------

TEST_F(LibraryCmds, ListShowsEveryProjectWithItsFactsAndSorts) {
  model::Project a = song("alpha", lib() / "Alpha");
  // A project's length is the end of its last clip: 1.234 + 3.456 = 4.69 s, the length_s expected
  // below. The clip names an asset that does not exist, which does not keep it from counting.
  a.tracks[0].clips.push_back(model::Clip::audio("Long", "none", 1.234, 3.456));
  write_song(a);
  write_song(song("Beta Song", lib() / "Beta"));
  // A folder with a project.json that does not parse is still listed, while a plain folder is not.
  // With Alpha, Beta and the recent entry whose folder is gone, that makes four.
  fs::create_directories(lib() / "Broken");
  write_file(lib() / "Broken" / "project.json", "{not json");
  fs::create_directories(lib() / "Plain folder");
  // Fixed times make the default order predictable. Beta (1'700'000'100) and Alpha (1'700'000'000)
  // go by the file's time, Gone Song by the time it was opened (1'650'000'000) since it has no
  // file, and Broken (1'600'000'000) comes last.
  set_mtime(lib() / "Alpha" / "project.json", 1'700'000'000);
  set_mtime(lib() / "Beta" / "project.json", 1'700'000'100);
  set_mtime(lib() / "Broken" / "project.json", 1'600'000'000);
  ASSERT_TRUE(library::change_settings(*host, [&](library::Settings& s) {
    s.recent.push_back({(scratch.root() / "Gone").string(), "Gone Song", 1'650'000'000});
  }));

  json listed = ok("projects_list");
  ASSERT_EQ(listed["count"], 4);
  std::vector<std::string> names;
  for (const json& p : listed["projects"]) names.push_back(p["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Beta Song", "alpha", "Gone Song", "Broken"}));

  const json& alpha = listed["projects"][1];
  EXPECT_EQ(alpha["length_s"], 4.69);
  EXPECT_EQ(alpha["tracks"], 1);
  EXPECT_EQ(alpha["clips"], 1);
  EXPECT_EQ(alpha["time_sig"], json::array({4, 4}));
  EXPECT_EQ(alpha["in_library"], true);
  // A project that was never opened through the library shows a dash, not an empty label.
  EXPECT_EQ(alpha["opened_label"], "\u2014");
  EXPECT_FALSE(alpha.contains("thumbnail"));
  const json& gone = listed["projects"][2];
  EXPECT_EQ(gone["missing"], true);
  EXPECT_EQ(gone["opened"], 1'650'000'000);
  EXPECT_EQ(gone["in_library"], false);
  // Nothing on disk can be read for a missing folder, so these keys are left out and not filled
  // with null or zero.
  for (const char* absent : {"modified", "size_bytes", "unreadable", "bpm"})
    EXPECT_FALSE(gone.contains(absent)) << absent;
  const json& broken = listed["projects"][3];
  // With no readable project name the folder's name is used, which also lets the query "broken"
  // below find it.
  EXPECT_EQ(broken["name"], "Broken");
  EXPECT_TRUE(broken["unreadable"].get<std::string>().rfind("not an Tembrix project", 0) == 0);
  EXPECT_FALSE(broken.contains("length_s"));

  struct Case {
    json args;
    std::vector<std::string> names;
  };
  // Sorting by name ignores case, so "alpha" comes before "Beta Song". An empty sort gives the
  // default order, and the query ignores case as well: "SONG" finds both names that contain
  // "Song".
  for (const Case& c : std::vector<Case>{
           {{{"sort", "name"}}, {"alpha", "Beta Song", "Broken", "Gone Song"}},
           {{{"sort", ""}}, {"Beta Song", "alpha", "Gone Song", "Broken"}},
           {{{"query", "SONG"}, {"sort", "name"}}, {"Beta Song", "Gone Song"}},
           {{{"query", "broken"}}, {"Broken"}},
       }) {
    json got = ok("projects_list", c.args);
    std::vector<std::string> order;
    for (const json& p : got["projects"]) order.push_back(p["name"]);
    EXPECT_EQ(order, c.names) << c.args.dump();
  }
  // The sort word itself is matched exactly, unlike the query: "Size" is refused although "size"
  // exists.
  EXPECT_EQ(refused("projects_list", {{"sort", "Size"}}),
            "unknown sort 'Size' \u2014 use recent, name, created or size");
}

TEST_F(LibraryCmds, ListNamesAFolderInAnotherEncodingAsValidText) {
  // The single byte E9 is not valid UTF-8, which JSON text has to be. Both the name and the path
  // therefore show the replacement character in its place, and the folder is listed instead of
  // making the whole answer fail.
  const fs::path odd = lib() / "Caf\xe9";
  fs::create_directories(odd);
  write_file(odd / "project.json", "{not json");
  json listed = ok("projects_list");
  ASSERT_EQ(listed["count"], 1);
  EXPECT_EQ(listed["projects"][0]["name"], "Caf\uFFFD");
  EXPECT_EQ(listed["projects"][0]["path"], (lib() / "Caf\uFFFD").string());
}

TEST_F(LibraryCmds, ListThumbnailsUseTheStoredOneOnlyWhenFresh) {
  model::Project p = song("Thumbs", lib() / "Thumbs");
  model::Note note;
  note.start = 1.0;
  note.length = 1.0;
  // The clip starts at 2 s and lasts 4 s, which gives the computed length of 6.0 further down.
  p.tracks[0].clips.push_back(model::Clip::midi("Notes", {note}, 2.0, 4.0));
  p.tracks.push_back(model::Track::new_(model::TrackKind::bus, "Empty bus", 1));
  write_song(p);
  const fs::path stored = lib() / "Thumbs" / ".tembrix" / "thumbnail.json";
  fs::create_directories(stored.parent_path());
  write_file(stored, R"({"stored":true})");
  set_mtime(lib() / "Thumbs" / "project.json", 1'700'000'010);

  // The stored thumbnail is one second older than the project file and still counts as fresh. At
  // three seconds older, below, it is passed over and a new one is computed, so the accepted gap
  // ends somewhere between the two.
  set_mtime(stored, 1'700'000'009);
  EXPECT_EQ(ok("projects_list", {{"thumbnails", true}})["projects"][0]["thumbnail"],
            json({{"stored", true}}));

  set_mtime(stored, 1'700'000'007);
  json computed = ok("projects_list", {{"thumbnails", true}})["projects"][0]["thumbnail"];
  EXPECT_EQ(computed["v"], 1);
  EXPECT_EQ(computed["length"], 6.0);
  ASSERT_EQ(computed["lanes"].size(), 1u);  // the bus without clips has no lane
  // At 120 bpm, a note at beat 1 of a clip at 2 s, one beat long.
  EXPECT_EQ(computed["lanes"][0]["clips"][0],
            json({{"s", 2.0}, {"l", 4.0}, {"n", json::array({json::array({0.5, 0.5, 60})})}}));
}

// ---- library_get / library_set --------------------------------------------------------------

TEST_F(LibraryCmds, LibrarySettingsChecksBoundsAndKeepsOtherKeys) {
  json fresh = ok("library_get");
  // Scratch names the library folder without creating it, and asking for the settings does not
  // create it either.
  EXPECT_EQ(fresh["folders"], json::array({{{"path", lib().string()}, {"exists", false}}}));
  EXPECT_EQ(fresh["new_projects_go_to"], lib().string());
  EXPECT_EQ(fresh["autosave_minutes"], 3.0);
  EXPECT_EQ(fresh["autosave_keep"], 10);

  struct Case {
    json args;
    std::string error;
  };
  // The first three cases lie just outside the limits. In the last one the list is not empty but
  // holds no text, so no folder is left after the entries are read and the same error is given.
  for (const Case& c :
       std::vector<Case>{{{{"autosave_minutes", 0.4}}, "autosave_minutes must be 0.5\u201360"},
                         {{{"autosave_keep", 0}}, "autosave_keep must be 1\u2013200"},
                         {{{"autosave_keep", 201}}, "autosave_keep must be 1\u2013200"},
                         {{{"folders", json::array()}}, "at least one library folder is needed"},
                         {{{"folders", {3, true}}}, "at least one library folder is needed"}}) {
    EXPECT_EQ(refused("library_set", c.args), c.error) << c.args.dump();
  }
  // A refused change must leave no part of itself behind, so the whole answer is compared with the
  // one from before.
  EXPECT_EQ(ok("library_get"), fresh);

  fs::create_directories(scratch.settings_dir());
  // The settings file may hold keys that the library does not use. The defaults are loaded again
  // so that the host picks up this file, and the check at the end makes sure "updates" survived
  // the rewriting.
  write_file(scratch.settings_dir() / "settings.json", R"({"updates": {"channel": "beta"}})");
  library::use_default_settings(*host);
  // 60 is the upper limit and still allowed, and 2.9 is cut to 2, not rounded to 3. The added
  // folder has its "~" replaced and its last slash removed, and it exists afterwards although
  // nothing here made it.
  json set =
      ok("library_set",
         {{"autosave_minutes", 60}, {"autosave_keep", 2.9}, {"add", "~/More/"}, {"reopen_last", true}});
  EXPECT_EQ(set["autosave_keep"], 2);
  EXPECT_EQ(set["folders"][1], json({{"path", (scratch.home() / "More").string()}, {"exists", true}}));
  // The same folder spelled with its full path and a slash is recognised, so the list stays at
  // two.
  ok("library_set", {{"add", (scratch.home() / "More").string() + "/"}});
  EXPECT_EQ(ok("library_get")["folders"].size(), 2u);
  ok("library_set", {{"remove", "~/More"}});
  json after = ok("library_set", {{"remove", lib().string()}});  // the only folder stays
  EXPECT_EQ(after["folders"].size(), 1u);
  json file = json::parse(read_file(scratch.settings_dir() / "settings.json"));
  EXPECT_EQ(file["updates"], json({{"channel", "beta"}}));
  EXPECT_EQ(file["reopen_last"], true);
}

// ---- project_new and templates -----------------------------------------------------------

TEST_F(LibraryCmds, NewProjectFromArgumentsAndTemplates) {
  json plain = ok("project_new");
  // The whole answer is compared to show that "path", "template" and "notes" are absent when there
  // is nothing to say about them.
  EXPECT_EQ(plain, json({{"ok", true},
                         {"name", "Untitled"},
                         {"bpm", 120.0},
                         {"key", "C"},
                         {"scale", "major"},
                         {"sample_rate", 48000.0},
                         {"tracks", json::array()}}));

  // Unusable values are adjusted or passed over here, not refused. " eb" is trimmed and written as
  // its sharp, D#; 0 and 64 are pulled to the nearest allowed time signature, 1/32; a tempo given
  // as text does not stop the command; and the sample rate stays at 48000 with a note in the
  // answer.
  json made = ok("project_new", {{"name", "Keys"},
                                 {"key", " eb"},
                                 {"scale", "Minor"},
                                 {"bpm", "fast"},
                                 {"time_sig", {0, 64}},
                                 {"template", "Singer Songwriter"},
                                 {"sample_rate", 1000}});
  EXPECT_EQ(made["key"], "D#");
  EXPECT_EQ(made["scale"], "minor");
  EXPECT_EQ(made["tracks"], json::array({"Vocal", "Guitar", "Reverb"}));
  EXPECT_EQ(made["template"], "Singer Songwriter");
  EXPECT_EQ(made["notes"], json::array({"sample rate 1000 is out of range; staying at 48000"}));
  model::Project open = engine->project();
  EXPECT_EQ(open.time_sig, (std::pair<std::uint32_t, std::uint32_t>{1, 32}));
  EXPECT_TRUE(open.tracks[0].armed);
  // The vocal's send has to point at the id of the Reverb track made in the same project, since
  // ids and not positions tie a send to its bus.
  ASSERT_EQ(open.tracks[0].sends.size(), 1u);
  EXPECT_EQ(open.tracks[0].sends[0].bus, open.tracks[2].id);
  EXPECT_EQ(open.tracks[0].sends[0].level_db, -14);
  EXPECT_EQ(open.tracks[0].chain.at(0).params.at("ratio"), 3);

  // 3.5 is not a whole number, so the time signature falls back to 4/4 as a whole instead of
  // becoming 3/4. The template name is matched without regard to case.
  json band = ok("project_new", {{"template", "BAND"}, {"time_sig", {3.5, 4}}});
  EXPECT_EQ(band["tracks"].size(), 10u);
  open = engine->project();
  EXPECT_EQ(open.time_sig, (std::pair<std::uint32_t, std::uint32_t>{4, 4}));
  EXPECT_EQ(open.tracks[0].output, open.tracks[7].id);  // Kick into the Drums bus
  // Asking for the empty template is the same as asking for none, so the answer does not name one.
  EXPECT_EQ(ok("project_new", {{"template", "EMPTY"}}).contains("template"), false);
  // Rates in notes are written out in full, whatever their size or fraction.
  for (const auto& [rate, text] : std::vector<std::pair<double, std::string>>{
           {1e12, "1000000000000"}, {7999.123456789, "7999.123456789"}, {-44100.5, "-44100.5"}}) {
    EXPECT_EQ(ok("project_new", {{"sample_rate", rate}})["notes"],
              json::array({"sample rate " + text + " is out of range; staying at 48000"}))
        << rate;
  }

  struct Case {
    json args;
    std::string error;
  };
  // An empty folder is enough to block the name: the save must not move into a folder that it did
  // not make.
  fs::create_directories(lib() / "Taken");
  // Unlike the odd values above, these are refused. Key and scale are separate arguments, so "F#
  // minor" is not taken apart. The project opened last has no tracks, and the count of 0 after
  // each refusal shows that it was not replaced.
  for (const Case& c : std::vector<Case>{
           {{{"bpm", 19.9}}, "bpm must be 20\u2013400"},
           {{{"bpm", 400.5}}, "bpm must be 20\u2013400"},
           {{{"key", "H"}}, "unknown key 'H'"},
           {{{"key", "F# minor"}}, "unknown key 'F# minor'"},
           {{{"template", "jazz"}}, "no template 'jazz'. Built-in: empty, singer-songwriter, band, beat"},
           {{{"name", "Taken"}, {"save", true}},
            (lib() / "Taken").string() + " already exists \u2014 pick another name or location"},
       }) {
    EXPECT_EQ(refused("project_new", c.args), c.error) << c.args.dump();
    EXPECT_EQ(engine->project().tracks.size(), 0u);  // the open project is untouched
  }

  // The slash, the colon and the tab each become one "-", so "Bad/Name:\tx" gives the folder
  // "Bad-Name--x". The project file keeps the name as it was typed.
  json saved = ok("project_new", {{"name", "Bad/Name:\tx"}, {"save", true}, {"bpm", 90}});
  EXPECT_EQ(saved["path"], (lib() / "Bad-Name--x").string());
  auto read = model::read_project(read_file(lib() / "Bad-Name--x" / "project.json"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->name, "Bad/Name:\tx");
  EXPECT_EQ(read->bpm, 90);
  EXPECT_EQ(ok("project_status")["unsaved_changes"], false);
}

TEST_F(LibraryCmds, TemplatesRoundTripAndTrash) {
  ok("project_new", {{"template", "beat"}, {"bpm", 96}, {"key", "A"}});
  model::Project with_clip = engine->project();
  // Solo is a passing state of a mixing session. It is switched on here so that the stored
  // template can be checked for having dropped it, along with the project's path.
  ok("track_set", {{"track", with_clip.tracks[1].id}, {"solo", true}});
  EXPECT_EQ(refused("template_save", {{"name", "Band"}}),
            "'Band' is a built-in template \u2014 pick another name");
  // The built-in name is "singer-songwriter"; case and the space instead of the hyphen make no
  // difference, so a saved template cannot hide a built-in one.
  EXPECT_EQ(refused("template_save", {{"name", "Singer Songwriter"}}),
            "'Singer Songwriter' is a built-in template \u2014 pick another name");
  json saved = ok("template_save", {{"name", "My Mix"}});
  EXPECT_EQ(saved["tracks"], json::array({"Drums", "Bass", "Keys"}));
  const fs::path file = scratch.settings_dir() / "templates" / "My Mix.json";
  EXPECT_EQ(saved["file"], file.string());
  auto stored = model::read_project(read_file(file));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->tracks[1].solo);
  EXPECT_FALSE(stored->path.has_value());
  // An absent, non-text or empty name is missing; one with nothing folder-safe is "Untitled".
  for (const json& args : {json::object(), json{{"name", 7}}, json{{"name", ""}}})
    EXPECT_EQ(refused("template_save", args), "missing 'name'") << args.dump();
  json untitled = ok("template_save", {{"name", " .. "}});
  EXPECT_EQ(untitled["saved"], "Untitled");
  EXPECT_EQ(untitled["file"], (scratch.settings_dir() / "templates" / "Untitled.json").string());
  // Removed again so that it does not add to the count of the list below.
  fs::remove(scratch.settings_dir() / "templates" / "Untitled.json");

  write_file(scratch.settings_dir() / "templates" / "broken.json", "{");
  write_file(scratch.settings_dir() / "templates" / "Song.JSON", "{}");
  json list = ok("templates_list")["templates"];
  // Four built-in templates come first, then "My Mix" and "broken". "Song.JSON" is not listed
  // because the ending is compared with its case. A template that does not parse keeps its place,
  // with an empty description.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[4], json({{"name", "My Mix"},
                           {"title", "My Mix"},
                           {"about", "3 tracks \u00b7 96 bpm \u00b7 A major"},
                           {"tracks", {"Drums", "Bass", "Keys"}},
                           {"builtin", false}}));
  EXPECT_EQ(list[5]["about"], "");

  json from = ok("project_new", {{"template", "my mix"}, {"name", "From mine"}});
  EXPECT_EQ(from["bpm"], 96.0);
  // An underscore does not stand for a space, so "my_mix" finds nothing. The error names the saved
  // templates, the broken one among them, to show what could have been asked for.
  EXPECT_EQ(
      refused("project_new", {{"template", "my_mix"}})
          .rfind(
              "no template 'my_mix'. Built-in: empty, singer-songwriter, band, beat. Saved: My Mix, broken",
              0),
      0u);
  EXPECT_EQ(refused("project_new", {{"template", "broken"}}).rfind("template 'broken' cannot be read: ", 0),
            0u);
  // A template that cannot be read at all answers with the system's reason alone.
  fs::create_directories(scratch.settings_dir() / "templates" / "Shelf.json");
  EXPECT_EQ(refused("project_new", {{"template", "shelf"}}), "it is a folder");
  fs::remove(scratch.settings_dir() / "templates" / "Shelf.json");

  EXPECT_EQ(refused("template_trash", {{"name", "band"}}),
            "no saved template 'band' (built-in templates cannot be removed)");
  // The text "true" is no confirmation; it takes the JSON value true. The question names the
  // template as it is stored, "My Mix", whatever case was used to ask for it.
  EXPECT_EQ(refused("template_trash", {{"name", "MY MIX"}, {"confirm", "true"}}),
            "not moved: template_trash needs confirm=true to move the template 'My Mix' to the Trash");
  EXPECT_EQ(ok("template_trash", {{"name", "my mix"}, {"confirm", true}}), json({{"trashed", "My Mix"}}));
  EXPECT_FALSE(fs::exists(file));
  // Scratch points the trash folder into its own tree, so the move can be followed without
  // touching the real Trash.
  EXPECT_TRUE(fs::exists(trash() / "My Mix.json"));
}

// The open project's unsaved changes are backed up before it is replaced; when the backup
// cannot be written the command refuses and the project stays open.
TEST_F(LibraryCmds, ReplacingRefusesWhenTheBackupOfUnsavedChangesFails) {
  ok("project_new", {{"name", "Precious"}, {"save", true}});
  make_unsaved_change();
  write_song(song("Other", lib() / "Other"));
  // A file where the backups folder must go; read-only as well (which stops non-root users).
  write_file(lib() / "Precious" / "backups", "in the way");
  chmod((lib() / "Precious").c_str(), 0555);
  // Both commands that put another project in place of the open one have to pass through the same
  // backup step.
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"project_new", {{"name", "Next"}}}, {"project_load", {{"path", (lib() / "Other").string()}}}}) {
    std::string error = refused(name, args);
    EXPECT_NE(error.find("backup could not be written"), std::string::npos) << error;
    EXPECT_NE(error.find("Save the project (project_save), or free its backups folder"), std::string::npos)
        << error;
    EXPECT_EQ(engine->project().name, "Precious");
    EXPECT_EQ(engine->project().tracks.back().name, "Unsaved");
  }
  // Write permission has to return first, because removing an entry needs it on the folder that
  // holds the entry.
  chmod((lib() / "Precious").c_str(), 0755);
  fs::remove(lib() / "Precious" / "backups");
  json next = ok("project_new", {{"name", "Next"}});
  // With the way clear the same command goes through, and its answer tells where the unsaved
  // changes were kept.
  ASSERT_TRUE(next.contains("previous_project"));
  EXPECT_TRUE(fs::exists(next["previous_project"]["backup"].get<std::string>()));
}

TEST_F(LibraryCmds, ANewProjectThatCannotBeWrittenLeavesTheOldOneOpen) {
  ok("project_new", {{"name", "Old"}, {"template", "beat"}});
  {
    // The library's shared state is changed under its lock, and the block ends before the command
    // is sent so that the lock is not held while the command runs.
    auto lock = host->lock_library();
    host->library_state().save_interruption = 10;
  }
  std::string error = refused("project_new", {{"name", "Fresh"}, {"save", true}});
  EXPECT_NE(error.find("the open project was kept"), std::string::npos) << error;
  EXPECT_EQ(engine->project().name, "Old");
  // The folder made for the new project has to go again, or a second try with the same name would
  // be refused as already existing.
  EXPECT_FALSE(fs::exists(lib() / "Fresh"));
}

// Names become folder names that stay inside their folder: separators and control characters
// turn into "-", surrounding dots go, and a name the system cannot take is refused.
TEST_F(LibraryCmds, BadNamesStayInsideTheirFolder) {
  // 300 characters are more than the 255 bytes that common file systems allow for one name, so the
  // system itself refuses the folder.
  std::string error = refused("project_new", {{"name", std::string(300, 'x')}, {"save", true}});
  EXPECT_NE(error.find("the open project was kept"), std::string::npos) << error;
  // Once the dots are stripped nothing is left of "..", and an empty name becomes "Untitled"
  // instead of leading to the parent folder.
  EXPECT_EQ(ok("project_new", {{"name", ".."}, {"save", true}})["path"], (lib() / "Untitled").string());
  // The leading dots go, and the slash and the control character each turn into "-", which gives
  // "-Escape-". The project itself keeps the raw name.
  json renamed = ok("project_rename", {{"name", "../Escape\x01"}});
  EXPECT_EQ(renamed["path"], (lib() / "-Escape-").string());
  EXPECT_EQ(engine->project().name, "../Escape\x01");
  EXPECT_EQ(ok("project_duplicate", {{"name", "a/b"}})["path"], (lib() / "a-b").string());
  // What remains is "-Escape-", which was "Untitled" before the rename, and "a-b". The refused
  // long name left no folder, and nothing landed outside or in a subfolder.
  EXPECT_EQ(std::distance(fs::directory_iterator(lib()), fs::directory_iterator()), 2);
  fs::create_directories(lib() / "Empty");
  EXPECT_EQ(refused("project_duplicate", {{"path", (lib() / "Empty").string()}}),
            (lib() / "Empty").string() + " is not a project folder (no project.json)");
}

// ---- opening, copying, renaming, trashing ------------------------------------------------

// A project file whose number lies beyond a double is refused in words, not thrown.
TEST_F(LibraryCmds, ANumberBeyondADoubleIsRefusedInWords) {
  fs::create_directories(lib() / "Huge");
  // The largest double is about 1.8e308, so 1e999 cannot be held. The parser reports that as an
  // error of its own kind, which has to end up in the same wording as other unreadable files.
  write_file(lib() / "Huge" / "project.json", R"({"name": "Huge", "bpm": 1e999})");
  const std::string error = refused("project_duplicate", {{"path", (lib() / "Huge").string()}});
  EXPECT_EQ(error.rfind("not an Tembrix project: ", 0), 0u) << error;
  EXPECT_NE(error.find("number overflow parsing '1e999'"), std::string::npos) << error;
}

TEST_F(LibraryCmds, LoadRelinksMovedAudioAndOffersANewerAutosave) {
  const fs::path old_folder = scratch.root() / "old" / "Song";
  const fs::path folder = lib() / "Song";
  // Renaming a folder does not create the parent of its new place, so the library folder must
  // exist before the move.
  fs::create_directories(lib());
  // The three assets cover three outcomes. The first lay inside the old folder and is found at the
  // same relative place in the new one, the second is found by its file name in the project
  // folder, and the third is nowhere. Hence two are relinked and one is missing.
  write_song(song("Song", old_folder,
                  {{"a1", (old_folder / "audio" / "take.wav").string()},
                   {"a2", "/nowhere/Downloads/kick.wav"},
                   {"a3", "/nowhere/lost.wav"}}));
  fs::rename(old_folder, folder);
  fs::create_directories(folder / "audio");
  write_file(folder / "audio" / "take.wav", "RIFF");
  write_file(folder / "kick.wav", "RIFF");
  fs::create_directories(folder / "backups");
  write_file(folder / "backups" / "autosave-20260101-120000.json", "{}");
  // Saved after the autosave, in the same second: not offered.
  set_mtime(folder / "project.json", 1'700'000'000, 600'000'000);
  set_mtime(folder / "backups" / "autosave-20260101-120000.json", 1'700'000'000, 500'000'000);

  // "song" is not a path here but a project's name, found in the library without regard to case.
  json loaded = ok("project_load", {{"path", "song"}});
  EXPECT_EQ(loaded["loaded"], "Song");
  EXPECT_EQ(loaded["relinked_audio"], 2);
  EXPECT_EQ(loaded["missing_audio"], json::array({"/nowhere/lost.wav"}));
  EXPECT_FALSE(loaded.contains("newer_autosave"));
  model::Project open = engine->project();
  EXPECT_EQ(open.assets.at("a1").path, (folder / "audio" / "take.wav").string());
  EXPECT_EQ(open.assets.at("a2").path, (folder / "kick.wav").string());
  EXPECT_EQ(ok("library_get")["recent"][0]["path"], folder.string());

  // Made after the save in that same second: offered.
  set_mtime(folder / "backups" / "autosave-20260101-120000.json", 1'700'000'000, 700'000'000);
  // The path of the project.json itself is accepted and means its folder. The autosave's time is
  // now 0.7 s into the second against 0.6 s for the project file, so fractions of a second decide.
  EXPECT_EQ(ok("project_load", {{"path", (folder / "project.json").string()}})["newer_autosave"]["name"],
            "autosave-20260101-120000.json");
  EXPECT_EQ(refused("project_load"), "missing 'path'");
  fs::create_directories(scratch.root() / "NotAProject");
  EXPECT_EQ(refused("project_load", {{"path", (scratch.root() / "NotAProject").string()}}),
            (scratch.root() / "NotAProject").string() + " is not a project folder (no project.json)");
}

// A save onto a full disk fails with the system's reason and leaves no folder behind.
TEST_F(LibraryCmds, ASaveOntoAFullDiskLeavesNothing) {
  test_support::SmallDisk disk(4096);
  if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root to mount";
  // The tracks make the project file too large for the small disk, so the failure comes while
  // writing and not while creating the folder.
  for (int i = 0; i < 40; ++i) ok("track_add", {{"kind", "audio"}, {"name", "Track " + std::to_string(i)}});
  const std::string error = refused("project_save_as", {{"path", (disk.path() / "Songs" / "Full").string()}});
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  // The parent folder "Songs" was made on the way and has to disappear as well.
  EXPECT_TRUE(fs::is_empty(disk.path()));
}

TEST_F(LibraryCmds, SaveAsAndDuplicate) {
  // Giving a location ties the project to x/Song at once, without a "save" argument. That is why a
  // save-as without a name or place is refused next: its target would be the project's own folder.
  ok("project_new", {{"name", "Song"}, {"location", (scratch.root() / "x").string()}});
  EXPECT_EQ(refused("project_save_as"),
            "that is where the project already lives \u2014 give a different name or location (or use "
            "project_save)");
  // With as_copy the name gets " copy" added and the open project stays the original, so later
  // saves still go to x/Song.
  json copy = ok("project_save_as", {{"as_copy", true}});
  EXPECT_EQ(copy["path"], (scratch.root() / "x" / "Song copy").string());
  EXPECT_EQ(copy["kept_open"], "Song");
  EXPECT_EQ(engine->project().path, (scratch.root() / "x" / "Song").string());
  EXPECT_EQ(refused("project_save_as", {{"name", "Song copy"}}),
            "a project already exists at " + (scratch.root() / "x" / "Song copy").string() +
                " \u2014 pick another name");

  const fs::path src = lib() / "Band";
  write_song(song("Band", src, {{"a1", (src / "audio" / "take.wav").string()}}));
  fs::create_directories(src / "audio");
  write_file(src / "audio" / "take.wav", "0123456789");
  fs::create_directories(src / "backups");
  write_file(src / "backups" / "autosave-1.json", "{}");
  json first = ok("project_duplicate", {{"path", src.string()}});
  EXPECT_EQ(first["path"], (lib() / "Band copy").string());
  // The ten characters of take.wav are what is counted. The backups folder belongs to the history
  // of the original and is not copied.
  EXPECT_EQ(first["copied_bytes"], 10);
  EXPECT_FALSE(fs::exists(lib() / "Band copy" / "backups"));
  auto dup = model::read_project(read_file(lib() / "Band copy" / "project.json"));
  ASSERT_TRUE(dup) << dup.error();
  // The copied project has to point at its own audio; otherwise trashing the original would
  // silence the copy.
  EXPECT_EQ(dup->assets.at("a1").path, (lib() / "Band copy" / "audio" / "take.wav").string());
  EXPECT_EQ(dup->name, "Band copy");
  // A name that the command picks by itself moves on to the next free number, while a name given
  // by the caller, as in the "Bare" case below, is refused when it is taken.
  EXPECT_EQ(ok("project_duplicate", {{"path", src.string()}})["path"], (lib() / "Band copy 2").string());

  // Without its audio the copy keeps the asset paths of the source, so it depends on that folder,
  // and the note in the answer says so.
  json bare = ok("project_duplicate", {{"path", src.string()}, {"name", "Bare"}, {"with_audio", false}});
  EXPECT_EQ(bare["note"],
            "the copy plays audio from " + src.string() +
                "; keep that project, or run project_collect in the copy to make it stand alone");
  EXPECT_EQ(model::read_project(read_file(lib() / "Bare" / "project.json"))->assets.at("a1").path,
            (src / "audio" / "take.wav").string());
  EXPECT_EQ(refused("project_duplicate", {{"path", src.string()}, {"name", "Bare"}}),
            (lib() / "Bare").string() + " already exists \u2014 pick another name");

  // A failure while writing the copy's project file leaves nothing under the new name.
  {
    auto lock = host->lock_library();
    host->library_state().save_interruption = 5;
  }
  EXPECT_EQ(refused("project_duplicate", {{"path", src.string()}, {"name", "Half"}}),
            "write interrupted (simulated crash)");
  EXPECT_FALSE(fs::exists(lib() / "Half"));
  // Copies and files in the making carry ".tmp-" in their names, so a leftover would show up in
  // the library folder even though "Half" itself is gone.
  for (const fs::path& entry : fs::directory_iterator(lib())) {
    EXPECT_EQ(entry.filename().string().find(".tmp-"), std::string::npos) << entry;
  }
}

TEST_F(LibraryCmds, RenameMovesTheFolderAndRelinksOtherProjects) {
  const fs::path src = lib() / "Song";
  write_song(song("Song", src, {{"a1", (src / "audio" / "take.wav").string()}}));
  fs::create_directories(src / "audio");
  write_file(src / "audio" / "take.wav", "RIFF");
  // Remix plays a file from inside Song's folder. Renaming Song would break that path, so the
  // command has to rewrite Remix's project file too, though Remix is not open.
  const fs::path user = lib() / "Remix";
  write_song(song("Remix", user, {{"b1", (src / "audio" / "take.wav").string()}}));
  ok("project_load", {{"path", src.string()}});

  EXPECT_EQ(refused("project_rename", {{"name", "Remix"}}),
            user.string() + " already exists \u2014 pick another name");
  // The old name is not taken as a default: a rename without "name" is refused even when the path
  // is given.
  EXPECT_EQ(refused("project_rename", {{"path", src.string()}}), "missing 'name'");

  // The project file cannot be rewritten: the folder goes back to its old name.
  {
    auto lock = host->lock_library();
    // Nothing sets this back, yet the rename at the end of the test succeeds, so the interruption
    // has been used up by then.
    host->library_state().save_interruption = 3;
  }
  std::string error = refused("project_rename", {{"name", "New Name"}});
  EXPECT_EQ(error, "write interrupted (simulated crash); nothing was renamed");
  EXPECT_TRUE(fs::exists(src / "project.json"));
  EXPECT_FALSE(fs::exists(lib() / "New Name"));

  // A project file that does not parse: the error says where it breaks, and nothing moves.
  const fs::path broken = lib() / "Broken";
  fs::create_directories(broken);
  write_file(broken / "project.json", "{\n  x");
  error = refused("project_rename", {{"path", broken.string()}, {"name", "Fixed"}});
  EXPECT_TRUE(error.ends_with(" at line 2 column 3; nothing was renamed")) << error;
  EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(broken / "project.json"));
  EXPECT_FALSE(fs::exists(lib() / "Fixed"));

  json renamed = ok("project_rename", {{"name", "New Name"}});
  const fs::path moved = lib() / "New Name";
  // "was" holds the old path, and relinked_in lists other projects by name whose files were
  // changed. The renamed project's own paths are repointed without being listed there.
  EXPECT_EQ(renamed, json({{"path", moved.string()},
                           {"name", "New Name"},
                           {"was", src.string()},
                           {"relinked_in", {"Remix"}}}));
  EXPECT_FALSE(fs::exists(src));
  auto own = model::read_project(read_file(moved / "project.json"));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->assets.at("a1").path, (moved / "audio" / "take.wav").string());
  EXPECT_EQ(model::read_project(read_file(user / "project.json"))->assets.at("b1").path,
            (moved / "audio" / "take.wav").string());
  model::Project open = engine->project();
  EXPECT_EQ(open.path, moved.string());
  EXPECT_EQ(open.name, "New Name");
  // The new name and path are written to disk as part of the rename, so the open project still
  // matches its file.
  EXPECT_EQ(ok("project_status")["unsaved_changes"], false);
  // The recent entry is replaced in its place. Its opening time comes from the clock and is
  // compared with itself, which leaves the path, the name and the set of keys as what is really
  // checked.
  EXPECT_EQ(ok("library_get")["recent"][0], json({{"path", moved.string()},
                                                  {"name", "New Name"},
                                                  {"opened", ok("library_get")["recent"][0]["opened"]}}));
}

TEST_F(LibraryCmds, TrashNeedsConfirmationAndNeverTheOpenProject) {
  const fs::path src = lib() / "Song";
  write_song(song("Song", src, {{"a1", (src / "audio" / "take.wav").string()}}));
  fs::create_directories(src / "audio");
  write_file(src / "audio" / "take.wav", std::string(1500, 'x'));
  write_song(song("Remix", lib() / "Remix", {{"b1", (src / "audio" / "take.wav").string()}}));
  fs::create_directories(lib() / "Loose");

  EXPECT_EQ(refused("project_trash"), "missing 'path'");
  EXPECT_EQ(
      refused("project_trash", {{"path", (lib() / "Loose").string()}}),
      (lib() / "Loose").string() + " is not a project folder (no project.json) \u2014 nothing was touched");
  // The size is worked out with the library's own functions, because the length of the project
  // file is not fixed. The message also names the projects that would lose audio, so that the user
  // can decide knowing it.
  const std::string ask =
      "not moved: project_trash needs confirm=true. It would move " + src.string() + " (" +
      library::human_size(library::dir_size(src)) +
      ") to the Trash; these projects use its audio and would lose it: Remix. Ask the user first.";
  EXPECT_EQ(refused("project_trash", {{"path", src.string()}}), ask);
  // The text "yes" gets the same question again; just the JSON value true confirms.
  EXPECT_EQ(refused("project_trash", {{"path", src.string()}, {"confirm", "yes"}}), ask);
  ok("project_load", {{"path", (lib() / "Remix").string()}});
  // Confirmation does not help while the project is open, and finding it by name instead of by
  // path makes no difference.
  EXPECT_EQ(refused("project_trash", {{"path", "remix"}, {"confirm", true}}),
            "that project is open \u2014 open or start another project first, then trash it");

  // Loading Song puts it on the recent list, and the new project then closes it. Without the first
  // step the last check would have no entry to miss, and without the second the command would be
  // refused.
  ok("project_load", {{"path", src.string()}});
  ok("project_new");
  json gone = ok("project_trash", {{"path", src.string()}, {"confirm", true}});
  EXPECT_EQ(gone["in_trash"], (trash() / "Song").string());
  EXPECT_EQ(gone["projects_that_used_its_audio"], json::array({"Remix"}));
  EXPECT_TRUE(fs::exists(trash() / "Song" / "audio" / "take.wav"));
  for (const json& r : ok("library_get")["recent"]) EXPECT_NE(r["path"], src.string());
}

// The file manager is a stand-in xdg-open on PATH that writes down what it was asked.
class LibraryReveal : public LibraryCmds {
 protected:
  void before_engine() override {
    const fs::path bin = scratch.root() / "bin";
    fs::create_directories(bin);
    const std::string opened = (scratch.root() / "opened").string();
    write_file(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > \"" + opened + "\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // PATH holds nothing but this folder, so no real file manager can start. The script still
    // runs, since its first line gives the shell's full path and echo is built into the shell.
    env.set("PATH", bin.c_str());
  }
};

TEST_F(LibraryReveal, LocateAndReveal) {
  write_song(song("Moved", scratch.root() / "Elsewhere" / "Moved"));
  ASSERT_TRUE(library::change_settings(*host, [&](library::Settings& s) {
    // The found folder is already listed as "Dup". After the move two entries would name one
    // folder, so that one goes, and the old entry keeps its place and its opening time of 5.
    s.recent = {{"/a/first", "First", 1},
                {"/old/Moved", "Moved", 5},
                {(scratch.root() / "Elsewhere" / "Moved").string(), "Dup", 9}};
  }));
  EXPECT_EQ(refused("project_locate", {{"path", "x"}}), "missing 'missing'");
  // The folder above the project is not enough; the command does not search inside it.
  EXPECT_EQ(refused("project_locate",
                    {{"missing", "/old/Moved"}, {"path", (scratch.root() / "Elsewhere").string()}}),
            (scratch.root() / "Elsewhere").string() + " is not a project folder (no project.json)");
  json found =
      ok("project_locate", {{"missing", "/old/Moved"},
                            {"path", (scratch.root() / "Elsewhere" / "Moved" / "project.json").string()}});
  EXPECT_EQ(found, json({{"path", (scratch.root() / "Elsewhere" / "Moved").string()}, {"name", "Moved"}}));
  json recent = ok("library_get")["recent"];
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[1], json({{"path", found["path"]}, {"name", "Moved"}, {"opened", 5}}));

  // The new folder's own entry ahead of the old one goes; the old one's place among the rest holds.
  ASSERT_TRUE(library::change_settings(*host, [&](library::Settings& s) {
    s.recent = {{found["path"].get<std::string>(), "Dup", 1},
                {"/a/first", "First", 2},
                {"/old/Moved", "Moved", 5},
                {"/a/last", "Last", 7}};
  }));
  ok("project_locate", {{"missing", "/old/Moved"}, {"path", found["path"]}});
  EXPECT_EQ(ok("library_get")["recent"],
            json::array({json({{"path", "/a/first"}, {"name", "First"}, {"opened", 2}}),
                         json({{"path", found["path"]}, {"name", "Moved"}, {"opened", 5}}),
                         json({{"path", "/a/last"}, {"name", "Last"}, {"opened", 7}})}));

  // The open project of this test was never saved, so without a path there is nothing to show.
  EXPECT_EQ(refused("project_reveal"), "the project has not been saved yet, so it has no folder");
  EXPECT_EQ(refused("project_reveal", {{"path", "/no/such/thing"}}), "/no/such/thing does not exist");
  EXPECT_EQ(ok("project_reveal", {{"path", found["path"]}}), json({{"revealed", found["path"]}}));
}

// ---- files, cleanup, collect, restore ---------------------------------------------------

TEST_F(LibraryCmds, FilesCleanupAndCollect) {
  const fs::path folder = lib() / "Tidy";
  const fs::path outside = scratch.root() / "outside";
  fs::create_directories(outside / "one");
  fs::create_directories(outside / "two");
  // Two different files share one name, to show later that collecting does not overwrite one with
  // the other. Their 5 and 7 bytes make up the 12 that are expected as external size and again as
  // bytes to collect.
  write_file(outside / "one" / "take.wav", "11111");
  write_file(outside / "two" / "take.wav", "2222222");
  write_song(song("Tidy", folder,
                  {{"a1", (folder / "audio" / "used.wav").string()},
                   {"a2", (outside / "one" / "take.wav").string()},
                   {"a3", (outside / "two" / "take.wav").string()},
                   {"a4", "/gone/missing.wav"}}));
  fs::create_directories(folder / "audio" / "sub");
  fs::create_directories(folder / "bounces");
  write_file(folder / "audio" / "used.wav", "RIFF");
  write_file(folder / "audio" / "sub" / "spare.WAV", "123");
  write_file(folder / "audio" / "notes.txt", "hello");
  write_file(folder / "bounces" / "mix.wav", "RIFF");
  // A project.json below the audio folder belongs to the audio group and is not taken for the
  // project's own file. With it the group has four files in order of path: notes.txt,
  // project.json, sub/spare.WAV and used.wav, which the indexes below rely on.
  write_file(folder / "audio" / "project.json", "{}");
  ok("project_load", {{"path", folder.string()}});

  json files = ok("project_files");
  EXPECT_EQ(files["open"], true);
  EXPECT_EQ(files["portable"], false);
  // Just spare.WAV counts as unused: its ending in capitals still makes it audio, notes.txt is not
  // audio, and the file in bounces is not looked at for this.
  EXPECT_EQ(files["unused_audio"], json({{"count", 1}, {"bytes", 3}, {"size", "3 bytes"}}));
  EXPECT_EQ(files["missing"][0]["path"], "/gone/missing.wav");
  EXPECT_EQ(files["external"].size(), 2u);
  EXPECT_EQ(files["external_bytes"], 12);
  const json& audio = files["groups"][1];
  ASSERT_EQ(audio["count"], 4);
  EXPECT_EQ(audio["files"][2]["rel"], "audio/sub/spare.WAV");
  EXPECT_EQ(audio["files"][2]["used"], false);
  EXPECT_FALSE(audio["files"][0].contains("used"));  // notes.txt is not audio
  EXPECT_EQ(audio["files"][3]["used_by"], json::array({"clip \"Clip a1\" on Drums"}));
  EXPECT_EQ(files["groups"][2]["files"][0]["used"], false);  // a bounce is never a candidate

  // Cleanup: dry run, refused with unsaved changes, then moves only the unused file.
  json dry = ok("project_cleanup", {{"confirm", "yes"}});
  EXPECT_EQ(dry["count"], 1);
  EXPECT_EQ(dry["would_trash"][0]["rel"], "audio/sub/spare.WAV");
  make_unsaved_change();
  EXPECT_EQ(ok("project_cleanup")["note"],
            "Nothing was moved. Save the project first (project_save); then confirm=true moves these to the "
            "Trash.");
  // While there are unsaved changes the file on disk and the open project may use different audio,
  // so the move is refused even when confirmed.
  EXPECT_EQ(refused("project_cleanup", {{"confirm", true}})
                .rfind("nothing was moved: the project has unsaved changes", 0),
            0u);
  EXPECT_TRUE(fs::exists(folder / "audio" / "sub" / "spare.WAV"));
  ok("project_save");
  // The published playback plan is kept for comparison: moving a file that no clip plays must not
  // cause a new plan.
  const auto plan_before = engine->shared().plan.published();
  json cleaned = ok("project_cleanup", {{"confirm", true}});
  EXPECT_EQ(cleaned["files"], json::array({"audio/sub/spare.WAV"}));
  EXPECT_EQ(engine->shared().plan.published(), plan_before);  // nothing that plays went
  EXPECT_TRUE(fs::exists(trash() / "spare.WAV"));
  EXPECT_TRUE(fs::exists(folder / "audio" / "used.wav"));
  EXPECT_TRUE(fs::exists(folder / "audio" / "notes.txt"));
  // A second run finds nothing left and answers with zeros, not with an error.
  EXPECT_EQ(ok("project_cleanup", {{"confirm", true}}),
            json({{"trashed", 0}, {"bytes", 0}, {"size", "0 bytes"}, {"files", json::array()}}));

  // Collect: dry run lists, a real run copies both take.wav files and repoints the assets.
  json plan = ok("project_collect", {{"dry_run", true}});
  EXPECT_EQ(plan["count"], 2);
  EXPECT_EQ(plan["bytes"], 12);
  // A file that is gone cannot be copied, so it is listed apart and not counted in the two files
  // or the 12 bytes.
  EXPECT_EQ(plan["missing"], json::array({"/gone/missing.wav"}));
  json collected = ok("project_collect");
  EXPECT_EQ(collected["collected"], 2);
  // The first take.wav took the plain name in the audio folder, so the second becomes "take
  // 2.wav".
  EXPECT_EQ(collected["files"][1]["to"], (folder / "audio" / "take 2.wav").string());
  EXPECT_EQ(collected["saved"], true);
  // One asset still points to a file that does not exist, so the project is not portable even
  // after collecting and saving.
  EXPECT_EQ(collected["portable"], false);
  auto stored = model::read_project(read_file(folder / "project.json"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->assets.at("a3").path, (folder / "audio" / "take 2.wav").string());
  EXPECT_EQ(read_file(folder / "audio" / "take 2.wav"), "2222222");
  EXPECT_EQ(read_file(outside / "two" / "take.wav"), "2222222");  // originals stay
}

// An audio file no asset describes is probed for its length, rate and channels; the channel
// count is the file's own, also where the decoded audio keeps only two of them.
TEST_F(LibraryCmds, FilesProbeAudioNoAssetDescribes) {
  const fs::path folder = lib() / "Probed";
  write_song(song("Probed", folder));
  struct Row {
    const char* name;
    std::size_t channels;
  };
  // The names begin with a to d so that the listing comes in the order of these rows and can be
  // compared by index.
  const Row rows[] = {{"a mono.wav", 1}, {"b stereo.wav", 2}, {"c quad.wav", 4}, {"d six.wav", 6}};
  for (const Row& row : rows) {
    // 2205 samples at 22050 Hz last 0.1 s, the duration expected below. The channels are views of
    // this one buffer, so it has to stay alive until the file is written.
    const std::vector<float> silence(2205, 0.0f);
    std::vector<std::span<const float>> channels(row.channels, std::span<const float>(silence));
    ASSERT_TRUE(media::write_wav(folder / "audio" / row.name, channels, 16, 22050.0));
  }
  const json files = ok("project_files", {{"path", folder.string()}});
  EXPECT_EQ(files["open"], false);
  const json& audio = files["groups"][1]["files"];
  ASSERT_EQ(audio.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(audio[i]["name"], rows[i].name);
    EXPECT_EQ(audio[i]["channels"], rows[i].channels);
    EXPECT_EQ(audio[i]["sample_rate"], 22050.0);
    EXPECT_EQ(audio[i]["duration"], 0.1);
    EXPECT_FALSE(audio[i].contains("asset"));
  }
}

// Each file goes to the group of its top-level folder, the names compared byte for byte; a
// file directly in the folder is "other" unless it is the project file. "Exports" lies in a
// project of its own, since a folder that ignores case holds it and "exports" as one.
TEST_F(LibraryCmds, FilesGroupByTopLevelFolder) {
  struct Row {
    const char* project;
    const char* rel;
    const char* group;
  };
  // Some rows look alike but differ: "audio" is a plain file in the project folder and not the
  // folder of that name, and a project.json in a subfolder is not the project file. "exports"
  // shares a group with "bounces", while "Exports" does not.
  const Row rows[] = {{"Grouped", "project.json", "project"},
                      {"Grouped", "bounces/mix.wav", "bounces"},
                      {"Grouped", "exports/mix.wav", "bounces"},
                      {"Grouped", "references/ref.wav", "references"},
                      {"Grouped", "backups/autosave-1.json", "backups"},
                      {"Grouped", "audio", "other"},
                      {"Grouped", "sub/project.json", "other"},
                      {"Exported", "Exports/mix.wav", "other"}};
  for (const char* name : {"Grouped", "Exported"}) write_song(song(name, lib() / name));
  for (const Row& row : rows) {
    // write_song has already made this file, and writing "x" over it would leave a project that
    // cannot be read.
    if (std::string_view(row.rel) == "project.json") continue;
    const fs::path file = lib() / row.project / row.rel;
    fs::create_directories(file.parent_path());
    write_file(file, "x");
  }
  std::map<std::string, std::string> found;
  for (const char* name : {"Grouped", "Exported"}) {
    const json files = ok("project_files", {{"path", (lib() / name).string()}});
    for (const json& group : files["groups"]) {
      for (const json& file : group["files"])
        found[std::string(name) + "/" + file["rel"].get<std::string>()] = group["id"];
    }
  }
  for (const Row& row : rows) {
    const std::string key = std::string(row.project) + "/" + row.rel;
    // Looking up a file that was not listed gives an empty string, so a file left out of the
    // answer fails here just like one in the wrong group.
    EXPECT_EQ(found[key], row.group) << key;
  }

  const fs::path damaged = lib() / "Grouped";
  // projects_list still shows a project with a damaged file, but this command needs to know which
  // audio is used and therefore refuses.
  write_file(damaged / "project.json", "{ not json");
  EXPECT_EQ(refused("project_files", {{"path", damaged.string()}}),
            damaged.string() + " cannot be read as a project");
}

// A file that only an undo step still uses is a candidate; moving it empties the undo and
// the redo stacks, so that neither can bring back a clip whose audio is gone.
TEST_F(LibraryCmds, CleanupOfAFileOnlyTheHistoryUsesClearsTheHistory) {
  const fs::path folder = lib() / "Past";
  write_song(song("Past", folder, {{"a1", (folder / "audio" / "old.wav").string()}}));
  fs::create_directories(folder / "audio");
  write_file(folder / "audio" / "old.wav", "RIFF");
  ok("project_load", {{"path", folder.string()}});
  // After this the clip lives on in an undo step alone. Adding a track and undoing that leaves a
  // redo step as well, so both stacks hold something that the cleanup has to clear.
  ok("clip_delete", {{"clip", engine->project().tracks[0].clips[0].id}});
  ok("track_add", {{"kind", "bus"}, {"name", "Later"}});
  ok("undo");  // leaves a redo step
  ok("project_save");

  const json files = ok("project_files");
  const json& old = files["groups"][1]["files"][0];
  EXPECT_EQ(old["rel"], "audio/old.wav");
  // The two facts are told apart: not used by the open project, which makes the file a candidate,
  // yet present in the history, which is why the dry run warns that undo will be lost.
  EXPECT_EQ(old["used"], false);
  EXPECT_EQ(old["in_undo_history"], true);
  EXPECT_EQ(files["unused_audio"], json({{"count", 1}, {"bytes", 4}, {"size", "4 bytes"}}));

  json dry = ok("project_cleanup");
  EXPECT_EQ(dry["count"], 1);
  EXPECT_EQ(dry["would_trash"][0]["rel"], "audio/old.wav");
  EXPECT_EQ(dry["clears_undo_history"], true);
  EXPECT_EQ(dry["unsaved_changes"], false);
  EXPECT_EQ(
      dry["note"],
      "Nothing was moved. With confirm=true these go to the Trash and the undo history is cleared (undo "
      "could otherwise bring back clips whose audio is gone). The files are recovered from the Trash, "
      "not with undo.");
  EXPECT_TRUE(fs::exists(folder / "audio" / "old.wav"));

  json cleaned = ok("project_cleanup", {{"confirm", true}});
  EXPECT_EQ(cleaned["trashed"], 1);
  EXPECT_EQ(cleaned["files"], json::array({"audio/old.wav"}));
  EXPECT_FALSE(cleaned.contains("failed"));
  EXPECT_TRUE(fs::exists(trash() / "old.wav"));
  // The asset that described the moved file has to leave the project too, or it would be reported
  // as missing audio from then on.
  EXPECT_FALSE(engine->project().assets.contains("a1"));
  EXPECT_EQ(engine->undo_depth(), 0u);
  EXPECT_EQ(refused("undo"), "nothing to undo");
  EXPECT_EQ(refused("redo"), "nothing to redo");
  // Clearing the history and dropping the asset must not leave the project looking edited after a
  // confirmed cleanup.
  EXPECT_EQ(ok("project_status")["unsaved_changes"], false);
}

// Collecting copies a file that two assets share once and counts its size for each; a real
// run that is not saved leaves the change unsaved; with nothing outside, nothing is edited
// or saved and the audio folder is still made.
TEST_F(LibraryCmds, CollectSharedFilesUnsavedRunsAndNothingToCopy) {
  ok("project_new", {{"name", "Bare"}, {"save", true}});
  // The save made this folder; it is removed so that the check below can tell that collecting
  // makes it again even with nothing to copy.
  fs::remove_all(lib() / "Bare" / "audio");
  const std::uint64_t bare_depth = engine->undo_depth();
  EXPECT_EQ(ok("project_collect"), json({{"collected", 0},
                                         {"bytes", 0},
                                         {"size", "0 bytes"},
                                         {"files", json::array()},
                                         {"missing", json::array()},
                                         {"portable", true}}));
  EXPECT_TRUE(fs::is_directory(lib() / "Bare" / "audio"));
  // An edit that changes nothing would still add an undo step, so the depth shows that none was
  // made.
  EXPECT_EQ(engine->undo_depth(), bare_depth);

  const fs::path folder = lib() / "Gather";
  const fs::path take = scratch.root() / "elsewhere" / "take.wav";
  fs::create_directories(take.parent_path());
  write_file(take, "12345");
  // Both assets name the same 5-byte file. It is copied once, so one file is collected, but it
  // counts for each asset, which gives 10 bytes.
  write_song(song("Gather", folder, {{"a1", take.string()}, {"a2", take.string()}}));
  ok("project_load", {{"path", folder.string()}});
  const std::uint64_t depth = engine->undo_depth();

  // A text is no dry run.
  json collected = ok("project_collect", {{"dry_run", "yes"}, {"save", false}});
  const std::string copy = (folder / "audio" / "take.wav").string();
  EXPECT_EQ(collected["collected"], 1);
  EXPECT_EQ(collected["bytes"], 10);
  EXPECT_EQ(collected["files"],
            json::array({json({{"name", "take.wav"}, {"from", take.string()}, {"to", copy}})}));
  EXPECT_EQ(collected["portable"], true);
  // With "save" set to false the key is absent, not false, and the repointed paths count as
  // unsaved changes.
  EXPECT_FALSE(collected.contains("saved"));
  EXPECT_FALSE(fs::exists(folder / "audio" / "take 2.wav"));
  EXPECT_EQ(engine->project().assets.at("a1").path, copy);
  EXPECT_EQ(engine->project().assets.at("a2").path, copy);
  // Both assets are repointed in a single undo step, so one undo takes back the whole collection.
  EXPECT_EQ(engine->undo_depth(), depth + 1);
  EXPECT_EQ(ok("project_status")["unsaved_changes"], true);
  EXPECT_EQ(read_file(take), "12345");
}

TEST_F(LibraryCmds, CollectThatFailsPartWayKeepsItsCopiesAndLeavesTheProject) {
  const fs::path folder = lib() / "Half";
  const fs::path outside = scratch.root() / "outside";
  fs::create_directories(outside);
  write_file(outside / "good.wav", "RIFF");
  write_file(outside / "bad.wav", "RIFF");
  write_song(song("Half", folder,
                  {{"a1", (outside / "good.wav").string()}, {"a2", (outside / "bad.wav").string()}}));
  ok("project_load", {{"path", folder.string()}});
  {
    auto lock = host->lock_library();
    // A value of 1 lets one copy through, so good.wav arrives and bad.wav is the one that fails.
    host->library_state().copy_interruption = 1;  // the second copy fails
  }
  std::string error = refused("project_collect");
  EXPECT_EQ(error, "cannot copy " + (outside / "bad.wav").string() + ": " +
                       std::make_error_code(std::errc::io_error).message());
  EXPECT_EQ(read_file(folder / "audio" / "good.wav"), "RIFF");
  EXPECT_FALSE(fs::exists(folder / "audio" / "bad.wav"));
  // The assets are repointed after the copying as a whole has worked. A failure in between
  // therefore leaves the old paths and no undo step, and good.wav stays in the audio folder
  // without being used yet.
  EXPECT_EQ(engine->project().assets.at("a1").path, (outside / "good.wav").string());
  EXPECT_EQ(engine->undo_depth(), 0u);
}

// A used outside file that cannot be opened is reported missing; the others are collected.
TEST_F(LibraryCmds, CollectListsAFileThatCannotBeOpenedAsMissing) {
  const fs::path outside = scratch.root() / "outside";
  fs::create_directories(outside);
  write_file(outside / "good.wav", "RIFF");
  fs::path locked = outside / "locked.wav";
  write_file(locked, "RIFF");
  fs::permissions(locked, fs::perms::none);
  // The superuser opens any file it owns; a write-only kernel setting is closed even to it.
  if (std::ifstream(locked).is_open()) locked = "/proc/sys/vm/drop_caches";
  if (!fs::is_regular_file(locked) || std::ifstream(locked).is_open())
    GTEST_SKIP() << "no regular file here that cannot be opened";
  const fs::path folder = lib() / "Locked";
  write_song(song("Locked", folder, {{"a1", (outside / "good.wav").string()}, {"a2", locked.string()}}));
  ok("project_load", {{"path", folder.string()}});

  // The dry run has to try opening the files as well; otherwise it would promise a file that the
  // real run then reports as missing.
  EXPECT_EQ(ok("project_collect", {{"dry_run", true}})["missing"], json::array({locked.string()}));
  json collected = ok("project_collect");
  EXPECT_EQ(collected["collected"], 1);
  EXPECT_EQ(collected["missing"], json::array({locked.string()}));
  // The locked file still lies outside the project folder, so the project depends on it and is not
  // portable.
  EXPECT_EQ(collected["portable"], false);
  EXPECT_EQ(engine->project().assets.at("a1").path, (folder / "audio" / "good.wav").string());
  EXPECT_EQ(engine->project().assets.at("a2").path, locked.string());
}

TEST_F(LibraryCmds, RestoreAnAutosave) {
  ok("project_new", {{"name", "Song"}, {"save", true}});
  const fs::path folder = lib() / "Song";
  // Absent, empty or not text, "backup" means the latest autosave.
  for (const json& args : {json::object(), json{{"backup", ""}}, json{{"backup", 5}}})
    EXPECT_EQ(refused("project_restore", args), "there are no autosaves for this project") << args.dump();
  make_unsaved_change();
  // This autosave holds the track "Unsaved" but not "Later", which is added and saved afterwards.
  // That difference tells the two states apart in the checks below.
  json first = ok("project_autosave");
  ok("track_add", {{"kind", "bus"}, {"name", "Later"}});
  ok("project_save");
  const std::string available = fs::path(first["file"].get<std::string>()).filename().string();
  // The error lists what can be restored by file name, the same form that the command accepts.
  EXPECT_EQ(refused("project_restore", {{"backup", "x"}}), "no autosave 'x'. Available: " + available);
  write_file(folder / "backups" / "autosave-broken.json", "{");
  EXPECT_EQ(refused("project_restore", {{"backup", (folder / "backups" / "autosave-broken.json").string()}})
                .rfind("that autosave cannot be read: ", 0),
            0u);
  const std::size_t depth = engine->undo_depth();
  json restored =
      ok("project_restore", {{"backup", fs::path(first["file"].get<std::string>()).filename().string()}});
  EXPECT_EQ(restored["unsaved_changes"], true);
  EXPECT_EQ(restored["path"], folder.string());
  EXPECT_EQ(engine->project().tracks.back().name, "Unsaved");
  // Restoring into the project that is already open is an ordinary edit: it adds one undo step,
  // and undoing it brings "Later" back.
  EXPECT_EQ(engine->undo_depth(), depth + 1);
  ok("undo");
  EXPECT_EQ(engine->project().tracks.back().name, "Later");

  // An autosave of a project that is not open opens that project, unsaved.
  ok("project_new");
  // Here the full path is needed to tell which project the autosave belongs to, since the open one
  // is new. One track is expected because the project started empty and held just "Unsaved" at
  // that time.
  json other = ok("project_restore", {{"backup", first["file"]}});
  EXPECT_EQ(engine->project().path, folder.string());
  EXPECT_EQ(ok("project_status")["unsaved_changes"], true);
  EXPECT_EQ(other["tracks"], 1);
}

// A relative path of a command lies in the library folder, whatever folder the program runs
// in: the same commands from two working folders write and read the same absolute files, and
// answers and the recent list name them absolute. ".." cannot lead out of the library folder.
TEST_F(LibraryCmds, RelativePathsLieInTheLibraryWhateverTheWorkingFolder) {
  struct Back {
    fs::path to = fs::current_path();
    // Runs on the way out even when an ASSERT ends the test early, so the process does not stay in
    // a scratch folder that is about to go.
    ~Back() { fs::current_path(to); }
  } back;
  const fs::path song = lib() / "songs" / "a";
  const fs::path copy = lib() / "songs" / "b";
  const fs::path outside = lib() / "z1";
  const fs::path tone = outside / "tone.wav";
  const fs::path mix = outside / "mix.wav";
  {
    // Half a second of a quiet 440 Hz tone, 16-bit mono at 48 kHz.
    std::string samples;
    for (int i = 0; i < 24000; ++i) {
      const auto v = static_cast<std::int16_t>(3000 * std::sin(2 * 3.14159265358979 * 440 * i / 48000.0));
      // WAV data is little-endian, so the low byte is written first. The same order is used by u32
      // and u16, whose casts keep the lowest eight bits of each shifted value.
      samples.push_back(static_cast<char>(v & 0xff));
      samples.push_back(static_cast<char>((v >> 8) & 0xff));
    }
    const auto u32 = [](std::uint32_t v) {
      return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    fs::create_directories(outside);
    // The sizes depend on each other: 24000 samples of 2 bytes are 48000 bytes of data, the RIFF
    // size is 36 + 48000 = 48036, and the byte rate is 48000 × 2 = 96000. A reader that checks the
    // header would turn down numbers that do not match.
    write_file(tone, "RIFF" + u32(36 + std::uint32_t(samples.size())) + "WAVEfmt " + u32(16) + u16(1) +
                         u16(1) + u32(48000) + u32(96000) + u16(2) + u16(16) + "data" +
                         u32(std::uint32_t(samples.size())) + samples);
  }
  std::size_t assets = 0;
  for (const fs::path& cwd : {scratch.root() / "cwd" / "one", scratch.root() / "cwd" / "two" / "deeper"}) {
    SCOPED_TRACE(cwd.string());
    fs::create_directories(cwd);
    fs::current_path(cwd);
    // Saving a copy refuses a folder that already holds a project, so the first round's copy has
    // to go before the second round.
    fs::remove_all(copy);
    EXPECT_EQ(ok("project_save", {{"path", "songs/a/"}})["path"], song.string());
    EXPECT_EQ(ok("library_get")["recent"][0]["path"], song.string());
    // The folder "x" does not exist, so the ".." must be resolved in the text of the path and not
    // by walking the disk.
    EXPECT_EQ(ok("project_save_as", {{"path", "./songs/x/../b"}, {"as_copy", true}})["path"], copy.string());
    ok("clip_import", {{"path", "songs/../z1/tone.wav"}});
    const model::Project open = engine->project();
    ASSERT_FALSE(open.assets.empty());
    // The second working folder's import finds the first one's file: the same asset.
    if (assets == 0) assets = open.assets.size();
    EXPECT_EQ(open.assets.size(), assets);
    EXPECT_EQ(open.assets.begin()->second.path, tone.string());
    EXPECT_EQ(ok("export_mix", {{"path", "songs/../z1/mix.wav"}, {"start", 0}, {"end", 0.5}})["path"],
              mix.string());
    // Importing, exporting and saving share the rule, so the same path is tried with each of them.
    for (const char* name : {"clip_import", "export_mix", "project_save"})
      EXPECT_NE(refused(name, {{"path", "../z1/mix.wav"}}).find("leads out of the library folder"),
                std::string::npos)
          << name;
    EXPECT_TRUE(fs::is_regular_file(song / "project.json"));
    EXPECT_TRUE(fs::is_regular_file(copy / "project.json"));
    EXPECT_TRUE(fs::is_regular_file(mix));
    // Had a relative path been taken from the working folder at some point, its file or folder
    // would turn up here.
    EXPECT_TRUE(fs::is_empty(cwd)) << "nothing is written in the working folder";
  }
}

}  // namespace
