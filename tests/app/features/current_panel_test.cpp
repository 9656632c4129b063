// The Current chord device's panel and the click track's panel over a real engine, driven
// through the raw-input hook without a display: a held chord cell sounds through the track's
// device until the button is let go, a picked chord set and a written progression are
// one undo step each, a failed audition shows its text in the cells, and the click panel's
// controls write their parameters. Then both panels in screenshot runs of the built program
// (Xvfb), checked by their colours and the texts read in their regions.
#include "app/features/inspector/current/current_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/inspector/current/current_view.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/param_model.h"
#include "engine/current/library.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/offline.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

using Json = nlohmann::json;
namespace ip = app::inspector::panels;
namespace cur = app::inspector::current;
namespace lib = current::library;

// The panel in 1200 × 700 points: header to y 38, chord cells from y 44 (110 high, one row,
// main cells 101.8 wide and 5 apart from x 8), PROGRESSIONS from y 485.7 in two columns.
class CurrentPanelUi : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}});
    track_ = rec_.app->project->tracks.at(0).id;
    rec_.setup("current_set", {{"track", track_}, {"set", "Neo-Soul"}});
    (void)rec_.sent();
  }
  const model::Plugin& device() const { return *rec_.app->project->tracks.at(0).midi_fx; }
  cur::CurrentView& view() {
    return ip::fx_panels(test_app::inspector_view(*rec_.app).record()).current->view();
  }
  // `after` runs inside the frame once the panel is drawn.
  void frame(std::vector<app::shell::RawEvent> events, const model::Plugin* shown = nullptr,
             const std::function<void()>& after = {}) {
    const model::Plugin drawn = shown != nullptr ? *shown : device();
    ui_.frame({std::move(events)}, [&](const app::views::Area&) {
      rec_.app->frame_time = ImGui::GetTime();
      app::inspector::InspectorState& inspector = test_app::inspector_view(*rec_.app).record();
      app::inspector::prune_param_edits(inspector, drawn, rec_.app->frame_time);
      app::app::AppSink sink(*rec_.app);
      ip::device_panel(app::app::snapshot_of(*rec_.app), sink, app::app::AppEngineReads(*rec_.app), inspector,
                       rect_, track_, drawn);
      if (after) after();
    });
  }
  void click(float x, float y) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y)});
    frame({test_app::up(x, y)});
  }
  static float cell_x(int i) { return 8 + static_cast<float>(i) * (1.25f * (1184 - 64) / 13.75f + 5) + 50; }
  std::string state_text() const { return rec_.engine->project().tracks.at(0).midi_fx->state.value_or(""); }
  std::size_t clip_count() const { return rec_.engine->project().tracks.at(0).clips.size(); }

  test_app::HeadlessUi ui_{1400, 800};
  test_app::RecordedApp rec_;
  std::string track_;
  ip::Rect rect_{0, 0, 1200, 700};
};

TEST_F(CurrentPanelUi, AHeldCellSoundsUntilReleasedWhereverThePointerWent) {
  frame({});
  EXPECT_TRUE(rec_.sent().empty());  // nothing is sent until the user acts
  const float x = cell_x(2), y = 99;
  frame({test_app::move(x, y)});
  frame({test_app::down(x, y)});
  auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "current_audition");
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"slot", 2}, {"on", true}, {"velocity", 100}}));
  // Dragged onto cell 4 while held: still cell 3's chord, and it glows.
  for (int i = 1; i <= 6; ++i) frame({test_app::move(x + 36.0f * static_cast<float>(i), y)});
  EXPECT_TRUE(rec_.sent().empty());
  EXPECT_FLOAT_EQ(view().glow[2], 1.0f);
  // Rendered through the live session, the running device sounds the chord through the
  // track's instrument: the press arrives after the render's first block (a render's first
  // block silences every note), as a press reaches a playing engine.
  double heard = 0;
  std::size_t blocks = 0;
  const graph::PlanPtr plan = rec_.engine->shared().plan.published();
  (void)graph::render_offline_ctl(*plan, 0, 19200, graph::k_select_none, 0, true,
                                  [&](std::span<const float> l, std::span<const float>) {
                                    if (blocks++ == 0) {
                                      EXPECT_TRUE(rec_.apply(sent));
                                    }
                                    for (float v : l)
                                      heard = std::max(heard, static_cast<double>(std::abs(v)));
                                    return true;
                                  });
  EXPECT_GT(heard, 0.01);
  // The device reports slot 3 as the chord played last, which the panel reads for NOW PLAYING.
  const auto tap = app::app::AppEngineReads(*rec_.app).fx_tap(device().id);
  ASSERT_TRUE(tap.tap);
  EXPECT_EQ(tap.tap->bin(10), 3.0f);
  frame({test_app::move(cell_x(4), y)});
  EXPECT_EQ(view().last_slot, 2u);
  frame({test_app::up(cell_x(4), y)});
  sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"slot", 2}, {"on", false}}));
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_FALSE(view().audition_on);
  for (int i = 0; i < 30; ++i) frame({});
  EXPECT_LT(view().glow[2], 0.01f);
}

// Docked (a 470-point panel, keys about 31 points wide) some Neo-Soul names do not fit their keys
// even at the smallest size: they go on two lines on their own key, each line fitting it at
// 7 points or more; in the wide panel every name fits on one line.
TEST_F(CurrentPanelUi, TriggerKeyNamesStayReadableInADockedPanel) {
  frame({});
  std::vector<std::string> names;
  for (const cur::KeyMapRow& row : view().device.rows) names.push_back(row.name);
  ASSERT_EQ(names.size(), 24u);
  const float docked = (470 - 16 - 16) / 14.0f, wide = (1450 - 16 - 16) / 14.0f;
  EXPECT_TRUE(cur::two_line_names(names, docked - 4, 7.5f));
  EXPECT_FALSE(cur::two_line_names(names, wide - 4, 9)) << "the wide panel's keys";
  for (const std::string& n : names) {
    if (panels::widgets::text_width(n, 7.5f) <= docked - 4) continue;
    const auto [first, second] = cur::chord_lines(n);
    EXPECT_FALSE(second.empty()) << n;
    EXPECT_LE(panels::widgets::text_width(first, 7), docked - 4) << n;
    EXPECT_LE(panels::widgets::text_width(second, 7), docked - 4) << n;
  }
  struct Case {
    const char* name;
    const char* first;
    const char* second;
  } cases[] = {{"Cmaj9#11", "Cmaj9", "#11"},
               {"Gmaj13", "Gmaj", "13"},
               {"Abmaj7/Bb", "Abmaj7", "/Bb"},
               {"G13b9", "G13", "b9"},
               {"Am", "Am", ""}};
  for (const Case& c : cases) {
    const auto [first, second] = cur::chord_lines(c.name);
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(second, c.second) << c.name;
  }
}

TEST_F(CurrentPanelUi, APickedChordSetIsOneUndoStepAndTheBrowserStaysOpen) {
  const std::string before = state_text();
  click(150, 23);  // the set name button
  ASSERT_TRUE(view().browser_open);
  const auto& sets = lib::sets();
  std::size_t k = 0;
  while (k < sets.size() && lib::slug(sets[k].name) == view().device.slug) ++k;
  ASSERT_LT(k, sets.size());
  const float cw = (1038 - 12) / 3.0f;
  click(146 + static_cast<float>(k % 3) * (cw + 6) + cw / 2, 68 + static_cast<float>(k / 3) * 70 + 32);
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"set", sets[k].name}}));
  ASSERT_TRUE(rec_.apply(sent));
  frame({});
  EXPECT_EQ(view().device.slug, lib::slug(sets[k].name));
  EXPECT_TRUE(view().browser_open);
  rec_.setup("undo", Json::object());
  EXPECT_EQ(state_text(), before);
}

TEST_F(CurrentPanelUi, AProgressionIsHeardAndWrittenAsOneUndoStep) {
  frame({});
  view().prog_genre = "all";
  const lib::ProgDef& first = lib::progressions().front();
  const float rr = 16 + (1168 - 6) / 2.0f, m = 485.68f + 24 + 20;
  click(rr - 67, m);  // play
  auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"progression", first.name}}));
  EXPECT_EQ(view().prog_playing, first.name);
  ASSERT_TRUE(rec_.apply(sent));
  click(rr - 67, m);  // the same card again: stop
  sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"stop", true}}));
  EXPECT_FALSE(view().prog_playing);
  ASSERT_TRUE(rec_.apply(sent));
  click(rr - 29, m);  // Write
  sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "current_write");
  EXPECT_EQ(sent[0].args.at("progression"), first.name);
  EXPECT_TRUE(sent[0].args.at("key").is_string());
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_EQ(clip_count(), 1u);
  rec_.setup("undo", Json::object());
  EXPECT_EQ(clip_count(), 0u);
}

// ARPEGGIATOR from (849.6, 349.7), 334.4 wide: the rhythm list from x 953.5 to 1184, y 379.7 to
// 399.7. Picking the rhythm already shown still writes it and turns the arpeggiator to Rhythm,
// in one write.
TEST_F(CurrentPanelUi, PickingTheShownRhythmTurnsTheArpeggiatorToRhythm) {
  ASSERT_LT(device().params.at("arp"), 0.5);
  const auto shown = static_cast<std::size_t>(std::lround(device().params.at("arp_pattern")));
  click(1068, 389.7f);
  std::optional<ImVec2> at;
  frame({});
  frame({}, nullptr, [&] { at = test_app::popup_row(static_cast<int>(shown)); });
  ASSERT_TRUE(at) << "the rhythm list opens";
  EXPECT_TRUE(rec_.sent().empty());
  click(at->x, at->y);
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args.at("params"), (Json{{"arp_pattern", shown}, {"arp", 6}}));
}

TEST_F(CurrentPanelUi, AFailedAuditionShowsItsTextInTheCells) {
  frame({});
  const model::Plugin shown = device();
  const float x = cell_x(0), y = 99;
  frame({test_app::move(x, y)}, &shown);
  frame({test_app::down(x, y)}, &shown);
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  rec_.setup("undo", Json::object());  // the Current goes before the audition arrives
  EXPECT_FALSE(rec_.apply(sent));
  ASSERT_TRUE(rec_.app->status);
  EXPECT_TRUE(rec_.app->status->error);
  EXPECT_EQ(view().error_text, rec_.app->status->text);
  EXPECT_NE(view().error_text.find("has no Current"), std::string::npos) << view().error_text;
  frame({test_app::up(x, y)}, &shown);
  EXPECT_GT(test_app::painted(0xe06a4a, 0, 44, 1200, 160), 0u);
}

// The click panel in 800 × 400 points: the controls from y 148, from x 82 to 522.
class ClickPanelUi : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_.setup("click_track_add", Json::object());
    track_ = rec_.app->project->tracks.back().id;
    (void)rec_.sent();
  }
  const model::Plugin& device() const { return *rec_.app->project->tracks.back().instrument; }
  double stored(const char* name) const {
    const auto& p = rec_.engine->project().tracks.back().instrument->params;
    const auto it = p.find(name);
    return it == p.end() ? -1 : it->second;
  }
  void frame(std::vector<app::shell::RawEvent> events) {
    ui_.frame({std::move(events)}, [&](const app::views::Area&) {
      test_app::draw_device_panel(rec_, {0, 0, 800, 400}, track_, device());
    });
  }
  void click(float x, float y) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y)});
    frame({test_app::up(x, y)});
  }
  test_app::HeadlessUi ui_{1000, 600};
  test_app::RecordedApp rec_;
  std::string track_;
};

TEST_F(ClickPanelUi, SoundAndClicksPerBeatAreParameterWritesWithUndo) {
  ASSERT_EQ(device().type, "click");
  frame({});
  EXPECT_TRUE(rec_.sent().empty());
  const double sound = stored("sound");
  click(82 + 110 * 2.5f, 158);  // "Tick"
  auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args.at("params"), (Json{{"sound", 2}}));
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_EQ(stored("sound"), 2);
  click(82 + 110 * 2.5f, 184);  // "Trip": three clicks a beat
  sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args.at("params"), (Json{{"subdivision", 3}}));
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_EQ(stored("subdivision"), 3);
  rec_.setup("undo", Json::object());
  EXPECT_NE(stored("subdivision"), 3);
  rec_.setup("undo", Json::object());
  EXPECT_EQ(stored("sound"), sound);
}

// The two knobs stand in a row box from (x1 - 146, Y) to (x1 - 10, Y + 60): centred at
// x 688 and 756, 14 below the controls' top, so a drag near the row's top takes the knob.
TEST_F(ClickPanelUi, KnobsStandAtTheTopOfTheirRow) {
  frame({});
  for (const auto& [x, name] : {std::pair{688.0f, "accent_db"}, std::pair{756.0f, "level_db"}}) {
    frame({test_app::move(x, 152)});
    frame({test_app::down(x, 152)});
    frame({test_app::move(x, 132)});
    frame({test_app::up(x, 132)});
    const auto sent = rec_.sent();
    ASSERT_FALSE(sent.empty()) << name;
    EXPECT_EQ(sent.back().name, "fx_set") << name;
    EXPECT_TRUE(sent.back().args.at("params").contains(name)) << sent.back().args.dump();
  }
}

TEST_F(ClickPanelUi, BounceSaysWhatItPrinted) {
  frame({});
  const std::size_t tracks = rec_.engine->project().tracks.size();
  click(720, 230);  // "Bounce click to audio", under the knobs
  ASSERT_TRUE(rec_.app->status);
  EXPECT_EQ(rec_.app->status->text, "Bouncing the click…");
  // The bounce runs on a thread of its own; its reply comes back on a later frame.
  ASSERT_TRUE(rec_.settle([&] { return rec_.app->status->text != "Bouncing the click…"; }));
  EXPECT_EQ(rec_.engine->project().tracks.size(), tracks + 1);
  EXPECT_EQ(rec_.app->status->text.rfind("Click bounced: ", 0), 0u) << rec_.app->status->text;
  EXPECT_FALSE(rec_.app->status->error);
}

namespace fs = std::filesystem;
namespace ts = test_support;

TEST(CurrentPanelRun, PanelsInScreenshotRuns) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  struct Shot {
    const char* args;
    unsigned colour;  // an accent the panel paints
    std::vector<const char*> texts;
    bool now_playing = false;  // the texts are read in NOW PLAYING alone
  };
  const Shot shots[] = {
      {"--demo --select fxwin-current",
       0xe3a545,
       {"now playing", "voicing", "arpeggiator", "progressions", "match song key", "ebmaj9"}},
      {"--demo --select fxwin-current:browser", 0xe3a545, {"chord sets", "close", "all", "neo-soul"}},
      {"--demo --select fxwin-current:idle", 0x4fb3c8, {"play a key or a pad", "now playing"}, true},
      // Docked, the lit first cell's name is not read reliably; the fourth cell's is.
      {"--demo --select fx-current", 0x4fb3c8, {"keys", "abmaj9", "chords"}},
      {"--demo --cmd 'click_track_add {}' --track Click --fx instrument",
       0xe3a545,
       {"bar", "sound", "tick", "bell", "clicks", "output", "bounce click to audio"}},
  };
  ts::TempDir dir("tembrix-current-panel");
  std::vector<ts::ShotRun> runs;
  for (const Shot& s : shots) runs.push_back({s.args, "TEMBRIX_PANEL_RECT=1"});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3, 180));
  ts::for_each_shot(std::size(shots), [&](std::size_t i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << i << ts::read_file(d / "err");
    const auto rect = ts::panel_rect(ts::read_file(d / "out"));
    ASSERT_TRUE(rect) << ts::read_file(d / "out");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty());
    EXPECT_GE(ts::count_colour(px, *rect, shots[i].colour), 20) << i;
    // NOW PLAYING: the right part of the row under the chord cells (in a floating window of
    // 1450 × 870 with its title bar).
    const ts::Rect now{rect->x1 - 475, rect->y0 + 190, rect->x1, rect->y0 + 270};
    const std::string text = ts::text_in(px, shots[i].now_playing ? now : *rect);
    for (const char* t : shots[i].texts)
      EXPECT_NE(text.find(t), std::string::npos) << i << " " << t << ":\n" << text;
  });
}

}  // namespace
