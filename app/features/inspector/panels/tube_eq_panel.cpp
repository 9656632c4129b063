/*
 * Draws the response graph of a tube EQ and, beneath it, the segments and knobs that set its
 * parameters. One draw() call reads the graph's parameters into `v` and a parameter map, and the
 * range, the dB-to-pixel scale, the curves, the markers and the header text all come from these.
 * tube_eq_response() supplies both the curves and the marker heights, so a marker sits on the
 * total curve that it drags. Curve points are cached by device id and fingerprint, while markers
 * are worked out afresh in each call.
 */
#include "app/features/inspector/panels/tube_eq_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>

#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/colour_kit.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/spectrum_view.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "engine/dsp/color/tubeeq.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;

// The LOW and HIGH tints tie each part's curve to its markers, segments and knobs; the warm one is
// for the drive read-out and knob. draw() swaps them all for the caption colour while the device
// is bypassed.
constexpr Color k_tube_low = theme::rgb(0xe3, 0xa5, 0x45);
constexpr Color k_tube_high = theme::rgb(0x4f, 0xb3, 0xc8);
constexpr Color k_tube_curve = theme::rgb(0xec, 0xe6, 0xda);
constexpr Color k_tube_warm = theme::rgb(0xd4, 0x6a, 0x6a);

}  // namespace

// Adding decibels multiplies the sections' gains, as for filters in series: a boost of +5 dB and a
// cut of −2 dB at one frequency give a part of +3. Each call designs the sections again, even for
// a single frequency, which makes sweeping a whole curve the costly use.
TubeEqResponse tube_eq_response(const dsp::ParamMap& params, double rate, double hz) {
  const dsp::color::tubeeq::Sections s =
      dsp::color::tubeeq::design(dsp::color::tubeeq::Curve::from_params(params), static_cast<float>(rate));
  TubeEqResponse r;
  r.low = biquad_db(s.low_boost, rate, hz) + biquad_db(s.low_atten, rate, hz);
  r.high = biquad_db(s.high_bell, rate, hz) + biquad_db(s.high_atten, rate, hz);
  r.total = r.low + r.high;
  return r;
}

double tube_eq_range(double low_boost, double low_cut, double high_boost, double high_cut) noexcept {
  // The largest single amount decides, not their sum: a low boost of 3 and a high boost of 5 give
  // 5, so ±12. Where boosts overlap the total can still pass the range, and draw() clamps it
  // there.
  const double m = std::max({0.0, low_boost, low_cut, high_boost, high_cut});
  return m <= 4.5 ? 6 : m <= 10 ? 12 : 18;
}

std::string tube_marker_label(std::string_view label, double value, int direction) {
  // Below 0.05 one decimal would read 0.0, so a plain 0 without a sign is shown. The sign comes
  // from `direction`; `value` is an amount, not a signed gain.
  if (value < 0.05) return std::string(label) + " 0";
  return fmt::format("{} {}{:.1f}", label, direction > 0 ? "+" : "\u2212", value);
}

void TubeEqPanel::draw(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool bypass = ctx.device.bypass;
  const Color low_c = bypass ? kit::k_caption : k_tube_low, high_c = bypass ? kit::k_caption : k_tube_high;
  const Color warm_c = bypass ? kit::k_caption : k_tube_warm;
  const PanelLayout fr = panel_frame(f.rect, 2);
  const Rect D = fr.graph;
  // The order is fixed by the indices used below: v[1] and v[2] are the low boost and cut, v[4]
  // and v[7] the high boost and cut, v[8] the drive. A key inserted in the middle would shift
  // them.
  static constexpr const char* k_keys[] = {"low_freq",        "low_boost_db",  "low_atten_db",
                                           "high_freq",       "high_boost_db", "high_bw",
                                           "high_atten_freq", "high_atten_db", "drive"};
  double v[std::size(k_keys)] = {};
  const dsp::ParamMap params = kit::param_values(ctx, k_keys, v);
  const dsp::color::tubeeq::Curve curve = dsp::color::tubeeq::Curve::from_params(params);
  const double rate = f.ctx.snapshot.project.sample_rate;
  kit::graph_fill(p, D);
  kit::graph_header_rule(p, D);
  const Rect G{D.left, D.top + 21, D.right, D.bottom};
  p->PushClipRect(ImVec2(G.left + 1, G.top), ImVec2(G.right - 1, G.bottom - 1), true);
  const FreqAxis axis{G.left, G.right, 16, 24000};
  kit::freq_axis(p, G, axis);
  const double R = tube_eq_range(v[1], v[2], v[4], v[7]);
  // Zero sits 4 px above the middle, and `s` is pixels per dB. A graph 200 px high with R = 6
  // gives (100 − 16) / 6 = 14, so the +6 line is 84 px above zero and 12 px below the top.
  const float yz = G.center().y - 4, s = static_cast<float>((G.height() / 2 - 16) / R);
  // Values may run 2 dB past the outer grid lines before they go flat: with R = 6, a total of 11
  // dB is drawn at 8.
  const auto ydb = [&](double d) { return yz - s * static_cast<float>(std::clamp(d, -R - 2, R + 2)); };
  for (double g : {-R, -R / 2, R / 2, R}) {
    const float y = kit::hairline_at(ydb(g));
    p->AddLine(ImVec2(G.left, y), ImVec2(G.right, y), kit::col(kit::k_grid_dim));
    pw::paint_text(p, pw::k_left_center, fmt::format("{:+.0f}", g), kit::k_caption,
                   {G.left + 5, y + 0.5f - 6.5f}, 8.5f, theme::Face::mono);
  }
  p->AddLine(ImVec2(G.left, kit::hairline_at(yz)), ImVec2(G.right, kit::hairline_at(yz)),
             kit::col(kit::k_zero));
  // The live spectrum.
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  // Ring 1 is read below, hence the demand for at least two rings. Without a tap or live playback
  // the graph is drawn with no spectrum.
  if (kit::is_live(f.ctx) && tap != nullptr && tap->ring_count() >= 2) {
    SpectrumView& view = f.memory.spectrum_b;
    const std::size_t n = static_cast<std::size_t>(std::clamp(G.width() / 3, 48.0f, 400.0f));
    spectrum_curve(view, tap->ring(1), n, tap->sample_rate(),
                   std::min(static_cast<double>(ImGui::GetIO().DeltaTime), 0.1), 4.5, axis);
    if (spectrum_audible(view)) {
      std::vector<Vec2> pts = spectrum_points(view.curve, G, -90, -6);
      // Premultiplied colours: a faint teal glow over the dark graph.
      kit::fill_under(p, pts, G.bottom, ::app::widgets::unmultiplied(0x09, 0x15, 0x18, 30),
                      ::app::widgets::unmultiplied(1, 1, 2, 2));
    }
  }
  // The curves, remade when the curve, the rate or the graph changes.
  const float inputs[] = {static_cast<float>(curve.low_hz),
                          static_cast<float>(curve.low_boost_db),
                          static_cast<float>(curve.low_atten_db),
                          static_cast<float>(curve.high_hz),
                          static_cast<float>(curve.high_boost_db),
                          static_cast<float>(curve.high_width),
                          static_cast<float>(curve.atten_hz),
                          static_cast<float>(curve.atten_db),
                          static_cast<float>(rate)};
  // Colours are not part of the fingerprint, so switching bypass recolours the cached points
  // without remaking them.
  const std::uint64_t fp = color::picture_fingerprint(inputs, G);
  // The four lists come from one pass, made at most once a frame when any of them is stale.
  std::optional<std::array<std::vector<Vec2>, 4>> made;
  // Returns a copy of one list. `made` lasts for this draw() call: if all four are stale, the
  // first request fills them and the other three reuse the result, so computed_ rises by one.
  const auto list = [&](int index) -> std::vector<Vec2> {
    if (!made) {
      made.emplace();
      // One step for every two pixels, and both ends are included: 400 px give n = 200 and 201
      // points.
      const int n = std::max(16, static_cast<int>(G.width() / 2));
      for (int i = 0; i <= n; ++i) {
        const float x = G.left + G.width() * static_cast<float>(i) / static_cast<float>(n);
        // Equal steps in x are equal ratios in frequency; halfway across lies 16·√1500, about 620
        // Hz. The limits must agree with `axis` above and with the 16 and 1500 in the marker
        // positions below.
        const double hz = 16 * std::pow(24000.0 / 16, static_cast<double>(i) / n);
        const TubeEqResponse r = tube_eq_response(params, rate, hz);
        (*made)[0].push_back({x, ydb(r.total)});
        (*made)[1].push_back({x, ydb(r.low)});
        (*made)[2].push_back({x, ydb(r.high)});
        (*made)[3].push_back({x, yz});
      }
      ++computed_;
    }
    return (*made)[static_cast<std::size_t>(index)];
  };
  const std::string& id = ctx.device.id;
  // The order is total, LOW, HIGH and the flat zero line. The zero line is cached under the same
  // fingerprint, so it keeps the same x positions and point count as the curves it is filled
  // against.
  const std::array<std::vector<Vec2>, 4> curves = {
      color::cached_points(color::id_of_name_index(id, 0), fp, [&] { return list(0); }),
      color::cached_points(color::id_of_name_index(id, 1), fp, [&] { return list(1); }),
      color::cached_points(color::id_of_name_index(id, 2), fp, [&] { return list(2); }),
      color::cached_points(color::id_of_name_index(id, 3), fp, [&] { return list(3); })};
  kit::fill_between(p, curves[1], curves[3], kit::col(low_c, 25));
  kit::fill_between(p, curves[2], curves[3], kit::col(high_c, 25));
  kit::polyline(p, curves[1], kit::col(low_c, 140), 1);
  kit::polyline(p, curves[2], kit::col(high_c, 140), 1);
  kit::fill_between(p, curves[0], curves[3], IM_COL32(255, 255, 255, 12));
  kit::polyline(p, curves[0], kit::col(bypass ? kit::k_caption : k_tube_curve), 2.2f);
  // The markers on the total curve.
  struct Marker {
    double hz;
    const char* key;
    double value;
    const char* label;
    int dir;
    // Scales the pixels per dB of a drag. At 0.6 the low cut changes by about 1.67 dB over the
    // distance that changes the others by 1 dB.
    double factor;
    Color colour;
  };
  // The two LOW markers are set apart from their shared frequency: with low_hz at 60 they stand at
  // 45 and 198 Hz. The high cut stands at 0.8 of its frequency, held to 15 kHz: 10000 gives 8000,
  // while 20000 would give 16000 and is held.
  const Marker markers[] = {
      {0.75 * curve.low_hz, "low_boost_db", v[1], "BOOST", 1, 1, low_c},
      {3.3 * curve.low_hz, "low_atten_db", v[2], "CUT", -1, 0.6, low_c},
      {curve.high_hz, "high_boost_db", v[4], "BOOST", 1, 1, high_c},
      {std::min(0.8 * curve.atten_hz, 15000.0), "high_atten_db", v[7], "CUT", -1, 1, high_c}};
  for (const Marker& m : markers) {
    // The inverse of the sweep above: 45 Hz gives ln(45 / 16) / ln(1500), about 0.14 of the width.
    // The floor of 1 Hz keeps the logarithm defined.
    const float x =
        G.left + G.width() * static_cast<float>(std::log(std::max(m.hz, 1.0) / 16) / std::log(1500.0));
    const Vec2 c{x, ydb(tube_eq_response(params, rate, m.hz).total)};
    const Control ctl = sense_control("cgrab", ctx.device.id, m.key, {c.x - 9, c.y - 9, c.x + 9, c.y + 9});
    // Negative for cuts, so that dragging follows the curve. With s = 14, a boost rises by 1 dB
    // for 14 px upward and the high cut rises by 1 dB for 14 px downward; shift makes either a
    // quarter of that.
    const float per = static_cast<float>(m.dir * m.factor) * s;
    knob_response(ctx, ctl, m.key, [per](double start, Vec2 press, Vec2 now, bool shift) {
      return start - (shift ? 0.25 : 1.0) * (now.y - press.y) / per;
    });
    const bool hot = ctl.hovered || ctl.held;
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    p->AddCircleFilled(ImVec2(c.x, c.y), hot ? 6.5f : 5.5f, kit::col(kit::k_box));
    p->AddCircle(ImVec2(c.x, c.y), hot ? 6.5f : 5.5f, hot ? IM_COL32(255, 255, 255, 255) : kit::col(m.colour),
                 0, 2);
    const Color tc = hot ? theme::rgb(255, 255, 255) : m.colour;
    pw::caps(p, pw::k_center, tube_marker_label(m.label, m.value, m.dir), tc,
             {std::clamp(c.x, G.left + 34, G.right - 34), m.dir > 0 ? c.y - 15 : c.y + 15});
  }
  p->PopClipRect();
  // The header.
  const char* legend = v[1] > 0.5 && v[2] > 0.5 ? "LOW: BOOST + CUT = DEEP AND TIGHT"
                       : v[1] > 0.5             ? "LOW: SHELF BOOST"
                       : v[2] > 0.5             ? "LOW: SHELF CUT"
                                                : "";
  // The chip is built even when the legend is empty; the span passed below then has length 0, so
  // no empty chip is handed on.
  const CaptionChip chips[] = {{legend, low_c}};
  const bool tube = v[8] > 0.01;
  section_title({D.left, D.top, D.right, D.top + 20}, "RESPONSE", std::span(chips, legend[0] ? 1 : 0),
                tube ? fmt::format("TUBE {:.0f} %", v[8] * 100) : std::string("TUBE OFF"),
                tube ? warm_c : kit::k_caption);
  kit::graph_frame(p, D);
  // The knob strip: LOW, then HIGH.
  const float kx0 = fr.knobs.left, ky0 = fr.knobs.top, kx1 = fr.knobs.right, ky1 = fr.knobs.bottom;
  // LOW takes the left 36 % of the strip and HIGH the rest, with `kl` as the border between them.
  const float ks = fr.knob_size, rh = fr.row_height, kl = kx0 + 0.36f * (kx1 - kx0);
  p->AddRectFilled(ImVec2(kx0 + 8, ky0 + 4), ImVec2(kl - 8, ky0 + 6), kit::col(low_c, 204), 1);
  const auto labeled = [&](Rect r, const char* key, const char* caption,
                           const std::vector<std::string>& labels, Color c) {
    pw::caps(p, pw::k_left_center, caption, kit::k_caption, {r.left + 1, r.top - 8});
    param_segments(ctx, r, key, labels, c);
  };
  static const std::vector<std::string> k_low = {"20 Hz", "30", "60", "100"};
  labeled({kx0 + 12, ky0 + 22, kl - 12, ky0 + 44}, "low_freq", "LOW FREQUENCY", k_low, low_c);
  // The smallest of three limits wins, so the two large knobs fit the LOW part's width and leave
  // 92 px of the strip's height for the segments and captions.
  const float kk = std::min({1.6f * ks, 0.3f * (kl - kx0), ky1 - ky0 - 92});
  param_knob(ctx, "low_boost_db", "BOOST", low_c, nullptr, kx0 + 0.3f * (kl - kx0), ky0 + 52 + kk / 2, kk);
  param_knob(ctx, "low_atten_db", "CUT", low_c, nullptr, kx0 + 0.7f * (kl - kx0), ky0 + 52 + kk / 2, kk);
  p->AddLine(ImVec2(kit::hairline_at(kl), ky0 + 8), ImVec2(kit::hairline_at(kl), ky1 - 8),
             kit::col(theme::k_divider));
  const float hx = kl + 10, W = kx1 - 6 - hx, a = 0.56f * W;
  // Without the "k" (named in the caption) when the segments are too narrow for it.
  static const std::vector<std::string> k_high = {"3k", "4k", "5k", "8k", "10k", "12k", "16k"};
  static const std::vector<std::string> k_high_bare = {"3", "4", "5", "8", "10", "12", "16"};
  // Seven segments share a − 8 px. With a = 288 each gets 40 px, so "16k" may be at most 32 px
  // wide for the longer labels to be used.
  const bool room = (a - 8) / 7 >= pw::text_width("16k", 10.5f) + 8;
  labeled({hx, ky0 + 22, hx + a - 8, ky0 + 44}, "high_freq", room ? "HIGH BOOST" : "HIGH BOOST kHz",
          room ? k_high : k_high_bare, high_c);
  static constexpr std::pair<const char*, const char*> k_high_knobs[] = {{"high_boost_db", "BOOST"},
                                                                         {"high_bw", "WIDTH"}};
  knob_row(ctx, {hx + a, ky0 + 8, kx1 - 6, ky0 + 8 + rh}, k_high_knobs, high_c, 0.82f * ks);
  static const std::vector<std::string> k_cut = {"5k", "10k", "20k"};
  labeled({hx, ky0 + 22 + rh, hx + 0.62f * a, ky0 + 44 + rh}, "high_atten_freq", "HIGH CUT", k_cut, high_c);
  // `b` is the width left beside the HIGH CUT segments. Centres at 1/6, 1/2 and 5/6 of it put the
  // three knobs in the middle of equal thirds.
  const float b = W - 0.62f * a, ky = ky0 + 10 + rh + 0.41f * ks, bx = hx + 0.62f * a;
  param_knob(ctx, "high_atten_db", "CUT", high_c, nullptr, bx + b / 6, ky, 0.82f * ks);
  param_knob(ctx, "drive", "TUBE", warm_c, &fmt_pct, bx + b / 2, ky, 0.82f * ks);
  param_knob(ctx, "output_db", "OUTPUT", kit::k_value, nullptr, bx + 5 * b / 6, ky, 0.82f * ks);
}

}  // namespace app::inspector::panels
