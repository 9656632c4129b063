// Working a plugin's own preset browser through its editor window in a virtual display: its
// list opened and read page by page, names loaded by clicking them, its next and previous
// buttons learned, a sound found by words; and the rules that read names off a list.

#include "engine/commands/preset_browse.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/commands/preset_cmds.h"
#include "engine/plugdrive/drive.h"
#include "engine/presets/ids.h"
#include "host/scan/cache.h"
#include "tests/engine/presets/fake_lab.h"
#include "tests/host/fixture.h"
#include "tests/support/commands_engine.h"
#include "tests/support/xvfb.h"

namespace hosttest {

using test_support::Xvfb;
namespace {

using Json = nlohmann::json;
using presets::browse::Named;

TEST(BrowseNames, ANameIsAddedOnceWhateverItsCaseOrARecognitionSlip) {
  using plugdrive::layout::ListRow;
  struct Case {
    std::vector<std::pair<std::string, std::uint64_t>> rows;  // text, page
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {{{"Warm Pad", 0}, {"WARM PAD", 0}, {"Warm-Pad", 1}, {"Warm Pad.", 3}}, {"Warm Pad"}},
      // One recognition slip on the same or the next page is the same name; later it is new.
      {{{"Warm Pad", 0}, {"Warm Pad 2", 0}}, {"Warm Pad"}},
      {{{"Warm Pad", 0}, {"Warm Pad 2", 2}}, {"Warm Pad", "Warm Pad 2"}},
      {{{"Pad 1", 0}, {"Pad 2", 0}, {"", 0}}, {"Pad 1", "Pad 2"}},
  };
  for (const Case& c : cases) {
    std::unordered_set<std::string> seen;
    std::vector<Named> names;
    for (const auto& [text, page] : c.rows)
      presets::browse::add_names(seen, {ListRow{text, {}, 0}}, page, names);
    std::vector<std::string> got;
    for (const Named& n : names) got.push_back(n.name);
    EXPECT_EQ(got, c.added) << c.rows.front().first;
  }
  EXPECT_EQ(presets::browse::key_of("Presets \xE2\x96\xBE"), "presets");
  EXPECT_EQ(presets::browse::cleaned("\xE2\x9C\x93 * Warm Pad "), "Warm Pad");
  EXPECT_EQ(presets::browse::cleaned("- (Init) "), "- (Init)");
}

TEST(BrowseNames, TheStatusLastsAsLongAsTheBrowse) {
  const auto engine = test_support::commands_engine(48000);
  EXPECT_EQ(presets::cmds::browse_status(*engine), std::nullopt);
  {
    presets::browse::Status& status = presets::cmds::status_of(*engine);
    const presets::browse::Busy busy(status);
    status.set("Synth", "reading", 12, 2);
    const auto s = presets::cmds::browse_status(*engine);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->value("doing", ""), "reading");
    EXPECT_EQ(s->value("names", 0), 12);
    EXPECT_EQ(s->value("page", 0), 2);
    EXPECT_EQ(s->value("seconds", -1), 0);
  }
  EXPECT_EQ(presets::cmds::browse_status(*engine), std::nullopt);
}

TEST(BrowseNames, APluginWithoutAWindowToDriveSaysSo) {
  plugdrive::Driven none;
  none.name = "Synth";
  EXPECT_EQ(presets::browse::read_window(none).error(), "cannot drive this plugin's window");
  EXPECT_EQ(presets::browse::scroll_at(none, 400, 300, 0.5F, 0.5F, -6).error(), "cannot drive");
  EXPECT_EQ(plugdrive::open(none.driver().get(), none.name).error(),
            "'Synth's window cannot be driven here (this plugin host does not support it)");
  EXPECT_EQ(plugdrive::open(none).error(),
            "'Synth's window cannot be driven here (this plugin host does not support it)");
  const std::string on_track = presets::browse::no_list_message(none);
  EXPECT_EQ(
      on_track,
      "could not find a preset list in Synth's window. Look at it with plugin_editor_capture and set where "
      "things are with preset_recipe_set {plugin: \"Synth\", open: {x, y} (the button that shows its preset "
      "browser, if the list is hidden), list: {x, y, w, h} (the list of preset names), search: {x, y} (its "
      "search field, if any)}, then try again");
}

// An editor driver that notes each gesture it is sent and when, and refuses the one numbered
// `refuse` (from 1).
class NotingDriver final : public plugdrive::EditorDriver {
 public:
  struct Sent {
    Json gesture;
    std::chrono::steady_clock::time_point at;
  };
  util::Status open_quiet(std::string_view) override { return {}; }
  void close_quiet() override {}
  util::Result<plugdrive::Shot> capture(bool, double) override { return util::fail(std::string("no")); }
  util::Result<Json> input(const Json& gesture) override {
    sent.push_back({gesture, std::chrono::steady_clock::now()});
    if (sent.size() == refuse) return util::fail(std::string("the window is gone"));
    return Json::object();
  }
  util::Result<Json> windows() override { return Json::object(); }

  std::vector<Sent> sent;
  std::size_t refuse = 0;
};

TEST(BrowseNames, ScrollingBackIsEightScrollsEachGivenItsTimeToRedraw) {
  using Clock = std::chrono::steady_clock;
  const auto k_redraw = std::chrono::milliseconds(120);
  auto driver = std::make_shared<NotingDriver>();
  auto toy = std::make_shared<fake_lab::ToyPlugin>(true);
  toy->driver = driver;
  plugdrive::Driven driven;
  driven.name = "Synth";
  driven.lab = toy;
  presets::browse::Recipe recipe;
  recipe.page_lines = -6.0F;

  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(presets::browse::scroll_to_top(driven, recipe, 400, 300, 1.5F, 0.25F).ok());
  const Clock::time_point end = Clock::now();
  ASSERT_EQ(driver->sent.size(), 8u);
  for (std::size_t i = 0; i < driver->sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(driver->sent[i].gesture, (Json{{"kind", "scroll"}, {"x", 400.0}, {"y", 75.0}, {"dy", 72.0}}));
    const Clock::time_point next = i + 1 < driver->sent.size() ? driver->sent[i + 1].at : end;
    EXPECT_GE(next - driver->sent[i].at, k_redraw);
  }
  EXPECT_GE(driver->sent.front().at, start);

  // The first refusal stops the scrolling and is the answer.
  auto refusing = std::make_shared<NotingDriver>();
  refusing->refuse = 3;
  toy->driver = refusing;
  auto stopped = presets::browse::scroll_to_top(driven, recipe, 400, 300, 0.5F, 0.5F);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "the window is gone");
  EXPECT_EQ(refusing->sent.size(), 3u);
}

// The test browser plugin on a track, in a display of the test's own.
class BrowseTest : public HostTest {
 protected:
  void SetUp() override {
    if (!xvfb_.start()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    HostTest::SetUp();
    ::setenv("TEMBRIX_PRESET_ROOTS", "none", 1);
    uid_ = uid_of("browser");
    // Installed as the scan would list it, so it can be opened by itself in the preset lab.
    host::scan::Cache cache;
    host::PluginInfo info;
    info.uid = uid_;
    info.name = "Test Browser";
    info.format = "VST3";
    info.version = "1";
    cache.plugins = {info};
    ASSERT_TRUE(cache.save(dir_ / "plugins.json").ok());
    engine_ = test_support::commands_engine(48000, presets::cmds::command_list());
    auto installed = plugins::install_at(*engine_, dir_ / "plugins.json");
    ASSERT_TRUE(installed.ok()) << installed.error();
    model::Track t = enginetest::track("b", model::TrackKind::audio);
    t.name = "Browser";
    // In a helper process of its own: its display connection may outlive the display.
    t.chain = {hosted("fx_b", uid_, true)};
    model::Track g = enginetest::track("g", model::TrackKind::audio);
    g.name = "Gain";
    g.chain = {hosted("fx_g", uid_of("gain"), false)};
    auto state = engine_->lock_state();
    state->project.tracks.push_back(t);
    state->project.tracks.push_back(g);
    engine::sync_graph(*state, engine_->shared());
  }

  // The gain the browser plugin holds: (preset index + 1) / 32.
  double gain() { return ext("fx_b")->params().at(0).value; }

  Xvfb xvfb_;
  std::string uid_;
};

TEST_F(BrowseTest, TheListIsReadThenANameIsFoundAndLoadedAndTheArrowsAreLearned) {
  const Json t{{"track", "b"}};
  const Json read = run("preset_browse_read", t);
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(read.value("count", 0), 20) << read;
  EXPECT_EQ(read.value("complete", false), true);
  EXPECT_EQ(read.value("cached", true), false);
  ASSERT_FALSE(read.at("names").empty());
  EXPECT_EQ(read.at("names")[0], "Warm Pad");
  EXPECT_EQ(read.at("names").back(), "Night Pad");
  EXPECT_NEAR(gain(), 0.5, 1e-9);  // reading loads nothing
  const Json again = run("preset_browse_read", t);
  EXPECT_EQ(again.value("cached", false), true);
  EXPECT_EQ(again.at("names"), read.at("names"));
  const Json recipe = run("preset_recipe_get", t).at("recipe");
  EXPECT_TRUE(recipe.contains("open")) << recipe;
  EXPECT_TRUE(recipe.contains("list")) << recipe;

  // Learning loads the second row, finds both arrows beside the name and puts the sound back.
  const Json learned = run("preset_recipe_learn", t);
  ASSERT_TRUE(learned.at("arrows").is_array()) << learned;
  std::unordered_set<std::string> sides;
  for (const Json& a : learned.at("arrows")) sides.insert(a.value("side", ""));
  EXPECT_EQ(sides, (std::unordered_set<std::string>{"next", "previous"})) << learned;
  EXPECT_TRUE(learned.at("recipe").contains("next"));
  EXPECT_TRUE(learned.at("recipe").contains("prev"));
  EXPECT_NEAR(gain(), 0.5, 1e-9);
  // "punchy bass" ranks Punchy Bass first; it is clicked, kept as a snapshot and committed.
  const std::size_t depth = engine_->undo_depth();
  const Json found =
      run("preset_find_in_plugin", Json{{"track", "b"}, {"query", "punchy bass"}, {"check", false}});
  EXPECT_EQ(found.value("loaded", ""), "Punchy Bass") << found;
  EXPECT_EQ(found.value("how", ""), "cached names");
  EXPECT_EQ(found.value("searched", 0), 20);
  EXPECT_EQ(found.value("id", ""), presets::short_id(uid_, "#browser:punchybass"));
  EXPECT_NEAR(gain(), 8 / 32.0, 1e-9);
  EXPECT_EQ(found.value("undo_step", false), true);
  EXPECT_EQ(engine_->undo_depth(), depth + 1);
  EXPECT_EQ(run("preset_find_in_plugin", Json{{"track", "b"}, {"query", "zither"}}).value("found", -1), 0);

  // A page count is a whole number as written: 0 reads the first view alone (eight rows),
  // while 1.0 is no page count at all, so the whole list is read.
  const Json first = run("preset_browse_read", Json{{"track", "b"}, {"refresh", true}, {"max_pages", 0}});
  EXPECT_LT(first.value("count", 20), 20) << first;
  EXPECT_EQ(first.value("complete", true), false);
  const Json whole = run("preset_browse_read", Json{{"track", "b"}, {"refresh", true}, {"max_pages", 1.0}});
  EXPECT_EQ(whole.value("count", 0), 20) << whole;
  EXPECT_EQ(whole.value("complete", false), true);
}

TEST_F(BrowseTest, AnInstalledPluginIsBrowsedAndHeardInThePresetLab) {
  // "dark pad": Dark Pad first (both words), then the first other pad; each heard.
  const Json found =
      run("preset_find_in_plugin", Json{{"plugin", "Test Browser"}, {"query", "dark pad"}, {"max", 2}});
  EXPECT_EQ(found.value("loaded", ""), "Dark Pad") << found;
  EXPECT_EQ(found.value("how", ""), "names read now");
  EXPECT_EQ(found.value("undo_step", true), false);
  ASSERT_EQ(found.at("candidates").size(), 2u) << found;
  EXPECT_EQ(found.at("candidates")[1].value("name", ""), "Warm Pad");
  for (const Json& c : found.at("candidates")) EXPECT_TRUE(c.contains("sounds")) << c;
  EXPECT_NEAR(gain(), 0.5, 1e-9);  // the track's own instance is left alone
  // The names read for it are kept.
  EXPECT_EQ(run("preset_browse_read", Json{{"plugin", "Test Browser"}}).value("cached", false), true);
  // A whole number written with a decimal point is that number. A candidate already showing
  // fails to load, so the tried ones are those loaded and those failed.
  const Json again =
      run("preset_find_in_plugin", Json{{"plugin", "Test Browser"}, {"query", "dark pad"}, {"max", 2.0}});
  EXPECT_EQ(again.at("candidates").size() + again.value("failed", Json::array()).size(), 2u) << again;
}

TEST_F(BrowseTest, WhatCannotBeBrowsedSaysWhy) {
  EXPECT_EQ(refused("preset_browse_read", Json::object()),
            "say which plugin: `track` (its plugin) or `plugin` (an installed plugin's name)");
  EXPECT_EQ(refused("preset_recipe_learn", Json{{"plugin", "Zither Deluxe"}}),
            "no installed plugin 'Zither Deluxe'");
  EXPECT_EQ(refused("preset_find_in_plugin", Json{{"track", "b"}}),
            "missing 'query' (what to look for, e.g. \"dark pad\")");
  // The generic editor of a plugin without one of its own shows no list.
  const std::string no_list = refused("preset_browse_read", Json{{"track", "g"}});
  EXPECT_EQ(
      no_list.rfind(
          "could not find a preset list in fx_g's window. Look at it with plugin_editor_capture and set", 0),
      0u)
      << no_list;
}

}  // namespace
}  // namespace hosttest
