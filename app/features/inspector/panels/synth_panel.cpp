// The basic synth's panel: its oscillator (the wave, or a triggered scope of the output while
// it sounds), the envelope shape with a live level, and the low-pass filter's response with a
// handle for cutoff (sideways) and resonance (up and down); below, seven knobs.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

constexpr Color k_filter = k_teal;
constexpr Color k_red = theme::rgb(0xd4, 0x6a, 0x6a);

// What the three pictures read: the device, the colours, whether the readings are live (playing
// and not bypassed), and what the tap says is sounding.
struct SynthFrame {
  const PanelCtx& ctx;
  ImDrawList* p;
  Color accent, live_c;
  const dsp::tap::FxTap* tap;
  bool running, live;
  float voices;
  float cw;  // a picture's width
};

// OSCILLATOR: the wave, or a triggered scope of the output while it sounds.
void synth_osc(const SynthFrame& sf, Rect B) {
  const PanelCtx& ctx = sf.ctx;
  ImDrawList* p = sf.p;
  const Color accent = sf.accent, live_c = sf.live_c;
  const dsp::tap::FxTap* tap = sf.tap;
  const bool live = sf.live;
  const float voices = sf.voices, cw = sf.cw;
  graph_fill(p, B);
  p->PushClipRect(ImVec2(B.left + 1, B.top + 1), ImVec2(B.right - 1, B.bottom - 1), true);
  const Rect O{B.left + 10, B.top + 26, B.right - 10, B.bottom - 34};
  const float cy = (O.top + O.bottom) / 2;
  p->AddLine(ImVec2(B.left, hairline_at(cy)), ImVec2(B.right, hairline_at(cy)), col(k_grid));
  const int wave = static_cast<int>(std::clamp(std::round(param_value(ctx, "wave")), 0.0, 3.0));
  const std::vector<Vec2> pts = osc_wave_points(O, wave, std::max(1, static_cast<int>(O.width() / 1.5f)));
  bool scoped = false;
  if (live && tap->ring_count() > 0) {
    const std::vector<float> s = dsp::tap::read_ring(tap->ring(0), 2048);
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    if (peak > 0.0001f) {
      std::size_t trigger = 0;
      for (std::size_t i = 1; i <= 1023; ++i)
        if (s[i - 1] <= 0 && s[i] > 0) {
          trigger = i;
          break;
        }
      const std::vector<Vec2> scope = scope_points(O, s, trigger, 960, peak);
      polyline(p, pts, col(accent, 76), 1);
      polyline(p, scope, col(live_c), 1.5f);
      scoped = true;
    }
  }
  if (!scoped) {
    fill_under(p, pts, cy, col(accent, 35), col(accent, 35));
    polyline(p, pts, col(accent), 2);
  }
  const Rect cap = pw::caps(p, pw::k_left_center, scoped ? "OSC \u00b7 LIVE" : "OSCILLATOR", k_caption,
                            {B.left + 8, B.top + 10});
  const std::string count = fmt::format("{:.0f} / 16 voices", voices);
  if (cap.right + 14 + pw::text_width(count, 9) <= B.right - 8)
    pw::paint_text(p, pw::k_right_center, count, voices > 0.5f ? theme::k_text : k_caption,
                   {B.right - 8, B.top + 10}, 9);
  p->PopClipRect();
  static const std::string k_long[] = {"Saw", "Square", "Sine", "Triangle"};
  static const std::string k_short[] = {"Saw", "Sq", "Sin", "Tri"};
  param_segments(ctx, {B.left + 8, B.bottom - 28, B.right - 8, B.bottom - 8}, "wave",
                 cw > 230 ? k_long : k_short, accent);
  graph_frame(p, B);
}

// ENVELOPE: its shape, with the level now while the transport plays.
void synth_envelope(const SynthFrame& sf, Rect B) {
  const PanelCtx& ctx = sf.ctx;
  ImDrawList* p = sf.p;
  const Color accent = sf.accent;
  const dsp::tap::FxTap* tap = sf.tap;
  const bool running = sf.running;
  graph_fill(p, B);
  p->PushClipRect(ImVec2(B.left + 1, B.top + 1), ImVec2(B.right - 1, B.bottom - 1), true);
  const Rect E{B.left + 12, B.top + 28, B.right - 12, B.bottom - 20};
  const double a = param_value(ctx, "attack_ms");
  const double d = param_value(ctx, "decay_ms");
  const double r = param_value(ctx, "release_ms");
  const double s = std::clamp(param_value(ctx, "sustain"), 0.0, 1.0);
  const double H = std::max(a + d + r, 200.0) * 0.25;
  const double T = a + d + H + r;
  auto x_of = [&](double t) { return E.left + static_cast<float>(t / T) * E.width(); };
  auto y_of = [&](double l) { return E.bottom - static_cast<float>(l) * E.height(); };
  std::vector<Vec2> shape{{x_of(0), y_of(0)}, {x_of(a), y_of(1)}};
  for (Vec2 q : decay_curve_points(E, a, d, s, T)) shape.push_back(q);
  shape.push_back({x_of(a + d + H), y_of(s)});
  for (Vec2 q : release_curve_points(E, a, d, H, r, s, T)) shape.push_back(q);
  fill_under(p, shape, E.bottom, col(accent, 56), col(accent, 7));
  polyline(p, shape, col(accent), 2);
  for (double t : {a, a + d, a + d + H}) {
    const float x = hairline_at(x_of(t));
    p->AddLine(ImVec2(x, E.top), ImVec2(x, E.bottom), col(k_grid));
  }
  const char* letters[] = {"A", "D", "S", "R"};
  const double mids[] = {a / 2, a + d / 2, a + d + H / 2, a + d + H + r / 2};
  for (int i = 0; i < 4; ++i)
    pw::caps(p, pw::k_center, letters[i], theme::k_text_dim, {x_of(mids[i]), B.bottom - 9});
  if (running) {
    const float level = tap ? std::clamp(tap->bin(1), 0.0f, 1.0f) : 0.0f;
    p->AddRectFilled(ImVec2(B.right - 9, E.top), ImVec2(B.right - 5, E.bottom), col(theme::k_chip), 1);
    p->AddRectFilled(ImVec2(B.right - 9, E.bottom - level * E.height()), ImVec2(B.right - 5, E.bottom),
                     col(accent), 1);
  }
  pw::caps(p, pw::k_left_center, "ENVELOPE", k_caption, {B.left + 8, B.top + 10});
  p->PopClipRect();
  graph_frame(p, B);
}

// The filter handle's cutoff: sideways along F's logarithmic axis from 30 Hz to 20 kHz.
DragMapping knob_menu_6(Rect F) {
  return [F](double s0, Vec2 press, Vec2 now, bool) {
    const double x0 = F.left + F.width() * std::log(std::max(s0, 1.0) / 30) / std::log(20000.0 / 30);
    const double t = (x0 + (now.x - press.x) - F.left) / F.width();
    return 30 * std::pow(20000.0 / 30, t);
  };
}
// The filter handle's resonance: up and down, exponentially.
DragMapping knob_menu_7() {
  return [](double s0, Vec2 press, Vec2 now, bool) { return s0 * std::exp(-0.012 * (now.y - press.y)); };
}

// FILTER: the low-pass response with its handle.
void synth_filter(const SynthFrame& sf, Rect F) {
  const PanelCtx& ctx = sf.ctx;
  ImDrawList* p = sf.p;
  graph_fill(p, F);
  p->PushClipRect(ImVec2(F.left + 1, F.top + 1), ImVec2(F.right - 1, F.bottom - 1), true);
  const FreqAxis axis{F.left, F.right, 30, 20000};
  freq_axis(p, F, axis);
  const float y0 = F.top + 0.4f * F.height();
  p->AddLine(ImVec2(F.left, hairline_at(y0)), ImVec2(F.right, hairline_at(y0)), col(k_zero));
  const double cutoff = param_value(ctx, "cutoff");
  const double q = param_value(ctx, "resonance");
  const int m = std::max(1, static_cast<int>(std::floor(F.width() / 2)));
  std::vector<float> xs(static_cast<std::size_t>(m) + 1);
  for (int j = 0; j <= m; ++j)
    xs[static_cast<std::size_t>(j)] = F.left + static_cast<float>(j) / m * F.width();
  const FilterSpec lp{0, static_cast<float>(cutoff), 0, static_cast<float>(q)};
  const double sr = ctx.snapshot.project.sample_rate > 0 ? ctx.snapshot.project.sample_rate : 48000.0;
  const std::vector<float> db = filter_response_db({&lp, 1}, sr, xs, axis);
  auto y_of = [&](float v) { return y0 - std::clamp(v, -60.0f, 30.0f) / 24.0f * 0.3f * F.height(); };
  std::vector<Vec2> curve;
  for (std::size_t j = 0; j < xs.size(); ++j) curve.push_back({xs[j], y_of(db[j])});
  fill_under(p, curve, F.bottom, col(k_filter, 45), col(k_filter, 5));
  polyline(p, curve, col(k_filter), 2);
  // The handle: cutoff sideways on the axis, resonance up and down.
  const float hx =
      F.left + F.width() * static_cast<float>(std::log(std::max(cutoff, 1.0) / 30) / std::log(20000.0 / 30));
  const float hy = y0 - static_cast<float>(20 * std::log10(std::max(q, 1e-6))) / 24.0f * 0.3f * F.height();
  const Rect zone{std::max(hx - 9, F.left), std::max(hy - 9, F.top), std::min(hx + 9, F.right),
                  std::min(hy + 9, F.bottom)};
  const Control cut = sense_control("grab", ctx.device.id, "cut", zone);
  knob_response(ctx, cut, "cutoff", knob_menu_6(F));
  // One drag of the handle moves both: the resonance follows the vertical travel, under an
  // identity of its own over the same zone.
  const Control res{control_id("grab", ctx.device.id, "res"), zone, cut.hovered, cut.held};
  knob_response(ctx, res, "resonance", knob_menu_7());
  const bool hot = cut.hovered || cut.held;
  if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // The handle stays inside the picture, like the rest of its contents.
  paint_handle(k_filter, hot, {hx, hy});
  pw::caps(p, pw::k_left_center, "FILTER", k_caption, {F.left + 8, F.top + 10});
  p->PopClipRect();
  graph_frame(p, F);
}

}  // namespace

void synth_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_caption : k_red;
  const Color live_c = theme::lighten(accent, 0.2f);
  const PanelLayout f = panel_frame(rect, 1);
  const Rect A = f.graph;
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool running = is_live(ctx);
  // A bypassed synth sounds no voice, whatever its tap last counted.
  const float voices = tap && !ctx.device.bypass ? tap->bin(0) : 0.0f;
  const bool live = running && tap != nullptr && voices > 0.5f;
  const float cw = (A.width() - 16) / 3;
  auto box = [&](int i) { return Rect{A.left + i * (cw + 8), A.top, A.left + i * (cw + 8) + cw, A.bottom}; };

  const SynthFrame sf{ctx, p, accent, live_c, tap, running, live, voices, cw};
  synth_osc(sf, box(0));
  synth_envelope(sf, box(1));
  synth_filter(sf, box(2));
  static constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"attack_ms", "ATTACK"}, {"decay_ms", "DECAY"},      {"sustain", "SUSTAIN"}, {"release_ms", "RELEASE"},
      {"cutoff", "CUTOFF"},    {"resonance", "RESONANCE"}, {"gain_db", "LEVEL"}};
  knob_row(ctx, first_knob_row(f), k_knobs, accent, f.knob_size);
}

}  // namespace app::inspector::panels
