// The project files panel's groups, rows, tiles and status line from project_files and
// project_status answers (pure, no window).
#include "ui/projects_model/project_files.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/engine/platform/test_env.h"

namespace {

using app::projects_ui::FileRow;
using nlohmann::json;

// The group's label and byte total follow from its id and count: count 2 gives 200 bytes. The
// count is independent of the file list, which stays an empty array unless one is passed, so a
// group can count files without naming them.
json files_group(const char* id, std::uint64_t count, json files = json::array()) {
  return {{"id", id},
          {"label", std::string(id) + " label"},
          {"count", count},
          {"bytes", 100 * count},
          {"files", files}};
}

// Reduces the group list to its ids in the order returned, so one comparison checks both which
// groups are kept and where they stand.
std::vector<std::string> group_ids(const json& answer) {
  std::vector<std::string> out;
  for (const auto& g : app::projects_ui::file_group_list(answer)) out.push_back(g.id);
  return out;
}

TEST(ProjectFiles, GroupsInTheirOrder) {
  // Four groups count 0 here: audio and bounces must survive that, while references and other must
  // drop out. Backups stays because it counts 2.
  const json groups = {files_group("project", 1),    files_group("audio", 0),   files_group("bounces", 0),
                       files_group("references", 0), files_group("backups", 2), files_group("other", 0)};
  // Empty groups other than audio and bounces are left out.
  EXPECT_EQ(group_ids({{"groups", groups}}),
            (std::vector<std::string>{"project", "audio", "bounces", "backups"}));
  // Outside files come third, missing audio first.
  const json ext = {{{"path", "/x/a.wav"}, {"bytes", 10}, {"used", true}},
                    {{"path", "/x/b.wav"}, {"bytes", 5}}};
  // The extra pair of braces around the missing file makes an array holding one object; with one
  // pair fewer it would be a plain object and not a list.
  const json answer = {{"groups", groups}, {"external", ext}, {"missing", {{{"path", "/gone.wav"}}}}};
  EXPECT_EQ(group_ids(answer),
            (std::vector<std::string>{"missing", "project", "audio", "external", "bounces", "backups"}));
  // The indexes below rely on the order just checked: 0 is the missing audio and 3 the outside
  // files.
  const auto list = app::projects_ui::file_group_list(answer);
  EXPECT_TRUE(list[0].warning);
  EXPECT_EQ(list[0].label, "Missing audio");
  EXPECT_EQ(list[3].label, "Outside the project folder");
  // The external list carries no total of its own, so the group adds up its files: 10 + 5.
  EXPECT_EQ(list[3].bytes, 15u);
  // With fewer than two groups the outside files are last.
  EXPECT_EQ(group_ids({{"groups", {files_group("project", 1)}}, {"external", ext}}),
            (std::vector<std::string>{"project", "external"}));
  // A malformed answer lists nothing.
  EXPECT_TRUE(group_ids(json("oops")).empty());
  // Here the answer is an object but both of its lists have the wrong type; each must read as no
  // groups.
  EXPECT_TRUE(group_ids({{"groups", 3}, {"external", "x"}}).empty());
}

TEST(ProjectFiles, RowsSayWhatUsesAFile) {
  // HOME has to be set before any row is built, because the last case expects its path shortened
  // to start with a tilde.
  platform_test::EnvGuard env;
  env.set("HOME", "/home/ann");
  const std::string h = "/home/ann";
  // One file object and the group it is listed in, followed by the row expected from them. The
  // same fields can read differently by group, so the group is part of the input.
  struct Case {
    json file;
    const char* group;
    FileRow::Marker marker;
    bool tracked, tag;
    std::string hover;
  };
  // A file of the project group without a used flag gets the plain marker. The unused tag is
  // expected only where undo history still holds the file, not for every unused one.
  const Case cases[] = {
      {{{"path", "/gone/a.wav"}, {"used_by", {"Vox", "Bass"}}},
       "missing",
       FileRow::Marker::missing,
       false,
       false,
       "/gone/a.wav\nThis file is gone. Needed by: Vox, Bass"},
      {{{"path", "/p/a.wav"}, {"used", true}, {"used_by", {"Clip 1"}}},
       "audio",
       FileRow::Marker::used,
       true,
       false,
       "/p/a.wav\nUsed by Clip 1\nDrag onto a track to use it again."},
      {{{"path", "/p/b.wav"}, {"used", false}, {"in_undo_history", true}},
       "audio",
       FileRow::Marker::unused,
       true,
       true,
       "/p/b.wav\nNot used any more (undo could still bring it back).\nDrag onto a track to use it."},
      {{{"path", "/p/c.wav"}, {"used", false}},
       "bounces",
       FileRow::Marker::unused,
       true,
       false,
       "/p/c.wav\nNothing in the project uses this file.\nDrag onto a track to use it."},
      {{{"path", h + "/p/song.tembrix"}},
       "project",
       FileRow::Marker::plain,
       false,
       false,
       "~/p/song.tembrix"},
  };
  for (const Case& c : cases) {
    const FileRow row = app::projects_ui::file_row(c.file, c.group);
    // The dumped JSON tells which case failed, since the loop has no other label.
    EXPECT_EQ(row.marker, c.marker) << c.file.dump();
    EXPECT_EQ(row.tracked, c.tracked) << c.file.dump();
    EXPECT_EQ(row.unused_tag, c.tag) << c.file.dump();
    EXPECT_EQ(row.hover, c.hover);
  }
  // Columns and the backups' names.
  FileRow row = app::projects_ui::file_row(
      {{"name", "a.wav"}, {"bytes", 2048}, {"duration", 4.25}, {"sample_rate", 44100}}, "audio");
  // 4.25 is exactly representable, so it is a true tie at one decimal: rounding half to even gives
  // 4.2, where rounding half up would give 4.3.
  EXPECT_EQ(row.duration, "4.2 s");
  EXPECT_EQ(row.rate, "44.1 kHz");
  EXPECT_FALSE(row.size.empty());
  row = app::projects_ui::file_row({{"name", "b.wav"}, {"duration", 187.9}, {"sample_rate", 48000}}, "audio");
  // From a minute on, the seconds are cut and not rounded: 187.9 is 3 minutes and 7.9 seconds,
  // shown as 3:07.
  EXPECT_EQ(row.duration, "3:07");
  EXPECT_EQ(row.rate, "48 kHz");
  // Without a bytes field the size column stays blank, unlike the rate column, which shows a dash
  // when its value is absent.
  EXPECT_TRUE(row.size.empty());
  row =
      app::projects_ui::file_row({{"name", "auto-1.tembrix"}, {"modified_label", "today 10:02"}}, "backups");
  // A backup row is named by its time label; the file name auto-1.tembrix does not appear.
  EXPECT_EQ(row.name, "Autosave  \u00b7  today 10:02");
  EXPECT_EQ(row.rate, "\u2014");
  // The path a drag or the row menu acts on is the file's own, not the shortened one shown.
  EXPECT_EQ(app::projects_ui::file_row({{"path", h + "/p/a.wav"}}, "audio").path, h + "/p/a.wav");
  // Fields of the wrong type read as absent rather than failing the panel.
  row =
      app::projects_ui::file_row({{"path", 5}, {"name", true}, {"used", "yes"}, {"used_by", "Vox"}}, "audio");
  EXPECT_EQ(row.path, "");
  EXPECT_EQ(row.name, "");
  // A text is no valid flag, so it counts as absent, and in the audio group an absent flag means
  // used. The unused marker needs an explicit false, as in the cases above.
  EXPECT_EQ(row.marker, FileRow::Marker::used);
  // The used_by field is a text and not a list, so no name follows "Used by", yet the line and the
  // drag hint remain.
  EXPECT_EQ(row.hover, "\nUsed by \nDrag onto a track to use it again.");
}

TEST(ProjectFiles, TilesAndStatusLine) {
  auto tiles = app::projects_ui::file_tiles(json::object());
  EXPECT_EQ(tiles.unused, "None");
  EXPECT_EQ(tiles.external, "None");
  EXPECT_FALSE(tiles.can_collect);
  EXPECT_FALSE(tiles.can_clean_up);
  // The external entry has no size; being listed is enough to be counted and to enable collecting.
  tiles = app::projects_ui::file_tiles({{"total_bytes", 1000},
                                        {"unused_audio", {{"count", 2}, {"bytes", 500}}},
                                        {"external", {{{"path", "/a"}}}}});
  EXPECT_EQ(tiles.external, "1 file");
  EXPECT_TRUE(tiles.can_collect);
  EXPECT_TRUE(tiles.can_clean_up);
  EXPECT_NE(tiles.unused, "None");
  EXPECT_EQ(app::projects_ui::file_count_text(3), "3 files");

  using app::projects_ui::files_status_line;
  EXPECT_EQ(files_status_line(false, {{"autosave", {{"on", false}}}}), "Saved  \u00b7  Autosave is off");
  // Half a minute is written in seconds: 0.5 * 60 = 30. With no last_label the line says when
  // autosave will run instead of when it last did.
  EXPECT_EQ(files_status_line(true, {{"autosave", {{"on", true}, {"minutes", 0.5}}}}),
            "Edited  \u00b7  Autosave every 30 s while there are changes");
  EXPECT_EQ(
      files_status_line(true, {{"autosave", {{"on", true}, {"minutes", 3}, {"last_label", "2 min ago"}}}}),
      "Edited  \u00b7  Autosaved 2 min ago  \u00b7  every 3 min");
  // A null status has no autosave object, and the line then falls back to autosave being on every
  // 3 minutes.
  EXPECT_EQ(files_status_line(false, json()), "Saved  \u00b7  Autosave every 3 min while there are changes");
}

}  // namespace
