// panel.json: decoding with its error texts, the checks a panel must pass, and the automatic
// panel of a plugin without one.
#include "engine/panel_spec/community.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

using panel_spec::decode;
using panel_spec::decode_text;
using panel_spec::problems;
using Json = nlohmann::json;

// Holds one widget of each of the eight types, plus two keys the decoder passes over ("theme" and
// the label's "unknown"). Tests reach widgets by position, such as widgets[7] for the stages, so a
// new widget belongs at the end of the list.
const char* k_good = R"({
  "size": [400, 200], "background": "bg.png", "accent": "#e3a545", "theme": "ignored",
  "widgets": [
    {"type": "knob", "param": "drive", "x": 20, "y": 20, "size": 60, "image": "knob.png", "frames": 64},
    {"type": "slider", "param": "mix", "x": 100, "y": 20, "w": 20, "h": 120},
    {"type": "toggle", "param": "bypass", "x": 140, "y": 20, "w": 40, "h": 20, "on": "on.png", "off": "off.png"},
    {"type": "choice", "param": "mode", "x": 200, "y": 20, "w": 80, "h": 20, "options": ["Soft", "Hard"]},
    {"type": "label", "text": "DRIVE", "x": 20, "y": 90, "size": 11, "unknown": 1},
    {"type": "value", "param": "drive", "x": 20, "y": 104},
    {"type": "image", "src": "logo.png", "x": 300, "y": 150, "w": 80, "h": 40},
    {"type": "stages", "param": "tone", "images": ["t1.png", "t2.png"], "x": 300, "y": 20, "w": 40, "h": 40}
  ]})";

// Each name here needs a control in k_good. A parameter added without one brings a "has no control
// on the panel" message and breaks the test that expects no problems.
const std::vector<std::string> k_params{"drive", "mix", "bypass", "mode", "tone"};
const std::vector<std::string> k_pictures{"bg.png",   "knob.png", "on.png", "off.png",
                                          "logo.png", "t1.png",   "t2.png"};

TEST(PanelSpec, DecodesEveryWidgetType) {
  auto spec = decode_text(k_good);
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->width, 400);
  EXPECT_EQ(spec->height, 200);
  // An assertion that stops the test, because the lines below index up to widgets[7].
  ASSERT_EQ(spec->widgets.size(), 8u);
  EXPECT_EQ(spec->widgets[0].frames, 64u);
  EXPECT_EQ(spec->widgets[3].options, (std::vector<std::string>{"Soft", "Hard"}));
  EXPECT_EQ(spec->widgets[4].text, "DRIVE");
  EXPECT_EQ(spec->widgets[7].images.size(), 2u);
  EXPECT_TRUE(problems(*spec, k_params, k_pictures).empty());
}

// Decoding stops at one fault and says where it lies: "at the top" for the outermost value,
// otherwise a path such as widgets[0].options[0].
TEST(PanelSpec, NamesTheFirstFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Several rows hold more than one fault or a near miss, which pins the order and strictness of
  // decoding. A "size" of "big" is reported although "widgets" is missing too, and the text "1" is
  // refused as a number rather than converted.
  const Case cases[] = {
      {R"({"widgets": []})", "missing field `size` at the top"},
      {R"({"size": [300, 200], "widgets": [{"type": "dial", "x": 1, "y": 1}]})",
       "unknown variant `dial`, expected one of `knob`, `slider`, `toggle`, `choice`, `label`, `value`, "
       "`image`, `stages` at widgets[0].type"},
      {R"({"size": [300, 200], "widgets": [{"type": "knob", "param": "a", "x": "1", "y": 1, "size": 4}]})",
       "invalid type: string \"1\", expected a number at widgets[0].x"},
      {R"({"size": [300, 200], "widgets": [{"type": "slider", "param": "a", "x": 1, "y": 1, "w": 4}]})",
       "missing field `h` at widgets[0]"},
      {R"({"size": "big"})", "invalid type: string \"big\", expected a width and a height [w, h] at size"},
      {R"({"size": [300, 200], "widgets": [{"type": "choice", "param": "a", "x": 1, "y": 1, "w": 4, "h": 4, "options": [1]}]})",
       "invalid type: integer `1`, expected a string at widgets[0].options[0]"},
      {"[1]", "invalid type: sequence, expected a panel map at the top"},
      // A stages widget names its pictures before its place.
      {R"({"size": [300, 200], "widgets": [{"type": "stages", "param": "a", "w": 4, "h": 4}]})",
       "missing field `images` at widgets[0]"},
  };
  for (const Case& c : cases) {
    auto spec = decode_text(c.text);
    ASSERT_FALSE(spec) << c.text;
    EXPECT_EQ(spec.error(), c.error);
  }
  // Compares just the start of the message: rfind with position 0 can match nowhere else, so what
  // follows the prefix may vary.
  auto broken = decode_text("{");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind("panel.json is not JSON", 0), 0u);
}

// Decoding accepts values that are well formed but unusable, and problems() then lists all the
// faults together instead of stopping at the first.
TEST(PanelSpec, ChecksSizePicturesBoundsAndParameters) {
  Json j = Json::parse(k_good);
  j["size"] = {199, 1601};
  // The braces build a JSON array of one string, so this still decodes and fails later on the
  // count.
  j["widgets"][3]["options"] = {"Only"};
  j["widgets"][7]["images"] = {"t1.png"};
  j["widgets"][1]["x"] = 390;         // 390 + 20 > 400
  j["widgets"][2]["param"] = "gone";  // bound to nothing, and "bypass" loses its control
  j["background"] = "missing.png";
  auto spec = decode(j);
  ASSERT_TRUE(spec) << spec.error();
  // At a width of 199 the widgets placed at x 200 and 300 would also lie outside and lengthen the
  // list. With 400 back in place, the height of 1601 is the one size fault left, and the slider's
  // right edge at 410 the one bounds fault.
  spec->width = 400;  // size checked on its own below
  const std::vector<std::string> found = problems(*spec, k_params, k_pictures);
  // The order is part of the check: pictures, then widgets by position, then parameters without a
  // control. Widget numbers in messages count from one, so widgets[1] is "Widget 2". The unused
  // "bg.png" brings no message.
  const std::vector<std::string> expected{
      "Picture \"missing.png\" is not in the assets folder.",
      "Widget 2 (slider) lies outside the panel.",
      "Widget 3 (toggle) is bound to \"gone\", which the plugin does not have.",
      "Widget 4 (choice) needs at least two options.",
      "Widget 8 (stages) needs at least two images.",
      "Parameter \"bypass\" has no control on the panel.",
  };
  EXPECT_EQ(found.front(),
            "The panel is 400 \u00d7 1601 points: it must be 200 to 2400 wide and 120 to 1600 tall.");
  EXPECT_EQ(std::vector<std::string>(found.begin() + 1, found.end()), expected);

  // More than 256 widgets.
  panel_spec::Spec many = panel_spec::automatic("x", {});
  // An automatic panel without parameters holds just its title label, and copies of it fill the
  // list to 257, one above the limit.
  many.widgets.resize(257, many.widgets.front());
  const std::vector<std::string> crowded = problems(many, {}, {});
  EXPECT_NE(std::find(crowded.begin(), crowded.end(), "The panel has 257 widgets: at most 256."),
            crowded.end());
}

TEST(PanelSpec, AutomaticPanelsPassTheirOwnChecks) {
  using Type = panel_spec::Widget::Type;
  // The counts sit around the row length of six: none, one, a full row, the first knob of a second
  // row, and 40, which takes seven rows with four knobs in the last.
  for (std::size_t n : {0u, 1u, 6u, 7u, 40u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> params;
    for (std::size_t i = 0; i < n; ++i) params.push_back("p" + std::to_string(i));
    const panel_spec::Spec spec = panel_spec::automatic("Tape Wobble", params);
    EXPECT_EQ(spec.widgets.front().type, Type::label);
    EXPECT_EQ(spec.widgets.front().text, "TAPE WOBBLE");
    // One knob per parameter, with its name and value read-out; rows of up to six.
    std::vector<const panel_spec::Widget*> knobs;
    // Collects pointers into spec.widgets, which stay valid because spec is const. Panel order is
    // kept, so knobs[i] can be matched with params[i].
    for (const panel_spec::Widget& w : spec.widgets)
      if (w.type == Type::knob) knobs.push_back(&w);
    ASSERT_EQ(knobs.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(knobs[i]->param, params[i]);
      // Columns line up: knob 7 must share its x with knob 1. In the first row a knob is compared
      // with itself.
      EXPECT_FLOAT_EQ(knobs[i]->x, knobs[i % 6]->x);
      // Knobs 0 to 5 share one height, and from knob 6 on they lie lower than the first.
      EXPECT_EQ(knobs[i]->y > knobs[0]->y, i >= 6);
      const auto named = std::count_if(
          spec.widgets.begin(), spec.widgets.end(),
          [&](const panel_spec::Widget& w) { return w.type == Type::label && w.text == params[i]; });
      const auto read_out = std::count_if(
          spec.widgets.begin(), spec.widgets.end(),
          [&](const panel_spec::Widget& w) { return w.type == Type::value && w.param == params[i]; });
      EXPECT_EQ(named, 1);
      EXPECT_EQ(read_out, 1);
    }
    // A knob, a name and a read-out per parameter plus the title: 7 parameters give 22 widgets,
    // and 40 give 121, well under the limit of 256.
    EXPECT_EQ(spec.widgets.size(), 3 * n + 1);
    // With an empty picture list, a panel that named any picture would fail here.
    EXPECT_TRUE(problems(spec, params, {}).empty());
  }
}

}  // namespace
