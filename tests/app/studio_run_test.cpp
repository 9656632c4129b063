// Plugin Studio's screen: its layout rules, the list of plugins made before and the cost line,
// then the screen in screenshot runs of the built program (Xvfb, Mesa llvmpipe), each read back
// by the colours of its regions and by text recognition: the empty screen with the plugins made
// before, a conversation of every kind of line with pictures attached, and a built plugin of
// the plugins folder playing on a track with its panel on the stage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/studio/studio_ui.h"
#include "engine/net/fetch.h"
#include "studio/session.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;
using app::studio_ui::studio_layout;

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(StudioScreen, LayoutListAndCostLine) {
  EXPECT_FLOAT_EQ(studio_layout({0, 0, 1000, 800}, false).left_pane_right, 420);
  EXPECT_FLOAT_EQ(studio_layout({0, 0, 800, 800}, false).left_pane_right, 360);
  const auto plain = studio_layout({0, 0, 1000, 800}, false);
  const auto attached = studio_layout({0, 0, 1000, 800}, true);
  EXPECT_FLOAT_EQ(plain.separator, 704);
  EXPECT_FLOAT_EQ(attached.separator, 678);
  EXPECT_FLOAT_EQ(800 - 12 - attached.composer_top, 84);  // the composer keeps its height
  EXPECT_FLOAT_EQ(800 - 12 - plain.composer_top, 84);

  EXPECT_EQ(app::studio_ui::plugin_buttons(500, 300, 17).size(), 16u);
  const auto five = app::studio_ui::plugin_buttons(500, 300, 5);
  EXPECT_FLOAT_EQ(five[0].left, 500 - (176 * 4 - 8) / 2.0f);
  EXPECT_FLOAT_EQ(five[4].left, 500 - 84);  // a row of one, centred
  EXPECT_FLOAT_EQ(five[4].top, 300 + 76 + 36);
  EXPECT_FLOAT_EQ(five[1].left - five[0].left, 176);

  test_support::TempDir dir("studio-own");
  for (const char* name : {"beta", "Alpha", "alpha2"}) {
    fs::create_directories(dir / name);
    write_text(dir / name / "studio.json", "{}");
    write_text(dir / name / "plugin.json", std::string(R"({"name":")") + name + "\"}");
  }
  fs::create_directories(dir / "elsewhere");
  write_text(dir / "elsewhere" / "plugin.json", R"({"name":"A"})");
  std::vector<std::string> names;
  for (const auto& e : app::studio_ui::own_plugins(dir.path())) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha2", "beta"}));

  EXPECT_EQ(app::studio_ui::cost_text(0.4912, 2, 1),
            "About $0.49 of credits  \u00b7  2 builds  \u00b7  1 images");
}

constexpr int k_width = 1600, k_height = 1000;
constexpr unsigned k_bar = 0x202327, k_pane = 0x191b1e, k_window = 0x121315, k_studio_accent = 0xe3a545;

TEST(StudioScreenRun, EmptyChatAndPluginOnItsTrack) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-studio-shots");
  // A built plugin in a plugins folder of its own, its module's digest recorded as the studio
  // records it after the sandbox took it.
  const fs::path plugins = dir / "plugins";
  const fs::path folder = plugins / "test-gain";
  fs::create_directories(folder / "assets");
  fs::copy_file(fs::path(TEMBRIX_TEST_WASM_DIR) / "gain.wasm", folder / "plugin.wasm");
  write_text(
      folder / "plugin.json",
      R"({"author":"","kind":"effect","name":"Test Gain","params":["gain","trim"],"version":"0.1.0"})");
  write_text(
      folder / "studio.json",
      R"({"messages":[{"content":[{"text":"make a clean gain","type":"text"}],"role":"user"},)"
      R"({"content":[{"text":"Here is a clean gain with a trim.","type":"text"}],"role":"assistant"}]})");
  const auto digest = dsp::breaker::library::sha256_file(folder / "plugin.wasm");
  ASSERT_TRUE(digest.ok());
  ASSERT_TRUE(tembrix_studio::record_wasm_digest(folder, *digest).ok());

  const std::vector<ts::ShotRun> runs = {
      {"--demo --select studio-empty", ""},
      {"--demo --select studio-chat", ""},
      {"--demo --select studio-plugin",
       "TEMBRIX_PLUGINS_DIR=" + plugins.string() + " TEMBRIX_STUDIO_SLUG=test-gain"},
  };
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3, 200));
  std::vector<ts::Pixels> shots;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << runs[i].args << ": " << ts::read_file(d / "err");
    shots.push_back(ts::load_png(d / "shot.png"));
    ASSERT_EQ(shots.back().w, k_width);
  }
  const ts::Rect bar{0, 0, k_width, 44}, left{0, 46, 420, k_height}, right{422, 46, k_width, k_height};
  const auto expect_texts = [](const ts::Pixels& px, ts::Rect r, const std::vector<const char*>& wants,
                               const char* what) {
    const std::string text = ts::text_in(px, r);
    for (const char* want : wants)
      EXPECT_NE(text.find(want), std::string::npos) << what << ": no \"" << want << "\" in:\n" << text;
    return text;
  };
  for (const ts::Pixels& px : shots) {
    EXPECT_GT(ts::count_colour(px, bar, k_bar), k_width * 30);
    EXPECT_GT(ts::count_colour(px, left, k_pane), 420 * 300);
    expect_texts(px, bar, {"back to project", "plugin studio"}, "top bar");
  }

  // The empty screen: the introduction, the examples and the plugins made before.
  expect_texts(shots[0], left,
               {"describe the plugin you want", "a dusty cassette chorus", "a bass fuzz", "toy piano"},
               "empty, left");
  expect_texts(shots[0], right, {"your plugin appears here", "or open one you made"}, "empty, right");
  // The plugins made before, sorted by name, on buttons centred under the placeholder.
  // At this size the pane's middle is (1010, 522): two buttons of 168 points from x = 838.
  expect_texts(shots[0], {842, 601, 1003, 624}, {"bass creature"}, "empty, first button");
  expect_texts(shots[0], {1018, 601, 1179, 624}, {"dust chorus"}, "empty, second button");
  expect_texts(shots[0], {1200, 0, k_width, 44}, {"new plugin"}, "empty, top bar");
  EXPECT_GT(ts::count_colour(shots[0], right, k_window), 1000 * 700);

  // Every kind of line; bold markers gone; the pictures attached.
  const std::string chat =
      expect_texts(shots[1], left,
                   {"a tape wobble with a warm", "1 picture attached", "slow", "building the plugin",
                    "could not be loaded", "about $0", "49 of credits", "2 builds", "1 images",
                    "attached: sketch", "knob.png", "remove", "say what to change", "working"},
                   "chat, left");
  EXPECT_GT(ts::count_colour(shots[1], left, k_studio_accent), 6);   // the Working row's spinner
  EXPECT_EQ(chat.find("**slow"), std::string::npos) << chat;  // the agent's bold markers are dropped
  expect_texts(shots[1], bar, {"tape wobble"}, "chat, top bar");

  // The built plugin: its conversation on the left, the device on the stage.
  expect_texts(shots[2], left, {"make a clean gain", "here is a clean gain"}, "plugin, left");
  expect_texts(shots[2], right, {"test gain", "gain", "trim"}, "plugin, stage");
  expect_texts(shots[2], bar, {"test gain"}, "plugin, top bar");
}

}  // namespace
