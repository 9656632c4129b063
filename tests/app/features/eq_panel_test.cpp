// The equaliser panel: its drawn curve against the device's measured response, its band
// arithmetic and texts, and its gestures through the raw-input hook without a display, each
// with the commands it sends and the undo steps the engine makes of them.
#include "app/features/inspector/panels/eq_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "app/app/app.h"
#include "app/app/edit_actions.h"
#include "app/app/view_sink.h"
#include "app/features/inspector/panels/choice_texts.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/eq_bands.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/tide_kit.h"
#include "app/features/inspector/param_model.h"
#include "engine/dsp/eq/eq.h"
#include "engine/dsp/fft.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/menu_sizes.h"

namespace {

using Json = nlohmann::json;
namespace eq = app::inspector::eq;
namespace ip = app::inspector::panels;

// White noise through the device at 48 kHz (both channels alike); the left channel's transfer
// function from the averaged cross and input spectra (Hann windows of 65536 samples, half
// overlapping) after the settings settled.
std::vector<double> measured_db(const dsp::ParamMap& params, std::span<const double> freqs) {
  constexpr double rate = 48000;
  constexpr std::size_t n = 65536, block = 512;
  auto device = dsp::create("eq");
  device->prepare(static_cast<float>(rate), block);
  device->set_params(params);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
  const std::size_t total = n * 16;
  std::vector<float> in(total), out(total);
  for (float& v : in) v = noise(rng);
  std::vector<float> l(block), r(block);
  dsp::BlockCtx ctx;
  ctx.sample_rate = static_cast<float>(rate);
  // Half a second first, so that the glides have ended.
  for (std::size_t pos = 0; pos < 24000; pos += block) {
    for (std::size_t i = 0; i < block; ++i) l[i] = r[i] = noise(rng);
    device->process(l, r, ctx);
  }
  for (std::size_t pos = 0; pos < total; pos += block) {
    for (std::size_t i = 0; i < block; ++i) l[i] = r[i] = in[pos + i];
    device->process(l, r, ctx);
    std::copy(l.begin(), l.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  dsp::Fft fx(n), fy(n);
  std::vector<std::complex<double>> sxy(n / 2 + 1);
  std::vector<double> sxx(n / 2 + 1);
  for (std::size_t start = 0; start + n <= total; start += n / 2) {
    for (std::size_t i = 0; i < n; ++i) {
      const float w =
          static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n));
      fx.cdata()[i] = in[start + i] * w;
      fy.cdata()[i] = out[start + i] * w;
    }
    fx.run();
    fy.run();
    for (std::size_t k = 0; k <= n / 2; ++k) {
      const std::complex<double> X(fx.cdata()[k]), Y(fy.cdata()[k]);
      sxy[k] += Y * std::conj(X);
      sxx[k] += std::norm(X);
    }
  }
  std::vector<double> db;
  for (double f : freqs) {
    const std::size_t k = static_cast<std::size_t>(std::lround(f / rate * n));
    db.push_back(20 * std::log10(std::abs(sxy[k]) / sxx[k]));
  }
  return db;
}

TEST(EqCurves, DrawnTotalIsTheDevicesMeasuredResponse) {
  dsp::ParamMap params;
  const auto band = [&](int b, int type, double freq, double gain, double q, double slope = 12,
                        double place = 0) {
    params.insert_or_assign(std::string(eq::band_key(b, eq::k_on)), 1.0);
    params.insert_or_assign(std::string(eq::band_key(b, eq::k_type)), type);
    params.insert_or_assign(std::string(eq::band_key(b, eq::k_freq)), freq);
    params.insert_or_assign(std::string(eq::band_key(b, eq::k_gain)), gain);
    params.insert_or_assign(std::string(eq::band_key(b, eq::k_q)), q);
    params.insert_or_assign(std::string(eq::band_key(b, eq::k_slope)), slope);
    params.insert_or_assign(std::string(eq::band_key(b, eq::k_place)), place);
  };
  band(0, 3, 25, 0, 0.707, 12);     // low cut
  band(1, 1, 120, -4, 0.707);       // low shelf
  band(2, 0, 1000, 6, 1.4);         // bell
  band(3, 0, 3300, -8, 4);          // narrow bell
  band(4, 7, 600, 2, 0.5);          // tilt
  band(5, 2, 8000, 3, 0.707);       // high shelf
  band(6, 4, 14000, 0, 0.707, 24);  // high cut
  band(7, 0, 500, 12, 1, 12, 2);    // a right-only bell: not on the left
  band(8, 0, 2000, 9, 1);           // a bypassed bell adds nothing
  params.insert_or_assign(std::string(eq::band_key(8, eq::k_bypass)), 1.0);
  params.insert_or_assign("scale", 0.8);
  std::vector<double> freqs;
  for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 6)) freqs.push_back(f);
  std::vector<double> t;
  for (double f : freqs) t.push_back(std::tan(std::numbers::pi * f / 48000));
  std::vector<double> drawn(t.size());
  eq::total_response_db(eq::read_bands(params), 0.8, 48000, t, drawn);
  const std::vector<double> heard = measured_db(params, freqs);
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    EXPECT_NEAR(drawn[i], heard[i], 0.2) << freqs[i] << " Hz";
  }
}

TEST(EqBands, TextsAndRounding) {
  struct NoteCase {
    double hz;
    const char* text;
  };
  for (const NoteCase& c : {NoteCase{0, ""}, NoteCase{-5, ""}, NoteCase{27.5, "A0"}, NoteCase{261.63, "C4"},
                            NoteCase{440, "A4"}, NoteCase{1000, "B5 +21c"}, NoteCase{20000, "G9 +8c"}})
    EXPECT_EQ(eq::note_of_hz(c.hz), c.text) << c.hz;
  struct FreqCase {
    double in, out;
  };
  for (const FreqCase& c : {FreqCase{31234.5, 30000}, FreqCase{1234.5, 1230}, FreqCase{123.45, 123},
                            FreqCase{12.345, 12.3}, FreqCase{5, 10}, FreqCase{10049, 10000},
                            FreqCase{10.68, 10.7}, FreqCase{10.14, 10.1}, FreqCase{99.96, 100}})
    EXPECT_EQ(eq::round_freq(c.in), c.out) << c.in;
  struct TypeCase {
    double hz;
    int type;
  };
  for (const TypeCase& c :
       {TypeCase{20, 3}, TypeCase{60, 1}, TypeCase{1000, 0}, TypeCase{12000, 2}, TypeCase{18000, 4}})
    EXPECT_EQ(eq::type_for_freq(c.hz), c.type) << c.hz;
  // Type changes: Q only across width classes, slope 24 on becoming a cut.
  dsp::eq::BandCfg bell;
  using Fields = std::vector<std::pair<int, double>>;
  EXPECT_EQ(eq::type_change_fields(bell, 5), (Fields{{eq::k_type, 5}}));
  EXPECT_EQ(eq::type_change_fields(bell, 1), (Fields{{eq::k_type, 1}, {eq::k_q, 0.7071067811865476}}));
  EXPECT_EQ(eq::type_change_fields(bell, 3),
            (Fields{{eq::k_type, 3}, {eq::k_q, 0.7071067811865476}, {eq::k_slope, 24}}));
  dsp::eq::BandCfg cut;
  cut.type.index = 3;
  EXPECT_EQ(eq::type_change_fields(cut, 4), (Fields{{eq::k_type, 4}}));
  EXPECT_TRUE(eq::type_change_fields(cut, 3).empty());
  // Band adds: a notch carries neither gain nor slope.
  const eq::BandAdd notch = eq::band_add_args(5, 1234.5, 6);
  EXPECT_EQ(notch.type, "notch");
  EXPECT_EQ(notch.freq, 1230);
  EXPECT_FALSE(notch.gain || notch.slope);
  const eq::BandAdd low = eq::band_add_args(3, 5000, 6);
  EXPECT_EQ(low.slope, 24);
  EXPECT_FALSE(low.gain);
  EXPECT_EQ(eq::band_add_args(0, 5000, 6.04).gain, 6.0);
  // A reset takes listening off only from its own band.
  const dsp::ParamMap solo4{{"solo_band", 4}};
  EXPECT_EQ(eq::reset_edits(solo4, 3).count("solo_band"), 1u);
  EXPECT_EQ(eq::reset_edits(solo4, 2).count("solo_band"), 0u);
  EXPECT_EQ(eq::band_key(6, eq::k_q), "b7_q");
}

// A selected dynamic band's controls take 1,010 points in one row: a panel in place of the
// lower content of a 1180-point window (808 points, wide) lays them in two rows instead of
// running RANGE off the panel's edge over the bypass and delete buttons; the panel's own
// window (1040 points) keeps one row.
TEST(EqBands, TheBandStripTakesTwoRowsWhereOneDoesNotFit) {
  EXPECT_FALSE(eq::one_row_strip(808 - 24));
  EXPECT_FALSE(eq::one_row_strip(1009));
  EXPECT_TRUE(eq::one_row_strip(1040 - 24));
}

namespace {

// The x of every glyph corner a drop-down draws: the vertices with a texture position other
// than the atlas's white pixel (outlines are drawn without the atlas's line texture, so only
// glyphs sample the atlas).
std::vector<float> dropdown_glyph_xs(const std::vector<std::string>& items, std::size_t current,
                                     panels::Rect rect) {
  test_app::HeadlessUi ui(600, 300);
  ImGui::GetStyle().AntiAliasedLinesUseTex = false;
  std::vector<float> xs;
  ui.frame({}, [&](const app::views::Area&) {
    ImDrawList* p = ImGui::GetWindowDrawList();
    const int from = p->VtxBuffer.Size;
    (void)ip::kit::dropdown("dd", rect, items, current, panels::theme::k_accent);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (int i = from; i < p->VtxBuffer.Size; ++i)
      if (p->VtxBuffer[i].uv.x != white.x || p->VtxBuffer[i].uv.y != white.y)
        xs.push_back(p->VtxBuffer[i].pos.x);
  });
  return xs;
}

}  // namespace

// A drop-down's chosen item that would be cut at its usual size is drawn a little smaller and
// whole (Chop's docked "No stutter"): no glyph reaches the edge of the text's room, where a cut
// glyph ends.
TEST(EqBands, ChoiceLabelsShrinkRatherThanBeingCut) {
  const std::vector<float> xs = dropdown_glyph_xs({"No stutter", "1/8"}, 0, {10, 10, 80, 34});
  const float rightmost = xs.empty() ? -1.0f : *std::max_element(xs.begin(), xs.end());
  EXPECT_GT(rightmost, 40.0f) << "the text was drawn";
  EXPECT_LT(rightmost, 80 - 14.0f) << "clipped at the text's room";
}

// A drop-down whose chosen index is past its items shows an em dash, not an empty box.
TEST(EqBands, DropDownPastItsItemsShowsADash) {
  EXPECT_EQ(dropdown_glyph_xs({"Soft", "Tape"}, 7, {10, 10, 110, 30}).size(), 4u) << "one glyph: the dash";
}

// A segment picker laid at fractional edges (its segments split its width among the labels) keeps
// its own 1-point outline on whole pixels.
TEST(EqBands, SegmentPickerOutlinesOnWholePixels) {
  test_app::HeadlessUi ui(600, 300);
  const std::vector<std::string> labels{"Low", "Mid", "High"};
  ui.frame({}, [&](const app::views::Area&) {
    (void)ip::kit::segment_picker("seg", {20.4f, 20.3f, 160.6f, 42.7f}, labels, std::size_t{1},
                                  panels::theme::k_accent);
  });
  const test_app::OutlineCase picker[] = {{"picker",
                                           panels::theme::packed(panels::theme::k_line),
                                           20.4f,
                                           20.3f,
                                           160.6f,
                                           42.7f,
                                           3,
                                           {20.5, 160.5, 20.5, 42.5}}};
  test_app::expect_outlines(picker);
}

// A drop-down's list (the band type's, near the window's foot) opens where it fits: under its
// box, else above it, scrolling within the room it has.
TEST(EqBands, DropDownListsStayOnScreen) {
  namespace kit = app::inspector::panels::kit;
  const float row = 17, screen = 1000;
  const auto near_top = kit::list_place({0, 100, 80, 124}, 200, row, screen);
  EXPECT_FALSE(near_top.above);
  EXPECT_FLOAT_EQ(near_top.y, 126);
  EXPECT_FLOAT_EQ(near_top.max_h, 200);
  const auto near_foot = kit::list_place({0, 900, 80, 924}, 200, row, screen);
  EXPECT_TRUE(near_foot.above);
  EXPECT_FLOAT_EQ(near_foot.y, 898);
  EXPECT_FLOAT_EQ(near_foot.max_h, 200);
  // Too tall for either side: the larger one, scrolled.
  const auto tall = kit::list_place({0, 600, 80, 624}, 2000, row, screen);
  EXPECT_TRUE(tall.above);
  EXPECT_FLOAT_EQ(tall.max_h, 594);
  EXPECT_LE(tall.y - tall.max_h, 600.0f);
  EXPECT_GE(tall.y - tall.max_h, 0.0f);
}

// A pick from a drop-down's list gives the picked row's index once and closes the list; the row
// already chosen gives nothing, unless the panels' drop-down is asked for it (a shown row that
// only stands for the value); with the chosen index past the items every row is a pick. The
// panels' drop-down and Tide's choice box alike.
TEST(EqBands, DropDownPicksApplyTheRowsIndex) {
  using Box = std::optional<std::size_t> (*)(std::span<const std::string>, std::size_t, bool);
  const Box boxes[] = {
      [](std::span<const std::string> items, std::size_t current, bool shown_too) {
        return ip::kit::dropdown("dd", {20, 20, 140, 42}, items, current, panels::theme::k_accent, shown_too);
      },
      [](std::span<const std::string> items, std::size_t current, bool) {
        return app::inspector::tide::choice_box("dd", {20, 20, 140, 42}, items, current,
                                                panels::theme::k_text);
      }};
  struct Case {
    std::size_t current;
    int row;
    std::optional<std::size_t> picked;
    bool shown_too = false;
  };
  const std::vector<std::string> items{"Bell", "Low shelf", "High cut"};
  for (const Box box : boxes)
    for (const Case c : {Case{0, 2, 2}, Case{1, 1, std::nullopt}, Case{7, 0, 0}, Case{1, 1, 1, true}}) {
      if (c.shown_too && box != boxes[0]) continue;  // only the panels' drop-down has the choice
      test_app::HeadlessUi ui(600, 400);
      std::vector<std::size_t> picks;
      bool open = false;
      const auto frame = [&](const app::shell::RawInput& in) {
        ui.frame(in, [&](const app::views::Area&) {
          if (const auto p = box(items, c.current, c.shown_too)) picks.push_back(*p);
          open = test_app::popup_row(0).has_value();
        });
      };
      frame({{test_app::move(80, 31)}});
      frame({{test_app::down(80, 31)}});
      frame({{test_app::up(80, 31)}});
      frame({});
      ASSERT_TRUE(open) << "the list opens";
      ImVec2 at;
      ui.frame({}, [&](const app::views::Area&) {
        (void)box(items, c.current, c.shown_too);
        at = *test_app::popup_row(c.row);
      });
      frame({{test_app::move(at.x, at.y)}});
      frame({{test_app::down(at.x, at.y)}});
      frame({{test_app::up(at.x, at.y)}});
      frame({});
      EXPECT_EQ(picks, c.picked ? std::vector<std::size_t>{*c.picked} : std::vector<std::size_t>{})
          << "current " << c.current << ", row " << c.row;
      EXPECT_FALSE(open) << "the pick closes the list";
    }
}

// Tide's choice list scrolls within its height when long and shrinks to its rows when short.
TEST(EqBands, TideChoiceListKeepsToItsHeight) {
  for (const int count : {100, 3}) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back("Table " + std::to_string(i));
    test_app::HeadlessUi ui(600, 900);
    float height = 0;
    const auto frame = [&](const app::shell::RawInput& in) {
      ui.frame(in, [&](const app::views::Area&) {
        (void)app::inspector::tide::choice_box("dd", {20, 20, 140, 42}, items, 0, panels::theme::k_text);
        const ImVector<ImGuiWindow*>& windows = ImGui::GetCurrentContext()->Windows;
        for (int i = windows.Size - 1; i >= 0; --i)
          if ((windows[i]->Flags & ImGuiWindowFlags_Popup) != 0 && windows[i]->Active) {
            height = windows[i]->Size.y - ImGui::GetStyle().WindowPadding.y * 2;
            break;
          }
      });
    };
    frame({{test_app::move(80, 31)}});
    frame({{test_app::down(80, 31)}});
    frame({{test_app::up(80, 31)}});
    for (int i = 0; i < 3; ++i) frame({});
    if (count > 20) {
      EXPECT_NEAR(height, app::views::k_synth_menu_height, 1) << count << " options";
    } else {
      EXPECT_GT(height, 0) << count << " options";
      EXPECT_LT(height, ImGui::GetTextLineHeightWithSpacing() * (count + 1)) << count << " options";
    }
  }
}

TEST(EqBands, HandlesAndAxes) {
  eq::EqAxes a;
  a.g = {0, 0, 600, 334};  // hh = 150, the 0 dB line at 164
  a.range = 6;
  EXPECT_FLOAT_EQ(a.y_of(0), 164);
  EXPECT_FLOAT_EQ(a.y_of(6), 14);
  EXPECT_NEAR(a.hz_of(a.x_of(1000)), 1000, 1e-3);
  std::array<dsp::eq::BandCfg, 24> bands{};
  for (auto& b : bands) b.on = false;
  bands[0].on = bands[1].on = true;
  bands[0].freq = bands[1].freq = 1000;
  bands[0].gain = bands[1].gain = 20;  // above the range: the handle sits on the +6 line
  EXPECT_FLOAT_EQ(eq::handle_pos(a, bands[0], 1).y, 14);
  bands[2].on = true;
  bands[2].type.index = 5;
  bands[2].gain = 12;  // a notch's handle stays on the 0 dB line
  EXPECT_FLOAT_EQ(eq::handle_pos(a, bands[2], 1).y, 164);
  const eq::Vec2 h = eq::handle_pos(a, bands[0], 1);
  // Two handles on one spot: the lower band, or the selected one.
  EXPECT_EQ(eq::nearest_handle(a, bands, 1, std::nullopt, h), 0);
  EXPECT_EQ(eq::nearest_handle(a, bands, 1, 1, h), 1);
  EXPECT_EQ(eq::nearest_handle(a, bands, 1, std::nullopt, {h.x + 11, h.y}), 0);
  EXPECT_EQ(eq::nearest_handle(a, bands, 1, std::nullopt, {h.x + 12, h.y}), std::nullopt);
  // The range handle of the selected dynamic band.
  bands[0].gain = 0;
  bands[0].dyn_range = -6;
  const eq::Vec2 r = eq::range_handle_pos(a, bands[0], 1);
  EXPECT_EQ(eq::range_handle_at(a, bands, 1, 0, r), 0);
  EXPECT_EQ(eq::range_handle_at(a, bands, 1, std::nullopt, r), std::nullopt);
  // A graph 40 points wide still samples 33 points.
  a.g = {0, 0, 40, 100};
  EXPECT_EQ(eq::prewarp_freqs(a, 48000).size(), 33u);
}

// The panel over a real engine: an equaliser with bands 1 (bell, 1 kHz, +6 dB) and 2 (low cut,
// 80 Hz) on a track, drawn in a 900 × 420 rectangle.
class EqPanelUi : public ::testing::Test {
 protected:
  void SetUp() override {
    rec_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
    track_ = rec_.app->project->tracks.at(0).id;
    rec_.setup("fx_add", {{"target", track_},
                          {"type", "eq"},
                          {"params",
                           {{"b1_on", 1},
                            {"b1_type", 0},
                            {"b1_freq", 1000},
                            {"b1_gain", 6},
                            {"b1_q", 1},
                            {"b2_on", 1},
                            {"b2_type", 3},
                            {"b2_freq", 80}}}});
    (void)rec_.sent();
  }
  const model::Plugin& device() const { return rec_.app->project->tracks.at(0).chain.at(0); }
  eq::EqPanel& panel() { return *ip::fx_panels(test_app::inspector_view(*rec_.app).record()).eq; }
  eq::EqAxes axes() const {
    eq::EqAxes a;
    // Above the band strip: one row (52 points) where its controls fit, else two (88).
    const float strip = eq::one_row_strip(rect_.width() - 24) ? 52 : 88;
    a.g = {rect_.left + 12, rect_.top + 12 + 29, rect_.right - 12, rect_.bottom - 12 - strip - 8};
    a.range = 12;
    return a;
  }
  eq::Vec2 handle(int band) const {
    return eq::handle_pos(axes(), dsp::eq::BandCfg::from_params(device().params, band), 1);
  }
  void frame(std::vector<app::shell::RawEvent> events, double dt = 1.0 / 60) {
    ui_.frame(
        {std::move(events)},
        [&](const app::views::Area&) { test_app::draw_device_panel(rec_, rect_, track_, device()); }, dt);
  }
  double stored(std::string_view key) const {
    const auto& p = rec_.engine->project().tracks.at(0).chain.at(0).params;
    auto it = p.find(key);
    return it == p.end() ? 0.0 : it->second;
  }

  test_app::HeadlessUi ui_{1200, 600};
  test_app::RecordedApp rec_;
  std::string track_;
  ip::Rect rect_{0, 0, 900, 420};
};

TEST_F(EqPanelUi, DraggingAHandleIsOneGestureAndOneUndoStep) {
  const eq::Vec2 h = handle(0);
  frame({test_app::move(h.x, h.y)});
  frame({test_app::down(h.x, h.y)});
  for (int i = 1; i <= 20; ++i)
    frame({test_app::move(h.x + 4.0f * static_cast<float>(i), h.y - 2.0f * static_cast<float>(i))});
  frame({test_app::up(h.x + 80, h.y - 40)});
  const auto sent = rec_.sent();
  ASSERT_GE(sent.size(), 2u);
  const Json gesture = sent.front().args.at("gesture");
  for (const auto& s : sent) {
    EXPECT_EQ(s.name, "fx_set");
    EXPECT_EQ(s.args.at("gesture"), gesture);
  }
  EXPECT_EQ(panel().ui.selected, 0);
  const eq::EqAxes a = axes();
  const double want_freq = eq::round_freq(a.hz_of(h.x + 80));
  const double want_gain = std::round(a.db_of(h.y - 40) * 10) / 10;
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_NEAR(stored("b1_freq"), want_freq, 1e-9);
  EXPECT_NEAR(stored("b1_gain"), want_gain, 1e-9);
  rec_.setup("undo", Json::object());
  EXPECT_NEAR(stored("b1_freq"), 1000, 1e-9);
  EXPECT_NEAR(stored("b1_gain"), 6, 1e-9);
}

// A click on a handle held for a few frames, still or with a jitter inside the drag distance,
// selects the band and sends nothing: a typed 1234.5 Hz and 6.04 dB stay as they are.
TEST_F(EqPanelUi, AClickOnAHandleSelectsWithoutEditing) {
  rec_.setup(
      "fx_set",
      {{"target", track_}, {"plugin", device().id}, {"params", {{"b1_freq", 1234.5}, {"b1_gain", 6.04}}}});
  frame({});
  const eq::Vec2 h = handle(0);
  frame({test_app::move(h.x, h.y)});
  frame({test_app::down(h.x, h.y)});
  frame({});
  frame({test_app::move(h.x + 2, h.y - 1)});
  frame({});
  frame({test_app::up(h.x + 2, h.y - 1)});
  EXPECT_TRUE(rec_.sent().empty());
  EXPECT_EQ(panel().ui.selected, 0);
  EXPECT_NEAR(stored("b1_freq"), 1234.5, 1e-9);
  EXPECT_NEAR(stored("b1_gain"), 6.04, 1e-9);
}

// The curves are kept between frames: each change of a band (here its gain, then its switch)
// shows at once, in the total curve (#f4f1ea) over the band's frequency.
TEST_F(EqPanelUi, TheDrawnCurvesFollowEachChangeOfTheBands) {
  const eq::EqAxes a = axes();
  const float x = a.x_of(1000), zero = a.y_of(0);
  const auto above = [&] { return test_app::painted(0xf4f1ea, x - 6, a.g.top, x + 6, zero - 8); };
  const auto below = [&] { return test_app::painted(0xf4f1ea, x - 6, zero + 8, x + 6, a.g.bottom); };
  frame({});
  frame({});
  EXPECT_GT(above(), 0u);
  EXPECT_EQ(below(), 0u);
  const std::string id = device().id;
  rec_.setup("fx_set", {{"target", track_}, {"plugin", id}, {"params", {{"b1_gain", -6}}}});
  frame({});
  EXPECT_EQ(above(), 0u);
  EXPECT_GT(below(), 0u);
  rec_.setup("fx_set", {{"target", track_}, {"plugin", id}, {"params", {{"b1_on", 0}}}});
  frame({});
  EXPECT_EQ(above() + below(), 0u);
}

// A bypassed device greys the graph's bands, but the strip's accent bar and badge keep the
// selected band's own colour (band 1: #e3a545).
TEST_F(EqPanelUi, TheStripKeepsTheBandColourWhileTheDeviceIsBypassed) {
  rec_.setup("fx_set", {{"target", track_}, {"plugin", device().id}, {"bypass", true}});
  panel().ui.selected = 0;
  frame({});
  frame({});
  ASSERT_EQ(panel().ui.selected, 0);
  const eq::EqAxes a = axes();
  EXPECT_EQ(test_app::painted(0xe3a545, a.g.left, a.g.top, a.g.right, a.g.bottom), 0u);
  const float strip_top = rect_.bottom - 12 - 88;
  EXPECT_GT(test_app::painted(0xe3a545, a.g.left, strip_top, a.g.left + 60, rect_.bottom - 12), 0u);
}

// The placement row of a selected band: a click on its current placement sends nothing, a
// click on another one sets it. A 900-point panel puts it on the strip's second row, at
// (24, 380)-(160, 404), five segments of 27.2 points.
TEST_F(EqPanelUi, ThePlacementRowSendsOnlyAChange) {
  panel().ui.selected = 0;
  frame({});
  frame({});
  const auto click = [&](float x, float y) {
    frame({test_app::move(x, y)});
    frame({test_app::down(x, y)});
    frame({test_app::up(x, y)});
  };
  click(24 + 27.2f * 0.5f, 392);  // "ST", the band's placement now
  EXPECT_TRUE(rec_.sent().empty());
  click(24 + 27.2f * 3.5f, 392);  // "M"
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args.at("params").at("b1_place"), 3.0);
}

TEST_F(EqPanelUi, DoubleClicksAddOrFlatten) {
  const eq::EqAxes a = axes();
  // Empty space at 60 Hz, 6 dB up: a low shelf with that gain, and the new band is selected.
  const float x = a.x_of(60), y = a.y_of(6);
  frame({test_app::move(x, y)});
  frame({test_app::down(x, y)});
  frame({test_app::up(x, y)});
  frame({test_app::down(x, y)});
  frame({test_app::up(x, y)});
  auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "eq_band_add");
  EXPECT_EQ(sent[0].args.at("type"), "low_shelf");
  EXPECT_NEAR(sent[0].args.at("freq").get<double>(), 60, 0.6);
  EXPECT_NEAR(sent[0].args.at("gain").get<double>(), 6, 0.1);
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_EQ(panel().ui.selected, 2);
  // A bell's handle: its gain goes to 0, without a gesture.
  frame({});
  const eq::Vec2 h = handle(0);
  frame({test_app::move(h.x, h.y)}, 0.5);
  frame({test_app::down(h.x, h.y)});
  frame({test_app::up(h.x, h.y)});
  frame({test_app::down(h.x, h.y)});
  frame({test_app::up(h.x, h.y)});
  sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args.at("params"), (Json{{"b1_gain", 0.0}}));
  EXPECT_FALSE(sent[0].args.contains("gesture"));
  // The low cut's handle: nothing.
  const eq::Vec2 cut = handle(1);
  frame({test_app::move(cut.x, cut.y)}, 0.5);
  frame({test_app::down(cut.x, cut.y)});
  frame({test_app::up(cut.x, cut.y)});
  frame({test_app::down(cut.x, cut.y)});
  frame({test_app::up(cut.x, cut.y)});
  EXPECT_TRUE(rec_.sent().empty());
}

TEST_F(EqPanelUi, WheelBurstsShareAGestureAndDeleteNeedsThePointer) {
  const eq::Vec2 h = handle(0);
  frame({test_app::move(h.x, h.y)});
  const auto wheel = [&](double dt) {
    ImGui::GetIO().MouseWheel = 1;
    frame({}, dt);
  };
  wheel(0.1);
  wheel(0.3);
  wheel(0.6);
  const auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].args.at("gesture"), sent[1].args.at("gesture"));
  EXPECT_NE(sent[1].args.at("gesture"), sent[2].args.at("gesture"));
  EXPECT_GT(sent[0].args["params"]["b1_q"].get<double>(), 1.0);
  ASSERT_TRUE(rec_.apply(sent));
  EXPECT_GT(stored("b1_q"), 1.0);
  rec_.setup("undo", Json::object());
  rec_.setup("undo", Json::object());
  EXPECT_NEAR(stored("b1_q"), 1.0, 1e-9);

  // Delete: the selected band goes while the pointer is over the graph, not after 0.25 s away.
  frame({test_app::down(h.x, h.y)});
  frame({test_app::up(h.x, h.y)});
  ASSERT_EQ(panel().ui.selected, 0);
  frame({test_app::move(5, 590)}, 0.3);
  frame({}, 0.1);
  {
    app::app::AppSink sink(*rec_.app);
    EXPECT_FALSE(ip::fx_panel_delete_key(app::app::snapshot_of(*rec_.app), sink,
                                         test_app::inspector_view(*rec_.app).record()));
  }
  frame({test_app::move(h.x, h.y)});
  app::app::delete_selection(*rec_.app);
  const auto del = rec_.sent();
  ASSERT_EQ(del.size(), 1u);
  EXPECT_EQ(del[0].args.at("params"), (Json{{"b1_bypass", 0.0}, {"b1_dyn_range", 0.0}, {"b1_on", 0.0}}));
  EXPECT_FALSE(panel().ui.selected);
}

TEST_F(EqPanelUi, BandMenuOffersWhatTheBandHas) {
  const auto open_at = [&](eq::Vec2 at) {
    frame({test_app::move(at.x, at.y)}, 0.5);
    frame({test_app::down(at.x, at.y, 1)});
    frame({test_app::up(at.x, at.y, 1)});
    frame({});
  };
  const auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& r : panel().menu_rows()) out.push_back(r.text);
    return out;
  };
  const auto click = [&](const std::string& text) {
    for (const auto& r : panel().menu_rows())
      if (r.text == text) {
        const eq::Vec2 m = r.rect.center();
        frame({test_app::move(m.x, m.y)});
        frame({test_app::down(m.x, m.y)});
        frame({test_app::up(m.x, m.y)});
        return;
      }
    ADD_FAILURE() << "no row " << text;
  };
  // The low cut: slope, no dynamics.
  open_at(handle(1));
  EXPECT_EQ(texts(), (std::vector<std::string>{"Type", "Slope", "Placement", "Bypass band", "Listen to band",
                                               "Delete band"}));
  click("Listen to band");
  auto sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args.at("params"), (Json{{"solo_band", 2.0}}));
  // Empty space at 5 kHz, 6 dB up: the add menu; a low cut there gets slope 24 and no gain.
  const eq::EqAxes a = axes();
  frame({test_app::move(5, 590)});
  frame({test_app::down(5, 590)});
  frame({test_app::up(5, 590)});
  open_at({a.x_of(5000), a.y_of(6)});
  ASSERT_EQ(texts().size(), 8u);
  click("Low Cut");
  sent = rec_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "eq_band_add");
  EXPECT_EQ(sent[0].args.at("type"), "low_cut");
  EXPECT_EQ(sent[0].args.at("slope"), 24);
  EXPECT_FALSE(sent[0].args.contains("gain"));
  // A refused add (its device gone by the time it runs) says so in the status line, through
  // the application and not the frame's sink the panel sent it by.
  sent[0].args["plugin"] = "gone";
  EXPECT_FALSE(rec_.apply(sent));
  ASSERT_TRUE(rec_.app->status.has_value());
  EXPECT_TRUE(rec_.app->status->error);
  EXPECT_FALSE(rec_.app->status->text.empty());
}

// The generic panel names a choice by its text: the row's own names, the names its help
// numbers, note names for a root note; nothing for a row that does not name every value.
TEST(ChoiceTexts, RowsNameTheirValues) {
  const auto row = [](std::string_view type, std::string_view name) -> const dsp::ParamSpec& {
    for (const dsp::ParamSpec& r : dsp::builtin_info(type)->params)
      if (r.name == name) return r;
    throw std::runtime_error("no row");
  };
  using Texts = std::vector<std::string>;
  struct Case {
    const char* type;
    const char* name;
    Texts texts;
  };
  const Case cases[] = {
      {"tune", "mode", {"live", "mix"}},
      {"tune", "voice", {"low", "mid", "high", "instrument"}},
      {"tune", "key", {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}},
      {"halftime", "mode", {"halftime", "stutter", "reverse", "tape stop"}},
      {"eq",
       "b1_type",
       {"bell", "low shelf", "high shelf", "low cut", "high cut", "notch", "band-pass", "tilt"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ip::choice_texts(row(c.type, c.name)), c.texts) << c.type << " " << c.name;
  const Texts scale = ip::choice_texts(row("tune", "scale"));
  ASSERT_EQ(scale.size(), 14u);
  EXPECT_EQ(scale[8], "major pentatonic");
  EXPECT_EQ(scale[13], "custom");
  const dsp::ParamSpec partial{"x", 0, 2, 0, "enum", "0 first, 1 second"};
  EXPECT_TRUE(ip::choice_texts(partial).empty());
}

}  // namespace

// Tide lays its section boxes out on shares of the body: on fractional edges the 1-point border
// still covers one pixel row or column along every side, its vertices centred on a whole number
// + 0.5, and the accent line under the top edge lies on the same row.
TEST(TideKit, ASectionBoxOnFractionalEdgesBordersWholePixels) {
  namespace tk = app::inspector::tide;
  test_app::HeadlessUi ui(400, 300);
  ui.frame({}, [](const app::views::Area& a) {
    (void)tk::section_box(a.painter, {100.3f, 50.4f, 300.6f, 170.7f}, "", "", panels::theme::k_accent);
  });
  const test_app::OutlineCase box[] = {{"section box",
                                        tk::tcol(tk::pal::line),
                                        100.3f,
                                        50.4f,
                                        300.6f,
                                        170.7f,
                                        6,
                                        {100.5, 300.5, 50.5, 170.5}}};
  test_app::expect_outlines(box);
}
