// Community plugins' panels from panel.json: loading (decoded, checked against the plugin's
// parameters and its pictures, each failure naming its reason), the panel's fitting and value
// texts, and panels drawn in a toolkit without a window: a designed panel's knob dragged as
// one gesture, a switch, a choice and a slider, each sent as the plugin host expects (fx_set,
// 0..1), the rectangle Plugin Studio's pictures are cut from, and the automatic panel that
// stands in without a folder or a loadable panel.json, whose knobs send the same way.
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
  util::Result<cm::Panel> load(const std::string& text) {
    write_file(dir_.path() / "panel.json", text);
    return cm::Panel::from_folder(dir_.path(), k_names);
  }
  test_support::TempDir dir_{"tembrix-community-panel"};
};

TEST_F(CommunityPanels, LoadingFailsWithTheFirstReason) {
  const auto none = cm::Panel::from_folder(dir_.path(), k_names);  // no panel.json
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "panel.json: the plugin's folder has none");
  const auto good = load(k_panel);
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->spec.widgets.size(), 7u);
  ASSERT_EQ(good->pictures.size(), 2u);
  EXPECT_EQ(good->pictures.at("bg.png").picture.width, 4);
  // Each fault: no panel, and the first reason in the checker's words.
  const std::pair<std::string, std::string> faults[] = {
      {"{\"size\": [300", "panel.json: "},
      {R"({"widgets": []})", "panel.json: missing field `size`"},
      {Json::parse(k_panel).dump().replace(Json::parse(k_panel).dump().find("logo.png"), 8, "gone.png"),
       "gone.png"},
      {R"({"size": [300, 200], "widgets": [{"type": "knob", "param": "gain", "x": 1, "y": 1, "size": 10}]})",
       "panel.json: "},  // three parameters have no control
  };
  for (const auto& [text, reason] : faults) {
    const auto bad = load(text);
    ASSERT_FALSE(bad) << text;
    EXPECT_EQ(bad.error().rfind("panel.json: ", 0), 0u) << bad.error();
    EXPECT_NE(bad.error().find(reason), std::string::npos) << bad.error();
  }
  // A picture whose bytes are no PNG.
  write_file(dir_.path() / "assets" / "logo.png", "not a picture");
  const auto broken = load(k_panel);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "panel.json: logo.png: not a PNG picture this program reads");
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
  EXPECT_EQ(inspector.community_panels.at("fx_c1")->spec.widgets.size(), 7u);  // the designed panel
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

// Without a folder, or with a panel.json that does not load, the device gets the automatic
// panel of its name and parameters, drawn like a designed one: a knob turned on it is one
// "fx_set" gesture, and the device's parameter list is read again on the next frame.
TEST_F(CommunityPanels, TheAutomaticPanelStandsInAndSendsItsKnobs) {
  const auto no_folder = std::optional<fs::path>();
  const auto unreadable = std::optional<fs::path>(dir_.path());
  write_file(dir_.path() / "panel.json", "{\"size\": [300");
  for (const auto& folder : {no_folder, unreadable}) {
    SCOPED_TRACE(folder ? "unreadable panel.json" : "no folder");
    test_app::HeadlessUi ui(800, 600);
    test_app::RecordingSink sink;
    app::views::LearnShared learn;
    app::views::InspectorShared shared;
    app::inspector::InspectorState inspector(learn, shared);
    model::Plugin device;
    device.id = "fx_c2";
    device.type = "tmb:wobble";
    device.name = "Tape Wobble";
    inspector.ext_params["fx_c2"].generation = 7;
    const std::vector<app::inspector::ExtParam> rows{{"gain", "dB", "", 0.5, 0, 1, 0.5}};
    double now = 0;
    const auto frame = [&](std::vector<app::shell::RawEvent> events) {
      ui.frame({std::move(events)}, [&](const app::views::Area&) {
        now += 1.0 / 60;
        cm::community_panel(sink, inspector, {0, 0, 620, 420}, "t2", device, k_specs, rows, folder, now);
      });
    };
    frame({});
    const cm::Panel& panel = *inspector.community_panels.at("fx_c2");
    const panel_spec::Spec automatic = panel_spec::automatic("Tape Wobble", k_names);
    ASSERT_EQ(panel.spec.widgets.size(), automatic.widgets.size());
    EXPECT_EQ(panel.spec.widgets.front().text, "TAPE WOBBLE");
    EXPECT_TRUE(panel.pictures.empty());
    // It stands fitted into the body like a designed panel.
    const ::panels::Rect box = cm::fitted(automatic.width, automatic.height, {8, 8, 612, 412});
    const auto last = cm::last_panel(inspector);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->left, static_cast<std::uint32_t>(box.left));
    EXPECT_EQ(last->right, static_cast<std::uint32_t>(box.right));
    EXPECT_EQ(last->type, "tmb:wobble");
    EXPECT_TRUE(sink.sent.empty());
    // The "gain" knob dragged up.
    const panel_spec::Widget& knob = automatic.widgets[1];
    ASSERT_EQ(knob.param, "gain");
    const float scale = box.width() / automatic.width, half = *knob.size / 2;
    const float kx = box.left + (knob.x + half) * scale, ky = box.top + (knob.y + half) * scale;
    frame({test_app::move(kx, ky)});
    frame({test_app::down(kx, ky)});
    for (int i = 1; i <= 4; ++i) frame({test_app::move(kx, ky - 10.0f * i)});
    frame({test_app::up(kx, ky - 40)});
    ASSERT_FALSE(sink.sent.empty());
    std::set<std::string> gestures;
    for (const auto& [name, args] : sink.sent) {
      EXPECT_EQ(name, "fx_set");
      EXPECT_EQ(args["target"], "t2");
      EXPECT_EQ(args["plugin"], "fx_c2");
      ASSERT_TRUE(args.contains("gesture")) << args.dump();
      gestures.insert(args["gesture"].get<std::string>());
    }
    EXPECT_EQ(gestures.size(), 1u);
    EXPECT_GT(sink.sent.back().second["params"]["gain"].get<double>(), 0.5);
    EXPECT_EQ(inspector.ext_params.at("fx_c2").generation, 0u);
  }
}

}  // namespace
