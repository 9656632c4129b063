// The main window's region sizes and splitter rules, without a window.
#include "app/kit/layout/layout_rules.h"

#include <gtest/gtest.h>

namespace {

using app::layout::PanelState;
using app::layout::Regions;

// Puts the area's corner at 0,0, so an edge's coordinate can be read as a size. Passing false for
// tracks stands for an empty project.
Regions at(const PanelState& s, float w, float h, bool tracks = true) {
  return app::layout::compute_regions(s, {0, 0, w, h}, tracks);
}

// The asked widths are 326 on the left and 372 on the right, and the centre wants 600. At 950 with
// the assistant alone, 950 - 372 = 578 is 22 short, so the assistant gives 22 and gets 350. At
// 1024 with both open, even 280 and 300 leave only 444, so the assistant folds to its 44 rail and
// the left panel stays at 280.
TEST(LayoutRules, WidthsSqueezeInTheirOrder) {
  struct Case {
    const char* what;
    float w;
    bool left, assistant;
    float left_w, right_w;
    bool squeezed, left_hidden;
  };
  const Case cases[] = {
      {"1024, both open: both shrink, then the assistant folds", 1024, true, true, 280, 44, true, false},
      {"880, assistant only: shrinks, then folds under 900", 880, false, true, 0, 44, true, false},
      {"950, assistant only: gives just the deficit and stays", 950, false, true, 0, 350, false, false},
      {"850, left only: shrinks, then hides", 850, true, false, 0, 0, false, true},
      {"890, left only: shrinks to exactly 600 of centre", 890, true, false, 290, 0, false, false},
      {"1600, both open: sizes as asked", 1600, true, true, 326, 372, false, false},
  };
  for (const Case& c : cases) {
    PanelState s;
    s.sounds_open = c.left;
    s.assistant_open = c.assistant;
    const Regions g = at(s, c.w, 1000);
    EXPECT_FLOAT_EQ(g.left_width, c.left_w) << c.what;
    EXPECT_FLOAT_EQ(g.right_width, c.right_w) << c.what;
    EXPECT_EQ(g.squeezed, c.squeezed) << c.what;
    EXPECT_EQ(g.left_hidden, c.left_hidden) << c.what;
    // Whatever the side panels give up must go to the middle, with no gap or overlap between the
    // three.
    EXPECT_FLOAT_EQ(g.middle.width(), c.w - c.left_w - c.right_w) << c.what;
  }
  // The squeeze changes only this frame's sizes, never the asked ones.
  PanelState s;
  s.sounds_open = true;
  (void)at(s, 850, 1000);
  EXPECT_FLOAT_EQ(s.left_width, 326);
}

TEST(LayoutRules, BandsAndLowerHeight) {
  PanelState s;
  s.assistant_open = false;
  Regions g = at(s, 1600, 1000);
  EXPECT_EQ(g.top_bar, (panels::Rect{0, 0, 1600, 50}));
  EXPECT_EQ(g.status, (panels::Rect{0, 976, 1600, 1000}));
  EXPECT_FLOAT_EQ(g.body.height(), 926);
  // The body is 1000 - 50 - 24 = 926, which leaves 550 for the arrangement above the lower panel.
  EXPECT_FLOAT_EQ(g.lower_height, 376);
  EXPECT_FLOAT_EQ(g.arrangement.bottom, 976 - 376);

  // A low window (body 626 < 640): at most 55 % of the body.
  EXPECT_NEAR(at(s, 1600, 700).lower_height, 0.55f * 626, 1e-3);
  // An empty project keeps room for the arrangement's starter cards.
  EXPECT_FLOAT_EQ(at(s, 1600, 700, false).lower_height, 246);
  s.lower_collapsed = true;
  EXPECT_FLOAT_EQ(at(s, 1600, 1000).lower_height, 28);
  s.lower_collapsed = false;
  s.lower_full = true;
  EXPECT_FLOAT_EQ(at(s, 1600, 1000).lower_height, 926);
  EXPECT_FALSE(at(s, 1600, 1000).arrangement_drawn);
  EXPECT_FLOAT_EQ(at(s, 1600, 1000).arrangement.height(), 0);
}

// Both flags are true at the second and the third call, yet the outcomes differ. The newer panel
// is known only because settle_left_panel also ran after the change before, so it has to follow
// each change.
TEST(LayoutRules, LeftPanelOpenedLastWins) {
  PanelState s;
  s.files_open = true;
  app::layout::settle_left_panel(s);
  s.sounds_open = true;
  app::layout::settle_left_panel(s);
  EXPECT_TRUE(s.sounds_open);
  EXPECT_FALSE(s.files_open);
  s.files_open = true;
  app::layout::settle_left_panel(s);
  EXPECT_TRUE(s.files_open);
  EXPECT_FALSE(s.sounds_open);
  // Both in one frame: sounds wins.
  PanelState both;
  both.sounds_open = both.files_open = true;
  app::layout::settle_left_panel(both);
  EXPECT_TRUE(both.sounds_open);
  EXPECT_FALSE(both.files_open);
}

// The drag functions take the size shown when the drag began and the pointer's travel, and store
// the clamped result as the asked size. Left: 280 + 10 = 290, not 326 + 10; 500 + 100 stops at
// 520.
TEST(LayoutRules, SplittersKeepTheirLimits) {
  PanelState s;
  app::layout::drag_left(s, 280, 10);  // shrunk by a squeeze: the drag starts from what was shown
  EXPECT_FLOAT_EQ(s.left_width, 290);
  app::layout::drag_left(s, 500, 100);
  EXPECT_FLOAT_EQ(s.left_width, 520);

  // The right panel's splitter is on its left edge, so travel to the right narrows it: 372 - 50 =
  // 322.
  app::layout::drag_right(s, 372, 50);
  EXPECT_FLOAT_EQ(s.right_width, 322);
  app::layout::drag_right(s, 300, 30);  // 270: kept at its minimum
  EXPECT_FLOAT_EQ(s.right_width, 300);
  EXPECT_FALSE(s.rail);
  app::layout::drag_right(s, 300, 61);  // below 240: folds to the rail, width kept
  EXPECT_TRUE(s.rail);
  EXPECT_FLOAT_EQ(s.right_width, 300);

  // Travel downwards shrinks the lower panel: 376 - 400 is negative and stops at 210. Upwards, 376
  // + 900 stops at 926 - 132 = 794.
  app::layout::drag_lower(s, 376, 400, 926);
  EXPECT_FLOAT_EQ(s.lower_height, 210);
  app::layout::drag_lower(s, 376, -900, 926);
  EXPECT_FLOAT_EQ(s.lower_height, 794);
  app::layout::drag_lower(s, 376, -900, 300);  // body - 132 below 210: never under 210
  EXPECT_FLOAT_EQ(s.lower_height, 210);

  app::layout::drag_inspector(s, 470, 100);
  EXPECT_FLOAT_EQ(s.inspector_width, 450);
}

}  // namespace
