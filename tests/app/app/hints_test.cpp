// The status strip's context hints: which context applies, in which order, and the keys each
// row reads from the action table.
#include "app/app/hints.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/app/app.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/views/shared_views.h"
#include "engine/model/project.h"

namespace {

using app::app::HintRow;
using app::app::HintStrip;
using Keys = std::vector<std::string>;

// The `instrument` string becomes the plugin's type. Callers that leave it empty, such as the
// audio tracks, skip the assignment, so `t.instrument` keeps its default. The plugin id is "inst"
// on every track built here, so tests tell tracks apart by the track id alone.
model::Track make_track(std::string id, std::string name, model::TrackKind kind,
                        std::string instrument = {}) {
  model::Track t;
  t.id = std::move(id);
  t.name = std::move(name);
  t.kind = kind;
  if (!instrument.empty()) {
    model::Plugin p;
    p.id = "inst";
    p.type = std::move(instrument);
    t.instrument = p;
  }
  return t;
}

// Any kind other than midi takes the audio branch. Both branches use the same 0 and 2, so clips
// differ only in kind, name and id. The id is set after the factory call so that tests can select
// the clip by a literal such as "beat".
model::Clip make_clip(std::string id, std::string name, model::ClipKind kind) {
  model::Clip c = kind == model::ClipKind::midi ? model::Clip::midi(std::move(name), {}, 0, 2)
                                                : model::Clip::audio(std::move(name), "a.wav", 0, 2);
  c.id = std::move(id);
  return c;
}

// The fixture holds a plain App with three tracks and one clip on each; no window or engine is
// started. A test changes fields of `app` and calls strip() to see which context results.
class Hints : public ::testing::Test {
 protected:
  void SetUp() override {
    model::Project p;
    p.tracks.push_back(make_track("drums", "Drums", model::TrackKind::instrument, "breaker"));
    p.tracks.back().clips.push_back(make_clip("beat", "Beat", model::ClipKind::midi));
    p.tracks.push_back(
        make_track("keys", "A keyboard track with a long name", model::TrackKind::instrument, "tide"));
    p.tracks.back().clips.push_back(make_clip("chords", "Chords", model::ClipKind::midi));
    p.tracks.push_back(make_track("vox", "Vox", model::TrackKind::audio));
    p.tracks.back().clips.push_back(
        make_clip("take", "A sung take whose name runs on", model::ClipKind::audio));
    set(std::move(p));
  }
  // Swaps in a whole new immutable project and leaves the selection as it was, so ids selected
  // earlier may name nothing in the new one.
  void set(model::Project p) { app.project = std::make_shared<const model::Project>(std::move(p)); }
  // Both settings are needed: with the editor tab chosen but the panel collapsed, or with another
  // tab in front, the strip falls back to the clip's own hints.
  void editor_shown() {
    app.panels.lower_tab = app::layout::LowerTab::editor;
    app.panels.lower_collapsed = false;
  }
  // Computed afresh on each call and returned by value, so a HintStrip kept in a test does not
  // follow later changes to `app`.
  HintStrip strip() const { return app::app::hint_strip(app); }
  app::app::App app;
};

// All five contexts are made true at once, and each pass checks the title, then removes the
// context that won. The last title, "Beat", also relies on the default panels not showing the
// editor, since this clip would otherwise give "Step grid".
TEST_F(Hints, ContextsTakePrecedenceInOrder) {
  app.selection.selected_clip = "beat";
  app.transport.count_in = true;
  app.transport.recording = true;
  // A default entry is enough, because the context depends on the optional holding a value.
  app.shared_views.sounds.dragged = app::sounds_ui::SoundEntry{};
  app.shared_views.arrange.cut_tool = true;
  for (const char* title : {"Counting in", "Recording", "Drop", "Cut tool", "Beat"}) {
    EXPECT_EQ(strip().title, title);
    // One flag is cleared per pass, in the same order as the titles. Counting in goes first while
    // recording is still true, which shows that it outranks recording. The fifth pass clears the
    // cut tool a second time, with no effect.
    if (app.transport.count_in)
      app.transport.count_in = false;
    else if (app.transport.recording)
      app.transport.recording = false;
    else if (app.shared_views.sounds.dragged)
      app.shared_views.sounds.dragged.reset();
    else
      app.shared_views.arrange.cut_tool = false;
  }
}

TEST_F(Hints, RowsReadTheActionTable) {
  app.transport.recording = true;
  const HintStrip rec = strip();
  // Row counts are asserted, not merely expected, because indexing past the end of a vector is
  // undefined.
  ASSERT_EQ(rec.rows.size(), 2u);
  EXPECT_EQ(rec.rows[0].keys, Keys{"Space"});
  EXPECT_EQ(rec.rows[0].verb, "stop and keep the take");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(rec.rows[1].keys, (Keys{"Ctrl", "Z"}));

  // Recording outranks the idle and cut tool contexts, so it has to be off before either can be
  // seen.
  app.transport.recording = false;
  const HintStrip idle = strip();  // tracks, nothing selected
  EXPECT_EQ(idle.title, "");
  ASSERT_EQ(idle.rows.size(), 4u);
  EXPECT_EQ(idle.rows[2].keys, (Keys{"Ctrl", "K"}));
  EXPECT_EQ(idle.rows[3].keys, Keys{"?"});  // Shift-slash shows as "?" alone
  EXPECT_EQ(idle.rows[3].verb, "all shortcuts");

  app.shared_views.arrange.cut_tool = true;
  const HintStrip cut = strip();
  ASSERT_EQ(cut.rows.size(), 4u);
  EXPECT_EQ(cut.rows[1].keys, (Keys{"Alt", "Click"}));
  EXPECT_EQ(cut.rows[2].keys, Keys{"X"});
}

TEST_F(Hints, SeveralTracksNeedTheSelectedTrackAndTwoThatExist) {
  app.selection.selected_track = "drums";
  // Three ids are selected but "gone" matches no track, so the title counts 2.
  app.selection.selected_tracks = {"drums", "keys", "gone"};
  EXPECT_EQ(strip().title, "2 tracks");
  EXPECT_EQ(strip().rows[0].verb, "delete them");
  app.selection.selected_clip = "beat";  // a selected clip wins
  EXPECT_EQ(strip().title, "Beat");
  app.selection.selected_clip = "gone";  // a clip id that names nothing is no clip
  EXPECT_EQ(strip().title, "2 tracks");
  app.selection.selected_clip.reset();
  app.selection.selected_tracks = {"drums", "gone"};  // only one exists
  EXPECT_EQ(strip().title, "Drums");
  // Both ids exist, yet the set lacks the selected track "drums", so the strip describes that one
  // track instead.
  app.selection.selected_tracks = {"keys", "vox"};  // without the selected track
  EXPECT_EQ(strip().title, "Drums");
}

// Each row sets the clip and all four switches, so nothing carries over from the row before and
// rows can be added or reordered freely.
TEST_F(Hints, EditorViewsFollowTheTrackAndTheSwitches) {
  struct Case {
    const char* clip;
    bool drums_in_piano_roll, melodic_in_step_grid, vocal, collapsed;
    const char* title;
  };
  // Without switches, the clip on the "breaker" track opens as a step grid and the one on the
  // "tide" track as a piano roll; each switch turns its own kind round. Collapsing the panel
  // brings back the clip's name even when a vocal or grid view is active.
  const Case cases[] = {
      {"beat", false, false, false, false, "Step grid"},
      {"beat", true, false, false, false, "Piano roll"},
      {"beat", false, false, false, true, "Beat"},
      {"chords", false, false, false, false, "Piano roll"},
      {"chords", false, true, false, false, "Step grid"},
      {"take", false, false, false, false, "A sung take whose name"},
      {"take", false, false, true, false, "Notes"},
      {"take", false, false, true, true, "A sung take whose name"},
  };
  editor_shown();
  for (const Case& c : cases) {
    app.selection.selected_clip = c.clip;
    app.shared_views.editor.drums_in_piano_roll = c.drums_in_piano_roll;
    app.shared_views.editor.melodic_in_step_grid = c.melodic_in_step_grid;
    app.selection.vocal_editor_active = c.vocal;
    app.panels.lower_collapsed = c.collapsed;
    EXPECT_EQ(strip().title, c.title) << c.clip;
  }
  app.selection.selected_clip = "take";
  app.selection.vocal_editor_active = false;
  app.panels.lower_collapsed = false;
  // The full name has 30 characters and is cut after "name". It is plain ASCII, so the byte count
  // equals the character count.
  EXPECT_EQ(strip().title.size(), 22u);  // 22 characters of the clip's name
  app.panels.lower_tab = app::layout::LowerTab::mixer;
  app.selection.vocal_editor_active = true;  // the notes context needs the editor shown
  // Had the vocal flag won here, the title would be "Notes", with 5 characters.
  EXPECT_EQ(strip().title.size(), 22u);
}

// The piano roll's hint names its gestures as the roll reads them: Ctrl and a drag draws, a
// plain drag moves a note or selects a box; then the edge, the keys and play.
TEST_F(Hints, ThePianoRollHintSaysWhatItsGesturesDo) {
  editor_shown();
  app.selection.selected_clip = "chords";
  const HintStrip roll = strip();
  ASSERT_EQ(roll.title, "Piano roll");
  ASSERT_EQ(roll.rows.size(), 6u);
  EXPECT_EQ(roll.rows[0].keys, (Keys{"Ctrl", "Drag"}));
  EXPECT_EQ(roll.rows[0].verb, "draw");
  EXPECT_EQ(roll.rows[1].keys, (Keys{"Drag"}));
  EXPECT_EQ(roll.rows[1].verb, "move or select");
  const std::pair<Keys, const char*> rest[] = {
      {{"Right edge"}, "length"}, {{"Delete"}, "remove"}, {{"P"}, "step grid"}, {{"Space"}, "play"}};
  // The first two rows are checked above, so index 0 to 3 here maps to rows 2 to 5, which
  // completes the six.
  for (std::size_t i = 0; i < std::size(rest); ++i) {
    EXPECT_EQ(roll.rows[2 + i].keys, rest[i].first) << i;
    EXPECT_EQ(roll.rows[2 + i].verb, std::string(rest[i].second)) << i;
  }
}

// The editor is not shown in this test, so a selected clip gives the clip's rows and not those of
// an editing view. The row counts differ by kind: 8 for midi and 7 for audio, then 8 for an
// instrument track and 9 for an audio track.
TEST_F(Hints, ClipAndTrackRowsByKind) {
  app.selection.selected_clip = "chords";
  const HintStrip midi = strip();
  ASSERT_EQ(midi.rows.size(), 8u);
  EXPECT_EQ(midi.rows[0].verb, "split");
  EXPECT_EQ(midi.rows[6].verb, "zoom to it");
  app.selection.selected_clip = "take";
  const HintStrip audio = strip();
  ASSERT_EQ(audio.rows.size(), 7u);
  EXPECT_EQ(audio.rows[1].verb, "crossfade");

  app.selection.selected_clip = "nothing-here";  // an unknown clip counts as none
  app.selection.selected_track = "keys";
  const HintStrip inst = strip();
  // Track names are cut at 18 characters, shorter than the 22 a clip's name gets.
  EXPECT_EQ(inst.title, "A keyboard track w");
  ASSERT_EQ(inst.rows.size(), 8u);
  EXPECT_EQ(inst.rows[0].verb, "choose instrument");
  app.selection.selected_track = "vox";
  const HintStrip aud = strip();
  ASSERT_EQ(aud.rows.size(), 9u);
  EXPECT_EQ(aud.rows[8].keys, Keys{"/"});
}

TEST_F(Hints, NamesAreCutByCharactersAndAnEmptyProjectIsANewSong) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\u00e9";  // two bytes each
  model::Project p;
  p.tracks.push_back(make_track("t", twenty, model::TrackKind::audio));
  set(p);
  app.selection.selected_track = "t";
  // The name is 20 characters in 40 bytes. The cut at 18 characters falls at byte 36; a cut by
  // bytes would end after 9 letters.
  EXPECT_EQ(strip().title, twenty.substr(0, 36));
  set(model::Project{});
  // The selected track "t" went away with the old project, so the stale id must not stop the empty
  // project's own hints from showing.
  const HintStrip song = strip();
  EXPECT_EQ(song.title, "New song");
  ASSERT_EQ(song.rows.size(), 5u);
  EXPECT_EQ(song.rows[0].keys, (Keys{"Ctrl", "R"}));
  EXPECT_EQ(song.rows[4].verb, "ask the assistant");
}

}  // namespace
