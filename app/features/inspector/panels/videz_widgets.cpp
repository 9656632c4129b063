/*
 * Draws small immediate-mode controls and plots into an ImGui draw list, and supplies the value
 * mapping, text formatting and preset filtering that go with them. The interactive controls keep
 * no state: they take the current choice or lit flag, sense the mouse through one shared helper
 * and return the hit or a newly picked index, which the caller has to store. Three of them fetch
 * the current window's draw list themselves, so they must run while that window is being built.
 * Plots are made in two steps, first numbers and then screen points: a wave mix becomes a
 * polyline, and a filter response in hertz and decibels is mapped into a plot rectangle. Search
 * text is split into words once, and those words are then tested against each preset.
 */
#include "app/features/inspector/panels/videz_widgets.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <numbers>

#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/presets.h"
#include "engine/util/unicode_words.h"
#include "panels/widgets.h"

namespace app::inspector::videz {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;

namespace {

// Clamping comes before the cast because converting an out-of-range double to an 8-bit integer is
// undefined.
std::uint8_t vz_channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

using ::app::widgets::v2;

Hit vz_hit(std::string_view salt, std::string_view device, std::string_view name, Rect r) {
  const panels::Control c = panels::sense_control(salt, device, name, r);
  return {c.hovered, c.held, c.clicked, c.right_clicked, c.double_clicked};
}

// Plain case-sensitive substring test, so the words must already be in the same case as the text,
// which both callers lower. An empty word list matches any text.
bool vz_all_in(std::span<const std::string> words, const std::string& text) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

std::string vz_joined(std::span<const std::string> parts) {
  std::string s;
  for (const std::string& t : parts) {
    if (!s.empty()) s += ' ';
    s += t;
  }
  return s;
}

}  // namespace

// Blends each channel on its own and keeps the opacity of `base`. With t = 0.32 a channel going
// from 100 to 200 becomes 132. `t` is not limited, but the resulting channels are.
Color mix_to(Color base, Color to, double t) noexcept {
  return rgb(vz_channel(base.r + (to.r - base.r) * t), vz_channel(base.g + (to.g - base.g) * t),
             vz_channel(base.b + (to.b - base.b) * t), base.a);
}

std::uint32_t rgba(Color c, int alpha) noexcept {
  c.a = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
  return theme::packed(c);
}

// Returns the area left for content, clear of the 26-pixel title strip and the side margins: a box
// of 0, 0, 200, 100 gives 10, 28, 190, 92.
Rect section_box(ImDrawList* p, Rect r, std::string_view title, Color accent) {
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), rgba(k_box), 7);
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.top + 26), rgba(k_hover), 7, ImDrawFlags_RoundCornersTop);
  // The dark stroke straddles the edge and the inner one covers its inside half, so on whole
  // pixels the dark ring lies just outside the box and the inner one on its outermost pixels.
  ::app::widgets::hairline_outline(p, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, rgba(k_shadow), 7);
  ::app::widgets::hairline_outline(p, r, rgba(k_outline), 7);
  p->AddRectFilled(v2(r.left + 10, r.top + 9), v2(r.left + 13, r.top + 18), rgba(accent), 1);
  pw::caps(p, pw::k_left_center, title, k_caption, {r.left + 19, r.top + 13.5f});
  return {r.left + 10, r.top + 28, r.right - 10, r.bottom - 8};
}

// Returns an index only in the frame where an unselected option is clicked. The highlight follows
// `selected`, so it moves only once the caller passes the new index back.
std::optional<std::size_t> segmented(std::string_view salt, std::string_view device, std::string_view name,
                                     Rect r, std::span<const std::string_view> options, std::size_t selected,
                                     Color accent) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), rgba(k_well), 4);
  // At least one column, so that an empty option list does not divide by zero.
  const std::size_t n = std::max<std::size_t>(options.size(), 1);
  const float w = r.width() / static_cast<float>(n);
  const float size = std::clamp(r.height() / 2, 9.0f, 11.5f);
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < options.size(); ++i) {
    // The inset of 1.5 on both sides leaves a 3-pixel gap between neighbours: at a width of 120
    // with three options, the second box runs from 41.5 to 78.5.
    const Rect b{r.left + static_cast<float>(i) * w + 1.5f, r.top + 1.5f,
                 r.left + static_cast<float>(i + 1) * w - 1.5f, r.bottom - 1.5f};
    // Each option needs its own key for sensing; the control character keeps the index apart from
    // a name that itself ends in digits.
    const std::string key = fmt::format("{}\x1f{}", name, i);
    const Hit h = vz_hit(salt, device, key, b);
    Color label = k_caption;
    if (i == selected) {
      p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), rgba(mix_to(k_hover, accent, 0.32)), 3);
      // The border is centred on the box's edge: one pixel row or column on each side.
      ::app::widgets::hairline_outline(p, {b.left - 0.5f, b.top - 0.5f, b.right + 0.5f, b.bottom + 0.5f},
                                       rgba(mix_to(k_outline, accent, 0.7)), 3);
      label = mix_to(accent, k_white, 0.45);
    } else if (h.hovered) {
      p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), rgba(k_hover), 3);
      label = k_bright;
    }
    pw::paint_text(p, pw::k_center, options[i], label, {(b.left + b.right) / 2, (b.top + b.bottom) / 2},
                   size);
    if (h.clicked && i != selected) picked = i;
  }
  return picked;
}

// Does not flip `lit` itself; the caller reads the returned hit and changes its own state.
Hit lamp_toggle(std::string_view salt, std::string_view device, std::string_view name, Rect r,
                std::string_view caption, bool lit, Color accent, std::string_view hover) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Hit h = vz_hit(salt, device, name, r);
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), rgba(h.hovered ? k_hover : k_well), 4);
  ::app::widgets::hairline_outline(p, r, rgba(lit ? mix_to(k_outline, accent, 0.7) : k_outline), 4);
  const ImVec2 light(r.left + 9, (r.top + r.bottom) / 2);
  if (lit) {
    p->AddCircleFilled(light, 5, rgba(accent, 63), 16);
    p->AddCircleFilled(light, 2.8f, rgba(accent), 12);
  } else {
    p->AddCircleFilled(light, 2.8f, rgba(k_unlit), 12);
  }
  if (!caption.empty())
    pw::paint_text(p, pw::k_left_center, caption, lit ? k_bright : k_caption, {r.left + 17, light.y}, 10.5f);
  // The hint is held back while the button is down, so it does not cover a control in use.
  if (h.hovered && !h.held && !hover.empty()) ::app::widgets::tooltip(hover);
  return h;
}

// The device part of the key is empty, so `salt` and `index` alone tell dropdowns apart, both for
// the mouse and for the popup. Two dropdowns in one window must not share the pair.
std::optional<std::size_t> dropdown(std::string_view salt, std::size_t index, Rect r,
                                    std::span<const std::string_view> labels, std::size_t current) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const std::string key = fmt::format("{}", index);
  const Hit h = vz_hit(salt, "", key, r);
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom),
                   rgba(h.hovered ? theme::k_chip_hover : theme::k_chip), 3);
  ::app::widgets::hairline_outline(p, r, rgba(theme::k_line), 3);
  // An index past the end of the labels shows a dash instead of reading outside the span.
  const std::string_view shown = current < labels.size() ? labels[current] : std::string_view("—");
  pw::text_clipped(p, {r.left + 7, r.top, r.right - 14, r.bottom}, shown, theme::k_text, 11);
  const float x = r.right - 9, cy = (r.top + r.bottom) / 2;
  p->AddTriangleFilled(v2(x - 3, cy - 1.5f), v2(x + 3, cy - 1.5f), v2(x, cy + 2.5f), rgba(theme::k_text_dim));
  const std::string popup = fmt::format("{}#{}#popup", salt, index);
  if (h.clicked) ImGui::OpenPopup(popup.c_str());
  std::optional<std::size_t> picked;
  // Set on each call, just before BeginPopup, which uses up the position even when the popup is
  // closed, so it does not leak to a later window. EndPopup may be called only when BeginPopup
  // returned true.
  ImGui::SetNextWindowPos(v2(r.left, r.bottom + 2));
  if (ImGui::BeginPopup(popup.c_str())) {
    pw::dropdown_options(labels, current, picked);
    ImGui::EndPopup();
  }
  return picked;
}

// Paints from back to front: track, value arc, marker, shadow, cap, notches, inner disc, pointer.
// `v` is the value, `z` the point the arc grows from and `m` the marker position, all as fractions
// of the sweep.
void knob_face(ImDrawList* p, Color accent, bool active, bool marker, Vec2 c, float d, float v, float z,
               float m) {
  v = std::clamp(v, 0.0f, 1.0f);
  z = std::clamp(z, 0.0f, 1.0f);
  m = std::clamp(m, 0.0f, 1.0f);
  constexpr float k_pi = std::numbers::pi_v<float>;
  // Screen y points down, so 0 lands at the lower left, 0.5 at the top and 1 at the lower right, a
  // sweep of 270 degrees with the gap at the bottom.
  const auto angle = [](float x) { return 0.75f * k_pi + x * 1.5f * k_pi; };
  // The radius is pulled in by half the stroke so that the track's outer edge stays within
  // diameter `d`. For d = 40 the stroke is 3.4 and the radius 18.3.
  const float t = std::clamp(0.085f * d, 2.2f, 4.0f), r = d / 2 - t / 2;
  const ImVec2 centre(c.x, c.y);
  p->PathArcTo(centre, r, angle(0), angle(1), 68);
  p->PathStroke(rgba(k_well), 0, t);
  // Ordering the ends lets the arc grow either way from `z`: with z = 0.5 and v = 0.25 it covers
  // 0.25 to 0.5.
  const float a0 = angle(std::min(v, z)), a1 = angle(std::max(v, z));
  if (a1 - a0 > 0.02f) {
    // One segment per 0.07 radians or less, which for the full sweep gives 68, the same count as
    // the track.
    const int segs = std::max(static_cast<int>(std::ceil((a1 - a0) / 0.07f)), 2);
    p->PathArcTo(centre, r, a0, a1, segs);
    p->PathStroke(rgba(accent, 40), 0, t + 2.5f);
    if (t - 0.6f > 0) {
      // PathStroke clears the path, so the arc is built again for the narrower stroke over the
      // glow.
      p->PathArcTo(centre, r, a0, a1, segs);
      p->PathStroke(rgba(active ? mix_to(accent, k_white, 0.2f) : accent), 0, t - 0.6f);
    }
  }
  if (marker)
    p->AddCircleFilled(v2(c.x + std::cos(angle(m)) * r, c.y + std::sin(angle(m)) * r), 0.55f * t,
                       rgba(k_amber), 10);
  // Leaves 3 pixels between the inner edge of the track and the cap.
  const float b = r - t / 2 - 3;
  p->AddCircleFilled(v2(c.x, c.y + 2), b + 1, IM_COL32(0, 0, 0, 150), 28);
  p->AddCircleFilled(centre, b, rgba(active ? rgb(0x3a, 0x31, 0x2b) : rgb(0x2b, 0x24, 0x20)), 28);
  // The notch count follows the cap's size within 14 to 40; a 40-pixel knob has a cap radius of
  // 13.6 and gets 21.
  const int n = std::clamp(static_cast<int>(std::floor(1.6f * b)), 14, 40);
  for (int i = 0; i < n; ++i) {
    const float a = 2 * k_pi * static_cast<float>(i) / static_cast<float>(n);
    p->AddLine(v2(c.x + std::cos(a) * (b - 2.4f), c.y + std::sin(a) * (b - 2.4f)),
               v2(c.x + std::cos(a) * (b - 0.6f), c.y + std::sin(a) * (b - 0.6f)),
               rgba(rgb(0x1a, 0x15, 0x12)), 1);
  }
  p->AddCircleFilled(centre, b - 3.2f, rgba(active ? rgb(0x33, 0x2b, 0x26) : rgb(0x25, 0x1f, 0x1b)), 28);
  p->AddCircle(centre, b - 3.2f, rgba(rgb(0x3f, 0x35, 0x2e)), 28, 1);
  const float a = angle(v);
  const ImVec2 tip(c.x + std::cos(a) * (b - 4.5f), c.y + std::sin(a) * (b - 4.5f));
  p->AddLine(v2(c.x + std::cos(a) * 0.2f * b, c.y + std::sin(a) * 0.2f * b), tip,
             rgba(active ? k_white : k_bright), std::clamp(0.05f * d, 1.6f, 2.6f));
  p->AddCircleFilled(tip, std::clamp(0.045f * d, 1.5f, 2.8f), rgba(accent), 10);
}

// Maps a value to 0..1 for a control: logarithmic for Hz with a positive minimum, cube root for
// ms, linear otherwise. In 20 to 20000 Hz, 200 Hz gives 1/3; in 0 to 1000 ms, 125 ms gives 0.5, so
// short times get more of the travel. `unit_denorm` must stay its inverse.
double unit_norm(const dsp::ParamSpec& row, double value) noexcept {
  // std::clamp requires min not to exceed max, so the row's range must be in order.
  const double v = std::clamp(value, row.min, row.max);
  // A one-value range has no logarithmic span; it sits at 0 as in the linear rule.
  if (row.unit == "Hz" && row.min > 0 && row.max > row.min)
    return std::log(v / row.min) / std::log(row.max / row.min);
  if (row.unit == "ms") return std::cbrt((v - row.min) / std::max(row.max - row.min, 1e-12));
  // The tiny floor on the divisor makes a one-value range give 0 rather than 0/0.
  return (v - row.min) / std::max(row.max - row.min, 1e-12);
}

// Inverse of `unit_norm`: 0.5 in 20 to 20000 Hz gives about 632 Hz, and 0.5 in 0 to 1000 ms gives
// 125 ms. A change to one curve has to be made in both.
double unit_denorm(const dsp::ParamSpec& row, double n) noexcept {
  n = std::clamp(n, 0.0, 1.0);
  if (row.unit == "Hz" && row.min > 0) return row.min * std::pow(row.max / row.min, n);
  if (row.unit == "ms") return row.min + n * n * n * (row.max - row.min);
  return row.min + n * (row.max - row.min);
}

// Snaps to a step that grows with the value for Hz and ms: 45.67 Hz becomes 45.7, 1234 Hz becomes
// 1230 and 15678 Hz becomes 15700. Units without a rule of their own use steps of 0.01.
double round_by_unit(const dsp::ParamSpec& row, double v) noexcept {
  const auto to = [](double x, double step) { return std::round(x / step) * step; };
  double out = v;
  if (row.unit == "Hz")
    out = to(v, v < 100 ? 0.1 : v < 1000 ? 1 : v < 10000 ? 10 : 100);
  else if (row.unit == "ms")
    out = to(v, v < 100 ? 0.1 : 1);
  else if (row.unit == "dB")
    out = to(v, 0.1);
  else
    out = to(v, 0.01);
  // Rounding can step over a limit, so the range is applied last: with a maximum of 0.996, the
  // value 0.996 rounds to 1.00 and is brought back.
  return std::clamp(out, row.min, row.max);
}

namespace {

// `v` with `decimals` decimals, halves rounded away from zero; with `sign`, "+" for zero and
// positive values and "-" for negative ones.
std::string fixed(double v, int decimals, bool sign = false) {
  // Rounding happens here, before formatting, because the formatter alone would not take exact
  // halves away from zero.
  const double scale = std::pow(10.0, decimals);
  double r = std::round(v * scale) / scale;
  if (r == 0) r = 0;  // no "-0"
  const std::string text = fmt::format("{:.{}f}", std::abs(r), decimals);
  // The sign comes from the value before rounding: -0.04 with one decimal reads "-0.0" when signs
  // are asked for and "0.0" when not.
  if (v < 0 && (sign || r != 0)) return "-" + text;
  return sign ? "+" + text : text;
}

}  // namespace

// The unit is chosen from the unrounded value: 4.25 reads "4.3 ms", 250 reads "250 ms" and 1500
// reads "1.50 s".
std::string time_text(double ms) {
  if (ms < 10) return fixed(ms, 1) + " ms";
  if (ms < 1000) return fixed(ms, 0) + " ms";
  return fixed(ms / 1000, 2) + " s";
}

std::string format_value(const dsp::ParamSpec& row, double v) {
  const std::string_view u = row.unit;
  // A row without a unit is a fraction shown as a percentage. It carries a sign only if its range
  // goes below zero, so 0.25 reads "+25%" there and "25%" elsewhere.
  if (u.empty()) return fixed(v * 100, 0, row.min < 0) + "%";
  if (u == "Hz") return v < 1000 ? fixed(v, 0) + " Hz" : fixed(v / 1000, 2) + " kHz";
  if (u == "ms") return time_text(v);
  if (u == "dB") return fixed(v, 1, true) + " dB";
  if (u == "st") return fixed(v, 0, true) + " st";
  if (u == "cents") return fixed(v, 0, true) + " ct";
  if (u == "enum") {
    const auto row_index = dsp::videz::index(row.name);
    const auto names = row_index ? dsp::videz::enum_names(*row_index) : std::nullopt;
    // Negative values fall to the first name; an index past the last name, or a row without names,
    // gives an empty string.
    const double k = std::max(std::round(v), 0.0);
    if (!names || k >= static_cast<double>(names->size())) return {};
    return std::string((*names)[static_cast<std::size_t>(k)]);
  }
  return fixed(v, 2);
}

// The first three weights add up to 1, and the fourth number is the pulse width. Negative `wave`
// values count as 0, and those that round to 6 or more take the default branch.
WaveMix wave_mix(double wave, double shape) noexcept {
  const long w = std::lround(std::max(wave, 0.0));
  const float s = static_cast<float>(shape);
  switch (w) {
    case 0:
      return {1, 0, 0, 0.5f};
    case 1:
      return {0.5f, 0.5f, 0, 0.5f};
    case 2:
      return {0, 1, 0, 0.5f};
    case 3:
    case 4:
    case 5: {
      const float base = w == 3 ? 0.5f : w == 4 ? 0.3f : 0.12f;
      // A shape of 0.5 gives the base width. For wave 3 a shape of 1 gives 0.88; for wave 5 a
      // shape of 0 would give -0.26 and is held at 0.03, so the pulse never turns into a flat
      // line.
      return {0, 0, 1, std::clamp(base + (s - 0.5f) * 0.76f, 0.03f, 0.97f)};
    }
    default: {
      // Crossfades through the three weights, one third of the range each, then narrows the width
      // from 0.5 to 0.06. The pieces meet at 1/3 and 2/3, so there is no jump. At 0.5 the second
      // and third weights are both 0.5.
      const float c = std::clamp(s, 0.0f, 1.0f);
      if (c < 1.0f / 3) return {1 - 3 * c, 3 * c, 0, 0.5f};
      if (c < 2.0f / 3) return {0, 1 - 3 * (c - 1.0f / 3), 3 * (c - 1.0f / 3), 0.5f};
      return {0, 0, 1, 0.5f - 1.32f * (c - 2.0f / 3)};
    }
  }
}

std::vector<Vec2> wave_points(const WaveMix& w, Rect r) {
  std::vector<Vec2> pts;
  pts.reserve(97);
  const float mid = (r.top + r.bottom) / 2;
  for (int i = 0; i <= 96; ++i) {
    const float c = static_cast<float>(i) / 96;
    // One and a half cycles starting a quarter cycle in, where the triangle crosses zero.
    float ph = 1.5f * c + 0.25f;
    ph -= std::floor(ph);
    float v = 0;
    if (w.saw > 0) v = w.saw * (2 * ph - 1);
    // Subtracting 2 * width - 1, the pulse's mean, centres it on the middle line. At a width of
    // 0.12 its levels are 1.76 and -0.24, and the upper one is then limited to 1.3.
    if (w.pulse > 0) v += w.pulse * ((ph < w.width ? 1.0f : -1.0f) - (2 * w.width - 1));
    if (w.triangle > 0) v += w.triangle * (1 - 4 * std::fabs(ph - 0.5f));
    v = std::clamp(v, -1.3f, 1.3f);
    // The limit of 1.3 times 0.36 is 0.468 of the height, so the curve stays inside the rectangle
    // vertically.
    pts.push_back({r.left + c * r.width(), mid - 0.36f * v * r.height()});
  }
  return pts;
}

void wave_preview(ImDrawList* p, Rect r, const WaveMix& w, Color c, bool glow) {
  const std::vector<Vec2> pts = wave_points(w, r);
  std::vector<ImVec2> v(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) v[i] = v2(pts[i].x, pts[i].y);
  // The colour keeps its own opacity: the glow is 45 / 255 of it, and a clear colour draws nothing.
  const int glow_alpha = (c.a * 45 + 127) / 255;
  // The wide glow goes first so that the thin line lies on top of it.
  if (glow && glow_alpha > 0) p->AddPolyline(v.data(), static_cast<int>(v.size()), rgba(c, glow_alpha), 0, 4);
  if (c.a > 0) p->AddPolyline(v.data(), static_cast<int>(v.size()), rgba(c, c.a), 0, 1.6f);
}

// Gain in dB at `f` of four equal one-pole low-pass stages in a feedback loop, computed directly
// from the transfer function. Without feedback each stage used loses about 3 dB at the cutoff, so
// `pole` 3, the four-stage output, reads about -12 dB there.
double ladder_db(double f, const LadderInputs& in) noexcept {
  const double fs = in.sample_rate;
  // tan() makes up for the bilinear transform's frequency warping so that the corner falls on the
  // cutoff. The upper limit of 0.49 keeps the angle below its pole at half the sample rate.
  const double g = std::tan(std::numbers::pi * std::clamp(in.cutoff / fs, 1e-6, 0.49));
  const double w = 2 * std::numbers::pi * std::min(f / fs, 0.4999);
  const std::complex<double> zi = std::polar(1.0, -w);
  const std::complex<double> stage = g * (1.0 + zi) / ((1.0 + g) - (1.0 - g) * zi);
  const int s = std::clamp(in.pole, 0, 3);
  const std::complex<double> h4 = stage * stage * stage * stage;
  // `pole` 0 to 3 taps the output after one to four stages, but the loop is always closed around
  // all four. At the cutoff h4 is -1/4, so a feedback of 3 leaves a denominator of 0.25 and raises
  // that point fourfold. A compensation of 1 keeps the level at very low frequencies at 0 dB; with
  // 0 it drops to 1 / (1 + feedback).
  const double mag = (1 + in.feedback * in.compensation) * std::abs(std::pow(stage, s + 1)) /
                     std::abs(1.0 + in.feedback * h4);
  // The floor keeps log10 away from zero and ends the curve at -120 dB.
  return 20 * std::log10(std::max(mag, 1e-6));
}

std::vector<std::pair<double, double>> ladder_response(const LadderInputs& in) {
  std::vector<std::pair<double, double>> out;
  // An inverted range gives an empty result; without this test its negative length would turn into
  // a huge reservation.
  if (in.end >= in.start) out.reserve(static_cast<std::size_t>(in.end - in.start) + 1);
  for (int i = in.start; i <= in.end; ++i) {
    // 160 steps span three decades, evenly spaced on a logarithmic axis: 0 is 20 Hz, 80 about 632
    // Hz and 160 is 20 kHz. Both ends of the range are included.
    const double f = 20 * std::pow(1000.0, i / 160.0);
    out.emplace_back(f, ladder_db(f, in));
  }
  return out;
}

// Places 20 Hz and 20 kHz 6 pixels inside the plot's sides: in a plot 312 wide starting at 0, 200
// Hz lands at x = 106. Level is limited to the dB range but frequency is not, so `hz` must be
// positive and a value outside the range falls beyond those margins. `top_db` must be greater than
// `bottom_db`.
Vec2 response_point(double hz, double db, Rect plot, double top_db, double bottom_db) noexcept {
  const double x = plot.left + 6 + std::log10(hz / 20) / 3 * (plot.width() - 12);
  const double y = plot.top + 8 +
                   (top_db - std::clamp(db, bottom_db, top_db)) / (top_db - bottom_db) * (plot.height() - 16);
  return {static_cast<float>(x), static_cast<float>(y)};
}

std::vector<Vec2> response_to_screen(std::span<const std::pair<double, double>> points, Rect plot,
                                     double top_db, double bottom_db) {
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (const auto& [hz, db] : points) out.push_back(response_point(hz, db, plot, top_db, bottom_db));
  return out;
}

// Flattens joined cubic curves, starting at x = 0 and `y0`. Each segment holds two control points
// and its end, and adds ten points, so two segments give 21.
std::vector<Vec2> bezier_points(std::span<const std::array<Vec2, 3>> segments, float y0) {
  std::vector<Vec2> out;
  out.reserve(1 + 10 * segments.size());
  Vec2 p0{0, y0};
  out.push_back(p0);
  for (const std::array<Vec2, 3>& s : segments) {
    for (int i = 1; i <= 10; ++i) {
      if (i == 10) {
        // The end point is copied rather than computed, so it is exact and the next segment starts
        // from the very same point.
        out.push_back(s[2]);
        break;
      }
      const float t = static_cast<float>(i) / 10, u = 1 - t;
      const float a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
      out.push_back(
          {a * p0.x + b * s[0].x + c * s[1].x + d * s[2].x, a * p0.y + b * s[0].y + c * s[1].y + d * s[2].y});
    }
    p0 = s[2];
  }
  return out;
}

void mini_keys(ImDrawList* p, Rect r, int low, int high, bool lit, int note, Color accent) {
  const auto black = [](int n) {
    // The second remainder handles negative notes, for which % gives a negative result: -1 becomes
    // 11.
    const int pc = ((n % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
  };
  int whites = 0;
  for (int n = low; n <= high; ++n) whites += black(n) ? 0 : 1;
  // The key width is the rectangle shared among the white keys, so a range without any draws
  // nothing.
  if (whites == 0) return;
  const float w = r.width() / static_cast<float>(whites);
  int j = 0;
  for (int n = low; n <= high; ++n) {
    if (black(n)) continue;
    const float x = r.left + static_cast<float>(j) * w;
    const bool on = lit && n == note;
    if (on) p->AddRectFilled(v2(x - 2, r.top - 2), v2(x + w + 1, r.bottom + 2), rgba(accent, 63), 4);
    p->AddRectFilled(v2(x, r.top), v2(x + w - 1, r.bottom), rgba(on ? accent : rgb(0xcf, 0xc3, 0xb6)), 3,
                     ImDrawFlags_RoundCornersBottom);
    // Names each C by octave, with note 60 as C4.
    if (n % 12 == 0)
      pw::paint_text(p, pw::k_center, fmt::format("C{}", n / 12 - 1), on ? k_background : k_dim,
                     {x + w / 2, r.bottom - 7}, 8, theme::Face::mono);
    ++j;
  }
  // Black keys need a second pass because they overlap two white keys, and whites drawn later
  // would cover them. Each one is found from the white key on its left and centred on the seam: it
  // starts 0.3 of a key before it and is 0.6 wide.
  j = 0;
  for (int n = low; n <= high; ++n) {
    if (black(n)) continue;
    if (n + 1 <= high && black(n + 1)) {
      const float x = r.left + static_cast<float>(j + 1) * w - 0.3f * w;
      p->AddRectFilled(v2(x, r.top), v2(x + 0.6f * w, r.top + 0.6f * r.height()),
                       rgba(lit && n + 1 == note ? accent : rgb(0x1c, 0x17, 0x14)), 2,
                       ImDrawFlags_RoundCornersBottom);
    }
    ++j;
  }
}

std::vector<std::string> search_words(std::string_view search) { return util::unicode_words(search); }

bool user_preset_matches(std::span<const std::string> words, const fx_presets::UserPreset& preset) {
  if (words.empty()) return true;
  // The words may be found in different fields. The spaces between fields stop the end of one and
  // the start of the next from running together into a false match.
  return vz_all_in(words,
                   util::unicode_lower(preset.name + " " + preset.about + " " + vz_joined(preset.tags)));
}

bool factory_preset_matches(std::span<const std::string> words, const dsp::videz::presets::Preset& preset) {
  if (words.empty()) return true;
  return vz_all_in(words, util::unicode_lower(preset.name + " " + preset.about + " " + preset.category + " " +
                                              vz_joined(preset.tags)));
}

// Tab 0 lets everything through and tab 1 the favourites, matched by exact name; otherwise the
// category must equal the tab's label.
bool tab_filter(std::size_t tab, std::span<const std::string> favourites,
                std::span<const std::string_view> tabs, std::string_view name, std::string_view category) {
  if (tab == 0) return true;
  if (tab == 1 && std::find(favourites.begin(), favourites.end(), name) != favourites.end()) return true;
  // The empty test must come first, since size() - 1 would wrap around on an empty span. A tab
  // past the end counts as the last one.
  return !tabs.empty() && category == tabs[std::min(tab, tabs.size() - 1)];
}

// Splits text into its non-empty lines, keeping order and duplicates: "a\r\n\nb" gives "a" and
// "b".
std::vector<std::string> favourite_lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Only a line ended by a newline loses its carriage return. Trimming before the empty test
    // also drops lines that held nothing else.
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(line);
    if (last) break;
    at = end + 1;
  }
  return out;
}

}  // namespace app::inspector::videz
