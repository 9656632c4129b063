/*
 * Pins the table of library commands, both as library::specs() returns it and as a newly built
 * engine serves it. One reference list of names is shared: the library's own list must equal it,
 * and the served table must hold the same names as one unbroken run. The other tests read fields
 * of the records, namely the read-only mark, the on_project value and the JSON schemas of the
 * properties.
 */
#include <gtest/gtest.h>

#include <algorithm>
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

// The order counts, because both uses compare element by element. The 24 names also fix the
// offsets 25 and 26 in the served-table test, so adding a command here means moving those too.
const std::vector<std::string> k_library_order = {
    "project_new",      "project_save",      "project_save_as", "project_load",     "project_status",
    "projects_list",    "project_duplicate", "project_rename",  "project_trash",    "project_locate",
    "project_forget",   "project_reveal",    "project_files",   "project_cleanup",  "project_collect",
    "project_autosave", "project_backups",   "project_restore", "recovery_dismiss", "library_get",
    "library_set",      "templates_list",    "template_save",   "template_trash"};

std::vector<std::string> names(const std::vector<CmdSpec>& list) {
  std::vector<std::string> out;
  for (const CmdSpec& s : list) out.emplace_back(s.name);
  return out;
}

TEST(LibrarySpecs, OwnListOrderAndReadOnlyMarks) {
  const auto list = library::specs();
  EXPECT_EQ(names(list), k_library_order);
  // Gathered as a set, so only membership is compared: a mark that is missing and a mark that is
  // extra both fail.
  std::set<std::string> read_only;
  for (const CmdSpec& s : list) {
    if (s.read_only) read_only.emplace(s.name);
  }
  EXPECT_EQ(read_only,
            (std::set<std::string>{"project_status", "projects_list", "project_reveal", "project_files",
                                   "project_backups", "library_get", "templates_list"}));
}

TEST(LibrarySpecs, ServedAsOneBlockAfterProjectGet) {
  const auto served = setup::new_engine(48000)->services().commands->specs();
  const auto served_names = names(served);
  // A fatal check, because the iterators and indexes below reach as far as 25 and would run past
  // the end of a shorter table.
  ASSERT_GT(served.size(), 26u);
  EXPECT_EQ(served_names.front(), "project_get");
  // Index 0 is project_get, so the 24 library names take 1 to 24. The end iterator at 25 is
  // exclusive and lands on project_set.
  EXPECT_EQ(std::vector<std::string>(served_names.begin() + 1, served_names.begin() + 25), k_library_order);
  EXPECT_EQ(served_names[25], "project_set");
  // The library's form is served, and no other entry shares a name with it.
  EXPECT_TRUE(served[1].schema["properties"].contains("template"));
  // Index 4 is project_load: the fourth library name, shifted by the project_get in front.
  EXPECT_EQ(served[4].schema["properties"]["path"]["description"],
            "Project folder, project.json, or a project name in the library");
  const std::set<std::string> own(k_library_order.begin(), k_library_order.end());
  // A second entry with a library name anywhere in the table would lift this count above 24.
  EXPECT_EQ(std::count_if(served_names.begin(), served_names.end(),
                          [&](const std::string& n) { return own.contains(n); }),
            static_cast<std::ptrdiff_t>(own.size()));
}

// The window starts afresh after exactly these three: no other record of the served table
// says it puts another project in the open one's place.
TEST(LibrarySpecs, OnlyNewLoadAndRestoreReplaceTheOpenProject) {
  const auto engine = setup::new_engine(48000);
  std::map<std::string, commands::OnProject> replacing;
  for (const commands::Command& c : engine->services().commands->commands()) {
    // Commands that keep the open project are left out, so a new command with any other value
    // shows up as an extra entry and fails the comparison.
    if (c.on_project != commands::OnProject::keeps) replacing.emplace(c.spec.name, c.on_project);
  }
  EXPECT_EQ(replacing,
            (std::map<std::string, commands::OnProject>{{"project_new", commands::OnProject::starts_new},
                                                        {"project_load", commands::OnProject::opens},
                                                        {"project_restore", commands::OnProject::opens}}));
}

TEST(LibrarySpecs, StructuredProperties) {
  const auto list = library::specs();
  // An unknown command gives a null value, which then differs from the expected JSON instead of
  // ending the test.
  auto prop = [&](std::string_view command, const char* key) {
    for (const CmdSpec& s : list) {
      if (s.name == command) return s.schema["properties"][key];
    }
    return Json();
  };
  // Both sides are parsed JSON, so key order is irrelevant but an additional key in the schema
  // fails.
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
