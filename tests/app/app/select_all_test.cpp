// Select-all: notes of the focused MIDI clip, else every clip and track.
#include <gtest/gtest.h>

#include <memory>

#include "app/app/app.h"
#include "app/app/edit_actions.h"
#include "engine/model/project.h"

namespace {

// The tests build small projects, install them in a bare App and call the selection functions
// directly, then read the result from app.selection. A test edits its own local Project and has to
// pass it to set again before the app sees the change. The selection is not reset between calls in
// one test, so a later step starts from what the earlier one left.
class SelectAll : public ::testing::Test {
 protected:
  void set(model::Project p) { app.project = std::make_shared<const model::Project>(std::move(p)); }
  static model::Track track(std::string id) {
    model::Track t;
    t.id = std::move(id);
    return t;
  }
  app::app::App app;
};

TEST_F(SelectAll, ClipsAndTracksKeepTheSelectedTrack) {
  model::Project p;
  p.tracks = {track("a"), track("b")};
  model::Clip one = model::Clip::audio("one", "x.wav", 0, 1), two = model::Clip::audio("two", "x.wav", 1, 1);
  one.id = "one";
  two.id = "two";
  p.tracks[1].clips = {one, two};
  set(p);
  app.selection.selected_track = "a";
  app.selection.notes_focus = true;  // an audio clip's notes are not selectable: clips and tracks
  app::app::select_all(app);
  // The first clip becomes the primary one and is left out of selected_clips, which holds just the
  // further clips. selected_tracks differs: it lists the selected track "a" too.
  EXPECT_EQ(app.selection.selected_clip, std::optional<std::string>("one"));
  EXPECT_EQ(app.selection.selected_clips, std::vector<std::string>{"two"});
  EXPECT_EQ(app.selection.selected_track, std::optional<std::string>("a"));
  EXPECT_EQ(app.selection.selected_tracks, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(app.selection.notes_focus);

  // Without clips: no clip; a selected track that is gone gives the first track.
  p.tracks[1].clips.clear();
  set(p);
  app.selection.selected_track = "gone";
  app::app::select_all(app);
  EXPECT_FALSE(app.selection.selected_clip);
  EXPECT_EQ(app.selection.selected_track, std::optional<std::string>("a"));
  set(model::Project{});
  // The selected track is still "a" from the call before, so this shows that an empty project
  // clears it.
  app::app::select_all(app);
  EXPECT_FALSE(app.selection.selected_track);
  EXPECT_TRUE(app.selection.selected_tracks.empty());
}

TEST_F(SelectAll, TheFocusedMidiClipSelectsItsNotes) {
  model::Project p;
  p.tracks = {track("keys")};
  // Five default notes are enough, since notes are selected by index: 0 to 4.
  model::Clip c = model::Clip::midi("riff", std::vector<model::Note>(5), 0, 4);
  c.id = "riff";
  p.tracks[0].clips = {c};
  set(p);
  app.selection.selected_clip = "riff";
  app.selection.selected_track = "keys";
  app.selection.notes_focus = true;
  app.panels.lower_tab = app::layout::LowerTab::editor;
  app::app::select_all(app);
  EXPECT_EQ(app.selection.selected_notes, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(app.selection.selected_tracks.empty());  // the clip and track selection stay as they were
  EXPECT_TRUE(app.selection.notes_focus);
  app.panels.lower_tab = app::layout::LowerTab::mixer;  // the editor not shown: clips and tracks
  // notes_focus is still true here, so the tab alone turns the selection from notes to tracks.
  app::app::select_all(app);
  EXPECT_EQ(app.selection.selected_tracks, std::vector<std::string>{"keys"});
}

TEST_F(SelectAll, ClipIdsStartAtThePrimaryClip) {
  model::Project p;
  p.tracks = {track("a")};
  for (const char* id : {"one", "two", "three"}) {
    model::Clip c = model::Clip::audio(id, "x.wav", 0, 1);
    c.id = id;
    p.tracks[0].clips.push_back(c);
  }
  set(p);
  struct Case {
    std::optional<std::string> primary;
    std::vector<std::string> further;
    std::vector<std::string> ids;
  };
  // The primary clip comes first, then the further ones in their order, without ids the project
  // lacks and without repeats: "two" with gone, one, two, one gives two, one. A primary id whose
  // clip is gone still lets the further clips count, so the last case gives "three".
  const Case cases[] = {
      {std::nullopt, {"two"}, {}},  // further clips without a primary one act on nothing
      {"two", {"gone", "one", "two", "one"}, {"two", "one"}},
      {"gone", {"three"}, {"three"}},
  };
  for (const Case& c : cases) {
    app.selection.selected_clip = c.primary;
    app.selection.selected_clips = c.further;
    EXPECT_EQ(app::app::selected_clip_ids(app), c.ids) << c.primary.value_or("none");
  }
}

}  // namespace
