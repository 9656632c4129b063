// The Videz panel: its value texts, positions, wave and filter pictures and browser rules; the
// panel over a real engine with gestures through the raw-input hook (the filter picture, a
// sequencer step, a knob, a preset card) checked by the commands they send, undo and the sound
// they make; bad device state; and the panel in screenshot runs of the built program.
#include "app/features/inspector/panels/videz_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app/view_sink.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/widgets/draw.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/videz/presets.h"
#include "engine/dsp/videz/synth.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace vz = app::inspector::videz;
namespace fs = std::filesystem;
namespace ts = test_support;
using Json = nlohmann::json;

// User presets and the favourites file go to a folder of this run, before any engine starts.
const bool k_vz_settings = [] {
  static ts::TempDir dir("tembrix-videz-settings");
  setenv("TEMBRIX_SETTINGS_DIR", dir.path().c_str(), 1);
  return true;
}();

const dsp::ParamSpec& vz_row(std::string_view name) {
  const dsp::ParamSpec* row = app::inspector::units::find_row("videz", name);
  EXPECT_NE(row, nullptr) << name;
  return *row;
}

TEST(VidezTexts, ValueTextsAndPositionsByUnit) {
  const auto spec = [](double min, double max, std::string_view unit) {
    dsp::ParamSpec r;
    r.min = min;
    r.max = max;
    r.unit = unit;
    return r;
  };
  const dsp::ParamSpec hz = spec(20, 20000, "Hz"), ms = spec(0, 1000, "ms"), db = spec(-12, 12, "dB");
  const dsp::ParamSpec plain = spec(0, 1, ""), bipolar = spec(-1, 1, ""), st = spec(-12, 12, "st");
  struct Case {
    const dsp::ParamSpec* row;
    double value;
    const char* text;
  };
  const Case cases[] = {{&hz, 999.6, "1000 Hz"},
                        {&hz, 1000, "1.00 kHz"},
                        {&ms, 9.96, "10.0 ms"},
                        {&ms, 10, "10 ms"},
                        {&ms, 1500, "1.50 s"},
                        {&db, 0, "+0.0 dB"},
                        {&plain, 0.4, "40%"},
                        {&bipolar, 0.25, "+25%"},
                        // A matrix amount dragged to just below 0 rounds to -0: no amount.
                        {&bipolar, -0.0, "+0%"},
                        {&st, -7, "-7 st"},
                        // Halves round away from zero.
                        {&plain, 0.125, "13%"},
                        {&st, 2.5, "+3 st"},
                        {&st, -2.5, "-3 st"},
                        {&ms, 12.5, "13 ms"}};
  for (const Case& c : cases) EXPECT_EQ(vz::format_value(*c.row, c.value), c.text) << c.value;
  EXPECT_EQ(vz::format_value(vz_row("slope"), 2.5), vz::format_value(vz_row("slope"), 3));
  EXPECT_EQ(vz::format_value(vz_row("slope"), -0.4), vz::format_value(vz_row("slope"), 0));
  EXPECT_EQ(vz::format_value(vz_row("slope"), 9), "");
  EXPECT_NEAR(vz::unit_norm(hz, 632.46), 0.5, 1e-3);
  EXPECT_NEAR(vz::unit_norm(ms, 125), 0.5, 1e-9);
  EXPECT_EQ(vz::unit_norm(hz, 5), 0);
  EXPECT_EQ(vz::unit_norm(hz, 1e6), 1);
  // A range of one frequency has no span to divide: the knob rests at 0, not at no number.
  EXPECT_EQ(vz::unit_norm(spec(440, 440, "Hz"), 440), 0);
  for (double n : {0.0, 0.3, 1.0}) EXPECT_NEAR(vz::unit_norm(ms, vz::unit_denorm(ms, n)), n, 1e-9);
  EXPECT_EQ(vz::time_text(3.5), "3.5 ms");
  EXPECT_EQ(vz::time_text(320), "320 ms");
  EXPECT_EQ(vz::time_text(1200), "1.20 s");
}

TEST(VidezPictures, WavesFilterAndEnvelope) {
  // Pulse widths from the shape, clamped; the variable wave's corners.
  EXPECT_NEAR(vz::wave_mix(3, 1).width, 0.88f, 1e-6);
  EXPECT_NEAR(vz::wave_mix(5, 0).width, 0.03f, 1e-6);
  const vz::WaveMix saw = vz::wave_mix(6, 1.0 / 3);
  EXPECT_NEAR(saw.saw, 1, 1e-6);
  EXPECT_NEAR(saw.triangle, 0, 1e-6);
  EXPECT_NEAR(vz::wave_mix(6, 1).width, 0.06f, 1e-5);
  EXPECT_EQ(vz::wave_mix(9, 0).pulse, vz::wave_mix(6, 0).pulse);
  EXPECT_EQ(vz::wave_mix(-2, 0).triangle, 1);
  // A pure saw starts at -0.5 and ends at +0.5 of its swing; an empty mix is the centre line.
  const std::vector<vz::Vec2> pts = vz::wave_points({0, 1, 0, 0.5f}, {0, 0, 96, 100});
  ASSERT_EQ(pts.size(), 97u);
  EXPECT_NEAR(pts.front().y, 50 + 0.36f * 0.5f * 100, 1e-3);
  EXPECT_NEAR(pts.back().y, 50 - 0.36f * 0.5f * 100, 1e-3);
  for (const vz::Vec2& p : vz::wave_points({}, {0, 0, 96, 100})) EXPECT_EQ(p.y, 50);
  // The ladder: -12 dB at the cutoff with four poles, slopes by the pole count, resonance
  // without gain compensation pulls the low end down by 1 / 5.5.
  const auto ladder = [](double cutoff, double k, int pole, double c) {
    vz::LadderInputs in;
    in.cutoff = cutoff;
    in.feedback = k;
    in.pole = pole;
    in.compensation = c;
    return in;
  };
  EXPECT_NEAR(vz::ladder_db(1000, ladder(1000, 0, 3, 0)), -12, 0.3);
  const auto per_octave = [&](int pole) {
    return vz::ladder_db(8000, ladder(1000, 0, pole, 0)) - vz::ladder_db(16000, ladder(1000, 0, pole, 0));
  };
  EXPECT_NEAR(per_octave(0), 6, 0.8);
  EXPECT_NEAR(per_octave(3), 24, 2.5);
  EXPECT_EQ(per_octave(9), per_octave(3));
  EXPECT_NEAR(vz::ladder_db(25, ladder(5000, 4.5, 3, 0)), 20 * std::log10(1 / 5.5), 0.2);
  EXPECT_NEAR(vz::ladder_db(25, ladder(5000, 4.5, 3, 1)), 0, 0.2);
  // The sample rate is the caller's: a cutoff at a quarter of it sits at -12 dB as well.
  vz::LadderInputs quarter = ladder(12000, 0, 3, 0);
  quarter.sample_rate = 48000;
  EXPECT_NEAR(vz::ladder_db(12000, quarter), -12, 0.3);
  // One point per index of the range, both ends included; far below the floor reads -120 dB.
  EXPECT_EQ(vz::ladder_response(ladder(1000, 0.3, 3, 0)).size(), 161u);
  vz::LadderInputs top = ladder(20, 0, 3, 0);
  top.start = 150;
  top.end = 160;
  const auto high = vz::ladder_response(top);
  ASSERT_EQ(high.size(), 11u);
  EXPECT_NEAR(high.front().first, 20 * std::pow(1000.0, 150 / 160.0), 1e-6);
  EXPECT_NEAR(high.back().first, 20000, 1e-6);
  EXPECT_NEAR(high.back().second, -120, 1e-9);
  // On the plot: 20 Hz at 6 points in, 20 kHz 6 points before the right; the top dB 8 points
  // down, the bottom dB (and anything below it) 8 points above the foot.
  const std::pair<double, double> corners[] = {{20, 30}, {20000, -200}, {632.4555, -12}};
  const auto screen = vz::response_to_screen(corners, {100, 50, 412, 266}, 24, -48);
  ASSERT_EQ(screen.size(), 3u);
  EXPECT_NEAR(screen[0].x, 106, 1e-3);
  EXPECT_NEAR(screen[0].y, 58, 1e-3);
  EXPECT_NEAR(screen[1].x, 406, 1e-3);
  EXPECT_NEAR(screen[1].y, 258, 1e-3);
  EXPECT_NEAR(screen[2].x, 256, 1e-2);
  EXPECT_NEAR(screen[2].y, 158, 1e-3);
  // The envelope: 59 points, the attack ends at 1, the release at 0 for sustain 0.
  const auto env = vz::envelope_points(0, 1, 0, 1);
  ASSERT_EQ(env.size(), 59u);
  EXPECT_EQ(env[16].second, 1.0f);
  EXPECT_EQ(env[16].first, 0.0f);
  EXPECT_NEAR(env.back().second, 0, 1e-6);
  // The mark's path: one point to start, ten per segment, each segment ending on its end point;
  // a segment whose control points lie on its chord stays on it.
  const std::array<vz::Vec2, 3> line[] = {{{{2, 12}, {4, 14}, {6, 16}}}, {{{6, 0}, {10, 0}, {12, 4}}}};
  const std::vector<vz::Vec2> path = vz::bezier_points(line, 10);
  ASSERT_EQ(path.size(), 21u);
  EXPECT_EQ(path[0].x, 0);
  EXPECT_EQ(path[0].y, 10);
  EXPECT_NEAR(path[5].x, 3, 1e-5);
  EXPECT_NEAR(path[5].y, 13, 1e-5);
  EXPECT_EQ(path[10].x, 6);
  EXPECT_EQ(path[10].y, 16);
  EXPECT_EQ(path[20].x, 12);
  EXPECT_EQ(path[20].y, 4);
  EXPECT_EQ(vz::bezier_points(std::span(line, 1), 0).size(), 11u);
}

TEST(VidezPictures, WaveCurveLineWidthAndGlow) {
  // A flat wave on the middle row: the mean distance of the line's vertices from its centre
  // is half its width, fringe or not (a 1.6-point line); the 45 / 255 glow only with its flag.
  const vz::Color c = vz::rgb(0x12, 0x9a, 0x56);
  const ImU32 rgb = vz::rgba(c) & 0x00ffffffu, glow = vz::rgba(c, 45);
  for (const bool with_glow : {false, true}) {
    test_app::HeadlessUi ui(200, 120);
    ui.frame({}, [&](const app::views::Area& a) {
      vz::wave_preview(a.painter, {20, 10, 116, 110}, {}, c, with_glow);
    });
    double sum = 0;
    int n = 0, glowing = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
        if (v.pos.x < 30 || v.pos.x > 100 || (v.col & 0x00ffffffu) != rgb) continue;
        if (v.col == glow) ++glowing;
        sum += std::fabs(v.pos.y - 60), ++n;
      }
    ASSERT_GT(n, 0) << with_glow;
    EXPECT_EQ(glowing > 0, with_glow);
    if (!with_glow) {
      EXPECT_NEAR(sum / n, 0.8, 0.02);
    }
  }
  // The colour's own opacity carries into the line and its glow; a clear colour draws nothing.
  struct Case {
    int alpha, line, glow;
  };
  for (const Case k : {Case{128, 128, 23}, Case{0, 0, 0}}) {
    vz::Color see = c;
    see.a = static_cast<std::uint8_t>(k.alpha);
    test_app::HeadlessUi ui(200, 120);
    ui.frame({}, [&](const app::views::Area& a) {
      vz::wave_preview(a.painter, {20, 10, 116, 110}, {}, see, true);
    });
    int drawn = 0, line = 0, glowing = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
        if ((v.col & 0x00ffffffu) != rgb) continue;
        ++drawn;
        line += v.col == vz::rgba(c, k.line) ? 1 : 0;
        glowing += v.col == vz::rgba(c, k.glow) ? 1 : 0;
      }
    EXPECT_EQ(drawn > 0, k.alpha > 0) << k.alpha;
    EXPECT_EQ(line > 0, k.line > 0) << k.alpha;
    EXPECT_EQ(glowing > 0, k.glow > 0) << k.alpha;
  }
}

TEST(VidezPictures, SmallKeyboardLabelsEveryC) {
  // Notes 48 to 72: fifteen white keys with C3, C4 and C5 on keys 0, 7 and 14, labelled however
  // narrow the keys are (8 points here, 20 there).
  for (const float width : {120.0f, 300.0f}) {
    test_app::HeadlessUi ui(400, 120);
    const vz::Rect r{20, 10, 20 + width, 70};
    ui.frame({},
             [&](const app::views::Area& a) { vz::mini_keys(a.painter, r, 48, 72, false, 0, vz::k_amber); });
    const float w = width / 15;
    int labels[3] = {0, 0, 0}, elsewhere = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
        if (v.col != vz::rgba(vz::k_dim)) continue;
        bool near = false;
        for (int k = 0; k < 3; ++k)
          if (std::fabs(v.pos.x - (r.left + (7.0f * k + 0.5f) * w)) < 12 && v.pos.y > r.bottom - 14) {
            ++labels[k];
            near = true;
          }
        elsewhere += near ? 0 : 1;
      }
    for (int k = 0; k < 3; ++k) EXPECT_GT(labels[k], 0) << width << " C" << k + 3;
    EXPECT_EQ(elsewhere, 0) << width;
  }
}

TEST(VidezPictures, OutlinesOnWholePixelsAndCaptionsAsGiven) {
  // A box laid out between pixels still gets its 1-point outline on one pixel row or column
  // inside each edge: the stroke's vertices centre on that pixel (whole number + 0.5).
  test_app::HeadlessUi ui(400, 300);
  ui.frame({}, [&](const app::views::Area& a) {
    app::widgets::hairline_outline(a.painter, {100.4f, 50.6f, 300.3f, 200.7f}, vz::rgba(vz::k_outline), 0);
  });
  const ImU32 want = vz::rgba(vz::k_outline, 0);
  struct Edge {
    bool vertical;
    float from, to, centre;
  };
  for (const Edge e : {Edge{true, 90, 110, 100.5f}, Edge{true, 290, 310, 299.5f}, Edge{false, 40, 60, 51.5f},
                       Edge{false, 190, 210, 200.5f}}) {
    double sum = 0;
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
        const float at = e.vertical ? v.pos.x : v.pos.y;
        if ((v.col & 0x00ffffffu) == (want & 0x00ffffffu) && at > e.from && at < e.to) sum += at, ++n;
      }
    ASSERT_GT(n, 0) << e.centre;
    EXPECT_NEAR(sum / n, e.centre, 0.01) << e.centre;
  }
  // Captions shown as stored keep their lower-case letters ("lead", "dB"), set like any caption.
  namespace pw = panels::widgets;
  const auto width = [](auto paint, std::string_view text) {
    return paint(nullptr, pw::k_left_center, text, panels::theme::Color{}, panels::Vec2{0, 0},
                 pw::k_caps_size)
        .width();
  };
  EXPECT_FLOAT_EQ(width(pw::caps_as_given, "KEY TRACK"), width(pw::caps, "KEY TRACK"));
  EXPECT_FLOAT_EQ(width(pw::caps_as_given, "LEAD"), width(pw::caps, "lead"));
  EXPECT_LT(width(pw::caps_as_given, "lead"), width(pw::caps, "lead"));
  EXPECT_LT(width(pw::caps_as_given, "SLOPE dB/OCT"), width(pw::caps, "SLOPE dB/OCT"));
}

TEST(VidezPictures, ChosenSegmentBorderCentredOnItsBox) {
  // Option 1 of three on a track at whole pixels spans 141.5 .. 178.5 by 51.5 .. 70.5; its
  // 1-wide border is centred there, so each side covers exactly one pixel row or column.
  test_app::HeadlessUi ui(400, 300);
  static constexpr std::string_view k_options[] = {"A", "B", "C"};
  ui.frame({}, [&](const app::views::Area&) {
    (void)vz::segmented("seg_test", "dev", "mode", {100, 50, 220, 72}, k_options, 1, vz::k_pink);
  });
  const ImU32 want = vz::rgba(vz::mix_to(vz::k_outline, vz::k_pink, 0.7f));
  struct Side {
    bool vertical;
    float from, to, lo, hi, centre;  // band across the side; the straight stretch along it
  };
  for (const Side e :
       {Side{true, 136, 147, 53.7f, 68.3f, 141.5f}, Side{true, 173, 184, 53.7f, 68.3f, 178.5f},
        Side{false, 46, 57, 143.7f, 176.3f, 51.5f}, Side{false, 65, 76, 143.7f, 176.3f, 70.5f}}) {
    const auto middle = test_app::side_middle({want, 0x00ffffffu, e.vertical, e.from, e.to, e.lo, e.hi});
    ASSERT_TRUE(middle) << e.centre;
    EXPECT_NEAR(*middle, e.centre, 0.01) << e.centre;
  }
}

TEST(VidezPictures, SegmentsOfAnAccentAndWhatTheirClicksGive) {
  // Option 1 of three, chosen, in the amber accent: fill, border and label mixed from it with
  // halves away from zero (the label's green, 165 + 90 x 0.45 = 205.5, reads 206 = 0xce).
  test_app::HeadlessUi ui(400, 300);
  static constexpr std::string_view k_options[] = {"A", "B", "C"};
  constexpr vz::Color k_amber_accent = vz::rgb(0xe3, 0xa5, 0x45);
  const auto draw = [&](const app::shell::RawInput& in, std::span<const std::string_view> options) {
    std::optional<std::size_t> picked;
    ui.frame(in, [&](const app::views::Area&) {
      picked = vz::segmented("seg_test", "dev", "mode", {100, 50, 220, 72}, options, 1, k_amber_accent);
    });
    return picked;
  };
  // What a press and release at x give, over both frames.
  const auto click = [&](float x, std::span<const std::string_view> options) {
    const std::optional<std::size_t> pressed =
        draw({{test_app::move(x, 61), test_app::down(x, 61)}}, options);
    const std::optional<std::size_t> released = draw({{test_app::up(x, 61)}}, options);
    (void)draw({{test_app::move(0, 0)}}, options);
    return pressed ? pressed : released;
  };
  (void)draw({}, k_options);
  struct Part {
    const char* what;
    std::uint32_t rgb;
  };
  for (const Part& part : {Part{"fill", 0x614928}, Part{"border", 0xad7f3a}, Part{"label", 0xf0ce99}})
    EXPECT_GT(test_app::painted(part.rgb, 140, 50, 180, 72), 0u) << part.what;
  // A click on another option gives its index; one on the chosen option gives nothing.
  struct Click {
    float x;
    std::optional<std::size_t> want;
  };
  for (const Click& c : {Click{200, 2u}, Click{160, std::nullopt}, Click{120, 0u}})
    EXPECT_EQ(click(c.x, k_options), c.want) << c.x;
  // Without options only the track is drawn, and a click on it gives nothing.
  EXPECT_EQ(click(160, {}), std::nullopt);
  (void)draw({}, {});
  EXPECT_GT(test_app::painted(0x0a0807, 100, 50, 220, 72), 0u);
  EXPECT_EQ(test_app::painted(0x614928, 100, 50, 220, 72), 0u);
}

TEST(VidezRules, BrowserFavouritesStepsAndLayout) {
  fx_presets::UserPreset warm;
  warm.name = "Warm Keys";
  warm.category = "user";
  warm.tags = {"pad", "soft"};
  const auto words = [](const char* s) { return vz::search_words(s); };
  EXPECT_TRUE(vz::user_preset_matches(words("WARM  pad"), warm));
  EXPECT_FALSE(vz::user_preset_matches(words("warm bass"), warm));
  EXPECT_FALSE(vz::user_preset_matches(words("user"), warm));
  EXPECT_TRUE(vz::user_preset_matches(words(""), warm));
  // Names, tags and typed words are lower-cased beyond ASCII.
  fx_presets::UserPreset echo;
  echo.name = "\u00c9cho Doux";
  echo.tags = {"\u00dcber"};
  EXPECT_TRUE(vz::user_preset_matches(words("\u00e9cho \u00fcber"), echo));
  EXPECT_TRUE(vz::user_preset_matches(words("\u00c9CHO"), echo));
  const std::vector<std::string> favs = {"Lead One"};
  // The browser's own tabs, and a shorter list whose last tab stands for every tab past it.
  const std::vector<std::string_view> short_tabs = {"all", "favourites", "bass"};
  struct TabCase {
    std::size_t tab;
    std::span<const std::string_view> tabs;
    const char* name;
    const char* category;
    bool passes;
  };
  for (const TabCase& c :
       {TabCase{0, vz::k_categories, "x", "bass", true},
        TabCase{1, vz::k_categories, "Lead One", "lead", true},
        TabCase{1, vz::k_categories, "Pad Two", "pad", false},
        TabCase{3, vz::k_categories, "x", "bass", true}, TabCase{99, vz::k_categories, "x", "modern", true},
        TabCase{7, short_tabs, "x", "bass", true}, TabCase{7, short_tabs, "x", "pad", false},
        TabCase{2, {}, "x", "bass", false}}) {
    SCOPED_TRACE(std::string("tab ") + std::to_string(c.tab) + " of " + std::to_string(c.tabs.size()) + ", " +
                 c.category);
    EXPECT_EQ(vz::tab_filter(c.tab, favs, c.tabs, c.name, c.category), c.passes);
  }
  EXPECT_EQ(vz::favourite_lines("Lead One\r\n\r\nPad Two\n"),
            (std::vector<std::string>{"Lead One", "Pad Two"}));
  EXPECT_EQ(vz::favourite_lines(" a \n"), (std::vector<std::string>{" a "}));
  // Stepping wraps; from a preset not in the list both buttons pick the first.
  EXPECT_EQ(vz::step_index(9, 10, true), 0u);
  EXPECT_EQ(vz::step_index(0, 10, false), 9u);
  EXPECT_EQ(vz::step_index(std::nullopt, 10, false), 0u);
  EXPECT_EQ(vz::current_preset(std::nullopt), "Init");
  EXPECT_EQ(vz::current_preset(std::string("{not json")), "Init");
  EXPECT_EQ(vz::current_preset(std::string(R"({"preset":"Acid Wire"})")), "Acid Wire");
  EXPECT_EQ(vz::body_kind(1000, 380), 1);
  EXPECT_EQ(vz::body_kind(800, 380), 2);
  EXPECT_EQ(vz::body_kind(800, 350), 3);
  EXPECT_EQ(vz::body_kind(400, 390), 0);
  EXPECT_EQ(vz::meter_fill(1), 1);
  EXPECT_EQ(vz::meter_fill(0), 0);
  // Step recording: the first count is only sampled, the first key is the reference, 16 keys
  // fill the pattern and stop recording.
  vz::VidezView v;
  v.recording = true;
  int ref = 0;
  EXPECT_FALSE(vz::record_step(v, 3, 60, 4, ref));
  for (int k = 0; k < 16; ++k) {
    const auto w = vz::record_step(v, 4.0f + static_cast<float>(k), 60.0f + static_cast<float>(k), 4, ref);
    ASSERT_TRUE(w) << k;
    EXPECT_EQ(w->step, k);
    EXPECT_EQ(w->note, k);
    EXPECT_EQ(w->length, std::max(k + 1, 4));
  }
  EXPECT_FALSE(v.recording);
  EXPECT_FALSE(vz::record_step(v, 40, 90, 16, ref));
}

// A Videz on an instrument track of a real engine, its panel drawn by the dispatcher in a
// 1300 × 760 rectangle (the tall body) without a window.
class VidezPanelUi : public ::testing::Test {
 protected:
  void SetUp() override {
    track_ = rec_.setup("track_add", {{"kind", "instrument"}, {"name", "Synth"}}).at("id").get<std::string>();
    rec_.setup("videz_patch", {{"track", track_}, {"preset", "Long Solo"}});
    (void)rec_.sent();
  }
  const model::Plugin& device() const { return *rec_.app->project->tracks.at(0).instrument; }
  void frame(std::vector<app::shell::RawEvent> events = {}, const model::Plugin* shown = nullptr,
             std::string track = {}) {
    ui_.frame({std::move(events)}, [&](const app::views::Area&) {
      rec_.app->frame_time = ImGui::GetTime();
      app::inspector::InspectorState& inspector = test_app::inspector_view(*rec_.app).record();
      const model::Plugin& d = shown != nullptr ? *shown : device();
      app::inspector::prune_param_edits(inspector, d, rec_.app->frame_time);
      app::app::AppSink sink(*rec_.app);
      app::inspector::panels::device_panel(app::app::snapshot_of(*rec_.app), sink,
                                           app::app::AppEngineReads(*rec_.app), inspector, rect_,
                                           track.empty() ? track_ : track, d);
    });
  }
  void drag(float x, float y, float dx, float dy) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y)});
    for (int i = 1; i <= 10; ++i)
      frame({test_app::move(x + dx * static_cast<float>(i) / 10, y + dy * static_cast<float>(i) / 10)});
    frame({test_app::up(x + dx, y + dy)});
    frame();
  }
  void click(float x, float y) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y)});
    frame({test_app::up(x, y)});
  }
  double stored(std::string_view key) const {
    const auto& p = rec_.engine->project().tracks.at(0).instrument->params;
    auto it = p.find(key);
    return it == p.end() ? vz_row(key).default_value : it->second;
  }
  vz::VidezView& view() { return vz::view_state(test_app::inspector_view(*rec_.app).record()); }
  // The device's sound as the project stores it: a held C4 in a clip of the track, the track's
  // first half second bounced by the engine's offline render.
  std::vector<float> render_note() const {
    if (rec_.engine->project().tracks.at(0).clips.empty()) {
      const Json notes = Json::array({{{"pitch", 60}, {"velocity", 100}, {"start", 0.0}, {"length", 4.0}}});
      const auto made = rec_.engine->command(
          "midi_clip_create", {{"track", track_}, {"start", 0.0}, {"length", 2.0}, {"notes", notes}});
      EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    }
    auto bounced = rec_.engine->bounce(track_, 0.0, 0.5);
    EXPECT_TRUE(bounced.ok()) << (bounced.ok() ? "" : bounced.error());
    if (!bounced.ok()) return {};
    float peak = 0;
    for (float x : bounced->left) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f) << "the held note is silent";
    return std::move(bounced->left);
  }
  static double brightness(const std::vector<float>& s) {
    double e = 0, d = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
      e += double(s[i]) * s[i];
      d += double(s[i] - s[i - 1]) * (s[i] - s[i - 1]);
    }
    return e > 0 ? std::sqrt(d / e) : 0;
  }
  // Every command sent is an "fx_set" of the device under one gesture; they are applied.
  Json one_gesture(const std::vector<app::app::CommandRequest>& sent, std::string_view key) {
    EXPECT_FALSE(sent.empty());
    Json gesture;
    for (const auto& s : sent) {
      if (s.args.at("params").contains(std::string(key)) == false) continue;
      EXPECT_EQ(s.name, "fx_set");
      EXPECT_EQ(s.args.at("plugin"), device().id);
      if (gesture.is_null()) gesture = s.args.at("gesture");
      EXPECT_EQ(s.args.at("gesture"), gesture);
    }
    EXPECT_FALSE(gesture.is_null()) << key;
    return gesture;
  }

  test_app::HeadlessUi ui_{1400, 800};
  test_app::RecordedApp rec_;
  std::string track_;
  vz::Rect rect_{0, 0, 1300, 760};
  // The tall body's geometry in this rectangle: the filter picture and the pattern grid.
  static constexpr vz::Rect k_picture{642, 80, 1122, 322.9f};
  static constexpr vz::Rect k_grid{791.2f, 508.9f, 1280, 675};
};

TEST_F(VidezPanelUi, DraggingTheFilterPictureSetsCutoffAndResonanceAndDarkensTheSound) {
  const std::vector<float> before = render_note();
  frame();
  frame();
  const double cut0 = stored("cutoff"), res0 = stored("resonance");
  // Left lowers the cutoff, up raises the resonance.
  drag((k_picture.left + k_picture.right) / 2, (k_picture.top + k_picture.bottom) / 2, -120, -40);
  const auto sent = rec_.sent();
  EXPECT_EQ(one_gesture(sent, "cutoff"), one_gesture(sent, "resonance"));
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_LT(stored("cutoff"), cut0 * 0.6);
  EXPECT_NEAR(stored("resonance"), std::min(res0 + 40 / k_picture.height(), 1.0), 0.03);
  const std::vector<float> after = render_note();
  ASSERT_FALSE(before.empty());
  EXPECT_LT(brightness(after), brightness(before) * 0.9) << brightness(before) << " " << brightness(after);
  // Both parameters came in one gesture: one undo step takes both back.
  rec_.setup("undo", Json::object());
  EXPECT_NEAR(stored("cutoff"), cut0, 1e-9);
  EXPECT_NEAR(stored("resonance"), res0, 1e-9);
}

// The picture's right-click menu holds each parameter's own MIDI-learn entries under its
// name: it arms learning of the cutoff, cancels it and forgets a learned controller.
TEST_F(VidezPanelUi, TheFilterPictureMenuLearnsCancelsAndForgetsTheCutoff) {
  const float x = (k_picture.left + k_picture.right) / 2, y = (k_picture.top + k_picture.bottom) / 2;
  const auto choose = [&](int row) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y, 1)});
    frame({test_app::up(x, y, 1)});
    frame();
    const std::optional<ImVec2> at = test_app::popup_row(row);
    ASSERT_TRUE(at) << "no picture menu";
    click(at->x, at->y);
    frame();
  };
  const Json learn{{"track", track_}, {"plugin", device().id}, {"param", "cutoff"}};
  Json arm = learn;
  arm["on"] = true;
  struct Step {
    bool learned;  // a controller is linked to the cutoff first
    int row;       // under the "cutoff" heading
    const char* command;
    Json args;
  };
  const Step steps[] = {{false, 1, "midi_learn", arm},                  // "MIDI Learn"
                        {false, 2, "midi_learn", Json{{"on", false}}},  // "Cancel MIDI Learn"
                        {true, 2, "midi_map_remove", learn}};           // "Forget MIDI (CC 74)"
  for (const Step& s : steps) {
    if (s.learned) {
      rec_.setup("midi_map_add", {{"map",
                                   {{"cc", 74},
                                    {"track", track_},
                                    {"plugin", device().id},
                                    {"param", "cutoff"},
                                    {"min", 20},
                                    {"max", 20000}}}});
      ASSERT_EQ(rec_.app->project->midi_map.size(), 1u);
    }
    choose(s.row);
    const auto sent = rec_.sent();
    ASSERT_EQ(sent.size(), 1u) << s.command;
    EXPECT_EQ(sent[0].name, s.command);
    EXPECT_EQ(sent[0].args, s.args) << s.command;
    ASSERT_TRUE(rec_.apply(sent));
  }
  EXPECT_TRUE(rec_.app->project->midi_map.empty());
}

TEST_F(VidezPanelUi, TurningAKnobIsOneUndoStep) {
  // The glide knob at the top of CONTROL: 85 points up is half its display range.
  frame();
  const double g0 = stored("glide_ms");
  drag(74, 110, 0, -85);
  const auto sent = rec_.sent();
  one_gesture(sent, "glide_ms");
  ASSERT_TRUE(rec_.apply(sent));
  const dsp::ParamSpec& row = vz_row("glide_ms");
  EXPECT_NEAR(vz::unit_norm(row, stored("glide_ms")), std::min(vz::unit_norm(row, g0) + 0.5, 1.0), 0.02);
  rec_.setup("undo", Json::object());
  EXPECT_NEAR(stored("glide_ms"), g0, 1e-9);
  // A double-click resets a knob to its default without a gesture; on a knob at its default it
  // sends nothing.
  const auto double_click = [&](float x, float y) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y)});
    frame({test_app::up(x, y)});
    frame({test_app::down(x, y)});
    frame({test_app::up(x, y)});
    frame();
  };
  frame();
  ASSERT_GT(std::fabs(stored("glide_ms") - row.default_value), 1e-9);
  double_click(74, 110);
  const auto reset = rec_.sent();
  ASSERT_EQ(reset.size(), 1u);
  EXPECT_EQ(reset[0].args.at("params"), (Json{{"glide_ms", row.default_value}}));
  EXPECT_FALSE(reset[0].args.contains("gesture"));
  ASSERT_NEAR(stored("age"), vz_row("age").default_value, 1e-9);
  double_click(93.8f, 297);  // AGE, right of the mod wheel
  EXPECT_TRUE(rec_.sent().empty());
}

TEST_F(VidezPanelUi, EditingASequencerStepWritesItsNoteAndLampsFlipFlags) {
  view().tab = vz::PatternTab::sequencer;
  frame();
  const double n0 = stored("seq_s1_note");
  const float sw = k_grid.width() / 16, u = (k_grid.height() - 12) / 36;
  drag(k_grid.left + sw / 2, k_grid.top + 40, 0, -5 * u);
  const auto sent = rec_.sent();
  one_gesture(sent, "seq_s1_note");
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_EQ(stored("seq_s1_note"), std::min(n0 + 5, 24.0));
  rec_.setup("undo", Json::object());
  EXPECT_EQ(stored("seq_s1_note"), n0);
  // The ACCENT lamp of step 3 flips its flag without a gesture.
  const double a0 = stored("seq_s3_accent");
  click(k_grid.left + 2.5f * sw, k_grid.bottom + 4 + 15 + 7.5f);
  const auto lamp = rec_.sent();
  ASSERT_EQ(lamp.size(), 1u);
  EXPECT_FALSE(lamp[0].args.contains("gesture"));
  ASSERT_TRUE(rec_.apply(lamp));
  EXPECT_EQ(stored("seq_s3_accent"), a0 > 0.5 ? 0 : 1);
}

// The header's preset step buttons and the first sequencer steps share their id salt: a press
// on "Next preset" that wanders a few points loads the preset and leaves every step alone.
TEST_F(VidezPanelUi, APresetStepClickDragsNoSequencerStep) {
  view().tab = vz::PatternTab::sequencer;
  float title = 0;
  ui_.frame({}, [&](const app::views::Area&) {
    title = panels::tonecast::rigview::weighted_text(nullptr, panels::widgets::k_left_center, "E M B E R", {},
                                                     {0, 0}, 13, 600)
                .width();
  });
  const float x = 52 + title + 18 + 38;
  frame({test_app::move(x, 20)});
  frame({test_app::down(x, 20)});
  for (float y : {24.0f, 28.0f, 32.0f, 36.0f}) frame({test_app::move(x, y)});
  frame({test_app::up(x, 36)});
  frame();
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "videz_patch");
}

TEST_F(VidezPanelUi, PickingAPresetInTheBrowserLoadsAndAuditionsItAndChangesTheSound) {
  const std::vector<float> before = render_note();
  view().browser_open = true;
  view().search = "acid wire";
  frame();
  frame();
  // The first card of the grid: the body from (10, 52), the grid 162 right and 28 below the inner top.
  click(10 + 10 + 162 + 60, 52 + 28 + 28 + 20);
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "videz_patch");
  EXPECT_EQ(sent[0].args, (Json{{"track", track_}, {"preset", "Acid Wire"}, {"from", "panel"}}));
  EXPECT_EQ(sent[1].name, "videz_audition");
  EXPECT_EQ(sent[1].args, (Json{{"preset", "Acid Wire"}}));
  ASSERT_TRUE(rec_.apply({sent[0]}));
  EXPECT_EQ(vz::current_preset(device().state), "Acid Wire");
  const std::vector<float> after = render_note();
  ASSERT_EQ(before.size(), after.size());
  double diff = 0;
  for (std::size_t i = 0; i < before.size(); ++i) diff += std::fabs(before[i] - after[i]);
  EXPECT_GT(diff / static_cast<double>(before.size()), 1e-3);
  rec_.setup("undo", Json::object());
  EXPECT_EQ(vz::current_preset(device().state), "Long Solo");
}

// A card whose load fails: the error goes to the application's notice only; the browser draws no
// error line of its own over its header (where the name field and SAVE stand).
TEST_F(VidezPanelUi, AFailedLoadFromTheBrowserShowsInTheNoticeOnly) {
  view().browser_open = true;
  view().search = "acid wire";
  frame({}, nullptr, "nope");
  frame({}, nullptr, "nope");
  const float x = 10 + 10 + 162 + 60, y = 52 + 28 + 28 + 20;
  frame({test_app::move(x, y)}, nullptr, "nope");
  frame({test_app::down(x, y)}, nullptr, "nope");
  frame({test_app::up(x, y)}, nullptr, "nope");
  const auto sent = rec_.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].name, "videz_patch");
  EXPECT_FALSE(rec_.apply({sent[0]}));
  ASSERT_TRUE(rec_.app->status);
  EXPECT_NE(rec_.app->status->text.find("nope"), std::string::npos) << rec_.app->status->text;
  frame({}, nullptr, "nope");
  EXPECT_EQ(test_app::painted(0xe06a5e, 10 + 400, 52, 1290, 52 + 28), 0u);
  EXPECT_TRUE(view().browser_open);
  EXPECT_EQ(view().search, "acid wire");
}

// Steps read back as the panel shows them: pending edits first, flags above 0.5, notes rounded
// away from zero and clamped to a signed byte; only the asked range.
TEST_F(VidezPanelUi, StepsReadBackRoundedAndClamped) {
  rec_.setup(
      "fx_set",
      {{"target", track_}, {"plugin", device().id}, {"params", {{"seq_s2_on", 0}, {"seq_s2_tie", 1}}}});
  model::Plugin d = device();
  d.params["seq_s1_note"] = 200;
  d.params["seq_s3_note"] = -7.5;
  d.params["seq_s3_accent"] = 0.5;
  d.params["seq_s4_note"] = -300;
  app::inspector::InspectorState& inspector = test_app::inspector_view(*rec_.app).record();
  inspector.param_edits.insert_or_assign("seq_s4_glide", app::inspector::ParamEdit{1, 0});
  const auto steps = vz::read_steps(inspector, d, 0, 4);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].note, 127);
  EXPECT_FALSE(steps[1].on);
  EXPECT_TRUE(steps[1].tie);
  EXPECT_EQ(steps[2].note, -8);
  EXPECT_FALSE(steps[2].accent);
  EXPECT_EQ(steps[3].note, -128);
  EXPECT_TRUE(steps[3].glide);
  EXPECT_EQ(vz::read_steps(inspector, d, 14, 16).size(), 2u);
  EXPECT_TRUE(vz::read_steps(inspector, d, 3, 3).empty());
}

// The panel's own preview: 960 samples on its first run, then the time since the last run up to
// 0.1 s; its phrase repeats every latest end + 0.5 s, a block across the loop's end included;
// the panel runs it in its frame while the device does not sound in the engine.
TEST_F(VidezPanelUi, ThePreviewPlaysItsPhraseInALoop) {
  vz::Preview pv;
  pv.notes = {{0.0, 0.5, 60}};
  pv.engine = std::make_shared<dsp::videz::synth::Videz>();
  pv.engine->prepare(48000, 256);
  const dsp::tap::FxTap* tap = vz::run_preview(pv, device(), 10.0);
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(pv.position, 960u);
  EXPECT_EQ(vz::read_live(tap).presses, 1);
  EXPECT_EQ(vz::read_live(tap).held, 1);
  vz::run_preview(pv, device(), 10.05);
  EXPECT_EQ(pv.position, 960u + 2400u);
  vz::run_preview(pv, device(), 14.0);
  EXPECT_EQ(pv.position, 960u + 2400u + 4800u);
  double now = 14.0;
  while (pv.position < 3 * 72000 + 1000) {
    now += 0.1;
    vz::run_preview(pv, device(), now);
    if (pv.position > 30000 && pv.position < 70000) {
      EXPECT_EQ(vz::read_live(tap).held, 0) << pv.position;
    }
  }
  EXPECT_EQ(vz::read_live(tap).presses, 4);
  vz::Preview none;
  EXPECT_EQ(vz::run_preview(none, device(), 1.0), nullptr);
  // In the panel: the frame plays it.
  view().preview = std::move(pv);
  const std::uint64_t before = view().preview->position;
  frame();
  frame();
  EXPECT_GT(view().preview->position, before);
}

// A short wide panel shows three columns, and its pattern column opens on the sequencer
// while the sequencer is on (and stays there once it is off); the wide flag is left alone.
TEST_F(VidezPanelUi, TheThreeColumnBodyFollowsTheSequencer) {
  rect_ = {0, 0, 1020, 442};
  frame();
  EXPECT_EQ(view().tab, vz::PatternTab::arp);
  rec_.setup("videz_patch", {{"track", track_}, {"preset", "Berlin Night Train"}});
  ASSERT_GT(stored("seq_on"), 0.5);
  frame();
  EXPECT_EQ(view().tab, vz::PatternTab::sequencer);
  EXPECT_FALSE(view().wide_sequencer);
  rec_.setup("fx_set", {{"target", track_}, {"plugin", device().id}, {"params", {{"seq_on", 0}}}});
  frame();
  EXPECT_EQ(view().tab, vz::PatternTab::sequencer);
  // The oscillators' wave cards (#ff8f3f) at the left, the pattern's steps (#f6bd5a) at the right.
  EXPECT_GT(test_app::painted(0xff8f3f, 10, 52, 250, 432), 0u);
  EXPECT_GT(test_app::painted(0xf6bd5a, 1020 - 10 - 300, 52, 1010, 432), 0u);
  EXPECT_TRUE(rec_.sent().empty());
}

// A tall body narrower than its rows (the inspector's usual width) keeps every section at its
// least width and lets the rows run on past the right edge: the pattern section starts right of
// the modulation section, its sixteen arpeggiator step dots (#332a24) there, none of them back
// over the modulation section.
TEST_F(VidezPanelUi, ANarrowTallBodyKeepsThePatternRightOfTheModulation) {
  rect_ = {0, 0, 400, 760};
  frame();
  ASSERT_EQ(view().tab, vz::PatternTab::arp);
  // The lower row: envelopes 330 and modulation 300 wide from the body's left (x 10).
  const float mod_left = 10 + 338, mod_right = mod_left + 300;
  EXPECT_EQ(test_app::painted(0x332a24, mod_left, 452, mod_right, 760), 0u);
  EXPECT_GE(test_app::painted(0x332a24, mod_right + 8, 452, 1400, 760), 16u);
}

// The RUNNING word of the pattern header is drawn only where it clears the ON lamp: a
// three-column pattern box 339 wide leaves it out, one 384 wide shows it.
TEST_F(VidezPanelUi, TheRunningWordNeverRunsIntoTheOnLamp) {
  rec_.setup("videz_patch", {{"track", track_}, {"preset", "Berlin Night Train"}});
  ASSERT_GT(stored("seq_on"), 0.5);
  struct Case {
    float width;
    bool shown;
  };
  for (const Case& c : {Case{1150, false}, Case{1300, true}}) {
    rect_ = {0, 0, c.width, 442};
    vz::Preview pv;
    pv.notes = {{0.0, 4.0, 60}};
    pv.engine = std::make_shared<dsp::videz::synth::Videz>();
    pv.engine->prepare(48000, 256);
    view().preview = std::move(pv);
    for (int i = 0; i < 4; ++i) frame();
    // The pattern column: its header band from the end of the tabs to the ON lamp.
    const float W = c.width - 20, left = c.width - 10 - std::clamp(0.30f * W, 260.0f, 460.0f);
    const float lamp = c.width - 10 - 74;
    const std::size_t word = test_app::painted(0xf6bd5a, left + 252, 52 + 8, lamp - 2, 52 + 20);
    if (c.shown)
      EXPECT_GT(word, 0u) << c.width;
    else
      EXPECT_EQ(word, 0u) << c.width;
    view().preview.reset();
  }
}

TEST_F(VidezPanelUi, BadStateDrawsClampedValuesSendsNothingAndAFailureShowsWhereTheUserActed) {
  model::Plugin bad = device();
  bad.state = std::string("{broken");
  bad.params["cutoff"] = 99999;
  bad.params["seq_length"] = 40;
  bad.params["priority"] = 7;
  bad.params.erase("resonance");
  for (int i = 0; i < 5; ++i) frame({}, &bad);
  EXPECT_TRUE(rec_.sent().empty());
  ASSERT_TRUE(view().filter_curve);
  EXPECT_EQ(view().filter_curve->cutoff, 20000.0f);
  EXPECT_NEAR(view().filter_curve->resonance, vz_row("resonance").default_value, 1e-6);
  // The steady picture is not computed again frame after frame.
  const int made = view().curve_remade;
  frame({}, &bad);
  EXPECT_EQ(view().curve_remade, made);
  // Stepping on a track that is not there: the error shows under the preset button.
  float title = 0;
  ui_.frame({}, [&](const app::views::Area&) {
    title = panels::tonecast::rigview::weighted_text(nullptr, panels::widgets::k_left_center, "E M B E R", {},
                                                     {0, 0}, 13, 600)
                .width();
  });
  const float sx = 52 + title + 18;
  frame({}, &bad, "nope");
  frame({test_app::move(sx + 38, 27)}, &bad, "nope");
  frame({test_app::down(sx + 38, 27)}, &bad, "nope");
  frame({test_app::up(sx + 38, 27)}, &bad, "nope");
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "videz_patch");
  EXPECT_EQ(sent[0].args.at("preset"), dsp::videz::presets::all().front().name)
      << "Init steps to the first factory preset";
  EXPECT_FALSE(rec_.apply(sent));
  EXPECT_EQ(view().error_where, "rt_step");
  EXPECT_NE(view().error_text.find("nope"), std::string::npos) << view().error_text;
  frame({}, &bad, "nope");
  EXPECT_GT(test_app::painted(0xe06a5e, sx + 54, 40, sx + 54 + 330, 56), 0u);
}

}  // namespace

namespace {

// The texts of `want` that text recognition finds nowhere in the region, read in strips of a
// few text lines each (the panel's pictures between the lines confuse a reading of the whole);
// the missing ones first, then what was read. Strips overlap by 12 px, so a line cut by one
// strip's edge lies whole in the next.
std::string vz_missing(const ts::Pixels& px, ts::Rect r, const std::vector<const char*>& want) {
  std::string seen, missing;
  for (int y = r.y0; y < r.y1; y += 44)
    seen += ts::text_in(px, {r.x0, y, r.x1, std::min(y + 56, r.y1)}) + "\n";
  for (const char* t : want)
    if (seen.find(t) == std::string::npos) missing += std::string(t) + "; ";
  return missing + "in:\n" + seen;
}

// The panel in screenshot runs: the Videz demo in its own window (the tall body, then the
// preset browser and the wide sequencer), docked in the inspector (the compact body), and a
// Videz put on the demo song's "Keys" track; checked by the accent its pictures paint and the
// texts read in the panel's region (and a section its body leaves out not read); the demo's
// preview plays, so the cutoff readouts follow it and are not read.
TEST(VidezPanelRun, TheDemoAndTheSongTrackShowTheirBodies) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  struct Shot {
    std::string args;
    std::vector<const char*> want;  // texts read in the panel
    const char* absent;             // a section that this body leaves out
  };
  ts::TempDir dir("tembrix-videz-panel");
  const Shot shots[] = {
      {"--demo --select fxwin-videz",
       {"long solo", "lead classic long solo", "duo", "cpu", "oscillators", "ladder filter", "output",
        "slope db/oct", "key track", "tape", "envelopes", "modulation", "pattern", "octaves"},
       "presets"},
      {"--demo --select fxwin-videz:browser",
       {"long solo", "presets", "138 shown", "search names, tags, sounds", "favourites", "acid wire",
        "squelchy acid line"},
       "envelopes"},
      {"--demo --select fxwin-videz:seq",
       {"berlin night train", "running", "envelopes", "pattern", "gate", "45%", "latch", "step", "accent"},
       "modulation"},
      {"--demo --select fx-videz:seq", {"berlin night", "ladder filter", "res 45%", "cutoff"}, "envelopes"},
      {"--demo " + ts::shell_quote((dir / "song").string()) + " --track Keys --fx instrument --cmd " +
           ts::shell_quote(R"(videz_patch {"track": "Keys", "preset": "Acid Wire"})"),
       {"videz on keys", "acid wire", "ladder filter", "420 hz", "pattern off", "cutoff"},
       "envelopes"},
  };
  std::vector<ts::ShotRun> runs;
  for (const Shot& s : shots) runs.push_back({s.args, "TEMBRIX_PANEL_RECT=1"});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3, 200));
  ts::for_each_shot(std::size(shots), [&](std::size_t i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << i << ts::read_file(d / "err");
    // No demo command failed (the song builder's own summary line aside).
    std::string failures = ts::read_file(d / "err");
    if (const auto at = failures.find("tembrix: demo project:"); at != std::string::npos)
      failures.erase(at, failures.find('\n', at) - at);
    EXPECT_EQ(failures.find("tembrix: demo"), std::string::npos) << failures;
    const auto rect = ts::panel_rect(ts::read_file(d / "out"));
    ASSERT_TRUE(rect) << ts::read_file(d / "out");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty());
    // The accent: the filter's section bar, knob arcs, the handle's glow.
    EXPECT_GE(ts::count_colour(px, *rect, 0xff5c35), 20) << i;
    const std::string missing = vz_missing(px, *rect, shots[i].want);
    EXPECT_EQ(missing.substr(0, missing.find("in:\n")), "") << i << " " << missing;
    EXPECT_EQ(missing.find(shots[i].absent), std::string::npos) << i << " " << missing;
    // The demo's runs play the panel's preview: its engine's load shows in the header.
    if (i < 4) {
      EXPECT_EQ(missing.find("cpu 0.0%"), std::string::npos) << i << " " << missing;
    }
  });
}

}  // namespace
