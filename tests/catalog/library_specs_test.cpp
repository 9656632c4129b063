/*
 * Checks the library's command list by itself and merged into other catalogues. The expected order
 * is written out once and serves both as the library's own list and as the block that with_specs
 * inserts. Merging is tried on the real core catalogue and then on small made-up lists that
 * isolate the placement rule. The last test pins parts of the JSON schemas that callers see.
 */
#include "engine/catalog/library_specs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"

namespace {

using commands::CmdSpec;
using Json = nlohmann::json;

// The order counts: the tests compare it element by element and address merged entries by their
// position in it.
const std::vector<std::string> k_library_order = {
    "project_new",      "project_save",      "project_save_as", "project_load",     "project_status",
    "projects_list",    "project_duplicate", "project_rename",  "project_trash",    "project_locate",
    "project_forget",   "project_reveal",    "project_files",   "project_cleanup",  "project_collect",
    "project_autosave", "project_backups",   "project_restore", "recovery_dismiss", "library_get",
    "library_set",      "templates_list",    "template_save",   "template_trash"};

// Copies the names into strings of their own, so the result can outlive the specs it was taken
// from.
std::vector<std::string> names(const std::vector<CmdSpec>& list) {
  std::vector<std::string> out;
  for (const CmdSpec& s : list) out.emplace_back(s.name);
  return out;
}

// The spec keeps a view of the name, so the text passed in has to outlive the entry.
CmdSpec entry(std::string_view name) {
  return commands::schema_object(name, "test", Json::object(), {}, false);
}

TEST(LibrarySpecs, OwnListOrderAndReadOnlyMarks) {
  const auto list = library::specs();
  EXPECT_EQ(names(list), k_library_order);
  // A set makes this check independent of order, which the comparison above already covers.
  std::set<std::string> read_only;
  for (const CmdSpec& s : list) {
    if (s.read_only) read_only.emplace(s.name);
  }
  EXPECT_EQ(read_only,
            (std::set<std::string>{"project_status", "projects_list", "project_reveal", "project_files",
                                   "project_backups", "library_get", "templates_list"}));
}

TEST(LibrarySpecs, ReplaceTheCoreProjectEntriesAfterProjectGet) {
  const auto core = commands::specs();
  const auto merged = library::with_specs(core);
  const auto merged_names = names(merged);
  // Three core names also exist in the library list (new, save and load), so those entries drop
  // out and the 24 library entries come in.
  ASSERT_EQ(merged.size(), core.size() - 3 + 24);
  EXPECT_EQ(merged_names.front(), "project_get");
  // Index 0 is project_get, 1 to 24 hold the library block, and 25 is the first core entry after
  // it.
  EXPECT_EQ(std::vector<std::string>(merged_names.begin() + 1, merged_names.begin() + 25), k_library_order);
  EXPECT_EQ(merged_names[25], "project_set");
  // The core entries keep their order after the block.
  auto core_names = names(core);
  // Builds the expected tail from the core list itself: without the three replaced names and
  // without project_get, which stays ahead of the block. New core commands therefore need no
  // change here.
  std::erase_if(core_names, [](const std::string& n) {
    return n == "project_new" || n == "project_save" || n == "project_load";
  });
  core_names.erase(core_names.begin());
  EXPECT_EQ(std::vector<std::string>(merged_names.begin() + 25, merged_names.end()), core_names);
  // The library's form wins.
  EXPECT_TRUE(merged[1].schema["properties"].contains("template"));
  // Index 4 is project_load, the fourth name of the block.
  EXPECT_EQ(merged[4].schema["properties"]["path"]["description"],
            "Project folder, project.json, or a project name in the library");
}

TEST(LibrarySpecs, MergeRule) {
  struct Case {
    const char* what;
    std::vector<std::string> given;
    std::vector<std::string> expected_before;  // entries expected before the library block
    std::vector<std::string> expected_after;
  };
  // The block goes where the first shared name stood, and later shared names just vanish: a,
  // project_save, b, project_save, c gives a, block, b, c. In the last row template_trash marks
  // the place although it ends the library's own order, so position in the given list decides.
  const std::vector<Case> cases = {
      {"empty catalogue", {}, {}, {}},
      {"no shared name: appended", {"a", "b"}, {"a", "b"}, {}},
      {"shared name twice: both go", {"a", "project_save", "b", "project_save", "c"}, {"a"}, {"b", "c"}},
      {"block where the first shared name stood",
       {"a", "b", "template_trash", "c", "project_new"},
       {"a", "b"},
       {"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CmdSpec> given;
    for (const std::string& n : c.given) given.push_back(entry(n));
    // Names are borrowed: keep the texts alive in `c` for the duration of the call.
    const auto merged = names(library::with_specs(std::move(given)));
    std::vector<std::string> expected = c.expected_before;
    expected.insert(expected.end(), k_library_order.begin(), k_library_order.end());
    expected.insert(expected.end(), c.expected_after.begin(), c.expected_after.end());
    EXPECT_EQ(merged, expected);
  }
}

TEST(LibrarySpecs, StructuredProperties) {
  const auto list = library::specs();
  // An unknown command yields a null JSON value, which fails the comparison. The key itself must
  // exist, because operator[] on a const JSON object does not insert a missing one.
  auto prop = [&](std::string_view command, const char* key) {
    for (const CmdSpec& s : list) {
      if (s.name == command) return s.schema["properties"][key];
    }
    return Json();
  };
  // Whole objects are compared here, so an extra or missing schema field fails as well as a
  // changed one.
  EXPECT_EQ(
      prop("project_new", "time_sig"),
      R"({"type":"array","items":{"type":"integer"},"minItems":2,"maxItems":2,"description":"e.g. [4,4]"})"_json);
  EXPECT_EQ(prop("projects_list", "sort")["enum"], R"(["recent","name","created","size"])"_json);
  EXPECT_EQ(
      prop("library_set", "folders"),
      R"({"type":"array","items":{"type":"string"},"description":"Replace the list of library folders"})"_json);
  EXPECT_EQ(prop("template_trash", "name"), R"({"type":"string","description":""})"_json);
  EXPECT_EQ(prop("project_new", "bpm")["description"], "Tempo, 20–400");
}

}  // namespace
