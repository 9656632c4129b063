// The editor-driving commands through Engine::command: finding a track's hosted plugin,
// looking at and operating its window in a virtual display, the state taken into the project
// as one undo step, the answers where a window cannot be driven, and test notes played
// through a track's instrument.

#include "engine/commands/plugdrive_cmds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/base64/base64.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/plugdrive_driven.h"
#include "engine/plugdrive/drive.h"
#include "engine/presets/preset_host.h"
#include "plugins/presets/lab.h"
#include "tests/host/fixture.h"
#include "tests/support/commands_engine.h"
#include "tests/support/xvfb.h"

namespace hosttest {

using test_support::Xvfb;
namespace {

using Json = nlohmann::json;

// Fields of a box run text, left, top, width, height and a last number. Five names sit 0.05 apart,
// so they make a longer column than the four "Factory" texts, which have a gap at the third row.
// "Presets" starts 0.15 above the first name, three times the spacing, and so stays out.
TEST(DriveLayout, AListIsTheLongestEvenColumnOfTexts) {
  using plugdrive::TextBox;
  std::vector<TextBox> boxes = {
      {"Presets", 0.10, 0.05, 0.2, 0.03, 90},  // a title too far above the rows
      {"Button", 0.80, 0.90, 0.1, 0.04, 90},
  };
  const char* names[] = {"Warm Pad", "Glass Bell", "Deep Bass", "Soft Lead", "Wide Keys"};
  // Left edges alternate between 0.10 and 0.104, yet all five names must land in one column, whose
  // left is expected as 0.10.
  for (int i = 0; i < 5; ++i) {
    // Left edges a little uneven, as text recognition gives them.
    boxes.push_back({names[i], 0.10 + 0.004 * (i % 2), 0.20 + 0.05 * i, 0.25, 0.03, 80});
    // Each "Factory" shares its row's middle: 0.205 + 0.02 / 2 and 0.20 + 0.03 / 2 are both 0.215.
    // It should therefore become an extra of that row. Row 2 gets none, to show that a row without
    // extras is still a row.
    if (i != 2) boxes.push_back({"Factory", 0.60, 0.205 + 0.05 * i, 0.15, 0.02, 80});
  }
  // This box continues the column exactly, 0.05 below the last name at 0.40. Only its blank text
  // can keep it out; taken as a row, it would make six rows and move the bottom to 0.48.
  boxes.push_back({"  ", 0.10, 0.45, 0.2, 0.03, 10});  // nothing read: no row
  auto list = plugdrive::layout::find_list(boxes);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->rows.size(), 5u);
  EXPECT_EQ(list->rows[0].text, "Warm Pad");
  EXPECT_EQ(list->rows[4].text, "Wide Keys");
  EXPECT_EQ(list->rows[1].extras, std::vector<std::string>{"Factory"});
  EXPECT_TRUE(list->rows[2].extras.empty());
  // A row's y is its middle, 0.20 + 0.03 / 2 = 0.215, while top below is the upper edge of the
  // first row, 0.20.
  EXPECT_NEAR(list->rows[0].y, 0.215, 1e-9);
  EXPECT_NEAR(list->spacing, 0.05, 1e-9);
  EXPECT_NEAR(list->left, 0.10, 1e-9);
  EXPECT_NEAR(list->top, 0.20, 1e-9);
  // The bottom is the last row's lower edge: 0.20 + 4 * 0.05 + 0.03 = 0.43.
  EXPECT_NEAR(list->bottom, 0.43, 1e-9);
  // The right edge takes in the extras: "Factory" ends at 0.60 + 0.15 = 0.75, whereas the names
  // end near 0.35.
  EXPECT_NEAR(list->right, 0.75, 1e-9);

  // Two texts are no list; neither are texts that share no left edge.
  EXPECT_FALSE(plugdrive::layout::find_list({boxes[2], boxes[3]}).has_value());
  // These three are evenly spaced downwards, 0.1 apart, so the differing left edges alone must
  // rule them out.
  EXPECT_FALSE(
      plugdrive::layout::find_list(
          {{"a", 0.1, 0.1, 0.1, 0.02, 0}, {"b", 0.3, 0.2, 0.1, 0.02, 0}, {"c", 0.5, 0.3, 0.1, 0.02, 0}})
          .has_value());
  EXPECT_FALSE(plugdrive::layout::find_list({}).has_value());
}

// The plugin host tests' settings, with an engine that also runs commands.
class DriveCmdTest : public HostTest {
 protected:
  void SetUp() override {
    // The base set-up goes first because the steps below use the inherited dir_. The cache
    // variable is set before the engine is made, so nothing the engine does can see the user's own
    // cache folder.
    HostTest::SetUp();
    // Pictures of windows go to the caches: a folder of the test's own.
    if (const char* cache = ::getenv("XDG_CACHE_HOME")) cache_home_ = cache;
    ::setenv("XDG_CACHE_HOME", (dir_ / "xdg-cache").c_str(), 1);
    engine_ = test_support::commands_engine(48000);
    auto installed = plugins::install_at(*engine_, dir_ / "plugins.json");
    // A fatal failure here keeps the test body from running against an engine without a plugin
    // host.
    ASSERT_TRUE(installed.ok()) << installed.error();
  }
  void TearDown() override {
    if (cache_home_) {
      ::setenv("XDG_CACHE_HOME", cache_home_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
    HostTest::TearDown();
  }

  // Tracks as given, synced into the engine.
  void put(const std::vector<model::Track>& tracks) {
    // The lock is held from the first push until the graph is synced, so the tracks and the graph
    // change under one lock. Tracks are appended: a second call adds to the project and replaces
    // nothing.
    auto state = engine_->lock_state();
    for (const model::Track& t : tracks) state->project.tracks.push_back(t);
    engine::sync_graph(*state, engine_->shared());
  }

  // Builds a track whose name differs from its id ("Track a" against "a"), so that tests can
  // address it either way.
  static model::Track with(const std::string& id, model::TrackKind kind,
                           std::optional<model::Plugin> instrument, std::vector<model::Plugin> chain) {
    model::Track t = enginetest::track(id, kind);
    t.name = "Track " + id;
    t.instrument = std::move(instrument);
    t.chain = std::move(chain);
    return t;
  }

  // The value XDG_CACHE_HOME had before SetUp replaced it. With no value here TearDown removes the
  // variable instead of setting it to an empty string.
  std::optional<std::string> cache_home_;
};

TEST_F(DriveCmdTest, TheCommandsAreCataloguedAndFindTheTracksPlugin) {
  std::vector<std::string> names;
  for (const commands::CmdSpec& s : engine_->services().commands->specs()) names.push_back(s.name);
  for (const char* n : {"plugin_editor_capture", "plugin_editor_click", "plugin_editor_drag",
                        "plugin_editor_key", "plugin_editor_menu", "plugin_editor_scroll",
                        "plugin_editor_close", "plugin_anatomy", "hear_check"}) {
    // A count of exactly one catches a command registered twice as well as one that is missing.
    EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
  }

  // Records only: the plugin uid is none the host knows, so nothing of it runs.
  const std::string uid = "VST3-none-0000";
  // Track a holds only a built-in device, b two hosted plugins, and c one of each. On c the hosted
  // plugin is found without `plugin`, since the built-in one does not count as a choice.
  put({with("a", model::TrackKind::audio, std::nullopt, {enginetest::device("fx_eq", "eq")}),
       with("b", model::TrackKind::audio, std::nullopt,
            {hosted("fx_1", uid, true), hosted("fx_2", uid, true)}),
       with("c", model::TrackKind::audio, std::nullopt,
            {enginetest::device("fx_u", "utility"), hosted("fx_3", uid, true)})});
  struct Case {
    Json args;
    std::string error;
  };
  // The cases go step by step through the lookup: the argument, the track by id or name, the kind
  // of plugin, the choice among several, and last whether the plugin is running.
  const Case cases[] = {
      {Json::object(), "missing 'track'"},
      {Json{{"track", "nowhere"}}, "no such track"},
      {Json{{"track", "a"}}, "that track has no VST3/AU plugin"},
      {Json{{"track", "Track a"}, {"plugin", "fx_eq"}},
       "'fx_eq' is built in: its controls are all parameters (fx_params / fx_set)"},
      {Json{{"track", "b"}}, "that track has several VST3/AU plugins — say which with `plugin`"},
      {Json{{"track", "b"}, {"plugin", "fx_2"}}, "'fx_2' is not running"},
      {Json{{"track", "c"}}, "'fx_3' is not running"},
  };
  // These commands need no argument besides the track and plugin, so the lookup's error is the one
  // that comes back.
  for (const char* name : {"plugin_editor_capture", "plugin_editor_close", "plugin_anatomy"}) {
    for (const Case& c : cases) EXPECT_EQ(refused(name, c.args), c.error) << name << " " << c.args;
  }
  // Track b alone would be refused as ambiguous; getting the argument's error instead shows that
  // arguments are checked before the plugin is looked up. The two menu cases below rely on the
  // same order.
  EXPECT_EQ(refused("plugin_editor_key", Json{{"track", "b"}}), "missing 'key'");
  EXPECT_EQ(refused("plugin_editor_menu", Json{{"track", "b"}}),
            "say `pick` (the entry's number from the top, from 1) or `close`");
  EXPECT_EQ(refused("plugin_editor_menu", Json{{"track", "b"}, {"pick", 0}}),
            "`pick` is the entry's number from the top: a whole number from 1");
}

TEST_F(DriveCmdTest, TestNotesArePlayedThroughTheTracksInstrument) {
  const std::string uid = uid_of("instrument");
  // The last argument of hosted() chooses the helper process: ins_1 runs inside the program, ins_2
  // in a helper. Tracks v and k have players with nothing loaded, and a has no instrument at all.
  put({with("i", model::TrackKind::instrument, hosted("ins_1", uid, false), {}),
       with("j", model::TrackKind::instrument, hosted("ins_2", uid, true), {}),
       with("s", model::TrackKind::instrument, enginetest::device("ins_s", "synth"), {}),
       with("v", model::TrackKind::instrument, enginetest::device("ins_v", "sampled"), {}),
       with("k", model::TrackKind::instrument, enginetest::device("ins_k", "breaker"), {}),
       with("a", model::TrackKind::audio, std::nullopt, {})});

  // The test instrument plays a steady 0.25 while a note is held: 1.4 s of 2 s.
  const Json heard = run("hear_check", Json{{"track", "Track i"}});
  EXPECT_EQ(heard.value("heard", false), true) << heard;
  EXPECT_NEAR(heard.value("peak_db", 0.0), 20 * std::log10(0.25), 0.01);
  // Sound for 1.4 s of 2 s gives 0.25 * sqrt(0.7), about -13.6 dB. The tolerance is wider than for
  // the peak because 1.4 s is 131.25 blocks of 512 frames at 48000: a note held for 132 blocks
  // reads about 0.025 dB higher.
  EXPECT_NEAR(heard.value("rms_db", 0.0), 20 * std::log10(0.25 * std::sqrt(1.4 / 2.0)), 0.05);
  EXPECT_EQ(run("hear_check", Json{{"track", "s"}, {"pitch", 48}}).value("heard", false), true);
  // The same instrument in its helper process plays the same (it starts and ends notes on
  // 512-frame block starts: 0.512 s is 48 blocks).
  const Json isolated = run("hear_check", Json{{"track", "j"}, {"length", 0.512}});
  EXPECT_NEAR(isolated.value("peak_db", 0.0), 20 * std::log10(0.25), 0.01) << isolated;
  // The render lasts 0.6 s longer than the note, here 0.512 + 0.6 = 1.112 s, as it was 2 s for 1.4
  // s above. The note fills whole blocks, so the level, about -15.4 dB, can be held to 0.01.
  EXPECT_NEAR(isolated.value("rms_db", 0.0), 20 * std::log10(0.25 * std::sqrt(0.512 / 1.112)), 0.01);
  EXPECT_EQ(refused("hear_check", Json{{"track", "a"}}), "that track has no instrument");
  EXPECT_EQ(refused("hear_check", Json{{"track", "zz"}}), "no such track");
  // Players with nothing loaded say so, with the command that loads something.
  for (const auto& [track, note] :
       {std::pair{"v", "has no instrument loaded, so it made no sound: sampled_load loads one"},
        std::pair{"k",
                  "has no kit loaded, so it made no sound: breaker_kit_load loads one (breaker_kits lists "
                  "them)"}}) {
    const Json silent = run("hear_check", Json{{"track", track}});
    // The fallback is the value that fails the check, so a reply without the field cannot pass.
    // Other value() calls in these tests choose their fallbacks the same way.
    EXPECT_FALSE(silent.value("heard", true)) << silent;
    EXPECT_EQ(silent.value("note", ""), "'" + silent.value("instrument", "") + "' " + note) << silent;
  }

  // Two notes with a gap, rendered at another rate: the gap is silent, both notes sound.
  auto audio = commands::plugdrive::render_notes(*engine_, "i", {{0.0, 60, 100, 0.25}, {0.5, 64, 90, 0.75}},
                                                 1.0, 24000);
  ASSERT_TRUE(audio.ok()) << audio.error();
  // One second at the rate asked for, 24000, although the engine itself was made at 48000.
  ASSERT_EQ(audio->left.size(), 24000u);
  // A note's last number is its end, not its length: the second sounds from 0.5 to 0.75 s. The
  // four samples lie at 0.125, 0.375, 0.625 and 0.875 s, each 3000 frames from the nearest start
  // or end, so rounding to a block cannot change what they hold.
  EXPECT_NEAR(audio->left[3000], 0.25f, 0.01f);
  EXPECT_NEAR(audio->right[9000], 0.0f, 0.01f);
  EXPECT_NEAR(audio->left[15000], 0.25f, 0.01f);
  EXPECT_NEAR(audio->left[21000], 0.0f, 0.01f);
  EXPECT_EQ(commands::plugdrive::render_notes(*engine_, "i", {}, 61, 48000).error(),
            "the length must be from 0 to 60 seconds");
  // The length is valid here, so the error can only be about the track.
  EXPECT_EQ(commands::plugdrive::render_notes(*engine_, "a", {}, 1, 48000).error(),
            "that track has no instrument");
}

// The same in a virtual display of the test's own.
class DriveWindowTest : public DriveCmdTest {
 protected:
  void SetUp() override {
    // The display comes up before the engine and its plugins are made. Where it cannot, GTEST_SKIP
    // returns from SetUp and the test body does not run.
    if (!xvfb_.start()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    DriveCmdTest::SetUp();
  }
  // Being a member, the display is destroyed only after TearDown has run.
  Xvfb xvfb_;
};

TEST_F(DriveWindowTest, AGenericEditorIsLookedAtOperatedAndItsChangeIsOneUndoStep) {
  const std::string uid = uid_of("gain");
  put({with("in", model::TrackKind::audio, std::nullopt, {hosted("fx_in", uid, false)}),
       with("iso", model::TrackKind::audio, std::nullopt, {hosted("fx_iso", uid, true)})});
  // Both ways of hosting, inside the program and in a helper process, must give the same answers.
  for (const char* track : {"in", "iso"}) {
    SCOPED_TRACE(track);
    const Json t{{"track", track}};
    const Json shot = run("plugin_editor_capture", t);
    ASSERT_TRUE(shot.is_object());
    const std::filesystem::path image = shot.value("image", std::string());
    ASSERT_TRUE(std::filesystem::is_regular_file(image)) << shot;
    EXPECT_EQ(image.parent_path(), dir_ / "xdg-cache" / "tembrix" / "editor-shots");
    // The picture has two pixels for each point of the window.
    EXPECT_EQ(shot.value("width", 0), static_cast<int>(std::lround(shot.value("points_w", 0.0) * 2)));
    EXPECT_EQ(shot.value("blank", true), false);
    const Json& texts = shot.at("texts");
    ASSERT_TRUE(texts.is_array()) << shot;
    // The label is compared by likeness, not equality, since text recognition may misread a
    // letter.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const Json& b) {
      return plugdrive::layout::similarity(b.value("text", ""), "Gain") >= 0.6f;
    })) << texts;

    const Json anatomy = run("plugin_anatomy", t);
    ASSERT_EQ(anatomy.at("params").size(), 1u) << anatomy;
    EXPECT_EQ(anatomy.at("params")[0].value("name", ""), "Gain");
    EXPECT_TRUE(anatomy.at("labels").is_array());
    EXPECT_TRUE(anatomy.contains("list"));  // one text row is no list

    // A drag along the slider (the generic editor's first row, 40 points high) moves the gain;
    // the plugin's state joins the project, and undo puts the old state back into the plugin.
    auto plugin = ext(std::string("fx_") + track);
    ASSERT_NE(plugin, nullptr);
    const double before = plugin->params().at(0).value;
    // The command takes fractions of the window, so the middle of the 40-point row, 20 points
    // down, is divided by the height: in a window 200 points high it would be 0.1.
    const double row = 20 / shot.value("points_h", 1.0);
    const std::size_t depth = engine_->undo_depth();
    const Json dragged =
        run("plugin_editor_drag", Json{{"track", track}, {"from", {0.5, row}}, {"to", {0.99, row}}});
    ASSERT_EQ(dragged.at("changed").size(), 1u) << dragged;
    EXPECT_EQ(dragged.at("changed")[0].value("name", ""), "Gain");
    EXPECT_DOUBLE_EQ(dragged.at("changed")[0].value("from", -1.0), before);
    EXPECT_GT(dragged.at("changed")[0].value("to", 0.0), before);
    EXPECT_EQ(dragged.value("state_changed", false), true);
    EXPECT_EQ(dragged.value("undo", false), true);
    // A drag is many pointer events and passes through many values, yet it must add just one undo
    // step.
    EXPECT_EQ(engine_->undo_depth(), depth + 1);
    const double after = plugin->params().at(0).value;
    {
      // The block limits the lock's life, so it is released before the undo command runs below.
      auto state = engine_->lock_state();
      const auto all = state->project.all_plugins();
      const auto rec_it = std::find_if(all.begin(), all.end(), [&](const model::Plugin* p) {
        return p->id == std::string("fx_") + track;
      });
      ASSERT_NE(rec_it, all.end());
      const model::Plugin* rec = *rec_it;
      ASSERT_TRUE(rec->state.has_value());
      // The project keeps the plugin's state as base64 text, and it must match what the plugin
      // holds now, after the drag.
      EXPECT_EQ(*rec->state, base64::encode(plugin->get_state()));
    }
    run("undo", Json::object());
    EXPECT_NEAR(plugin->params().at(0).value, before, 1e-6);
    run("redo", Json::object());
    EXPECT_NEAR(plugin->params().at(0).value, after, 1e-6);

    // Keys and wheel reach the generic editor; nothing they do here moves the gain, so no
    // undo step is made.
    const Json key = run("plugin_editor_key", Json{{"track", track}, {"key", "a"}, {"wait_ms", 100}});
    EXPECT_TRUE(key.at("changed").empty()) << key;
    EXPECT_EQ(key.value("undo", true), false);
    run("plugin_editor_key", Json{{"track", track}, {"text", "x"}, {"wait_ms", 0}});
    run("plugin_editor_scroll", Json{{"track", track}, {"x", 0.1}, {"y", 0.9}, {"dy", -1}, {"wait_ms", 0}});
    EXPECT_EQ(refused("plugin_editor_scroll", Json{{"track", track}, {"x", 0.1}, {"y", 0.9}}),
              "missing number 'dy'");
    EXPECT_EQ(refused("plugin_editor_click", Json{{"track", track}, {"x", 0.1}}), "missing number 'y'");
    EXPECT_EQ(refused("plugin_editor_drag", Json{{"track", track}, {"from", {0.1, 0.1}}}),
              "'to' must be a point: [x, y] or {\"x\", \"y\"}, as fractions 0..1 of the window");
    // A pick of 2 is a valid number, so the refusal comes from there being no open menu.
    EXPECT_EQ(refused("plugin_editor_menu", Json{{"track", track}, {"pick", 2}}),
              "no menu is open in 'fx_" + std::string(track) + "'s window — click what opens it first");
    // Closing when no menu is open is not an error; the answer simply counts none.
    EXPECT_EQ(run("plugin_editor_menu", Json{{"track", track}, {"close", true}}).value("menus_open", 9), 0);

    EXPECT_EQ(run("plugin_editor_close", t).value("closed", false), true);
    EXPECT_EQ(plugdrive::driver_of(plugin)->windows()->value("open", true), false);
  }
}

TEST_F(DriveWindowTest, APluginsOwnWindowIsClickedButTakesNoKeysAndNoDisplayDrivesNothing) {
  const std::string uid = uid_of("editor");
  put({with("e", model::TrackKind::audio, std::nullopt, {hosted("fx_e", uid, false)})});
  const Json clicked = run("plugin_editor_click", Json{{"track", "e"}, {"x", 0.9}, {"y", 0.5}});
  ASSERT_EQ(clicked.at("changed").size(), 1u) << clicked;
  // The value follows the click's place across the window: 0.9 of the width gives about 0.9.
  EXPECT_NEAR(clicked.at("changed")[0].value("to", 0.0), 0.9, 0.02);
  EXPECT_EQ(clicked.value("undo", false), true);

  const std::string no_keys =
      "'fx_e's window cannot be driven here: the plugin draws its own X11 window, which on Linux takes keys "
      "only from the keyboard focus. Clicks, drags and scrolls still work";
  EXPECT_EQ(refused("plugin_editor_key", Json{{"track", "e"}, {"key", "return"}}), no_keys);
  EXPECT_EQ(refused("plugin_editor_key", Json{{"track", "e"}, {"text", "abc"}}), no_keys);

  // The value is copied into a string because the pointer from getenv may not survive unsetenv,
  // and it is needed to restore the variable.
  const std::string display = ::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  // The display is checked at the time of the call: the same plugin was clicked a moment ago and
  // is now refused. EXPECT lets the test go on after a failure, so DISPLAY is put back either way.
  EXPECT_EQ(
      refused("plugin_editor_capture", Json{{"track", "e"}}),
      "'fx_e's window cannot be driven here (there is no X display: run Tembrix in a desktop session, or "
      "under Xvfb)");
  ::setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(DriveWindowTest, APluginOpenedByThePresetLabIsDrivenOneGestureAtATime) {
  // A Driven with nothing filled in has no window to act on, and the gesture returns an error for
  // it.
  EXPECT_EQ(plugdrive::gesture(plugdrive::Driven{}, Json{{"kind", "click"}}, 0).error(),
            "this plugin's window cannot be driven here");
  auto* host = dynamic_cast<plugins::Host*>(plugin_host().get());
  ASSERT_NE(host, nullptr);
  auto opened = host->presets()->open(uid_of("gain"), 256, 48000);
  ASSERT_TRUE(opened.ok()) << opened.error();
  plugdrive::Driven d;
  d.name = "Test Gain";
  d.lab = *opened;
  // The window is opened first because the gestures below are placed using the size it returns.
  auto size = plugdrive::open(d.driver().get(), d.name);
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(d.lab->trouble(), std::nullopt);

  // At this level positions are in points of the window, not the fractions the commands take: the
  // drag goes from the middle of the slider's row to 4 points short of the right edge.
  auto change = plugdrive::gesture(
      d, Json{{"kind", "drag"}, {"from", {size->points_w / 2, 20}}, {"to", {size->points_w - 4, 20}}}, 1500);
  ASSERT_TRUE(change.ok()) << change.error();
  ASSERT_EQ(change->params.size(), 1u);
  // The gain starts at 0.5; it is compared as a float because the value arrives as a double.
  EXPECT_FLOAT_EQ(static_cast<float>(change->params[0].from), 0.5f);
  EXPECT_GT(change->params[0].to, 0.5);
  EXPECT_TRUE(change->state_changed);
  EXPECT_EQ(change->menus_open, 0u);

  // A click at a point of the slider left of its knob takes the gain down there. The wheel
  // is taken (the generic editor's sliders leave it to their list), and a wait of nothing
  // reads the parameters once.
  auto clicked = plugdrive::gesture(d, Json{{"kind", "click"}, {"x", size->points_w * 0.6}, {"y", 20}}, 1500);
  ASSERT_TRUE(clicked.ok()) << clicked.error();
  ASSERT_EQ(clicked->params.size(), 1u);
  EXPECT_LT(clicked->params[0].to, clicked->params[0].from);
  auto scrolled = plugdrive::gesture(d, Json{{"kind", "scroll"}, {"x", 0.5}, {"y", 0.1}, {"dy", -3}}, 0);
  ASSERT_TRUE(scrolled.ok()) << scrolled.error();
  auto idle = plugdrive::gesture(d, Json{{"kind", "move"}, {"at", {1, 1}}}, 0);
  ASSERT_TRUE(idle.ok()) << idle.error();
  // A bare pointer move must not be reported as a change, even right after gestures that did
  // change the gain.
  EXPECT_TRUE(idle->params.empty());
  EXPECT_FALSE(idle->state_changed);
  EXPECT_EQ(d.lab->trouble(), std::nullopt);
}

}  // namespace
}  // namespace hosttest
