// The project dialogs as values: their titles and paragraphs per kind, the New Project request,
// the done and status texts, and the readers of the library replies (no window).
#include "ui/projects_model/project_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace app::projects_ui;
using nlohmann::json;
using Kind = ProjectDialog::Kind;

LibraryEntry entry(std::string name, std::string path, std::uint64_t size) {
  LibraryEntry e;
  e.name = std::move(name);
  e.path = std::move(path);
  e.size_bytes = size;
  return e;
}

// Sets the kind alone and leaves the other fields at their defaults, so a case built from this
// shows the text of a dialog that has had no reply yet.
ProjectDialog of(Kind kind) {
  ProjectDialog d;
  d.kind = kind;
  return d;
}

// A pending step with just its kind set; the unsaved-changes text is picked from that kind.
PendingStep step(PendingStep::Kind kind) {
  PendingStep s;
  s.kind = kind;
  return s;
}

TEST(ProjectDialogTexts, TitlesAndParagraphsFollowTheDialogsState) {
  // All three share the SaveAs kind, and the two flags choose the wording: first_save gives "Save
  // Project", as_copy gives "Save a Copy", and neither gives "Save As".
  ProjectDialog first = of(Kind::SaveAs), copy = of(Kind::SaveAs), save_as = of(Kind::SaveAs);
  first.first_save = true;
  copy.as_copy = true;
  ProjectDialog trash = trash_dialog(entry("Rain", "/m/Rain", 2048));
  ProjectDialog quit = unsaved_dialog(step(PendingStep::Kind::Quit));
  ProjectDialog close = unsaved_dialog(step(PendingStep::Kind::Close));
  ProjectDialog open = unsaved_dialog(step(PendingStep::Kind::Open));
  // Three stages of one dialog: no reply yet shows the search in progress, a count of 0 says there
  // is nothing to clean up, and a count of 3 explains what the files are.
  ProjectDialog cleanup = of(Kind::CleanUp), cleanup_none = of(Kind::CleanUp),
                cleanup_some = of(Kind::CleanUp);
  cleanup_none.reply = json{{"count", 0}};
  cleanup_some.reply = json{{"count", 3}};
  ProjectDialog collect = of(Kind::Collect);
  collect.reply = json{{"count", 0}};
  // The day in brackets comes from "when" in lower case, and is left out for today: "Yesterday
  // 21:40" ends in "(yesterday)", "Today 09:05" adds nothing. The nameless reply has a number for
  // its name, which falls back to "Untitled", and no clock, which leaves an empty string between
  // the two spaces of "from  (monday)".
  ProjectDialog yesterday = of(Kind::Recovery), today = of(Kind::Recovery), nameless = of(Kind::Recovery);
  yesterday.reply = json{{"name", "Demo"}, {"clock", "21:40"}, {"when", "Yesterday 21:40"}};
  today.reply = json{{"name", "Demo"}, {"clock", "09:05"}, {"when", "Today 09:05"}};
  nameless.reply = json{{"name", 4}, {"when", "Monday 10:00"}};
  const ProjectDialog notice = notice_dialog("That didn't work", "No such folder");

  struct Case {
    ProjectDialog d;
    std::string title, body_start;
  };
  const Case cases[] = {
      {of(Kind::New), "New Project", ""},
      {first, "Save Project", "Give the project a name and a place."},
      {copy, "Save a Copy", "Writes a copy and leaves you in the project you have open."},
      {save_as, "Save As", "Saves under a new name and carries on there."},
      {of(Kind::Rename), "Rename Project", "The project folder is renamed too."},
      {of(Kind::Duplicate), "Duplicate Project", ""},
      {trash, "Move \u201cRain\u201d to the Trash?", "The whole project folder (2 KB) goes to the Trash."},
      {quit, "\u201cSong\u201d has unsaved changes", "Save your changes before quitting? If you don't"},
      {close, "\u201cSong\u201d has unsaved changes", "Save your changes before closing it?"},
      {open, "\u201cSong\u201d has unsaved changes", "Save your changes before opening another project?"},
      {cleanup, "Clean Up Unused Audio", "Looking through the project's audio folder\u2026"},
      {cleanup_none, "Clean Up Unused Audio", "Nothing to clean up."},
      {cleanup_some, "Clean Up Unused Audio", "No clip, original take, note edit"},
      {collect, "Collect Files", "Everything this project plays is already inside its folder."},
      {yesterday, "Tembrix didn't close properly",
       "Restore the autosave of \u201cDemo\u201d from 21:40 (yesterday)?"},
      {today, "Tembrix didn't close properly", "Restore the autosave of \u201cDemo\u201d from 09:05?"},
      {nameless, "Tembrix didn't close properly",
       "Restore the autosave of \u201cUntitled\u201d from  (monday)?"},
      {of(Kind::Template), "Save as Template", "Keeps the tracks, routing, effects, tempo and key."},
      {of(Kind::Library), "Library and Autosave", ""},
      {notice, "That didn't work", "No such folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialog_title(c.d, "Song"), c.title);
    const std::string body = dialog_body(c.d, "Song");
    // Compares just the opening of the paragraph, as long as the expected text is.
    EXPECT_EQ(body.substr(0, c.body_start.size()), c.body_start) << c.title;
    // An empty expected start would match any paragraph, so these kinds need their own check that
    // the body really is empty.
    if (c.body_start.empty()) {
      EXPECT_TRUE(body.empty()) << c.title;
    }
  }
  // The ids are not always the kind's name: Duplicate is "dup" and Notice is "info".
  EXPECT_EQ(dialog_id(Kind::Duplicate), "dup");
  EXPECT_EQ(dialog_id(Kind::Notice), "info");
  EXPECT_EQ(dialog_width(Kind::New), 660);
  EXPECT_EQ(dialog_width(Kind::Collect), 580);
}

TEST(ProjectDialogTexts, OpenersFillTheRowsEntry) {
  const LibraryEntry e = entry("Rain", "/m/Rain", 10);
  // Each opener copies what it needs from the library row. Duplicating proposes the name with "
  // copy" added and starts with audio included and focus requested, while renaming starts from the
  // present name.
  const ProjectDialog dup = duplicate_dialog(e), ren = rename_dialog(e), tr = trash_dialog(e);
  EXPECT_EQ(dup.name, "Rain copy");
  EXPECT_TRUE(dup.with_audio);
  EXPECT_TRUE(dup.focus);
  EXPECT_EQ(ren.name, "Rain");
  EXPECT_EQ(ren.path, "/m/Rain");
  EXPECT_EQ(tr.size, 10u);
}

TEST(NewProjectRequest, NamesKeysScalesRatesAndTemplates) {
  ProjectDialog d = of(Kind::New);
  // A name of nothing but spaces counts as empty once trimmed and becomes "Untitled". The location
  // is trimmed of its spaces too, but keeps its closing slash.
  d.name = "   ";
  d.location = " /music/lib/ ";
  d.templates = {{"beat", "Beat", "Drums and bass", {"Drums", "Bass"}}};
  json args = new_project_args(d);
  EXPECT_EQ(args["name"], "Untitled");
  EXPECT_EQ(args["location"], "/music/lib/");
  EXPECT_EQ(args["bpm"], 120.0);
  EXPECT_EQ(args["key"], "C");
  EXPECT_EQ(args["scale"], "major");
  // The template index was not touched, so the default selects the first entry of the list; the
  // request carries its name, "beat", and not its title.
  EXPECT_EQ(args["template"], "beat");
  EXPECT_FALSE(args.contains("sample_rate"));  // the device's rate

  d.name = " Rain ";
  // The key is an index counted in semitones from C, so 10 is A#. The scale and the rate are also
  // sent as what their index stands for, not as the index.
  d.key = 10;
  d.scale = 6;
  d.rate = 3;
  // JSON has no number for infinity, so the request must hold null in its place.
  d.bpm = std::numeric_limits<double>::infinity();
  // The list has one template, so index 4 selects nothing and must not read beyond the end.
  d.template_index = 4;  // past the list
  args = new_project_args(d);
  EXPECT_EQ(args["name"], "Rain");
  EXPECT_EQ(args["key"], "A#");
  EXPECT_EQ(args["scale"], "minor pentatonic");
  EXPECT_EQ(args["sample_rate"], 88200);
  EXPECT_TRUE(args["bpm"].is_null());
  EXPECT_EQ(args["template"], "empty");  // no listed template: the empty project

  // The path line: one slash however the location ends.
  d.location = "/music/lib///";
  // The trailing slashes are dropped before the name is joined on, and the name is still " Rain "
  // here, so the line also proves that it trims the name as the request does.
  EXPECT_EQ(new_project_path_line(d), "/music/lib/Rain");
  d.name.clear();
  // Uses the same fallback name as the request, so the path shown agrees with the project asked
  // for.
  EXPECT_EQ(new_project_path_line(d), "/music/lib/Untitled");
}

TEST(ProjectJobTexts, CountsAndMissingAudio) {
  struct Case {
    json reply;
    std::string text;
    bool error;
  };
  // Only a non-empty array under "missing_audio" turns the status into an error and adds the
  // count. An empty array, a bare string or a reply that isn't an object leaves the text as it was
  // given.
  const Case cases[] = {
      {json{{"missing_audio", {"a.wav", "b.wav"}}}, "Opened Demo \u2014 2 audio files could not be found",
       true},
      {json{{"missing_audio", {"a.wav"}}}, "Opened Demo \u2014 1 audio file could not be found", true},
      {json{{"missing_audio", json::array()}}, "Opened Demo", false},
      {json{{"missing_audio", "a.wav"}}, "Opened Demo", false},
      {json("text"), "Opened Demo", false},
  };
  for (const Case& c : cases) {
    const JobStatus s = job_status("Opened Demo", c.reply);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.error, c.error);
  }
  EXPECT_EQ(collect_done_text(1), "Collected 1 file into the project");
  EXPECT_EQ(collect_done_text(3), "Collected 3 files into the project");
  EXPECT_EQ(cleanup_done_text(1), "Moved 1 unused file to the Trash");
  EXPECT_EQ(cleanup_done_text(4), "Moved 4 unused files to the Trash");
  EXPECT_EQ(cleanup_confirm_label(json{{"count", 2}, {"unsaved_changes", true}}),
            "Save and Move 2 Files to Trash");
  EXPECT_EQ(cleanup_confirm_label(json{{"count", 1}}), "Move 1 File to Trash");
  // Only a boolean true asks for the save first; a flag of another type reads as not set.
  EXPECT_EQ(cleanup_confirm_label(json{{"count", 2}, {"unsaved_changes", "yes"}}), "Move 2 Files to Trash");
  EXPECT_TRUE(flag_of(json{{"clears_undo_history", true}}, "clears_undo_history"));
  // The number 1 is not taken for true, and a reply that isn't an object has no flags set.
  EXPECT_FALSE(flag_of(json{{"reopen_last", 1}}, "reopen_last"));
  EXPECT_FALSE(flag_of(json::array(), "reopen_last"));
  // A value that isn't a string reads as empty text and is not converted: 2140 does not become
  // "2140".
  EXPECT_EQ(text_of(json{{"clock", 2140}}, "clock"), "");
  EXPECT_EQ(text_of(json{{"clock", "21:40"}}, "clock"), "21:40");
  EXPECT_EQ(restore_done_text(json{{"name", "Demo"}, {"clock", "21:40"}}),
            "Restored the 21:40 autosave of Demo \u2014 save to keep it");
  // A negative count reads as 0, as does no reply at all; the result is unsigned, so a plain
  // conversion of -2 would give a huge number.
  EXPECT_EQ(reply_count(json{{"count", -2}}), 0u);
  EXPECT_EQ(reply_count(std::nullopt), 0u);
}

TEST(LibraryReplies, TemplatesRecentAndParentFolders) {
  // One good template, one with a number for its name, and one entry that is no object at all.
  const auto templates = read_template_list(json::parse(
      R"({"templates":[{"name":"beat","title":"Beat","about":"Drums","tracks":["Drums",3]},{"name":7},"x"]})"));
  // Malformed entries are kept as blank ones, so three go in and three come out and the positions
  // still match the reply. The same holds inside "tracks", where the 3 becomes an empty string.
  ASSERT_EQ(templates.size(), 3u);
  EXPECT_EQ(templates[0], (TemplateInfo{"beat", "Beat", "Drums", {"Drums", ""}}));
  EXPECT_EQ(templates[1], TemplateInfo{});
  // An object where the list should be, or a null reply, gives an empty list.
  EXPECT_TRUE(read_template_list(json::parse(R"({"templates":{}})")).empty());
  EXPECT_TRUE(read_template_list(json()).empty());

  const auto recent = read_recent(json::parse(R"({"recent":[{"name":"A","path":"/a"},{"path":1}]})"));
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0], (ProjectRef{"A", "/a"}));
  // A missing name and a numeric path both read as empty, which equals a default ProjectRef; the
  // entry still holds its place.
  EXPECT_EQ(recent[1], ProjectRef{});
  EXPECT_TRUE(read_recent(json()).empty());

  EXPECT_EQ(parent_folder("/music/lib/Song"), "/music/lib");
  // A closing slash does not count as a level of its own. The root and a bare name have no parent,
  // which is returned as an empty string.
  EXPECT_EQ(parent_folder("/music/lib/Song/"), "/music/lib");
  EXPECT_EQ(parent_folder("/"), "");
  EXPECT_EQ(parent_folder("Song"), "");
}

TEST(LibraryDialogChanges, DefaultFolderAndAutosaveRounding) {
  const json settings = json::parse(R"({"folders":[{"path":"/a"},{"path":"/b"},{"path":"/c"}]})");
  // The chosen folder moves to the front and the others keep their order, without a second "/c"
  // further down. The settings hold objects, but the change is a list of plain paths.
  EXPECT_EQ(default_folder_change(settings, "/c"), json::parse(R"({"folders":["/c","/a","/b"]})"));
  // A folder not yet listed is put in front and nothing is dropped.
  EXPECT_EQ(default_folder_change(settings, "/d"), json::parse(R"({"folders":["/d","/a","/b","/c"]})"));
  EXPECT_EQ(default_folder_change(json(), "/d"), json::parse(R"({"folders":["/d"]})"));
  // Minutes round to the nearest half: 2.74 doubled is 5.48, which rounds to 5 and gives 2.5,
  // while 2.76 doubled is 5.52, which rounds to 6 and gives 3.0.
  EXPECT_EQ(autosave_minutes_change(2.74), json::parse(R"({"autosave_minutes":2.5})"));
  EXPECT_EQ(autosave_minutes_change(2.76), json::parse(R"({"autosave_minutes":3.0})"));
  EXPECT_EQ(autosave_keep_change(12.6), json::parse(R"({"autosave_keep":13})"));
  EXPECT_EQ(autosave_minutes_change(2.26), json::parse(R"({"autosave_minutes":2.5})"));
  // The number of autosaves to keep is whole, and a half goes up: 7.5 becomes 8.
  EXPECT_EQ(autosave_keep_change(7.5), json::parse(R"({"autosave_keep":8})"));
  // A value that is no number is null, never a rounded count out of nowhere.
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(autosave_minutes_change(bad), json::parse(R"({"autosave_minutes":null})"));
    EXPECT_EQ(autosave_keep_change(bad), json::parse(R"({"autosave_keep":null})"));
  }
}

TEST(LibraryDialogChanges, FolderTagsAndTheAutosaveSwitch) {
  // The three folders differ in "exists": false, true and not given.
  const json gone = json{{"path", "/a"}, {"exists", false}}, there = json{{"path", "/b"}, {"exists", true}},
             unsaid = json{{"path", "/c"}};
  using T = FolderTag;
  const struct {
    std::size_t index;
    json folder;
    // The tags are compared as a vector, so their order counts: new_projects comes before
    // not_found. The first tag depends on index 0 alone, even when that folder is missing; the
    // second needs an explicit false, so a folder that doesn't say gets no tag.
    std::vector<T> tags;
  } cases[] = {{0, gone, {T::new_projects, T::not_found}},
               {0, there, {T::new_projects}},
               {1, gone, {T::not_found}},
               {1, there, {}},
               {2, unsaid, {}}};
  for (const auto& c : cases) EXPECT_EQ(folder_tags(c.index, c.folder), c.tags) << c.index << c.folder;
  EXPECT_FALSE(autosave_on(json::object()));  // not said: off, and a click on Off turns it on
  EXPECT_FALSE(autosave_on(json()));
  // Only a boolean true counts as on; the number 1 reads as off.
  EXPECT_FALSE(autosave_on(json{{"autosave", 1}}));
  EXPECT_TRUE(autosave_on(json{{"autosave", true}}));
  EXPECT_FALSE(autosave_on(json{{"autosave", false}}));
}

// The project menu's sheets: id, width, title and the whole paragraph under it.
TEST(ProjectDialogTexts, SheetTable) {
  // With a count the dialog is past its checking stage; the plain Collect row below has no reply
  // and so shows the checking text.
  ProjectDialog collect_some = of(Kind::Collect), cleanup_none = of(Kind::CleanUp);
  collect_some.reply = json{{"count", 2}};
  cleanup_none.reply = json{{"count", 0}};
  struct Row {
    ProjectDialog d;
    std::string id;
    float width;
    std::string title, subtitle;
  };
  const Row rows[] = {
      {rename_dialog(entry("Rain", "/m/Rain", 1)), "rename", 440, "Rename Project",
       "The project folder is renamed too. Its audio stays linked."},
      {unsaved_dialog(step(PendingStep::Kind::Open)), "unsaved", 470, "\u201cSong\u201d has unsaved changes",
       "Save your changes before opening another project? If you don't, they are gone, apart from the most "
       "recent autosave in the project's backups folder."},
      {of(Kind::Template), "template", 440, "Save as Template",
       "Keeps the tracks, routing, effects, tempo and key. Clips and audio are left out."},
      {notice_dialog("The template could not be saved", "disk full"), "info", 480,
       "The template could not be saved", "disk full"},
      {of(Kind::New), "new", 660, "New Project", ""},
      {cleanup_none, "cleanup", 560, "Clean Up Unused Audio",
       "Nothing to clean up. Every file in the audio folder is used by a clip, kept as an original take, or "
       "needed by note edits or another project."},
      {of(Kind::Collect), "collect", 580, "Collect Files", "Checking where the project's audio lives\u2026"},
      {collect_some, "collect", 580, "Collect Files",
       "These files are used by the project but live outside its folder. Collecting copies them into the "
       "project's audio folder and saves, so the folder can be moved, backed up or sent on its own. The "
       "originals stay where they are."},
      {of(Kind::Library), "library", 560, "Library and Autosave", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(dialog_id(r.d.kind), r.id);
    EXPECT_EQ(dialog_width(r.d.kind), r.width) << r.id;
    EXPECT_EQ(dialog_title(r.d, "Song"), r.title);
    // Compares the complete paragraph, so a change to any word of these texts has to be made here
    // as well.
    EXPECT_EQ(dialog_body(r.d, "Song"), r.subtitle) << r.id;
  }
  // The singular and the save prefix are chosen independently: a count of 1 with unsaved changes
  // gives "File" and still starts with "Save and".
  const json one_missing = json{{"count", 1}, {"unsaved_changes", true}};
  EXPECT_EQ(cleanup_confirm_label(one_missing), "Save and Move 1 File to Trash");
  EXPECT_EQ(count_text(1, "file"), "1 file");
  EXPECT_EQ(count_text(2, "file"), "2 files");
}

}  // namespace
