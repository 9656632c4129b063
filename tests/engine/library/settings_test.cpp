/*
 * Tests the settings file at two levels: turning text into a Settings record and back, and the
 * store that ties such a record to a host and a file. Reading is strict about the program's own
 * keys, while keys it does not know are carried along in "extra" and written out again. The store
 * tests change settings through change_settings and then read the file directly, so memory and
 * disk are checked separately.
 */
#include "engine/library/settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/library/paths.h"
#include "engine/library/settings_store.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using platform_test::read_file;
using platform_test::write_file;

namespace {

TEST(SettingsRead, EmptyObjectIsTheDefaults) {
  // The default library folder comes from the surroundings the scratch object sets up, so it must
  // exist before anything is read.
  library_test::Scratch scratch;
  auto read = library::read_settings(" {}\n");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, library::Settings::defaults());
  EXPECT_EQ(read->library_folders, std::vector<std::string>{(scratch.library_dir()).string()});
  EXPECT_TRUE(read->autosave);
  EXPECT_EQ(read->autosave_minutes, 3.0);
  EXPECT_EQ(read->autosave_keep, 10u);
}

TEST(SettingsRead, ValuesAndForeignKeys) {
  // Recent entries are accepted as objects or as arrays in the order path, name, opened, and the
  // unknown member "x" is dropped. The foreign key "zeta" occurs twice and the later value stays,
  // which leaves two foreign keys in all.
  auto read = library::read_settings(R"({"autosave_minutes": 5, "zeta": [1, {"b": 2, "a": 1}],
      "analytics": {"consent": true}, "zeta": "later", "recent": [{"path": "/p", "name": "P", "opened": 7, "x": 1},
      ["/q", "Q", 8]], "autosave_keep": 0, "library_folders": ["~/Songs"]})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->autosave_minutes, 5.0);
  EXPECT_EQ(read->autosave_keep, 0u);  // kept as read: the writer of autosaves clamps
  EXPECT_EQ(read->library_folders, std::vector<std::string>{"~/Songs"});
  EXPECT_EQ(read->recent, (std::vector<library::Recent>{{"/p", "P", 7}, {"/q", "Q", 8}}));
  ASSERT_EQ(read->extra.size(), 2u);
  EXPECT_EQ(read->extra.at("zeta"), "later");
  EXPECT_EQ(read->extra.at("analytics"), (nlohmann::ordered_json{{"consent", true}}));
}

TEST(SettingsRead, UpdateAndTalkRecordsWithADoubledKeyReadAsNull) {
  // A key repeated directly inside "updates" or "talk" turns the whole record into null, even when
  // the repeats are not adjacent, as with "mic". The check concerns the record that is finally
  // kept: a doubled "talk" followed by a proper one yields the proper one.
  const struct {
    const char* text;
    const char* record;
    nlohmann::ordered_json value;
  } cases[] = {
      {R"({"updates": {"auto": false, "skip": "1.0", "auto": true}})", "updates", nullptr},
      {R"({"updates": {"auto": false, "skip": "1.0"}})", "updates", {{"auto", false}, {"skip", "1.0"}}},
      // A doubled key deeper down or in another member is the parser's: the later one stays.
      {R"({"updates": {"auto": false, "x": {"a": 1, "a": 2}}})",
       "updates",
       {{"auto", false}, {"x", {{"a", 2}}}}},
      {R"({"updates": {"auto": true, "auto": false}, "talk": {"key": "F5"}})", "talk", {{"key", "F5"}}},
      // The later of two "updates" members is the one read.
      {R"({"updates": {"auto": true}, "updates": {"auto": false}})", "updates", {{"auto", false}}},
      {R"({"talk": {"key": "a", "key": "b"}})", "talk", nullptr},
      {R"({"talk": {"mic": "USB", "channel": 2, "mic": "Desk"}, "updates": {"auto": true}})", "talk",
       nullptr},
      {R"({"talk": {"key": "a", "key": "b"}, "talk": {"key": "c"}})", "talk", {{"key", "c"}}},
  };
  for (const auto& c : cases) {
    auto read = library::read_settings(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(read->extra.at(c.record), c.value) << c.text;
  }
}

TEST(SettingsRead, RefusedDocuments) {
  // Nothing may precede or follow the single object except JSON white space, which excludes a byte
  // order mark and a form feed. The program's own keys must have the right type and may not be
  // null, negative where a count is expected, or repeated. Repeating a foreign key, by contrast,
  // is accepted.
  const char* refused[] = {
      "",
      "[]",
      "{} {}",
      "\xEF\xBB\xBF{}",
      "{}\f",
      R"({"autosave": null})",
      R"({"autosave": 1})",
      R"({"recent": [{"path": "/p", "name": "P"}]})",
      R"({"recent": [["/p", "P"]]})",
      R"({"recent": [{"path": "/p", "name": "P", "opened": 7, "path": "/q"}]})",
      R"({"autosave_keep": 2.5})",
      R"({"autosave_keep": -1})",
      R"({"autosave_minutes": "3"})",
      R"({"library_folders": ["/a", 2]})",
      R"({"reopen_last": true, "reopen_last": false})",
  };
  for (const char* text : refused) EXPECT_FALSE(library::read_settings(text)) << text;
}

TEST(SettingsWrite, OwnKeysFirstThenForeignKeysSortedEachInItsOwnOrder) {
  library::Settings s;
  s.library_folders = {"/music"};
  s.recent = {{"/p", "P", 7}};
  s.autosave_minutes = 5;
  // Inserted before "analytics" but written after it, since foreign keys are sorted by name.
  // Inside the record "z" stays ahead of "a", because ordered_json keeps the order of insertion.
  s.extra["updates"] = nlohmann::ordered_json{{"z", 1}, {"a", 2}};
  s.extra["analytics"] = true;
  // The exact text is compared, including 5.0 for the minutes: they are a floating point value and
  // are written as one even when whole.
  const char* expected = R"({
  "library_folders": [
    "/music"
  ],
  "recent": [
    {
      "path": "/p",
      "name": "P",
      "opened": 7
    }
  ],
  "reopen_last": false,
  "autosave": true,
  "autosave_minutes": 5.0,
  "autosave_keep": 10,
  "analytics": true,
  "updates": {
    "z": 1,
    "a": 2
  }
})";
  std::string text = library::write_settings(s);
  EXPECT_EQ(text, expected);
  auto again = library::read_settings(text);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, s);
}

TEST(SettingsStore, ChangeKeepsForeignKeysOfTheFile) {
  library_test::Scratch scratch;
  fs::path file = scratch.settings_dir() / "settings.json";
  // The foreign keys come first in this file, so the order found after the change shows that the
  // file was written anew and not patched in place.
  write_file((fs::create_directories(scratch.settings_dir()), file),
             R"({"updates": {"channel": "beta"}, "analytics": {"consent": false}, "autosave_keep": 4})");
  library_test::FakeHost host;
  library::use_settings_file(host, file);
  EXPECT_EQ(library::settings(host).autosave_keep, 4u);
  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) { s.autosave_keep = 20; }));
  auto back = library::read_settings(read_file(file));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->autosave_keep, 20u);
  EXPECT_EQ(back->extra.at("updates"), (nlohmann::ordered_json{{"channel", "beta"}}));
  EXPECT_EQ(back->extra.at("analytics"), (nlohmann::ordered_json{{"consent", false}}));
  // Compares positions in the text: a program key has to appear before a foreign one.
  EXPECT_LT(read_file(file).find("\"autosave_keep\""), read_file(file).find("\"analytics\""));
}

TEST(SettingsStore, UnusableFileIsKeptAsideBeforeTheFirstWrite) {
  library_test::Scratch scratch;
  fs::create_directories(scratch.settings_dir());
  fs::path file = scratch.settings_dir() / "settings.json";
  // The null for "autosave" makes the whole document unusable, although the rest of it is well
  // formed and holds a foreign record worth keeping.
  const std::string broken = R"({"autosave": null, "updates": {"channel": "beta"}})";
  write_file(file, broken);
  library_test::FakeHost host;
  library::use_settings_file(host, file);
  // An unusable file gives complete defaults, not a mixture of defaults and the parts that could
  // be read.
  EXPECT_EQ(library::settings(host), library::Settings::defaults());
  EXPECT_EQ(read_file(file), broken);  // reading writes nothing

  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) { s.reopen_last = true; }));
  EXPECT_TRUE(library::read_settings(read_file(file))->reopen_last);
  // The old text is kept byte for byte under another name, as the write has just replaced the only
  // other copy.
  EXPECT_EQ(read_file(scratch.settings_dir() / "settings.unreadable.json"), broken);

  // Later writes replace the file in use and leave the kept text alone.
  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) { s.reopen_last = false; }));
  EXPECT_EQ(read_file(scratch.settings_dir() / "settings.unreadable.json"), broken);
  // By now settings.json is readable again, so the second write has nothing to put aside and makes
  // no numbered second copy.
  EXPECT_FALSE(fs::exists(scratch.settings_dir() / "settings.unreadable 2.json"));
}

TEST(SettingsStore, ARecordWithoutAJsonFormIsRefusedAndKeptInMemory) {
  library_test::Scratch scratch;
  library_test::FakeHost host;
  library::use_default_settings(host);
  // Puts a good file on disk first, so that the refused change has something it could damage.
  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) { s.autosave_keep = 7; }));
  const fs::path file = scratch.settings_dir() / "settings.json";
  const std::string before = read_file(file);
  // The path holds a byte that is not UTF-8, which the JSON writer rejects with an exception.
  // change_settings turns that into a failed status, so callers need not catch anything.
  const util::Status saved = library::change_settings(host, [](library::Settings& s) {
    s.recent.push_back({"/music/\xff song", "song", 5});
  });
  ASSERT_FALSE(saved);
  // The answer is the JSON writer's own message about the record.
  std::string writer_message;
  try {
    (void)library::write_settings(library::settings(host));
  } catch (const nlohmann::json::exception& e) {
    writer_message = e.what();
  }
  // Makes sure the writer really threw; otherwise the comparison below could pass with two empty
  // messages.
  ASSERT_FALSE(writer_message.empty());
  EXPECT_EQ(saved.error(), writer_message);
  // The file keeps its earlier contents, so the text must be produced before the file is touched.
  // The recent entry nevertheless stays in memory.
  EXPECT_EQ(read_file(file), before);
  ASSERT_EQ(library::settings(host).recent.size(), 1u);
}

TEST(SettingsStore, DefaultFolderWithMalformedBytesIsWrittenAsText) {
  library_test::Scratch scratch;
  platform_test::EnvGuard env;
  // Set before the defaults are asked for, because the library folder is taken from this variable.
  env.set("TEMBRIX_LIBRARY_DIR", (scratch.root() / "Musik \xff").c_str());
  // The bad byte is replaced by U+FFFD, the bytes EF BF BD, already when the defaults are made.
  // Without that, every write of untouched defaults would fail as in the test above.
  EXPECT_EQ(library::Settings::defaults().library_folders,
            std::vector<std::string>{(scratch.root() / "Musik \xef\xbf\xbd").string()});
  library_test::FakeHost host;
  library::use_default_settings(host);
  EXPECT_TRUE(library::change_settings(host, [](library::Settings& s) { s.autosave_keep = 7; }));
}

TEST(SettingsStore, MissingFileGivesDefaultsAndNoFolderMeansNoWrite) {
  library_test::Scratch scratch;
  library_test::FakeHost host;
  EXPECT_EQ(library::settings_folder(host), std::nullopt);
  // With no settings folder the change succeeds and lives in memory alone; the lack of a file is
  // not reported as an error.
  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) { s.autosave = false; }));
  EXPECT_FALSE(library::settings(host).autosave);

  library::use_default_settings(host);
  EXPECT_EQ(library::settings_folder(host), scratch.settings_dir());
  // Attaching the host to a file that does not exist yet starts from the defaults, so the change
  // made in memory before is gone.
  EXPECT_EQ(library::settings(host), library::Settings::defaults());
  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) { s.autosave = false; }));
  EXPECT_FALSE(library::read_settings(read_file(scratch.settings_dir() / "settings.json"))->autosave);
}

}  // namespace
