/*
 * Draws a bass enhancer's panel: a logarithmic graph from 20 Hz to 2 kHz with live spectra, bars
 * for a test note and a crossover line to drag, next to a level meter and a strip of knobs. The
 * free functions work out bar levels, header positions and meter text without painting, and draw
 * turns their results into pixels. Bars come from a cache and are rebuilt when their inputs
 * change, while the meter level lives in the panel object and moves on with each draw.
 */
#include "app/features/inspector/panels/bass_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/colour_kit.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/spectrum_view.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "engine/dsp/biquad.h"
#include "engine/dsp/color/bassenh.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;

constexpr Color k_bass_violet = theme::rgb(0x9a, 0x7b, 0xd8);
// The bars stand on this line above the graph's bottom: the crossover's value tag sits under
// their feet (y1 - 35.5 to y1 - 20.5) instead of over the bar next to the line.
constexpr float k_bass_bar_foot = 38;

double bass_biquad_db(dsp::BiquadKind kind, double rate, double at, double hz) {
  dsp::Biquad b;
  b.set(kind, static_cast<float>(rate), static_cast<float>(at), 0.7071f, 0);
  return biquad_db(b, rate, hz);
}

}  // namespace

// The note lies at 55 % of the crossover frequency but not under 25 Hz: a crossover of 100 gives
// 55 Hz with harmonics at 110, 165 and 220; one of 40 would give 22 and is raised to 25. Results
// are pairs of Hz and dB, so they don't depend on the panel's size.
std::array<Vec2, 4> bass_note_bars(double freq, double harmonics, double bass_db, double rate) {
  std::array<Vec2, 4> out{};
  const double f0 = std::max(0.55 * freq, 25.0);
  out[0] = {static_cast<float>(f0), static_cast<float>(bass_db - 6)};
  for (int k = 2; k <= 4; ++k) {
    const double a =
        dsp::color::bassenh::k_harmonic_weights[k - 2] * 0.5 * harmonics * dsp::color::bassenh::k_added_gain;
    const double hz = k * f0;
    // Doubling a filter's decibels equals running it twice in series, here a high-pass at the
    // crossover and a low-pass at six times it. With the harmonics at 0 the logarithm would be
    // infinite, so -120 dB stands in, which draw leaves without a bar.
    const double level = a <= 1e-4 ? -120.0
                                   : 20 * std::log10(a) +
                                         2 * bass_biquad_db(dsp::BiquadKind::HighPass, rate, freq, hz) +
                                         2 * bass_biquad_db(dsp::BiquadKind::LowPass, rate, 6 * freq, hz);
    // Slot 0 holds the note, so harmonic k goes to slot k - 1, although its weight is at k - 2.
    out[static_cast<std::size_t>(k - 1)] = {static_cast<float>(hz), static_cast<float>(level)};
  }
  return out;
}

// Places headings from left to right and stops at the first that doesn't fit, so the result is a
// prefix and draw can match it to the headings by index. With x 8, limit 150 and widths 50, 30 and
// 90 it returns 8 and 72: the third would start at 114 and end at 204.
std::vector<float> bass_header_lefts(float x, float limit, const std::array<float, 3>& widths) {
  constexpr float k_gaps[] = {14, 12, 0};
  std::vector<float> out;
  for (std::size_t i = 0; i < widths.size() && x + widths[i] < limit; ++i) {
    out.push_back(x);
    x += widths[i] + k_gaps[i];
  }
  return out;
}

// Shows a dash as soon as playback stops, even while the meter's bar is still falling.
std::string bass_meter_text(bool playing, double level_db) {
  if (!playing || level_db <= -60) return "\u2014";
  return fmt::format("{:.0f}", level_db);
}

void BassPanel::draw(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool bypass = ctx.device.bypass;
  const Color bass_c = bypass ? kit::k_caption : k_bass_violet,
              harm_c = bypass ? kit::k_caption : kit::k_amber;
  const PanelLayout fr = panel_frame(f.rect, 1);
  // The 48 units right of gx are kept for the meter; the graph ends at gx.
  const float x0 = fr.graph.left, y0 = fr.graph.top, x1 = fr.graph.right, y1 = fr.graph.bottom, gx = x1 - 48;
  static constexpr const char* k_keys[] = {"freq", "harmonics", "bass_db"};
  double v[3] = {};
  // The values arrive in the order of the keys: v[0] is the crossover, v[1] the harmonics, v[2]
  // the original bass level.
  kit::param_values(ctx, k_keys, v);
  const double rate = f.ctx.snapshot.project.sample_rate;
  const bool playing = kit::is_live(f.ctx);
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  // The graph box.
  const Rect D{x0, y0, gx, y1}, G{x0, y0 + 21, gx, y1};
  kit::graph_fill(p, D);
  kit::graph_header_rule(p, D);
  p->PushClipRect(ImVec2(D.left + 1, D.top + 1), ImVec2(D.right - 1, D.bottom - 1), true);
  const FreqAxis axis{x0, gx, 20, 2000};
  kit::freq_axis(p, G, axis);
  // Maps a frequency to x on a logarithmic scale where 100 is 2000 / 20: 20 Hz lands on x0, 200 Hz
  // halfway, 2000 Hz on gx. It has to agree with the axis above and with the inverse in the drag
  // handler below. The floor of 1 Hz keeps the logarithm finite.
  const auto xf = [&](double hz) {
    return x0 + (gx - x0) * static_cast<float>(std::log(std::max(hz, 1.0) / 20) / std::log(100.0));
  };
  // 1-2. The low band and where small speakers start.
  p->AddRectFilled(ImVec2(x0, G.top), ImVec2(xf(v[0]), G.bottom), kit::col(bass_c, 20));
  const float xs = xf(150), xl = kit::hairline_at(xs);
  for (float y = y0 + 39; y < y1 - 16; y += 6)
    p->AddLine(ImVec2(xl, y), ImVec2(xl, std::min(y + 3, y1 - 16)), kit::col(kit::k_caption));
  pw::caps(p, pw::k_left_center, "PHONE SPEAKERS PLAY FROM HERE \u2192", kit::k_caption, {xs + 5, y0 + 33});
  // 3. The live spectra of the output and of the added harmonics.
  if (playing && tap != nullptr && tap->ring_count() >= 3) {
    struct Look {
      std::size_t ring;
      Color top, bottom, line;
    };
    const Look looks[] = {
        {1, theme::rgb(0x50, 0xb6, 0xc5), theme::rgb(1, 1, 2), theme::rgb(0x4e, 0xb2, 0xc8)},
        {2, theme::rgb(0xe2, 0xa8, 0x42), theme::rgb(2, 1, 1), theme::rgb(0xe3, 0xa5, 0x44)}};
    const std::size_t n = static_cast<std::size_t>(std::clamp(G.width() / 3, 48.0f, 400.0f));
    for (const Look& l : looks) {
      // Rings 1 and 2 use views 0 and 1, so each spectrum keeps its own state between frames. The
      // view is updated before the audibility test, so a quiet one still moves on.
      SpectrumView& view = f.memory.spectrum(l.ring - 1);
      spectrum_curve(view, tap->ring(l.ring), n, tap->sample_rate(),
                     std::min(static_cast<double>(ImGui::GetIO().DeltaTime), 0.1), 0, axis);
      if (!spectrum_audible(view)) continue;
      const std::vector<Vec2> pts = spectrum_points(view.curve, G, -84, 0);
      kit::fill_under(p, pts, G.bottom, kit::col(l.top, 35), kit::col(l.bottom, 2));
      kit::polyline(p, pts, kit::col(l.line, 153), 1);
    }
  }
  // 4. The test note and its harmonics, worked out again when their inputs change.
  const float inputs[] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                          static_cast<float>(rate)};
  // Bypass and playback are left out of the fingerprint because they change only the colours,
  // which are applied below.
  const std::vector<Vec2> bars = color::cached_points(
      color::id_of_name_index(ctx.device.id, 30), color::picture_fingerprint(inputs, G), [&] {
        const std::array<Vec2, 4> made = bass_note_bars(v[0], v[1], v[2], rate);
        return std::vector<Vec2>(made.begin(), made.end());
      });
  for (std::size_t k = 0; k < bars.size(); ++k) {
    const float bx = xf(bars[k].x), level = bars[k].y;
    const Color c = k == 0 ? bass_c : harm_c;
    const float foot = y1 - k_bass_bar_foot;
    // The bar grows over a 54 dB range: -54 dB or less stays at the foot, -27 reaches halfway and
    // 0 or more ends at y0 + 43.
    const float top = foot - (foot - y0 - 43) * std::clamp((level + 54) / 54, 0.0f, 1.0f);
    if (level > -54)
      p->AddRectFilled(ImVec2(bx - 5, top), ImVec2(bx + 5, foot),
                       kit::col(c, playing ? 114 : (k == 0 ? 191 : 242)), 2);
    const std::string label = k == 0 ? std::string("NOTE") : fmt::format("{}\u00d7", k + 1);
    // The label is drawn even without a bar. For a tall bar it is held at y0 + 49, over the bar,
    // so it doesn't run into the phone speaker caption at y0 + 33.
    pw::caps(p, pw::k_center, label, c, {bx, std::max(top - 9, y0 + 49)});
  }
  // 5. The crossover line.
  const float xc = xf(v[0]);
  const Control line = sense_control("bxo", ctx.device.id, "freq", {xc - 6, G.top, xc + 6, G.bottom});
  // Adds the pointer's travel to the line's position at the press, so grabbing it off centre
  // causes no jump, then inverts xf. On a graph 400 wide, dragging from 200 Hz by 100 to the right
  // gives 20 * 100^0.75, about 632 Hz.
  knob_response(ctx, line, "freq", [&](double start, Vec2 press, Vec2 now, bool) {
    const float x = xf(start) + (now.x - press.x);
    return 20 * std::pow(100.0, static_cast<double>(x - x0) / (gx - x0));
  });
  const bool hot = line.hovered || line.held;
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  p->AddLine(ImVec2(xc, G.top), ImVec2(xc, G.bottom), hot ? IM_COL32(255, 255, 255, 255) : kit::col(bass_c),
             hot ? 2.0f : 1.5f);
  // The frequency chip, 56 by 15 points on whole pixels so its 1-point outline is one pixel wide.
  const ImVec2 chip_min(kit::hairline_at(xc - 28), kit::hairline_at(y1 - 35.5f));
  const ImVec2 chip_max(chip_min.x + 56, chip_min.y + 15);
  p->AddRectFilled(chip_min, chip_max, kit::col(theme::k_chip), 3);
  p->AddRect(chip_min, chip_max, kit::col(theme::k_line), 3);
  pw::paint_text(p, pw::k_center, kit::fmt_hz(v[0]), theme::k_text, {xc, y1 - 28}, 8.5f, theme::Face::mono);
  p->PopClipRect();
  // The header.
  const std::array<std::pair<const char*, Color>, 3> heads = {
      {{"LOW END", kit::k_caption}, {"BASS", bass_c}, {"ADDED HARMONICS", harm_c}}};
  std::array<float, 3> widths{};
  // This pass gives caps no draw list and uses just the returned width; the headings are painted
  // once their positions are known.
  for (std::size_t i = 0; i < heads.size(); ++i)
    widths[i] = pw::caps(nullptr, pw::k_left_center, heads[i].first, heads[i].second, {0, 0}).width();
  const std::vector<float> lefts = bass_header_lefts(x0 + 8, gx - 8, widths);
  for (std::size_t i = 0; i < lefts.size(); ++i)
    pw::caps(p, pw::k_left_center, heads[i].first, heads[i].second, {lefts[i], y0 + 10});
  kit::graph_frame(p, D);
  // The meter of the added level.
  const float cm = x1 - 20;
  pw::caps(p, pw::k_center, "ADDED", kit::k_caption, {cm, y0 + 10});
  // Stopped or without a tap the meter heads for -90 dB, well under the -48 where its bar is
  // empty.
  const float target = playing && tap ? 20 * std::log10(std::max(tap->bin(1), 1e-7f)) : -90.0f;
  // Rises at once and closes 8 % of the gap per draw when falling, so a second draw in the same
  // frame would make it fall faster.
  level_ = target > level_ ? target : level_ + (target - level_) * 0.08f;
  const Rect bar{cm - 6, y0 + 22, cm + 6, y1 - 20};
  p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), kit::col(kit::k_box), 2);
  // The bar covers 48 dB: -48 is empty, -24 half full, 0 or more full.
  const float frac = std::clamp((level_ + 48) / 48, 0.0f, 1.0f);
  if (frac > 0)
    p->AddRectFilled(ImVec2(bar.left + 1, bar.bottom - 1 - frac * (bar.height() - 2)),
                     ImVec2(bar.right - 1, bar.bottom - 1), kit::col(harm_c), 1);
  ::app::widgets::hairline_outline(p, bar, kit::col(theme::k_line), 2);
  pw::paint_text(p, pw::k_center, bass_meter_text(playing, level_), kit::k_value, {cm, y1 - 9}, 9,
                 theme::Face::mono);
  // The knob strip.
  const float kx0 = fr.knobs.left, kx1 = fr.knobs.right, yr = fr.knobs.top + 8, ks = fr.knob_size;
  // The harmonics knob is drawn a fifth larger than the panel's size, centred 16 % along the
  // strip; the other three share the space from 32 % on at nine tenths of that size.
  param_knob(ctx, "harmonics", "HARMONICS", harm_c, &fmt_pct, kx0 + 0.16f * (kx1 - kx0), yr + ks / 2 - 2,
             1.2f * ks);
  static constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"freq", "FREQUENCY"}, {"bass_db", "ORIGINAL BASS"}, {"output_db", "OUTPUT"}};
  knob_row(ctx, {kx0 + 0.32f * (kx1 - kx0), yr, kx1, yr + fr.row_height}, k_knobs, bass_c, 0.9f * ks);
}

}  // namespace app::inspector::panels
