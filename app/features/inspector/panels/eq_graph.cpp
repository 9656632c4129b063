// The equaliser's response graph: spectra, band curves and totals (drawn from the device's own
// section design), the handles and read-out, the pointer and wheel gestures and the band menu.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/eq_panel_ctx.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/spectrum_view.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/space/graph_cache.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::eq {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
using panels::kit::col;
using Color = ::panels::theme::Color;

namespace {

constexpr Color k_eq_gold = theme::rgb(0xd9, 0xb8, 0x3c);

// Draws alternating 3-point dashes and gaps along the path. The carry holds how much of the
// current dash is used up and passes from segment to segment, so the pattern runs on round
// corners: a 5-point segment draws 3, skips 2, and the next one starts with 1 more point of gap.
void eq_dashed(ImDrawList* p, const std::vector<Vec2>& pts, ImU32 c, float width) {
  float carry = 0;
  bool on = true;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    Vec2 a = pts[i - 1];
    const Vec2 b = pts[i];
    float len = std::hypot(b.x - a.x, b.y - a.y);
    // Two equal points have length 0 and skip the loop, so the division by len is never by zero.
    while (len > 0) {
      const float step = std::min(3 - carry, len);
      const float t = step / len;
      const Vec2 m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      if (on) p->AddLine(::app::widgets::v2(a), ::app::widgets::v2(m), c, width);
      a = m;
      len -= step;
      carry += step;
      if (carry >= 3) {
        carry = 0;
        on = !on;
      }
    }
  }
}

// Moves each channel the fraction k of its way to 255: 100 at 0.5 becomes 178.
Color eq_toward_white(Color c, float k) {
  const auto f = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v + (255 - v) * k)); };
  return theme::rgb(f(c.r), f(c.g), f(c.b));
}
Color eq_darker(Color c, float k) {
  const auto f = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * k)); };
  return theme::rgb(f(c.r), f(c.g), f(c.b));
}

}  // namespace

// The order matters. The curves go down first, input then updates the hover, the drag and the band
// data, and the handles are drawn last, over the curves and from those updated values.
void EqPanel::graph(Ctx& c) {
  graph_pictures(c);
  graph_input(c);
  graph_handles(c);
}

void EqPanel::graph_pictures(Ctx& c) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect G = c.axes.g;
  const EqAxes& A = c.axes;
  const double range = A.range;
  // 1-2. Background and frequency grid.
  p->AddRectFilled(ImVec2(G.left, G.top), ImVec2(G.right, G.bottom), col(panels::kit::k_box), 4);
  // Curve points may lie up to 40 points outside the graph; this clip cuts them off 1 point inside
  // the edge. It must be popped before the method returns.
  p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
  // The same limits as k_lo and k_hi in EqAxes. If the two differed, the grid would no longer line
  // up with the curves and handles.
  const panels::FreqAxis faxis{G.left, G.right, 16, 24000};
  panels::kit::freq_axis(p, G, faxis);
  // 3-4. dB grid and the zero line.
  const double step = range == 3 ? 1 : range == 6 ? 2 : range == 12 ? 3 : 10;
  for (double v = -range; v <= range + 0.01; v += step) {
    const float y = panels::kit::hairline_at(A.y_of(v));
    // The line at 0 is left out here and drawn after the loop in its own colour.
    if (std::fabs(v) > 0.01) p->AddLine(ImVec2(G.left, y), ImVec2(G.right, y), col(panels::kit::k_grid_dim));
    // At range 12 the lines at ±3 and ±9 stay without a label; −12, −6, 0, +6 and +12 get one.
    if (range == 12 && std::fmod(std::fabs(std::round(v)), 6.0) != 0) continue;
    const std::string label = std::fabs(v) < 0.01 ? std::string("0") : fmt::format("{:+.0f}", v);
    const float ly = y + 0.5f;  // the line's pixel centre
    // The label sits above its line, or below it where the text would cross the top of the graph.
    pw::paint_text(p, pw::k_right_center, label, panels::kit::k_value,
                   {G.right - 5, ly - 13 < G.top ? ly + 7.5f : ly - 6.5f}, 8.5f, theme::Face::mono);
  }
  const float y0 = panels::kit::hairline_at(A.y_of(0));
  p->AddLine(ImVec2(G.left, y0), ImVec2(G.right, y0), col(panels::kit::k_zero));
  // 5-6. The spectra in and out.
  if (c.tap != nullptr) {
    // One point for every 2 points of width, within 64 to 640: a width of 1000 gives 500.
    const std::size_t m = static_cast<std::size_t>(std::clamp(std::floor(G.width() / 2), 64.0f, 640.0f));
    // After a long pause between frames the spectrum advances by 0.1 s at most.
    const double dt = std::min(static_cast<double>(ImGui::GetIO().DeltaTime), 0.1);
    // The spectra's colours are premultiplied by their alphas.
    using ::app::widgets::unmultiplied;
    struct Look {
      bool shown;
      std::size_t ring;
      ImU32 fill_top, fill_bottom, line;
      float width;
    };
    // Ring 0 holds the signal before the equaliser and ring 1 the one after it, so the output
    // spectrum is painted over the input.
    const Look looks[] = {{ui.show_pre, 0, unmultiplied(0x11, 0x13, 0x15, 40), unmultiplied(3, 3, 4, 7),
                           unmultiplied(0x32, 0x36, 0x3c, 114), 1.0f},
                          {ui.show_post, 1, unmultiplied(0x10, 0x24, 0x28, 51), unmultiplied(2, 4, 4, 5),
                           unmultiplied(0x43, 0x98, 0xa9, 216), 1.2f}};
    for (const Look& l : looks) {
      if (!l.shown || c.tap->ring_count() <= l.ring) continue;
      panels::SpectrumView& view = c.f.memory.spectrum(l.ring);
      // Must come first: the audible test and the points below read the view that this call
      // updates.
      panels::spectrum_curve(view, c.tap->ring(l.ring), m, c.tap->sample_rate(), dt, 4.5, faxis);
      if (!panels::spectrum_audible(view)) continue;
      std::vector<Vec2> pts(view.curve.size());
      for (std::size_t k = 0; k < pts.size(); ++k) {
        // The spectrum has a scale of its own, apart from the dB axis: −84 is the bottom, −45 half
        // height and −6 the top. The lower limit of −0.02 puts quiet parts just under the bottom
        // edge, where the clip hides their line.
        const float v = std::clamp((view.curve[k] + 84) / 78, -0.02f, 1.0f);
        // Each value stands in the middle of its share of the width, hence the half step.
        pts[k] = {G.left + (static_cast<float>(k) + 0.5f) / static_cast<float>(pts.size()) * G.width(),
                  G.bottom - v * G.height()};
      }
      panels::kit::fill_under(p, pts, G.bottom, l.fill_top, l.fill_bottom);
      panels::kit::polyline(p, pts, l.line, l.width);
    }
  }
  // 7. Band curves and the two sums.
  const CurvePoints& k = curve_points_of(c);
  for (const BandPoints& bp : k.bands) {
    const int i = bp.band;
    const dsp::eq::BandCfg& b = c.bands[static_cast<std::size_t>(i)];
    const Color bc = c.band_colour(i, true);
    const int type = b.type.index;
    const bool sel = ui.selected == i;
    // A bypassed band keeps its outline but loses its fill.
    if (!b.bypass) {
      // The alpha is 33, or 66 when selected; cut types get half of that, 16 and 33.
      const int a = static_cast<int>(std::floor(255 * (cut_type(type) ? 0.5 : 1.0) * (sel ? 0.26 : 0.13)));
      panels::kit::fill_between(p, bp.shown, k.zero, col(bc, a));
    }
    panels::kit::polyline(p, bp.shown, col(bc, sel ? 242 : 140), sel ? 1.5f : 1.0f);
    if (!bp.range.empty()) eq_dashed(p, bp.range, col(bc, 140), 1.0f);
    // Filled only while the dynamics move the gain. The area between the two curves shows by how
    // much.
    if (!bp.live.empty()) {
      panels::kit::fill_between(p, bp.live, bp.shown, col(bc, 86));
      panels::kit::polyline(p, bp.live, col(bc), 1.3f);
    }
  }
  // 8. Totals.
  const Color C = c.device.bypass ? panels::kit::k_caption : theme::rgb(0xf4, 0xf1, 0xea);
  const bool split = k.split;
  // The right/side sum exists only when an active band is placed; otherwise one total stands for
  // both sides.
  if (split) panels::kit::polyline(p, k.right, col(panels::kit::k_teal, c.device.bypass ? 76 : 229), 1.4f);
  // The same line twice: a wide faint stroke as a glow, then the line itself.
  panels::kit::polyline(p, k.total, col(C, 25), 5.0f);
  panels::kit::polyline(p, k.total, col(C), 2.0f);
  // 9. Legend of the split display.
  if (split) {
    const Rect l = pw::caps(p, pw::k_left_center, "LEFT \u00b7 MID", C, {G.left + 8, G.top + 9});
    pw::caps(p, pw::k_left_center, "RIGHT \u00b7 SIDE", panels::kit::k_teal, {l.right + 12, G.top + 9});
  }
  p->PopClipRect();
}

// Builds the curves of all bands that are on, together with their sums, and keeps them until an
// input changes. Designing and sampling every band is the costly part of the graph, so an
// unchanged frame stops at the key comparison.
const EqPanel::CurvePoints& EqPanel::curve_points_of(Ctx& c) {
  const EqAxes& A = c.axes;
  // Everything that shapes a curve has to be in this list. A value used below but missing here
  // would leave old curves on the screen after it changes.
  std::vector<double> inputs = {c.scale, c.rate, A.range};
  inputs.reserve(3 + 11 * dsp::eq::k_bands);
  for (int i = 0; i < dsp::eq::k_bands; ++i) {
    const dsp::eq::BandCfg& b = c.bands[static_cast<std::size_t>(i)];
    if (!b.on) continue;
    // The same condition as for L in the building loop; the two must stay alike, or the key would
    // not follow what is drawn.
    const double live = dynamic(b) && !b.bypass ? c.live[static_cast<std::size_t>(i)] : 0.0;
    // The index is part of the key because it decides the band's colour and number. The live gain
    // is too, so a band whose dynamics are moving causes a rebuild as that gain changes.
    inputs.insert(inputs.end(), {static_cast<double>(i), b.freq, b.gain, b.q, b.slope, b.dyn_thresh,
                                 b.dyn_range, static_cast<double>(b.type.index),
                                 static_cast<double>(b.place.index), b.bypass ? 1.0 : 0.0, live});
  }
  // The graph's rectangle belongs to the key since the stored points are absolute positions, not
  // fractions of the width.
  const std::uint64_t key = ::app::inspector::space::graph_key(inputs, A.g, false);
  // The made flag covers the first call, when no curves exist whatever the key says.
  if (curves_.made && curves_.key == key) return curves_;
  CurvePoints k;
  k.key = key;
  k.made = true;
  const std::vector<double> t = prewarp_freqs(A, c.rate);
  // sum_a collects left and mid, sum_b right and side. T is a band's response with its live gain,
  // O without it and X with its full dynamic range.
  std::vector<double> sum_a(t.size(), 0.0), sum_b(t.size(), 0.0), T(t.size()), O(t.size()), X(t.size());
  // A flat 0 dB curve with the same x positions as the others, for filling between the two.
  k.zero = curve_points(A, std::vector<double>(t.size(), 0.0));
  for (int i = 0; i < dsp::eq::k_bands; ++i) {
    const dsp::eq::BandCfg& b = c.bands[static_cast<std::size_t>(i)];
    if (!b.on) continue;
    const int type = b.type.index;
    const double g = gain_type(type) ? b.gain * c.scale : 0.0;
    const double L = dynamic(b) && !b.bypass ? c.live[static_cast<std::size_t>(i)] : 0.0;
    // The live gain is added as it is, while the stored gain is scaled first. The totals take this
    // response, so they show the momentary sound and not just the settings.
    band_response_db(b, c.rate, g + L, t, T);
    if (!b.bypass) {
      const int place = b.place.index;
      for (std::size_t n = 0; n < t.size(); ++n) {
        if (place == 0 || place == 1 || place == 3) sum_a[n] += T[n];
        if (place == 0 || place == 2 || place == 4) sum_b[n] += T[n];
      }
      // Bypassed bands do not count: a placed band that is bypassed leaves the display unsplit.
      k.split = k.split || place != 0;
    }
    // A second design is needed only when the live gain makes a difference; otherwise the response
    // just computed serves again.
    if (std::fabs(L) > 0.01)
      band_response_db(b, c.rate, g, t, O);
    else
      O = T;
    BandPoints bp;
    bp.band = i;
    bp.shown = curve_points(A, O);
    // The dashed range curve appears for a bypassed band as well; the live curve does not, because
    // L is 0 there.
    if (gain_type(type) && std::fabs(b.dyn_range) > 0.05) {
      // The scale applies to the range as well as the gain: gain 3 and range −6 at scale 0.5 give
      // 1.5 − 3 = −1.5 dB.
      band_response_db(b, c.rate, g + c.scale * b.dyn_range, t, X);
      bp.range = curve_points(A, X);
      if (std::fabs(L) > 0.01) bp.live = curve_points(A, T);
    }
    k.bands.push_back(std::move(bp));
  }
  if (k.split) k.right = curve_points(A, sum_b);
  k.total = curve_points(A, sum_a);
  curves_ = std::move(k);
  return curves_;
}

// The handle under the pointer: a dynamic range's first, else the nearest band's.
void EqPanel::graph_hover(Ctx& c, bool hovered, Vec2 at) {
  const EqAxes& A = c.axes;
  const double scale = c.scale;
  // Cleared every frame, so leaving the graph drops the hover.
  hovered_.reset();
  hot_cursor_range_ = false;
  if (hovered) {
    if (auto r = range_handle_at(A, c.bands, scale, ui.selected, at)) {
      hovered_ = r;
      hot_cursor_range_ = true;
    } else {
      hovered_ = nearest_handle(A, c.bands, scale, ui.selected, at);
    }
  }
}

// A press on a handle selects its band and starts dragging it; on empty space it selects
// nothing.
void EqPanel::graph_press(Ctx& c) {
  const ImGuiIO& io = ImGui::GetIO();
  const EqAxes& A = c.axes;
  const double scale = c.scale;
  const Vec2 press{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  std::optional<int> band;
  bool range = false;
  Vec2 handle;
  // The same tests in the same order as in graph_hover, so a press takes the handle that the
  // cursor announced. Only the selected band offers its range handle; another dynamic band must
  // first be picked by its main handle.
  if (auto r = range_handle_at(A, c.bands, scale, ui.selected, press)) {
    band = r;
    range = true;
    handle = range_handle_pos(A, c.bands[static_cast<std::size_t>(*r)], scale);
  } else if (auto h = nearest_handle(A, c.bands, scale, ui.selected, press)) {
    band = h;
    handle = handle_pos(A, c.bands[static_cast<std::size_t>(*h)], scale);
  }
  ui.selected = band;  // a click on empty space selects nothing
  ui.drag.reset();
  if (band) {
    EqDrag d;
    d.band = *band;
    // One identifier for the whole drag, passed with every send until the button is released.
    d.gesture = pw::next_gesture();
    d.press = press;
    // The handle position and the band's values at the press are the fixed origin of the drag.
    // Each frame works from them, so rounding does not add up along the way.
    d.handle = handle;
    d.start = c.bands[static_cast<std::size_t>(*band)];
    d.range = range;
    ui.drag = d;
  }
}

// A drag moves the band's frequency and gain (its Q with the command key, its dynamic range on
// the range handle; finer with Shift, heard alone with Alt), sent at most every 33 ms.
void EqPanel::graph_drag(Ctx& c, Vec2 at, double now) {
  const ImGuiIO& io = ImGui::GetIO();
  const Rect G = c.axes.g;
  const EqAxes& A = c.axes;
  const double scale = c.scale;
  EqDrag& d = *ui.drag;
  // A press and release that stays within the toolkit's drag distance is a click: it selects
  // the band and leaves its values as they are (re-reading a value from the handle's position
  // would round a typed frequency or gain and record an undo step for nothing).
  if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left)) return;
  // Shift scales the whole distance since the press: with the key down, 40 points count as 10.
  const float k = io.KeyShift ? 0.25f : 1.0f;
  const float dx = k * (at.x - d.press.x), dy = k * (at.y - d.press.y);
  const float y1 = d.handle.y + dy;
  const auto put = [&](int field, double v) { set_band_field(d.band, d.edits, field, v); };
  if (d.range) {
    // A scale near 0 puts every gain on the zero line, and dividing by it would give no usable
    // value.
    if (scale > 0.01) {
      const double yc = std::clamp(y1, G.top, G.bottom);
      // The handle stands at gain plus range, so the starting gain is subtracted: a handle at −3
      // dB with gain 3 and scale 1 gives −6. Rounded to 0.1 dB.
      put(k_dyn_range,
          std::round(std::clamp(A.db_of(static_cast<float>(yc)) / scale - d.start.gain, -30.0, 30.0) * 10) /
              10);
    }
  } else if (io.KeySuper || io.KeyCtrl) {
    // Exponential, so equal distances multiply Q by equal factors. Upwards is negative dy and
    // raises Q; about 58 points double it.
    put(k_q, std::round(std::clamp(d.start.q * std::exp(-0.012 * dy), 0.05, 40.0) * 100) / 100);
  } else {
    const float x1 = std::clamp(d.handle.x + dx, G.left, G.right);
    put(k_freq, round_freq(A.hz_of(x1)));
    // Notches, band passes and cuts have no gain and move sideways only.
    if (gain_type(d.start.type.index) && scale > 0.01) {
      const float yc = std::clamp(y1, G.top, G.bottom);
      // The limits are the graph's edges, which lie beyond the ±range lines: at height 234 and
      // range 12 the top edge is 13.7 dB at scale 1.
      put(k_gain, std::round(std::clamp(A.db_of(yc) / scale, -30.0, 30.0) * 10) / 10);
    }
    // Sent once per drag. The flag tells graph_input to switch listening off again at the end,
    // even if Alt was released earlier.
    if (io.KeyAlt && !d.listen) {
      d.listen = true;
      d.edits.insert_or_assign("solo_band", d.band + 1.0);
    }
  }
  // The panel's own copy is updated every frame, ahead of the throttled send, so the display does
  // not wait for it.
  for (const auto& [key, v] : d.edits) c.f.ctx.inspector.param_edits.insert_or_assign(key, ParamEdit{v, now});
  // Between sends a newer value replaces the older one under the same key. What is still unsent
  // when the button comes up goes out from graph_input.
  if (!d.edits.empty() && now - d.last_send >= 0.033) {
    d.last_send = now;
    send(c, d.edits, d.gesture);
    d.edits = {};
  }
  c.f.ctx.sink.request_repaint();
  // The picture follows this frame: the band data again from the edits just made.
  for (const auto& [key, edit] : c.f.ctx.inspector.param_edits) c.params.insert_or_assign(key, edit.value);
  c.bands = read_bands(c.params);
}

// A double click zeroes the gain of the band under the pointer, or adds a band there; a right
// click opens the band menu.
void EqPanel::graph_clicks(Ctx& c, bool hovered, bool double_click, Vec2 at) {
  const EqAxes& A = c.axes;
  const double scale = c.scale;
  if (double_click) {
    // A double click never carries on as a drag.
    ui.drag.reset();
    if (auto h = nearest_handle(A, c.bands, scale, ui.selected, at)) {
      const dsp::eq::BandCfg& b = c.bands[static_cast<std::size_t>(*h)];
      // A gain already at 0 sends nothing.
      if (gain_type(b.type.index) && std::fabs(b.gain) > 1e-9) {
        const std::pair<int, double> field{k_gain, 0.0};
        set_band_fields(c, *h, std::span(&field, 1));
      }
    } else {
      const double f = A.hz_of(at.x);
      double g = scale > 0.01 ? A.db_of(at.y) / scale : 0.0;
      // Snaps to 0 near the zero line: within 0.48 at range 12.
      if (std::fabs(g) < 0.04 * A.range) g = 0;
      send_band_add(c, type_for_freq(f), f, g);
    }
  }
  // The device's id keeps the menus of several equalisers apart.
  const std::string popup = "eq_menu\x1f" + c.device.id;
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    // Band, frequency and gain are stored at the click, because the pointer moves on while the
    // menu is open.
    ui.menu_band = nearest_handle(A, c.bands, scale, ui.selected, at);
    ui.menu_freq = A.hz_of(at.x);
    ui.menu_gain = scale > 0.01 ? A.db_of(at.y) / scale : 0.0;
    if (ui.menu_band) ui.selected = ui.menu_band;
    ImGui::OpenPopup(popup.c_str());
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(150, 0), ImVec2(FLT_MAX, FLT_MAX));
  // Runs every frame, not just on the click, since the toolkit needs an open popup submitted again
  // each time. EndPopup may follow only when this returned true.
  if (::app::widgets::begin_popup(popup.c_str())) {
    band_menu(c);
    ImGui::EndPopup();
  }
}

// The wheel: Q of the band under the pointer, else of the selected one; pauses up to 0.5 s
// keep one gesture.
void EqPanel::graph_wheel(Ctx& c, float wheel, double now) {
  const std::optional<int> target = hovered_ ? hovered_ : ui.selected;
  if (target) {
    // Turns 0.3 s apart share one gesture; a longer pause, or no gesture yet (0), starts a new
    // one.
    if (now - ui.scroll_time > 0.5 || ui.scroll_gesture == 0) ui.scroll_gesture = pw::next_gesture();
    ui.scroll_time = now;
    // A wheel notch is 1 in the toolkit and about 50 points in the pixel scroll the law is
    // written for.
    const double q0 = c.bands[static_cast<std::size_t>(*target)].q;
    // One notch multiplies Q by e^0.3: 1 becomes 1.35 upwards and 0.74 downwards.
    const double q = std::round(std::clamp(q0 * std::exp(0.006 * 50 * wheel), 0.05, 40.0) * 100) / 100;
    // At the limits of 0.05 and 40 further turning changes nothing and sends nothing.
    if (std::fabs(q - q0) > 1e-9) {
      const std::pair<int, double> field{k_q, q};
      set_band_fields(c, *target, std::span(&field, 1), ui.scroll_gesture);
    }
  }
}

void EqPanel::graph_input(Ctx& c) {
  const Rect G = c.axes.g;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const std::string key = "eq_graph\x1f" + c.device.id;
  const ImGuiID id = window->GetID(key.data(), key.data() + key.size());
  const ImRect bb(G.left, G.top, G.right, G.bottom);
  ImGui::ItemAdd(bb, id);
  bool hovered = false, held = false;
  // The graph is one large button, so the mouse stays held when a drag leaves the rectangle.
  ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
  const ImGuiIO& io = ImGui::GetIO();
  const Vec2 at{io.MousePos.x, io.MousePos.y};
  const double now = c.f.ctx.snapshot.frame_time;
  // 1. Hover.
  graph_hover(c, hovered, at);
  if (hovered || ui.drag) ui.hover_time = now;
  const bool pressed = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  // The second press of a double click also counts as a click, so it is told apart here to keep
  // graph_press from starting a drag.
  const bool double_click = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  // 2. Drag start.
  if (pressed && !double_click) graph_press(c);
  // 3. Drag.
  const bool dragging = held && io.MouseDown[0];
  // The frame of the press only records the origin; movement counts from the next frame on.
  if (ui.drag && dragging && !pressed) graph_drag(c, at, now);
  // 4. Drag end.
  if (ui.drag && !dragging) {
    EqDrag d = std::move(*ui.drag);
    ui.drag.reset();
    // Listening ends with the drag that began it. This joins the remaining edits, so one send
    // under the same gesture delivers both.
    if (d.listen) d.edits.insert_or_assign("solo_band", 0.0);
    if (!d.edits.empty()) send(c, d.edits, d.gesture);
  }
  // 5. Clicks.
  graph_clicks(c, hovered, double_click, at);
  // 6. Wheel.
  const float wheel = io.MouseWheel;
  if (hovered && wheel != 0) graph_wheel(c, wheel, now);
  // 7. Cursor.
  if (ui.drag)
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  else if (hovered_)
    ImGui::SetMouseCursor(hot_cursor_range_ ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_Hand);
}

void EqPanel::graph_handles(Ctx& c) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect G = c.axes.g;
  const EqAxes& A = c.axes;
  p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
  int on = 0;
  for (int i = 0; i < dsp::eq::k_bands; ++i) {
    const dsp::eq::BandCfg& b = c.bands[static_cast<std::size_t>(i)];
    if (!b.on) continue;
    ++on;
    const Color bc = c.band_colour(i, false);
    const bool hot = hovered_ == i || (ui.drag && ui.drag->band == i);
    const bool sel = ui.selected == i;
    const float r = hot || sel ? 9.0f : 8.0f;
    const Vec2 h = handle_pos(A, b, c.scale);
    // 1-2. The dynamic range handle and the live gain.
    if (dynamic(b)) {
      const Vec2 rh = range_handle_pos(A, b, c.scale);
      // Both handles stand at the band's frequency: the line between them on one pixel column.
      const float lx = panels::kit::hairline_at(h.x);
      p->AddLine(ImVec2(lx, h.y), ImVec2(lx, rh.y), col(bc, 178), 1.0f);
      // The selected band shows a diamond, which can be grabbed; the others show a small dot that
      // cannot.
      if (sel) {
        const ImVec2 q[] = {
            {rh.x, rh.y - 4.5f}, {rh.x + 4.5f, rh.y}, {rh.x, rh.y + 4.5f}, {rh.x - 4.5f, rh.y}};
        p->AddConvexPolyFilled(q, 4, col(panels::kit::k_box));
        p->AddPolyline(q, 4, col(bc), ImDrawFlags_Closed, 1.5f);
      } else {
        p->AddCircleFilled(::app::widgets::v2(rh), 2.5f, col(bc));
      }
      // A lighter dot marks where the dynamics hold the gain at this moment, travelling between
      // the two handles.
      const double L = c.live[static_cast<std::size_t>(i)];
      if (!b.bypass && std::fabs(L) > 0.05)
        p->AddCircleFilled(ImVec2(h.x, A.y_of(std::clamp(L + b.gain * c.scale, -A.range, A.range))), 3,
                           col(eq_toward_white(bc, 0.5f)));
    }
    // 3-5. Halo, disc and ring.
    if (sel) p->AddCircleFilled(::app::widgets::v2(h), r + 5, col(bc, 56));
    if (b.bypass) {
      p->AddCircleFilled(::app::widgets::v2(h), r, col(panels::kit::k_box));
      p->AddCircle(::app::widgets::v2(h), r - 0.5f, col(bc, 204), 0, 1.5f);
    } else {
      p->AddCircleFilled(::app::widgets::v2(h), r, col(bc));
      p->AddCircle(::app::widgets::v2(h), r - 0.5f, col(eq_darker(bc, 0.55f)), 0, 1.0f);
    }
    if (hot || sel) p->AddCircle(::app::widgets::v2(h), 10, IM_COL32(255, 255, 255, 255), 0, 1.5f);
    // 6-8. Number, placement tag and listen mark.
    pw::paint_text(p, pw::k_center, std::to_string(i + 1), b.bypass ? bc : theme::rgb(0x12, 0x12, 0x12),
                   {h.x, h.y + 0.5f}, i < 9 ? 9.5f : 8.0f, theme::Face::mono);
    static constexpr const char* k_tags[] = {"", "L", "R", "M", "S"};
    if (b.place.index != 0) pw::caps(p, pw::k_left_center, k_tags[b.place.index], bc, {h.x + r + 4, h.y - r});
    // The solo value counts from 1, so band index 0 is 1 and a value of 0 marks no band.
    if (std::lround(c.solo()) == i + 1) pw::caps(p, pw::k_center, "LISTEN", k_eq_gold, {h.x, h.y + r + 8});
  }
  // 11. The read-out of the band under the pointer or being dragged.
  const std::optional<int> shown = ui.drag ? std::optional<int>(ui.drag->band) : hovered_;
  if (shown && c.bands[static_cast<std::size_t>(*shown)].on) {
    const dsp::eq::BandCfg& b = c.bands[static_cast<std::size_t>(*shown)];
    const Vec2 h = handle_pos(A, b, c.scale);
    const std::string text = readout_text(b);
    // Without a draw list the call is used only for the text's size.
    const Rect size =
        pw::paint_text(nullptr, pw::k_left_top, text, theme::k_text, {0, 0}, 10, theme::Face::mono);
    const float w = size.width() + 14, ht = size.height() + 8;
    // On a graph narrower than the box the upper limit would fall below the lower one, which
    // std::clamp does not allow; the inner max prevents that.
    const float cx = std::clamp(h.x, G.left + 4 + w / 2, std::max(G.left + 4 + w / 2, G.right - 4 - w / 2));
    // The box sits above the handle, or below it when the top edge is too near.
    const float cy = h.y - 30 < G.top + 4 ? h.y + 28 : h.y - 26;
    // On whole pixels, so the 1-point outline strokes one pixel row or column.
    const Rect box{std::round(cx - w / 2), std::round(cy - ht / 2), std::round(cx + w / 2),
                   std::round(cy + ht / 2)};
    const std::uint32_t rgb = band_rgb(*shown);
    const Color pc = theme::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                static_cast<std::uint8_t>(rgb));
    p->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                     ::app::widgets::unmultiplied(0x0f, 0x10, 0x12, 235), 3);
    ::app::widgets::hairline_outline(p, box, col(pc, 204), 3);
    pw::paint_text(p, pw::k_left_top, text, theme::k_text, {box.left + 7, box.top + 4}, 10,
                   theme::Face::mono);
  }
  // 12. The empty graph says what to do.
  if (on == 0) {
    // The height of the zero line, by the same 14 and 34 as in EqAxes.
    const float mid = G.top + 14 + (G.height() - 34) / 2;
    pw::paint_text(p, pw::k_center, "Double-click to add a band", panels::kit::k_value,
                   {G.center().x, mid - 22}, 12.5f);
    pw::paint_text(p, pw::k_center, "cuts at the edges, shelves near them, bells in between",
                   panels::kit::k_caption, {G.center().x, mid - 5}, 10.5f);
  }
  // The clip ends 1 point inside the graph and would cut into the frame on its edge, so it is
  // removed first.
  p->PopClipRect();
  // 13. Frame.
  panels::kit::graph_frame(p, G);
}

// Records the rectangle of the item submitted last. That works because the widget call is an
// argument and has run before this body starts; nothing else may be submitted in between.
bool EqPanel::menu_row(const char* text, bool clicked) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  menu_rows_.push_back({text, {a.x, a.y, b.x, b.y}});
  return clicked;
}

bool EqPanel::menu_item(const char* text, bool selected) {
  return menu_row(text, ImGui::Selectable(text, selected));
}

void EqPanel::type_menu(Ctx& c, const dsp::eq::BandCfg& b, int band) {
  for (int k = 0; k < 8; ++k)
    if (menu_item(k_type_names[static_cast<std::size_t>(k)], b.type.index == k)) set_band_type(c, band, b, k);
}

void EqPanel::slope_menu(Ctx& c, const dsp::eq::BandCfg& b, int band) {
  // The current slope is marked by exact comparison, so a value outside the table marks no row.
  for (std::size_t k = 0; k < k_slopes.size(); ++k)
    if (menu_item(k_slope_names[k], b.slope == k_slopes[k])) {
      const std::pair<int, double> field{k_slope, k_slopes[k]};
      set_band_fields(c, band, std::span(&field, 1));
    }
}

void EqPanel::placement_menu(Ctx& c, const dsp::eq::BandCfg& b, int band) {
  for (int k = 0; k < 5; ++k)
    if (menu_item(k_place_names[static_cast<std::size_t>(k)], b.place.index == k)) {
      const std::pair<int, double> field{k_place, static_cast<double>(k)};
      set_band_fields(c, band, std::span(&field, 1));
    }
}

void EqPanel::band_menu(Ctx& c) {
  // The rows are collected afresh each frame the menu is open.
  menu_rows_.clear();
  const auto item = [&](const char* text, bool selected = false) { return menu_item(text, selected); };
  const auto submenu = [&](const char* text) { return menu_row(text, ::app::widgets::begin_menu(text)); };
  // The title row: monospace, 11 points, in the given colour.
  const auto title = [](std::uint32_t rgb, const std::string& text) {
    const ::app::views::TextSizeScope size(11, theme::Face::mono);
    ImGui::TextColored(
        ImVec4(static_cast<float>((rgb >> 16) & 0xff) / 255, static_cast<float>((rgb >> 8) & 0xff) / 255,
               static_cast<float>(rgb & 0xff) / 255, 1),
        "%s", text.c_str());
  };
  const std::optional<int> mb = ui.menu_band;
  // A band that is switched off while its menu is open falls through to the list for adding one.
  if (mb && c.bands[static_cast<std::size_t>(*mb)].on) {
    const int i = *mb;
    // A copy, so the rows below agree with each other even if an action among them changes
    // c.bands.
    const dsp::eq::BandCfg b = c.bands[static_cast<std::size_t>(i)];
    title(band_rgb(i), fmt::format("Band {}  \u00b7  {}", i + 1, panels::kit::fmt_hz(b.freq)));
    ImGui::Separator();
    if (submenu("Type")) {
      type_menu(c, b, i);
      ImGui::EndMenu();
    }
    if (cut_type(b.type.index) && submenu("Slope")) {
      slope_menu(c, b, i);
      ImGui::EndMenu();
    }
    if (submenu("Placement")) {
      placement_menu(c, b, i);
      ImGui::EndMenu();
    }
    if (gain_type(b.type.index) && item("Dynamic", dynamic(b))) {
      // Switches between no dynamics and a range of −6 dB; the earlier range is not remembered.
      const std::pair<int, double> field{k_dyn_range, dynamic(b) ? 0.0 : -6.0};
      set_band_fields(c, i, std::span(&field, 1));
    }
    if (item("Bypass band", b.bypass)) {
      const std::pair<int, double> fields[] = {{k_bypass, b.bypass ? 0.0 : 1.0}, {k_on, 1.0}};
      set_band_fields(c, i, fields);
    }
    const bool soloed = std::lround(c.solo()) == i + 1;
    // One parameter holds the band listened to, so choosing another band replaces it and choosing
    // the same one again sends 0.
    if (item("Listen to band", soloed))
      send(c, dsp::ParamMap{{"solo_band", soloed ? 0.0 : i + 1.0}}, std::nullopt);
    ImGui::Separator();
    if (item("Delete band")) reset_band(c, i);
    return;
  }
  title(0x9aa0a9, "Add a band at " + panels::kit::fmt_hz(ui.menu_freq));
  ImGui::Separator();
  // The row number is the type index. The new band takes the frequency and gain of the right
  // click, not of the pointer's present place.
  for (int k = 0; k < 8; ++k)
    if (item(k_type_names[static_cast<std::size_t>(k)])) send_band_add(c, k, ui.menu_freq, ui.menu_gain);
}

}  // namespace app::inspector::eq
