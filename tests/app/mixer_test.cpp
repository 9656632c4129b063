// The mixer without a display: the section budget and strip widths, and strip gestures given
// through the raw-input hook, recorded at the command sender and run on a real engine.
#include <gtest/gtest.h>

#include "app/arrange/arrange_state.h"
#include "app/mixer/insert_transfer.h"
#include "app/mixer/mix_layout.h"
#include "app/mixer/mixer_panel.h"
#include "app/mixer/strip_menus.h"
#include "app/mixer/strip_widgets.h"
#include "app/picker/picker.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;
using test_app::down;
using test_app::move;
using test_app::up;

// At a height of 300 the instrument row and one send row still fit, while the insert slots and the
// routing row are given up.
TEST(MixLayout, SectionsFollowThePriorityOrder) {
  model::Project p = model::Project::new_("x", 48000);
  p.tracks.resize(1);
  p.tracks[0].kind = model::TrackKind::instrument;
  const app::mixer::MixLayout tight = app::mixer::section_budget(p, 300, {});
  EXPECT_TRUE(tight.instrument_row);
  EXPECT_EQ(tight.insert_slots, 0u);
  EXPECT_EQ(tight.send_rows, 1u);
  EXPECT_FALSE(tight.routing_row);
  // A chain of 12 still offers at most 10 slots; no inserts at all still gets 2.
  p.tracks[0].chain.resize(12);
  EXPECT_EQ(app::mixer::section_budget(p, 2000, {}).insert_slots, 10u);
  p.tracks[0].chain.clear();
  EXPECT_EQ(app::mixer::section_budget(p, 2000, {}).insert_slots, 2u);
  // The switches in the last argument come before the height: with 2000 to spare, the inserts
  // still get no slot.
  EXPECT_EQ(app::mixer::section_budget(p, 2000, {false, false, true, true}).insert_slots, 0u);
}

TEST(MixLayout, StripWidthsFillTheAreaWithWholeStrips) {
  struct Case {
    float w0;  // panel width after the rail
    std::size_t tracks;
    bool narrow;
    bool pinned;
    float width;
  } cases[] = {
      {231, 0, false, false, 204},
      {232, 0, false, true, 119},
      {1000 + 113 + 69, 10, false, true, 100},
      {700 + 113 + 69, 10, false, true, 87.5f},
      {400 + 77 + 57, 5, true, true, 58},
      {400 + 77 + 57, 20, true, true, 400.0f / 6},
  };
  for (const Case& c : cases) {
    // The 27 added here is the rail at the left, which w0 leaves out.
    const app::mixer::MixWidths w = app::mixer::strip_widths(0, c.w0 + 27, c.tracks, c.narrow);
    EXPECT_EQ(w.master_pinned, c.pinned) << c.w0;
    // Without tracks there is no strip to measure, so those rows check only whether the master is
    // pinned.
    if (c.tracks > 0) EXPECT_NEAR(w.strip_width, c.width, 1e-3) << c.w0 << " " << c.tracks;
  }
}

// The sign and the centre mark follow the rounded value: 0.04 dB prints as 0.0 without a plus, and
// a pan of -0.004 rounds to zero and reads C. The bottom of the scale, -60, reads -inf.
TEST(MixLayout, TextsAndScales) {
  EXPECT_EQ(app::mixer::gain_text(-60), "-inf");
  EXPECT_EQ(app::mixer::gain_text(0.04), "0.0");
  EXPECT_EQ(app::mixer::gain_text(3), "+3.0");
  EXPECT_EQ(app::mixer::gain_text(-6.5), "-6.5");
  EXPECT_EQ(app::mixer::pan_text(-0.004), "C");
  EXPECT_EQ(app::mixer::pan_text(-0.35), "L35");
  EXPECT_EQ(app::mixer::pan_text(1), "R100");
  EXPECT_NEAR(app::mixer::meter_fraction(0), 0.8585621, 1e-6);
  EXPECT_NEAR(app::mixer::meter_fraction(-40), 0.14803953, 1e-6);
  // Position and level must undo each other over the fader's range, both ends included; otherwise
  // a fader would jump when its own position is read back. Both calls need the same top, here 12
  // dB.
  for (double db : {-60.0, -12.0, 0.0, 5.5, 12.0})
    EXPECT_NEAR(app::mixer::fader_db(app::mixer::fader_position(db, 12), 12), db, 1e-4);
}

// Gestures go in as raw pointer events, one frame at a time, and come out as recorded commands.
// sent() hands over what was recorded since it was last called, without the commands given through
// setup(), and apply() runs them on the engine. A test therefore checks the command first and the
// project after apply().
class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pixel positions in the tests count on these three sections being shown and on the two
    // inserts added below. Another insert or a hidden section moves the rows under them.
    a_.app->mix_inserts = a_.app->mix_sends = a_.app->mix_io = true;
    audio_ = a_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
    a_.setup("fx_add", {{"target", audio_}, {"type", "eq"}});
    a_.setup("fx_add", {{"target", audio_}, {"type", "compressor"}});
    // Parks the pointer above the mixer, which starts at y 500. The half second is longer than
    // ImGui's default double-click time of 0.3 s, so the next press begins a new click.
    frame({{move(5, 5)}}, 0.5);
  }
  // The mixer in the lower 400 pt of a 1600 × 900 window.
  void frame(app::shell::RawInput in, double dt = 1.0 / 60) {
    ui_.frame(
        in,
        [this](const app::views::Area&) {
          app::views::child_area("mix", {0, 500, 1600, 900},
                                 [this](const app::views::Area& m) { app::mixer::mixer_panel(*a_.app, m); });
        },
        dt);
  }
  // Press, travel and release come in separate frames, as the widgets must see the button held
  // while the pointer moves. The halfway step keeps the starting x; the sideways part comes with
  // the second move.
  void drag(float fx, float fy, float tx, float ty) {
    frame({{move(fx, fy), down(fx, fy)}});
    frame({{move(fx, (fy + ty) / 2)}});
    frame({{move(tx, ty)}});
    frame({{up(tx, ty)}});
    frame({{move(5, 5)}}, 0.5);
  }

  test_app::HeadlessUi ui_{1600, 900};
  test_app::RecordedApp a_;
  std::string audio_;
};

TEST_F(Mixer, MuteButtonAndInsertReorderSendCommands) {
  // Strip 0 spans x 27 … 145 (118 wide); its buttons sit 44 … 24 pt above the strips' bottom.
  frame({{move(45, 900 - 2 - 34), down(45, 900 - 2 - 34)}});
  frame({{up(45, 900 - 2 - 34)}});
  frame({{move(5, 5)}}, 0.5);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", audio_}, {"mute", true}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_TRUE(a_.app->project->tracks[0].mute);

  // The first insert (slot 0 at y 539) dragged onto the second (slot 1 at y 558).
  const std::string first = a_.app->project->tracks[0].chain[0].id;
  // Slots are 19 pt apart, so 547 and 566 both lie 8 pt below the top of their slot. The index
  // sent is the insert's place after the move: of two inserts, the first goes to 1.
  drag(90, 547, 90, 566);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_move");
  EXPECT_EQ(sent[0].args, (Json{{"target", audio_}, {"plugin", first}, {"index", 1}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_EQ(a_.app->project->tracks[0].chain[1].id, first);
  // A release after a few points of travel is no drop.
  drag(90, 547, 90, 550);
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(Mixer, TheAddSlotOpensTheEffectPickerAndADoubleClickTheDevicesWindow) {
  // The add slot follows the two inserts (y 577 … 594).
  frame({{move(90, 585), down(90, 585)}});
  frame({{up(90, 585)}});
  frame({{move(5, 5)}}, 0.5);
  ASSERT_TRUE(app::arrange::state(*a_.app).picker_target);
  EXPECT_EQ(app::arrange::state(*a_.app).picker_target->target, audio_);
  EXPECT_TRUE(app::arrange::state(*a_.app).picker_target->effect);
  EXPECT_FALSE(app::arrange::state(*a_.app).picker_target->replace);
  EXPECT_EQ(a_.app->selection.track, audio_);
  // A double click on the first insert (built in) floats its panel and selects it.
  frame({{move(90, 547), down(90, 547)}});
  frame({{up(90, 547)}});
  frame({{down(90, 547)}});
  frame({{up(90, 547)}});
  frame({{move(5, 5)}}, 0.5);
  EXPECT_TRUE(app::arrange::state(*a_.app).float_device_panel);
  ASSERT_TRUE(a_.app->selection.device);
  EXPECT_EQ(a_.app->selection.device->device, a_.app->project->tracks[0].chain[0].id);
  // Covers both gestures, since sent() was not called earlier in this test: opening the picker and
  // floating the panel change only the view's state.
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(Mixer, CopiedInsertsPasteOntoOneChannelOrOntoEveryChannel) {
  app::app::App& app = *a_.app;
  namespace cu = app::clone_ui;
  // With an empty clipboard the paste ends at once with a hint. No reply handler may be left
  // behind, as no command went out to answer it.
  cu::paste_insert(app, {audio_}, std::nullopt);
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->text, "Nothing copied yet: right-click an insert and choose Copy Insert.");
  EXPECT_TRUE(app.reply_fns.empty());

  const std::string keys = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
  const std::string bus = a_.setup("track_add", {{"kind", "bus"}, {"name", "Verb"}})["id"];
  // A copy, not a reference: the pastes below change the project, and the name is still needed at
  // the end.
  const model::Plugin eq = app.project->tracks[0].chain[0];
  cu::copy_insert(app, audio_, eq);
  EXPECT_EQ(app.status->text, eq.name + " copied. Right-click an insert slot on any channel to paste it.");
  ASSERT_TRUE(cu::insert_clip(app));
  EXPECT_EQ(cu::insert_clip(app)->track_name, "Vox");

  cu::paste_insert(app, {keys}, std::nullopt);
  ASSERT_TRUE(a_.settle([&] { return app.status->text.find(" copied to ") != std::string::npos; }));
  // Only the start of the text is compared, because notes from the reply may follow it in
  // brackets.
  EXPECT_EQ(app.status->text.rfind(eq.name + " copied to Keys with its settings. Cmd-Z takes it back.", 0),
            0u)
      << app.status->text;
  // The status text and the changed project are waited for separately; seeing one does not prove
  // that the other has arrived.
  ASSERT_TRUE(a_.settle([&] { return app.project->track(keys)->chain.size() == 1; }));
  ASSERT_TRUE(app.selection.device);
  EXPECT_EQ(app.selection.device->track, keys);  // one channel: the new device is selected

  // Every channel but the source, in one command: no selection change.
  const std::vector<std::string> everywhere =
      cu::paste_everywhere_targets(*app.project, *cu::insert_clip(app));
  // Buses are targets as well, and Keys stays one although it already has a copy. So after this
  // paste Keys holds two and Verb one.
  EXPECT_EQ(everywhere, (std::vector<std::string>{keys, bus}));
  // The single paste selected its new device. Unless that is cleared, the check below could not
  // tell an untouched selection from a new one.
  app.selection.device.reset();
  cu::paste_insert(app, everywhere, std::size_t{0});
  ASSERT_TRUE(a_.settle([&] { return app.status->text.find("copied to 2 channels") != std::string::npos; }));
  EXPECT_FALSE(app.selection.device);
  ASSERT_TRUE(a_.settle([&] { return app.project->track(keys)->chain.size() == 2; }));
  EXPECT_EQ(app.project->track(bus)->chain.size(), 1u);

  // The source removed since the copy: the message keeps the copied names.
  cu::on_insert_pasted(app, *cu::insert_clip(app), 1, util::fail("no plugin 'x' on that track"));
  EXPECT_EQ(app.status->text, "The copied " + eq.name + " is no longer on Vox.");
  EXPECT_TRUE(app.status->error);
}

// Replies are handed straight to the handlers, so there is no engine to wait for. The selection
// takes its ids from the reply, without looking for the track in the project.
TEST(InsertClipboard, ReportsAndDropReplies) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  namespace cu = app::clone_ui;
  // A reply without a list of copies counts as 0 channels, and the plain word Insert takes the
  // place of a name.
  cu::report_copies(app, Json::object(), 1);
  EXPECT_EQ(app.status->text, "Insert copied to 0 channels with its settings. Cmd-Z takes it back.");
  // A single copy is reported by its own name and its target's. The notes are joined with
  // semicolons, and the 3 among them is passed over because it is not text.
  cu::report_copies(
      app,
      Json{{"copies",
            Json::array({{{"target", "t2"}, {"id", "d9"}, {"name", "EQ"}, {"target_name", "Bass"}}})},
           {"notes", Json::array({"latency added", 3, "sidechain kept"})}},
      1);
  EXPECT_EQ(app.status->text,
            "EQ copied to Bass with its settings. Cmd-Z takes it back. (latency added; sidechain kept)");
  EXPECT_EQ(app.selection.device, (app::app::DeviceRef{"t2", "d9"}));
  // A move selects the device at its new place and says nothing; a copy reports itself.
  app.status.reset();
  // The flag tells a move (true) from a copy (false). The status was cleared first, so any message
  // from the move would show.
  cu::on_insert_dropped(app, true, Json{{"copies", Json::array({{{"target", "t3"}, {"id", "d4"}}})}});
  EXPECT_EQ(app.selection.device, (app::app::DeviceRef{"t3", "d4"}));
  EXPECT_EQ(app.selection.track, "t3");
  EXPECT_FALSE(app.status);
  cu::on_insert_dropped(app, false,
                        Json{{"copies", Json::array({{{"target", "t4"}, {"id", "d5"}, {"name", "Comp"}}})}});
  EXPECT_EQ(app.status->text.rfind("Comp copied to ", 0), 0u);
  EXPECT_EQ(app.selection.device, (app::app::DeviceRef{"t4", "d5"}));
  // Unlike a failed paste, a failed drop shows the error text unchanged.
  cu::on_insert_dropped(app, true, util::fail("no such track"));
  EXPECT_EQ(app.status->text, "no such track");
  EXPECT_TRUE(app.status->error);
}

TEST_F(Mixer, TheClickStripSwitchesTheMetronome) {
  // The click strip sits left of the master: x 1419 … 1487; its chip 44 … 24 pt above the bottom.
  frame({{move(1450, 866), down(1450, 866)}});
  frame({{up(1450, 866)}});
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  // The project still holds the old state here, as the command has not been applied, so the
  // expected value is its opposite.
  EXPECT_EQ(sent[0].args, (Json{{"metronome", !a_.app->project->metronome}}));
  ASSERT_TRUE(a_.apply(sent));
}

TEST_F(Mixer, SendLevelsDragInHalfDecibelsAsOneGesture) {
  const std::string bus = a_.setup("track_add", {{"kind", "bus"}, {"name", "Verb"}})["id"];
  // The bus has to exist first, since a send names it by id. The level starts at 0 dB, so the
  // drag's distance alone gives the result.
  a_.setup("track_set", {{"track", audio_}, {"sends", {{{"bus", bus}, {"level_db", 0.0}}}}});
  frame({{move(5, 5)}}, 0.5);
  // The first send row of strip 0 lies at y 615 … 632; 20 pt up is +5 dB.
  frame({{move(80, 623), down(80, 623)}});
  frame({{move(80, 613)}});
  frame({{move(80, 603)}});
  frame({{up(80, 603)}});
  const auto sent = a_.sent();
  // How many commands the moves produce is left open. The last one must hold the final level: 20
  // pt at 0.25 dB per point is 5 dB.
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent.back().args["sends"], (Json{{{"bus", bus}, {"level_db", 5.0}}}));
  for (const auto& c : sent) EXPECT_EQ(c.args["gesture"], sent.front().args["gesture"]);
  // The last command is enough by itself, because it carries the whole list of sends with absolute
  // levels, not a change to the one before.
  ASSERT_TRUE(a_.apply({sent.back()}));
  EXPECT_DOUBLE_EQ(a_.app->project->tracks[0].sends[0].level_db, 5.0);
}

TEST(MixerMenus, ChoicesOfOutputsAndSends) {
  model::Project p = model::Project::new_("x", 48000);
  p.tracks.resize(3);
  p.tracks[0].id = "a";
  p.tracks[1].id = "b1";
  p.tracks[1].name = "Verb";
  p.tracks[1].kind = model::TrackKind::bus;
  p.tracks[2].id = "b2";
  p.tracks[2].name = "Delay";
  p.tracks[2].kind = model::TrackKind::bus;
  p.tracks[0].sends = {{"b1", -6.0}};
  const auto outs = app::mixer::output_choices(p, p.tracks[0]);
  std::vector<std::string> labels;
  for (const auto& o : outs) labels.push_back(o.label);
  // Master comes first, then the buses in project order, then the choices that bypass the mix. The
  // hover checks below pick entries 3 and 4 by this order.
  EXPECT_EQ(labels, (std::vector<std::string>{"Master", "Verb", "Delay", "Monitor only", "Outputs 3-4",
                                              "Outputs 5-6", "Outputs 7-8"}));
  EXPECT_EQ(outs[3].hover, "Headphones, not in the mix");
  EXPECT_EQ(outs[4].output, "out 3-4");
  EXPECT_EQ(outs[4].hover, "Heard, not in the mix");
  const auto free = app::mixer::free_buses(p, p.tracks[0]);
  // Track a already sends to b1, so only b2 is left to offer.
  ASSERT_EQ(free.size(), 1u);
  EXPECT_EQ(free[0].first, "b2");
  // Both helpers build the complete new list. Adding keeps the other sends with their levels and
  // names no level for the new one; removing the last send gives an empty array, not null.
  EXPECT_EQ(app::mixer::sends_with(p.tracks[0], "b2"),
            (Json{{{"bus", "b1"}, {"level_db", -6.0}}, {{"bus", "b2"}}}));
  EXPECT_EQ(app::mixer::sends_without(p.tracks[0], 0), Json::array());
}

TEST_F(Mixer, PeakHoldEmptiesWhenPlayStarts) {
  // A reference, so the checks below see what the frames change.
  app::mixer::MixerState& st = app::mixer::state(*a_.app);
  // Just below 0 dB is already enough to set the clip mark.
  a_.app->meters["master"].level[0] = -0.01f;
  frame({});
  EXPECT_EQ(st.clip_marks.count("master"), 1u);
  EXPECT_FLOAT_EQ(st.peak_hold["master"], -0.01f);
  a_.app->meters["master"].level[0] = -30;
  // The lower level alone would leave the hold at -0.01. Playback going from stopped to playing
  // empties it, and the same frame then takes up the new -30.
  a_.app->transport.playing = true;
  frame({});
  EXPECT_FLOAT_EQ(st.peak_hold["master"], -30);
  EXPECT_EQ(st.clip_marks.count("master"), 1u);  // the clip light stays until clicked
}

}  // namespace
