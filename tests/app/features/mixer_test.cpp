// The mixer without a display: the section budget and strip widths, and strip gestures given
// through the raw-input hook, recorded at the command sender and run on a real engine.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/app/keys.h"
#include "app/app/picker/picker_app.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/inspector/param_model.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/mixer/mix_layout.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/mixer/strip_widgets.h"
#include "app/features/picker/picker.h"
#include "app/kit/cloud/hover_tooltip.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/strip_controls.h"
#include "app/kit/widgets/value_controls.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/util/level_text.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/key_codes.h"

namespace {

using Json = nlohmann::json;
using test_app::click_entry;
using test_app::down;
using test_app::mods;
using test_app::move;
using test_app::up;

TEST(MixLayout, SectionsFollowThePriorityOrder) {
  model::Project p = model::Project::new_("x", 48000);
  p.tracks.resize(1);
  p.tracks[0].kind = model::TrackKind::instrument;
  const app::mixer::MixLayout tight = app::mixer::section_budget(p, 300, {});
  EXPECT_TRUE(tight.instrument_row);
  EXPECT_EQ(tight.insert_slots, 0u);
  EXPECT_EQ(tight.send_rows, 1u);
  EXPECT_FALSE(tight.routing_row);
  // A chain of 12 still offers at most 10 slots; no inserts at all still gets 2.
  p.tracks[0].chain.resize(12);
  EXPECT_EQ(app::mixer::section_budget(p, 2000, {}).insert_slots, 10u);
  p.tracks[0].chain.clear();
  EXPECT_EQ(app::mixer::section_budget(p, 2000, {}).insert_slots, 2u);
  EXPECT_EQ(app::mixer::section_budget(p, 2000, {false, false, true, true}).insert_slots, 0u);
}

TEST(MixLayout, StripWidthsFillTheAreaWithWholeStrips) {
  struct Case {
    float w0;  // panel width after the rail
    std::size_t tracks;
    bool narrow;
    bool pinned;
    float width;
  } cases[] = {
      {231, 0, false, false, 204},
      {232, 0, false, true, 119},
      {1000 + 113 + 69, 10, false, true, 100},
      {700 + 113 + 69, 10, false, true, 87.5f},
      {400 + 77 + 57, 5, true, true, 58},
      {400 + 77 + 57, 20, true, true, 400.0f / 6},
  };
  for (const Case& c : cases) {
    const app::mixer::MixWidths w = app::mixer::strip_widths(0, c.w0 + 27, c.tracks, c.narrow);
    EXPECT_EQ(w.master_pinned, c.pinned) << c.w0;
    if (c.tracks > 0) {
      EXPECT_NEAR(w.strip_width, c.width, 1e-3) << c.w0 << " " << c.tracks;
    }
  }
}

TEST(MixLayout, TextsAndScales) {
  EXPECT_EQ(app::mixer::gain_text(-60), "-inf");
  EXPECT_EQ(app::mixer::gain_text(0.04), "0.0");
  EXPECT_EQ(app::mixer::gain_text(3), "+3.0");
  EXPECT_EQ(app::mixer::gain_text(-6.5), "-6.5");
  EXPECT_EQ(app::mixer::pan_text(-0.004), "C");
  EXPECT_EQ(app::mixer::pan_text(-0.35), "L35");
  EXPECT_EQ(app::mixer::pan_text(1), "R100");
  EXPECT_NEAR(app::mixer::meter_fraction(0), 0.8585621, 1e-6);
  EXPECT_NEAR(app::mixer::meter_fraction(-40), 0.14803953, 1e-6);
  for (double db : {-60.0, -12.0, 0.0, 5.5, 12.0})
    EXPECT_NEAR(app::mixer::fader_db(app::mixer::fader_position(db, 12), 12), db, 1e-4);
}

TEST(StripControls, KnobLaws) {
  namespace w = app::widgets;
  constexpr double pi = 3.14159265358979323846;
  const w::KnobSpec pan{-1, 1, 0, panels::theme::k_accent, 26, false, true};
  EXPECT_FALSE(w::knob_arc(pan, 0));  // start and value angles coincide
  const auto right = w::knob_arc(pan, 1);
  ASSERT_TRUE(right);
  EXPECT_NEAR(right->from, 1.5 * pi, 1e-9);
  EXPECT_NEAR(right->to, 2.25 * pi, 1e-9);
  EXPECT_EQ(right->segments, static_cast<int>(std::ceil(0.75 * pi / 0.12)));
  const auto left = w::knob_arc(pan, -1);
  ASSERT_TRUE(left);
  EXPECT_NEAR(left->from, 0.75 * pi, 1e-9);
  // Not centred: from the minimum; a logarithmic knob with minimum 0 is linear.
  const w::KnobSpec lin0{0, 10, 0, panels::theme::k_accent, 26, true, false};
  EXPECT_DOUBLE_EQ(w::knob_position(lin0, 2.5), 0.25);
  const w::KnobSpec freq{20, 20000, 1000, panels::theme::k_accent, 26, true, false};
  EXPECT_NEAR(w::knob_position(freq, 632.455532), 0.5, 1e-6);
  EXPECT_NEAR(w::knob_value(freq, 0.5), 632.455532, 1e-4);
  // 160 points up cross the whole range, 900 with Shift; values clamp.
  struct Drag {
    double press, dy;
    bool fine;
    double want;
  };
  for (const Drag& d : {Drag{-1, -160, false, 1}, Drag{-1, -80, false, 0}, Drag{-1, -900, true, 1},
                        Drag{-1, -450, true, 0}, Drag{0, 400, false, -1}, Drag{0.5, 0, false, 0.5}})
    EXPECT_NEAR(w::knob_drag(pan, d.press, d.dy, d.fine), d.want, 1e-9) << d.press << " " << d.dy;
  EXPECT_NEAR(w::knob_angle(0.5), 1.5 * pi, 1e-12);
}

TEST(StripControls, FaderAndMeterLaws) {
  namespace w = app::widgets;
  EXPECT_NEAR(w::fader_pos(0, 6), std::pow(60.0 / 66, 1.8), 1e-12);
  EXPECT_NEAR(w::fader_pos(0, 6), 0.842, 1e-3);
  EXPECT_DOUBLE_EQ(w::fader_pos(-90, 6), 0);
  EXPECT_DOUBLE_EQ(w::fader_pos(20, 6), 1);
  // Dragging: one to one over the travel, a sixth with Shift, never below −60, 0.1 dB steps.
  EXPECT_DOUBLE_EQ(w::fader_drag(0, 1000, 200, false, 6), -60);
  EXPECT_DOUBLE_EQ(w::fader_drag(-60, -200, 200, false, 6), 6);
  EXPECT_DOUBLE_EQ(w::fader_drag(-60, -1200, 200, true, 6), 6);
  EXPECT_DOUBLE_EQ(w::fader_drag(-60, -200, 200, true, 6), w::fader_drag(-60, -200.0 / 6, 200, false, 6));
  const double d = w::fader_drag(0, 7, 200, false, 6);
  EXPECT_NEAR(d * 10, std::round(d * 10), 1e-9);
  EXPECT_LT(d, 0);
  // The scale: +6 top shows no +12 mark; −60 has a tick at the bottom and no label.
  const std::vector<w::FaderMark> marks = w::fader_scale({0, 0, 46, 222}, 6);
  std::vector<double> dbs;
  for (const auto& m : marks) dbs.push_back(m.db);
  EXPECT_EQ(dbs, (std::vector<double>{0, 6, -6, -12, -24, -40, -60}));
  EXPECT_FLOAT_EQ(marks.back().y, 211);
  EXPECT_EQ(marks.back().label, "");
  EXPECT_EQ(marks[0].label, "0");
  EXPECT_TRUE(marks[0].zero);
  for (const auto& m : marks)  // unsigned labels: 6 both above and below 0 dB
    if (!m.label.empty()) EXPECT_EQ(m.label, fmt::format("{}", std::abs(m.db))) << m.db;
  for (const auto& m : marks)
    if (!m.label.empty() && !m.zero) {
      EXPECT_GE(std::abs(m.y - marks[0].y), 10) << m.db;
    }
  for (const auto& m : w::fader_scale({0, 0, 30, 222}, 12)) EXPECT_EQ(m.label, "") << m.db;  // too narrow
  EXPECT_EQ(w::fader_scale({0, 0, 46, 222}, 12)[1].db, 12);

  // The meter: −70 dB all dim; 0 dB lights low and middle, high up to 0 dB.
  const panels::Rect bar{0, 0, 6, 132};
  const auto dim = w::meter_bands(bar, -70);
  ASSERT_EQ(dim.size(), 3u);
  EXPECT_EQ(dim[0].colour, panels::theme::rgb(0x11, 0x1c, 0x17));
  EXPECT_EQ(dim[2].colour, panels::theme::rgb(0x1f, 0x12, 0x12));
  const auto lit = w::meter_bands(bar, 0);
  ASSERT_EQ(lit.size(), 4u);
  EXPECT_EQ(lit[0].colour, panels::theme::rgb(0x4c, 0xb8, 0x7c));
  EXPECT_EQ(lit[1].colour, panels::theme::rgb(0xd8, 0xc2, 0x4a));
  EXPECT_EQ(lit[2].colour, panels::theme::rgb(0xe0, 0x55, 0x45));
  EXPECT_NEAR(lit[2].top, 132 - 132 * std::pow(60.0 / 66, 1.6), 1e-3);
  EXPECT_EQ(lit[3].colour, panels::theme::rgb(0x1f, 0x12, 0x12));
  EXPECT_FALSE(w::meter_peak(bar, -59));
  EXPECT_EQ(w::meter_peak(bar, -1)->colour, panels::theme::rgb(0xeb, 0x91, 0x86));
  EXPECT_EQ(w::meter_peak(bar, -6)->colour, panels::theme::rgb(0xe6, 0xd7, 0x89));
  EXPECT_EQ(w::meter_peak(bar, -30)->colour, panels::theme::rgb(0x8b, 0xd1, 0xaa));
  EXPECT_FLOAT_EQ(w::meter_peak(bar, 12)->y, 0);
}

// The fader and the knob driven through the raw-input hook: live values during a drag, the
// released value as the commit, one gesture for the whole drag, a double-click back to default.
TEST(StripControls, DragsAndDoubleClicksThroughThePointer) {
  namespace w = app::widgets;
  test_app::HeadlessUi ui(400, 400);
  std::vector<w::DragOutcome> fader, knob;
  const w::KnobSpec pan{-1, 1, 0, panels::theme::k_accent, 26, false, true};
  auto frame = [&](app::shell::RawInput in) {
    ui.frame(
        in,
        [&](const app::views::Area&) {
          fader.push_back(w::strip_fader("f", {100, 100, 146, 322}, 0, 6));  // travel 111 … 311
          knob.push_back(w::strip_knob("k", {20, 20}, pan, 0.5).outcome);
        },
        0.05);
  };
  frame({{move(300, 300)}});
  const float cap = static_cast<float>(311 - 200 * w::fader_pos(0, 6));
  frame({{move(135, cap), down(135, cap)}});
  frame({{move(135, cap + 25)}});
  frame({{move(135, cap + 50)}});
  frame({{up(135, cap + 50)}});
  std::vector<double> live;
  std::optional<double> commit;
  std::uint64_t gesture = 0;
  for (const w::DragOutcome& o : fader) {
    if (o.live) live.push_back(*o.live);
    if (o.commit) commit = o.commit;
    if (o.live || o.commit) {
      if (gesture == 0) gesture = o.gesture;
      EXPECT_EQ(o.gesture, gesture);
    }
  }
  ASSERT_EQ(live.size(), 2u);
  EXPECT_NEAR(live[0], w::fader_drag(0, 25, 200, false, 6), 1e-9);
  EXPECT_NEAR(live[1], w::fader_drag(0, 50, 200, false, 6), 1e-9);
  ASSERT_TRUE(commit);
  EXPECT_NEAR(*commit, w::fader_drag(0, 50, 200, false, 6), 1e-9);
  EXPECT_NE(gesture, 0u);
  // Released, the fader keeps showing its value while the snapshot still says 0 dB.
  frame({{move(300, 300)}});
  EXPECT_DOUBLE_EQ(fader.back().shown, *commit);

  knob.clear();
  for (int i = 0; i < 2; ++i) {
    frame({{move(33, 33), down(33, 33)}});
    frame({{up(33, 33)}});
  }
  std::vector<double> commits;
  for (const w::DragOutcome& o : knob)
    if (o.commit) commits.push_back(*o.commit);
  EXPECT_EQ(commits, (std::vector<double>{0.0}));
}

// Typed values: what a user types into a fader's or knob's field, read back.
TEST(StripControls, TypedValuesReadBack) {
  struct Case {
    const char* text;
    std::optional<double> gain, pan;
  };
  const Case cases[] = {
      {"-6", -6.0, -0.06},
      {"\u22126 dB", -6.0, std::nullopt},
      {" +1.5 ", 1.5, 1.5 / 100},
      {"-inf", -60.0, std::nullopt},
      {"inf", -60.0, std::nullopt},
      {"\u2212inf dB", -60.0, std::nullopt},
      {"-3DB", -3.0, std::nullopt},
      {"loud", std::nullopt, std::nullopt},
      {"6 dBs", std::nullopt, std::nullopt},
      {"L30", std::nullopt, -0.3},
      {"r 100", std::nullopt, 1.0},
      {"C", std::nullopt, 0.0},
      {"-250", -250.0, -1.0},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(util::read_gain_text(c.text), c.gain) << c.text;
    EXPECT_EQ(util::read_pan_text(c.text), c.pan) << c.text;
  }
  namespace u = app::inspector::units;
  EXPECT_EQ(u::read_typed(u::k_hz, "2.5 kHz"), 2500.0);
  EXPECT_EQ(u::read_typed(u::k_hz, "2k"), 2000.0);
  EXPECT_EQ(u::read_typed(u::k_percent, "35 %"), 0.35);
  EXPECT_EQ(u::read_typed(u::k_ms, "0.12 s"), 120.0);
  EXPECT_EQ(u::read_typed(u::k_ratio, "4:1"), 4.0);
  EXPECT_EQ(u::read_typed(u::k_db, "3 Hz"), std::nullopt);
}

// Ctrl+click opens a field over the fader or knob; Return sets the typed value as one commit
// of its own gesture, Escape closes it unchanged and a text that is no value keeps it open.
TEST(StripControls, CtrlClickTypesAValue) {
  namespace w = app::widgets;
  test_app::HeadlessUi ui(400, 400);
  // The window's keys as the shell's toolkit backend maps them.
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = app::shell::key_codes::k_enter;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = app::shell::key_codes::k_escape;
  std::vector<w::DragOutcome> fader, knob;
  const char* typing = nullptr;
  w::KnobSpec pan{-1, 1, 0, panels::theme::k_accent, 26, false, true};
  pan.pan = true;
  auto frame = [&](app::shell::RawInput in) {
    ui.frame(
        in,
        [&](const app::views::Area&) {
          if (typing != nullptr) ImGui::GetIO().AddInputCharactersUTF8(std::exchange(typing, nullptr));
          fader.push_back(w::strip_fader("f", {100, 100, 146, 322}, 0, 6));
          knob.push_back(w::strip_knob("k", {20, 20}, pan, 0.5).outcome);
        },
        0.05);
  };
  const auto key = [&](int code) {
    frame({{{app::shell::RawEvent::Kind::key_down, 0, 0, code, 0}}});
    frame({{{app::shell::RawEvent::Kind::key_up, 0, 0, code, 0}}});
  };
  const auto ctrl_click = [&](float x, float y) {
    frame({{mods(app::shell::k_mod_command), move(x, y), down(x, y)}});
    frame({{up(x, y)}});
    frame({{mods(0)}});
    frame({});
  };
  const auto commits = [](const std::vector<w::DragOutcome>& list) {
    std::vector<double> out;
    for (const w::DragOutcome& o : list)
      if (o.commit) out.push_back(*o.commit);
    return out;
  };
  frame({{move(300, 300)}});
  ctrl_click(123, 200);
  typing = "-6.5";
  frame({});
  key(app::shell::key_codes::k_enter);
  EXPECT_EQ(commits(fader), (std::vector<double>{-6.5}));
  for (const w::DragOutcome& o : fader)
    if (o.commit) {
      EXPECT_NE(o.gesture, 0u) << "a gesture of its own";
    }
  // Escape: nothing.
  fader.clear();
  ctrl_click(123, 200);
  typing = "-20";
  frame({});
  key(app::shell::key_codes::k_escape);
  key(app::shell::key_codes::k_enter);
  EXPECT_TRUE(commits(fader).empty());
  // The pan knob reads a position; a text that is none sends nothing until it is mended.
  ctrl_click(33, 33);
  typing = "wide";
  frame({});
  key(app::shell::key_codes::k_enter);
  EXPECT_TRUE(commits(knob).empty());
  key(app::shell::key_codes::k_escape);
  ctrl_click(33, 33);
  typing = "L25";
  frame({});
  key(app::shell::key_codes::k_enter);
  EXPECT_EQ(commits(knob), (std::vector<double>{-0.25}));
}

// The kit's horizontal faders (the reference panel's match amount, sends, the kit bus) take
// a typed value the same way: Ctrl+click, the value with or without its unit, Return; one edit
// with a gesture of its own. Escape, or a text that is no value, sends nothing.
TEST(StripControls, HorizontalFadersTakeATypedValue) {
  namespace w = app::widgets;
  test_app::HeadlessUi ui(400, 400);
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = app::shell::key_codes::k_enter;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = app::shell::key_codes::k_escape;
  std::vector<w::FaderEdit> percent, gain, unit;
  const char* typing = nullptr;
  auto frame = [&](app::shell::RawInput in) {
    ui.frame(
        in,
        [&](const app::views::Area&) {
          if (typing != nullptr) ImGui::GetIO().AddInputCharactersUTF8(std::exchange(typing, nullptr));
          percent.push_back(w::percent_fader({20, 20, 220, 34}, "amount", panels::theme::k_accent, 100, 100));
          gain.push_back(w::gain_fader({20, 80, 220, 94}, "send", panels::theme::k_accent, -12, 0));
          unit.push_back(w::unit_slider({20, 140, 220, 154}, "mix", panels::theme::k_accent, 0.5, 0.5));
        },
        0.05);
  };
  const auto key = [&](int code) {
    frame({{{app::shell::RawEvent::Kind::key_down, 0, 0, code, 0}}});
    frame({{{app::shell::RawEvent::Kind::key_up, 0, 0, code, 0}}});
  };
  const auto type_into = [&](float y, const char* text, int end) {
    percent.clear(), gain.clear(), unit.clear();
    frame({{mods(app::shell::k_mod_command), move(120, y), down(120, y)}});
    frame({{up(120, y)}});
    frame({{mods(0)}});
    frame({});
    typing = text;
    frame({});
    key(end);
    frame({{move(300, 300)}});
  };
  const auto commits = [](const std::vector<w::FaderEdit>& list) {
    std::vector<double> out;
    for (const w::FaderEdit& e : list)
      if (e.commit) {
        out.push_back(e.value);
        EXPECT_NE(e.gesture, 0u) << "a gesture of its own";
      }
    return out;
  };
  frame({{move(300, 300)}});
  struct Case {
    float y;
    const char* text;
    int end;
    const std::vector<w::FaderEdit>* edits;
    std::vector<double> sent;
  };
  const int enter = app::shell::key_codes::k_enter, escape = app::shell::key_codes::k_escape;
  for (const Case& c : {Case{27, "35 %", enter, &percent, {35}}, Case{27, "37", enter, &percent, {37}},
                        Case{27, "250", enter, &percent, {100}}, Case{27, "50", escape, &percent, {}},
                        Case{87, "-6.5 dB", enter, &gain, {-6.5}}, Case{87, "loud", enter, &gain, {}},
                        Case{147, "0.25", enter, &unit, {0.25}}}) {
    type_into(c.y, c.text, c.end);
    EXPECT_EQ(commits(*c.edits), c.sent) << c.text;
    key(escape);  // a field left open by a text that is no value
  }
}

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    a_.app->shared_views.mixer.mix_inserts = a_.app->shared_views.mixer.mix_sends =
        a_.app->shared_views.mixer.mix_io = true;
    audio_ = a_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
    a_.setup("fx_add", {{"target", audio_}, {"type", "eq"}});
    a_.setup("fx_add", {{"target", audio_}, {"type", "compressor"}});
    frame({{move(5, 5)}}, 0.5);
  }
  // The mixer in the lower 400 pt of a 1600 × 900 window; with `keys_` the window's shortcuts
  // run first, as in the program's frame, and `typing_` reaches the toolkit as typed characters.
  void frame(app::shell::RawInput in, double dt = 1.0 / 60) {
    ui_.frame(
        in,
        [this](const app::views::Area&) {
          if (keys_) app::app::keyboard_step(*a_.app);
          if (typing_ != nullptr) ImGui::GetIO().AddInputCharactersUTF8(std::exchange(typing_, nullptr));
          if (!shown_) return;
          app::views::child_area("mix", {0, 500, 1600, 900}, [this](const app::views::Area& m) {
            app::mixer::mixer_panel(app::app::AppViewIo(*a_.app).io(), test_app::mixer_view(*a_.app).record(),
                                    m);
          });
        },
        dt);
  }
  void drag(float fx, float fy, float tx, float ty) {
    frame({{move(fx, fy), down(fx, fy)}});
    frame({{move(fx, (fy + ty) / 2)}});
    frame({{move(tx, ty)}});
    frame({{up(tx, ty)}});
    frame({{move(5, 5)}}, 0.5);
  }

  test_app::HeadlessUi ui_{1600, 900};
  test_app::RecordedApp a_;
  std::string audio_;
  bool keys_ = false;
  bool shown_ = true;  // false: the frame draws no mixer, as when the lower panel is folded
  const char* typing_ = nullptr;
};

TEST_F(Mixer, MuteButtonAndInsertReorderSendCommands) {
  // Strip 0 spans x 27 … 145 (118 wide); its buttons sit 44 … 24 pt above the strips' bottom.
  frame({{move(45, 900 - 2 - 34), down(45, 900 - 2 - 34)}});
  frame({{up(45, 900 - 2 - 34)}});
  frame({{move(5, 5)}}, 0.5);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", audio_}, {"mute", true}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_TRUE(a_.app->project->tracks[0].mute);

  // The first insert (slot 0 at y 539) dragged onto the second (slot 1 at y 558).
  const std::string first = a_.app->project->tracks[0].chain[0].id;
  drag(90, 547, 90, 566);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_move");
  EXPECT_EQ(sent[0].args, (Json{{"target", audio_}, {"plugin", first}, {"index", 1}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_EQ(a_.app->project->tracks[0].chain[1].id, first);
  // A release after a few points of travel is no drop.
  drag(90, 547, 90, 550);
  EXPECT_TRUE(a_.sent().empty());
}

// An insert drag the mixer stopped drawing (folded mid-drag) ends where it was: released while
// hidden, it does not land on the slot under the pointer when the mixer shows again.
TEST_F(Mixer, AnInsertDragEndsUnlandedWhenTheMixerStopsDrawingIt) {
  frame({{move(90, 547), down(90, 547)}});
  frame({{move(90, 556)}});
  ASSERT_TRUE(test_app::mixer_view(*a_.app).record().insert_drag);
  shown_ = false;
  frame({{move(90, 566)}});
  frame({{up(90, 566)}});
  shown_ = true;
  frame({{move(90, 566)}});
  frame({{move(5, 5)}}, 0.5);
  EXPECT_TRUE(a_.sent().empty());
  EXPECT_FALSE(test_app::mixer_view(*a_.app).record().insert_drag);
  // A drag the mixer keeps drawing still lands.
  drag(90, 547, 90, 566);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_move");
}

TEST_F(Mixer, AClickOnAnInsertShowsItInTheInspector) {
  a_.app->panels.inspector_open = false;
  // The second insert (slot 1 at y 558), on its name.
  frame({{move(90, 566), down(90, 566)}});
  frame({{up(90, 566)}});
  frame({{move(5, 5)}}, 0.5);
  EXPECT_TRUE(a_.app->panels.inspector_open);
  ASSERT_TRUE(a_.app->selection.selected_device);
  EXPECT_EQ(a_.app->selection.selected_device->track, audio_);
  EXPECT_EQ(a_.app->selection.selected_device->device, a_.app->project->tracks[0].chain[1].id);
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(Mixer, TheAddSlotOpensTheEffectPickerAndADoubleClickTheDevicesWindow) {
  // The add slot follows the two inserts (y 577 … 594).
  frame({{move(90, 585), down(90, 585)}});
  frame({{up(90, 585)}});
  frame({{move(5, 5)}}, 0.5);
  ASSERT_TRUE(app::picker::state(*a_.app).target);
  EXPECT_EQ(app::picker::state(*a_.app).target->target, audio_);
  EXPECT_TRUE(app::picker::state(*a_.app).target->effect);
  EXPECT_FALSE(app::picker::state(*a_.app).target->replace);
  EXPECT_EQ(a_.app->selection.selected_track, audio_);
  // A double click on the first insert (built in) floats its panel and selects it, with the
  // inspector open to show it.
  a_.app->panels.inspector_open = false;
  frame({{move(90, 547), down(90, 547)}});
  frame({{up(90, 547)}});
  frame({{down(90, 547)}});
  frame({{up(90, 547)}});
  frame({{move(5, 5)}}, 0.5);
  EXPECT_TRUE(a_.app->shared_views.inspector.float_panel);
  EXPECT_TRUE(a_.app->panels.inspector_open);
  ASSERT_TRUE(a_.app->selection.selected_device);
  EXPECT_EQ(a_.app->selection.selected_device->device, a_.app->project->tracks[0].chain[0].id);
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(Mixer, CopiedInsertsPasteOntoOneChannelOrOntoEveryChannel) {
  app::app::App& app = *a_.app;
  namespace cu = app::clone_ui;
  app::app::AppSink sink(app);
  app::app::AppRequestSink requests(app);
  cu::paste_insert(requests, sink, {audio_}, std::nullopt);
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->text, "Nothing copied yet: right-click an insert and choose Copy Insert.");
  EXPECT_TRUE(app.reply_fns.empty());

  const std::string keys = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
  const std::string bus = a_.setup("track_add", {{"kind", "bus"}, {"name", "Verb"}})["id"];
  const model::Plugin eq = app.project->tracks[0].chain[0];
  app::mixer::copy_insert(app.shared_views.mixer, sink, *app.project, audio_, eq);
  EXPECT_EQ(app.status->text, eq.name + " copied. Right-click an insert slot on any channel to paste it.");
  ASSERT_TRUE(requests.copied_insert());
  EXPECT_EQ(requests.copied_insert()->target_name, "Vox");

  cu::paste_insert(requests, sink, {keys}, std::nullopt);
  ASSERT_TRUE(a_.settle([&] { return app.status->text.find(" copied to ") != std::string::npos; }));
  EXPECT_EQ(app.status->text.rfind(eq.name + " copied to Keys with its settings. Ctrl+Z takes it back.", 0),
            0u)
      << app.status->text;
  ASSERT_TRUE(a_.settle([&] { return app.project->track(keys)->chain.size() == 1; }));
  ASSERT_TRUE(app.selection.selected_device);
  EXPECT_EQ(app.selection.selected_device->track, keys);  // one channel: the new device is selected

  // Every channel but the source, in one command: no selection change.
  const std::vector<std::string> everywhere =
      app::mixer::paste_everywhere_targets(*app.project, *requests.copied_insert());
  EXPECT_EQ(everywhere, (std::vector<std::string>{keys, bus}));
  app.selection.selected_device.reset();
  cu::paste_insert(requests, sink, everywhere, std::size_t{0});
  ASSERT_TRUE(a_.settle([&] { return app.status->text.find("copied to 2 channels") != std::string::npos; }));
  EXPECT_FALSE(app.selection.selected_device);
  ASSERT_TRUE(a_.settle([&] { return app.project->track(keys)->chain.size() == 2; }));
  EXPECT_EQ(app.project->track(bus)->chain.size(), 1u);

  // The source removed since the copy: the message keeps the copied names.
  cu::on_insert_pasted(sink, requests, *requests.copied_insert(), 1,
                       util::fail("no plugin 'x' on that track"));
  EXPECT_EQ(app.status->text, "The copied " + eq.name + " is no longer on Vox.");
  EXPECT_TRUE(app.status->error);
}

// A strip drag names a copy's destination only; a header drag says where the device moves or
// is copied to, and a track the snapshot no longer holds has no name there (never "Master").
TEST(InsertClipboard, DragLabelsSayWhereTheDeviceGoes) {
  model::Project project;
  project.tracks.push_back(model::Track{});
  project.tracks.back().id = "t2";
  project.tracks.back().name = "Bass";
  app::mixer::InsertDrag drag;
  drag.source = "t1";
  drag.device.name = "EQ";
  using Kind = app::mixer::Target::Kind;
  {
    const struct {
      Kind kind;
      const char* strip;
      bool alt;
      const char* label;
    } cases[] = {{Kind::slot, "t2", false, "EQ"},
                 {Kind::none, "", true, "Copy EQ"},
                 {Kind::slot, "t1", true, "Copy EQ"},
                 {Kind::slot, "t2", true, "Copy EQ to Bass"},
                 {Kind::slot, "master", true, "Copy EQ to Master"}};
    for (const auto& c : cases) {
      app::mixer::Target target;
      target.kind = c.kind;
      target.strip = c.strip;
      EXPECT_EQ(app::mixer::strip_drag_label(project, drag, target, c.alt), c.label) << c.strip << c.alt;
    }
  }
  {
    const struct {
      Kind kind;
      const char* track;
      bool alt;
      const char* label;
    } cases[] = {{Kind::none, "", false, "EQ"},
                 {Kind::slot, "t1", false, "EQ"},
                 {Kind::slot, "t2", false, "Move EQ to Bass"},
                 {Kind::strip, "t2", false, "Move EQ to Bass"},
                 {Kind::none, "", true, "Copy EQ"},
                 {Kind::slot, "t1", true, "Copy EQ"},
                 {Kind::strip, "t2", true, "Copy EQ to Bass"},
                 // A track the snapshot no longer holds has no name (never "Master").
                 {Kind::slot, "gone", false, "Move EQ to "},
                 {Kind::slot, "gone", true, "Copy EQ to "}};
    for (const auto& c : cases) {
      app::mixer::Target target;
      target.kind = c.kind;
      target.strip = c.track;
      EXPECT_EQ(app::mixer::header_drag_label(project, drag, target, c.alt), c.label) << c.track << c.alt;
    }
  }
}

TEST(InsertClipboard, ReportsAndDropReplies) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  namespace cu = app::clone_ui;
  app::app::AppSink sink(app);
  app::app::AppRequestSink requests(app);
  cu::report_copies(sink, requests, Json::object(), 1);
  EXPECT_EQ(app.status->text, "Insert copied to 0 channels with its settings. Ctrl+Z takes it back.");
  cu::report_copies(
      sink, requests,
      Json{{"copies",
            Json::array({{{"target", "t2"}, {"id", "d9"}, {"name", "EQ"}, {"target_name", "Bass"}}})},
           {"notes", Json::array({"latency added", 3, "sidechain kept"})}},
      1);
  EXPECT_EQ(app.status->text,
            "EQ copied to Bass with its settings. Ctrl+Z takes it back. (latency added; sidechain kept)");
  EXPECT_EQ(app.selection.selected_device, (app::app::DeviceRef{"t2", "d9"}));
  // A move selects the device at its new place and says nothing; a copy reports itself.
  app.status.reset();
  cu::on_insert_dropped(sink, requests, true,
                        Json{{"copies", Json::array({{{"target", "t3"}, {"id", "d4"}}})}});
  EXPECT_EQ(app.selection.selected_device, (app::app::DeviceRef{"t3", "d4"}));
  EXPECT_EQ(app.selection.selected_track, "t3");
  EXPECT_FALSE(app.status);
  cu::on_insert_dropped(sink, requests, false,
                        Json{{"copies", Json::array({{{"target", "t4"}, {"id", "d5"}, {"name", "Comp"}}})}});
  EXPECT_EQ(app.status->text.rfind("Comp copied to ", 0), 0u);
  EXPECT_EQ(app.selection.selected_device, (app::app::DeviceRef{"t4", "d5"}));
  cu::on_insert_dropped(sink, requests, true, util::fail("no such track"));
  EXPECT_EQ(app.status->text, "no such track");
  EXPECT_TRUE(app.status->error);
}

TEST_F(Mixer, TheClickStripSwitchesTheMetronome) {
  // The click strip sits left of the master: x 1419 … 1487; its chip 44 … 24 pt above the bottom.
  frame({{move(1450, 866), down(1450, 866)}});
  frame({{up(1450, 866)}});
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"metronome", !a_.app->project->metronome}}));
  ASSERT_TRUE(a_.apply(sent));
}

TEST_F(Mixer, SendLevelsDragInHalfDecibelsAsOneGesture) {
  const std::string bus = a_.setup("track_add", {{"kind", "bus"}, {"name", "Verb"}})["id"];
  a_.setup("track_set", {{"track", audio_}, {"sends", {{{"bus", bus}, {"level_db", 0.0}}}}});
  frame({{move(5, 5)}}, 0.5);
  // The first send row of strip 0 lies at y 615 … 632; 20 pt up is +5 dB.
  drag(80, 623, 80, 603);
  const auto sent = a_.sent();
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent.back().args["sends"], (Json{{{"bus", bus}, {"level_db", 5.0}}}));
  for (const auto& c : sent) EXPECT_EQ(c.args["gesture"], sent.front().args["gesture"]);
  ASSERT_TRUE(a_.apply({sent.back()}));
  EXPECT_DOUBLE_EQ(a_.app->project->tracks[0].sends[0].level_db, 5.0);

  // The level counts from the press: edits that land while the drag goes on (and frames with
  // the pointer held still) do not add the same travel again. 8 pt up from 5 dB is 7 dB.
  frame({{move(80, 623), down(80, 623)}}, 0.5);
  frame({{move(80, 615)}}, 0.05);
  ASSERT_TRUE(a_.apply(a_.sent()));
  for (int i = 0; i < 3; ++i) {
    frame({{move(80, 615)}}, 0.05);
    ASSERT_TRUE(a_.apply(a_.sent()));
  }
  frame({{up(80, 615)}}, 0.05);
  ASSERT_TRUE(a_.apply(a_.sent()));
  EXPECT_DOUBLE_EQ(a_.app->project->tracks[0].sends[0].level_db, 7.0);
  a_.setup("track_set", {{"track", audio_}, {"sends", {{{"bus", bus}, {"level_db", 5.0}}}}});

  // A Ctrl+click (a little travel in it) moves nothing and opens the level's field; the level
  // typed is sent once, and a plain click after it leaves that level as it is.
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = app::shell::key_codes::k_enter;
  frame({{mods(app::shell::k_mod_command), move(80, 623), down(80, 623)}});
  frame({{move(80, 619)}});
  frame({{up(80, 619)}});
  frame({{mods(0)}});
  EXPECT_TRUE(a_.sent().empty());
  typing_ = "-6.3 dB";
  frame({});
  frame({{{app::shell::RawEvent::Kind::key_down, 0, 0, app::shell::key_codes::k_enter, 0}}});
  frame({{{app::shell::RawEvent::Kind::key_up, 0, 0, app::shell::key_codes::k_enter, 0}}});
  const auto typed = a_.sent();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].args["sends"], (Json{{{"bus", bus}, {"level_db", -6.3}}}));
  EXPECT_NE(typed[0].args["gesture"], sent.front().args["gesture"]);
  ASSERT_TRUE(a_.apply(typed));
  frame({{move(80, 623), down(80, 623)}}, 0.5);
  frame({{up(80, 623)}});
  EXPECT_TRUE(a_.sent().empty());
}

// With the send's lane reading, the row shows the lane's level, and a drag moves on from that
// level, not from the send's stored one: 20 pt up from the lane's -12 dB is -7 dB.
TEST_F(Mixer, SendDragStartsFromTheLevelItShows) {
  const std::string bus = a_.setup("track_add", {{"kind", "bus"}, {"name", "Verb"}})["id"];
  a_.setup("track_set", {{"track", audio_}, {"sends", {{{"bus", bus}, {"level_db", 0.0}}}}});
  ASSERT_FALSE(a_.setup("automation_set", {{"target", audio_},
                                           {"param", "send:" + bus},
                                           {"mode", "all"},
                                           {"points", Json::array({{{"time", 0.0}, {"value", -12.0}},
                                                                   {{"time", 10.0}, {"value", -12.0}}})}})
                   .contains("error"));
  a_.app->transport.position = 2.0;
  frame({{move(5, 5)}}, 0.5);
  drag(80, 623, 80, 603);
  const auto sent = a_.sent();
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent.back().args["sends"], (Json{{{"bus", bus}, {"level_db", -7.0}}}));
}

// While the fader or the pan knob is dragged, its readout follows the dragged value also in
// frames that send nothing: measured as the glyphs painted in the readout, which must match
// those of the same value once it is the project's.
TEST_F(Mixer, ReadoutsFollowTheDragBetweenSends) {
  struct Case {
    const char* what;
    float x, y, dy;                  // the press and the pointer's travel down
    std::uint32_t colour;            // the readout's text
    float left, top, right, bottom;  // the readout
  };
  // Strip 0: its fader from y 693 and its gain readout y 876 … 892; its pan knob y 662 … 688
  // with its text from x 86.
  for (const Case& c : {Case{"fader", 71, 780, 40, 0xd9dce1, 30, 876, 142, 892},
                        Case{"pan knob", 69, 675, -40, 0x9aa0a9, 86, 664, 142, 686}}) {
    SCOPED_TRACE(c.what);
    frame({{move(5, 5)}}, 0.5);
    const std::size_t before = test_app::painted(c.colour, c.left, c.top, c.right, c.bottom);
    frame({{move(c.x, c.y), down(c.x, c.y)}});
    frame({{move(c.x, c.y + c.dy)}});  // sooner than the next send
    const std::size_t dragging = test_app::painted(c.colour, c.left, c.top, c.right, c.bottom);
    frame({{up(c.x, c.y + c.dy)}});
    ASSERT_TRUE(a_.apply(a_.sent()));
    frame({{move(5, 5)}}, 0.5);
    frame({{move(5, 5)}}, 0.5);
    EXPECT_NE(before, test_app::painted(c.colour, c.left, c.top, c.right, c.bottom)) << "the value moved";
    EXPECT_EQ(dragging, test_app::painted(c.colour, c.left, c.top, c.right, c.bottom));
  }
}

// The texts of a menu's rows, with "(off)" after disabled ones and "|" for separators.
std::vector<std::string> menu_rows(const app::menu::Menu& m) {
  std::vector<std::string> out;
  for (const auto& e : m) {
    if (e.kind == app::menu::MenuEntry::Kind::separator)
      out.push_back("|");
    else
      out.push_back(e.text + (e.enabled ? "" : " (off)"));
  }
  return out;
}
Json entry_args(const app::menu::MenuEntry* e) { return e ? Json::parse(e->action.args) : Json(); }

model::Project three_tracks() {
  model::Project p = model::Project::new_("x", 48000);
  p.tracks.resize(3);
  p.tracks[0].id = "a";
  p.tracks[0].name = "Vox";
  p.tracks[1].id = "b1";
  p.tracks[1].name = "Verb";
  p.tracks[1].kind = model::TrackKind::bus;
  p.tracks[2].id = "b2";
  p.tracks[2].name = "Delay";
  p.tracks[2].kind = model::TrackKind::bus;
  return p;
}

TEST(MixerMenus, OutputsSendsAndDuplicate) {
  namespace mx = app::mixer;
  model::Project p = three_tracks();
  p.tracks[0].sends = {{"b1", -6.0}};
  const app::menu::Menu out = mx::output_menu(p, p.tracks[0]);
  EXPECT_EQ(menu_rows(out), (std::vector<std::string>{"Master", "Verb", "Delay", "|", "Monitor only",
                                                      "Outputs 3-4", "Outputs 5-6", "Outputs 7-8"}));
  EXPECT_EQ(out[4].detail, "Heard, not in the mix");
  EXPECT_EQ(out[5].detail, "Headphones, not in the mix");
  EXPECT_EQ(entry_args(&out[5]), (Json{{"track", "a"}, {"output", "out 3-4"}}));
  EXPECT_EQ(entry_args(&out[2]), (Json{{"track", "a"}, {"output", "b2"}}));
  // A bus never offers itself; without buses: Master, the separator and the four outputs.
  EXPECT_EQ(menu_rows(mx::output_menu(p, p.tracks[1]))[1], "Delay");
  model::Project bare = model::Project::new_("y", 48000);
  bare.tracks.resize(1);
  EXPECT_EQ(mx::output_menu(bare, bare.tracks[0]).size(), 6u);

  // Adding keeps the sends in order with their levels and appends the new one at −12 dB.
  const app::menu::Menu add = mx::add_send_menu(p, p.tracks[0]);
  EXPECT_EQ(menu_rows(add), (std::vector<std::string>{"Delay", "New Bus"}));
  EXPECT_EQ(entry_args(&add[0])["sends"],
            (Json{{{"bus", "b1"}, {"level_db", -6.0}}, {{"bus", "b2"}, {"level_db", -12.0}}}));
  EXPECT_EQ(add[1].detail, "");
  p.tracks[0].sends.push_back({"b2", 0.0});
  const app::menu::Menu full = mx::add_send_menu(p, p.tracks[0]);
  EXPECT_EQ(menu_rows(full), (std::vector<std::string>{"New Bus"}));
  EXPECT_EQ(full[0].detail, "There is no free bus to send to yet");
  EXPECT_EQ(entry_args(&full[0]), (Json{{"id", "new_bus"}}));

  // Removing the only send leaves an empty list; an index gone stale offers nothing.
  p.tracks[0].sends = {{"b1", -6.0}};
  EXPECT_EQ(entry_args(&mx::send_menu(p.tracks[0], 0)[0]), (Json{{"track", "a"}, {"sends", Json::array()}}));
  EXPECT_TRUE(mx::send_menu(p.tracks[0], 1).empty());

  const app::menu::Menu dup = mx::strip_menu(p.tracks[0]);
  ASSERT_EQ(dup.size(), 1u);
  EXPECT_EQ(dup[0].text, "Duplicate Track");
  EXPECT_EQ(dup[0].detail, "With every insert, send and setting");
}

// The routing row names a route however it is written, as the engine plays it.
TEST(MixerMenus, OutputLabelsReadRoutesAsTheEngineDoes) {
  model::Project p = three_tracks();
  const std::pair<const char*, const char*> cases[] = {{"master", "Master"},
                                                       {"monitor", "Monitor only"},
                                                       {"Monitor", "Monitor only"},
                                                       {" out 5-6 ", "Outputs 5-6"},
                                                       {"OUT 7-8", "Outputs 7-8"},
                                                       {"b2", "Delay"},
                                                       {"gone", "?"}};
  for (const auto& [output, label] : cases) {
    p.tracks[0].output = output;
    EXPECT_EQ(app::mixer::output_label(p, p.tracks[0]), label) << output;
  }
}

TEST(MixerMenus, InsertListsAndPasteEntries) {
  namespace mx = app::mixer;
  namespace ti = app::track_inserts;
  model::Project p = three_tracks();
  for (int i = 0; i < 6; ++i) {
    model::Plugin d;
    d.id = "d" + std::to_string(i + 1);
    d.name = "Fx " + std::to_string(i + 1);
    p.tracks[0].chain.push_back(d);
  }
  // A strip showing 4 of 6 lists the 5th and 6th, then "Add an Effect…".
  const app::menu::Menu more = mx::more_inserts_menu("a", p.tracks[0].chain, 4, std::nullopt);
  EXPECT_EQ(menu_rows(more), (std::vector<std::string>{"Fx 5", "Fx 6", "Add an Effect\u2026"}));
  EXPECT_EQ(entry_args(&more[1]), (Json{{"target", "a"}, {"device", "d6"}}));
  EXPECT_EQ(menu_rows(mx::more_inserts_menu("a", p.tracks[0].chain, 6, std::nullopt)).size(), 1u);

  // Without a copy: Paste Insert disabled, nothing else.
  const app::menu::Menu empty = mx::empty_insert_menu(p, "b1", std::nullopt);
  EXPECT_EQ(menu_rows(empty), (std::vector<std::string>{"Paste Insert (off)"}));
  EXPECT_EQ(empty[0].detail, "Copy an insert first");
  // Copied from the master: every track takes it; from a track: every other track.
  const app::mixer::InsertClipboard from_master{"master", "m1", "EQ", "Master"};
  const app::menu::Menu paste = mx::empty_insert_menu(p, "b1", from_master);
  EXPECT_EQ(menu_rows(paste), (std::vector<std::string>{"Paste Insert", "Paste on Every Channel"}));
  EXPECT_EQ(paste[0].detail, "EQ from Master");
  EXPECT_EQ(entry_args(&paste[0]), (Json{{"targets", {"b1"}}}));
  EXPECT_EQ(paste[1].detail, "3 tracks and buses, one undo step");
  const app::mixer::InsertClipboard from_verb{"b1", "x", "Comp", "Verb"};
  EXPECT_EQ(ti::paste_insert_menu(p, "a", from_verb, 2)[1].detail, "2 tracks and buses, one undo step");
  EXPECT_EQ(entry_args(&ti::paste_insert_menu(p, "a", from_verb, 2)[0]),
            (Json{{"targets", {"a"}}, {"index", 2}}));

  // The whole chain: caption, one slot row per insert, separator, add, paste.
  const app::menu::Menu chain = mx::chain_menu(p, p.tracks[0], 6, std::nullopt);
  EXPECT_EQ(chain.front().text, "INSERTS  \u00b7  VOX");
  EXPECT_EQ(chain.size(), 1u + 6u + 3u);
  EXPECT_EQ(chain[1].kind, app::menu::MenuEntry::Kind::insert_slot);
  EXPECT_EQ(menu_rows(chain).back(), "Paste Insert (off)");
}

TEST(MixerMenus, TheInsertMenuFollowsTheDeviceAndItsPlace) {
  namespace ti = app::track_inserts;
  model::Project p = three_tracks();
  model::Plugin eq;
  eq.id = "e";
  eq.name = "Eq";
  eq.type = "eq";
  model::Plugin ext = eq;
  ext.id = "x";
  ext.name = "Synth fx";
  ext.kind = model::PluginKind::external;
  model::Plugin chord = eq;
  chord.id = "c";
  chord.name = "Chords";
  chord.type = "current";
  p.tracks[0].midi_fx = chord;  // the chord device sits in the track's MIDI effect slot
  struct Case {
    model::Plugin device;
    std::size_t position, count;
    bool running;
    std::vector<std::string> rows;
  };
  ext.isolate = true;
  model::Plugin inproc = ext;
  inproc.isolate = false;
  model::Plugin off = eq;
  off.bypass = true;
  model::Plugin accented = eq;
  accented.name = "\u00e9cho \u00e9t\u00e9";
  const std::vector<Case> cases = {
      {eq,
       0,
       1,
       true,
       {"EQ", "Open in a Window", "Replace\u2026", "Bypass", "Copy to", "Copy Insert", "Paste Insert (off)",
        "Remove"}},
      {off,
       1,
       3,
       true,
       {"EQ", "Open in a Window", "Replace\u2026", "Enable", "Move Earlier", "Move Later", "Copy to",
        "Copy Insert", "Paste Insert (off)", "Remove"}},
      {ext,
       2,
       3,
       false,
       {"SYNTH FX", "Open Plugin Window (off)", "Replace\u2026", "Bypass", "Reload Plugin",
        "Run in its own process", "Move Earlier", "Copy to", "Copy Insert", "Paste Insert (off)", "Remove"}},
      {ext,
       0,
       1,
       true,
       {"SYNTH FX", "Open Plugin Window", "Replace\u2026", "Bypass", "Restart Plugin",
        "Run in its own process", "Copy to", "Copy Insert", "Paste Insert (off)", "Remove"}},
      {inproc,
       0,
       1,
       true,
       {"SYNTH FX", "Open Plugin Window", "Replace\u2026", "Bypass", "Run in its own process", "Copy to",
        "Copy Insert", "Paste Insert (off)", "Remove"}},
      {chord, 0, 2, true, {"CHORDS", "Open in a Window", "Bypass", "Remove"}},
      // The caption is the whole name in capitals, letters beyond ASCII too.
      {accented,
       0,
       1,
       true,
       {"\u00c9CHO \u00c9T\u00c9", "Open in a Window", "Replace\u2026", "Bypass", "Copy to", "Copy Insert",
        "Paste Insert (off)", "Remove"}},
  };
  for (const Case& c : cases) {
    const app::menu::Menu m =
        ti::insert_menu(p, {"a", c.device, c.position, c.count, c.running, {}}, std::nullopt);
    EXPECT_EQ(menu_rows(m), c.rows) << c.device.name << " at " << c.position;
  }
  const app::menu::Menu m = ti::insert_menu(p, {"a", off, 1, 3, true, {}}, std::nullopt);
  // The caption starts 8 points in, where the rows' icons start.
  EXPECT_EQ(m.front().kind, app::menu::MenuEntry::Kind::caption);
  EXPECT_EQ(m.front().indent, 8.0f);
  EXPECT_EQ(entry_args(app::menu::find_entry(m, "Enable")),
            (Json{{"target", "a"}, {"plugin", "e"}, {"bypass", false}}));
  EXPECT_EQ(entry_args(app::menu::find_entry(m, "Move Later")),
            (Json{{"target", "a"}, {"plugin", "e"}, {"index", 2}}));
  EXPECT_EQ(app::menu::find_entry(m, "Remove")->action.name, "fx_remove");
  // Each row's icon says what it does.
  using app::widgets::Icon;
  for (const auto& [row, icon] : {std::pair{"Open in a Window", Icon::Window},
                                  {"Replace\u2026", Icon::Chain},
                                  {"Enable", Icon::Bypass},
                                  {"Move Earlier", Icon::ChevronRight},
                                  {"Copy Insert", Icon::Plus},
                                  {"Remove", Icon::Close}})
    EXPECT_EQ(app::menu::find_entry(m, row)->icon, static_cast<int>(icon)) << row;
  EXPECT_EQ(
      app::menu::find_entry(ti::insert_menu(p, {"a", ext, 0, 1, true, {}}, std::nullopt), "Restart Plugin")
          ->icon,
      static_cast<int>(Icon::Loop));
  EXPECT_EQ(app::menu::find_entry(m, "Copy to")->children.size(), 3u);  // Verb, Delay, Master
  const app::menu::Menu cm = ti::insert_menu(p, {"a", chord, 0, 2, true, {}}, std::nullopt);
  EXPECT_EQ(app::menu::find_entry(cm, "Remove")->action.name, "current_set");
  EXPECT_EQ(entry_args(app::menu::find_entry(cm, "Remove")), (Json{{"track", "a"}, {"remove", true}}));
  const app::menu::Menu im = ti::insert_menu(p, {"a", inproc, 0, 1, true, {}}, std::nullopt);
  EXPECT_FALSE(app::menu::find_entry(im, "Run in its own process")->checked);
  // After a copy the paste goes directly after this device.
  const app::menu::Menu pm =
      ti::insert_menu(p, {"a", eq, 1, 3, true, {}}, app::mixer::InsertClipboard{"b1", "x", "Comp", "Verb"});
  EXPECT_EQ(entry_args(app::menu::find_entry(pm, "Paste Insert"))["index"], 2);
}

TEST_F(Mixer, RightClicksOpenTheInsertAndSendMenus) {
  auto f = [this](app::shell::RawInput in) { frame(std::move(in)); };
  const std::string first = a_.app->project->tracks[0].chain[0].id;
  // The first insert's menu moves it later.
  frame({{move(90, 547), down(90, 547, 1)}});
  frame({{up(90, 547, 1)}});
  frame({{move(91, 548)}});
  click_entry(f, "Move Later");
  frame({{move(5, 5)}}, 0.5);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_move");
  EXPECT_EQ(sent[0].args, (Json{{"target", audio_}, {"plugin", first}, {"index", 1}}));
  ASSERT_TRUE(a_.apply(sent));

  // Copy Insert through the menu fills the clipboard; the empty place's menu pastes it.
  frame({{move(90, 547), down(90, 547, 1)}});
  frame({{up(90, 547, 1)}});
  frame({{move(91, 548)}});
  click_entry(f, "Copy Insert");
  frame({{move(5, 5)}}, 0.5);
  ASSERT_TRUE(a_.app->shared_views.mixer.insert_clip);
  EXPECT_EQ(a_.app->shared_views.mixer.insert_clip->plugin, a_.app->project->tracks[0].chain[0].id);
  EXPECT_TRUE(a_.sent().empty());

  // A send's menu removes it.
  const std::string bus = a_.setup("track_add", {{"kind", "bus"}, {"name", "Verb"}})["id"];
  a_.setup("track_set", {{"track", audio_}, {"sends", {{{"bus", bus}, {"level_db", -3.0}}}}});
  frame({{move(5, 5)}}, 0.5);
  frame({{move(80, 623), down(80, 623, 1)}});
  frame({{up(80, 623, 1)}});
  frame({{move(81, 624)}});
  click_entry(f, "Remove Send");
  frame({{move(5, 5)}}, 0.5);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", audio_}, {"sends", Json::array()}}));
}

// Meters, peak holds and clip lights of one project never show in the next: a project made
// or opened starts quiet, and a project command that fails keeps them.
TEST_F(Mixer, AnotherProjectStartsWithQuietMeters) {
  struct Case {
    const char* command;
    bool ok;
    bool quiet;
  };
  const Case cases[] = {{"project_new", true, true},
                        {"project_load", true, true},
                        {"project_restore", true, true},
                        {"project_load", false, false},
                        {"project_rename", true, false}};
  app::mixer::MixerState& st = test_app::mixer_view(*a_.app).record();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.ok ? " ok" : " failed"));
    a_.app->meters["master"].level[0] = -0.01f;
    frame({});
    ASSERT_EQ(st.shared.clip_marks.count("master"), 1u);
    ASSERT_EQ(st.shared.peak_hold.count("master"), 1u);
    app::projects_ui::on_project_job_done(*a_.app, c.command, "Done",
                                          c.ok ? commands::CmdResult(Json::object()) : commands::error("no"));
    EXPECT_EQ(st.shared.clip_marks.empty(), c.quiet);
    EXPECT_EQ(st.shared.peak_hold.empty(), c.quiet);
    EXPECT_EQ(a_.app->meters.empty(), c.quiet);
    app::projects_ui::home_state(*a_.app).project_dialog.reset();
  }
}

// What the strips' controls say on hover: the pointer swept down columns through a track
// strip's pan knob and clip light, the click strip's knob and the master's boxes.
TEST_F(Mixer, StripControlsExplainThemselvesOnHover) {
  a_.app->meters["master"].level[0] = -2.5f;
  std::set<std::pair<std::string, std::string>> seen;
  // Strip 0 spans x 27 … 145: its knob x 56 … 82, its clip light x 101 … 115; the click strip
  // x 1419 … 1487; the master right of it.
  for (const float x : {69.0f, 108.0f, 1453.0f, 1510.0f, 1540.0f, 1570.0f})
    for (float y = 502; y < 898; y += 3) {
      frame({{move(x, y)}});
      const app::editor::DrawnTooltip& tip = app::editor::last_drawn_tooltip();
      if (tip.frame == ImGui::GetFrameCount()) seen.insert({tip.title, tip.explanation});
    }
  const std::pair<std::string, std::string> expected[] = {
      {"Pan C", "Drag up or down. Shift for fine, double-click to centre. Right-click for MIDI learn."},
      {"Clip light",
       "Lights when this meter goes over 0 dBFS and stays lit until clicked. Highest peak since play: \u2014 "
       "dB."},
      {"Click pan C", "Drag up or down. Shift for fine, double-click to centre."},
      {"Add a send", "Feed some of this track to a bus, for a shared reverb or delay."},
      {"Output: Master", "Where this track goes: the master, or a bus to group it with others."},
      {"Short-term loudness of the mix",
       "The last three seconds, in LUFS, measured after the master chain while it plays. Streaming services "
       "play most music at about \u221214."},
      {"Clip light",
       "Lights when this meter goes over 0 dBFS and stays lit until clicked. Highest peak since play: -2.5 "
       "dB."},
      {"Highest peak since play started",
       "Sample peak in dBFS, after the master chain. Click the clip light above the meter to reset it."}};
  for (const auto& e : expected) EXPECT_EQ(seen.count(e), 1u) << e.first << " / " << e.second;
}

TEST_F(Mixer, PeakHoldEmptiesWhenPlayStarts) {
  app::mixer::MixerState& st = test_app::mixer_view(*a_.app).record();
  a_.app->meters["master"].level[0] = -0.01f;
  frame({});
  EXPECT_EQ(st.shared.clip_marks.count("master"), 1u);
  EXPECT_FLOAT_EQ(st.shared.peak_hold["master"], -0.01f);
  a_.app->meters["master"].level[0] = -30;
  a_.app->transport.playing = true;
  frame({});
  EXPECT_FLOAT_EQ(st.shared.peak_hold["master"], -30);
  EXPECT_EQ(st.shared.clip_marks.count("master"), 1u);  // the clip light stays until clicked
}

// The gain readouts, the pan text, the fader and the knob take a typed value: Ctrl+click (or a
// double-click on a readout) opens the field, Return sends the value once as a gesture of its
// own, Escape or a text that is no value sends nothing, and the letters typed reach no shortcut
// (with the window's keys running). A Ctrl+click moves no control, even with a little travel.
TEST_F(Mixer, ReadoutsFadersAndKnobsTakeATypedValue) {
  keys_ = true;
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = app::shell::key_codes::k_enter;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = app::shell::key_codes::k_escape;
  const int enter = app::shell::key_codes::k_enter, escape = app::shell::key_codes::k_escape;
  const auto key = [&](int code) {
    frame({{{app::shell::RawEvent::Kind::key_down, 0, 0, code, 0}}});
    frame({{{app::shell::RawEvent::Kind::key_up, 0, 0, code, 0}}});
  };
  // Each character as the window gets it: its key pressed (what shortcuts read) and its text.
  const auto type = [&](const std::string& text) {
    for (const char c : text) {
      const char one[2] = {c, 0};
      typing_ = one;
      const int code = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
      frame({{{app::shell::RawEvent::Kind::key_down, 0, 0, code, 0}}});
      frame({{{app::shell::RawEvent::Kind::key_up, 0, 0, code, 0}}});
    }
  };
  enum class Open { ctrl_click, double_click };
  struct Case {
    const char* what;
    float x, y;
    Open open;
    float travel;  // pointer travel between the press and the release
    const char* text;
    int end;
    Json sent;  // [command, its arguments without the gesture]; null: nothing is sent
  };
  const auto track = [&](const char* key, double v) {
    return Json::array({"track_set", {{"track", audio_}, {key, v}}});
  };
  const Open ctrl = Open::ctrl_click, twice = Open::double_click;
  // Strip 0 spans x 27 … 145 (its gain readout y 876 … 892, its fader x 49 … 95 from y 693);
  // its pan knob x 56 … 82, y 662 … 688, with its text from x 86; the master strip x 1494 … 1592.
  const float pan_y = 675;
  const Case cases[] = {
      {"gain readout", 86, 884, twice, 0, "-6 dB", enter, track("volume_db", -6)},
      {"gain readout", 86, 884, ctrl, 0, "inf", enter, track("volume_db", -60)},
      {"master readout", 1545, 884, ctrl, 0, "-3", enter, Json::array({"master_set", {{"volume_db", -3.0}}})},
      {"pan text", 100, pan_y, twice, 0, "L30", enter, track("pan", -0.3)},
      {"pan text", 100, pan_y, ctrl, 0, "R 20", enter, track("pan", 0.2)},
      {"pan knob", 69, pan_y, ctrl, 3, "l100", enter, track("pan", -1)},
      {"fader", 71, 780, ctrl, 4, "+3", enter, track("volume_db", 3)},
      {"fader", 71, 780, ctrl, 4, "-20", escape, nullptr},
      {"gain readout", 86, 884, twice, 0, "loud", enter, nullptr},
      {"pan text", 100, pan_y, twice, 0, "LL", enter, nullptr},
  };
  frame({{move(5, 5)}}, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.text);
    if (c.open == Open::ctrl_click) {
      frame({{mods(app::shell::k_mod_command), move(c.x, c.y), down(c.x, c.y)}});
      frame({{move(c.x, c.y + c.travel)}});
      frame({{up(c.x, c.y + c.travel)}});
      frame({{mods(0)}});
    } else {
      frame({{move(c.x, c.y), down(c.x, c.y)}});
      frame({{up(c.x, c.y)}});
      frame({{down(c.x, c.y)}});
      frame({{up(c.x, c.y)}});
    }
    frame({});
    EXPECT_TRUE(a_.sent().empty()) << "the click alone changed something";
    type(c.text);
    key(c.end);
    const auto sent = a_.sent();
    if (c.sent.is_null()) {
      EXPECT_TRUE(sent.empty()) << sent.front().name << " " << sent.front().args.dump();
      EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) == (c.end == enter))
          << "a text that is no value keeps the field open";
      key(escape);
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].name, c.sent[0]);
      Json args = sent[0].args;
      ASSERT_TRUE(args.contains("gesture"));
      EXPECT_EQ(args["gesture"].get<std::string>().rfind("ui-", 0), 0u);
      args.erase("gesture");
      EXPECT_EQ(args, c.sent[1]);
      ASSERT_TRUE(a_.apply(sent));
    }
    frame({{move(5, 5)}}, 0.5);
    EXPECT_TRUE(a_.sent().empty());
  }
}

}  // namespace
