// The Tide panel over a real engine in a toolkit without a window: gestures go through the
// raw-input hook, the commands they send are run on the engine and undone again. Control
// positions follow the panel's layout for a 1400 × 1000 panel (body 10..1390 × 58..990) and
// for a short 700 × 230 one (the compact single row).
#include "app/inspector/panels/tide_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app/view_sink.h"
#include "app/inspector/panels/device_panel.h"
#include "app/inspector/panels/fx_panels.h"
#include "app/inspector/param_model.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_state.h"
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
    return it != p.end() ? it->second : dsp::tide::params()[*dsp::tide::index(name)].default_value;
  }
  void frame(std::vector<app::shell::RawEvent> events = {}, const model::Plugin* shown = nullptr,
             std::string track = {}) {
    ui_.frame({std::move(events)}, [&](const app::views::Area&) {
      rec_.app->frame_time = ImGui::GetTime();
      app::inspector::InspectorState& inspector = app::inspector::state(*rec_.app);
      app::inspector::prune_param_edits(inspector, device(), rec_.app->frame_time);
      app::app::AppSink sink(*rec_.app);
      app::inspector::panels::device_panel(app::app::snapshot_of(*rec_.app), sink,
                                           app::app::AppEngineReads(*rec_.app), inspector, rect_,
                                           track.empty() ? track_ : track, shown ? *shown : device());
    });
  }
  td::TideView& view() {
    auto& panels = app::inspector::panels::fx_panels(app::inspector::state(*rec_.app));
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

  test_app::HeadlessUi ui_{1400, 1000};
  test_app::RecordedApp rec_;
  std::string track_;
  panels::Rect rect_{0, 0, 1400, 1000};
};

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

TEST_F(TidePanelTest, DraggingTheAttackHandleLengthensTheAttack) {
  view().view = td::k_mod;
  view().mod_source = 1;
  // The envelope plot spans x 200..1380 (a quarter per stage), the peak line at y 120.
  const std::size_t row = *dsp::tide::index("env1_attack_ms");
  const double before = param("env1_attack_ms");
  const float x = 200 + dsp::tide::pos_of_value(row, static_cast<float>(before)) * 295;
  drag(x, 120, x + 60, 120);
  apply_sent("fx_set");
  EXPECT_GT(param("env1_attack_ms"), before * 2);
  undo();
  EXPECT_NEAR(param("env1_attack_ms"), before, 1e-9);
}

TEST_F(TidePanelTest, AnLfoDraggedOntoTheCutoffConnectsIt) {
  // The source card's LFO 1 tab at (724, 800) onto filter 1's CUTOFF knob at (74, 687).
  drag(724, 800, 74, 687, 12);
  const auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["mods"],
            Json::parse(R"([{"from": "lfo1", "to": "filter1_cutoff", "amount": 0.2}])"));
  EXPECT_TRUE(routed("lfo1", "filter1_cutoff"));
  EXPECT_FALSE(view().source_drag.has_value());
  // Dropping it again does not connect it twice.
  frame();
  drag(724, 800, 74, 687, 12);
  EXPECT_TRUE(rec_.sent().empty());
  undo();
  EXPECT_FALSE(routed("lfo1", "filter1_cutoff"));
}

TEST_F(TidePanelTest, ThePickerConnectsTheSourceToWhatTheSearchFinds) {
  // "+ DESTINATION" of the source card (LFO 1 chosen), then the search finds the cutoffs.
  click(1315, 852);
  ASSERT_TRUE(view().dest_picker_open);
  view().dest_search = "cutoff";
  frame();
  // The picker box is 440..960 × 294..754; its rows start at y 354: "FILTER 1", then "Cutoff".
  click(700, 382);
  const auto sent = apply_sent("synth_patch");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["mods"][0]["to"], "filter1_cutoff");
  EXPECT_TRUE(routed("lfo1", "filter1_cutoff"));
  EXPECT_FALSE(view().dest_picker_open);
  undo();
  EXPECT_FALSE(routed("lfo1", "filter1_cutoff"));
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

TEST_F(TidePanelTest, TheFilterHandleDragsTheCutoffAlongTheLogAxis) {
  rec_.setup("synth_patch", {{"track", track_}, {"params", {{"fx_filter_on", 1.0}}}});
  view().view = td::k_fx;
  view().fx_focus = 1;
  // The editor's picture is 288 x 138 from (250, 242); the cutoff handle of 2 kHz with a
  // resonance of 0.2 sits at two thirds across, 7.6 dB up. A sixth of the width more is 6.3 kHz.
  const float x = 250 + 288.0f * 2 / 3, y = 380 - 138 * (20 * std::log10(2.4f) / 48 + 0.5f);
  drag(x, y, x + 48, y);
  apply_sent("fx_set");
  EXPECT_NEAR(param("fx_filter_cutoff"), 20 * std::pow(1000.0, 5.0 / 6), 60);
  EXPECT_NEAR(param("fx_filter_res"), 0.2, 1e-6);
  // Up a quarter of the height raises the resonance by a quarter.
  drag(x + 48, y, x + 48, y - 138 * 0.25f);
  apply_sent("fx_set");
  EXPECT_NEAR(param("fx_filter_res"), 0.45, 0.01);
  undo();
  EXPECT_NEAR(param("fx_filter_res"), 0.2, 1e-6);
  undo();
  EXPECT_NEAR(param("fx_filter_cutoff"), 2000, 1e-6);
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

TEST_F(TidePanelTest, ATagChipJoinsTheSearchAndLeavesTheChips) {
  view().view = td::k_browser;
  view().browser_search = "dark";
  frame();
  ASSERT_FALSE(view().browser_tags.empty());
  const std::string tag = view().browser_tags[0].first;
  click(240, 108);  // the first chip, under the search field
  frame();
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
