// The instrument slot shared by the track header and the mixer strip, driven through the
// raw-input hook against a real engine: the picker opens and closes, double clicks open the
// device's window, the power dot bypasses, the reload and midi_devices replies land.
#include "app/features/arrange/instrument_slot.h"

#include <gtest/gtest.h>

#include "app/app/arrange/instrument_slot_app.h"
#include "app/app/arrange/track_header_app.h"
#include "app/app/audio_window.h"
#include "app/app/picker/picker_app.h"
#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/track_header.h"
#include "app/features/inspector/param_model.h"
#include "app/features/mixer/insert_drag.h"
#include "app/features/picker/picker.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/cloud/hover_tooltip.h"
#include "app/kit/layout/layout_rules.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/context_menus.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
using test_app::down;
using test_app::mods;
using test_app::move;
using test_app::up;
namespace ti = app::track_inserts;
namespace theme = panels::theme;

// slot_look is checked as a plain function of device, problem, lit and width, without drawing. The
// rows show the order of precedence for the label: a hosted device with a problem is red although
// lit, and a bypassed one is grey although lit. Lit brightens the label only of a device in
// neither state.
TEST(InstrumentSlotLook, LabelsColoursAndZonesFollowTheInstrument) {
  model::Plugin builtin;
  builtin.id = "d1";
  builtin.name = "Tide";
  builtin.kind = model::PluginKind::builtin;
  model::Plugin hosted = builtin;
  hosted.name = "Ext";
  hosted.kind = model::PluginKind::external;
  model::Plugin off = builtin;
  off.bypass = true;
  // One row: the four arguments of slot_look, then the look expected from them. A null `d` stands
  // for a slot without an instrument.
  struct Case {
    const model::Plugin* d;
    bool problem, lit;
    float width;
    std::string label;
    theme::Color label_colour;
    bool power;
    theme::Color dot;
    float open;
    bool reload;
  } cases[] = {
      {nullptr, false, false, 120, "No instrument", theme::rgb(0x6e, 0x75, 0x7f), false, {}, 0, false},
      {&builtin, false, false, 120, "Tide", theme::rgb(0xc3, 0xc7, 0xcd), true, theme::rgb(0x58, 0xb9, 0x8a),
       20, false},
      {&builtin, false, true, 91, "Tide", theme::rgb(0xd9, 0xdc, 0xe1), true, theme::rgb(0x58, 0xb9, 0x8a), 0,
       false},
      {&hosted, false, false, 92, "Ext", theme::rgb(0xc3, 0xc7, 0xcd), true, theme::rgb(0x4f, 0xb3, 0xc8), 20,
       false},
      {&hosted, true, true, 120, "Ext (stopped)", theme::rgb(0xe0, 0x6a, 0x5e), true,
       theme::rgb(0xe0, 0x6a, 0x5e), 20, true},
      {&off, false, true, 120, "Tide", theme::rgb(0x6e, 0x75, 0x7f), true, theme::rgb(0x0a, 0x0b, 0x0c), 20,
       false},
      // A built-in device never has a problem.
      {&builtin, true, false, 120, "Tide", theme::rgb(0xc3, 0xc7, 0xcd), true, theme::rgb(0x58, 0xb9, 0x8a),
       20, false},
  };
  for (const Case& c : cases) {
    const ti::SlotLook look = ti::slot_look(c.d, c.problem, c.lit, c.width);
    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.label_colour, c.label_colour) << c.label;
    EXPECT_EQ(look.power, c.power) << c.label;
    // A slot without an instrument has no dot, so its row leaves the colour at the default and it
    // is not compared.
    if (c.power) {
      EXPECT_EQ(look.dot, c.dot) << c.label;
    }
    // The open zone is the width taken at the slot's right end, 0 for none. The limit lies between
    // two rows: a lit slot of 91 has none, one of 92 has 20.
    EXPECT_EQ(look.open_zone, c.open) << c.label << " " << c.width;
    EXPECT_EQ(look.reload_icon, c.reload) << c.label;
  }
}

// Draws one slot per frame over a real application and plays pointer events into it. A test
// clicks, then looks at the picker, the selection and the recorded commands; a command changes the
// project only when the test hands it to apply().
class InstrumentSlot : public ::testing::Test {
 protected:
  // The tests on track 0 read its instrument, so one is set if track_add left the track without
  // it. The closing idle() starts each test with no modifier held and the pointer off the slot.
  void SetUp() override {
    keys_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    if (!track().instrument) a_.setup("track_set_instrument", {{"track", keys_}, {"type", "synth"}});
    empty_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Empty"}})["id"];
    idle();
  }
  // Looks the track up again on each call, so a check after apply() sees the edited project. at()
  // throws when there is no such track.
  const model::Track& track(std::size_t i = 0) const { return a_.app->project->tracks.at(i); }
  // The slot of track `i` at (100, 100) to (100 + width, 118).
  void frame(RawInput in, std::size_t i = 0, float width = 150, double dt = 1.0 / 60) {
    // The AppViewIo is a temporary: it lives until the end of the full expression, so its io() is
    // good for this one call and must not be kept.
    ui_.frame(
        in,
        [&](const app::views::Area&) {
          ti::instrument_slot(app::app::AppViewIo(*a_.app).io(), {100, 100, 100 + width, 118}, track(i),
                              "hdr");
        },
        dt);
  }
  // Parks the pointer at (5, 590), outside the slot, and lets half a second pass. That is longer
  // than ImGui's default double-click time of 0.3 s, so the next press counts as a single click.
  void idle(std::size_t i = 0, float width = 150) { frame({{mods(0), move(5, 590)}}, i, width, 0.5); }
  // Press and release go into separate frames, at y 109 in the middle of the slot's height. Two
  // calls at the same x without an idle() between them make a double click.
  void click(float x, std::size_t i = 0, float width = 150) {
    frame({{move(x, 109), down(x, 109)}}, i, width);
    frame({{up(x, 109)}}, i, width);
  }

  test_app::HeadlessUi ui_{800, 600};
  test_app::RecordedApp a_;
  // The ids of the two tracks in project order: keys_ is track(0), empty_ is track(1).
  std::string keys_, empty_;
};

TEST_F(InstrumentSlot, AClickOpensThePickerAndASecondClickClosesIt) {
  // Cleared first, so that the selection found below must come from the click.
  a_.app->selection.selected_track.reset();
  click(160);
  ASSERT_TRUE(app::picker::state(*a_.app).target);
  const app::picker::PickerTarget& t = *app::picker::state(*a_.app).target;
  EXPECT_EQ(t.target, keys_);
  EXPECT_FALSE(t.effect);
  EXPECT_FALSE(t.replace);
  EXPECT_TRUE(t.query.empty());
  EXPECT_EQ(t.highlight, 0u);
  EXPECT_TRUE(t.focus_search);
  // The anchor is the slot's own rectangle: left edge 100, right edge 100 + 150 = 250.
  EXPECT_FLOAT_EQ(t.anchor[0], 100);
  EXPECT_FLOAT_EQ(t.anchor[2], 250);
  EXPECT_EQ(app::picker::state(*a_.app).polled_at, -10.0);
  EXPECT_EQ(a_.app->selection.selected_track, keys_);
  // Without this pause the next click would be the second half of a double click, which opens the
  // device's window.
  idle();
  click(160);
  EXPECT_FALSE(app::picker::state(*a_.app).target);
  // Opening and closing the picker changes window state alone; no command is sent.
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(InstrumentSlot, ATrackWithoutInstrumentStillOpensThePickerWithoutAPowerDot) {
  // A copy loses its instrument while the project's track keeps its own. The copy still has the id
  // of the second track, which the picker's target is compared with below.
  model::Track bare = track(1);  // instrument tracks start with one: this one has lost it
  bare.instrument.reset();
  // Does what frame() does, but with the copy, since frame() takes its track from the project.
  const auto draw = [&](RawInput in, double dt = 1.0 / 60) {
    ui_.frame(
        in,
        [&](const app::views::Area&) {
          ti::instrument_slot(app::app::AppViewIo(*a_.app).io(), {100, 100, 250, 118}, bare, "hdr");
        },
        dt);
  };
  draw({{move(5, 590)}}, 0.5);
  draw({{move(104, 109), down(104, 109)}});  // where the power zone would be: part of nothing
  draw({{up(104, 109)}});
  EXPECT_FALSE(app::picker::state(*a_.app).target);
  // Moves away and waits, so that the click at 160 stands on its own.
  draw({{move(5, 590)}}, 0.5);
  draw({{move(160, 109), down(160, 109)}});
  draw({{up(160, 109)}});
  ASSERT_TRUE(app::picker::state(*a_.app).target);
  EXPECT_EQ(app::picker::state(*a_.app).target->target, empty_);
  EXPECT_TRUE(a_.sent().empty());
  const ti::SlotLook look = ti::slot_look(nullptr, false, false, 150);
  EXPECT_FALSE(look.power);
  EXPECT_EQ(look.open_zone, 0);
}

// Each zone's tooltip has its title and explanation as two parts, not one line of text.
TEST_F(InstrumentSlot, EachZoneShowsItsTitledTooltip) {
  // A copy, so that bypass and kind can be switched directly, without commands to the engine.
  model::Track t = track();
  ASSERT_TRUE(t.instrument);
  // Draws a single frame with the pointer at `x` and gives back the tooltip's two parts. The
  // tooltip must appear in that same frame, without a hover delay.
  const auto hover = [&](const model::Track& shown, float x) {
    ui_.frame({{move(x, 109)}}, [&](const app::views::Area&) {
      ti::instrument_slot(app::app::AppViewIo(*a_.app).io(), {100, 100, 250, 118}, shown, "hdr");
    });
    const app::editor::DrawnTooltip& tip = app::editor::last_drawn_tooltip();
    // The last drawn tooltip stays readable after its frame, so its frame number is compared:
    // otherwise a zone without a tooltip would pass with the text of the one before.
    EXPECT_EQ(tip.frame, ImGui::GetFrameCount()) << x;
    return std::pair{tip.title, tip.explanation};
  };
  using Seen = std::pair<std::string, std::string>;
  EXPECT_EQ(hover(t, 160), Seen("Instrument",
                                "Click to choose another instrument, sound or plugin for this track. "
                                "Double-click opens its window."));
  EXPECT_EQ(hover(t, 106), Seen("Turn the instrument off", ""));
  EXPECT_EQ(hover(t, 240), Seen("Open in a window", "The device's panel in a larger floating window."));
  // The title names what a click would do, not the present state, so it turns around with bypass.
  t.instrument->bypass = true;
  EXPECT_EQ(hover(t, 106), Seen("Turn the instrument on", ""));
  t.instrument->bypass = false;
  t.instrument->kind = model::PluginKind::external;  // hosted, running: no status
  EXPECT_EQ(hover(t, 240), Seen("Open the plugin window", ""));
}

TEST_F(InstrumentSlot, ThePowerDotSendsTheNegatedBypass) {
  ASSERT_TRUE(track().instrument);
  // With the slot starting at 100, x 106 falls in the power zone at its left end.
  click(106);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args, (Json{{"target", keys_}, {"plugin", track().instrument->id}, {"bypass", true}}));
  // The click has only asked for the change. It must be applied before the second click, because
  // the value sent is the negation of the track's bypass at that time: true first, then false.
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_TRUE(track().instrument->bypass);
  idle();
  click(106);
  sent = a_.sent();
  // One command again: that of the first click is no longer in the list.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["bypass"], false);
  EXPECT_FALSE(app::picker::state(*a_.app).target);
}

TEST_F(InstrumentSlot, DoubleClickClosesThePickerAndFloatsABuiltInPanel) {
  click(160);
  ASSERT_TRUE(app::picker::state(*a_.app).target);
  // Follows the first click within a few frames at the same place, so ImGui counts a double click.
  // The first click has already opened the picker, which the second therefore has to close.
  frame({{move(160, 109), down(160, 109)}});
  frame({{up(160, 109)}});
  EXPECT_FALSE(app::picker::state(*a_.app).target);
  EXPECT_TRUE(a_.app->shared_views.inspector.float_panel);
  ASSERT_TRUE(a_.app->selection.selected_device);
  EXPECT_EQ(a_.app->selection.selected_device->track, keys_);
  EXPECT_EQ(a_.app->selection.selected_device->device, track().instrument->id);
  EXPECT_TRUE(a_.sent().empty());  // a built-in device has no editor to open
}

TEST_F(InstrumentSlot, TheOpenZoneIsThereOnlyOnWideSlots) {
  // The slot ends at 250 and its open zone is 20 wide, so 240 lies in 230 to 250.
  click(240);  // the open zone of a 150 pt slot
  EXPECT_TRUE(a_.app->shared_views.inspector.float_panel);
  EXPECT_FALSE(app::picker::state(*a_.app).target);
  // Reset by hand, so that the check on the narrow slot does not see the first click's result.
  a_.app->shared_views.inspector.float_panel = false;
  idle(0, 80);
  // The slot now runs from 100 to 180. A zone of 20 would cover 175, but a width of 80 is below
  // the 92 at which slots get one, so the click opens the picker.
  click(175, 0, 80);  // the right end of an 80 pt slot is the main target
  EXPECT_FALSE(a_.app->shared_views.inspector.float_panel);
  EXPECT_TRUE(app::picker::state(*a_.app).target);
}

TEST_F(InstrumentSlot, OpeningAHostedPluginAsksForItsEditor) {
  // This device is in no track; the test looks only at the request made from its id and kind.
  model::Plugin hosted;
  hosted.id = "fx9";
  hosted.name = "Ext";
  hosted.kind = model::PluginKind::external;
  ti::open_plugin_window(*a_.app, keys_, hosted);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_open_editor");
  EXPECT_EQ(sent[0].args, (Json{{"target", keys_}, {"plugin", "fx9"}}));
  // A hosted plugin has its own editor, so the floating panel for built-in devices stays closed.
  EXPECT_FALSE(a_.app->shared_views.inspector.float_panel);
  // The master's device leaves the selected track alone.
  a_.app->selection.selected_track = keys_;
  // The selected device moves to the master here, while the selected track stays on keys_.
  ti::open_plugin_window(*a_.app, "master", hosted);
  EXPECT_EQ(a_.app->selection.selected_track, keys_);
  EXPECT_EQ(a_.app->selection.selected_device->track, "master");
}

TEST_F(InstrumentSlot, AReloadSaysSoAndItsErrorReplyLandsOnTheStatusLine) {
  // The id belongs to no device in the project, so the engine answers the reload with an error.
  model::Plugin gone;
  gone.id = "no-such-device";
  gone.name = "Ext";
  gone.kind = model::PluginKind::external;
  app::app::AppSink sink(*a_.app);
  ti::reload_plugin(sink, keys_, gone);
  ASSERT_TRUE(a_.app->status);
  EXPECT_EQ(a_.app->status->text, "Reloading Ext\u2026");
  EXPECT_FALSE(a_.app->status->error);
  // The progress text is set at once; the reply comes later. settle() waits until the error has
  // replaced the text, and the line after it asks for a message that is not blank.
  ASSERT_TRUE(a_.settle([&] { return a_.app->status && a_.app->status->error; }));
  EXPECT_NE(a_.app->status->text.find_first_not_of(' '), std::string::npos);
}

TEST(InstrumentSlotReplies, MidiDevicesKeepTheTextInputsAndIgnoreErrors) {
  test_app::RecordedApp a;
  // Entries that are not text, here 4 and null, are dropped, which leaves two names.
  app::app::on_midi_devices(*a.app, Json{{"inputs", Json::array({"Keystation", 4, "Pads", nullptr})}});
  EXPECT_EQ(app::app::audio_state(*a.app).midi_inputs, (std::vector<std::string>{"Keystation", "Pads"}));
  app::app::on_midi_devices(*a.app, util::fail("no audio"));
  EXPECT_EQ(app::app::audio_state(*a.app).midi_inputs.size(), 2u);
  // An error keeps the last known list, but a valid reply without "inputs" empties it.
  app::app::on_midi_devices(*a.app, Json::object());
  EXPECT_TRUE(app::app::audio_state(*a.app).midi_inputs.empty());
}

TEST(InstrumentSlotReplies, OpeningThePickerForTheMasterKeepsTheSelectedTrack) {
  test_app::RecordedApp a;
  a.app->selection.selected_track = "t1";
  // Left over from an earlier opening, with other values throughout, so that the empty query and
  // the highlight 0 below can only come from the new one.
  app::picker::state(*a.app).target = app::picker::PickerTarget{"t1", "old", std::string("d"), {}, 4, false};
  app::picker::open_picker(*a.app, app::picker::PickerMode::effect, "master", std::string("d2"),
                           {1, 2, 3, 4});
  EXPECT_EQ(a.app->selection.selected_track, "t1");
  ASSERT_TRUE(app::picker::state(*a.app).target);
  EXPECT_EQ(app::picker::state(*a.app).target->target, "master");
  EXPECT_TRUE(app::picker::state(*a.app).target->query.empty());
  EXPECT_EQ(app::picker::state(*a.app).target->highlight, 0u);
  EXPECT_EQ(app::picker::state(*a.app).target->replace, "d2");
  // The picker counts as open for a target only if the mode matches too.
  EXPECT_TRUE(app::picker::picker_open_for(*a.app, app::picker::PickerMode::effect, "master"));
  EXPECT_FALSE(app::picker::picker_open_for(*a.app, app::picker::PickerMode::instrument, "master"));
}

TEST(HeaderChips, InputAndMidiLabelsAndHoverTexts) {
  model::Track t;
  EXPECT_EQ(ti::input_chip_label(t), "No input");
  t.input = {0};
  EXPECT_EQ(ti::input_chip_label(t), "In 1");
  // Channels count from 0 in the model and from 1 on the chip, so 2 and 3 read "In 3+4". One
  // channel or a pair has a label; three fall back to "No input".
  t.input = {2, 3};
  EXPECT_EQ(ti::input_chip_label(t), "In 3+4");
  t.input = {0, 1, 2};
  EXPECT_EQ(ti::input_chip_label(t), "No input");

  const std::vector<std::string> connected{"Arturia KeyStep 37"};
  EXPECT_EQ(ti::midi_input_label(t), "All");
  EXPECT_EQ(ti::midi_chip_hover(t, connected), "MIDI in: All MIDI inputs, every channel");
  // A track that listens to all inputs names no port, so none can be missing, even with nothing
  // connected.
  EXPECT_FALSE(ti::midi_port_missing(t, {}));
  t.midi_ch = 3;
  EXPECT_EQ(ti::midi_input_label(t), "Ch 3");
  t.midi_in = "Arturia KeyStep 37";
  // The chip shortens the port's name by leaving out "Arturia"; the hover text keeps it whole.
  EXPECT_EQ(ti::midi_input_label(t), "KeyStep 37 \u00b7 3");
  EXPECT_EQ(ti::midi_chip_hover(t, connected), "MIDI in: Arturia KeyStep 37, channel 3");
  // An empty list of connected inputs counts as not connected.
  EXPECT_TRUE(ti::midi_port_missing(t, {}));
  EXPECT_EQ(ti::midi_chip_hover(t, {}), "MIDI in: Arturia KeyStep 37, channel 3 (not connected)");

  test_app::RecordedApp a;
  // Two channels are assumed while no device information has arrived. A reported 0 is raised to 1,
  // and 8 is taken as it is.
  EXPECT_EQ(ti::input_channels(*a.app), 2);
  app::app::audio_state(*a.app).audio_devices = Json{{"current", {{"input_channels", 0}}}};
  EXPECT_EQ(ti::input_channels(*a.app), 1);
  app::app::audio_state(*a.app).audio_devices = Json{{"current", {{"input_channels", 8}}}};
  EXPECT_EQ(ti::input_channels(*a.app), 8);
}

}  // namespace

namespace {

// The requests of a view's world without the application: what it asks is recorded.
struct RecordingRequests final : app::views::AppRequests {
  // The requests in the order made, each as its name and arguments joined by spaces.
  std::vector<std::string> asked;
  // The answer to picker_open_for whatever the mode and target. The test sets it, since
  // open_picker and close_picker are only noted here and do not change it.
  bool picker_open = false;
  void note(std::string s) { asked.push_back(std::move(s)); }
  void select_track(std::string_view t) override { note("select_track " + std::string(t)); }
  void select_device(std::string_view t, std::string_view d) override {
    note("select_device " + std::string(t) + " " + std::string(d));
  }
  void deselect_device() override { note("deselect_device"); }
  void select_clip(std::string_view c) override { note("select_clip " + std::string(c)); }
  // Gives an empty reply and records nothing.
  app::views::CommandSink::Reply select_added_device(std::string) override { return {}; }
  void open_picker(bool effect, std::string target, std::optional<std::string>,
                   const panels::Rect&) override {
    // Only the mode and target are noted; the device to replace and the anchor are left out.
    note(std::string(effect ? "open_effect_picker " : "open_instrument_picker ") + target);
  }
  void close_picker() override { note("close_picker"); }
  bool picker_open_for(bool, std::string_view) const override { return picker_open; }
  bool picker_adds_effect_to(std::string_view) const override { return false; }
  void open_plugin_window(std::string_view t, const model::Plugin& d) override {
    note("open_plugin_window " + std::string(t) + " " + d.id);
  }
  void run_action(std::string_view id) override { note("run_action " + std::string(id)); }
  void perform(const app::menu::MenuAction& a) override { note("perform " + a.name); }
  void show_toast(std::string text) override { note("toast " + text); }
  std::optional<app::mixer::InsertClipboard> copied_insert() const override { return std::nullopt; }
  void layout_changed() override { note("layout_changed"); }
  app::layout::PanelState& panel_layout() override { return layout; }
  app::layout::PanelState layout;
  // Notes the name alone. The reply callback is dropped without being called, so a view gets no
  // answer.
  void send_requesting(std::string_view name, Json, RequestingReply, bool) override {
    note("send_requesting " + std::string(name));
  }
};

}  // namespace

TEST(InstrumentSlotView, ItsClicksBecomeCommandsAndRequestsWithoutTheApplication) {
  // Stays empty: the slot draws the track it is handed, which need not be in the project.
  model::Project project;
  test_app::ViewWorldOf<RecordingRequests> w(project);
  model::Track keys;
  keys.id = "t1";
  keys.kind = model::TrackKind::instrument;
  keys.instrument = model::Plugin{};
  keys.instrument->id = "d1";
  keys.instrument->name = "Tide";
  test_app::HeadlessUi ui(800, 600);
  const auto frame = [&](RawInput in, double dt = 1.0 / 60) {
    ui.frame(
        in,
        [&](const app::views::Area&) {
          ti::instrument_slot(w.io, {100, 100, 250, 118}, keys, "hdr");
        },
        dt);
  };
  const auto click = [&](float x) {
    frame({{move(x, 109), down(x, 109)}});
    frame({{up(x, 109)}});
    // This also moves the pointer off the slot before the next row.
    frame({{move(5, 590)}}, 0.5);  // (no double click with the next)
  };
  frame({{mods(0), move(5, 590)}}, 0.5);
  struct Case {
    float x;
    bool picker_open;
    std::string asked;  // the request made, empty for none
    std::string sent;   // the command sent, empty for none
  } cases[] = {
      {160, false, "open_instrument_picker t1", ""},
      {160, true, "close_picker", ""},
      {108, false, "", "fx_set"},                    // the power zone
      {240, false, "open_plugin_window t1 d1", ""},  // the open zone
  };
  for (const Case& c : cases) {
    // The rows share one world, so both records are emptied before each click.
    w.requests.asked.clear();
    w.sink.sent.clear();
    // This alone separates the first two rows: the same click at 160 opens the picker when it is
    // closed and closes it when it is open.
    w.requests.picker_open = c.picker_open;
    click(c.x);
    // The whole list is compared, so an extra request fails the row as well as a missing one.
    EXPECT_EQ(w.requests.asked,
              c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked})
        << c.x;
    // Stops the test on a wrong count, as the checks below read the first entry.
    ASSERT_EQ(w.sink.sent.size(), c.sent.empty() ? 0u : 1u) << c.x;
    if (!c.sent.empty()) {
      EXPECT_EQ(w.sink.sent[0].first, c.sent);
      // Commands are recorded and not carried out, so the instrument is never bypassed and the
      // value asked for is true.
      EXPECT_EQ(w.sink.sent[0].second, (Json{{"target", "t1"}, {"plugin", "d1"}, {"bypass", true}}));
    }
  }
}
