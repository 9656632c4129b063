// The piano roll driven through the raw-input hook over a real engine: drawing, moving,
// resizing, box-selecting and deleting notes, sweeping velocities and drawing a controller
// curve; each gesture leaves as one command, which the engine runs, and the clip it leaves is
// checked. The JSON builders and the stroke and snap rules as values.
#include "app/features/editors/piano_roll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/app/editors/editor_actions.h"
#include "app/app/keys.h"
#include "app/app/layout/main_layout.h"
#include "app/app/view_sink.h"
#include "app/app/views/editor_tab_view.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/key_codes.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
namespace ed = app::editors;

// The roll over (0, 0)–(1200, 500): grid from x 54, rows of 11 from y 28, lane 444..500. The
// tests fix 100 points per beat from beat 0 and pitch 72 at the grid's top.
constexpr float k_gl = 54;
float bx(double beat) { return k_gl + static_cast<float>(beat * 100); }
float row_mid(int pitch) { return 28 + 11.0f * static_cast<float>(71 - pitch) + 5.5f; }
constexpr float k_lane_bottom = 500;

class PianoRoll : public ::testing::Test {
 protected:
  void SetUp() override {
    track_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    const Json notes = Json::array({{{"pitch", 60}, {"start", 0.0}, {"length", 1.0}, {"velocity", 100}},
                                    {{"pitch", 64}, {"start", 2.0}, {"length", 1.0}, {"velocity", 100}},
                                    {{"pitch", 67}, {"start", 3.0}, {"length", 0.5}, {"velocity", 100}}});
    a_.setup("midi_clip_create", {{"track", track_}, {"start", 0.0}, {"length", 4.0}, {"notes", notes}});
    rest();
    view().px_per_beat = 100;
    view().scroll_beats = 0;
    view().top_pitch = 72;
    rest();
  }
  ed::PianoRollView& view() { return app::views::editor_tab_view(a_.app->view_table).records().piano_roll; }
  const model::Clip& clip() const { return a_.app->project->tracks.at(0).clips.at(0); }
  void frame(RawInput in, double dt = 1.0 / 60) {
    ui_.frame(
        in,
        [this](const app::views::Area& area) {
          a_.app->frame_time += 1.0 / 60;
          app::views::Area roll = area;
          roll.rect = {0, 0, 1200, 500};
          app::app::AppViewIo io(*a_.app);
          ed::piano_roll(io.io(), view(), {a_.app->selection.selected_notes, a_.app->selection.notes_focus},
                         roll, a_.app->project->tracks.at(0), clip());
        },
        dt);
  }
  void rest() { frame({{test_app::mods(0), test_app::move(1190, 20)}}, 0.5); }
  void drag(float fx, float fy, float tx, float ty, int mods = 0) {
    frame({{test_app::mods(mods), test_app::move(fx, fy)}});
    frame({{test_app::down(fx, fy)}});
    for (int i = 1; i <= 4; ++i) {
      const float f = static_cast<float>(i) / 4;
      frame({{test_app::move(fx + (tx - fx) * f, fy + (ty - fy) * f)}});
    }
    frame({{test_app::up(tx, ty)}});
    frame({{test_app::mods(0)}});
  }
  // The one command sent since the last look, run on the engine.
  Json one(const std::string& name) {
    const std::optional<Json> args = a_.apply_one(name);
    if (!args) return Json();
    rest();
    return *args;
  }

  test_app::HeadlessUi ui_{1200, 500};
  test_app::RecordedApp a_;
  std::string track_;
};

TEST_F(PianoRoll, CommandDragDrawsANoteOnTheGrid) {
  // From beat 1.1 to beat 2.3 on pitch 62: the start snaps down to 1, the end to the nearest
  // sixteenth.
  drag(bx(1.1), row_mid(62), bx(2.3), row_mid(62), app::shell::k_mod_command);
  one("midi_notes_set");
  ASSERT_EQ(clip().notes.size(), 4u);
  const model::Note& n = clip().notes[3];
  EXPECT_EQ(n.pitch, 62);
  EXPECT_DOUBLE_EQ(n.start, 1.0);
  EXPECT_DOUBLE_EQ(n.length, 1.25);
  EXPECT_EQ(n.velocity, 100);
  EXPECT_EQ(a_.app->selection.selected_notes, (std::vector<std::size_t>{3}));
}

TEST_F(PianoRoll, DragMovesANoteASemitoneAndABeatAndResizeLengthens) {
  drag(bx(0.5), row_mid(60), bx(1.5), row_mid(61));
  one("midi_notes_set");
  EXPECT_EQ(clip().notes[0].pitch, 61);
  EXPECT_DOUBLE_EQ(clip().notes[0].start, 1.0);
  EXPECT_DOUBLE_EQ(clip().notes[0].length, 1.0);
  EXPECT_EQ(clip().notes[1].pitch, 64) << "only the grabbed note moved";
  // Its right edge, dragged a beat later.
  drag(bx(2.0) - 2, row_mid(61), bx(3.0) - 2, row_mid(61));
  one("midi_notes_set");
  EXPECT_DOUBLE_EQ(clip().notes[0].length, 2.0);
  EXPECT_DOUBLE_EQ(clip().notes[0].start, 1.0);
}

TEST_F(PianoRoll, MovesStopAtBeatZeroAndADragBackSendsNothing) {
  // Both selected notes move together, three rows up and far past the clip's start.
  a_.app->selection.selected_notes = {0, 2};
  drag(bx(3.25), row_mid(67), -300, row_mid(70));
  one("midi_notes_set");
  EXPECT_DOUBLE_EQ(clip().notes[0].start, 0.0) << "pushed below beat 0 stops at 0";
  EXPECT_DOUBLE_EQ(clip().notes[2].start, 0.0);
  EXPECT_EQ(clip().notes[2].pitch, 70);
  EXPECT_EQ(clip().notes[0].pitch, 63);
  EXPECT_EQ(clip().notes[1].pitch, 64) << "an unselected note stays";
  // A drag that comes back to where it began sends nothing.
  frame({{test_app::move(bx(2.5), row_mid(64))}});
  frame({{test_app::down(bx(2.5), row_mid(64))}});
  frame({{test_app::move(bx(2.5) + 80, row_mid(64))}});
  frame({{test_app::move(bx(2.5), row_mid(64))}});
  frame({{test_app::up(bx(2.5), row_mid(64))}});
  rest();
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(PianoRoll, RubberBandSelectsAndQuantizeAndDeleteActOnTheSelection) {
  drag(bx(1.8), row_mid(70), bx(3.2), row_mid(63));
  EXPECT_EQ(a_.app->selection.selected_notes, (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(a_.app->selection.notes_focus);
  EXPECT_TRUE(a_.sent().empty()) << "a box selection sends nothing";
  // The quantize action takes the roll's grid and the selected notes.
  view().grid = "1/8";
  a_.app->selection.selected_clip = clip().id;
  // Not while the lower panel shows another tab: nothing is sent and nothing said.
  a_.app->panels.lower_tab = app::layout::LowerTab::mixer;
  a_.app->status.reset();
  app::editors::quantize_selected_notes(*a_.app);
  EXPECT_TRUE(a_.sent().empty());
  EXPECT_FALSE(a_.app->status.has_value());
  a_.app->panels.lower_tab = app::layout::LowerTab::editor;
  app::editors::quantize_selected_notes(*a_.app);
  const Json q = one("midi_quantize");
  EXPECT_EQ(q["grid"], "1/8");
  EXPECT_EQ(q["notes"], Json::array({1, 2}));
  // The header's "+1" transposes the selection.
  bool clicked = false;
  for (const ed::DrawnButton& b : ed::last_row())
    if (b.label == "+1") {
      frame({{test_app::move(b.rect.center().x, b.rect.center().y)}});
      frame({{test_app::down(b.rect.center().x, b.rect.center().y)}});
      frame({{test_app::up(b.rect.center().x, b.rect.center().y)}});
      clicked = true;
    }
  ASSERT_TRUE(clicked);
  const Json t = one("midi_transpose");
  EXPECT_EQ(t["semitones"], 1);
  EXPECT_EQ(t["notes"], Json::array({1, 2}));
  EXPECT_EQ(clip().notes[1].pitch, 65);
  // A right-click on a note removes it.
  frame({{test_app::move(bx(0.5), row_mid(60))}});
  frame({{test_app::down(bx(0.5), row_mid(60), 1)}});
  frame({{test_app::up(bx(0.5), row_mid(60), 1)}});
  one("midi_notes_set");
  ASSERT_EQ(clip().notes.size(), 2u);
  EXPECT_EQ(clip().notes[0].pitch, 65) << "the transposed note is now the first";
}

// On a drum part the header's transpose moves no whole clip (each pitch is another drum): the
// status line says so in the musician's words, naming no command or argument; notes picked by
// hand are moved, as the arrow keys move them.
TEST_F(PianoRoll, HeaderTransposeOnADrumPartSpeaksPlainly) {
  a_.setup("track_set", {{"track", track_}, {"name", "Drums"}});
  rest();
  const auto click = [&](const char* label) {
    for (const ed::DrawnButton& b : ed::last_row())
      if (b.label == label) {
        frame({{test_app::move(b.rect.center().x, b.rect.center().y)}});
        frame({{test_app::down(b.rect.center().x, b.rect.center().y)}});
        frame({{test_app::up(b.rect.center().x, b.rect.center().y)}});
        rest();
        return true;
      }
    return false;
  };
  ASSERT_TRUE(click("+1"));
  // What reached the status line, the window's own check or the engine's reply.
  for (const auto& sent : a_.sent()) {
    const auto r = a_.engine->command(sent.name, sent.args);
    if (!r) a_.app->show_status(r.error(), true);
  }
  ASSERT_TRUE(a_.app->status.has_value());
  const std::string& text = a_.app->status->text;
  EXPECT_NE(text.find("looks like drums"), std::string::npos) << text;
  for (const char* raw : {"force", "midi_transpose", "true", "pass "})
    EXPECT_EQ(text.find(raw), std::string::npos) << raw << " in: " << text;
  EXPECT_EQ(clip().notes[0].pitch, 60) << "nothing moved";
  a_.app->selection.selected_notes = {0};
  rest();
  ASSERT_TRUE(click("+1"));
  const Json t = one("midi_transpose");
  EXPECT_EQ(clip().notes[0].pitch, 61) << t.dump();
}

TEST_F(PianoRoll, VelocitySweepRampsTheNotesUnderIt) {
  // From the lane's foot past note 0 to its top under note 2: low rising to 127.
  frame({{test_app::move(bx(0.0) + 1, k_lane_bottom - 3)}});
  frame({{test_app::down(bx(0.0) + 1, k_lane_bottom - 3)}});
  frame({{test_app::move(bx(0.0) + 3, k_lane_bottom - 10)}});
  frame({{test_app::move(bx(1.0), k_lane_bottom - 20)}});
  frame({{test_app::move(bx(2.0) + 1, k_lane_bottom - 30)}});
  frame({{test_app::move(bx(3.0) + 1, k_lane_bottom - 51)}});
  frame({{test_app::up(bx(3.0) + 1, k_lane_bottom - 51)}});
  one("midi_notes_set");
  const auto& n = clip().notes;
  EXPECT_EQ(n[0].velocity, 19);
  EXPECT_EQ(n[1].velocity, 72);
  EXPECT_EQ(n[2].velocity, 127);
  EXPECT_EQ(n[0].pitch, 60) << "nothing else changed";
}

TEST_F(PianoRoll, ControllerStrokeDrawsACurve) {
  view().lane = 1;  // the mod wheel
  drag(bx(0.0) + 1, k_lane_bottom - 3, bx(3.0), k_lane_bottom - 51);
  const Json args = one("midi_ctl_set");
  EXPECT_EQ(args["controller"], "cc 1");
  ASSERT_GE(args["points"].size(), 3u);
  std::vector<model::Ctl> ctl;
  for (const model::Ctl& c : clip().ctl)
    if (c.num == 1) ctl.push_back(c);
  ASSERT_EQ(ctl.size(), args["points"].size());
  for (std::size_t i = 1; i < ctl.size(); ++i) {
    EXPECT_GT(ctl[i].at, ctl[i - 1].at);
    EXPECT_GT(ctl[i].val, ctl[i - 1].val) << "the curve rises with the stroke";
  }
  EXPECT_EQ(ctl.back().val, 127);
}

TEST_F(PianoRoll, KeysAuditionOneNoteAtATime) {
  frame({{test_app::move(20, row_mid(60))}});
  frame({{test_app::down(20, row_mid(60))}});
  frame({{test_app::move(20, row_mid(62))}});
  frame({{test_app::up(20, row_mid(62))}});
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 4u);
  const std::vector<std::pair<int, bool>> want{{60, true}, {60, false}, {62, true}, {62, false}};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].name, "note_preview");
    EXPECT_EQ(sent[i].args["pitch"], want[i].first) << i;
    EXPECT_EQ(sent[i].args["on"], want[i].second) << i;
  }
  EXPECT_TRUE(a_.apply(sent)) << "the engine takes them";
  EXPECT_TRUE(clip().notes.size() == 3 && a_.app->project->tracks[0].clips.size() == 1) << "nothing changed";
}

// An agent's edit of the same clip lands while a note is being dragged: the drag, made from
// the notes before it, is refused instead of silently putting the old notes back; an edit made
// from the current notes keeps the expression of the notes it does not touch.
TEST_F(PianoRoll, ADragIsRefusedWhenTheClipChangedMeanwhileAndKeepsOtherNotesWhole) {
  frame({{test_app::move(bx(0.5), row_mid(60))}});
  frame({{test_app::down(bx(0.5), row_mid(60))}});
  for (int i = 1; i <= 4; ++i) frame({{test_app::move(bx(0.5 + 0.25 * i), row_mid(60))}});
  // Meanwhile, elsewhere: the last note goes up a tone.
  ASSERT_TRUE(a_.engine->command("midi_transpose", {{"clip", clip().id}, {"semitones", 2}, {"notes", {2}}}));
  frame({{test_app::up(bx(1.5), row_mid(60))}});
  frame({{test_app::mods(0)}});
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(a_.apply(sent)) << "the drag from the older notes is refused";
  a_.app->swap_snapshot();
  rest();
  EXPECT_EQ(clip().notes[2].pitch, 69) << "the other edit stays";
  EXPECT_DOUBLE_EQ(clip().notes[0].start, 0.0);

  // A bend on the last note survives a move of the first one.
  ASSERT_TRUE(a_.engine->command(
      "midi_notes_set",
      {{"clip", clip().id},
       {"notes",
        Json::array(
            {{{"pitch", 60}, {"start", 0.0}, {"length", 1.0}},
             {{"pitch", 64}, {"start", 2.0}, {"length", 1.0}},
             {{"pitch", 69}, {"start", 3.0}, {"length", 0.5}, {"bend", {{0.0, -1.0}, {0.25, 0.0}}}}})}}));
  a_.app->swap_snapshot();
  rest();
  drag(bx(0.5), row_mid(60), bx(1.5), row_mid(60));
  one("midi_notes_set");
  EXPECT_DOUBLE_EQ(clip().notes[0].start, 1.0);
  ASSERT_TRUE(clip().notes[2].expr);
  EXPECT_EQ(clip().notes[2].expr->bend.size(), 2u);
}

// A clip made longer (a clip drawn a bar long in the arrangement, then stretched) is shown
// whole again.
TEST_F(PianoRoll, AClipMadeLongerIsShownWhole) {
  view() = {};
  rest();
  const double one_bar = view().px_per_beat;
  ASSERT_TRUE(a_.engine->command("clip_set", {{"clip", clip().id}, {"length", 8.0}}));  // 16 beats
  a_.app->swap_snapshot();
  rest();
  EXPECT_LT(view().px_per_beat, one_bar * 0.6);
  EXPECT_NEAR(view().px_per_beat, (1200.0 - 54 - 30) / 16, 1e-6);
}

// Up and Down transpose the roll's selected notes (Shift: an octave) once its grid was
// clicked; without selected notes they step through the tracks as before.
// A scroll of a fraction of a point puts note edges between pixels; their 1-point outlines
// still keep to whole pixels (the toolkit's line vertices then lie near whole coordinates).
TEST_F(PianoRoll, NoteOutlinesLieOnWholePixels) {
  view().scroll_beats = 0.0037;
  a_.app->selection.selected_notes = {1};
  rest();
  const auto on_whole_pixels = [](std::uint32_t packed, float at, float lo, float hi) {
    double worst = 0;
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if (v.col == packed && v.pos.x > at - 2.5f && v.pos.x < at + 2.5f && v.pos.y >= lo && v.pos.y <= hi) {
          worst = std::max(worst, static_cast<double>(std::abs(v.pos.x - std::round(v.pos.x))));
          ++n;
        }
    EXPECT_GT(n, 0) << at;
    EXPECT_LT(worst, 0.2) << at;
  };
  const float row = 28 + 11.0f * (71 - 64);  // the selected note's row, pitch 64
  for (const float at : {bx(2) - 0.37f, bx(3) - 0.37f})
    on_whole_pixels(IM_COL32(0xf2, 0xf3, 0xf5, 0xff), at, row, row + 11);
}

TEST_F(PianoRoll, ArrowsTransposeTheSelectedNotes) {
  app::app::App& app = *a_.app;
  app::app::select_clip(app.selection, *app.project, clip().id);
  app.panels.lower_tab = app::layout::LowerTab::editor;
  app.panels.lower_collapsed = false;
  frame({{test_app::move(bx(2.5), row_mid(64)), test_app::down(bx(2.5), row_mid(64))}});
  frame({{test_app::up(bx(2.5), row_mid(64))}});
  rest();
  ASSERT_EQ(app.selection.selected_notes, (std::vector<std::size_t>{1}));
  const auto press = [&](int key, int mods) {
    std::vector<std::string_view> ran;
    ui_.frame({{test_app::mods(mods), {app::shell::RawEvent::Kind::key_down, 0, 0, key, 0}}},
              [&](const app::views::Area&) { ran = app::app::chord_actions(app); });
    ui_.frame({{{app::shell::RawEvent::Kind::key_up, 0, 0, key, 0}, test_app::mods(0)}},
              [](const app::views::Area&) {});
    return ran;
  };
  EXPECT_TRUE(press(app::shell::key_codes::k_up, 0).empty());
  EXPECT_EQ(one("midi_transpose")["semitones"], 1);
  EXPECT_TRUE(press(app::shell::key_codes::k_down, app::shell::k_mod_shift).empty());
  EXPECT_EQ(one("midi_transpose")["semitones"], -12);
  EXPECT_EQ(clip().notes[1].pitch, 53);
  EXPECT_EQ(clip().notes[0].pitch, 60) << "only the selected note";
  // With the pointer over the open sounds browser the arrows are the browser's: no note moves.
  app.panels.sounds_open = true;
  app.regions.left = {0, 40, 240, 480};
  ui_.frame({{test_app::move(120, 200)}}, [](const app::views::Area&) {});
  EXPECT_TRUE(press(app::shell::key_codes::k_up, 0).empty());
  EXPECT_TRUE(a_.sent().empty());
  EXPECT_EQ(clip().notes[1].pitch, 53);
  app.panels.sounds_open = false;
  app.selection.selected_notes.clear();
  EXPECT_EQ(press(app::shell::key_codes::k_up, 0), std::vector<std::string_view>{"track_up"});
}

TEST(PianoRollRules, PayloadsStrokesAndSnaps) {
  std::vector<model::Note> notes(2);
  notes[1].start = std::numeric_limits<double>::quiet_NaN();
  notes[1].length = 0;
  const Json j = ed::notes_json(notes);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_TRUE(j[1]["start"].is_null());
  EXPECT_EQ(j[1]["length"], 0.0);
  EXPECT_EQ(j[0].size(), 4u);
  Json bend = Json::array();
  ed::ctl_points(std::vector<ed::CtlPoint>{{0, 0, 128}, {1, 8192, 128}, {2, 16383, 128}}, 128, bend);
  EXPECT_DOUBLE_EQ(bend[0][1].get<double>(), -8192.0 / 8191.0);
  EXPECT_DOUBLE_EQ(bend[1][1].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(bend[2][1].get<double>(), 1.0);
  EXPECT_EQ(ed::with_selected_notes({{"clip", "c"}}, std::vector<std::size_t>{}).count("notes"), 0u);
  EXPECT_EQ(ed::controller_arg(128), "bend");
  EXPECT_EQ(ed::controller_arg(74), "cc 74");
  EXPECT_EQ(ed::lane_label(74), "CC74");

  // Sustain is always 0 or 127; bend near the centre snaps to it; a fast sweep keeps points
  // 1/64 beat apart; a repeated value is not added; Option only erases.
  ed::CtlStroke s{{}, 0};
  ed::stroke_step(s, 0.0, 0.6, 64, false);
  EXPECT_EQ(s.points.back().value, 127);
  ed::stroke_step(s, 0.5, 0.3, 64, false);
  EXPECT_EQ(s.points.back().value, 0);
  ed::stroke_step(s, 0.505, 0.3, 64, false);
  EXPECT_EQ(s.points.size(), 2u);
  ed::CtlStroke b{{}, 0};
  ed::stroke_step(b, 1.0, 0.51, 128, false);
  EXPECT_EQ(b.points.back().value, 8192);
  ed::CtlStroke e{{{0.2, 10, 1}, {0.4, 20, 1}, {2.0, 30, 1}}, 0};
  ed::stroke_step(e, 1.0, 1.0, 1, true);
  ASSERT_EQ(e.points.size(), 1u);
  EXPECT_DOUBLE_EQ(e.points[0].time, 2.0);

  // In 7/8 with a quarter grid a note near the bar's end snaps to the bar line (3.5 beats).
  const tempo::TempoMap map(120, 7, 8);
  EXPECT_DOUBLE_EQ(ed::snap_nearest(map, 3.4, 1.0), 3.5);
  EXPECT_DOUBLE_EQ(ed::snap_nearest(map, 2.4, 1.0), 2.0);
  EXPECT_DOUBLE_EQ(ed::snap_down(map, 3.9, 1.0), 3.5);
  EXPECT_DOUBLE_EQ(ed::grid_of("nonsense"), 0.25);
}

}  // namespace
