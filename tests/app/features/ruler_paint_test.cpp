// The arrangement's ruler, grid lines and tempo-lane bar lines as drawn without a display:
// the lines follow the grid setting and the zoom.
#include "app/features/tempo/ruler_paint.h"

#include <gtest/gtest.h>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "tests/app/arrangement_fixture.h"
#include "tests/app/headless_ui.h"

namespace {

using test_app::move;
using test_app::painted;

// At 120 bpm in 4/4 a beat is 50 points, a bar 200.
class RulerPaint : public test_app::ArrangementTest {
 protected:
  void SetUp() override {
    a_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
    draw();
  }
  void draw() { frame({{move(5, 890)}}); }
};

// Lines are sampled at their top ends: the lanes begin at y 48, the ruler's bar lines 11
// points below its top.
TEST_F(RulerPaint, GridLinesFollowTheGridSetting) {
  // Bar 2 starts at 2 s: x 504.
  a_.app->shared_views.arrange.grid = app::tempo_ui::Grid::note(8);
  draw();
  EXPECT_GT(painted(0x303439, 502, 46, 506, 50), 0u);  // the bar line
  EXPECT_GT(painted(0x1c1e21, 527, 46, 531, 50), 0u);  // an off-beat eighth (x 529)
  EXPECT_GT(painted(0x24272b, 552, 46, 556, 50), 0u);  // the beat after it (x 554)
  EXPECT_EQ(painted(0x24272b, 502, 46, 506, 50), 0u);  // never on the bar line
  // The bar grid draws bar lines only.
  a_.app->shared_views.arrange.grid = app::tempo_ui::Grid::bar();
  draw();
  EXPECT_GT(painted(0x303439, 502, 46, 506, 50), 0u);
  EXPECT_EQ(painted(0x1c1e21, 304, 46, 1600, 50), 0u);
  EXPECT_EQ(painted(0x24272b, 304, 46, 1600, 50), 0u);
}

// The corner's Snap chip (x 168..214, y 5..25) is filled with the accent while
// snap is on, and plain while it is off.
TEST_F(RulerPaint, TheSnapChipIsFilledWithTheAccentWhenOn) {
  a_.app->shared_views.arrange.snap = true;
  draw();
  EXPECT_GT(painted(0xe3a545, 167, 4, 215, 26), 0u);
  EXPECT_EQ(painted(0x534837, 167, 4, 215, 26), 0u);
  a_.app->shared_views.arrange.snap = false;
  draw();
  EXPECT_EQ(painted(0xe3a545, 167, 4, 215, 26), 0u);
  EXPECT_GT(painted(0x2a2e33, 167, 4, 215, 26), 0u);
}

TEST_F(RulerPaint, TheRulerLabelsBarsAndTicksBeats) {
  // Every bar is labelled at this zoom: its line from 11 points down, beat ticks in the last 4.
  EXPECT_GT(painted(0x6e757f, 502, 10.5f, 506, 11.5f), 0u);
  EXPECT_GT(painted(0x2c3035, 552, 25.5f, 556, 26.5f), 0u);
  EXPECT_GT(painted(0x9aa0a9, 506, 12, 530, 28), 0u);  // the number 2
  // Zoomed out to 2 points per second a bar is 4 points: numbers every 16 bars, no ticks.
  a_.app->shared_views.arrange.px_per_sec = 2;
  draw();
  EXPECT_EQ(painted(0x2c3035, 304, 0, 1600, 30), 0u);
  EXPECT_GT(painted(0x6e757f, 302, 10.5f, 306, 11.5f), 0u);  // bar 1
  EXPECT_EQ(painted(0x6e757f, 330, 10.5f, 364, 11.5f), 0u);  // bars 9 to 16: unlabelled and narrow
  EXPECT_GT(painted(0x6e757f, 366, 10.5f, 370, 11.5f), 0u);  // bar 17 at 32 s
}

}  // namespace
