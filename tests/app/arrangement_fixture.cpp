/*
 * Turns clicks and drags into short runs of whole frames, which all pass through the two-argument
 * frame() to the arrangement's draw code, and reads back the menu and clips that result.
 */
#include "tests/app/arrangement_fixture.h"

#include "app/features/menu/menu_draw.h"

namespace test_app {

ArrangementTest::ArrangementTest() {
  a_.app->shared_views.arrange.px_per_sec = 100;
  a_.app->shared_views.arrange.view_start = 0;
  a_.app->shared_views.arrange.snap = false;
}

void ArrangementTest::frame(const app::shell::RawInput& in) { frame(in, step_); }

void ArrangementTest::frame(const app::shell::RawInput& in, double dt) {
  ui_.frame(
      in, [this](const app::views::Area& area) { draw_arrangement(*a_.app, area); }, dt);
}

// Clears the modifier keys that click() and drag() set in their first frame; being virtual, an
// override also changes how those gestures end.
void ArrangementTest::idle() { frame({{mods(0), move(5, 890)}}, 0.5); }

void ArrangementTest::click(float x, float y, int keys) {
  frame({{mods(keys), move(x, y), down(x, y)}});
  frame({{up(x, y)}});
  idle();
}

void ArrangementTest::double_click(float x, float y) {
  frame({{move(x, y), down(x, y)}});
  frame({{up(x, y)}});
  // With the default step this press comes two frames, about 33 ms, after the first.
  frame({{down(x, y)}});
  frame({{up(x, y)}});
}

void ArrangementTest::drag(float fx, float fy, float tx, float ty, int keys) {
  frame({{mods(keys), move(fx, fy), down(fx, fy)}});
  // A drag from x 100 to 300 passes 200 here, with the button still down.
  frame({{move((fx + tx) / 2, (fy + ty) / 2)}});
  frame({{move(tx, ty)}});
  frame({{up(tx, ty)}});
  idle();
}

std::vector<std::string> ArrangementTest::menu_texts() {
  std::vector<std::string> texts;
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) texts.push_back(e.text);
  return texts;
}

const model::Clip* ArrangementTest::clip(const std::string& id) const {
  // The pointer leads into the project held at this moment, so look the clip up again after an
  // edit.
  for (const model::Track& t : a_.app->project->tracks)
    for (const model::Clip& c : t.clips)
      if (c.id == id) return &c;
  return nullptr;
}

}  // namespace test_app
