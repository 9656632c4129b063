/*
 * Checks how a piece of text from the user is turned into a project folder, by path or by name,
 * and how a command's optional "path" argument falls back to the open project. The fixture fills a
 * scratch library with readable projects, one unreadable one and a plain folder outside it. The
 * lookups then run against that library, and failures are compared word for word, since the
 * messages tell the user what to do next.
 */
#include "engine/library/project_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/library/host.h"
#include "engine/library/settings_store.h"
#include "engine/model/project_file.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using nlohmann::json;
using platform_test::write_file;

namespace {

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    library::use_default_settings(host);
    add("Demo", "Demo");
    add("Demo 2", "Demo 2");
    // The folder's name and the project's name differ here, so a test can tell which of the two a
    // text was matched against.
    add("Other", "Quiet Song");
    // A folder whose project file cannot be parsed must not end a search. It is also absent from
    // the list of names in the "no project" message.
    fs::create_directories(lib() / "Broken");
    write_file(lib() / "Broken" / "project.json", "not json");
    fs::create_directories(scratch.root() / "plain");
  }
  fs::path lib() const { return scratch.library_dir(); }
  void add(const std::string& folder, const std::string& name) {
    fs::create_directories(lib() / folder);
    write_file(lib() / folder / "project.json", model::write_project(model::Project::new_(name, 48000)));
  }

  library_test::Scratch scratch;
  library_test::FakeHost host;
};

TEST_F(Lookup, PathsAndNames) {
  // Paths may name the folder or its project.json, start with "~" or be relative to the library.
  // Names ignore case and surrounding spaces. A whole name beats a partial one: "demo" finds Demo
  // although "Demo 2" contains it too, while "emo" is only part of both and is refused as
  // ambiguous. "quiet" is part of a single name and is accepted.
  struct Case {
    std::string text;
    std::string folder;  // empty: an error is expected
    std::string error;
  } cases[] = {
      {(lib() / "Demo").string(), (lib() / "Demo").string(), ""},
      {(lib() / "Demo" / "project.json").string(), (lib() / "Demo").string(), ""},
      {"~/../library/Other", (lib() / "Other").string(), ""},
      {"./Other/", (lib() / "Other").string(), ""},  // a relative path lies in the library
      {"/no/such/Song", "", "cannot read /no/such/Song: no such project folder"},
      {"demo", (lib() / "Demo").string(), ""},
      {"  QUIET song ", (lib() / "Other").string(), ""},
      {"\xC2\xA0quiet song\xE3\x80\x80", (lib() / "Other").string(), ""},  // Unicode spaces trimmed
      {"other", (lib() / "Other").string(), ""},                           // the folder's name
      {"quiet", (lib() / "Other").string(), ""},
      {"emo", "",
       "several projects match 'emo': " + (lib() / "Demo").string() + ", " + (lib() / "Demo 2").string() +
           " \u2014 use the path"},
      {"Nothing", "", "no project 'Nothing'. In the library: Demo, Demo 2, Quiet Song"},
  };
  for (const Case& c : cases) {
    auto found = library::find_project(host, c.text);
    // An empty folder marks a case that must fail, in which case the error text is compared in
    // full.
    if (c.folder.empty()) {
      ASSERT_FALSE(found) << c.text;
      EXPECT_EQ(found.error(), c.error);
    } else {
      ASSERT_TRUE(found) << c.text << ": " << found.error();
      EXPECT_EQ(found->string(), c.folder);
    }
  }
}

TEST_F(Lookup, ProjectArgument) {
  // With no "path" the open project is meant, and this one has no folder yet.
  auto unsaved = library::project_arg(host, json::object());
  ASSERT_FALSE(unsaved);
  EXPECT_EQ(unsaved.error(),
            "the open project has not been saved yet \u2014 save it first (project_save), or give a path");
  // The folder exists, so the message differs from the one for a missing path: what it lacks is
  // project.json.
  auto plain = library::project_arg(host, json{{"path", (scratch.root() / "plain").string()}});
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(),
            (scratch.root() / "plain").string() + " is not a project folder (no project.json)");
  auto named = library::project_arg(host, json{{"path", "Demo 2"}});
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, lib() / "Demo 2");
  // Setting the path on the host is enough to make this the open project's folder; no save is
  // needed for the lookup.
  host.state().project.path = (lib() / "Demo").string();
  // An empty "path" counts as none given, so the answer is the open project's folder and not a
  // search for an empty name.
  EXPECT_EQ(*library::project_arg(host, json{{"path", ""}}), lib() / "Demo");
}

}  // namespace
