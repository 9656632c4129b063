#pragma once
// A fixture over the arrangement as the window hosts it, drawn in a 1600 × 900 area at the
// geometry of headless_ui.h (100 points per second from 0 s) with snapping off. Gestures are
// whole frames through the raw-input hook; each ends with a quiet frame long after it, so two
// clicks of a test never pair into a double click.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kit/shell/shell.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace test_app {

class ArrangementTest : public ::testing::Test {
 protected:
  ArrangementTest();

  // One frame of the arrangement, `dt` after the last (the fixture's frame step unless given).
  void frame(const app::shell::RawInput& in);
  void frame(const app::shell::RawInput& in, double dt);
  // A quiet frame half a second after the last, the pointer away at the bottom left.
  virtual void idle();
  // Press and release at (x, y) with the modifier keys `keys` held, then a quiet frame.
  void click(float x, float y, int keys = 0);
  // Two presses and releases at (x, y) in four frames: a double-click, with no quiet frame after.
  void double_click(float x, float y);
  // Press at (fx, fy), move through the middle to (tx, ty) and release there, with the
  // modifier keys `keys` held, then a quiet frame.
  void drag(float fx, float fy, float tx, float ty, int keys = 0);
  // The texts of the rows of the menu drawn last.
  static std::vector<std::string> menu_texts();
  // The clip `id` in the application's newest snapshot, or null.
  const model::Clip* clip(const std::string& id) const;

  double step_ = 1.0 / 60;  // the time between a gesture's frames
  HeadlessUi ui_{1600, 900};
  RecordedApp a_;
};

}  // namespace test_app
