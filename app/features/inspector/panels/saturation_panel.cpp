/*
 * Draws the panel of the saturation device and computes the curves it shows. Each frame, draw()
 * reads the parameters, turns them into a SatSettings, smooths the peak and level from the tap,
 * and packs the result into one SatFrame that the drawing functions share. The pictures are
 * evaluated through sat_transfer, so curve, sine, harmonics and distortion figure agree with each
 * other. Their points are cached under a fingerprint of the settings and the box, while the live
 * overlay and the meter are drawn afresh. Clicks do not change the settings in hand: they go out
 * through send_edits, and a later frame reads them back from the parameters.
 */
#include "app/features/inspector/panels/saturation_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "engine/dsp/builtin/saturation.h"
#include "engine/dsp/color/saturator.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;

constexpr Color k_sat_red = theme::rgb(0xd4, 0x6a, 0x6a);
constexpr Color k_sat_green = theme::rgb(0x57, 0xb8, 0x94);
constexpr Color k_sat_crush = theme::rgb(0xe0, 0x45, 0x40);

}  // namespace

// Turns raw parameter values into what the curve needs, with a default for each missing key.
// Switches are stored as numbers and count as on above 0.5.
SatSettings sat_settings(const dsp::ParamMap& p) {
  SatSettings s;
  const double m = std::round(dsp::param_or(p, "mode", 4));
  // A NaN or infinite mode becomes 4 before the cast, since converting such a value to an integer
  // is undefined. The clamp keeps the result in 0 to 8, the range sat_mode_name has names for.
  s.mode = static_cast<std::uint8_t>(std::clamp(std::isfinite(m) ? m : 4.0, 0.0, 8.0));
  s.drive_db = dsp::param_or(p, "drive_db", 6);
  s.punish = dsp::param_or(p, "punish", 0) > 0.5;
  s.auto_gain = dsp::param_or(p, "auto_gain", 0) > 0.5;
  // Decibels to linear gain, with the extra 18 dB added before the conversion: 6 dB gives about
  // 2.0, and 6 + 18 = 24 dB about 15.8. drive_db itself stays at the knob's value, which is why
  // the fingerprint inputs carry punish separately.
  s.drive = static_cast<float>(std::pow(10.0, (s.drive_db + (s.punish ? 18 : 0)) / 20));
  // Needs s.drive, so it must follow the line above; the make-up therefore takes the extra 18 dB
  // into account.
  s.comp = dsp::color::saturator::comp(s.mode, s.auto_gain, s.drive);
  s.output = std::pow(10.0, dsp::param_or(p, "output_db", 0) / 20);
  s.mix = dsp::param_or(p, "mix", 1);
  return s;
}

// Output for one input sample. Only the shaped path gets the drive and the make-up; the dry path
// is x as it came, and the output gain scales the sum of both. With mix 0 and output 0 dB the
// result is x itself, the identity line of the transfer box.
double sat_transfer(const SatSettings& s, double x) noexcept {
  const double shaped = dsp::builtin::saturator_shape(s.mode, static_cast<float>(x) * s.drive);
  return s.output * ((1 - s.mix) * x + shaped * s.comp * s.mix);
}

// Amplitudes of harmonics 1 to 10 of a sine of peak `amp` sent through the curve, indexed by
// harmonic number. Entry 0 stays 0, as the constant offset is not measured.
std::array<double, 11> sat_harmonics(const SatSettings& s, double amp) noexcept {
  std::array<double, 11> h{};
  // The 512 samples span exactly one period, so each harmonic falls on a whole DFT bin and does
  // not leak into its neighbours.
  constexpr int n = 512;
  std::array<double, n> y{};
  for (int j = 0; j < n; ++j)
    y[static_cast<std::size_t>(j)] = sat_transfer(s, amp * std::sin(2 * std::numbers::pi * j / n));
  for (int k = 1; k <= 10; ++k) {
    std::complex<double> sum = 0;
    for (int j = 0; j < n; ++j)
      sum += y[static_cast<std::size_t>(j)] * std::polar(1.0, 2 * std::numbers::pi * k * j / n);
    // The factor 2 / n turns the bin's magnitude into a peak amplitude: a sine of 0.5 through an
    // identity curve gives h[1] = 0.5 and the rest near 0.
    h[static_cast<std::size_t>(k)] = 2.0 / n * std::abs(sum);
  }
  return h;
}

// Root of the summed squares of harmonics 2 to 10, relative to the fundamental, in percent. With
// h[1] = 0.5, h[2] = 0.03 and h[3] = 0.04 the ratios are 0.06 and 0.08, which makes 10 %. The
// floor on h[1] avoids a division by zero when the output is silent.
double sat_thd(const std::array<double, 11>& h) noexcept {
  const double h1 = std::max(h[1], 1e-9);
  double sum = 0;
  for (std::size_t k = 2; k <= 10; ++k) sum += (h[k] / h1) * (h[k] / h1);
  return 100 * std::sqrt(sum);
}

// The word for a drive level in dB. A boundary value belongs to the zone above it, so -12 is WARM,
// 0 is DRIVEN and 12 is CRUSHED; only -24 still counts as the dash.
std::string_view drive_zone(double l) noexcept {
  if (l <= -24) return "\u2014";
  if (l < -12) return "CLEAN";
  if (l < 0) return "WARM";
  if (l < 12) return "DRIVEN";
  return "CRUSHED";
}

// The order of the names is the numbering of the mode parameter, and the two pickers in
// sat_control_row rely on it: 0 to 3 are the classic modes, 4 to 8 the modern ones. A number
// outside the range gives the nearest end's name.
std::string_view sat_mode_name(int mode) noexcept {
  static constexpr std::string_view k_names[] = {"Soft",    "Warm", "Hard clip", "Fuzz",      "Tube",
                                                 "Console", "Tape", "Pentode",   "Transistor"};
  return k_names[std::clamp(mode, 0, 8)];
}

namespace {

// What every part of one frame of the panel reads: the graph's corners, the settings, the
// tap and the pictures' row.
struct SatFrame {
  // The references are only good for the frame being drawn, so a SatFrame must not be kept beyond
  // draw().
  const FxFrame& f;
  const PanelCtx& ctx;
  ImDrawList* p;
  bool bypass;
  Color A;
  float x0, y0, x1, y1;
  SatSettings s;
  // Filled by position from k_keys in draw(); a change of order there has to be made here and
  // wherever an index such as values[5] is used.
  std::array<double, 6> values;  // drive_db, mode, mix, output_db, punish, oversample
  const dsp::tap::FxTap* tap;
  bool playing;
  float T, xt;                  // the pictures' top; the transfer box's right edge
  std::vector<float> curve_in;  // the pictures' shared fingerprint inputs, before the box
};

// A picture's box: filled, and clipped to inside its frame until `sat_close_box`.
void sat_open_box(ImDrawList* p, Rect r) {
  kit::graph_fill(p, r);
  // Pushes a clip rectangle that stays in force until sat_close_box, so the two calls must come in
  // pairs. The inset of one pixel keeps the content off the border.
  p->PushClipRect(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1), true);
}
void sat_close_box(ImDrawList* p, Rect r) {
  // The clip has to go first, or the frame, which lies on the edge outside the clip, would be cut
  // away.
  p->PopClipRect();
  kit::graph_frame(p, r);
}

// 4. The control row: the modern modes (short names when narrow), the classic ones, the
// automatic gain and the oversampling.
void sat_control_row(const SatFrame& t) {
  const FxFrame& f = t.f;
  const PanelCtx& ctx = t.ctx;
  const SatSettings& s = t.s;
  const float x0 = t.x0, y0 = t.y0;
  // The last 230 pixels are kept for the classic menu, the automatic gain and the oversampling,
  // which are placed at fixed offsets from xa. The modern picker gets what is left, up to 560.
  const float xa = std::min(t.x1 - 230, x0 + 560);
  // The short names when the full ones would be cut in a narrow panel.
  static const std::vector<std::string> k_modern = {"Tube", "Console", "Tape", "Pentode", "Transistor"};
  // Must keep the order of the full names, because the clicked index alone decides the mode.
  static const std::vector<std::string> k_modern_short = {"Tube", "Cons.", "Tape", "Pent.", "Trans."};
  // "Transistor" stands for the widest label: the full names are used only if a fifth of the
  // picker holds it with 10 pixels to spare.
  const bool full = (xa - x0) / 5 >= pw::text_width("Transistor", 10.5f) + 10;
  if (auto k = kit::segment_picker("satmode\x1f" + ctx.device.id, {x0, y0, xa, y0 + 26},
                                   full ? k_modern : k_modern_short,
                                   s.mode >= 4 ? std::optional<std::size_t>(s.mode - 4u) : std::nullopt, t.A))
    send_edits(f, {{"mode", *k + 4.0}});
  static const std::vector<std::string> k_classic = {"Classic\u2026", "Soft", "Warm", "Hard clip", "Fuzz"};
  // Entry 0 is the heading, shown while a modern mode is active, and picking it sends nothing. The
  // modes sit one place further down: mode 2, "Hard clip", is entry 3, and clicking entry 3 sends
  // 3 - 1 = 2.
  if (auto k = kit::dropdown("satclassic\x1f" + ctx.device.id, {xa + 6, y0, xa + 82, y0 + 26}, k_classic,
                             s.mode <= 3 ? s.mode + 1u : 0u, t.A);
      k && *k >= 1)
    send_edits(f, {{"mode", *k - 1.0}});
  // The literal is split after \x1f because a hex escape takes in every hex digit that follows;
  // joined, the "a" of auto_gain would become part of the character code.
  if (choice_pill("csw\x1f" + ctx.device.id +
                      "\x1f"
                      "auto_gain",
                  {xa + 88, y0, xa + 168, y0 + 26}, "AUTO GAIN", s.auto_gain, theme::rgb(0x58, 0xb9, 0x8a),
                  "keep the output about as loud as the input whatever the drive"))
    send_edits(f, {{"auto_gain", s.auto_gain ? 0.0 : 1.0}});
  static const std::vector<std::string> k_os = {"2x", "4x"};
  if (auto k = kit::segment_picker("satos\x1f" + ctx.device.id, {xa + 174, y0, xa + 230, y0 + 26}, k_os,
                                   t.values[5] > 0.5 ? 1u : 0u, kit::k_value))
    send_edits(f, {{"oversample", static_cast<double>(*k)}});
}

// Transfer box: the curve against the identity line, the band between them, and the part the
// live peak reaches.
void sat_transfer_box(const SatFrame& t, int& computed, float peak) {
  ImDrawList* p = t.p;
  const SatSettings& s = t.s;
  const Rect B{t.x0, t.T, t.xt, t.y1};
  sat_open_box(p, B);
  const float cx = B.center().x, cy = B.center().y, hx = B.width() / 2 - 12, hy = B.height() / 2 - 14;
  // Maps input and output, both nominally -1 to 1, to pixels. The origin lies 6 pixels below the
  // middle, and v is limited to 1.25 so that a high output gain does not send points far outside
  // the box.
  const auto at = [&](double u, double v) {
    return Vec2{cx + static_cast<float>(u) * hx,
                cy + 6 - static_cast<float>(std::clamp(v, -1.25, 1.25)) * hy};
  };
  for (double g : {-0.5, 0.0, 0.5}) {
    const Color c = g == 0 ? kit::k_grid : kit::k_grid_dim;
    // The grid lines run to 1.2 and may pass the box's edge, where the clip cuts them: in a box
    // 200 wide hx is 88, so they reach 105.6 from the centre against 100 available.
    const Vec2 a = at(g, -1.2), b = at(g, 1.2), l = at(-1.2, g), r = at(1.2, g);
    const float gx = kit::hairline_at(a.x), gy = kit::hairline_at(l.y);
    p->AddLine(ImVec2(gx, a.y), ImVec2(gx, b.y), kit::col(c));
    p->AddLine(ImVec2(l.x, gy), ImVec2(r.x, gy), kit::col(c));
  }
  // Whatever sat_transfer depends on has to be in curve_in, or the cached curve would not follow a
  // change of it. The index given to id_of_name_index (10 to 14 in this panel) tells the pictures
  // of one device apart and must stay unique.
  const std::uint64_t fp = color::picture_fingerprint(t.curve_in, B);
  const std::vector<Vec2> id = color::cached_points(color::id_of_name_index(t.ctx.device.id, 10), fp, [&] {
    ++computed;
    std::vector<Vec2> pts;
    for (int i = 0; i <= 100; ++i) pts.push_back(at(i / 50.0 - 1, i / 50.0 - 1));
    return pts;
  });
  const std::vector<Vec2> tr = color::cached_points(color::id_of_name_index(t.ctx.device.id, 11), fp, [&] {
    ++computed;
    std::vector<Vec2> pts;
    for (int i = 0; i <= 200; ++i) pts.push_back(at(i / 100.0 - 1, sat_transfer(s, i / 100.0 - 1)));
    return pts;
  });
  // The band between the identity line and the curve, point by point of the curve.
  std::vector<Vec2> diagonal(tr.size());
  // The cached identity line has 101 points and the curve 201, so the band gets its own diagonal
  // with one point for each point of the curve, at the same x.
  for (std::size_t i = 0; i < tr.size(); ++i) diagonal[i] = at(i / 100.0 - 1, i / 100.0 - 1);
  kit::fill_between(p, tr, diagonal, kit::col(t.A, 45));
  kit::polyline(p, id, kit::col(kit::k_zero), 1);
  kit::polyline(p, tr, kit::col(t.A), 2.2f);
  // 0.003 is about -50 dB; below it the signal counts as silent and no live part is drawn. The 41
  // points run from -peak to +peak and are not cached, as the peak moves from frame to frame.
  if (peak > 0.003f) {
    std::vector<Vec2> live;
    for (int k = 0; k <= 40; ++k) {
      const double u = peak * (k / 20.0) - peak;
      live.push_back(at(u, sat_transfer(s, u)));
    }
    // A wide faint stroke first, then the solid line on top of it, which gives the live part a
    // glow.
    kit::polyline(p, live, IM_COL32(255, 255, 255, 35), 7);
    kit::polyline(p, live, IM_COL32(255, 255, 255, 255), 3);
  }
  const Rect cap =
      pw::caps(p, pw::k_left_center, kit::upper(sat_mode_name(s.mode)), kit::k_caption, {t.x0 + 8, t.T + 10});
  // The right-hand text is dropped when it would come closer than 14 pixels to the caption, whose
  // width varies with the mode's name.
  if (cap.right + 14 + pw::text_width("in \u2192 out", 9, theme::Face::mono) <= t.xt - 8)
    pw::paint_text(p, pw::k_right_center, "in \u2192 out", kit::k_caption, {t.xt - 8, t.T + 10}, 9,
                   theme::Face::mono);
  sat_close_box(p, B);
}

// Drive meter: the level in four zones, its word, and the automatic gain's make-up.
void sat_drive_meter(const SatFrame& t, float level) {
  ImDrawList* p = t.p;
  const SatSettings& s = t.s;
  const float cm = t.xt + 33, y1 = t.y1;
  pw::caps(p, pw::k_center, "DRIVE", kit::k_caption, {cm, t.T + 10});
  const float yt = t.T + 24, yb = y1 - 34, H = yb - yt;
  // Maps -24 to +24 dB onto the bar from bottom to top and pins anything beyond to the ends; 0 dB
  // is the middle.
  const auto ly = [&](double d) { return yb - H * static_cast<float>(std::clamp((d + 24) / 48, 0.0, 1.0)); };
  const Color zones[] = {k_sat_green, kit::k_amber, k_sat_red, k_sat_crush};
  for (int z = 0; z < 4; ++z) {
    const double lo = -24 + 12 * z, hi = lo + 12;
    p->AddRectFilled(ImVec2(cm - 7, ly(hi)), ImVec2(cm + 7, ly(lo)), kit::col(zones[z], 40));
    // Each 12 dB zone has a dim background and is filled up to the level. At 6 dB the two lower
    // zones are full, the third is filled halfway and the fourth stays dim.
    const double top = std::min(static_cast<double>(level), hi);
    if (top > lo)
      p->AddRectFilled(ImVec2(cm - 6, ly(top)), ImVec2(cm + 6, ly(lo)),
                       kit::col(t.bypass ? kit::k_caption : (z == 2 ? t.A : zones[z])));
  }
  p->AddLine(ImVec2(cm - 11, kit::hairline_at(ly(0))), ImVec2(cm + 11, kit::hairline_at(ly(0))),
             kit::col(kit::k_value));
  ::app::widgets::hairline_outline(p, {cm - 7, yt, cm + 7, yb}, kit::col(theme::k_line), 2);
  const std::string_view word = drive_zone(level);
  // These limits repeat those of drive_zone so that word and colour match; change both together.
  const int zone = level < -12 ? 0 : level < 0 ? 1 : level < 12 ? 2 : 3;
  pw::paint_text(p, pw::k_center, word, t.playing && !t.bypass && level > -24 ? zones[zone] : kit::k_caption,
                 {cm, y1 - 22}, 9);
  // While playing with a tap, the figure is the tap's own reading; otherwise it is the make-up
  // computed from the settings, converted to dB.
  const std::string makeup = !s.auto_gain         ? std::string("AUTO OFF")
                             : t.playing && t.tap ? fmt::format("{:+.1f}", t.tap->bin(3))
                                                  : fmt::format("{:+.1f}", 20 * std::log10(s.comp));
  pw::paint_text(p, pw::k_center, makeup, kit::k_value, {cm, y1 - 9}, 8.5f, theme::Face::mono);
}

// The sine through the curve, at the live peak (else -6 dB), beside the clean one.
void sat_sine_box(const SatFrame& t, Rect B, const std::vector<float>& sine_in, double amp, int& computed,
                  float peak) {
  ImDrawList* p = t.p;
  const SatSettings& s = t.s;
  sat_open_box(p, B);
  const float cy = B.center().y, h = B.height();
  // Shows values up to 1.6 either way, so a shaped wave taller than the clean one still has room
  // before it is cut flat.
  const auto vy = [&](double v) {
    return cy + 8 + (h / 2 - 16) * static_cast<float>(-std::clamp(v, -1.6, 1.6) / 1.6);
  };
  p->AddLine(ImVec2(B.left, kit::hairline_at(vy(0))), ImVec2(B.right, kit::hairline_at(vy(0))),
             kit::col(kit::k_grid));
  const std::uint64_t fp = color::picture_fingerprint(sine_in, B);
  // About one point for every two pixels, and at least 8 steps in a very narrow box.
  const int N = std::max(8, static_cast<int>(B.width() / 2));
  const auto wave = [&](bool shaped) {
    std::vector<Vec2> pts;
    for (int i = 0; i <= N; ++i) {
      const double u = static_cast<double>(i) / N, v = std::sin(4 * std::numbers::pi * u);
      // The shaped value is divided by amp to set it against the clean sine of height 1, so a
      // quiet peak still fills the picture. amp must not be 0; draw() passes either a peak above
      // 0.003 or 0.5. The box shows two periods.
      pts.push_back(
          {B.left + static_cast<float>(u) * B.width(), vy(shaped ? sat_transfer(s, amp * v) / amp : v)});
    }
    return pts;
  };
  const std::vector<Vec2> clean = color::cached_points(color::id_of_name_index(t.ctx.device.id, 12), fp, [&] {
    ++computed;
    return wave(false);
  });
  const std::vector<Vec2> shaped =
      color::cached_points(color::id_of_name_index(t.ctx.device.id, 13), fp, [&] {
        ++computed;
        return wave(true);
      });
  kit::fill_between(p, clean, shaped, kit::col(t.A, 56));
  kit::polyline(p, clean, kit::col(kit::k_in, 229), 1);
  kit::polyline(p, shaped, kit::col(t.A), 2);
  const Rect cap =
      pw::caps(p, pw::k_left_center, "A SINE THROUGH IT", kit::k_caption, {B.left + 8, t.T + 10});
  const std::string right = peak > 0.003f ? fmt::format("at the live peak, {:.1f} dB", 20 * std::log10(peak))
                                          : std::string("at -6 dB");
  if (cap.right + 14 + pw::text_width(right, 9, theme::Face::mono) <= t.x1 - 8)
    pw::paint_text(p, pw::k_right_center, right, kit::k_value, {t.x1 - 8, t.T + 10}, 9, theme::Face::mono);
  sat_close_box(p, B);
}

// The harmonics of that sine: ten bars in dB below the fundamental, even and odd coloured apart,
// and the distortion in all.
void sat_harmonics_box(const SatFrame& t, Rect B, Rect sine_box, const std::vector<float>& sine_in,
                       double amp, int& computed) {
  ImDrawList* p = t.p;
  const float xr = B.left, x1 = t.x1, y1 = t.y1;
  sat_open_box(p, B);
  // The point cache here holds data, not pixels: x is the harmonic's number and y its amplitude.
  // The bars are laid out anew each frame from B, so the fingerprint can share the sine's box.
  const std::uint64_t fp = color::picture_fingerprint(sine_in, sine_box);
  const std::vector<Vec2> hv = color::cached_points(color::id_of_name_index(t.ctx.device.id, 14), fp, [&] {
    ++computed;
    const std::array<double, 11> h = sat_harmonics(t.s, amp);
    std::vector<Vec2> pts;
    for (std::size_t k = 0; k < h.size(); ++k)
      pts.push_back({static_cast<float>(k), static_cast<float>(h[k])});
    return pts;
  });
  std::array<double, 11> h{};
  for (std::size_t k = 0; k < h.size() && k < hv.size(); ++k) h[k] = hv[k].y;
  const float ct = B.top + 26, cb = y1 - 18, ch = cb - ct;
  static constexpr const char* k_db_labels[] = {"0", "-20", "-40", "-60"};
  for (int i = 0; i < 4; ++i) {
    // The pixel row the line falls in (AddLine adds the half pixel to its top edge).
    const float y = std::floor(ct + ch * static_cast<float>(i) / 3);
    p->AddLine(ImVec2(B.left, y), ImVec2(B.right, y), kit::col(kit::k_grid_dim));
    pw::paint_text(p, pw::k_right_center, k_db_labels[i], kit::k_caption, {x1 - 5, y + 0.5f - 6.5f}, 8.5f,
                   theme::Face::mono);
  }
  // Ten equal columns, with 14 pixels free on the left and 34 on the right for the dB labels.
  const float step = ((x1 - 34) - (xr + 14)) / 10;
  for (int k = 1; k <= 10; ++k) {
    const float bk = xr + 14 + step * (static_cast<float>(k) - 0.5f), hw = std::min(0.28f * step, 11.0f);
    const double rel = h[static_cast<std::size_t>(k)] / std::max(h[1], 1e-9);
    // Height on a 60 dB scale: a harmonic at a tenth of the fundamental is at -20 dB, so its bar
    // starts a third of the way down. The floor of 1e-6 keeps the logarithm finite, and anything
    // at or below -60 dB ends up with no height.
    const float top =
        ct + ch * static_cast<float>(std::clamp(-20 * std::log10(std::max(rel, 1e-6)) / 60, 0.0, 1.0));
    const Color c = k == 1 ? kit::k_value : k % 2 == 0 ? kit::k_teal : t.A;
    p->AddRectFilled(ImVec2(bk - hw, top), ImVec2(bk + hw, cb), kit::col(c), 2);
    pw::paint_text(p, pw::k_center, k == 1 ? std::string("f") : std::to_string(k), kit::k_value, {bk, y1 - 9},
                   8.5f, theme::Face::mono);
  }
  const CaptionChip legend[] = {{"EVEN", kit::k_teal}, {"ODD", t.A}};
  section_title(B, "HARMONICS", legend, fmt::format("THD {:.1f} %", sat_thd(h)), kit::k_value);
  sat_close_box(p, B);
}

// The knob strip: the drive, the extra drive's chip, then the tone and output knobs.
void sat_knob_strip(const SatFrame& t, const PanelLayout& fr) {
  const PanelCtx& ctx = t.ctx;
  // kx is the knob's centre. The knob is 1.3 ks wide, so half of it, 0.65 ks, puts its left edge
  // 24 pixels into the strip; the chip, divider and knob row are then placed from its right edge.
  const float ks = fr.knob_size, yr = fr.knobs.top + 8, kx = fr.knobs.left + 24 + 0.65f * ks;
  param_knob(ctx, "drive_db", "DRIVE", t.A, nullptr, kx, yr + ks / 2 - 2, 1.3f * ks);
  const float chip = kx + 0.65f * ks + 18;
  const bool punish = t.s.punish;
  if (choice_pill("csw\x1f" + ctx.device.id +
                      "\x1f"
                      "punish",
                  {chip, yr + ks / 2 - 11, chip + 80, yr + ks / 2 + 11}, "PUNISH +18", punish, k_sat_crush,
                  "18 dB of extra drive, for crushed and destroyed sounds"))
    send_edits(t.f, {{"punish", punish ? 0.0 : 1.0}});
  t.p->AddLine(ImVec2(kit::hairline_at(chip + 92), fr.knobs.top + 8),
               ImVec2(kit::hairline_at(chip + 92), fr.knobs.bottom - 8), kit::col(theme::k_divider));
  static constexpr std::pair<const char*, const char*> k_knobs[] = {{"tilt_db", "TILT"},
                                                                    {"low_cut_hz", "LOW CUT"},
                                                                    {"tone_hz", "HIGH CUT"},
                                                                    {"mix", "MIX"},
                                                                    {"output_db", "OUTPUT"}};
  knob_row(ctx, {chip + 98, yr, fr.knobs.right, yr + fr.row_height}, k_knobs, t.A, 0.85f * ks);
}

}  // namespace

// One frame of the panel. The smoothed peak_ and level_ carry over between frames, so they must be
// updated before the SatFrame is filled and the pictures are drawn.
void SaturationPanel::draw(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  const bool bypass = ctx.device.bypass;
  // 1-2. Frame and parameters (the automatic gain only from a pending edit or the device).
  const PanelLayout fr = panel_frame(f.rect, 1);
  const float x0 = fr.graph.left, y0 = fr.graph.top, x1 = fr.graph.right, y1 = fr.graph.bottom;
  static constexpr const char* k_keys[] = {"drive_db", "mode", "mix", "output_db", "punish", "oversample"};
  std::array<double, std::size(k_keys)> values = {};
  dsp::ParamMap params = kit::param_values(ctx, k_keys, values);
  auto pending = f.ctx.inspector.param_edits.find("auto_gain");
  auto stored = ctx.device.params.find("auto_gain");
  // auto_gain is not among k_keys, so it is put into the map here, before sat_settings reads it.
  // An edit still pending wins over the device's stored value; with neither it is off.
  params.insert_or_assign("auto_gain", pending != f.ctx.inspector.param_edits.end() ? pending->second.value
                                       : stored != ctx.device.params.end()          ? stored->second
                                                                                    : 0.0);
  const SatSettings s = sat_settings(params);
  // 3. Meter state.
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  const bool playing = f.ctx.snapshot.transport.playing;
  const float target = playing && tap ? std::clamp(tap->bin(0), 0.0f, 1.0f) : 0.0f;
  // Rises at once and falls by 8 % of the distance per drawn frame: from 1.0 with no signal it
  // goes to 0.92, then 0.846, and drops under the 0.003 threshold after about 70 frames.
  peak_ = target > peak_ ? target : peak_ + (target - peak_) * 0.08f;
  if (peak_ < 0) peak_ = 0;
  // The floor of 1e-7 corresponds to -140 dB, the same value used when there is no tap. When
  // stopped the target is -60 dB, low enough for the meter to empty and its word to become the
  // dash.
  const float lt = playing ? (tap ? 20 * std::log10(std::max(tap->bin(2), 1e-7f)) : -140.0f) : -60.0f;
  level_ = lt > level_ ? lt : level_ + (lt - level_) * 0.06f;
  const double amp = peak_ > 0.003f ? peak_ : 0.5;
  // The pictures' row and their shared fingerprint inputs.
  const float T = y0 + 34;
  // Initialised by position, so the values must follow the member order of SatFrame. The transfer
  // box is square unless that exceeds 42 % of the graph's width: at 200 high it is 200 wide in a
  // 600 wide graph, but 168 in a 400 wide one.
  const SatFrame t{f,
                   ctx,
                   ImGui::GetWindowDrawList(),
                   bypass,
                   bypass ? kit::k_caption : k_sat_red,
                   x0,
                   y0,
                   x1,
                   y1,
                   s,
                   values,
                   tap,
                   playing,
                   T,
                   x0 + std::min(y1 - T, 0.42f * (x1 - x0)),
                   {static_cast<float>(s.mode), static_cast<float>(s.drive_db), s.punish ? 1.0f : 0.0f,
                    s.auto_gain ? 1.0f : 0.0f, static_cast<float>(values[2]), static_cast<float>(values[3])}};
  sat_control_row(t);
  sat_transfer_box(t, computed_, peak_);
  sat_drive_meter(t, level_);
  // The sine and the harmonics.
  const float xr = t.xt + 66, ym = T + (y1 - T) / 2;
  std::vector<float> sine_in = t.curve_in;
  // The amplitude enters the fingerprint in steps of half a dB, so small movements of the peak do
  // not force the sine and the harmonics to be recomputed. 0.5 is -6.02 dB and is entered as -6.0.
  sine_in.push_back(static_cast<float>(std::round(2 * 20 * std::log10(amp)) / 2));
  const Rect sine_box{xr, T, x1, ym - 4};
  sat_sine_box(t, sine_box, sine_in, amp, computed_, peak_);
  sat_harmonics_box(t, {xr, ym + 4, x1, y1}, sine_box, sine_in, amp, computed_);
  sat_knob_strip(t, fr);
}

}  // namespace app::inspector::panels
