/*
 * Checks the helpers that scan a folder for autosaves and user templates, and those that turn one
 * row or file into the JSON element that describes it. The scanning tests write real files into a
 * temporary folder and sort what comes back before comparing, except where newest_first itself is
 * under test. The element tests compare either JSON values or the dumped text, and include input
 * that is missing or of the wrong kind.
 */
#include "engine/library/listings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using nlohmann::json;
using platform_test::set_mtime;
using platform_test::write_file;

namespace {

// Sorted because a directory scan promises no order.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Listings, AutosaveFileNames) {
  // The name must start with "autosave-" and end in ".json", both case-sensitive. Nothing is
  // needed between them, so "autosave-.json" counts, while "autosave.json" lacks the hyphen.
  struct Case {
    const char* name;
    bool autosave;
  } cases[] = {{"autosave-.json", true},       {"autosave-20261217-090500.json", true},
               {"autosave.json", false},       {"Autosave-1.json", false},
               {"autosave-1.json.bak", false}, {"my-autosave-1.json", false}};
  platform_test::TempDir dir;
  for (const Case& c : cases) {
    // The test creates nothing under /b, so this checks the name by itself. The same names are
    // then written to disk, which holds the folder scan below to the same table.
    EXPECT_EQ(library::is_autosave_file(fs::path("/b") / c.name), c.autosave) << c.name;
    write_file(dir.path() / c.name, "{}");
  }
  EXPECT_EQ(names(library::autosave_files(dir.path())),
            (std::vector<std::string>{"autosave-.json", "autosave-20261217-090500.json"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(library::autosave_files(dir.path() / "missing").empty());
}

TEST(Listings, UserTemplatesAreLowerCaseJsonFilesWithAName) {
  platform_test::TempDir dir;
  // Two of the five qualify. A bare ".json" is all stem and no extension to std::filesystem,
  // "notes.JSON" has the wrong case and ".jsonl" is another extension.
  for (const char* name : {"my.template.json", ".json", "notes.JSON", "plain.json", "x.jsonl"})
    write_file(dir.path() / name, "{}");
  auto found = library::json_files(dir.path());
  std::sort(found.begin(), found.end());
  ASSERT_EQ(found.size(), 2u);
  // Only the last extension is cut, so "my.template.json" keeps its inner dot.
  EXPECT_EQ(found[0], std::make_pair(std::string("my.template"), dir.path() / "my.template.json"));
  EXPECT_EQ(found[1].first, "plain");
}

TEST(Listings, NewestFirstBySecondsThenNanosThenPath) {
  platform_test::TempDir dir;
  const fs::path a = dir.path() / "autosave-a.json", b = dir.path() / "autosave-b.json",
                 c = dir.path() / "autosave-c.json", d = dir.path() / "autosave-d.json";
  for (const fs::path& p : {a, b, c, d}) write_file(p, "{}");
  set_mtime(a, 1000, 0);
  set_mtime(b, 1000, 0);            // same time as a: the larger path first
  set_mtime(c, 1000, 500'000'000);  // same second, later nanoseconds
  // One nanosecond short of a and b. Comparing nanoseconds ahead of seconds would wrongly put this
  // file first.
  set_mtime(d, 999, 999'999'999);
  // The time stands first in the pair and the path second, the same order in which ties are
  // settled.
  std::vector<std::pair<library::FileTime, fs::path>> files;
  for (const fs::path& p : library::autosave_files(dir.path())) files.emplace_back(library::file_time(p), p);
  library::newest_first(files);
  std::vector<fs::path> order;
  for (const auto& [time, path] : files) order.push_back(path);
  EXPECT_EQ(order, (std::vector<fs::path>{c, b, a, d}));
}

TEST(Listings, AutosaveElement) {
  platform_test::TempDir dir;
  const fs::path file = dir.path() / "autosave-1.json";
  write_file(file, "12345");
  // Five past nine in the morning, local time.
  time_t now = ::time(nullptr);
  // Today's date with a fixed time of day makes the clock text predictable in whatever time zone
  // the test runs.
  struct tm local {};
  localtime_r(&now, &local);
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 30;
  // With -1, mktime works out whether daylight saving applies at nine, which can differ from the
  // moment the test runs.
  local.tm_isdst = -1;
  const time_t nine = mktime(&local);
  set_mtime(file, nine, 0);
  json element = library::autosave_file_json(file);
  EXPECT_EQ(element["file"], file.string());
  EXPECT_EQ(element["name"], "autosave-1.json");
  EXPECT_EQ(element["time"], static_cast<std::uint64_t>(nine));
  EXPECT_EQ(element["clock"], "09:05");
  EXPECT_EQ(element["bytes"], 5);
  EXPECT_TRUE(element["when"].is_string());

  // A file that has vanished since it was listed still gives an element, with zero for its time
  // and size.
  json gone = library::autosave_file_json(dir.path() / "autosave-gone.json");
  EXPECT_EQ(gone["time"], 0);
  EXPECT_EQ(gone["bytes"], 0);
  // The root path has no file name, hence null.
  EXPECT_TRUE(library::autosave_file_json(fs::path("/"))["name"].is_null());
}

TEST(Listings, TemplateFolderCleanupAndCollectElements) {
  const library::TemplateRow row{"beat", "Beat", "Drums.", {"Drums", "Bass"}};
  // The dump has its keys in alphabetical order, as nlohmann::json stores objects sorted by
  // default. The row carries no builtin field; template_json adds it.
  EXPECT_EQ(library::template_json(row).dump(),
            R"({"about":"Drums.","builtin":true,"name":"beat","title":"Beat","tracks":["Drums","Bass"]})");

  // Home is this scratch folder while the object lives, so "~" in the cases below resolves inside
  // it.
  library_test::Scratch scratch;
  fs::create_directories(scratch.home() / "Songs");
  write_file(scratch.home() / "notes.txt", "x");
  struct Case {
    std::string text;
    bool exists;
  } folders[] = {{"~/Songs", true},
                 {"~", true},
                 {"~/notes.txt", false},  // a file, not a folder
                 {"~/Missing", false},
                 {(scratch.home() / "Songs").string(), true}};
  for (const Case& c : folders) {
    // The path comes back as it was written, with "~" unexpanded; only the existence check uses
    // the expanded form.
    EXPECT_EQ(library::folder_json(c.text), (json{{"path", c.text}, {"exists", c.exists}})) << c.text;
  }

  // The element has a fixed set of keys: "used" and "path" are dropped, and keys absent from the
  // input become null.
  EXPECT_EQ(
      library::cleanup_file_json(json{{"name", "a.wav"}, {"bytes", 3}, {"used", false}, {"path", "/x"}}),
      (json{{"name", "a.wav"},
            {"rel", nullptr},
            {"bytes", 3},
            {"duration", nullptr},
            {"modified_label", nullptr}}));
  // Input that is not an object yields the same keys, all null.
  EXPECT_EQ(library::cleanup_file_json(json::array()).dump(),
            R"({"bytes":null,"duration":null,"modified_label":null,"name":null,"rel":null})");
  EXPECT_EQ(library::collected_json("Kick", "/x/kick.wav").dump(), R"({"from":"/x/kick.wav","name":"Kick"})");
}

TEST(Listings, FileGroupsCountEveryRecordAndAddTheirBytes) {
  constexpr std::array<std::string_view, 3> ids{"audio", "other", "extra"};
  constexpr std::array<std::string_view, 2> labels{"Audio", "Other files"};
  // All six entries of the first list are counted, but only non-negative integers add to the
  // bytes: 10 + 5 = 15. The negative, the fraction, the record without bytes and the bare string
  // add nothing.
  std::vector<json> files{
      json::array({json{{"bytes", 10}}, json{{"bytes", 5u}}, json{{"bytes", -4}}, json{{"bytes", 2.5}},
                   json{{"name", "no bytes"}}, json("not a record")}),
      json::array({json{{"name", "a"}}, json{{"name", "b"}}}),
      json::array(),
  };
  json groups = library::file_group_json(ids, labels, files);
  ASSERT_EQ(groups.size(), 2u);  // stopped at the shortest input
  EXPECT_EQ(groups[0]["id"], "audio");
  EXPECT_EQ(groups[0]["label"], "Audio");
  EXPECT_EQ(groups[0]["count"], 6);
  EXPECT_EQ(groups[0]["bytes"], 15);
  // The records pass through unchanged, even the entry that is not a record.
  EXPECT_EQ(groups[0]["files"], files[0]);
  EXPECT_EQ(groups[1]["count"], 2);
  EXPECT_EQ(groups[1]["bytes"], 0);
}

}  // namespace
