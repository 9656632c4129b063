// The Tide panel over a real engine in a toolkit without a window: gestures go through the
// raw-input hook, the commands they send are run on the engine and undone again. Control
// positions follow the panel's layout for a 1400 × 1000 panel (body 10..1390 × 58..990) and
// for a short 700 × 230 one (the compact single row).
#include "app/features/inspector/panels/tide_panel.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app/view_sink.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/tide_kit.h"
#include "app/features/inspector/param_model.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/tide/patch_text.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/key_codes.h"

namespace {

using Json = nlohmann::json;
using test_app::down;
using test_app::move;
using test_app::up;
namespace td = app::inspector::tide;

class TidePanelTest : public ::testing::Test {
 protected:
  // The panel keeps its recent presets in the settings folder: one of the test's own, set before
  // the engine starts.
  static void SetUpTestSuite() {
    settings_ = new test_support::TempDir("tembrix-tide-settings");
    setenv("TEMBRIX_SETTINGS_DIR", settings_->path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete settings_;
    settings_ = nullptr;
  }
  static inline test_support::TempDir* settings_ = nullptr;

  TidePanelTest() {
    track_ = rec_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    rec_.setup("track_set_instrument", {{"track", track_}, {"type", "tide"}});
    (void)rec_.sent();
  }
  const model::Plugin& device() const { return *rec_.app->project->tracks.at(0).instrument; }
  double param(const char* name) const {
    const auto& p = device().params;
    const auto it = p.find(name);
    return it != p.end() ? it->second : dsp::tide::PARAMS[*dsp::tide::index(name)].default_value;
  }
  void draw_panel(const model::Plugin* shown = nullptr, const std::string& track = {}) {
    rec_.app->frame_time = ImGui::GetTime();
    app::inspector::InspectorState& inspector = test_app::inspector_view(*rec_.app).record();
    app::inspector::prune_param_edits(inspector, device(), rec_.app->frame_time);
    app::app::AppSink sink(*rec_.app);
    app::inspector::panels::device_panel(app::app::snapshot_of(*rec_.app), sink,
                                         app::app::AppEngineReads(*rec_.app), inspector, rect_,
                                         track.empty() ? track_ : track, shown ? *shown : device());
  }
  void frame(std::vector<app::shell::RawEvent> events = {}, const model::Plugin* shown = nullptr,
             std::string track = {}, double dt = 1.0 / 60) {
    ui_.frame(
        {std::move(events)}, [&](const app::views::Area&) { draw_panel(shown, track); }, dt);
  }
  // The toolkit's texts (hover texts and menus) of a frame.
  std::string texts_of(std::vector<app::shell::RawEvent> events = {}) {
    std::string texts;
    ui_.frame({std::move(events)},
              [&](const app::views::Area&) { texts = test_app::toolkit_texts([&] { draw_panel(); }); });
    return texts;
  }
  // A pause long enough for a released control to stop holding its value on screen.
  void rest() { frame({}, nullptr, {}, 0.6); }
  td::TideView& view() {
    auto& panels = app::inspector::panels::fx_panels(test_app::inspector_view(*rec_.app).record());
    if (!panels.tide) frame();
    return panels.tide->view();
  }
  // Press at `from`, move there in `steps` frames, release: a drag as the pointer makes it.
  void drag(float x0, float y0, float x1, float y1, int steps = 8) {
    frame({move(x0, y0)});
    frame({down(x0, y0)});
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      frame({move(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t)});
    }
    frame({up(x1, y1)});
    frame();
  }
  // Escape pressed and let go, as the toolkit's key map knows it.
  void press_escape() {
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = app::shell::key_codes::k_escape;
    frame({{app::shell::RawEvent::Kind::key_down, 0, 0, app::shell::key_codes::k_escape, 0}});
    frame({{app::shell::RawEvent::Kind::key_up, 0, 0, app::shell::key_codes::k_escape, 0}});
  }
  void click(float x, float y, const std::string& track = {}) {
    frame({move(x, y)}, nullptr, track);
    frame({down(x, y)}, nullptr, track);
    frame({up(x, y)}, nullptr, track);
  }
  // The sent commands, all of one name, applied to the engine.
  std::vector<app::app::CommandRequest> apply_sent(const char* name) {
    std::vector<app::app::CommandRequest> sent = rec_.sent();
    for (const auto& r : sent) EXPECT_EQ(r.name, name) << r.args.dump();
    EXPECT_TRUE(rec_.apply(sent));
    return sent;
  }
  void undo() { rec_.setup("undo", Json::object()); }
  bool routed(const char* source, const char* to) const {
    const std::size_t row = *dsp::tide::index(to);
    const auto src =
        std::find(dsp::tide::SOURCES.begin(), dsp::tide::SOURCES.end(), source) - dsp::tide::SOURCES.begin();
    for (const auto& m : dsp::tide::collect_mods(device().params))
      if (m.destination == row && m.source == static_cast<std::uint32_t>(src)) return true;
    return false;
  }

  // Whether the last frame drew vertices of `packed` inside `region` and, in the same draw
  // list, no box fill there after them: an outline that shows over its box.
  static bool outline_over_box(ImU32 packed, panels::Rect region) {
    const ImU32 fill = td::tcol(td::pal::box);
    const ImDrawData* data = ImGui::GetDrawData();
    bool found = false;
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
      const ImVector<ImDrawVert>& v = data->CmdLists[i]->VtxBuffer;
      const auto in = [&](const ImDrawVert& d) { return region.contains({d.pos.x, d.pos.y}); };
      int first = -1;
      for (int k = 0; k < v.Size && first < 0; ++k)
        if (v[k].col == packed && in(v[k])) first = k;
      if (first < 0) continue;
      found = true;
      for (int k = first; k < v.Size; ++k)
        if (v[k].col == fill && in(v[k])) return false;
    }
    return found;
  }

  test_app::HeadlessUi ui_{1400, 1000};
  test_app::RecordedApp rec_;
  std::string track_;
  panels::Rect rect_{0, 0, 1400, 1000};
};

// A number field covers its whole range in 110 points of upward travel, 400 with Shift; a
// whole-step field moves in whole numbers.
TEST(TideNumberField, DragsItsRangeIn110PointsOr400WithShift) {
  const auto continuous = td::num_field_mapping(2, false);
  EXPECT_NEAR(continuous(0, {0, 200}, {0, 90}, false), 2, 1e-9);
  EXPECT_NEAR(continuous(0, {0, 200}, {0, 255}, false), -1, 1e-9);
  EXPECT_NEAR(continuous(0, {0, 200}, {0, 0}, true), 1, 1e-9);
  const auto whole = td::num_field_mapping(48, true);
  EXPECT_EQ(whole(0, {0, 200}, {0, 190}, false), 4);  // 10 / 110 × 48 = 4.36
  EXPECT_EQ(whole(3, {0, 200}, {0, 200}, true), 3);
}

TEST_F(TidePanelTest, TurningAKnobIsOneUndoStep) {
  // The compact single row: POSITION is the first knob, at x 6 + 43, y 125.5.
  rect_ = {0, 0, 700, 230};
  const double before = param("osc1_pos");
  drag(49, 125.5f, 49, 70);
  const auto sent = apply_sent("fx_set");
  ASSERT_FALSE(sent.empty());
  for (const auto& r : sent) {
    EXPECT_TRUE(r.args["params"].contains("osc1_pos")) << r.args.dump();
    EXPECT_EQ(r.args["gesture"], sent.front().args["gesture"]);
  }
  EXPECT_GT(param("osc1_pos"), before + 0.1);
  undo();
  EXPECT_NEAR(param("osc1_pos"), before, 1e-9);
}

// The MOD view of the 1400 x 1000 panel: the rail 10..222, the connections 1017..1390, the detail
// box between them; without connections it is 232..1007 x 58..856 and its envelope plot runs
// from x 256, 727.4 wide (a quarter, 181.85, per time at full travel), from y 98 to 760.
constexpr float k_env_x0 = 256, k_env_q = 727.4f / 4, k_env_top = 98, k_env_bottom = 760;

TEST_F(TidePanelTest, TheEnvelopeEditorsHandlesDragTheirTimesAndLevel) {
  view().view = td::k_mod;
  view().mod_source = 1;
  const std::size_t attack = *dsp::tide::index("env1_attack_ms");
  const double before = param("env1_attack_ms");
  const float x =
      k_env_x0 + std::max(dsp::tide::pos_of_value(attack, static_cast<float>(before)), 0.02f) * k_env_q;
  // A sixth of the travel to the right, along the knob curve; Shift makes it a fifth as far.
  drag(x, k_env_top, x + k_env_q / 6, k_env_top);
  apply_sent("fx_set");
  const float p0 = dsp::tide::pos_of_value(attack, static_cast<float>(before));
  auto moved = [&] {
    return dsp::tide::pos_of_value(attack, static_cast<float>(param("env1_attack_ms"))) - p0;
  };
  EXPECT_NEAR(moved(), 1.0f / 6, 0.005);
  undo();
  EXPECT_NEAR(param("env1_attack_ms"), before, 1e-9);
  rest();
  frame({test_app::mods(app::shell::k_mod_shift)});
  drag(x, k_env_top, x + k_env_q / 6, k_env_top);
  apply_sent("fx_set");
  EXPECT_NEAR(moved(), 0.2f / 6, 0.005);
  frame({test_app::mods(0)});
  undo();
  rest();
  // The sustain plateau, in the middle between the decay corner and the note-off, drags the
  // level down by the travel over the plot's height; a double-click puts it back to 1.
  std::array<float, 8> v{}, pos{};
  for (std::size_t k = 0; k < 8; ++k) {
    v[k] = static_cast<float>(param(std::string(dsp::tide::PARAMS[dsp::tide::kEnvBase + k].name).c_str()));
    pos[k] = dsp::tide::pos_of_value(dsp::tide::kEnvBase + k, v[k]);
  }
  const td::EnvShape e = td::env_shape(v, pos, k_env_x0, 727.4f);
  const float ys = k_env_bottom - v[3] * (k_env_bottom - k_env_top);
  drag((e.xd + e.xs) / 2, ys, (e.xd + e.xs) / 2, ys + (k_env_bottom - k_env_top) / 4);
  apply_sent("fx_set");
  EXPECT_NEAR(param("env1_sustain"), v[3] - 0.25, 0.01);
  rest();
  const float ys2 = k_env_bottom - static_cast<float>(param("env1_sustain")) * (k_env_bottom - k_env_top);
  frame({move((e.xd + e.xs) / 2, ys2)});
  for (int i = 0; i < 2; ++i) {
    frame({down((e.xd + e.xs) / 2, ys2)});
    frame({up((e.xd + e.xs) / 2, ys2)});
  }
  apply_sent("fx_set");
  EXPECT_EQ(param("env1_sustain"), 1.0);
  rest();
  // The hold handle sits 8 points right of the attack corner while the hold is 0 ms.
  ASSERT_EQ(param("env1_hold_ms"), 0.0);
  const float xa = k_env_x0 + std::max(pos[0], 0.02f) * k_env_q;
  drag(xa + 14, k_env_top, xa + 14 + k_env_q / 4, k_env_top);
  apply_sent("fx_set");
  EXPECT_GT(param("env1_hold_ms"), 0.0);
}

// The LFO detail of the same box: its plot runs from x 254, 731.4 wide, from y 124 to 764
// around the middle line 444; with Steps the columns share the first of the two cycles.
TEST_F(TidePanelTest, TheStepColumnsOfTheLfoEditorDrawTheSteps) {
  rec_.setup("synth_patch", {{"track", track_}, {"params", {{"lfo1_shape", 7}, {"lfo1_steps", 4.9}}}});
  view().view = td::k_mod;
  view().mod_source = 5;
  const float w = 731.4f * 0.5f / 4, half = 320;
  const float x1 = 254 + 1.5f * w;  // the second step (4.9 steps are 4)
  const double before = param("lfo1_s2");
  const float y = 444 - static_cast<float>(before) * half;
  drag(x1, y, x1, y - half / 4);
  apply_sent("fx_set");
  EXPECT_NEAR(param("lfo1_s2"), std::min(before + 0.25, 1.0), 0.01);
  EXPECT_EQ(param("lfo1_s1"), before);
  rest();
  // Far below the plot the step stops at -1.
  const float y2 = 444 - static_cast<float>(param("lfo1_s2")) * half;
  drag(x1, y2, x1, y2 + 3 * half);
  apply_sent("fx_set");
  EXPECT_EQ(param("lfo1_s2"), -1.0);
  // A fifth column is past the last step: nothing there takes a drag.
  frame();
  drag(254 + 4.5f * w, 444, 254 + 4.5f * w, 300);
  EXPECT_TRUE(rec_.sent().empty());
}

// The destinations list under the LFO detail: 232..1007 x 866..990, its one row's depth bar
// from x 448.4 to 717.4 on y 921, the via choice after it and the remove cross at 983.
TEST_F(TidePanelTest, TheDestinationsListEditsAndRemovesAConnection) {
  rec_.setup("synth_patch",
             {{"track", track_}, {"mods", {{{"from", "lfo1"}, {"to", "filter1_cutoff"}, {"amount", 0.3}}}}});
  view().view = td::k_mod;
  view().mod_source = 5;
  frame();
  const auto mods = dsp::tide::collect_mods(device().params);
  ASSERT_EQ(mods.size(), 1u);
  const std::string amt = fmt::format("mod{}_amt", mods[0].slot + 1);
  // Across a quarter of the bar: twice that in depth.
  drag(560, 921, 560 + 269.0f / 4, 921);
  apply_sent("fx_set");
  EXPECT_NEAR(param(amt.c_str()), 0.8, 0.01);
  rest();
  // A double-click gives 0.25 whatever the depth was.
  frame({move(560, 921)});
  for (int i = 0; i < 2; ++i) {
    frame({down(560, 921)});
    frame({up(560, 921)});
  }
  apply_sent("fx_set");
  EXPECT_EQ(param(amt.c_str()), 0.25);
  click(983.4f, 921);
  const auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["mods"], Json::parse(R"([{"from": "lfo1", "to": "filter1_cutoff", "amount": 0}])"));
  EXPECT_FALSE(routed("lfo1", "filter1_cutoff"));
  // LFO 2 dragged from the rail (its row's middle at y 300.5) onto the list opens the picker
  // for it. While it hovers there, the list's outline in LFO 2's colour lies over the box's
  // fill, not under it (at the list's lower right corner, 1006 x 989).
  frame();
  frame({move(100, 300.5f)});
  frame({down(100, 300.5f)});
  for (int i = 1; i <= 12; ++i) {
    const float t = static_cast<float>(i) / 12;
    frame({move(100 + 500 * t, 300.5f + 639.5f * t)});
  }
  EXPECT_TRUE(outline_over_box(td::tcol(td::alpha(td::source_colour(6), 204)), {990, 975, 1010, 992}));
  frame({up(600, 940)});
  frame();
  EXPECT_EQ(view().mod_source, 6u);
  EXPECT_TRUE(view().dest_picker_open);
  EXPECT_TRUE(rec_.sent().empty());
}

TEST_F(TidePanelTest, AnLfoDraggedOntoTheCutoffConnectsIt) {
  // The source card's LFO 1 tab at (482, 779) onto filter 1's CUTOFF knob at (74, 687).
  drag(482, 779, 74, 687, 12);
  const auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["mods"],
            Json::parse(R"([{"from": "lfo1", "to": "filter1_cutoff", "amount": 0.2}])"));
  EXPECT_TRUE(routed("lfo1", "filter1_cutoff"));
  EXPECT_FALSE(view().source_drag.has_value());
  // Dropping it again does not connect it twice.
  frame();
  drag(482, 779, 74, 687, 12);
  EXPECT_TRUE(rec_.sent().empty());
  undo();
  EXPECT_FALSE(routed("lfo1", "filter1_cutoff"));
}

// A dragged source follows the pointer only while the window knows where it is, and any
// button let go ends the drag: a side button released over the CUTOFF knob connects LFO 1.
TEST_F(TidePanelTest, ADraggedSourceFollowsAKnownPointerAndEndsOnAnyButton) {
  frame({move(482, 779)});
  frame({down(482, 779)});
  for (int i = 1; i <= 6; ++i) frame({move(482 - 68 * i, 779 - 15 * i)});
  ASSERT_TRUE(view().source_drag.has_value());
  const auto all_drawn_on_screen = [] {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if (!(std::fabs(v.pos.x) < 1e5f && std::fabs(v.pos.y) < 1e5f)) return false;
    return true;
  };
  frame({move(-FLT_MAX, -FLT_MAX)});
  EXPECT_TRUE(view().source_drag.has_value());
  EXPECT_TRUE(all_drawn_on_screen());
  frame({move(74, 687)});
  frame({down(74, 687, 4)});
  EXPECT_TRUE(rec_.sent().empty());
  frame({up(74, 687, 4)});
  EXPECT_FALSE(view().source_drag.has_value());
  const auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["mods"],
            Json::parse(R"([{"from": "lfo1", "to": "filter1_cutoff", "amount": 0.2}])"));
  frame({up(74, 687)});
  EXPECT_TRUE(rec_.sent().empty());
}

// Filter 1's CUTOFF knob (at 74, 687) under LFO 1: its hover text gives its value and what
// modulates it, and its menu starts with MIDI learn and offers another source.
TEST_F(TidePanelTest, AModulatedKnobNamesItsSourcesAndLearnsMidi) {
  rec_.setup("synth_patch",
             {{"track", track_}, {"mods", {{{"from", "lfo1"}, {"to", "filter1_cutoff"}, {"amount", 0.3}}}}});
  (void)rec_.sent();
  frame({move(74, 687)});
  const std::string tip = texts_of({move(74, 687)});
  const std::size_t cutoff = *dsp::tide::index("filter1_cutoff");
  const std::string value = dsp::tide::patch::text(cutoff, param("filter1_cutoff"));
  EXPECT_NE(tip.find(value + "  \u00b7  modulated by lfo1 " + dsp::tide::patch::depth_text(cutoff, 0.3)),
            std::string::npos)
      << tip;
  EXPECT_NE(tip.find("right-click for modulation"), std::string::npos) << tip;
  frame({down(74, 687, 1)});
  frame({up(74, 687, 1)});
  const std::string menu = texts_of();
  EXPECT_NE(menu.find("MIDI Learn"), std::string::npos) << menu;
  EXPECT_NE(menu.find("Add another source"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("Modulate with"), std::string::npos) << menu;
  // The menu's first row arms MIDI learn of the cutoff.
  const std::optional<ImVec2> first = test_app::popup_row(0);
  ASSERT_TRUE(first) << "no knob menu";
  const float x = first->x, y = first->y;
  frame({move(x, y)});
  frame({down(x, y)});
  frame({up(x, y)});
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "midi_learn");
  EXPECT_EQ(sent[0].args["param"], "filter1_cutoff");
}

// The cutoff's menu under LFO 1: a source chosen in "Add another source" connects and closes
// the whole menu, not only the submenu.
TEST_F(TidePanelTest, ASourceChosenInTheKnobMenuConnectsAndClosesIt) {
  rec_.setup("synth_patch",
             {{"track", track_}, {"mods", {{{"from", "lfo1"}, {"to", "filter1_cutoff"}, {"amount", 0.3}}}}});
  (void)rec_.sent();
  frame({move(74, 687)});
  frame({down(74, 687, 1)});
  frame({up(74, 687, 1)});
  frame();
  const std::optional<ImVec2> top = test_app::popup_row(0);
  ASSERT_TRUE(top) << "no knob menu";
  // Down the menu until a row opens the submenu.
  std::optional<ImVec2> sub;
  for (float y = top->y; y < top->y + 400 && !sub; y += 3) {
    frame({move(top->x, y)});
    frame();
    sub = test_app::submenu_content();
  }
  ASSERT_TRUE(sub) << "no submenu in the knob menu";
  // Its ENVELOPES caption (14 high), then Amp Env: a button under the pointer, moved onto it
  // across the submenu's left edge.
  const float x = sub->x + 8;
  const float y = sub->y + 14 + ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeight() / 2;
  frame({move(x, y)});
  frame({down(x, y)});
  frame({up(x, y)});
  const auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["mods"],
            Json::parse(R"([{"from": "env1", "to": "filter1_cutoff", "amount": 0.3}])"));
  EXPECT_TRUE(routed("env1", "filter1_cutoff"));
  frame();
  EXPECT_FALSE(test_app::popup_row(0).has_value()) << "the knob menu stayed open";
  undo();
}

TEST_F(TidePanelTest, ThePickerConnectsTheSourceToWhatTheSearchFinds) {
  // "+  Add" of the destinations card (LFO 1 shown), then the search finds the cutoffs.
  click(1348, 778);
  ASSERT_TRUE(view().dest_picker_open);
  view().dest_search = "cutoff";
  frame();
  // The picker covers the synth view (10..1390 x 58..990): its list starts at y 110 with the
  // "FILTER 1" group in the first column, whose "Cutoff" row is 134..154.
  click(100, 144);
  const auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["mods"][0]["to"], "filter1_cutoff");
  EXPECT_TRUE(routed("lfo1", "filter1_cutoff"));
  EXPECT_FALSE(view().dest_picker_open);
  undo();
  EXPECT_FALSE(routed("lfo1", "filter1_cutoff"));
  // Escape closes it without choosing.
  view().dest_picker_open = true;
  press_escape();
  EXPECT_FALSE(view().dest_picker_open);
  EXPECT_TRUE(rec_.sent().empty());
}

TEST_F(TidePanelTest, APressOfAnyButtonOutsideThePickerClosesItAndOneOnItsEdgeDoesNot) {
  // The picker covers the synth view, 10..1390 x 58..990; its edges count as inside.
  struct Case {
    int button;
    float x, y;
    bool stays_open;
  };
  const Case cases[] = {
      {0, 10, 58, true},      // the top-left corner, with the main button
      {3, 1390, 990, true},   // the bottom-right corner, with a side button
      {3, 700, 30, false},    // the panel's header, with a side button
      {4, 1395, 500, false},  // right of the picker, with the other side button
      {0, 1391, 500, false}   // one point past the right edge
  };
  for (const Case& c : cases) {
    view().dest_picker_open = true;
    frame();
    frame({move(c.x, c.y)});
    frame({down(c.x, c.y, c.button)});
    frame({up(c.x, c.y, c.button)});
    EXPECT_EQ(view().dest_picker_open, c.stays_open) << c.button << " at " << c.x << ", " << c.y;
    view().dest_picker_open = false;
    frame();
  }
  EXPECT_TRUE(rec_.sent().empty());
}

// OSC 3's card runs 805.8..1193.7 with its RESAMPLE button at 1021.7..1093.7 across the header
// band (61..83).
TEST_F(TidePanelTest, ResampleSendsItsOscillatorAndAFailureShowsInTheStatusLineOnly) {
  frame({test_app::mods(app::shell::k_mod_shift)});
  click(1057, 72);
  frame({test_app::mods(0)});
  std::vector<app::app::CommandRequest> sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "synth_resample");
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"osc", 3}, {"clean", true}}));
  // The reply of a track that has gone: its error goes to the status line, the view keeps no
  // text of its own.
  sent[0].args["track"] = "Nowhere";
  EXPECT_FALSE(rec_.apply(sent));
  frame();
  ASSERT_TRUE(rec_.app->status.has_value());
  EXPECT_TRUE(rec_.app->status->error);
  EXPECT_NE(rec_.app->status->text.find("Nowhere"), std::string::npos) << rec_.app->status->text;
  EXPECT_TRUE(view().notice.text.empty()) << view().notice.text;
}

// The FX view of the 1400 x 1000 panel: the strip's inner box runs 20..1380 x 86..182, its
// cards start at x 66, 196 wide and 12 apart; the library's rows are 34 apart, TONE's first
// (Filter) from y 372.
TEST_F(TidePanelTest, TheChainGrowsFromTheLibraryAndReordersByDrag) {
  view().view = td::k_fx;
  frame();
  EXPECT_TRUE(view().fx_kept.empty());
  click(120, 387);  // Filter
  auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["params"]["fx_filter_on"], 1.0);
  EXPECT_EQ(sent[0].args["fx_order"].size(), dsp::tide::kRackUnits);
  EXPECT_EQ(sent[0].args["fx_order"][0], "filter");
  EXPECT_EQ(view().fx_focus, 1u);
  click(120, 421);  // EQ, after the Filter
  sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["fx_order"][0], "filter");
  EXPECT_EQ(sent[0].args["fx_order"][1], "eq");
  // The EQ card (274..470) dropped left of the Filter card's middle goes first, in one command
  // without "params": it is in the chain already.
  drag(372, 150, 90, 150);
  sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].args.contains("params"));
  const auto order = dsp::tide::rack_order(device().params);
  EXPECT_EQ(dsp::tide::RACK_UNITS[order[0]], "eq");
  EXPECT_EQ(dsp::tide::RACK_UNITS[order[1]], "filter");
  EXPECT_EQ(view().fx_focus, 5u);
  undo();
  EXPECT_EQ(dsp::tide::RACK_UNITS[dsp::tide::rack_order(device().params)[0]], "filter");
  // Dropped on its own place, a card sends nothing but opens.
  frame();
  drag(372, 150, 400, 150);
  EXPECT_TRUE(rec_.sent().empty());
  EXPECT_EQ(view().fx_focus, 5u);
}

TEST_F(TidePanelTest, BypassedCardsStayInTheChainUntilTakenOut) {
  rec_.setup("synth_patch", {{"track", track_},
                             {"params", {{"fx_filter_on", 1.0}, {"fx_eq_on", 1.0}}},
                             {"fx_order", {"filter", "eq"}}});
  view().view = td::k_fx;
  frame();
  click(81, 102);  // the Filter card's power button
  auto sent = apply_sent("fx_set");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(param("fx_filter_on"), 0.0);
  EXPECT_EQ(view().fx_kept, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(view().fx_focus, 1u);
  // Let go 25 below the strip (its rectangle ends at 190), the card stays; further down it leaves.
  drag(164, 150, 164, 215);
  EXPECT_TRUE(rec_.sent().empty());
  EXPECT_EQ(view().fx_kept, (std::vector<std::uint8_t>{1}));
  drag(164, 150, 600, 400);
  EXPECT_TRUE(rec_.sent().empty());  // it was off already
  EXPECT_TRUE(view().fx_kept.empty());
  EXPECT_FALSE(view().fx_focus);
  // The EQ card, now the only one, dragged out is switched off, one undo step.
  drag(164, 150, 600, 400);
  sent = apply_sent("fx_set");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(param("fx_eq_on"), 0.0);
  undo();
  EXPECT_EQ(param("fx_eq_on"), 1.0);
  // Another device of the kind empties the kept list.
  view().fx_kept = {1};
  model::Plugin other = device();
  other.id = "other";
  frame({}, &other);
  EXPECT_TRUE(view().fx_kept.empty());
}

// The wavetable picker over the body (inner 20..1380 x 86..982): six category columns of
// (1048 - 8) / 6 points, "analog" first, its second table on the row 122..139.
TEST_F(TidePanelTest, ThePickerSwitchesTheOscillatorOnAndCloses) {
  static constexpr std::string_view k_categories[] = {"analog",   "sync",  "digital", "spectral",
                                                      "evolving", "vocal", "fm",      "growl",
                                                      "metallic", "organ", "noise",   "chiptune"};
  std::vector<std::size_t> analog;
  for (std::size_t i = 0; i < dsp::tide::tables::kBuiltins; ++i) {
    const std::string_view cat = dsp::tide::tables::table_category(i);
    // Every table is listed under one of the picker's categories.
    EXPECT_NE(std::find(std::begin(k_categories), std::end(k_categories), cat), std::end(k_categories)) << i;
    if (cat == "analog") analog.push_back(i);
  }
  ASSERT_GE(analog.size(), 2u);
  view().picker_osc = 1;
  frame();
  click(60, 130);
  const auto sent = apply_sent("fx_set");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(param("osc2_table"), static_cast<double>(analog[1]));
  EXPECT_EQ(param("osc2_on"), 1.0);
  EXPECT_EQ(view().picker_osc, 1u);  // one click keeps it open
  click(1344, 73);                   // "Done"
  EXPECT_FALSE(view().picker_osc);
  // Escape closes it and takes the key press: nothing drawn after the panel sees it.
  view().picker_osc = 0;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = app::shell::key_codes::k_escape;
  bool escape_left = true;
  ui_.frame({{{app::shell::RawEvent::Kind::key_down, 0, 0, app::shell::key_codes::k_escape, 0}}},
            [&](const app::views::Area&) {
              draw_panel(nullptr, {});
              escape_left = ImGui::IsKeyPressed(app::shell::key_codes::k_escape, false);
            });
  frame({{app::shell::RawEvent::Kind::key_up, 0, 0, app::shell::key_codes::k_escape, 0}});
  EXPECT_FALSE(view().picker_osc);
  EXPECT_FALSE(escape_left);
  EXPECT_TRUE(rec_.sent().empty());
}

// Scrolled by 26, the picker's first "analog" row spans y 78..95 over a list that starts at
// y 86: the part above the list, over the box's header, picks nothing; the part shown does.
TEST_F(TidePanelTest, APickerRowCutByTheListEdgeAnswersOnlyWhereItShows) {
  rect_ = {0, 0, 1400, 500};
  std::size_t first_analog = 0;
  while (dsp::tide::tables::table_category(first_analog) != "analog") ++first_analog;
  view().picker_osc = 1;
  view().picker_scroll = 26;
  frame();
  ASSERT_EQ(view().picker_scroll, 26.0f);
  click(60, 81);
  EXPECT_TRUE(rec_.sent().empty());
  rest();
  click(60, 91);
  ASSERT_EQ(apply_sent("fx_set").size(), 1u);
  EXPECT_EQ(param("osc2_table"), static_cast<double>(first_analog));
  EXPECT_EQ(param("osc2_on"), 1.0);
}

// The editor's header (its box 234..1104 from y 200): the power latch bypasses and keeps the
// unit in the chain, Remove takes it out.
TEST_F(TidePanelTest, TheEditorsLatchBypassesAndRemoveTakesTheUnitOut) {
  rec_.setup("synth_patch", {{"track", track_}, {"params", {{"fx_filter_on", 1.0}}}});
  view().view = td::k_fx;
  view().fx_focus = 1;
  frame();
  EXPECT_NE(texts_of({move(1054, 220)}).find("Bypass it and keep its settings"), std::string::npos);
  click(1054, 220);
  auto sent = apply_sent("fx_set");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(param("fx_filter_on"), 0.0);
  EXPECT_EQ(view().fx_kept, (std::vector<std::uint8_t>{1}));
  EXPECT_NE(texts_of({move(960, 220)}).find("Take it out of the chain"), std::string::npos);
  click(960, 220);
  EXPECT_TRUE(rec_.sent().empty());  // it was off already
  EXPECT_TRUE(view().fx_kept.empty());
  EXPECT_FALSE(view().fx_focus);
}

// Before the engine has the first click, the latch already reads the pending bypass: a second
// click switches the unit on again rather than bypassing it twice.
TEST_F(TidePanelTest, TheEditorsLatchReadsItsPendingEdit) {
  rec_.setup("synth_patch", {{"track", track_}, {"params", {{"fx_filter_on", 1.0}}}});
  view().view = td::k_fx;
  view().fx_focus = 1;
  frame();
  click(1054, 220);
  frame({move(1300, 900)});
  click(1054, 220);
  const std::vector<app::app::CommandRequest> sent = rec_.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args["params"]["fx_filter_on"], 0.0);
  EXPECT_EQ(sent[1].args["params"]["fx_filter_on"], 1.0);
}

TEST_F(TidePanelTest, TheFilterHandleDragsTheCutoffAlongTheLogAxis) {
  rec_.setup("synth_patch", {{"track", track_}, {"params", {{"fx_filter_on", 1.0}}}});
  view().view = td::k_fx;
  view().fx_focus = 1;
  // The editor (234..1104 x 200..990, inner 244..1094 x 228..982) draws its picture from
  // (260, 266), 818 wide and 754 x 0.62 - 28 tall; the cutoff handle of 2 kHz with a resonance
  // of 0.2 sits at two thirds across, 7.6 dB up. A sixth of the width more is 6.3 kHz.
  const float w = 818, h = 754 * 0.62f - 28, bottom = 266 + h;
  const float x = 260 + w * 2 / 3, y = bottom - h * (20 * std::log10(2.4f) / 48 + 0.5f);
  drag(x, y, x + w / 6, y);
  apply_sent("fx_set");
  EXPECT_NEAR(param("fx_filter_cutoff"), 20 * std::pow(1000.0, 5.0 / 6), 60);
  EXPECT_NEAR(param("fx_filter_res"), 0.2, 1e-6);
  // Up a quarter of the height raises the resonance by a quarter.
  drag(x + w / 6, y, x + w / 6, y - h * 0.25f);
  apply_sent("fx_set");
  EXPECT_NEAR(param("fx_filter_res"), 0.45, 0.01);
  undo();
  EXPECT_NEAR(param("fx_filter_res"), 0.2, 1e-6);
  undo();
  EXPECT_NEAR(param("fx_filter_cutoff"), 2000, 1e-6);
}

TEST_F(TidePanelTest, TheBalanceFieldStaysLitWhileItIsDraggedOffIt) {
  // The filter section spans 10..533.6 from y 451; its balance field is 481.6..523.6 x 455..475.
  const float x = 502, y = 465;
  const auto lit = [] { return test_app::painted(0x17333e, 481, 454, 524, 476); };
  frame({move(1300, 900)});
  EXPECT_EQ(lit(), 0u);
  frame({move(x, y)});
  frame({down(x, y)});
  for (float dy : {10.0f, 60.0f, 120.0f}) frame({move(x, y + dy)});
  EXPECT_GT(lit(), 0u) << "the pointer left the field but the drag goes on";
  frame({up(x, y + 120)});
  frame({move(1300, 900)});
  EXPECT_EQ(lit(), 0u);
}

// The filter picture is drawn again for any change of a shaping value, however small, and
// only then.
TEST_F(TidePanelTest, TheFilterPictureFollowsTheSmallestChange) {
  rec_.setup("synth_patch", {{"track", track_}, {"params", {{"filter1_on", 1.0}, {"filter1_res", 0.5}}}});
  frame();
  frame();
  const std::uint64_t built = view().picture_cache.built();
  frame();
  EXPECT_EQ(view().picture_cache.built(), built);
  rec_.setup("synth_patch", {{"track", track_}, {"params", {{"filter1_res", 0.50003}}}});
  frame();
  EXPECT_EQ(view().picture_cache.built(), built + 1);
}

TEST_F(TidePanelTest, APresetLoadsFromTheBrowser) {
  view().view = td::k_browser;
  frame();
  // The first row of the listing (y 126..167, under the tag chips) is the first factory preset;
  // a double-click loads it.
  const std::string first = view().browser_items.at(view().browser_filtered.at(0)).name;
  frame({move(400, 146)});
  frame({down(400, 146)});
  frame({up(400, 146)});
  frame({down(400, 146)});
  frame({up(400, 146)});
  EXPECT_FALSE(view().audition_pending);
  const auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["preset"], first);
  frame();
  EXPECT_EQ(view().preset_name, first);
  undo();
  frame();
  EXPECT_EQ(view().preset_name, "Init");
}

// The view switch of a 1000-point panel: SYNTH, MOD, FX and PRESETS across 550..780 of its
// header row (y 28). PRESETS opens the browser and, clicked again while it is open, closes it
// back to the view it came from; SYNTH while the wavetable picker covers the synth view closes
// the picker.
TEST_F(TidePanelTest, TheShownViewTabStillActs) {
  rect_ = {0, 0, 1000, 1000};
  view().view = td::k_mod;
  frame();
  click(751, 28);
  EXPECT_EQ(view().view, td::k_browser);
  EXPECT_EQ(view().view_before_browser, td::k_mod);
  click(751, 28);
  EXPECT_EQ(view().view, td::k_mod);
  EXPECT_FALSE(view().browser_ready);
  view().view = td::k_synth;
  view().picker_osc = 1;
  click(578, 28);
  EXPECT_EQ(view().view, td::k_synth);
  EXPECT_FALSE(view().picker_osc);
  EXPECT_TRUE(rec_.sent().empty());
}

TEST_F(TidePanelTest, ATagChipJoinsTheSearchAndLeavesTheChips) {
  view().view = td::k_browser;
  view().favourites_requested = true;  // no favourites reply lands in between
  view().browser_search = "dark";
  frame();
  ASSERT_FALSE(view().browser_tags.empty());
  const std::string tag = view().browser_tags[0].first;
  click(240, 108);  // the first chip, under the search field
  // The listing and the chips follow in the frame of the click, before the rows are drawn.
  EXPECT_EQ(view().browser_search, "dark " + tag);
  for (const auto& [t, n] : view().browser_tags) EXPECT_NE(t, tag);
  for (std::size_t i : view().browser_filtered) {
    EXPECT_NE(view().browser_items[i].search.find("dark"), std::string::npos);
    EXPECT_NE(view().browser_items[i].search.find(tag), std::string::npos);
  }
  EXPECT_TRUE(rec_.sent().empty());
}

TEST_F(TidePanelTest, AnAuditionWaitsUntilTheSelectionRests) {
  view().view = td::k_browser;
  frame();
  click(400, 146);
  EXPECT_EQ(view().browser_selection, 0u);
  ASSERT_TRUE(view().audition_pending);
  EXPECT_FALSE(view().audition_in_flight);
  // 0.14 s at 60 frames a second: nothing is asked for before, the preview after.
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_TRUE(view().audition_pending);
  for (int i = 0; i < 6 && view().audition_pending; ++i) frame();
  EXPECT_FALSE(view().audition_pending);
  EXPECT_TRUE(view().audition_in_flight);
  EXPECT_TRUE(view().audition_playing);
  EXPECT_TRUE(rec_.settle([&] {
    frame();
    return !view().audition_in_flight;
  }));
  EXPECT_TRUE(rec_.sent().empty());  // nothing was loaded onto the track
}

// Keys reach the browser also while its search field has the focus.
TEST_F(TidePanelTest, TheBrowserPagesByKeysAndKeepsTheSelectionInView) {
  namespace kc = app::shell::key_codes;
  auto press = [&](int key) {
    frame({{app::shell::RawEvent::Kind::key_down, 0, 0, key, 0}});
    frame({{app::shell::RawEvent::Kind::key_up, 0, 0, key, 0}});
  };
  view().view = td::k_browser;
  frame();
  const std::size_t rows = view().browser_filtered.size();
  ASSERT_GT(rows, 30u);
  EXPECT_FALSE(view().browser_selection);
  press(kc::k_up);  // with no selection, any move selects the first row
  EXPECT_EQ(view().browser_selection, 0u);
  press(kc::k_page_down);
  EXPECT_EQ(view().browser_selection, 10u);
  EXPECT_EQ(view().browser_scroll, 0.0f);  // row 10 is in view (list 126..982, rows 44)
  press(kc::k_down);
  EXPECT_EQ(view().browser_selection, 11u);
  for (int i = 0; i < 40; ++i) press(kc::k_page_down);
  EXPECT_EQ(view().browser_selection, rows - 1);  // stops at the last row, scrolled to it
  EXPECT_FLOAT_EQ(view().browser_scroll, static_cast<float>(rows) * 44 - 856);
  press(kc::k_page_up);
  EXPECT_EQ(view().browser_selection, rows - 11);
  ASSERT_TRUE(view().audition_pending);
  EXPECT_EQ(view().audition_pending->first, view().browser_items[view().browser_filtered[rows - 11]].name);
  press(kc::k_enter);
  auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["preset"], view().browser_items[view().browser_filtered[rows - 11]].name);
  press(kc::k_escape);
  EXPECT_EQ(view().view, td::k_synth);
  EXPECT_FALSE(view().browser_ready);
}

// The detail pane (1070..1380 inside): Audition plays the shown preset, also with AUDITION off;
// Load puts it on the track and stops the audition.
TEST_F(TidePanelTest, TheDetailPaneAuditionsAndLoadsTheSelection) {
  view().view = td::k_browser;
  view().audition_off = true;
  frame();
  click(400, 190);  // the second row
  EXPECT_EQ(view().browser_selection, 1u);
  EXPECT_FALSE(view().audition_pending);
  const std::string name = view().browser_items[view().browser_filtered[1]].name;
  click(1300, 892);
  frame();
  EXPECT_FALSE(view().audition_pending);
  EXPECT_TRUE(view().audition_playing);
  EXPECT_TRUE(rec_.settle([&] {
    frame();
    return !view().audition_in_flight;
  }));
  EXPECT_TRUE(rec_.sent().empty());  // the preview goes its own way, the track is untouched
  click(1145, 892);
  auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "sound_preview_stop");
  EXPECT_EQ(sent[1].name, "synth_patch");
  EXPECT_EQ(sent[1].args["preset"], name);
  EXPECT_FALSE(view().audition_playing);
}

// Done (848..920 x 66..88) closes the browser for the rest of its frame: an audition that falls
// due in that frame is not sent after the browser has gone.
TEST_F(TidePanelTest, DoneLeavesADueAuditionUnsent) {
  view().view = td::k_browser;
  view().favourites_requested = true;  // no favourites reply lands in between
  frame();
  click(400, 146);
  ASSERT_TRUE(view().audition_pending);
  frame({move(884, 77)});
  frame({down(884, 77)});
  frame({up(884, 77)}, nullptr, {}, 0.3);  // the release comes after the audition's 0.14 s
  EXPECT_EQ(view().view, td::k_synth);
  EXPECT_FALSE(view().browser_ready);
  EXPECT_FALSE(view().audition_in_flight);
  EXPECT_FALSE(view().audition_playing);
  EXPECT_TRUE(rec_.sent().empty());
}

TEST_F(TidePanelTest, SavingListsTheSoundAmongTheUsersPresets) {
  view().view = td::k_browser;
  view().save_name = "  Night Keys  ";
  frame();
  click(1345, 951);  // Save at the right end of the detail pane's save section
  const auto sent = apply_sent("synth_preset_save");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["name"], "Night Keys");
  EXPECT_EQ(view().save_name, "");
  frame();
  const auto& items = view().browser_items;
  const auto it =
      std::find_if(items.begin(), items.end(), [](const auto& i) { return i.name == "Night Keys"; });
  ASSERT_NE(it, items.end());
  EXPECT_TRUE(it->user);
  EXPECT_NE(it->search.find("user"), std::string::npos);
  EXPECT_EQ(view().browser_filter, 3u);  // the user's own presets
  ASSERT_FALSE(view().browser_filtered.empty());
  for (std::size_t i : view().browser_filtered) EXPECT_TRUE(items[i].user);
  // Enter while the name is typed belongs to the field: nothing is loaded.
  view().browser_selection = 0;
  click(1140, 951);
  frame({{app::shell::RawEvent::Kind::key_down, 0, 0, app::shell::key_codes::k_enter, 0}});
  frame({{app::shell::RawEvent::Kind::key_up, 0, 0, app::shell::key_codes::k_enter, 0}});
  EXPECT_TRUE(rec_.sent().empty());
  // A blank name sends nothing.
  view().save_name = "   ";
  click(1345, 951);
  EXPECT_TRUE(rec_.sent().empty());
}

// A user preset's table index is the whole part of its value, 0 below zero; a number past the
// integer range names no table either and shows the last built-in one.
TEST_F(TidePanelTest, AUserPresetsTableIndexIsItsWholePart) {
  struct Case {
    const char* name;
    double value;
    std::uint64_t table;
  };
  const Case cases[] = {{"Table Frac", 170.7, 170}, {"Table Neg", -3, 0}, {"Table Huge", 1e30, UINT64_MAX}};
  for (const Case& c : cases) {
    fx_presets::UserPreset u;
    u.name = c.name;
    u.type = "tide";
    u.params = {{"osc1_table", c.value}};
    ASSERT_TRUE(fx_presets::save(u).ok()) << c.name;
  }
  const std::vector<td::PresetItem> items = td::preset_items();
  for (const Case& c : cases) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.name == c.name; });
    ASSERT_NE(it, items.end()) << c.name;
    EXPECT_EQ(it->table, c.table) << c.name;
    EXPECT_TRUE(fx_presets::remove("tide", c.name).ok()) << c.name;
  }
}

TEST_F(TidePanelTest, ABrokenStateDrawsClampedValuesAndSendsNothing) {
  model::Plugin broken = device();
  broken.state = "{\"preset\": 4, \"user\": ";
  broken.params["osc1_pos"] = 7;
  broken.params["filter1_type"] = -3;
  broken.params["mod1_src"] = 99;
  for (std::uint8_t v : {td::k_synth, td::k_mod, td::k_fx, td::k_browser}) {
    view().view = v;
    for (int i = 0; i < 3; ++i) frame({}, &broken);
  }
  rect_ = {0, 0, 700, 230};
  frame({}, &broken);
  EXPECT_TRUE(rec_.sent().empty());
  EXPECT_EQ(view().preset_name, "Init");
  EXPECT_TRUE(
      std::all_of(view().user_tables.begin(), view().user_tables.end(), [](const auto& t) { return !t; }));
}

TEST_F(TidePanelTest, AFailedLoadShowsItsTextInTheHeader) {
  // "›" beside the preset name (the compact header: 63..87 × 8..32), on a track the engine
  // does not know.
  rect_ = {0, 0, 700, 230};
  click(75, 20, "no-such-track");
  auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "synth_patch");
  EXPECT_FALSE(rec_.apply(sent));
  EXPECT_EQ(view().notice.where, "header");
  EXPECT_FALSE(view().notice.text.empty());
}

}  // namespace

namespace {

TEST(TideModRules, CurvesRandomLevelsAndTheSourcesShownFirst) {
  // The envelope curve: straight below 0.001, ends pinned, positive values rise fast.
  EXPECT_FLOAT_EQ(td::env_curve(0.0005f, 0.3f), 0.3f);
  EXPECT_NEAR(td::env_curve(1, 0), 0, 1e-6);
  EXPECT_NEAR(td::env_curve(-1, 1), 1, 1e-6);
  EXPECT_GT(td::env_curve(0.8f, 0.25f), 0.25f);
  EXPECT_LT(td::env_curve(-0.8f, 0.25f), 0.25f);
  // All times at their minimum: 0.02 of a quarter each, no hold, 14 % of the width for the plateau.
  const std::array<float, 8> v{0, 0, 0, 1, 0, 0, 0, 0};
  const td::EnvShape e = td::env_shape(v, {}, 0, 400);
  EXPECT_FLOAT_EQ(e.xa, 2);
  EXPECT_FLOAT_EQ(e.xh, 2);
  EXPECT_FLOAT_EQ(e.xs - e.xd, 56);
  // The pictures' random levels are fixed: r(0) = -1, r(1) = 0.522; sample and hold repeats them
  // each cycle, Steps follow the step values (1.9 steps are 2).
  EXPECT_FLOAT_EQ(td::lfo_random_level(0), -1);
  EXPECT_NEAR(td::lfo_random_level(1), 0.522, 1e-6);
  const std::array<float, 16> steps{0.5f, -0.25f};
  EXPECT_FLOAT_EQ(td::lfo_picture_value(5, 8, 0, steps, 1.5f / 8), td::lfo_random_level(1));
  EXPECT_FLOAT_EQ(td::lfo_picture_value(7, 2, 0, steps, 0.2f), 0.5f);
  EXPECT_FLOAT_EQ(td::lfo_picture_value(7, 2, 0, steps, 0.7f), -0.25f);
  EXPECT_NEAR(td::lfo_picture_value(0, 8, 0, steps, 0.25f), 1, 1e-6);
  // Which source the card and the MOD view show before one is chosen.
  std::vector<dsp::tide::ActiveMod> mods;
  EXPECT_EQ(td::card_source(std::nullopt, mods), 5u);
  EXPECT_EQ(td::view_source(std::nullopt, mods), 1u);
  mods.push_back({0, 7, 90, 0.3, 0});   // LFO 3 drives the cutoff
  mods.push_back({1, 12, 90, 0.2, 7});  // the mod wheel, scaled by LFO 3
  EXPECT_EQ(td::card_source(std::nullopt, mods), 7u);
  EXPECT_EQ(td::card_source(1, mods), 7u);  // the amp envelope has its own card
  EXPECT_EQ(td::card_source(16, mods), 16u);
  EXPECT_EQ(td::view_source(std::nullopt, mods), 7u);
  EXPECT_EQ(td::view_source(1, mods), 1u);
  EXPECT_EQ(td::now_text(0.5f), "NOW  +0.50");
  EXPECT_EQ(td::now_text(-0.1f), "NOW  -0.10");
  // The envelope and LFO summaries are spaced capitals: the destination names in capitals, and a
  // source used only as a via drives nothing.
  const auto row = [](std::string_view name) -> std::uint32_t { return *dsp::tide::index(name); };
  const std::vector<dsp::tide::ActiveMod> routed{{0, 2, row("osc1_pos"), 0.3, 0},
                                                 {1, 2, row("filter1_cutoff"), 0.2, 0},
                                                 {2, 5, row("osc2_pan"), 0.2, 3}};
  EXPECT_EQ(td::route_summary_text(routed, 1), "SHAPES EVERY NOTE'S LEVEL");
  EXPECT_EQ(td::route_summary_text(routed, 2),
            "\u2192 OSC 1 \u00b7 WAVETABLE POSITION, FILTER 1 \u00b7 CUTOFF");
  EXPECT_EQ(td::route_summary_text(routed, 3), "NOT ROUTED YET");
  EXPECT_TRUE(td::source_description(5).empty());
  EXPECT_EQ(td::source_description(20),
            "Follows the loudness of the sound itself: louder playing pushes harder.");
  // The rail draws these sources' live values from the middle of the bar, both ways: the LFOs,
  // key tracking, pitch bend, random and the chaos wander; every other source fills from the left.
  for (std::size_t s = 0; s < td::k_source_count; ++s) {
    const bool both_ways = (s >= 5 && s <= 8) || s == 10 || s == 13 || s == 14 || s == 19;
    EXPECT_EQ(td::source_value_bipolar(s), both_ways) << "source " << s;
  }
}

}  // namespace

TEST(TidePictureCache, TessellatesOncePerContentAndScaleAndEmptiesPast160) {
  test_app::HeadlessUi ui{400, 300};
  ui.frame({}, [](const app::views::Area&) {
    td::StackPictureCache cache;
    int builds = 0;
    const auto shapes = [&] {
      ++builds;
      td::Picture pic;
      td::push_curve_line(pic, {{10, 10}, {60, 40}, {120, 15}}, panels::theme::rgb(0x38, 0xe2, 0xc4), 1.5f);
      return pic;
    };
    const td::CachedPicture& first = cache.get(1, 77, shapes);
    ASSERT_TRUE(first.meshed);
    (void)cache.get(1, 77, shapes);
    EXPECT_EQ(builds, 1);
    // The stored mesh is what painting the shapes themselves tessellates to.
    ImDrawList direct(ImGui::GetDrawListSharedData()), cached(ImGui::GetDrawListSharedData());
    for (ImDrawList* l : {&direct, &cached}) {
      l->_ResetForNewFrame();
      l->PushTextureID(ImGui::GetIO().Fonts->TexID);
      l->PushClipRectFullScreen();
    }
    td::paint_picture(&direct, first.shapes);
    td::paint_picture(&cached, first);
    ASSERT_GT(cached.VtxBuffer.Size, 0);
    EXPECT_EQ(cached.VtxBuffer.Size, direct.VtxBuffer.Size);
    EXPECT_EQ(cached.IdxBuffer.Size, direct.IdxBuffer.Size);
    // Another content key or another display scale rebuilds.
    (void)cache.get(1, 78, shapes);
    EXPECT_EQ(builds, 2);
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(2, 2);
    (void)cache.get(1, 78, shapes);
    ImGui::GetIO().DisplayFramebufferScale = scale;
    EXPECT_EQ(builds, 3);
    // 161 pictures are kept; the rebuild that finds more empties the cache.
    for (std::uint64_t w = 2; w <= 161; ++w) (void)cache.get(w, 5, shapes);
    (void)cache.get(2, 5, shapes);
    EXPECT_EQ(builds, 163);
    (void)cache.get(1, 78, shapes);  // drawn at scale 2 last time
    (void)cache.get(2, 5, shapes);
    EXPECT_EQ(builds, 165);
  });
}

TEST(TideWidgets, TheSegmentBarsOutlinesLandOnWholePixels) {
  // A bar on fractional edges: its frame and the chosen segment's border each cover one pixel
  // row or column, so the stroke's vertices centre on a whole number + 0.5 along every side.
  test_app::HeadlessUi ui(400, 300);
  const panels::theme::Color accent = panels::theme::rgb(0x12, 0x34, 0x56);
  const std::vector<std::string> labels{"A", "B", "C"};
  ui.frame({}, [&](const app::views::Area&) {
    (void)td::segment_bar("seg_test", "dev", {100.3f, 50.4f, 220.0f, 72.2f}, labels, 1, accent);
  });
  const ImU32 frame = td::tcol(td::pal::line), chosen = td::tcol(td::alpha(accent, 140));
  struct Side {
    ImU32 colour;
    bool vertical;
    float from, to, lo, hi, centre;  // band across the side; the straight stretch along it
  };
  for (const Side e :
       {Side{frame, true, 97, 104, 54.2f, 67.8f, 100.5f}, Side{frame, true, 216, 223, 54.2f, 67.8f, 219.5f},
        Side{frame, false, 46, 54, 104.2f, 215.8f, 50.5f}, Side{frame, false, 67, 76, 104.2f, 215.8f, 71.5f},
        Side{chosen, true, 139, 146, 55.2f, 66.8f, 142.5f},
        Side{chosen, true, 174, 181, 55.2f, 66.8f, 177.5f},
        Side{chosen, false, 49, 56, 145.2f, 174.8f, 52.5f},
        Side{chosen, false, 65, 73, 145.2f, 174.8f, 69.5f}}) {
    const auto middle = test_app::side_middle({e.colour, 0xffffffffu, e.vertical, e.from, e.to, e.lo, e.hi});
    ASSERT_TRUE(middle) << e.centre;
    EXPECT_NEAR(*middle, e.centre, 0.01) << e.centre;
  }
}

// A tab or segment answers a press let go where it was made; a press that travels before it is
// let go, even inside the same tab, is a drag and picks nothing, as does the chosen one.
TEST(TideWidgets, TabsAndSegmentsAnswerClicksNotDrags) {
  const std::vector<std::string> labels{"ONE", "TWO", "THREE"};
  const panels::Rect strip{0, 40, 300, 64};  // three 100-point tabs or segments
  struct Case {
    const char* what;
    bool segments;
    float to_x;  // where the press at x 150 (the second item) is let go
    std::size_t chosen;
    std::optional<std::size_t> picked;
  };
  for (const Case& k :
       {Case{"tab click", false, 150, 0, 1}, Case{"tab drag within", false, 190, 0, {}},
        Case{"tab chosen", false, 150, 1, {}}, Case{"segment click", true, 150, 0, 1},
        Case{"segment drag within", true, 190, 0, {}}, Case{"segment chosen", true, 150, 1, {}}}) {
    test_app::HeadlessUi ui(400, 300);
    std::optional<std::size_t> picked;
    const auto step = [&](app::shell::RawEvent e) {
      ui.frame({{e}}, [&](const app::views::Area&) {
        const auto got = k.segments ? td::segment_bar("seg_test", "dev", strip, labels, k.chosen,
                                                      panels::theme::rgb(0x38, 0xe2, 0xc4))
                                    : td::tab_strip("tab_test", "dev", strip, labels, k.chosen);
        if (got) picked = got;
      });
    };
    step(move(150, 52));
    step(down(150, 52));
    for (float x = 160; x <= k.to_x; x += 10) step(move(x, 52));
    step(up(k.to_x, 52));
    EXPECT_EQ(picked, k.picked) << k.what;
  }
}
