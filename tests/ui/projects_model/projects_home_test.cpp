// The projects home without a window: library replies read into entries, the list's filter
// and orders, the recent cards, and the texts of the header, rows and cards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ui/projects_model/home_model.h"
#include "ui/projects_model/library_entry.h"
#include "ui/projects_model/project_texts.h"

namespace {

using app::projects_ui::LibraryEntry;
using nlohmann::json;

// The three times are integers of one type, so swapping them compiles silently: the order is
// modified, opened, created. Every entry gets 1000 bytes, and fields not set here keep their
// defaults.
LibraryEntry project(std::string name, std::uint64_t modified, std::uint64_t opened, std::uint64_t created,
                     bool missing = false) {
  LibraryEntry e;
  e.name = name;
  e.path = "/lib/" + name;
  e.modified = modified;
  e.opened = opened;
  e.created = created;
  e.missing = missing;
  e.size_bytes = 1000;
  return e;
}

// The home lists hold positions in the library and not copies of entries, so idx must come from
// this same vector, with its order unchanged.
std::vector<std::string> names(const std::vector<LibraryEntry>& lib, const std::vector<std::size_t>& idx) {
  std::vector<std::string> out;
  for (std::size_t i : idx) out.push_back(lib[i].name);
  return out;
}

TEST(LibraryEntries, ReadFromTheProjectsListReply) {
  // Song was modified last (200 against 100) and Later was opened last (300 against 100), so they
  // take different labels. The fourth element is not an object and is dropped, which leaves three
  // entries.
  const json reply = json::parse(R"({"projects":[
      {"name":"Song","path":"/p/Song","modified":200,"opened":100,"modified_label":"Today 10:00",
       "opened_label":"Yesterday","key":"C","scale":"minor","length_s":187.2,"bpm":120.0,"tracks":4,
       "sample_rate":48000,"size_bytes":2500000,"open":true,"created":50},
      {"name":"Later","path":"/p/Later","modified":100,"opened":300,"modified_label":"a","opened_label":"b"},
      {"name":"Gone","path":"/p/Gone","missing":true,"opened":5,"opened_label":7,"modified":-3},
      "junk"]})");
  const auto lib = app::projects_ui::read_library(reply);
  ASSERT_EQ(lib.size(), 3u);
  EXPECT_EQ(lib[0].when_label, "Today 10:00");
  EXPECT_EQ(lib[0].scale, "minor");
  EXPECT_EQ(lib[0].tracks, 4u);
  EXPECT_EQ(lib[0].sample_rate, 48000.0);
  EXPECT_TRUE(lib[0].open);
  EXPECT_EQ(lib[1].when_label, "b");
  EXPECT_TRUE(lib[2].missing);
  EXPECT_EQ(lib[2].modified, 0u);    // a negative number is not a time stamp
  // With modified read as 0, the opened time 5 is the later one, so the opened label is picked
  // even though it is the number 7.
  EXPECT_EQ(lib[2].when_label, "");  // the label chosen is not a text
  EXPECT_TRUE(app::projects_ui::read_library(json::array()).empty());
  EXPECT_TRUE(app::projects_ui::read_library(json{{"projects", 3}}).empty());
}

TEST(HomeLists, SortsFiltersAndPicksTheRecentCards) {
  // Recent goes by the later of modified and opened: Apple 400, cherry 300, Date 200, banana 100,
  // apple 10. By modified alone, Apple would fall to fourth place with its 50. Created sorts
  // newest first, from Date at 50 down to Apple at 10.
  const std::vector<LibraryEntry> lib = {project("banana", 100, 0, 30), project("Apple", 50, 400, 10),
                                         project("cherry", 300, 0, 20, true), project("apple", 10, 0, 40),
                                         project("Date", 200, 0, 50)};
  struct Case {
    const char* search;
    int sort;
    std::vector<std::string> shown;
  } const cases[] = {
      {"", app::projects_ui::k_sort_recent, {"Apple", "cherry", "Date", "banana", "apple"}},
      {"", 7, {"Apple", "cherry", "Date", "banana", "apple"}},  // any other value sorts as Recent
      {"", app::projects_ui::k_sort_name, {"Apple", "apple", "banana", "cherry", "Date"}},
      {"", app::projects_ui::k_sort_created, {"Date", "apple", "banana", "cherry", "Apple"}},
      {"  APP ", app::projects_ui::k_sort_name, {"Apple", "apple"}},
      {"zzz", app::projects_ui::k_sort_recent, {}},
  };
  for (const Case& c : cases) {
    // The 900 is a content width, not the available width: it lies between 884 and 1184 and so
    // gives 3 columns. Taken as available width it would shrink to 828 and give 2.
    const auto lists = app::projects_ui::home_lists(lib, c.search, c.sort, 900);
    EXPECT_EQ(names(lib, lists.shown), c.shown) << c.search << " sort " << c.sort;
    // Counts the projects that are not missing, whatever the search: five entries less cherry.
    EXPECT_EQ(lists.present, 4u);
    // Cards only without a search: 3 columns at 900 points, missing projects skipped.
    const bool searching = std::string(c.search).find_first_not_of(' ') != std::string::npos;
    // Cards keep the library's own order whatever the sort: the first three entries that are
    // present. That is why banana leads although Apple is more recent, and why Date, the fourth
    // one present, has no card.
    const std::vector<std::string> cards = {"banana", "Apple", "apple"};
    EXPECT_EQ(names(lib, lists.cards), searching ? std::vector<std::string>{} : cards) << c.search;
  }
  // Only missing projects: a list, no cards.
  const std::vector<LibraryEntry> gone = {project("x", 1, 1, 1, true)};
  const auto lists = app::projects_ui::home_lists(gone, "", 0, 900);
  EXPECT_EQ(lists.shown.size(), 1u);
  EXPECT_TRUE(lists.cards.empty());
  // The missing project adds neither to the count nor to the size, though its entry holds 1000
  // bytes. Without folders the line ends after the last separator.
  EXPECT_EQ(app::projects_ui::summary_line(gone, json::object()), "0 projects  \u00b7  0 bytes  \u00b7  ");
}

TEST(HomeLists, WidthsAndColumns) {
  // The content width is the available width less 72, held between 640 and 1400: 711 - 72 = 639 is
  // raised to 640, and 3000 stops at 1400. The third column starts at 884 and the fourth at 1184,
  // so the pairs sit one point either side of each step.
  struct Case {
    float avail, width;
    std::size_t columns;
  } const cases[] = {{500, 640, 2},   {711, 640, 2},   {955, 883, 2},  {956, 884, 3},
                     {1255, 1183, 3}, {1256, 1184, 4}, {3000, 1400, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(app::projects_ui::content_width(c.avail), c.width) << c.avail;
    // Takes the expected width and not the computed one, so an error in content_width does not
    // also fail the column check.
    EXPECT_EQ(app::projects_ui::card_columns(c.width), c.columns) << c.avail;
  }
}

TEST(HomeTexts, HeaderCaptionsAndColumns) {
  // The value stays set for the whole process, so a test that expects shortened paths sets HOME
  // itself before it calls.
  setenv("HOME", "/home/ann", 1);
  std::vector<LibraryEntry> lib = {project("One", 1, 1, 1), project("Gone", 1, 1, 1, true)};
  // Sizes are in decimal units: 1,500,000 bytes is 1.5 MB, where units of 1,048,576 would show
  // 1.4.
  lib[0].size_bytes = 1'500'000;
  // A folder without an exists flag is still listed; the number and the object without a path are
  // skipped.
  const json reply = json::parse(R"({"folders":[{"path":"/home/ann/Music/Tembrix","exists":true},
                                               {"path":"/srv/songs"}, 4, {"exists":true}]})");
  EXPECT_EQ(app::projects_ui::summary_line(lib, reply),
            "1 project  \u00b7  1.5 MB  \u00b7  ~/Music/Tembrix, /srv/songs");
  EXPECT_EQ(app::projects_ui::list_caption("   "), "ALL PROJECTS");
  // The search text is trimmed and put in capitals here, while the no-match text below trims it
  // but keeps its case.
  EXPECT_EQ(app::projects_ui::list_caption(" rain song "), "MATCHING \"RAIN SONG\"");
  EXPECT_EQ(app::projects_ui::no_match_text(" Rain "), "No project is called anything like \"Rain\".");

  // One decimal at most, and none when it would be zero: 120.02 becomes 120.0 and then 120, while
  // 92.5 keeps its half.
  EXPECT_EQ(app::projects_ui::tempo_text(120.02), "120 bpm");
  EXPECT_EQ(app::projects_ui::tempo_text(92.5), "92.5 bpm");
  EXPECT_EQ(app::projects_ui::rate_text(44100), "44.1 kHz");
  EXPECT_EQ(app::projects_ui::rate_text(48000), "48 kHz");
  EXPECT_EQ(app::projects_ui::rate_text(0), "\u2014");
  EXPECT_EQ(app::projects_ui::key_text("C", "major"), "C maj");
  EXPECT_EQ(app::projects_ui::key_text("A", "minor"), "A min");
  // Only major and minor have short forms here; another scale keeps its full name.
  EXPECT_EQ(app::projects_ui::key_text("D", "dorian"), "D dorian");

  LibraryEntry e = project("Song", 1, 1, 1);
  e.length_s = 187;
  e.bpm = 120;
  e.key = "C";
  e.scale = "major";
  // One track takes the singular, and zero further down takes the plural.
  e.tracks = 1;
  EXPECT_EQ(app::projects_ui::card_detail(e), "3:07  \u00b7  120 bpm  \u00b7  C maj  \u00b7  1 track");
  e.tracks = 0;
  EXPECT_EQ(app::projects_ui::card_detail(e), "3:07  \u00b7  120 bpm  \u00b7  C maj  \u00b7  0 tracks");
}

TEST(ProjectTexts, LengthsAndPaths) {
  // Lengths round to whole seconds before they are split, so 59.5 becomes 60 and reads 1:00. Hours
  // appear from 3600 on: 3725.4 is 3600 + 2 * 60 + 5. Zero, negative and very small lengths show a
  // dash.
  struct Case {
    double seconds;
    const char* text;
  } const cases[] = {{0, "\u2014"}, {0.05, "\u2014"},  {-4, "\u2014"},     {59.5, "1:00"},
                     {187, "3:07"}, {3600, "1:00:00"}, {3725.4, "1:02:05"}};
  for (const Case& c : cases) EXPECT_EQ(app::projects_ui::format_length(c.seconds), c.text) << c.seconds;

  setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(app::projects_ui::tilde_path("/home/ann/Music/x"), "~/Music/x");
  EXPECT_EQ(app::projects_ui::tilde_path("/srv/x"), "/srv/x");
  // The first member is the real folder and the second the text shown in its place; the rest of
  // the path is kept.
  const app::projects_ui::DisplayPrefix shown{"/tmp/lib123", "~/Music/Tembrix"};
  EXPECT_EQ(app::projects_ui::tilde_path("/tmp/lib123/Song", shown), "~/Music/Tembrix/Song");
  EXPECT_EQ(app::projects_ui::tilde_path("/home/ann/x", shown), "~/x");  // the home folder still
  // The replacement applies only to calls that pass the prefix; nothing is remembered from the
  // calls before.
  EXPECT_EQ(app::projects_ui::tilde_path("/tmp/lib123/Song"), "/tmp/lib123/Song");
  setenv("HOME", "", 1);
  EXPECT_EQ(app::projects_ui::tilde_path("/home/ann/x"), "/home/ann/x");
}

}  // namespace
