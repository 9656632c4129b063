// The amp's panel: one row per tube stage of the model with its transfer curve and, while
// playing, the part the signal sweeps; the tone box with the signal's spectrum, the tone
// stack's response and the response through the cabinet; the model, cabinet and six knobs.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/spectrum_view.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/more/amp.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

// Moves each channel 30 % of the way to 255, so 55 becomes 55 + 200 * 0.3 = 115. The result can't
// pass 255, so the narrowing cast never wraps.
Color lighten(Color c) {
  auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v + (255 - v) * 0.3)); };
  return theme::rgb(up(c.r), up(c.g), up(c.b));
}

}  // namespace

// Samples the stage's transfer at n + 1 evenly spaced inputs from -range to range. The horizontal
// scale is fixed at 3 units per half width whatever the range, so a call with range 1.5 retraces
// the middle half of the curve drawn with range 3; the sweep overlay relies on this. Raising n to
// at least 1 keeps the division valid.
std::vector<Vec2> amp_curve_points(std::size_t stage, float range, int n, float cx, float cy, float hw,
                                   float hh) {
  std::vector<Vec2> pts;
  n = std::max(n, 1);
  pts.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float x = -range + 2 * range * static_cast<float>(i) / static_cast<float>(n);
    pts.push_back({cx + x / 3 * hw, cy - amp_stage_transfer(stage, x) * hh});
  }
  return pts;
}

// Each model adds a stage: 0 gives V1, 1 gives V1 and V2, 2 gives all three. Clamping before the
// cast keeps the end pointer inside the table, and the names are literals, so the returned
// pointers stay valid.
std::vector<const char*> amp_stages(double model) {
  const int m = static_cast<int>(std::clamp(std::round(model), 0.0, 2.0));
  static constexpr const char* k_names[] = {"V1", "V2", "CLIP"};
  return {k_names, k_names + m + 1};
}

// Subtracting the tanh of the bias makes the biased curves pass through zero at zero input while
// their two halves saturate at different heights. Stage 0 at x = -3 gives about -1.14, which the
// clamp cuts to -1.1, the same extent as the row's vertical axis line.
float amp_stage_transfer(std::size_t stage, float x) noexcept {
  float y = stage == 0   ? std::tanh(x + 0.15f) - std::tanh(0.15f)
            : stage == 1 ? std::tanh(x - 0.1f) - std::tanh(-0.1f)
                         : std::tanh(x);
  return std::clamp(y, -1.1f, 1.1f);
}

// How far from zero the signal reaches on a stage's curve. The first stage takes the held level as
// it is; the second multiplies it, limited to 1, by a factor for the model: 0.8 on model 1 gives
// 2.0, and on model 2 gives 4.8, cut to 3. The last stage has a fixed reach. The cap of 3 is where
// the plotted curve ends.
float amp_sweep(std::size_t stage, int model, float held) noexcept {
  static constexpr float k_second[] = {1.0f, 2.5f, 6.0f};
  const float e = stage == 0   ? held
                  : stage == 1 ? k_second[std::clamp(model, 0, 2)] * std::min(held, 1.0f)
                               : 2.5f;
  return std::min(e, 3.0f);
}

// Turns decibels into an amplitude factor: 20 dB reads "x10 into V1".
std::string amp_drive_text(double gain_db) {
  return fmt::format("x{:.0f} into V1", std::pow(10.0, gain_db / 20));
}

// Screen y grows downwards, so a gain is subtracted: +12 dB lies half of per24 above y0. The clamp
// limits the curve to 1.25 per24 above and 2.5 below.
float amp_response_y(float y0, float per24, double db) noexcept {
  return y0 - static_cast<float>(std::clamp(db, -60.0, 30.0) / 24) * per24;
}

// Reads the parameters and the tap first, then paints the stage box, the tone box and the
// controls. Call it once per frame for a device, since each call moves the held level and the
// spectrum on by one step.
void amp_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = accent_of(ctx, k_amber);
  const PanelLayout f = panel_frame(rect, 1);
  const Rect A = f.graph;
  // The stage box is square until that would take more than 36 % of the width: a 600 by 180 area
  // gives it 180, a 400 by 180 area 144. The tone box gets the rest after a gap of 8.
  const Rect G{A.left, A.top, A.left + std::min(A.height(), 0.36f * A.width()), A.bottom};
  const Rect T{G.right + 8, A.top, A.right, A.bottom};
  const double model_value = param_value(ctx, "model");
  const int model = static_cast<int>(std::clamp(std::round(model_value), 0.0, 2.0));
  const double gain_db = param_value(ctx, "gain_db");
  const bool cab = param_value(ctx, "cab") > 0.5;
  const auto tone = [&](const char* n) { return static_cast<float>(param_value(ctx, n)); };
  const float bass = tone("bass"), mid = tone("mid"), treble = tone("treble"), presence = tone("presence");
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool playing = is_live(ctx);
  // The floor of 1e-7 keeps the logarithm finite on silence and comes out as -140 dB, the value
  // also used without a tap.
  const double in_db = tap ? 20 * std::log10(std::max(tap->bin(0), 1e-7f)) : -140;
  const double out_db = tap ? 20 * std::log10(std::max(tap->bin(2), 1e-7f)) : -140;
  const float drive = tap && playing ? tap->bin(1) : 0.0f;
  // The level rises at once and falls by 8 % of the remaining distance per frame: from 1.0 with no
  // drive it goes to 0.92, then about 0.85.
  st.held_level = drive > st.held_level ? drive : st.held_level + (drive - st.held_level) * 0.08f;

  // GAIN STAGES.
  graph_fill(p, G);
  p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
  const std::vector<const char*> stages = amp_stages(model_value);
  const float n = static_cast<float>(stages.size());
  // The rows share what is left after 24 above, 10 below and 6 between neighbours: a height of 166
  // with three rows gives (166 - 34 - 12) / 3 = 40 each.
  const float rh = (A.height() - 34 - 6 * (n - 1)) / n;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const Rect row{G.left + 8, A.top + 24 + static_cast<float>(i) * (rh + 6), G.right - 8,
                   A.top + 24 + static_cast<float>(i) * (rh + 6) + rh};
    p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                     ::app::widgets::unmultiplied(19, 21, 23, 114), 3);
    const float cx = (row.left + row.right) / 2, cy = (row.top + row.bottom) / 2;
    const float hw = row.width() / 2 - 6, hh = row.height() / 2 - 5;
    const float ay = hairline_at(cy), ax = hairline_at(cx);
    p->AddLine(ImVec2(cx - hw, ay), ImVec2(cx + hw, ay), col(k_grid));
    p->AddLine(ImVec2(ax, cy - 1.1f * hh), ImVec2(ax, cy + 1.1f * hh), col(k_grid));
    polyline(p, amp_curve_points(i, 3, 120, cx, cy, hw, hh), col(accent, 153), 1.5f);
    const float a = amp_sweep(i, model, st.held_level);
    // The bright part goes over the dim full curve. The third stage's reach doesn't depend on the
    // level, so its bright part shows whenever the transport plays.
    if (playing && a > 0.01f)
      polyline(p, amp_curve_points(i, a, 60, cx, cy, hw, hh), col(lighten(accent)), 2.5f);
    pw::caps(p, pw::k_left_center, stages[i], k_value, {row.left + 6, row.top + 8});
  }
  p->PopClipRect();
  const Rect cap = pw::caps(p, pw::k_left_center, "GAIN STAGES", k_caption, {G.left + 8, A.top + 10});
  const std::string drive_text = amp_drive_text(gain_db);
  // The drive text gives way when less than 14 would be left between it and the caption.
  if (cap.right + 14 + pw::text_width(drive_text, 9) <= G.right - 8)
    pw::paint_text(p, pw::k_right_center, drive_text, k_value, {G.right - 8, A.top + 10}, 9);
  graph_frame(p, G);

  // TONE.
  graph_fill(p, T);
  p->PushClipRect(ImVec2(T.left + 1, T.top + 1), ImVec2(T.right - 1, T.bottom - 1), true);
  const FreqAxis axis{T.left, T.right, 30, 16000};
  freq_axis(p, T, axis);
  // One point for every two units of width. With a tap the count is held to 64..480, because the
  // spectrum uses it too; without one, the minimum of 2 still keeps the division for xs below from
  // being by zero.
  const std::size_t points =
      tap ? static_cast<std::size_t>(std::clamp(std::floor(T.width() / 2), 64.0f, 480.0f))
          : static_cast<std::size_t>(std::max(std::floor(T.width() / 2), 2.0f));
  if (tap != nullptr && tap->ring_count() >= 1) {
    // The cap of 0.1 s bounds the time step handed to the spectrum after a stalled frame.
    const double dt = std::min(static_cast<double>(ImGui::GetIO().DeltaTime), 0.1);
    spectrum_curve(st.spectrum_a, tap->ring(0), points, tap->sample_rate(), dt, 3, axis);
    if (spectrum_audible(st.spectrum_a)) {
      const std::vector<Vec2> pts = spectrum_points(st.spectrum_a.curve, T, -84, -6);
      fill_under(p, pts, A.bottom, col(k_in, 40), col(k_in, 5));
      polyline(p, pts, col(k_in, 127), 1);
    }
  }
  // 0 dB sits 42 % down the box and 24 dB spans 40 % of its height, so -24 dB falls at 82 % and
  // +24 dB at 2 %. Anything higher is cut by the clip rectangle.
  const float y0 = A.top + 0.42f * A.height(), per24 = 0.4f * T.height();
  p->AddLine(ImVec2(T.left, hairline_at(y0)), ImVec2(T.right, hairline_at(y0)), col(k_zero));
  for (double db : {-24.0, -12.0, 12.0}) {
    const float y = amp_response_y(y0, per24, db);
    p->AddLine(ImVec2(T.left, hairline_at(y)), ImVec2(T.right, hairline_at(y)), col(k_grid_dim));
    pw::paint_text(p, pw::k_right_center, fmt::format("{:+.0f}", db), k_caption, {A.right - 5, y - 6.5f},
                   8.5f);
  }
  std::vector<float> xs(points + 1);
  for (std::size_t j = 0; j <= points; ++j)
    xs[j] = T.left + static_cast<float>(j) / static_cast<float>(points) * T.width();
  const double sr = std::max(ctx.snapshot.project.sample_rate, 1.0);
  // Takes its filter list from the engine's own amp_filters, so the plot follows the knob values
  // and cabinet choice through the same definitions instead of a second copy here.
  auto response = [&](bool with_cab) {
    std::vector<FilterSpec> specs;
    for (const dsp::more::AmpFilter& a : dsp::more::amp_filters(with_cab, bass, mid, treble, presence))
      specs.push_back({static_cast<std::uint8_t>(a.kind), a.freq_hz, a.gain_db, a.q});
    const std::vector<float> db = filter_response_db(specs, sr, xs, axis);
    std::vector<Vec2> pts(xs.size());
    for (std::size_t j = 0; j < xs.size(); ++j) pts[j] = {xs[j], amp_response_y(y0, per24, db[j])};
    return pts;
  };
  const std::vector<Vec2> stack = response(false);
  // The accent marks the final sound: the cabinet curve when it is on, with the bare tone stack
  // thin and teal over it, otherwise the tone stack itself. The caption chips below repeat this
  // choice and must change with it.
  if (cab) {
    const std::vector<Vec2> through = response(true);
    fill_under(p, through, A.bottom, col(accent, 36), col(accent, 5));
    polyline(p, through, col(accent), 2);
    polyline(p, stack, col(k_teal, 229), 1.2f);
  } else {
    polyline(p, stack, col(accent), 2);
  }
  p->PopClipRect();
  const std::string readout =
      playing ? fmt::format("in {:.0f} dB   out {:.0f} dB", in_db, out_db) : std::string();
  if (cab) {
    const CaptionChip chips[] = {{"TONE STACK", k_teal}, {"THROUGH THE CABINET", accent}};
    section_title(T, "TONE", chips, readout, k_value);
  } else {
    const CaptionChip chips[] = {{"TONE STACK", accent}};
    section_title(T, "TONE", chips, readout, k_value);
  }
  graph_frame(p, T);

  // Controls.
  static constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"gain_db", "GAIN"},  {"bass", "BASS"},         {"mid", "MID"},
      {"treble", "TREBLE"}, {"presence", "PRESENCE"}, {"level_db", "LEVEL"}};
  const Rect K = f.knobs;
  // A wide panel puts the model and cabinet controls left of the knobs, which then start 254 in. A
  // narrow one gives the knobs the full row and lays these controls over the foot of the tone box,
  // so they have to be drawn after the graph; the shorter labels fit the 170 wide selector.
  if (f.wide) {
    static const std::string k_models[] = {"Clean", "Crunch", "High Gain"};
    const float top = K.top + 8 + f.knob_size / 2 - 9;
    param_segments(ctx, {K.left + 12, top, K.left + 242, top + 22}, "model", k_models, accent);
    const Rect sw{K.left + 12, top + 27, K.left + 98, top + 45};
    param_toggle(ctx, sw, "cab", "Cabinet", accent);
    pw::caps(p, pw::k_left_center, "MODEL", k_value, {sw.right + 10, (sw.top + sw.bottom) / 2});
    knob_row(ctx, {K.left + 254, K.top + 8, K.right, K.top + 8 + f.row_height}, k_knobs, accent, f.knob_size);
  } else {
    static const std::string k_models[] = {"Clean", "Crunch", "High"};
    const Rect seg{T.left + 8, A.bottom - 28, T.left + 178, A.bottom - 10};
    param_segments(ctx, seg, "model", k_models, accent);
    param_toggle(ctx, {seg.right + 6, seg.top, seg.right + 46, seg.bottom}, "cab", "Cab", accent);
    knob_row(ctx, {K.left, K.top + 8, K.right, K.top + 8 + f.row_height}, k_knobs, accent, f.knob_size);
  }
}

}  // namespace app::inspector::panels
