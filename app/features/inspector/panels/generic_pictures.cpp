// The pictures below the generic panel's controls that explain what a device does: gain
// against level per band ("ott"), level over one bar ("pump", "gater"), the tail's decay
// ("shimmer"), the filter's travel ("autowah"), the partials moved ("shifter") and the transfer
// curve ("distortion"). Live
// readings come from the device's tap while the transport plays.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tide/filters.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

// `n` counts from 1 while the tap's bins count from 0, so `n` must be at least 1: 0 would wrap to
// a huge index. Without a tap the answer is 0, which callers can't tell from a real zero; those
// that care test the tap themselves.
float reading(const PanelCtx& ctx, std::size_t n) {
  return ctx.tap && *ctx.tap ? (*ctx.tap)->bin(n - 1) : 0.0f;
}

// Beats of one cycle for a rate index 1..15 (0 counts as 1).
double cycle_beats(int rate) {
  // The order isn't strictly falling: rate 5 is 4/3 beats and rate 6 is 1.5, so the table can't be
  // replaced by halving or sorted without changing what a stored rate means.
  static constexpr double k_beats[] = {16,   8,   4,       2,     4.0 / 3, 1.5,     1,    2.0 / 3,
                                       0.75, 0.5, 1.0 / 3, 0.375, 0.25,    1.0 / 6, 0.125};
  // Clamping before the subtraction keeps the index within 0..14: rate 7 reads 1 beat, and rate 20
  // reads as 15, an eighth of a beat.
  return k_beats[std::clamp(rate, 1, 15) - 1];
}

// What a picture draws with: the frame, the plot inside it and the device's settings.
struct Canvas {
  // The pictures unpack this struct by position with structured bindings, and generic_picture
  // fills it by position too, so reordering or adding a field means changing them all. The
  // references are good only for the one draw call.
  const PanelCtx& ctx;
  ImDrawList* p;
  Rect F;  // the frame
  Rect P;  // the plot
  Color accent;
  bool active;  // playing and not bypassed: the live readings are drawn
  double value(const char* name) const { return param_value(ctx, name); }
};

std::string ott_picture(const Canvas& canvas) {
  const auto& [ctx, p, F, P, accent, active] = canvas;
  const double A = canvas.value("amount");
  const float w3 = P.width() / 3;
  static constexpr Color k_bands[] = {theme::rgb(0xd4, 0x6a, 0x6a), theme::rgb(0xe3, 0xa5, 0x45),
                                      theme::rgb(0x4f, 0xb3, 0xc8)};
  static constexpr const char* k_names[] = {"LOW", "MID", "HIGH"};
  const float yc = (P.top + P.bottom) / 2;
  for (int c = 0; c < 3; ++c) {
    // Each band gets a third of the plot less 12 points, which leaves a gap before the next
    // column.
    const Rect col_r{P.left + c * w3, P.top, P.left + c * w3 + w3 - 12, P.bottom};
    p->AddLine(ImVec2(col_r.left, hairline_at(yc)), ImVec2(col_r.right, hairline_at(yc)),
               col(theme::rgb(0x3a, 0x3e, 0x45)));
    polyline(p, band_gain_points(col_r, yc, A), col(k_bands[c], 178), 1.5f);
    pw::caps(p, pw::k_left_center, k_names[c], k_bands[c], {col_r.left, P.top + 6});
    if (active && ctx.tap && *ctx.tap) {
      // Readings 1..3 are the bands' levels and 4..6 their gains, both in LOW, MID, HIGH order.
      // The column spans -80..0 dB, so a level of -20 dB stands at 60 / 80, three quarters of the
      // way across.
      const float level = std::clamp(reading(ctx, 1 + c), -80.0f, 0.0f);
      const float g = reading(ctx, 4 + c);
      const float x = col_r.left + (level + 80) / 80 * col_r.width();
      // 18 dB of gain fills half the plot's height, so +9 dB rises a quarter of it above the
      // centre line. A negative gain puts `top` below the centre, hence the min and max that order
      // the rectangle's corners.
      const float top = yc - 0.5f * P.height() * g / 18;
      p->AddRectFilled(ImVec2(x - 5, std::min(yc, top)), ImVec2(x + 5, std::max(yc, top)),
                       col(g >= 0 ? theme::k_ok : theme::rgb(0xe0, 0x6a, 0x4a)), 2);
      pw::paint_text(p, pw::k_right_center, fmt::format("{:+.1f} dB", g), theme::k_text,
                     {col_r.right, P.top + 6}, 10, theme::Face::mono);
    }
  }
  return "GAIN AGAINST LEVEL PER BAND  \u00b7  UP LIFTS QUIET DETAIL, DOWN SQUEEZES PEAKS";
}

// Level over one bar: the pump's ducking shape (lighter while its key drives it) or the gater's
// pattern.
std::string level_picture(const Canvas& canvas, bool pump) {
  const auto& [ctx, p, F, P, accent, active] = canvas;
  const double depth = canvas.value("depth");
  const int shape = static_cast<int>(std::round(canvas.value(pump ? "shape" : "pattern")));
  // A bar is taken as four beats, so rate 7 (1 beat) gives 4 cycles across the plot and rate 1 (16
  // beats) only a quarter of one.
  const double cycles = 4.0 / cycle_beats(static_cast<int>(std::round(canvas.value("rate"))));
  for (int k = 0; k <= 4; ++k) {
    const float x = hairline_at(P.left + k / 4.0f * P.width());
    p->AddLine(ImVec2(x, F.top), ImVec2(x, F.bottom), col(k_grid));
  }
  const bool keyed = pump && active && reading(ctx, 2) > 0.5f;
  const std::vector<Vec2> pts = pump_gate_points(P, pump, shape, depth, cycles);
  fill_under(p, pts, P.bottom, col(accent, keyed ? 20 : 71), col(accent, 7));
  polyline(p, pts, col(accent, keyed ? 89 : 255), 2);
  if (active) {
    // The transport position is in seconds; going through the project's tempo map gives the beat
    // even when the tempo changes on the way.
    const ::tempo::TempoMap map = ::tempo::map_of(ctx.snapshot.project);
    const double beat = map.sec_to_beat(ctx.snapshot.transport.position);
    // The fraction of the bar already played: beat 6 gives 1.5 - 1 = 0.5, the middle of the plot.
    // Using floor rather than truncation keeps the result at 0 or above for a negative beat as
    // well.
    const float x = P.left + P.width() * static_cast<float>(beat / 4 - std::floor(beat / 4));
    p->AddLine(ImVec2(hairline_at(x), P.top), ImVec2(hairline_at(x), P.bottom), IM_COL32(255, 255, 255, 127));
    p->AddCircleFilled(ImVec2(x, P.bottom - std::clamp(reading(ctx, 1), 0.0f, 1.0f) * P.height()), 4,
                       IM_COL32(255, 255, 255, 255));
  }
  return keyed ? "LEVEL  \u00b7  FOLLOWING THE SIDECHAIN KEY" : "LEVEL OVER ONE BAR";
}

std::string shimmer_picture(const Canvas& canvas) {
  const auto& [ctx, p, F, P, accent, active] = canvas;
  // The floor keeps the decay time above zero for the curve functions, even when the parameter
  // reads 0.
  const double T = std::max(canvas.value("decay_s"), 1e-3);
  const double S = canvas.value("shimmer");
  const bool frozen = canvas.value("freeze") > 0.5;
  const double span = std::max(1.3 * T, 4.0);
  // Whole-second steps that give at most six intervals: a decay of 10 s spans 13 s, 13 / 6 rounds
  // up to 3, and the ticks stand at 0, 3, 6, 9 and 12 s. The step must never be 0, or the loop
  // below would not end.
  const int step = std::max(static_cast<int>(std::ceil(span / 6)), 1);
  for (int t = 0; t <= span; t += step) {
    const float x = hairline_at(P.left + static_cast<float>(t / span) * P.width());
    p->AddLine(ImVec2(x, F.top), ImVec2(x, F.bottom), col(k_grid_dim));
    pw::paint_text(p, pw::k_left_center, fmt::format("{} s", t), k_caption, {x + 3, F.bottom - 8}, 9,
                   theme::Face::mono);
  }
  const std::vector<Vec2> tail = decay_line_points(P, span, span, T, frozen);
  fill_under(p, tail, P.bottom, col(accent, 64), col(accent, 5));
  polyline(p, tail, col(accent), 2);
  if (S > 0 && !frozen)
    polyline(p, decay_envelope_points(P, span, span, T, S), IM_COL32(255, 255, 255, 178), 1.5f);
  if (active) {
    // The output level, in dB below full scale, as a bar at the right edge.
    const float level = reading(ctx, 1);
    // Without a tap 140 dB stands for silence, the same value a level of 0 gives through the 1e-7
    // floor, which also keeps the logarithm finite. The bar covers 60 dB: a level of 0.1 is 20 dB
    // down, so its top sits a third of the way down the plot.
    const float below = ctx.tap && *ctx.tap ? -20 * std::log10(std::max(level, 1e-7f)) : 140.0f;
    const float top = P.top + std::clamp(below / 60, 0.0f, 1.0f) * P.height();
    const Color bar = reading(ctx, 2) > 0.5f ? theme::rgb(0x4f, 0xb3, 0xc8) : theme::rgb(0x4c, 0xb8, 0x7c);
    p->AddRectFilled(ImVec2(F.right - 10, top), ImVec2(F.right - 5, P.bottom), col(bar), 2);
  }
  return frozen ? "FROZEN: THE TAIL IS HELD" : "TAIL DECAY  \u00b7  WHITE = THE PITCHED-UP HALO";
}

std::string autowah_picture(const Canvas& canvas) {
  const auto& [ctx, p, F, P, accent, active] = canvas;
  const double f0 = canvas.value("low_hz"), r = canvas.value("range"), res = canvas.value("res");
  const std::uint32_t mode = canvas.value("type") > 0.5 ? dsp::tide::filter::Lp12 : dsp::tide::filter::Bp;
  // This must agree with `axis` below: 16 Hz is at the left edge and 16 × 1500 = 24000 Hz at the
  // right. Frequencies below 1 Hz count as 1, so the logarithm stays finite.
  auto x_of = [&, F = F](double f) {
    return F.left + F.width() * static_cast<float>(std::log(std::max(f, 1.0) / 16) / std::log(1500.0));
  };
  const FreqAxis axis{F.left, F.right, 16, 24000};
  freq_axis(p, F, axis);
  // The range is in octaves: 500 Hz with a range of 2 shades 500 to 2000 Hz. The two faint curves
  // below stand at the same two cutoffs.
  p->AddRectFilled(ImVec2(x_of(f0), F.top), ImVec2(x_of(f0 * std::exp2(r)), F.bottom), col(accent, 18));
  auto curve = [&, P = P](double cutoff) { return filter_response_points(P, axis, mode, cutoff, res); };
  polyline(p, curve(f0), col(accent, 128), 1.2f);
  polyline(p, curve(f0 * std::exp2(r)), col(accent, 128), 1.2f);
  // The reading is the present cutoff in Hz. The limit also drops the 0 that comes back without a
  // tap, so no white curve is drawn then.
  if (active && reading(ctx, 1) > 20) {
    const std::vector<Vec2> now = curve(reading(ctx, 1));
    fill_under(p, now, P.bottom, IM_COL32(255, 255, 255, 35), IM_COL32(255, 255, 255, 2));
    polyline(p, now, IM_COL32(255, 255, 255, 255), 2);
  }
  return "THE FILTER'S TRAVEL  \u00b7  WHITE = NOW";
}

std::string shifter_picture(const Canvas& canvas) {
  const auto& [ctx, p, F, P, accent, active] = canvas;
  const double s = canvas.value("shift_hz");
  const bool ring = canvas.value("mode") > 0.5;
  // The axis is linear, unlike the autowah's, so a shift by the same number of Hz moves every
  // partial by the same distance. Its end, 2400 Hz, is repeated in the tick loop and in the limit
  // given to moved_partials; change them together.
  auto x_of = [P = P](double hz) { return P.left + static_cast<float>(hz / 2400) * P.width(); };
  for (int hz = 0; hz <= 2400; hz += 400) {
    const float x = hairline_at(x_of(hz));
    p->AddLine(ImVec2(x, F.top), ImVec2(x, F.bottom), col(k_grid_dim));
    pw::paint_text(p, pw::k_left_center, kit::fmt_hz(hz), k_caption, {x + 3, F.bottom - 8}, 9,
                   theme::Face::mono);
  }
  for (int k = 1; k <= 10; ++k) {
    // Partials of a 200 Hz tone, falling with the square root of their number: the fourth is half
    // as high as the first. A moved partial keeps the height of the one it came from, so the eye
    // can pair them.
    const float h = 0.8f * P.height() / std::sqrt(static_cast<float>(k));
    const float xi = x_of(200.0 * k);
    p->AddRectFilled(ImVec2(xi - 1, P.bottom - h), ImVec2(xi + 1, P.bottom),
                     ::app::widgets::unmultiplied(67, 72, 80, 153));
    for (const double f : moved_partials(200.0 * k, s, ring, 2400)) {
      const float x = x_of(f);
      p->AddRectFilled(ImVec2(x - 1.25f, P.bottom - h), ImVec2(x + 1.25f, P.bottom), col(accent));
      p->AddCircleFilled(ImVec2(x, P.bottom - h), 3, col(accent));
    }
  }
  return ring ? "RING MODULATION: EVERY PARTIAL SPLITS IN TWO  \u00b7  GREY = IN"
              : "EVERY PARTIAL MOVES BY THE SAME HZ  \u00b7  GREY = IN";
}

std::string distortion_picture(const Canvas& canvas) {
  const auto& [ctx, p, F, P, accent, active] = canvas;
  const int kind = static_cast<int>(std::round(canvas.value("type")));
  const double drive = canvas.value("drive_db"), mix = canvas.value("mix");
  const float q = std::min(P.width(), P.height());
  const Vec2 c = P.center();
  // The box is centred and 1.6 times as wide as it is high: a plot of 400 by 150 points gives one
  // of 240 by 150.
  const Rect box{c.x - 0.8f * q, c.y - q / 2, c.x + 0.8f * q, c.y + q / 2};
  p->AddLine(ImVec2(box.left, hairline_at(c.y)), ImVec2(box.right, hairline_at(c.y)), col(k_grid));
  p->AddLine(ImVec2(hairline_at(c.x), box.top), ImVec2(hairline_at(c.x), box.bottom), col(k_grid));
  const std::vector<Vec2> unity = diagonal_points(box);
  const std::vector<Vec2> curve = drive_curve_points(box, kind, drive, mix);
  polyline(p, unity, col(k_zero), 1);
  fill_between(p, unity, curve, col(accent, 41));
  polyline(p, curve, col(accent), 2);
  const float a = std::clamp(reading(ctx, 1), 0.0f, 1.0f);
  // The white stretch covers the input range up to the level read, so it's left out when the
  // signal is practically silent.
  if (active && a > 0.003f)
    polyline(p, drive_curve_points_wide(box, kind, drive, mix, a), IM_COL32(255, 255, 255, 255), 3);
  return "TRANSFER CURVE  \u00b7  WHITE = THE PART THE SIGNAL IS USING";
}

// These two only fix the `pump` flag, so that both devices fit the one-argument `draw` pointer of
// the table.
std::string pump_picture(const Canvas& canvas) { return level_picture(canvas, true); }
std::string gater_picture(const Canvas& canvas) { return level_picture(canvas, false); }

// The devices with a picture, each a line: the picture draws and answers its caption.
struct PictureRow {
  std::string_view type;
  std::string (*draw)(const Canvas& canvas);
};
// A new picture needs its function and one row here; generic_has_picture follows by itself. The
// type is compared as a whole text and the first match wins, so a second row for the same type
// would never be reached.
constexpr PictureRow k_pictures[] = {
    {"ott", ott_picture},
    {"pump", pump_picture},
    {"gater", gater_picture},
    {"shimmer", shimmer_picture},
    {"autowah", autowah_picture},
    {"shifter", shifter_picture},
    {"distortion", distortion_picture},
};

const PictureRow* picture_of(std::string_view type) noexcept {
  for (const PictureRow& row : k_pictures)
    if (row.type == type) return &row;
  return nullptr;
}

}  // namespace

// Uses the same lookup as the drawing, so the answer and the picture can't disagree.
bool generic_has_picture(std::string_view type) noexcept { return picture_of(type) != nullptr; }

void generic_picture(const PanelCtx& ctx, Rect F, Color accent) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool active = is_live(ctx);
  graph_fill(p, F);
  // Clips to one point inside the frame, within whatever clip is already set. It must be matched
  // by the PopClipRect below, so don't return early between them.
  p->PushClipRect(ImVec2(F.left + 1, F.top + 1), ImVec2(F.right - 1, F.bottom - 1), true);
  // The 22 points above and below hold the caption and the tick labels, which the pictures place
  // against `F` rather than `P`.
  const Rect P{F.left + 14, F.top + 22, F.right - 14, F.bottom - 22};
  std::string caption;
  // A type without a picture still gets the background and frame, with an empty caption.
  if (const PictureRow* row = picture_of(ctx.device.type))
    caption = row->draw(Canvas{ctx, p, F, P, accent, active});
  // Drawn after the picture because the caption's text depends on the device's state, and so it
  // lies on top of the grid lines that run the full height.
  pw::caps(p, pw::k_left_center, caption, k_caption, {F.left + 8, F.top + 10});
  p->PopClipRect();
  // Comes after the pop, since the clip would cut off the outermost point where the border lies.
  graph_frame(p, F);
}

}  // namespace app::inspector::panels
