// The menu model and its item ids, and the action table's texts.
#include "ui/actions/menu.h"

#include <gtest/gtest.h>

#include "app/features/ux/add_track_menu.h"
#include "engine/model/project.h"
#include "ui/actions/actions.h"

namespace {

using app::menu::MenuCommand;

// A key the menu can show is an accelerator; any other key follows the label after four spaces.
TEST(Menu, KeysAMenuCannotShowFollowTheLabel) {
  // Each case expects one of three shapes: the key inside the text with an empty accelerator, a
  // plain text with its key as the accelerator, or no key in either place.
  app::menu::MenuBar bar = app::menu::build_menu_bar();
  const struct {
    const char* id;
    const char* text;
    const char* accelerator;
  } cases[] = {
      {"split_tool", "Cut Tool    T", ""},
      {"nudge_left", "Nudge Clip Earlier    Alt+\u2190", ""},
      {"lower_fold", "Fold the Lower Zone    Ctrl+0", ""},
      {"video_viewer", "Video Viewer    Ctrl+Shift+V", ""},
      {"split", "Split at Playhead", "Ctrl+E"},
      {"zoom_in", "Zoom In", "Ctrl++"},
      {"mixer", "Mixer", "Ctrl+1"},
      {"delete_track", "Delete Track", "Ctrl+Delete"},
      {"new_click", "New Click Track", ""},
      // The fixed items take their action's accelerator; Cut, Copy and Paste keep their own.
      {"new", "New Project\u2026", "Ctrl+N"},
      {"save_as", "Save As\u2026", "Ctrl+Shift+S"},
      {"library", "Library and Autosave\u2026", "Ctrl+,"},
      {"files", "Project Files", "Ctrl+Shift+F"},
      {"assistant", "Assistant", "Ctrl+Shift+A"},
      {"video_import", "Import Video\u2026", ""},
      {"cut", "Cut", "Ctrl+X"},
  };
  for (const auto& c : cases) {
    const app::menu::Item* it = app::menu::find_item(bar, c.id);
    // An id that is not found comes back as null, so this stops the test before the pointer is
    // read; the cases after it are then not run.
    ASSERT_NE(it, nullptr) << c.id;
    EXPECT_EQ(it->text, c.text) << c.id;
    EXPECT_EQ(it->accelerator, c.accelerator) << c.id;
  }
}

TEST(Menu, DumpShowsEveryMenuWithSeparators) {
  const std::string d = app::menu::dump(app::menu::build_menu_bar());
  // Searching backwards from position 0 can match only there, so this checks that the dump begins
  // with the heading.
  EXPECT_EQ(d.rfind("menu bar:\n", 0), 0u);
  // Menu titles are indented by two spaces and their items by four. Keeping the title and its
  // first item in one string also checks that nothing stands between them.
  EXPECT_NE(d.find("  Track \u25b8\n    New Audio Track\n"), std::string::npos) << d;
  EXPECT_NE(
      d.find("    Privacy\u2026\n    \u2014\n    Services\n    \u2014\n    Hide Tembrix\n    Hide Others\n"
             "    Show All\n    \u2014\n    Quit Tembrix\n"),
      std::string::npos)
      << d;
  // The newline directly after the label is what shows that no key text follows it.
  EXPECT_NE(d.find("    New Project\u2026\n"), std::string::npos) << d;  // no accelerators
  for (const char* acc : {"Ctrl+N", "Ctrl+Q", "Ctrl+Z", "Ctrl+T", "Ctrl+K"})
    EXPECT_EQ(d.find(acc), std::string::npos) << acc;
  EXPECT_NE(d.find("    \u2014\n"), std::string::npos);
  // A freshly built bar has this item disabled; the next test enables it by marking the project as
  // saved.
  EXPECT_NE(d.find("    Collect Files\u2026 (disabled)\n"), std::string::npos);
  // Six spaces, because the placeholder sits one level deeper, inside a submenu that has not been
  // filled yet.
  EXPECT_NE(d.find("      No Recent Projects (disabled)\n"), std::string::npos);
  EXPECT_EQ(d.substr(d.size() - 2), "\n\n");
}

TEST(Menu, OpenRecentKeepsTwelveAndRefillsOnlyOnChange) {
  app::menu::MenuBar bar = app::menu::build_menu_bar();
  std::vector<std::string> many;
  for (int i = 0; i < 15; ++i) many.push_back("Song " + std::to_string(i));
  // The result tells whether the submenu was rebuilt: true for this first list, false below when
  // the same list is given again.
  EXPECT_TRUE(app::menu::open_recent_submenu(bar, many));
  const app::menu::Item* recent = app::menu::find_item(bar, "recent");
  // Of the 15 names 12 are kept, and two closing entries bring the count to 14; the last of them
  // is Clear Menu.
  ASSERT_EQ(recent->children.size(), 14u);
  // The ids count from 0, so the twelfth project is number 11.
  EXPECT_EQ(recent->children[11].id, "recent:11");
  EXPECT_EQ(recent->children.back().text, "Clear Menu");
  // All 15 names are passed again, so the list must count as unchanged even though only 12 of them
  // are shown.
  EXPECT_FALSE(app::menu::open_recent_submenu(bar, many));
  app::menu::set_project_saved(bar, true);
  EXPECT_TRUE(app::menu::find_item(bar, "collect")->enabled);
}

TEST(Menu, ItemIdsBecomeCommands) {
  struct Case {
    const char* id;
    // Empty when the id stands for no command. The last member of a command is the number after
    // "recent:", and 0 for the other kinds.
    std::optional<MenuCommand> want;
  };
  const Case cases[] = {
      {"save", MenuCommand{MenuCommand::Kind::fixed, "save", 0}},
      {"undo", MenuCommand{MenuCommand::Kind::fixed, "undo", 0}},  // fixed words win over actions
      {"recent:+3", MenuCommand{MenuCommand::Kind::recent, "recent", 3}},
      {"recent:", std::nullopt},
      {"recent:-1", std::nullopt},
      {"assistant", MenuCommand{MenuCommand::Kind::fixed, "assistant", 0}},
      {"assistant_toggle", MenuCommand{MenuCommand::Kind::action, "assistant_toggle", 0}},
      {"frobnicate", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::menu::command_of(c.id), c.want) << c.id;
}

TEST(Actions, BindingTexts) {
  EXPECT_EQ(app::shortcuts::shortcut_text("play"), "Space");
  EXPECT_EQ(app::shortcuts::shortcut_text("redo"), "Ctrl+Shift+Z");
  EXPECT_EQ(app::shortcuts::shortcut_text("shortcuts"), "?");
  EXPECT_EQ(app::shortcuts::shortcut_text("nudge_left"), "Alt+\u2190");
  // An unknown action gives an empty text instead of failing; the hover test below uses the same
  // id and expects its text back unchanged.
  EXPECT_EQ(app::shortcuts::shortcut_text("nothing"), "");
}

// Hover texts name the key the table binds, in the menus' spelling: Export is Shift-Ctrl-E
// (Ctrl-E splits a clip); an action without a key keeps its text alone.
TEST(Actions, HoverTextsNameTheTablesKey) {
  // The hover spelling differs from the one tested above: redo is "Ctrl+Shift+Z" there and
  // "Shift-Ctrl-Z" here, with hyphens and Shift first.
  const struct {
    const char* text;
    const char* id;
    const char* want;
  } cases[] = {
      {"Export the mix, stems or delivery masters", "export",
       "Export the mix, stems or delivery masters (Shift-Ctrl-E)"},
      {"Undo", "undo", "Undo (Ctrl-Z)"},
      {"Redo", "redo", "Redo (Shift-Ctrl-Z)"},
      {"Projects", "projects", "Projects (Shift-Ctrl-O)"},
      {"Keyboard Shortcuts", "shortcuts", "Keyboard Shortcuts (?)"},
      {"Plain", "nothing", "Plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::shortcuts::with_key(c.text, c.id), c.want) << c.id;
}

}  // namespace

namespace {

TEST(AddTrackMenu, TitlesAndTheFreeInput) {
  EXPECT_EQ(app::ux::strip_new("New Audio Track"), "Audio Track");
  // The prefix is removed as often as it occurs at the front, not just once, which can leave
  // nothing.
  EXPECT_EQ(app::ux::strip_new("New New "), "");
  EXPECT_EQ(app::ux::strip_new("Bus"), "Bus");

  model::Project p = model::Project::new_("T", 48000);
  EXPECT_EQ(app::ux::free_input(p), 1);
  // The helper holds p by reference, so it appends to whatever project p contains at the time of
  // the call, including the one assigned further down.
  auto audio = [&](std::vector<std::uint64_t> in, model::TrackKind kind = model::TrackKind::audio) {
    model::Track t = model::Track::new_(kind, "t", p.tracks.size());
    t.input = std::move(in);
    p.tracks.push_back(std::move(t));
  };
  audio({0, 1});
  audio({3});
  audio({2}, model::TrackKind::instrument);  // only audio tracks count
  // Tracks store inputs counted from 0, while the result counts from 1. Audio tracks hold 0, 1 and
  // 3, and the instrument's 2 is ignored, so index 2 is the lowest free one and is returned as 3.
  EXPECT_EQ(app::ux::free_input(p), 3);
  model::Project full = model::Project::new_("F", 48000);
  std::vector<std::uint64_t> all;
  for (std::uint64_t i = 0; i < 64; ++i) all.push_back(i);
  p = full;
  audio(all);
  // With all 64 inputs, 0 to 63, taken by one track, the answer falls back to the first input.
  EXPECT_EQ(app::ux::free_input(p), 1);
}

}  // namespace
