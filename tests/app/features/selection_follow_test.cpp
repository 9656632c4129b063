// The inspector's chain row and its panel after selection gestures in the arrangement and the
// mixer: the row is the focus track's, and the panel's device is on that track or on none.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/inspector/inspector.h"
#include "app/features/mixer/insert_drag.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/kit/views/view.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

using app::shell::RawInput;
using test_app::down;
using test_app::move;
using test_app::row_mid;
using test_app::up;
using test_app::x_at;

// Drives the real arrangement and mixer panels over one app, and compares the selection after each
// gesture with what the inspector should show. SetUp builds three tracks and a master device, the
// click helpers turn a target into pointer frames, and the one test runs its table of gestures
// against that same project.
class SelectionFollows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the time scale: 2.0 lies 200 points and 8.0 lies 800 points right of where time 0 is
    // drawn.
    app().shared_views.arrange.px_per_sec = 100;
    app().shared_views.arrange.view_start = 0;
    app().shared_views.mixer.mix_inserts = app().shared_views.mixer.mix_sends =
        app().shared_views.mixer.mix_io = true;
    // Tracks are added in row order, which the gestures rely on: row_mid(1) is the bass and
    // row_mid(2) the bus.
    vox_ = a_.setup("track_add", {{"kind", "audio"}, {"name", "Lead Vox"}})["id"];
    vox_eq_ = a_.setup("fx_add", {{"target", vox_}, {"type", "eq"}})["id"];
    bass_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Bass DI"}})["id"];
    bass_reverb_ = a_.setup("fx_add", {{"target", bass_}, {"type", "reverb"}})["id"];
    bus_ = a_.setup("track_add", {{"kind", "bus"}, {"name", "Drum Bus"}})["id"];
    bus_comp_ = a_.setup("fx_add", {{"target", bus_}, {"type", "compressor"}})["id"];
    // Runs from 1.0 to 3.0, so a click at x_at(2.0) lands on the clip and one at x_at(8.0) on an
    // empty lane.
    clip_ = a_.setup("midi_clip_create", {{"track", bass_}, {"start", 1.0}, {"length", 2.0}})["id"];
    master_fx_ = a_.setup("fx_add", {{"target", "master"}, {"type", "limiter"}})["id"];
    // The mixer has to be drawn once before the first gesture, because the strip and insert
    // helpers look their rectangles up in its record.
    frame({{move(5, 480)}}, 0.5);
  }
  app::app::App& app() { return *a_.app; }
  // The arrangement above y 500, the mixer below it.
  void frame(RawInput in, double dt = 1.0 / 60) {
    ui_.frame(
        in,
        [this](const app::views::Area&) {
          app::views::child_area("arr", {0, 0, 1600, 500},
                                 [this](const app::views::Area& a) { test_app::draw_arrangement(app(), a); });
          app::views::child_area("mix", {0, 500, 1600, 900}, [this](const app::views::Area& m) {
            app::mixer::mixer_panel(app::app::AppViewIo(app()).io(), test_app::mixer_view(app()).record(), m);
          });
        },
        dt);
  }
  // A point of the strip of `track`: `dx` from its left, `dy` from its top.
  void click_strip(const std::string& track, float dx, float dy) {
    // The point is worked out before click draws new frames with this same record, and the return
    // leaves the loop at once, so `s` is not used after a redraw.
    for (const app::mixer::StripArea& s : test_app::mixer_view(app()).record().strip_drop_areas)
      if (s.strip == track) return click(s.rect.left + dx, s.rect.top + dy);
    ADD_FAILURE() << "no strip for " << track;
  }
  // The first insert slot of the strip of `track`.
  void click_insert(const std::string& track) {
    for (const app::mixer::InsertTarget& t : test_app::mixer_view(app()).record().insert_drop_targets)
      if (t.strip == track && t.index == 0) return click(t.rect.center().x, t.rect.center().y);
    ADD_FAILURE() << "no insert slot for " << track;
  }
  // Press and release go in separate frames, so the panels see the button held in one and let go
  // in the next. The last frame parks the pointer and lets half a second pass, longer than ImGui's
  // default double-click time of 0.3 s: two cases in a row click the same clip point.
  void click(float x, float y) {
    frame({{move(x, y), down(x, y)}});
    frame({{up(x, y)}});
    frame({{move(5, 480)}}, 0.5);
  }

  // Declared before the app, so it is built first and destroyed last.
  test_app::HeadlessUi ui_{1600, 900};
  test_app::RecordedApp a_;
  std::string vox_, vox_eq_, bass_, bass_reverb_, bus_, bus_comp_, clip_, master_fx_;
};

TEST_F(SelectionFollows, TheInspectorShowsOnlyTheRowTracksDevice) {
  struct Case {
    const char* gesture;
    std::function<void()> act;
    std::function<std::string()> row;     // the focus track the row shows
    std::function<std::string()> device;  // the panel's device, empty for none
  };
  const auto none = [] { return std::string(); };
  // The expected values are functions called after the gesture. The cases share one project, so a
  // gesture that changes it must put it back, as the undo case does.
  const Case cases[] = {
      {"header click of another track", [&] { click(200, row_mid(1) + 26); }, [&] { return bass_; }, none},
      {"clip click on another track", [&] { click(x_at(2.0), row_mid(1)); }, [&] { return bass_; }, none},
      {"clip click on the device's own track keeps the device",
       [&] {
         app::app::select_device(app(), bass_, bass_reverb_);
         click(x_at(2.0), row_mid(1));
       },
       [&] { return bass_; }, [&] { return bass_reverb_; }},
      {"empty-lane click on another track", [&] { click(x_at(8.0), row_mid(2)); }, [&] { return bus_; },
       none},
      {"mixer strip name of another track", [&] { click_strip(bass_, 30, 10); }, [&] { return bass_; }, none},
      {"mixer insert of another track", [&] { click_insert(bus_); }, [&] { return bus_; },
       [&] { return bus_comp_; }},
      {"a master device stays with any track",
       [&] {
         // The click lands on the bus lane, yet the expected row is the master's: the selected
         // master device decides it.
         app::app::select_device(app(), "master", master_fx_);
         click(x_at(8.0), row_mid(2));
       },
       [] { return std::string(app::app::k_master); }, [&] { return master_fx_; }},
      {"a header click takes the inspector from a master device",
       [&] {
         app::app::select_device(app(), "master", master_fx_);
         click(200, row_mid(1) + 26);
       },
       [&] { return bass_; }, none},
      {"undo of a device added to another track",
       [&] {
         // The commands go straight to the engine, so swap_snapshot follows each one before the
         // app relies on the result. A failed ASSERT here leaves only this lambda; the checks
         // after the gesture still run.
         const auto added = a_.engine->command("fx_add", {{"target", bus_}, {"type", "eq"}});
         ASSERT_TRUE(added);
         a_.app->swap_snapshot();
         app::app::select_device(app(), bus_, (*added)["id"].get<std::string>());
         ASSERT_TRUE(a_.engine->command("undo", nlohmann::json::object()));
         a_.app->swap_snapshot();
         frame({{move(5, 480)}}, 0.5);
       },
       [&] { return bus_; }, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gesture);
    // Each gesture starts from the lead vocal's EQ in the inspector.
    app::app::select_device(app(), vox_, vox_eq_);
    c.act();
    EXPECT_EQ(app::inspector::focus_track(app().selection).value_or(""), c.row());
    const std::optional<app::app::DeviceRef>& d = app().selection.selected_device;
    EXPECT_EQ(d ? d->device : std::string(), c.device());
    // Holds for every case, whatever its table entry says: a selected device belongs to the master
    // or to the row's track.
    if (d) {
      EXPECT_TRUE(d->track == app::app::k_master || d->track == c.row()) << d->track;
    }
  }
}

}  // namespace
