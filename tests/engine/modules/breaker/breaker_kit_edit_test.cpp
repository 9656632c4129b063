/*
 * Checks two edits of kit.json, write_level_db and write_top_key, by comparing the file byte for
 * byte before and after. Both must change a single top-level member and keep the remaining text,
 * including its spacing. Each table entry gets its own scratch folder, and a failed edit must
 * leave the file as it was.
 */
#include "engine/modules/breaker/breaker_kit_edit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace {

namespace cal = dsp::breaker::calibrate;
using nlohmann::ordered_json;

// Binary mode keeps line ends as they are on disk, so the comparisons see the exact bytes. A file
// that can't be opened reads as an empty string.
std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
  const char* what;
  std::string before;
  std::string after;  // empty: the edit fails with `error` and the file stays
  std::string error;
};

TEST(KitEdit, LevelDbChangesOnlyItsOwnNumber) {
  // The value passed below is -4.52 and is written as -4.5. A missing number goes in front of the
  // first member, with that member's whitespace and a comma after it; in {} no member follows that
  // comma, so the result would not parse.
  const std::vector<Case> cases = {
      {"an integer becomes one decimal", "{\n  \"id\": \"k\",\n  \"level_db\": -6,\n  \"pads\": []\n}",
       "{\n  \"id\": \"k\",\n  \"level_db\": -4.5,\n  \"pads\": []\n}", ""},
      {"nested and quoted ones are left",
       "{\"about\": \"\\\"level_db\\\": 3\", \"mixes\": [{\"bus\": {\"level_db\": 1}}], \"level_db\":2e0}",
       "{\"about\": \"\\\"level_db\\\": 3\", \"mixes\": [{\"bus\": {\"level_db\": 1}}], \"level_db\":-4.5}",
       ""},
      {"a missing one comes first", "{\n\t\"id\": \"k\"\n}", "{\n\t\"level_db\": -4.5,\n\t\"id\": \"k\"\n}",
       ""},
      {"an empty object cannot take it", "{}", "", "edit broke kit.json: "},
      {"not JSON", "{\"id\": ", "",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line "
       "1 column 7"},
  };
  for (const Case& c : cases) {
    test_support::TempDir dir("kit-edit");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // edit reads it.
    std::ofstream(dir / "kit.json", std::ios::binary) << c.before;
    const util::Status r = cal::write_level_db(dir.path(), -4.52);
    if (c.after.empty()) {
      ASSERT_FALSE(r) << c.what;
      // An expected error ending in ": " is just the beginning of the message, because further
      // detail follows it; other errors must match in full.
      if (c.error.ends_with(": "))
        EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.what << ": " << r.error();
      else
        EXPECT_EQ(r.error(), c.error) << c.what;
      EXPECT_EQ(read(dir / "kit.json"), c.before) << c.what;
    } else {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_EQ(read(dir / "kit.json"), c.after) << c.what;
    }
  }
  // A leftover of an interrupted write is replaced, and the rename leaves nothing beside the file.
  test_support::TempDir dir("kit-edit");
  std::ofstream(dir / "kit.json") << "{\"level_db\": 1}";
  std::ofstream(dir / ".kit.json.tmp") << "{\"level_db\": 99, \"stale\": true}";
  // -2.96 rounds to -3.0, and the zero stays, so a whole number still shows one decimal.
  ASSERT_TRUE(cal::write_level_db(dir.path(), -2.96));
  EXPECT_EQ(read(dir / "kit.json"), "{\"level_db\": -3.0}");
  EXPECT_FALSE(std::filesystem::exists(dir / ".kit.json.tmp"));
}

TEST(KitEdit, TopKeyReplacesOrAppendsOneMember) {
  // ordered_json keeps "name" before "bus"; plain json would sort them and the expected text would
  // not match.
  const ordered_json mixes = ordered_json::array({{{"name", "A"}, {"bus", {{"level_db", -2.5}}}}});
  // The value is indented by two spaces per level, and its lines after the first sit two spaces
  // deeper because it is a member of the top object.
  const std::string value =
      "[\n    {\n      \"name\": \"A\",\n      \"bus\": {\n        \"level_db\": -2.5\n      }\n    }\n  ]";
  // Unlike level_db, an absent key goes after the last member, which gains a comma, and the
  // newline behind the closing brace stays. An array at the top has no members to edit and is
  // refused.
  const std::vector<Case> cases = {
      {"a many-line value is replaced, its comma kept",
       "{\n  \"mixes\": [\n    {\"name\": \"old\"},\n    {\"name\": \"older\"}\n  ],\n  \"id\": \"k\"\n}",
       "{\n  \"mixes\": " + value + ",\n  \"id\": \"k\"\n}", ""},
      {"the last member", "{\n  \"id\": \"k\",\n  \"mixes\": []\n}",
       "{\n  \"id\": \"k\",\n  \"mixes\": " + value + "\n}", ""},
      {"an absent key is appended", "{\n  \"id\": \"k\"\n}\n",
       "{\n  \"id\": \"k\",\n  \"mixes\": " + value + "\n}\n", ""},
      {"no object", "[]", "", "bad kit.json"},
  };
  for (const Case& c : cases) {
    test_support::TempDir dir("kit-edit");
    std::ofstream(dir / "kit.json", std::ios::binary) << c.before;
    const util::Status r = cal::write_top_key(dir.path(), "mixes", mixes);
    if (c.after.empty()) {
      // ASSERT ends the test here, since r.error() below makes sense only when the edit failed.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
      EXPECT_EQ(read(dir / "kit.json"), c.before) << c.what;
    } else {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_EQ(read(dir / "kit.json"), c.after) << c.what;
    }
  }
}

}  // namespace
