/*
 * Checks the rules for names, paths and dates that the library shows or stores. Pure text rules
 * are tables of input and expected output, while rules that depend on the disk run against real
 * files, folders and symbolic links in temporary folders. The date tests build their times from
 * the local calendar, so that the expected labels hold in any time zone.
 */
#include "engine/library/paths.h"

#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>

#include "engine/library/dates.h"
#include "engine/library/settings.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;
using platform_test::write_file;

namespace {

TEST(HumanSize, DecimalUnits) {
  // The unit is picked before rounding: 999999 is below a million, so it stays in KB and 999.999
  // rounds to "1000 KB". KB has no decimals, MB one and GB two.
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},      {999, "999 bytes"},  {1000, "1 KB"},
               {999999, "1000 KB"}, {1000000, "1.0 MB"}, {2500000000ull, "2.50 GB"}};
  for (const Case& c : cases) EXPECT_EQ(library::human_size(c.bytes), c.text) << c.bytes;
}

TEST(SafeName, ReplacesTrimsAndFallsBack) {
  // Unsafe characters become dashes first, then white space and dots are trimmed from both ends.
  // The first case goes through "  ..-My- Song- " and ends as "-My- Song-"; the dashes survive the
  // trimming.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"  ../My: Song/ ", "-My- Song-"},
               {"...", "Untitled"},
               {"", "Untitled"},
               {"a\\b\tc", "a-b-c"},
               {"x\xC2\x85y", "x-y"},                 // U+0085 is a control character
               {"\xC2\xA0Song\xE3\x80\x80", "Song"},  // no-break and ideographic spaces are white space
               {"\xE2\x80\x83.\xC2\xA0", "Untitled"},
               {"Caf\xC3\xA9", "Caf\xC3\xA9"}};
  for (const Case& c : cases) EXPECT_EQ(library::safe_name(c.in), c.out) << c.in;
}

TEST(ProjectDirOf, JsonFileNamesTheirFolder) {
  // A path is cut to its parent only if its last part is a name followed by ".json" and the parent
  // is neither empty nor the root. Other paths come back unchanged.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/Song/project.json", "/a/Song"},
      {"Song/my.song.json", "Song"},
      {"./x.json", "."},
      {"../x.json", ".."},
      {"/a/Song/.json", "/a/Song/.json"},          // no name before the dot
      {"/a/Song/song.JSON", "/a/Song/song.JSON"},  // the extension is lower case only
      {"/a/Song", "/a/Song"},
      {"/a/Song/x.jsonl", "/a/Song/x.jsonl"},
      {"/x.json", "/x.json"},  // directly under the root
      {"x.json", "x.json"},    // no parent
      {"/a/..", "/a/.."},
      {"/", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(library::project_dir_of(c.in), fs::path(c.out)) << c.in;
}

TEST(SafeNameChars, ReplacesOnlyTheUnsafeCharacters) {
  // Replacement works on characters, not bytes: the two bytes of U+009F become a single dash, and
  // the two bytes of an accented letter are kept together.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b:c\\d\te", "a-b-c-d-e"},
      {" .x\x7f\x1f. ", " .x--. "},       // nothing trimmed here
      {"\xC2\x9F\xC2\xA0", "-\xC2\xA0"},  // U+009F is a control character, U+00A0 is not
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(library::safe_name_chars(c.in), c.out) << c.in;
  // Trimming leaves nothing here, so the fallback name is used.
  EXPECT_EQ(library::safe_name(" . .. "), "Untitled");
  EXPECT_EQ(library::safe_name(" .\t. "), "-");  // the tab is replaced before the trimming
}

TEST(ExpandFolder, HomeExpandedAndTrailingSlashesRemoved) {
  library_test::Scratch scratch;
  EXPECT_EQ(*library::expand_folder("~/Songs///"), (scratch.home() / "Songs").string());
  EXPECT_EQ(*library::expand_folder("/abs/"), "/abs");
  // A relative folder is taken from the library folder, not from the working directory.
  EXPECT_EQ(*library::expand_folder("rel/"), (scratch.library_dir() / "rel").string());
}

TEST(RebasePath, MovesOnlyPathsInsideTheOldFolder) {
  // A trailing slash on either folder makes no difference to the result.
  EXPECT_EQ(library::rebase_path("/a/b/x.wav", "/a/b/", "/c"), "/c/x.wav");
  EXPECT_EQ(library::rebase_path("/a/b", "/a/b", "/c/"), "/c");
  // "/a/bc" begins with the text "/a/b" but is a sibling, so the match has to end at a path
  // separator.
  EXPECT_EQ(library::rebase_path("/a/bc/x.wav", "/a/b", "/c"), std::nullopt);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// folder.
class Folders : public ::testing::Test {
 protected:
  platform_test::TempDir dir;
};

TEST_F(Folders, FreeNamesCountUpFromTwo) {
  write_file(dir.path() / "take.wav", "x");
  // The number goes before the extension, and the first copy is 2 because the file already there
  // counts as the first.
  EXPECT_EQ(library::free_file_name(dir.path(), "take.wav"), dir.path() / "take 2.wav");
  EXPECT_EQ(library::free_file_name(dir.path(), "new.wav"), dir.path() / "new.wav");
  write_file(dir.path() / ".hidden", "x");
  // A name with only a leading dot has no extension, so the number goes at the end.
  EXPECT_EQ(library::free_file_name(dir.path(), ".hidden"), dir.path() / ".hidden 2");

  fs::create_directories(dir.path() / "Demo");
  fs::create_directories(dir.path() / "Demo 2");
  EXPECT_EQ(library::free_folder_name(dir.path(), "Demo"), dir.path() / "Demo 3");
  // The name is made safe before the lookup, so a slash cannot lead into a nested folder.
  EXPECT_EQ(library::free_folder_name(dir.path(), "a/b"), dir.path() / "a-b");
}

TEST_F(Folders, PathKeysResolveLinksAndMissingNames) {
  fs::create_directories(dir.path() / "real" / "sub");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  // Taken from path_key, not from dir.path(), since the temporary folder may itself lie behind a
  // link.
  std::string real = library::path_key(dir.path() / "real");
  EXPECT_EQ(library::path_key(dir.path() / "link"), real);
  // The part that exists is resolved through the link, and the missing rest is appended as it
  // stands.
  EXPECT_EQ(library::path_key(dir.path() / "link" / "missing.wav"), real + "/missing.wav");
  EXPECT_EQ(library::path_key((dir.path() / "link" / "missing").string() + "//"), real + "/missing");
  EXPECT_TRUE(library::is_inside(dir.path() / "link" / "sub", dir.path() / "real/"));
  // A folder counts as inside itself, even when one of the two paths goes through a link.
  EXPECT_TRUE(library::is_inside(dir.path() / "real", dir.path() / "link"));
  EXPECT_FALSE(library::is_inside(dir.path() / "realm", dir.path() / "real"));
  EXPECT_EQ(library::path_key("/no/such/place/"), "/no/such/place");
}

TEST_F(Folders, WalkSkipsHiddenEntriesAndLinks) {
  fs::create_directories(dir.path() / "audio");
  fs::create_directories(dir.path() / ".tembrix");
  write_file(dir.path() / "project.json", "{}");
  write_file(dir.path() / "audio" / "b.wav", "bb");
  write_file(dir.path() / "audio" / "a.wav", "a");
  write_file(dir.path() / ".tembrix" / "thumbnail.json", "{}");
  write_file(dir.path() / ".hidden.wav", "x");
  // Linked to a file that is also found directly, so following links would list and count a.wav
  // twice.
  fs::create_symlink(dir.path() / "audio" / "a.wav", dir.path() / "link.wav");
  std::vector<std::pair<fs::path, fs::path>> files;
  library::walk_files(dir.path(), "", files);
  std::vector<fs::path> relative;
  for (auto& f : files) relative.push_back(f.second);
  // The result is in path order although b.wav was written before a.wav.
  EXPECT_EQ(relative, (std::vector<fs::path>{"audio/a.wav", "audio/b.wav", "project.json"}));
  // The link counts nothing, hidden files count.
  EXPECT_EQ(library::dir_size(dir.path()), 1u + 2u + 2u + 2u + 1u);
}

TEST_F(Folders, ProjectFoldersListLibraryThenRecent) {
  fs::path lib = dir.path() / "lib";
  fs::create_directories(lib / "B");
  fs::create_directories(lib / "A");
  fs::create_directories(lib / "not a project");
  write_file(lib / "project.json", "{}");
  write_file(lib / "A" / "project.json", "{}");
  write_file(lib / "B" / "project.json", "{}");
  // C leads to the same project as A and must not add a second entry.
  fs::create_directory_symlink(lib / "A", lib / "C");
  library::Settings settings;
  settings.library_folders = {lib.string()};
  // B is also in the library and is listed once, at its library position. Old lies outside the
  // library and follows at the end.
  settings.recent = {{(lib / "B").string(), "B", 1}, {"/elsewhere/Old", "Old", 2}};
  auto folders = library::project_folders(settings);
  std::vector<std::pair<fs::path, bool>> expected = {
      {lib, true}, {lib / "A", true}, {lib / "B", true}, {"/elsewhere/Old", false}};
  EXPECT_EQ(folders, expected);
}

// Local noon of the day `days_back` days before now.
std::int64_t local_noon(int days_back, int hour = 12, int minute = 0) {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  // The day may drop to zero or below; mktime carries it back into the previous month.
  t.tm_mday -= days_back;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&t));
}

TEST(When, RelativeDates) {
  const std::int64_t now = local_noon(0, 12, 30);
  // A time of zero stands for no date and shows as a dash.
  EXPECT_EQ(library::when(0, now), "\u2014");
  EXPECT_EQ(library::when(local_noon(0, 5, 9), now), "Today 05:09");
  // The two times are only two minutes apart, yet the label is "Yesterday": calendar days are
  // compared, not spans of 24 hours.
  EXPECT_EQ(library::when(local_noon(1, 23, 59), local_noon(0, 0, 1)), "Yesterday 23:59");
  // Indexed by tm_wday, where 0 is Sunday.
  static const char* weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};
  std::int64_t two_days = local_noon(2);
  time_t t2 = static_cast<time_t>(two_days);
  struct tm tm2 {};
  localtime_r(&t2, &tm2);
  EXPECT_EQ(library::when(two_days, now), weekdays[tm2.tm_wday]);
  // Seven days back has the same weekday as today, so a weekday name would be ambiguous and the
  // date is shown. A day in the future, from -1, gets the date as well.
  for (int days : {7, -1}) {
    std::int64_t then = local_noon(days);
    time_t tt = static_cast<time_t>(then);
    struct tm tmv {};
    localtime_r(&tt, &tmv);
    char expected[32];
    strftime(expected, sizeof expected, "%b %Y", &tmv);
    // The day number is added separately to keep it unpadded, as in "5" and not "05".
    EXPECT_EQ(library::when(then, now), std::to_string(tmv.tm_mday) + " " + expected) << days;
  }
  EXPECT_EQ(library::clock(local_noon(0, 5, 9)), "05:09");
}

}  // namespace
