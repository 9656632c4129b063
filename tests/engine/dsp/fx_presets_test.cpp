/*
 * Exercises the user preset store against real files in a temporary folder, checking both what the
 * calls return and what is left on disk. The fixture points the settings variable at that folder
 * before a test body runs, so saving, listing, finding, renaming and removing all resolve their
 * paths beneath it. Tests either save through the store or write raw JSON by hand when they need
 * files the store would not produce. Listing is more than a read: the last two tests rely on it to
 * carry presets and favourites over from a former type name.
 */
#include "engine/dsp/fx_presets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own settings folder through the environment.
class Presets : public testing::Test {
 protected:
  // The variable is process-wide, so a path asked for before this call would not lie under the
  // test's folder.
  void SetUp() override { setenv("TEMBRIX_SETTINGS_DIR", root.c_str(), 1); }
  void TearDown() override { unsetenv("TEMBRIX_SETTINGS_DIR"); }

  static fx_presets::UserPreset preset(std::string type, std::string name) {
    fx_presets::UserPreset p;
    p.type = std::move(type);
    p.name = std::move(name);
    p.params = {{"cutoff", 1200}, {"level_db", -6}};
    return p;
  }

  // Creates missing parent folders first, so a test can also use it to turn a path into a folder
  // by writing a file inside it.
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Keeps the order of the input, so comparing the result checks sorting as well as content.
  static std::vector<std::string> names(const std::vector<fx_presets::UserPreset>& presets) {
    std::vector<std::string> out;
    for (const auto& p : presets) out.push_back(p.type + "/" + p.name);
    return out;
  }

  fs::path presets_dir() const { return root / "presets"; }

  // Must stay declared before root: members are initialised in declaration order and root takes
  // its value from this one.
  test_support::TempDir tmp_{"tembrix-presets"};
  fs::path root = tmp_.path();
};

// One underscore replaces one character, not one byte: the snowman takes three bytes in UTF-8 but
// leaves a single "_". Trimming covers Unicode spaces such as U+00A0 and U+3000, while a control
// character at the end is replaced rather than trimmed. A name with nothing left becomes "preset".
TEST(PresetNames, SafeNames) {
  struct Case {
    const char* name;
    const char* safe;
  };
  const Case cases[] = {
      {"Warm Pad / 2", "Warm Pad _ 2"},
      {"  ", "preset"},
      {"", "preset"},
      {"a/b", "a_b"},
      {"\t Lead &'+-. 7 \n", "Lead &'+-. 7"},
      {"..", ".."},
      {"Caf\u00e9 \u4e2d\u6587", "Caf\u00e9 \u4e2d\u6587"},
      {"snow\u2603man:*?", "snow_man___"},
      {"\u00bd Time \u00b2 \u2460", "\u00bd Time \u00b2 \u2460"},
      {"\u00a0nbsp\u3000", "nbsp"},
      {"a\\b\"c\x01", "a_b_c_"},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_presets::safe_name(c.name), c.safe) << c.name;
}

TEST_F(Presets, FolderAndFileFollowTheSettingsFolder) {
  EXPECT_EQ(fx_presets::settings_dir(), root);
  EXPECT_EQ(fx_presets::dir("tide"), presets_dir() / "tide");
  EXPECT_EQ(fx_presets::file_path("tide", "Warm Pad / 2"), presets_dir() / "tide" / "Warm Pad _ 2.json");
  // Working out a path must not create the folder; only saving does.
  EXPECT_FALSE(fs::exists(presets_dir() / "tide"));
}

TEST_F(Presets, SavedFileIsPrettyJsonInKeyOrder) {
  fx_presets::UserPreset p = preset("tide", "Warm Pad");
  p.tags = {"pad", "warm"};
  // The state is opaque text that happens to look like JSON, so the file must hold it as an
  // escaped string and not as a nested object.
  p.state = "{\"x\":1}";
  const auto path = fx_presets::save(p);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, presets_dir() / "tide" / "Warm Pad.json");
  // Compared byte for byte: two-space indent, empty category and about still written, whole
  // numbers with ".0", and no newline at the end.
  EXPECT_EQ(read(*path),
            "{\n  \"name\": \"Warm Pad\",\n  \"type\": \"tide\",\n  \"category\": \"\",\n  \"about\": \"\",\n"
            "  \"tags\": [\n    \"pad\",\n    \"warm\"\n  ],\n  \"params\": {\n    \"cutoff\": 1200.0,\n"
            "    \"level_db\": -6.0\n  },\n  \"state\": \"{\\\"x\\\":1}\"\n}");
  EXPECT_FALSE(fs::exists(presets_dir() / "tide" / "Warm Pad.json.tmp"));

  const auto back = fx_presets::read_json_file(*path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tags, p.tags);
  EXPECT_EQ(back->params, p.params);
  EXPECT_EQ(back->state, p.state);
}

TEST_F(Presets, SavingReplacesTheSameNameInAnyLetterCase) {
  ASSERT_TRUE(fx_presets::save(preset("tide", "Warm Pad")).ok());
  ASSERT_TRUE(fx_presets::save(preset("tide", "warm pad")).ok());
  // Holds only on a file system that tells letter case apart; elsewhere the old spelling would
  // still find the new file.
  EXPECT_FALSE(fs::exists(presets_dir() / "tide" / "Warm Pad.json"));
  EXPECT_TRUE(fs::exists(presets_dir() / "tide" / "warm pad.json"));
  EXPECT_EQ(names(fx_presets::list("tide")), std::vector<std::string>{"tide/warm pad"});

  const auto slash = fx_presets::save(preset("tide", "a/b"));
  ASSERT_TRUE(slash.ok());
  EXPECT_EQ(slash->filename(), "a_b.json");
  // Saving refuses a blank name even though safe_name would turn it into "preset"; the fallback
  // never becomes a file here.
  EXPECT_EQ(fx_presets::save(preset("tide", "  ")).error(), "the preset needs a name");
}

TEST_F(Presets, SaveReportsAFolderItCannotCreate) {
  write(presets_dir() / "tide", "a file where the folder should be");
  const auto saved = fx_presets::save(preset("tide", "Pad"));
  ASSERT_FALSE(saved.ok());
  // Finding the text at position 0 is a starts-with test; the rest of the message comes from the
  // system and is left open.
  EXPECT_EQ(saved.error().rfind("could not create " + (presets_dir() / "tide").string() + ": ", 0), 0u)
      << saved.error();
}

// Both write failures name the file and the system's error with its number; a folder in the
// way of the temporary file or of the target is what a locked-down folder looks like.
TEST_F(Presets, SaveReportsAFileItCannotWrite) {
  const fs::path tide = presets_dir() / "tide";
  struct Case {
    fs::path blocked;  // a folder made at this name, with a file in it
    std::string expected;
  };
  // Numbers 17 and 21 are Linux's EEXIST and EISDIR. The first fits a temporary file opened for
  // exclusive creation, since a plain open for writing on a folder would give EISDIR. The second
  // comes from putting the finished file over a folder.
  const Case cases[] = {
      {tide / "Pad.json.tmp",
       "could not write " + (tide / "Pad.json.tmp").string() + ": File exists (os error 17)"},
      {tide / "Pad.json",
       "could not write " + (tide / "Pad.json").string() + ": Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked.string());
    write(c.blocked / "inside", "x");
    const auto saved = fx_presets::save(preset("tide", "Pad"));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), c.expected);
    // A target that cannot be put in place leaves no temporary file behind.
    if (c.blocked == tide / "Pad.json") {
      EXPECT_FALSE(fs::exists(tide / "Pad.json.tmp"));
    }
    // Without this the folder at the temporary name would also stop the second case, which would
    // then report the wrong path.
    fs::remove_all(c.blocked);
  }
}

// Unknown keys, any key order and trailing white space are accepted. Left out are "caps.JSON" (the
// extension must match in case), ".json" (nothing before the dot), params that are missing or not
// an object, a repeated top-level key, text after the object, a tag that is not a string, and a
// folder with a matching name. One bad file does not stop the others from being listed.
TEST_F(Presets, ListingReadsOnlyPresetRecords) {
  const fs::path tide = presets_dir() / "tide";
  write(tide / "full.json",
        R"({"name": "Full", "type": "tide", "params": {"a": 1}, "extra": [1, {"b": 2}]})");
  write(tide / "bare.json", R"({"params": {}, "type": "tide", "name": "bare"}  )");
  write(tide / "caps.JSON", R"({"name": "Caps", "type": "tide", "params": {}})");
  write(tide / "half.json.tmp", R"({"name": "Tmp", "type": "tide", "params": {}})");
  write(tide / ".json", R"({"name": "Dot", "type": "tide", "params": {}})");
  write(tide / "array.json", R"({"name": "Array", "type": "tide", "params": [1]})");
  write(tide / "noparams.json", R"({"name": "None", "type": "tide"})");
  write(tide / "twice.json", R"({"name": "Twice", "name": "Again", "type": "tide", "params": {}})");
  write(tide / "nested-twice.json", R"({"name": "Nested", "type": "tide", "params": {"a": 1, "a": 2}})");
  write(tide / "trailing.json", R"({"name": "Trailing", "type": "tide", "params": {}} {})");
  write(tide / "badtag.json", R"({"name": "Tag", "type": "tide", "params": {}, "tags": [1]})");
  write(tide / "garbage.json", "not json");
  fs::create_directories(tide / "folder.json");

  const auto listed = fx_presets::list("tide");
  // Plain byte order would put "Full" before "bare"; lowered names give bare, full, nested.
  EXPECT_EQ(names(listed), (std::vector<std::string>{"tide/bare", "tide/Full", "tide/Nested"}));
  const auto& bare = listed[0];
  EXPECT_EQ(bare.category, "");
  EXPECT_EQ(bare.about, "");
  EXPECT_TRUE(bare.tags.empty());
  EXPECT_FALSE(bare.state);
  // A key repeated inside params is tolerated, unlike one at the top level, and the last value
  // wins.
  EXPECT_EQ(listed[2].params.at("a"), 2);
}

TEST_F(Presets, ListingEveryTypeSortsByTypeThenLoweredName) {
  ASSERT_TRUE(fx_presets::save(preset("videz", "b")).ok());
  ASSERT_TRUE(fx_presets::save(preset("tide", "Zed")).ok());
  ASSERT_TRUE(fx_presets::save(preset("tide", "alpha")).ok());
  ASSERT_TRUE(fx_presets::save(preset("videz", "A")).ok());
  // A file in one type's folder that names another type is listed with its own type.
  write(presets_dir() / "tide" / "odd.json", R"({"name": "Odd", "type": "amp", "params": {}})");
  EXPECT_EQ(names(fx_presets::list(std::nullopt)),
            (std::vector<std::string>{"amp/Odd", "tide/alpha", "tide/Zed", "videz/A", "videz/b"}));
  // A type without a folder gives an empty list, not an error.
  EXPECT_EQ(names(fx_presets::list("nosuch")), std::vector<std::string>{});
}

TEST_F(Presets, FindTrimsAndIgnoresLetterCase) {
  ASSERT_TRUE(fx_presets::save(preset("tide", "Warm Pad")).ok());
  const auto found = fx_presets::find("tide", "  WARM pad ");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Warm Pad");
  EXPECT_FALSE(fx_presets::find("videz", "Warm Pad"));
  // The whole name has to match; a leading part is not enough.
  EXPECT_FALSE(fx_presets::find("tide", "Warm"));
}

TEST_F(Presets, Rename) {
  ASSERT_TRUE(fx_presets::save(preset("tide", "Warm Pad")).ok());
  ASSERT_TRUE(fx_presets::save(preset("tide", "Cold")).ok());

  // A change of letter case alone must not count as a clash with the preset being renamed.
  ASSERT_TRUE(fx_presets::rename("tide", "Warm Pad", "warm pad").ok());
  EXPECT_EQ(names(fx_presets::list("tide")), (std::vector<std::string>{"tide/Cold", "tide/warm pad"}));

  // The clash is found ignoring case, but the message quotes the name as the caller typed it.
  EXPECT_EQ(fx_presets::rename("tide", "warm pad", "COLD").error(),
            "there is already a user preset called 'COLD'");
  EXPECT_EQ(fx_presets::rename("tide", "nosuch", "x").error(), "no user preset 'nosuch' for tide");
  EXPECT_EQ(fx_presets::rename("tide", "Cold", " \t").error(), "the new name is empty");
  // The three refused renames must have left both presets as they were.
  EXPECT_EQ(names(fx_presets::list("tide")), (std::vector<std::string>{"tide/Cold", "tide/warm pad"}));

  // The record keeps the trimmed name with its slash; only the file name is made from the replaced
  // form.
  ASSERT_TRUE(fx_presets::rename("tide", "warm pad", "  Hot / Pad ").ok());
  EXPECT_EQ(names(fx_presets::list("tide")), (std::vector<std::string>{"tide/Cold", "tide/Hot / Pad"}));
  EXPECT_TRUE(fs::exists(presets_dir() / "tide" / "Hot _ Pad.json"));
  EXPECT_FALSE(fs::exists(presets_dir() / "tide" / "warm pad.json"));
}

TEST_F(Presets, DeleteMovesTheFileToTheTrash) {
  ASSERT_TRUE(fx_presets::save(preset("tide", "Warm Pad")).ok());
  ASSERT_TRUE(fx_presets::remove("tide", "warm PAD").ok());
  EXPECT_TRUE(fx_presets::list("tide").empty());
  // The trashed file keeps the stored spelling, not the "warm PAD" it was asked for by, and lands
  // directly in the trash without a folder for its type.
  EXPECT_TRUE(fs::exists(root / "trash" / "Warm Pad.json"));

  ASSERT_TRUE(fx_presets::save(preset("tide", "Warm Pad")).ok());
  ASSERT_TRUE(fx_presets::remove("tide", "Warm Pad").ok());
  // The number follows the whole name, as for everything the trash folder takes.
  EXPECT_TRUE(fs::exists(root / "trash" / "Warm Pad.json 2"));

  EXPECT_EQ(fx_presets::remove("tide", "Warm Pad").error(), "no user preset 'Warm Pad' for tide");
}

// Also when the system Trash would take the file (no settings folder given by the environment).
TEST_F(Presets, DeleteOfAFileRenamedByHandFails) {
  for (const bool system_trash : {false, true}) {
    SCOPED_TRACE(system_trash ? "system trash" : "settings trash");
    if (system_trash) {
      unsetenv("TEMBRIX_SETTINGS_DIR");
      unsetenv("TEMBRIX_TRASH_DIR");
      // Both folders are redirected under root so that neither settings nor trash can reach the
      // real user's home.
      setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    // Asked for inside the loop because the settings folder differs between the two passes.
    const fs::path dir = fx_presets::dir("tide");
    write(dir / "renamed.json", R"({"name": "Warm Pad", "type": "tide", "params": {}})");
    const util::Status status = fx_presets::remove("tide", "Warm Pad");
    EXPECT_EQ(status.error(), (dir / "Warm Pad.json").string() + " does not exist");
    EXPECT_TRUE(fs::exists(dir / "renamed.json"));
  }
  // TearDown clears only the settings variable, so these would otherwise leak into later tests.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
}

// Listing does the move. Bass changes folder and type; Kept already exists under the new type, so
// the old copy stays put and the newer one is listed.
TEST_F(Presets, FormerVidezPresetsMoveOnce) {
  write(presets_dir() / "derazir" / "Bass.json",
        R"({"name": "Bass", "type": "derazir", "params": {"osc2_octave": 3, "cutoff": 900}})");
  write(presets_dir() / "derazir" / "Kept.json", R"({"name": "Kept", "type": "derazir", "params": {}})");
  write(presets_dir() / "videz" / "Kept.json", R"({"name": "Kept", "type": "videz", "params": {"x": 1}})");

  const auto listed = fx_presets::list("videz");
  EXPECT_EQ(names(listed), (std::vector<std::string>{"videz/Bass", "videz/Kept"}));
  // Moving fills in missing octaves with 1 and keeps the given 3. The Kept preset that was already
  // in place gains no such keys.
  EXPECT_EQ(listed[0].params,
            (dsp::ParamMap{{"cutoff", 900}, {"osc1_octave", 1}, {"osc2_octave", 3}, {"osc3_octave", 1}}));
  EXPECT_FALSE(fs::exists(presets_dir() / "derazir" / "Bass.json"));
  EXPECT_TRUE(fs::exists(presets_dir() / "derazir" / "Kept.json"));
  EXPECT_EQ(listed[1].params, (dsp::ParamMap{{"x", 1}}));

  fs::remove(presets_dir() / "derazir" / "Kept.json");
  // Called for its side effect: with the leftover gone, the next listing removes the emptied old
  // folder.
  fx_presets::list("videz");
  EXPECT_FALSE(fs::exists(presets_dir() / "derazir"));
}

TEST_F(Presets, FormerFavouritesMergeOnce) {
  write(presets_dir() / "derazir-favourites.txt", "Videz Organ\r\nLead\n  \n");
  write(presets_dir() / "videz-favourites.txt", "Lead\n");
  fx_presets::list(std::nullopt);
  // Existing lines come first, "Lead" is not repeated, the blank line and carriage return are
  // dropped, and "Videz Organ" is carried over as "Hearth Organ".
  EXPECT_EQ(read(presets_dir() / "videz-favourites.txt"), "Lead\nHearth Organ\n");
  EXPECT_FALSE(fs::exists(presets_dir() / "derazir-favourites.txt"));
}

}  // namespace
