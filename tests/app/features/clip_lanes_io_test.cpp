// The arrangement's clip lanes without the application: their clicks, drags and menus become
// requests and commands of the view io alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/layout/layout_rules.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/selection.h"

namespace {

using app::shell::k_mod_command;
using app::shell::k_mod_shift;
using app::shell::RawInput;
using nlohmann::json;
using test_app::down;
using test_app::k_lanes_left;
using test_app::k_lanes_top;
using test_app::k_row;
using test_app::mods;
using test_app::move;
using test_app::row_mid;
using test_app::up;
using test_app::x_at;

// Keeps the requests the lanes make, one line each.
struct LanesRequests final : test_app::QuietRequests {
  std::vector<std::string> asked;
  void note(std::string s) { asked.push_back(std::move(s)); }
  void select_clip(std::string_view c) override { note("select_clip " + std::string(c)); }
  void send_requesting(std::string_view name, json, RequestingReply, bool) override {
    note("send " + std::string(name));
  }
  void select_clips(const std::vector<std::string>& ids) override {
    std::string line = "select_clips";
    for (const std::string& id : ids) line += " " + id;
    note(line);
  }
  void focus_lane_track(std::string_view t) override { note("focus_lane_track " + std::string(t)); }
  void arrange_context_menu() override { note("context_menu"); }
};

model::Track lanes_track(std::string id, model::TrackKind kind, std::string clip, double start) {
  model::Track t;
  t.id = id;
  t.name = id;
  t.kind = kind;
  t.color = "#4a7bd0";
  model::Clip c;
  c.id = std::move(clip);
  c.name = c.id;
  c.kind = model::ClipKind::midi;
  c.start = start;
  c.length = 2;
  t.clips.push_back(std::move(c));
  return t;
}

}  // namespace

TEST(ClipLanesIo, GesturesBecomeRequestsAndCommandsWithoutTheApplication) {
  model::Project project;
  project.tracks.push_back(lanes_track("t1", model::TrackKind::audio, "c1", 1));
  project.tracks.push_back(lanes_track("t2", model::TrackKind::instrument, "c2", 2));
  test_app::ViewWorldOf<LanesRequests> w(project);
  w.snap.frame_time = 1.0;
  w.snap.generation = 1;
  app::arrange::ArrangeState st{w.shared.arrange};
  st.shared.px_per_sec = 100;
  st.shared.snap = false;
  test_app::HeadlessUi ui(1600, 900);
  const auto frame = [&](RawInput in, double dt = 1.0 / 60) {
    ui.frame(
        in, [&](const app::views::Area& area) { app::arrange::arrangement_panel(w.io, st, area); }, dt);
  };
  const auto idle = [&] { frame({{mods(0), move(5, 890)}}, 0.5); };
  const auto click = [&](float x, float y, int keys = 0, int button = 0) {
    frame({{mods(keys), move(x, y), down(x, y, button)}});
    frame({{up(x, y, button)}});
  };
  const float c1_x = x_at(1.5), c2_x = x_at(3.5), empty_x = x_at(6);
  struct Case {
    const char* gesture;
    std::function<void()> run;
    std::vector<std::string> asked;  // in this order, among others
  };
  const Case cases[] = {
      {"a click on a clip", [&] { click(c1_x, row_mid(0)); }, {"select_clip c1"}},
      {"Shift adds a clip", [&] { click(c2_x, row_mid(1), k_mod_shift); }, {"select_clips c2"}},
      {"an empty row", [&] { click(empty_x, row_mid(1)); }, {"select_clips", "focus_lane_track t2"}},
      {"Command keeps the clips",
       [&] { click(empty_x, row_mid(0), k_mod_command); },
       {"focus_lane_track t1"}},
      {"a double click on an empty instrument row",
       [&] {
         click(empty_x, row_mid(1));
         click(empty_x, row_mid(1));
       },
       {"send midi_clip_create"}},
      {"a band over both clips",
       [&] {
         const float fx = x_at(0.5), fy = k_lanes_top + 4, tx = x_at(2.5), ty = k_lanes_top + 2 * k_row - 4;
         frame({{mods(0), move(fx, fy), down(fx, fy)}});
         frame({{move(x_at(1.5), row_mid(0))}});
         frame({{move(tx, ty)}});
         frame({{up(tx, ty)}});
       },
       {"select_clips c1 c2"}},
      {"a secondary click", [&] { click(c1_x, row_mid(0), 0, 1); }, {"select_clip c1", "context_menu"}},
  };
  idle();
  for (const Case& c : cases) {
    w.requests.asked.clear();
    c.run();
    idle();
    auto from = w.requests.asked.begin();
    for (const std::string& want : c.asked) {
      from = std::find(from, w.requests.asked.end(), want);
      EXPECT_NE(from, w.requests.asked.end())
          << c.gesture << ": " << want << " in " << testing::PrintToString(w.requests.asked);
    }
    EXPECT_TRUE(w.sink.sent.empty()) << c.gesture << ": " << w.sink.sent.front().first;
  }
  click(empty_x, row_mid(1));  // closes the context menu
  idle();
  // Opening a clip's editor is the lower panel's tab.
  click(c1_x, row_mid(0));
  click(c1_x, row_mid(0));
  idle();
  EXPECT_EQ(w.requests.layout.lower_tab, app::layout::LowerTab::editor);
  // The cut tool splits through a request whose reply selects the right-hand piece.
  st.shared.cut_tool = true;
  // Over a point where it may cut, the hidden pointer is stood in for by white scissors.
  const auto scissors = [&] {
    return test_app::painted(0xffffff, x_at(2.0) - 8, row_mid(0) - 10, x_at(2.0) + 8, row_mid(0) + 10);
  };
  EXPECT_EQ(scissors(), 0u);
  frame({{mods(0), move(x_at(2.0), row_mid(0))}});
  EXPECT_GT(scissors(), 0u);
  w.requests.asked.clear();
  click(x_at(2.0), row_mid(0));
  idle();
  EXPECT_NE(std::find(w.requests.asked.begin(), w.requests.asked.end(), "send clip_split"),
            w.requests.asked.end());
  // A move of a clip is sent as a command on release.
  st.shared.cut_tool = false;
  frame({{mods(0), move(c1_x, row_mid(0)), down(c1_x, row_mid(0))}});
  frame({{move(c1_x + 50, row_mid(0))}});
  frame({{move(c1_x + 100, row_mid(0))}});
  frame({{up(c1_x + 100, row_mid(0))}});
  idle();
  ASSERT_FALSE(w.sink.sent.empty());
  EXPECT_EQ(w.sink.sent.back().first, "clip_move");
  EXPECT_NEAR(w.sink.sent.back().second.value("start", 0.0), 2.0, 1e-6);
}

// A track header's menu: a right press or release on the header away from its controls opens
// it (selecting an unselected track first), over the name, chips and plain toggles too; on the
// fader or an insert control, which have right presses of their own, it stays shut.
TEST(TrackHeaderIo, TheMenuOpensOnARightPressOrReleaseAwayFromTheControls) {
  struct HeaderRequests final : test_app::QuietRequests {
    std::vector<std::string> asked;
    void click_track(std::string_view t, bool, bool) override { asked.push_back("click " + std::string(t)); }
    void track_menu(const model::Track& t) override { asked.push_back("menu " + t.id); }
  };
  model::Project project;
  project.tracks.push_back(lanes_track("t1", model::TrackKind::audio, "c1", 1));
  project.tracks.push_back(lanes_track("t2", model::TrackKind::audio, "c2", 2));
  test_app::ViewWorldOf<HeaderRequests> w(project);
  w.snap.frame_time = 1.0;
  w.snap.generation = 1;
  app::arrange::ArrangeState st{w.shared.arrange};
  test_app::HeadlessUi ui(1600, 900);
  const auto frame = [&](RawInput in) {
    ui.frame(
        in, [&](const app::views::Area& area) { app::arrange::arrangement_panel(w.io, st, area); }, 1.0 / 60);
  };
  // Above the name row of a header, and on its volume fader.
  const auto empty_of = [](int row) { return std::pair(150.0f, k_lanes_top + k_row * row + 2); };
  const auto fader_of = [](int row) { return std::pair(55.0f, k_lanes_top + k_row * row + 36); };
  // In the first header (68 points high): the name, the I toggle (x 261 … 281) on the name row,
  // the input chip right of the pan knob, the insert row's add button.
  const std::pair<float, float> name{80, k_lanes_top + 14}, monitor{271, k_lanes_top + 14},
      input{220, k_lanes_top + 36}, add_insert{22, k_lanes_top + 56};
  struct Case {
    const char* gesture;
    std::pair<float, float> press, release;
    std::vector<std::string> asked;  // none: no menu
  };
  const Case cases[] = {
      {"a right click on the header", empty_of(0), empty_of(0), {"click t1", "menu t1"}},
      {"a right press outside the window released on a header",
       {1700, 50},
       empty_of(1),
       {"click t2", "menu t2"}},
      {"a right click on the fader", fader_of(0), fader_of(0), {}},
      {"a right click on the name", name, name, {"click t1", "menu t1"}},
      {"a right click on the monitor toggle", monitor, monitor, {"click t1", "menu t1"}},
      {"a right click on the input chip", input, input, {"click t1", "menu t1"}},
      {"a right click on the add insert button", add_insert, add_insert, {}},
  };
  for (const Case& c : cases) {
    w.requests.asked.clear();
    frame({{mods(0), move(c.press.first, c.press.second)}});
    frame({{down(c.press.first, c.press.second, 1)}});
    frame({{move(c.release.first, c.release.second)}});
    frame({{up(c.release.first, c.release.second, 1)}});
    frame({{mods(0)}});
    auto from = w.requests.asked.begin();
    for (const std::string& want : c.asked) {
      from = std::find(from, w.requests.asked.end(), want);
      EXPECT_NE(from, w.requests.asked.end())
          << c.gesture << ": " << want << " in " << testing::PrintToString(w.requests.asked);
    }
    if (c.asked.empty()) {
      EXPECT_EQ(std::count_if(w.requests.asked.begin(), w.requests.asked.end(),
                              [](const std::string& s) { return s.starts_with("menu"); }),
                0)
          << c.gesture;
    }
    // A left click on the empty lanes closes the menu.
    frame({{move(1500, 880), down(1500, 880)}});
    frame({{up(1500, 880)}});
  }
}

// A click on an insert pill's body selects its device for the inspector, which shows it, and
// focuses the insert; its bypass zone sends the bypass instead.
TEST(TrackHeaderIo, AnInsertPillClickShowsItsDeviceInTheInspector) {
  struct PillRequests final : test_app::QuietRequests {
    std::vector<std::string> asked;
    void select_device(std::string_view t, std::string_view d) override {
      asked.push_back("select_device " + std::string(t) + " " + std::string(d));
    }
  };
  model::Project project;
  project.tracks.push_back(lanes_track("t1", model::TrackKind::audio, "c1", 1));
  model::Plugin eq;
  eq.id = "d1";
  eq.name = "EQ";
  eq.kind = model::PluginKind::builtin;
  eq.type = "eq";
  project.tracks[0].chain.push_back(eq);
  test_app::ViewWorldOf<PillRequests> w(project);
  w.snap.frame_time = 1.0;
  w.snap.generation = 1;
  app::arrange::ArrangeState st{w.shared.arrange};
  test_app::HeadlessUi ui(1600, 900);
  const auto frame = [&](RawInput in, double dt = 1.0 / 60) {
    ui.frame(
        in, [&](const app::views::Area& area) { app::arrange::arrangement_panel(w.io, st, area); }, dt);
  };
  // The insert row of the first header: the pill from x 13, its bypass zone 13 points wide.
  const float row_y = k_lanes_top + 56;
  struct Case {
    float x;
    std::vector<std::string> asked;
    std::size_t sent;
    bool focused;
  } cases[] = {
      {45, {"select_device t1 d1"}, 0, true},  // the body
      {19, {}, 1, false},                      // the bypass zone
  };
  for (const Case& c : cases) {
    w.requests.asked.clear();
    w.sink.sent.clear();
    st.focused_insert.reset();
    frame({{mods(0), move(c.x, row_y)}}, 0.5);
    frame({{down(c.x, row_y)}});
    frame({{up(c.x, row_y)}});
    frame({{move(1500, 5)}}, 0.5);
    EXPECT_EQ(w.requests.asked, c.asked) << c.x;
    EXPECT_EQ(w.sink.sent.size(), c.sent) << c.x;
    EXPECT_EQ(st.focused_insert.has_value(), c.focused) << c.x;
    if (c.focused) {
      EXPECT_EQ(*st.focused_insert, std::pair(std::string("t1"), std::string("d1")));
    }
  }
}

// Every audio clip in view asks for its own peaks, a clip whose comp of takes is drawn in place
// of its waveform too, so the waveform is ready when the comp is flattened or dropped.
TEST(ClipLanesIo, AudioClipsInViewAskForTheirPeaksAlsoUnderAComp) {
  model::Project project;
  model::Track t;
  t.id = t.name = "t1";
  t.kind = model::TrackKind::audio;
  t.color = "#4a7bd0";
  model::Clip plain = model::Clip::audio("plain", "a-plain", 1, 2);
  plain.id = "plain";
  model::Clip comped = model::Clip::audio("comped", "a-comp", 4, 4);
  comped.id = "comped";
  ::takes::TakeGroup g;
  for (const char* id : {"k1", "k2"}) {
    ::takes::Take take;
    take.id = id;
    take.asset = std::string("a-") + id;
    take.length = 4;
    g.takes.push_back(std::move(take));
  }
  g.comp = {{0, 4, 0, 0}};
  g.length = 4;
  comped.takes = g;
  t.clips = {plain, comped};
  project.tracks.push_back(std::move(t));
  test_app::ViewWorldOf<test_app::QuietRequests> w(project);
  w.snap.frame_time = 1.0;
  app::arrange::ArrangeState st{w.shared.arrange};
  st.shared.px_per_sec = 100;
  test_app::HeadlessUi ui(1600, 900);
  ui.frame(
      {{move(5, 890)}},
      [&](const app::views::Area& area) { app::arrange::arrangement_panel(w.io, st, area); }, 1.0 / 60);
  const auto asked = [&](const std::string& asset) {
    return std::count_if(w.sink.sent.begin(), w.sink.sent.end(), [&](const auto& s) {
      return s.first == "asset_peaks" && s.second.value("asset", "") == asset;
    });
  };
  EXPECT_EQ(asked("a-plain"), 1);
  EXPECT_EQ(asked("a-comp"), 1);
}

// A clip dragged onto another track is drawn in that track's colours while it is carried, as it
// will look once it lands there.
TEST(ClipLanesIo, AClipCarriedToAnotherTrackTakesItsColours) {
  model::Project project;
  project.tracks.push_back(lanes_track("t1", model::TrackKind::instrument, "c1", 1));
  project.tracks.push_back(lanes_track("t2", model::TrackKind::instrument, "c2", 8));
  project.tracks[1].color = "#d04a4a";
  test_app::ViewWorldOf<LanesRequests> w(project);
  w.snap.frame_time = 1.0;
  app::arrange::ArrangeState st{w.shared.arrange};
  st.shared.px_per_sec = 100;
  st.shared.snap = false;
  test_app::HeadlessUi ui(1600, 900);
  const auto frame = [&](RawInput in) {
    ui.frame(
        in, [&](const app::views::Area& area) { app::arrange::arrangement_panel(w.io, st, area); }, 1.0 / 60);
  };
  // The unselected header strip of a clip of each track.
  const auto header = [&](const std::string& track) {
    const panels::theme::Color c =
        panels::theme::mix(panels::theme::k_window, panels::theme::hex(project.track(track)->color), 0.7f);
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  };
  const auto in_row_1 = [&](std::uint32_t rgb) {
    return test_app::painted(rgb, x_at(1) - 1, k_lanes_top + k_row, x_at(3) + 1, k_lanes_top + k_row + 17);
  };
  frame({{mods(0), move(5, 890)}});
  frame({{move(x_at(2), row_mid(0)), down(x_at(2), row_mid(0))}});
  frame({{move(x_at(2), row_mid(0) + 30)}});
  frame({{move(x_at(2), row_mid(1))}});
  frame({{move(x_at(2), row_mid(1))}});
  ASSERT_TRUE(st.clip_drag.has_value());
  EXPECT_EQ(st.clip_drag->target_track, 1u);
  EXPECT_GT(in_row_1(header("t2")), 0u);
  EXPECT_EQ(in_row_1(header("t1")), 0u);
  frame({{up(x_at(2), row_mid(1))}});
}
