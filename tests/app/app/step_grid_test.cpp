// The step grid through the raw-input hook over a real engine, on a drum track with an emptied
// beat clip: clicks toggle steps (with the accent and ghost velocities), a drag paints a row, a
// vertical drag sets a hit's velocity, the swing field streams one gesture, the length switch
// grows the pattern; each leaves as pattern_set, which the engine runs, and
// the clip is read back. The cell and payload rules as values.
#include "app/features/editors/step_grid.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/app/view_sink.h"
#include "app/kit/widgets/draw.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
namespace ed = app::editors;
namespace pu = app::pattern_ui;
namespace pat = ::sounds::pattern;

// The grid over (0, 0)–(1200, 500) on a drum track: cells from x 112, 46 wide with 4 points
// after each beat, rows of 30 from y 83 (Kick, Snare, Clap, Rim, Closed Hat, ...).
float cell_x(int i) { return 112 + 46.0f * static_cast<float>(i) + 4.0f * static_cast<float>(i / 4) + 23; }
float row_y(int r) { return 83 + 30.0f * static_cast<float>(r) + 15; }

class StepGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    const Json made = a_.setup("track_create", {{"type", "drums"}, {"start", 0.0}});
    ASSERT_TRUE(made.contains("clip")) << made.dump();
    clip_id_ = made["clip"];
    a_.setup("pattern_set", {{"clip", clip_id_}, {"grid", "1/16"}, {"length", 16}, {"lanes", Json::array()}});
    rest();
  }
  const model::Clip& clip() const {
    for (const model::Clip& c : a_.app->project->tracks.at(0).clips)
      if (c.id == clip_id_) return c;
    return a_.app->project->tracks.at(0).clips.at(0);
  }
  // One frame of the grid, `width_` wide; `each` sees every vertex the grid drew, with its
  // index in the window's draw list.
  void frame(RawInput in, double dt = 1.0 / 60,
             const std::function<void(const ImDrawVert&, int)>& each = nullptr) {
    ui_.frame(
        in,
        [&](const app::views::Area& area) {
          a_.app->frame_time += 1.0 / 60;
          app::views::Area r = area;
          r.rect = {0, 0, width_, 500};
          app::app::AppViewIo io(*a_.app);
          ImDrawList* p = ImGui::GetWindowDrawList();
          const int before = p->VtxBuffer.Size;
          pu::step_grid(io.io(), state_, r, a_.app->project->tracks.at(0), clip());
          if (each)
            for (int i = before; i < p->VtxBuffer.Size; ++i) each(p->VtxBuffer[i], i);
        },
        dt);
  }
  void rest() { frame({{test_app::mods(0), test_app::move(1190, 495)}}, 0.5); }
  void click(float x, float y, int mods = 0) {
    frame({{test_app::mods(mods), test_app::move(x, y)}});
    frame({{test_app::down(x, y)}});
    frame({{test_app::up(x, y)}});
    frame({{test_app::mods(0)}});
  }
  void drag(float fx, float fy, float tx, float ty) {
    frame({{test_app::move(fx, fy)}});
    frame({{test_app::down(fx, fy)}});
    for (int i = 1; i <= 6; ++i) {
      const float f = static_cast<float>(i) / 6;
      frame({{test_app::move(fx + (tx - fx) * f, fy + (ty - fy) * f)}});
    }
    frame({{test_app::up(tx, ty)}});
  }
  // Runs what was sent; the last pattern_set's arguments.
  Json run_all() {
    const auto sent = a_.sent();
    EXPECT_FALSE(sent.empty());
    EXPECT_TRUE(a_.apply(sent));
    rest();
    return sent.empty() ? Json() : sent.back().args;
  }
  std::vector<std::uint8_t> lane(std::uint8_t pitch) {
    const pat::Read r = pat::read(clip().notes, 16u, 16, 0.25, 4);
    for (const pat::Lane& l : r.pattern.lanes)
      if (l.pitch == pitch) return l.steps;
    return std::vector<std::uint8_t>(16, 0);
  }

  test_app::HeadlessUi ui_{1200, 500};
  float width_ = 1200;
  test_app::RecordedApp a_;
  ed::StepGridState state_;
  std::string clip_id_;
};

TEST_F(StepGrid, ClicksToggleStepsWithTheirVelocities) {
  click(cell_x(0), row_y(0));
  run_all();
  click(cell_x(4), row_y(0), app::shell::k_mod_shift);
  run_all();
  click(cell_x(8), row_y(0), app::shell::k_mod_alt);
  run_all();
  std::vector<std::uint8_t> kick = lane(36);
  EXPECT_EQ(kick[0], 100);
  EXPECT_EQ(kick[4], 122);
  EXPECT_EQ(kick[8], 58);
  // Shift on a hit of 100 makes it 122; a plain click on any hit clears it.
  click(cell_x(0), row_y(0), app::shell::k_mod_shift);
  run_all();
  click(cell_x(4), row_y(0));
  run_all();
  kick = lane(36);
  EXPECT_EQ(kick[0], 122);
  EXPECT_EQ(kick[4], 0);
}

TEST_F(StepGrid, DragPaintsARowAsOneGestureAndAVerticalDragSetsVelocity) {
  drag(cell_x(0), row_y(4), cell_x(7), row_y(4));
  const auto sent = a_.sent();
  ASSERT_GE(sent.size(), 2u);
  for (const auto& s : sent) EXPECT_EQ(s.args["gesture"], sent[0].args["gesture"]) << "one undo step";
  ASSERT_TRUE(a_.apply(sent));
  rest();
  const std::vector<std::uint8_t> hats = lane(42);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(hats[i], 100) << i;
  EXPECT_EQ(hats[8], 0);
  // Up 20 points from a hit of 100: 100 + 18.
  drag(cell_x(2), row_y(4), cell_x(2), row_y(4) - 20);
  run_all();
  EXPECT_EQ(lane(42)[2], 118);
  EXPECT_EQ(lane(42)[3], 100) << "a velocity drag touches one cell";
}

// The velocity a drag sets is shown above its cell, over the row above: it is painted after
// the cells, so that row's cells do not cover it.
TEST_F(StepGrid, TheVelocityReadoutIsPaintedOverTheRowAbove) {
  const float x = cell_x(2), y = row_y(4);
  click(x, y);
  run_all();
  frame({{test_app::move(x, y)}});
  frame({{test_app::down(x, y)}});
  frame({{test_app::move(x, y - 10)}});
  const ImU32 empty = app::widgets::col(panels::theme::rgb(0x20, 0x23, 0x27));
  const ImU32 text = app::widgets::col(panels::theme::k_text);
  int last_cell = -1, readout = -1;
  frame({{test_app::move(x, y - 20)}}, 1.0 / 60, [&](const ImDrawVert& v, int i) {
    if (v.col == empty) last_cell = i;
    // Row 3 spans y 173 to 203; the readout sits on its lower half, centred on the cell.
    if (v.col == text && readout < 0 && v.pos.y > 185 && v.pos.y < 203 && std::abs(v.pos.x - x) < 20)
      readout = i;
  });
  frame({{test_app::up(x, y - 20)}});
  ASSERT_GE(readout, 0) << "the velocity is shown while dragging";
  EXPECT_GT(readout, last_cell);
  run_all();
  EXPECT_EQ(lane(42)[2], 118);
}

TEST_F(StepGrid, SwingStreamsOneGestureAndLengthRepeatsTheLanes) {
  click(cell_x(0), row_y(0));
  run_all();
  // The swing field (SWING field near x 262..311 on the header row) dragged right.
  const float fx = 285, fy = 42;
  frame({{test_app::move(fx, fy)}});
  frame({{test_app::down(fx, fy)}});
  for (int i = 1; i <= 8; ++i) frame({{test_app::move(fx + 10.0f * static_cast<float>(i), fy)}}, 0.05);
  frame({{test_app::up(fx + 80, fy)}});
  auto sent = a_.sent();
  ASSERT_FALSE(sent.empty());
  for (const auto& s : sent) {
    EXPECT_EQ(s.name, "pattern_set");
    EXPECT_EQ(s.args["gesture"], sent[0].args["gesture"]);
    EXPECT_FALSE(s.args.contains("bars"));
  }
  ASSERT_TRUE(a_.apply(sent));
  rest();
  const double swing = sent.back().args["swing"].get<double>();
  EXPECT_GT(swing, 50);
  EXPECT_LE(swing, 75);
  // "2" on a one-bar pattern in a four-bar clip repeats the lanes and keeps four bars.
  const float seg2 = 112 + 96.0f / 2;
  frame({{test_app::move(seg2, 42)}});
  frame({{test_app::down(seg2, 42)}});
  frame({{test_app::up(seg2, 42)}});
  const Json longer = run_all();
  EXPECT_EQ(longer["length"], 32);
  EXPECT_EQ(longer["bars"], 4);
  EXPECT_FALSE(longer.contains("gesture"));
  ASSERT_EQ(longer["lanes"].size(), 1u);
  EXPECT_EQ(longer["lanes"][0]["steps"][16], 100);
}

TEST_F(StepGrid, BeatsMenuLoadsABeatAtSixteenthsAndClearEmptiesTheClip) {
  // The header's chips, placed as the grid places them after GRID, the length switch, SWING and
  // the kit box.
  float beats_x = 0;
  ui_.frame({}, [&](const app::views::Area&) {
    const float grid_cap =
        panels::widgets::caps(nullptr, panels::widgets::k_left_center, "GRID", {}, {10, 42}).right;
    const float swing_x = grid_cap + 6 + 70 + 108;
    const float swing_cap =
        panels::widgets::caps(nullptr, panels::widgets::k_left_center, "SWING", {}, {swing_x, 42}).right;
    beats_x = swing_cap + 6 + 66 + 90;
  });
  state_.grid = 3;  // 1/8T
  click(beats_x + 30, 42);
  ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "the beat menu opened";
  ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
  ASSERT_NE(menu, nullptr);
  // Row 4 is "Trap Hats".
  const float row = 41 + GImGui->Style.ItemSpacing.y;
  click(menu->DC.CursorStartPos.x + 150, menu->DC.CursorStartPos.y + 4 * row + 20);
  const Json beat = run_all();
  EXPECT_EQ(beat["grid"], "1/16");
  EXPECT_EQ(state_.grid, 1u);
  EXPECT_FALSE(beat.contains("bars"));
  EXPECT_EQ(beat["length"], 32) << "two bars";
  EXPECT_FALSE(clip().notes.empty());
  click(beats_x + 80 + 24, 42);
  const Json cleared = run_all();
  EXPECT_EQ(cleared["lanes"], Json::array());
  EXPECT_TRUE(clip().notes.empty());
}

// The playing column's outline lands on whole pixels whatever the cells' width: at 800 points
// the cells are 41 wide, at 803 they are 41.1875, and the outline's vertices keep the same
// place within their pixel.
TEST_F(StepGrid, PlayingColumnOutlineSitsOnWholePixelsAtAnyCellWidth) {
  a_.app->transport.playing = true;
  a_.app->transport.position = 0.13;                                      // the second sixteenth at 120 bpm
  const ImU32 outline = app::widgets::col(panels::theme::k_accent, 102);  // on an empty cell
  const auto corner = [&](float width) {
    width_ = width;
    ImVec2 low{1e9f, 1e9f};
    frame({}, 1.0 / 60, [&](const ImDrawVert& v, int) {
      if (v.col == outline) {
        low.x = std::min(low.x, v.pos.x);
        low.y = std::min(low.y, v.pos.y);
      }
    });
    return low;
  };
  const ImVec2 whole = corner(800), fractional = corner(803);
  ASSERT_LT(whole.x, 1e9f) << "the playing column is outlined";
  ASSERT_LT(fractional.x, 1e9f);
  const auto within_pixel = [](float v) { return v - std::round(v); };
  EXPECT_NEAR(within_pixel(whole.x), within_pixel(fractional.x), 0.01);
  EXPECT_NEAR(within_pixel(whole.y), within_pixel(fractional.y), 0.01);
}

// The header band is 58 points tall; its rule lies on the band's own last pixel row (y 57),
// not on the first row of the ruler below it.
TEST_F(StepGrid, TheHeaderRuleSitsOnTheBandsLastPixelRow) {
  rest();
  const std::vector<float> rows = test_app::line_rows(app::widgets::col(panels::theme::k_line), 54, 62);
  ASSERT_EQ(rows.size(), 1u) << "one rule between the header's controls and the ruler";
  EXPECT_NEAR(rows[0], 57.5, 0.01);
}

TEST(StepGridRules, CellsAndPayloads) {
  pat::Pattern p;
  p.steps = 8;
  p.lanes.push_back({38, {0, 90}, 1.0});
  pu::set_cell(p, 38, 5, 70);
  ASSERT_EQ(p.lanes[0].steps.size(), 8u);
  EXPECT_EQ(p.lanes[0].steps, (std::vector<std::uint8_t>{0, 90, 0, 90, 0, 70, 0, 90}));
  pu::set_cell(p, 36, 0, 100);
  ASSERT_EQ(p.lanes.size(), 2u);
  EXPECT_EQ(p.lanes[1].gate, 1.0);
  p.lanes.push_back({42, std::vector<std::uint8_t>(8, 0), 1.0});
  const Json a = ed::pattern_args("c", p, "1/16", std::nullopt, "ui-7");
  EXPECT_EQ(a["lanes"].size(), 2u) << "a lane without hits is left out";
  EXPECT_EQ(a["gesture"], "ui-7");
  EXPECT_FALSE(a.contains("bars"));
  model::Project project;
  project.key = "A";
  project.scale = "minor";
  EXPECT_TRUE(pu::in_project_scale(project, 69));
  EXPECT_FALSE(pu::in_project_scale(project, 70));
  const auto rows = ed::pitch_rows(project, {});
  ASSERT_FALSE(rows.empty());
  EXPECT_LE(rows.size(), 16u);
  EXPECT_GT(rows.front().note, rows.back().note);
}

// The kit field shows its value as its unit kind writes it, and drags at its speed: 0.8 % of
// the value per point with the proportional flag, a 400th of the range per point without.
TEST(KitField, ShowsItsUnitAndDragsAtItsSpeed) {
  test_app::HeadlessUi ui{400, 200};
  std::string texts;
  std::optional<ed::KitFieldRecord> shown;
  ui.frame({{test_app::mods(0), test_app::move(1, 1)}}, [&](const app::views::Area&) {
    texts = test_app::toolkit_texts([&] {
      pu::kit_field(shown, "k", {10, 10, 64, 30}, 2, false, 50, 50, 75, 0);
    });
  });
  EXPECT_NE(texts.find("50.00"), std::string::npos) << texts;

  struct Case {
    bool proportional;
    double value, per_point;
  };
  for (const Case c : {Case{true, 1000, 8}, Case{true, 0, 0.001}, Case{false, 1000, 5}}) {
    std::optional<ed::KitFieldRecord> rec;
    std::optional<double> last;
    double t = 0;
    auto frame = [&](app::shell::RawInput in) {
      ui.frame(in, [&](const app::views::Area&) {
        if (const auto r =
                pu::kit_field(rec, "k", {100, 100, 160, 120}, 2, c.proportional, c.value, 0, 2000, t))
          last = r->first;
      });
      t += 0.05;
    };
    // A second press soon after the last would be a double-click, which types instead.
    ui.frame(
        {{test_app::move(130, 110)}}, [](const app::views::Area&) {}, 1.0);
    frame({{test_app::move(130, 110)}});
    frame({{test_app::down(130, 110)}});
    for (float x = 132; x <= 140; x += 2) frame({{test_app::move(x, 110)}});
    frame({{test_app::up(140, 110)}});
    ASSERT_TRUE(last) << c.value;
    EXPECT_NEAR(*last, c.value + 10 * c.per_point, 2 * c.per_point + 0.011) << c.value;
  }
}

}  // namespace
