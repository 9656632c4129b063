// Community plugins' panels from panel.json: loading (decoded, checked against the plugin's
// parameters and its pictures, each failure keeping the automatic panel with the reason), the
// panel's fitting and value texts, and a designed panel drawn in a toolkit without a window:
// a knob dragged as one gesture, a switch, a choice and a slider, each sent as the plugin host
// expects (fx_set, 0..1), and the rectangle Plugin Studio's pictures are cut from.
#include "app/features/inspector/community_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "app/features/inspector/param_model.h"
#include "app/features/views/shared_views.h"
#include "app/kit/views/learn_target.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace cm = app::inspector::community;
using Json = nlohmann::json;

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A 4 × 4 picture of one colour.
void write_png(const fs::path& p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 16; ++i) px.insert(px.end(), {r, g, b, 255});
  ASSERT_NE(stbi_write_png(p.string().c_str(), 4, 4, 4, px.data(), 16), 0);
}

// The plugin's table: a gain (dB), a switch, a mode of three and a mix.
const dsp::ParamSpec k_specs[] = {{"gain", -24, 24, 0, "dB", ""},
                                  {"on", 0, 1, 1, "bool", ""},
                                  {"mode", 0, 2, 0, "enum", ""},
                                  {"mix", 0, 100, 50, "%", ""}};
const std::vector<std::string> k_names = {"gain", "on", "mode", "mix"};

// A 300 × 200 panel: a knob, a switch, a choice, a slider, a label and a value on a picture.
const char* k_panel = R"({"size": [300, 200], "color": "#112233", "accent": "#e3a545", "background": "bg.png",
  "widgets": [
    {"type": "knob", "param": "gain", "x": 20, "y": 20, "size": 60, "label": "GAIN"},
    {"type": "toggle", "param": "on", "x": 110, "y": 20, "w": 60, "h": 24, "label": "ON"},
    {"type": "choice", "param": "mode", "x": 110, "y": 60, "w": 150, "h": 24, "options": ["A", "B", "C"]},
    {"type": "slider", "param": "mix", "x": 270, "y": 20, "w": 20, "h": 160},
    {"type": "label", "text": "TEST PANEL", "x": 20, "y": 150, "size": 14},
    {"type": "value", "param": "gain", "x": 50, "y": 170, "align": "center"},
    {"type": "image", "src": "logo.png", "x": 110, "y": 100, "w": 40, "h": 40}
  ]})";

class CommunityPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "assets");
    write_png(dir_.path() / "assets" / "bg.png", 0x11, 0x22, 0x33);
    write_png(dir_.path() / "assets" / "logo.png", 0xff, 0x80, 0x00);
  }
  cm::Panel load(const std::string& text) {
    write_file(dir_.path() / "panel.json", text);
    return cm::Panel::from_folder(dir_.path(), k_names);
  }
  test_support::TempDir dir_{"tembrix-community-panel"};
};

TEST_F(CommunityPanels, LoadingKeepsTheAutomaticPanelWithTheReason) {
  EXPECT_FALSE(cm::Panel::from_folder(std::nullopt, k_names).spec);           // no folder
  EXPECT_FALSE(cm::Panel::from_folder(dir_.path(), k_names).spec);            // no panel.json
  EXPECT_TRUE(cm::Panel::from_folder(dir_.path(), k_names).problem.empty());  // which is no fault
  const cm::Panel good = load(k_panel);
  ASSERT_TRUE(good.spec) << good.problem;
  EXPECT_EQ(good.spec->widgets.size(), 7u);
  ASSERT_EQ(good.pictures.size(), 2u);
  EXPECT_EQ(good.pictures.at("bg.png").picture.width, 4);
  // Each fault: the automatic panel, and the first reason in the checker's words.
  const std::pair<std::string, std::string> faults[] = {
      {"{\"size\": [300", "panel.json: "},
      {R"({"widgets": []})", "panel.json: missing field `size`"},
      {Json::parse(k_panel).dump().replace(Json::parse(k_panel).dump().find("logo.png"), 8, "gone.png"),
       "gone.png"},
      {R"({"size": [300, 200], "widgets": [{"type": "knob", "param": "gain", "x": 1, "y": 1, "size": 10}]})",
       "panel.json: "},  // three parameters have no control
  };
  for (const auto& [text, reason] : faults) {
    const cm::Panel bad = load(text);
    EXPECT_FALSE(bad.spec) << text;
    EXPECT_NE(bad.problem.find(reason), std::string::npos) << bad.problem;
  }
  // A picture whose bytes are no PNG.
  write_file(dir_.path() / "assets" / "logo.png", "not a picture");
  const cm::Panel broken = load(k_panel);
  EXPECT_FALSE(broken.spec);
  EXPECT_EQ(broken.problem, "panel.json: logo.png: not a PNG picture this program reads");
}

TEST(CommunityPanelRules, FittingAndValueTexts) {
  const auto r = cm::fitted(300, 200, {0, 0, 604, 404});
  EXPECT_FLOAT_EQ(r.width(), 600);  // twice its size at most
  EXPECT_FLOAT_EQ(r.left, 2);
  const auto small = cm::fitted(960, 540, {0, 0, 480, 540});
  EXPECT_FLOAT_EQ(small.width(), 480);
  EXPECT_FLOAT_EQ(small.height(), 270);
  EXPECT_FLOAT_EQ(small.top, 135);
  const std::tuple<double, const char*, const char*> texts[] = {{1.5, "dB", "1.50 dB"},
                                                                {440, "Hz", "440 Hz"},
                                                                {12, "ms", "12.0 ms"},
                                                                {2, "enum", "2.00"},
                                                                {0.5, "", "0.50"}};
  for (const auto& [v, unit, want] : texts) EXPECT_EQ(cm::value_text(v, unit), want);
}

// The designed panel over (0, 0)–(620, 420): fitted at twice its size from (10, 10).
TEST_F(CommunityPanels, ADesignedPanelSendsItsControlsAsTheHostExpects) {
  write_file(dir_.path() / "panel.json", k_panel);
  test_app::HeadlessUi ui(800, 600);
  test_app::RecordingSink sink;
  app::views::LearnShared learn;
  app::views::InspectorShared shown;
  app::inspector::InspectorState inspector(learn, shown);
  model::Plugin device;
  device.id = "fx_c1";
  device.type = "tmb:test";
  device.name = "Test";
  std::vector<app::inspector::ExtParam> rows{{"gain", "dB", "", 0.5, 0, 1, 0.5},
                                             {"on", "", "", 0, 0, 1, 1},
                                             {"mode", "", "", 0, 0, 1, 0},
                                             {"mix", "%", "", 0.5, 0, 1, 0.5}};
  double now = 0;
  const auto frame = [&](std::vector<app::shell::RawEvent> events) {
    ui.frame({std::move(events)}, [&](const app::views::Area&) {
      now += 1.0 / 60;
      cm::community_panel(sink, inspector, {0, 0, 620, 420}, "t1", device, k_specs, rows, dir_.path(), now);
    });
  };
  const auto at = [](float x, float y) { return ::panels::Vec2{10 + 2 * x, 10 + 2 * y}; };
  const auto click = [&](::panels::Vec2 q) {
    frame({test_app::move(q.x, q.y)});
    frame({test_app::down(q.x, q.y)});
    frame({test_app::up(q.x, q.y)});
  };
  frame({});
  ASSERT_TRUE(inspector.community_panels.at("fx_c1")->spec)
      << inspector.community_panels.at("fx_c1")->problem;
  // Studio's pictures are cut from the panel as drawn.
  const auto last = cm::last_panel(inspector);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, "tmb:test");
  EXPECT_EQ(last->right - last->left, 600u);
  EXPECT_EQ(last->bottom - last->top, 400u);
  EXPECT_TRUE(sink.sent.empty());
  // The knob: a drag up raises the gain, every send under one gesture.
  const ::panels::Vec2 k = at(50, 50);
  frame({test_app::move(k.x, k.y)});
  frame({test_app::down(k.x, k.y)});
  for (int i = 1; i <= 5; ++i)
    ui.frame(
        {{test_app::move(k.x, k.y - 10.0f * i)}},
        [&](const app::views::Area&) {
          now += 0.05;
          cm::community_panel(sink, inspector, {0, 0, 620, 420}, "t1", device, k_specs, rows, dir_.path(),
                              now);
        },
        0.05);
  frame({test_app::up(k.x, k.y - 50)});
  ASSERT_FALSE(sink.sent.empty());
  std::set<std::string> gestures;
  for (const auto& [name, args] : sink.sent) {
    EXPECT_EQ(name, "fx_set");
    EXPECT_EQ(args["target"], "t1");
    EXPECT_EQ(args["plugin"], "fx_c1");
    gestures.insert(args["gesture"].get<std::string>());
  }
  EXPECT_EQ(gestures.size(), 1u);
  EXPECT_GT(sink.sent.back().second["params"]["gain"].get<double>(), 0.5);
  sink.sent.clear();
  // The switch: off to on (the row's maximum, 1 on the wire).
  click(at(140, 32));
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].second["params"], (Json{{"on", 1.0}}));
  sink.sent.clear();
  // The choice's third option: the value 2 of 0..2.
  click(at(110 + 150 * 5.0f / 6, 72));
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].second["params"], (Json{{"mode", 1.0}}));
  sink.sent.clear();
  // The slider, dragged down a quarter of its length.
  const ::panels::Vec2 s = at(280, 100);
  frame({test_app::move(s.x, s.y)});
  frame({test_app::down(s.x, s.y)});
  frame({test_app::move(s.x, s.y + 80)});
  frame({test_app::up(s.x, s.y + 80)});
  ASSERT_FALSE(sink.sent.empty());
  EXPECT_NEAR(sink.sent.back().second["params"]["mix"].get<double>(), 0.25, 0.02);
}

}  // namespace
