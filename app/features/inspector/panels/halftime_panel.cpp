// The halftime device's panel: what came in during the current window, the map of which part
// of the window is read at each moment, the eight-window pattern, the effect choice and the
// window and slice knobs.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "app/features/inspector/inspector.h"
#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/vocal_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

// These colours stay fixed for each device, while the accent handed to the drawing functions
// varies with the device being shown.
constexpr Color k_ht_bar = theme::rgb(0x70, 0x79, 0x86);
constexpr Color k_ht_cell = theme::rgb(0x2a, 0x2e, 0x33);
constexpr Color k_ht_cell_hover = theme::rgb(0x36, 0x3b, 0x42);
constexpr Color k_ht_dim = theme::rgb(0x4a, 0x4f, 0x57);
constexpr Color k_ht_edge = theme::rgb(0x0a, 0x0b, 0x0c);

// Texts for one effect choice. The second caption names the value shown under WINDOW in the effect
// column, so it reads SLICE just for the two modes whose reading depends on the slice.
struct HalftimeMode {
  const char* name;
  const char* description;
  const char* second_caption;
};
// Indexed directly by the mode number, so the order must agree with the cases of halftime_read: 0
// is its default branch, then 1 stutter, 2 reverse and 3 tape stop. The pills also write their
// index here back as the "mode" parameter.
constexpr HalftimeMode k_ht_modes[] = {
    {"HALFTIME", "HALFTIME \u00b7 HALF SPEED, AN OCTAVE DOWN", "SPEED"},
    {"STUTTER", "STUTTER \u00b7 THE FIRST SLICE REPEATS", "SLICE"},
    {"REVERSE", "REVERSE \u00b7 EACH SLICE BACKWARDS", "SLICE"},
    {"TAPE STOP", "TAPE STOP \u00b7 SLOWS TO A HALT", "SPEED"},
};
// The stops of the WINDOW knob, in beats. The slice stops below use the same unit, so dividing one
// by the other gives a plain share of the window.
constexpr double k_ht_window_stops[] = {0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8};
constexpr double k_ht_slice_stops[] = {0.0625, 0.125, 0.1875, 0.25, 0.375, 0.5, 1, 2};

// A colour between `a` and `b` at `t`, each channel rounded.
Color ht_between(Color a, Color b, float t) {
  // Converting y to float first lets the difference go negative when the channel gets darker. From
  // 42 to 242 at t = 0.38 the result is 118. Nothing clamps t, so callers must keep it within 0 to
  // 1.
  auto m = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (static_cast<float>(y) - x) * t));
  };
  return theme::rgb(m(a.r, b.r), m(a.g, b.g), m(a.b, b.b));
}

}  // namespace

// Maps a moment c of the window to the position being read then, both as fractions of the window,
// with s as the slice fraction. Modes 1 and 2 divide by s, so it must not be zero;
// halftime_slice_fraction guarantees that with its lower bound.
double halftime_read(int mode, double s, double c) noexcept {
  switch (mode) {
    case 1:
      // The remainder of c after whole slices: with s = 0.25 and c = 0.6, two slices have passed
      // and the read is at 0.1, inside the first slice again.
      return c - s * std::floor(c / s);
    case 2:
      // Each slice starts reading at its own beginning and runs backwards through the one before.
      // With s = 0.25 and c = 0.6 that is 2 * 0.25 * 2 - 0.6 = 0.4. During the first slice the
      // result is negative, meaning audio from before the window.
      return 2 * s * std::floor(c / s) - c;
    case 3:
      // This is the distance covered at a speed of (1 - c)^1.5, which starts at full speed and
      // reaches zero at the window's end. The read therefore stops at 1 / 2.5 = 0.4 of the window.
      return (1 - std::pow(1 - std::clamp(c, 0.0, 1.0), 2.5)) / 2.5;
    default:
      // Mode 0 and any number without a case of its own read at half speed, ending at the middle
      // of the window.
      return c * 0.5;
  }
}

double halftime_slice_fraction(double slice_beats, double length_beats) noexcept {
  // A slice of 0.25 beats in a 2 beat window gives 0.125. The tiny floor avoids division by zero,
  // a slice longer than the window counts as the whole window, and 0.005 keeps the result usable
  // as a divisor.
  return std::clamp(slice_beats / std::max(length_beats, 1e-9), 0.005, 1.0);
}

// Samples halftime_read at 241 evenly spaced moments and returns screen points, starting a new
// piece wherever the read position jumps. The lowest position shown, floor_pos, must be below 1
// because the height is divided by the span above it.
std::vector<std::vector<Vec2>> halftime_map_pieces(int mode, double s, Rect area, double floor_pos) {
  // One empty piece exists from the start so that back() is valid on the first sample.
  std::vector<std::vector<Vec2>> pieces(1);
  const double span = 1 - floor_pos;
  double last = 0;
  for (int i = 0; i <= 240; ++i) {
    const double c = i / 240.0;
    const double r = halftime_read(mode, s, c);
    // Within a continuous stretch the read moves at most 1/240 per sample, about 0.004, so a
    // change above 0.08 can only be a wrap between slices. Stutter falls by about s there and
    // reverse rises by about 2s. The first sample has no predecessor to compare with.
    if (i > 0 && std::fabs(r - last) > 0.08 && !pieces.back().empty()) pieces.emplace_back();
    last = r;
    pieces.back().push_back({area.left + static_cast<float>(c) * area.width(),
                             area.bottom - area.height() * static_cast<float>((r - floor_pos) / span)});
  }
  // A line needs two points. With s = 0.25 the last sample, c = 1, already wraps into a fifth
  // slice and would leave a piece of a single point.
  std::erase_if(pieces, [](const std::vector<Vec2>& p) { return p.size() < 2; });
  return pieces;
}

std::string halftime_status(bool playing, bool acting) {
  // Checked first, so a stopped transport wins whatever the second flag says. A bypassed device on
  // a running transport reads as passing through.
  if (!playing) return "STOPPED";
  return acting ? "AFFECTING NOW" : "PASSING THROUGH";
}

std::string halftime_capped_text(double seconds) {
  std::string length = fmt::format("{:.1f}", seconds);
  // Trims after rounding, so 1.96 becomes "2.0" and then "2", while 1.5 stays as it is. The length
  // test keeps the subtraction from wrapping below zero.
  if (length.size() > 2 && length.compare(length.size() - 2, 2, ".0") == 0) length.resize(length.size() - 2);
  return "WINDOW CAPPED AT " + length + " S";
}

namespace {

// What the panel's parts read: the device, the painter and accent, the tap, whether the transport
// plays, whether the readings are live (playing and not bypassed) and whether the effect acts,
// and the mode, window, slice and pattern as set.
struct HalftimeFrame {
  // This and the label are references into halftime_panel's call, so a frame must not be kept
  // beyond that call.
  const PanelCtx& ctx;
  ImDrawList* p;
  Color accent;
  const dsp::tap::FxTap* tap;
  bool playing, live, acting;
  // A buffer owned by the panel's state, refilled at each draw so its storage can be reused.
  std::vector<float>& trace;
  int mode;
  // The first two are in beats; s is the slice as a fraction of the window, from
  // halftime_slice_fraction.
  double length, slice, s;
  std::uint32_t pattern;
  const std::string& window_label;
};

// Draws level bars along the bottom of the map, from the left edge up to the current position in
// the window. Without a tap, a ring or any area it draws nothing.
void ht_incoming(const HalftimeFrame& k, const Rect& A) {
  ImDrawList* p = k.p;
  const dsp::tap::FxTap* tap = k.tap;
  // 2. What came in during the current window, a bar per trace point.
  if (tap != nullptr && tap->ring_count() > 0 && A.width() > 0 && A.height() > 0) {
    const float pos = std::clamp(tap->bin(0), 0.0f, 1.0f);
    const double rate = std::max(tap->rate(), 1.0f);
    // Seconds since the window began: the position times the window length in seconds. The floors
    // here and on the rate keep the point count and the spacing below finite.
    const double elapsed = pos * std::max(tap->bin(4), 0.05f);
    // The number of trace points that fit in that time. At 100 points a second, halfway through a
    // 2 second window, it is 100. Clamping happens before the cast, so at least one point is
    // requested.
    const auto n = static_cast<std::size_t>(std::clamp(elapsed * rate, 1.0, 1023.0));
    std::vector<float>& values = k.trace;
    dsp::tap::read_ring_into(tap->ring(0), n, values);
    const float w = A.width();
    // The room for one point less a pixel of gap, kept between 1 and 6 pixels so dense traces stay
    // visible and sparse ones don't turn into blocks.
    const float bar = std::clamp(w * pos / static_cast<float>(std::max<std::size_t>(n, 1)) - 1, 1.0f, 6.0f);
    for (std::size_t l = 0; l < values.size(); ++l) {
      const float x =
          A.left + w * pos * static_cast<float>(l) / static_cast<float>(std::max(rate * elapsed, 1.0));
      // Maps -60 dB to 0 and 0 dB to 1: a value of 0.1 is -20 dB and gives 0.67. The 1e-7 floor
      // keeps silence away from the logarithm of zero.
      const float level = std::clamp((60 + 20 * std::log10(std::max(values[l], 1e-7f))) / 60, 0.0f, 1.0f);
      // At full level a bar takes 22 % of the height, leaving the read curve above it legible.
      const float h = 0.22f * A.height() * level;
      if (h > 0) p->AddRectFilled(ImVec2(x, A.bottom - h), ImVec2(x + bar, A.bottom), col(k_ht_bar, 114));
    }
  }
}

void ht_read_map(const HalftimeFrame& k, const Rect& A) {
  ImDrawList* p = k.p;
  const Color accent = k.accent;
  const dsp::tap::FxTap* tap = k.tap;
  const bool live = k.live, acting = k.acting;
  const int mode = k.mode;
  const double s = k.s;
  const std::string& window_label = k.window_label;
  // 3. The read map: time in the window across, the position read up.
  const double floor_pos = mode == 2 ? -std::min(s, 0.5) : 0.0;
  // Turns a read position into a height using the same floor as halftime_map_pieces, so grid,
  // curve and dot agree. For reverse with s = 0.25 the floor is -0.25, and position 0 sits a fifth
  // of the way up, leaving room for the negative reads of the first slice.
  const auto y_of = [&](double r) {
    return A.bottom - A.height() * static_cast<float>((r - floor_pos) / (1 - floor_pos));
  };
  // Modes that use the slice get a line per slice, so s = 0.25 gives 4; the others are divided
  // into quarters. The cap of 64 bounds the loop for very short slices.
  const int lines = (mode == 1 || mode == 2) ? std::clamp(static_cast<int>(std::lround(1 / s)), 1, 64) : 4;
  p->AddLine(ImVec2(hairline_at(A.left), A.top), ImVec2(hairline_at(A.left), A.bottom), col(k_grid));
  for (int t = 1; t <= lines; ++t) {
    const float x = hairline_at(A.left + static_cast<float>(t) / static_cast<float>(lines) * A.width());
    p->AddLine(ImVec2(x, A.top), ImVec2(x, A.bottom), col(t == lines ? k_grid : k_grid_dim));
  }
  for (double r : {0.0, 0.5, 1.0}) {
    const float y = hairline_at(y_of(r));
    p->AddLine(ImVec2(A.left, y), ImVec2(A.right, y), col(k_grid_dim));
  }
  pw::paint_text(p, pw::k_right_center, "start", k_caption, {A.left - 4, y_of(0)}, 8);
  pw::paint_text(p, pw::k_right_center, "end", k_caption, {A.left - 4, y_of(1)}, 8);
  pw::paint_text(p, pw::k_left_center, "0", k_caption, {A.left, A.bottom + 9}, 8);
  pw::paint_text(p, pw::k_right_center, window_label, k_caption, {A.right, A.bottom + 9}, 8);
  {  // The audio read as it arrives: a dashed diagonal.
    const Vec2 a{A.left, y_of(0)}, b{A.right, y_of(1)};
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    // Dashes of 4 pixels with gaps of 4, the last cut off at the end of the line. A zero length
    // never enters the loop, so the divisions by len are not reached.
    for (float d = 0; d < len; d += 8) {
      const float t0 = d / len, t1 = std::min(d + 4, len) / len;
      p->AddLine(ImVec2(a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0),
                 ImVec2(a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1), col(k_caption));
    }
  }
  for (const std::vector<Vec2>& piece : halftime_map_pieces(mode, s, A, floor_pos))
    polyline(p, piece, col(accent), 2.2f);

  // 4. The playhead.
  if (live && tap != nullptr) {
    const float x = A.left + std::clamp(tap->bin(0), 0.0f, 1.0f) * A.width();
    p->AddLine(ImVec2(hairline_at(x), A.top), ImVec2(hairline_at(x), A.bottom), IM_COL32(255, 255, 255, 153));
    // While the effect acts, the dot marks the position the tap reports as read. Otherwise it uses
    // the window position for both axes and so rides on the dashed diagonal.
    if (acting) {
      const ImVec2 dot(x, y_of(tap->bin(1)));
      p->AddCircleFilled(dot, 5, IM_COL32(255, 255, 255, 255));
      p->AddCircle(dot, 5, col(accent), 0, 2);
    } else {
      p->AddCircleFilled(ImVec2(x, y_of(tap->bin(0))), 3.5f, col(k_value));
    }
  }
}

void ht_pattern(const HalftimeFrame& k, const Rect& pat) {
  const PanelCtx& ctx = k.ctx;
  ImDrawList* p = k.p;
  const Color accent = k.accent;
  const dsp::tap::FxTap* tap = k.tap;
  const bool live = k.live;
  const std::uint32_t pattern = k.pattern;
  const std::string& window_label = k.window_label;
  // 7. The pattern: eight cells, one per window of every eight.
  pw::caps(p, pw::k_left_center, "PATTERN", k_caption, {pat.left, pat.center().y});
  // The caption takes the first 64 pixels. Cells never get narrower than 10, including the 4 pixel
  // gap each leaves on its right.
  const float cell_w = std::max((pat.width() - 64) / 8, 10.0f);
  // The tap's window index counts from 0. With no live reading, -1 matches no cell, so none is
  // highlighted.
  const int now = live && tap != nullptr ? static_cast<int>(std::lround(tap->bin(2))) : -1;
  for (int j = 0; j < 8; ++j) {
    const Rect cell{pat.left + 64 + static_cast<float>(j) * cell_w, pat.top,
                    pat.left + 64 + static_cast<float>(j + 1) * cell_w - 4, pat.bottom};
    // The device id and cell number together keep the cells of several halftime panels apart.
    const Control c = sense_control("pat", ctx.device.id, std::to_string(j), cell);
    const bool on = (pattern >> j) & 1u;
    const Color fill = on ? ht_between(k_ht_cell, accent, j == now ? 0.75f : 0.38f)
                          : (c.hovered ? k_ht_cell_hover : k_ht_cell);
    p->AddRectFilled(ImVec2(cell.left, cell.top), ImVec2(cell.right, cell.bottom), col(fill), 2);
    if (j == now)
      p->AddRect(ImVec2(cell.left, cell.top), ImVec2(cell.right, cell.bottom), IM_COL32(255, 255, 255, 255),
                 2, 0, 1.5f);
    else
      ::app::widgets::hairline_outline(p, cell, col(k_ht_edge), 2);
    pw::paint_text(p, pw::k_center, std::to_string(j + 1), on ? theme::rgb(0xff, 0xff, 0xff) : k_caption,
                   cell.center(), 10);
    // Flips one bit and sends the whole mask: with 255 set, clicking the third cell sends 251. The
    // local copy is unchanged, so this pass still draws the old state.
    if (c.clicked) set_param(ctx, nlohmann::json{{"pattern", pattern ^ (1u << j)}});
    if (c.hovered && !c.held)
      ::app::widgets::tooltip(
          fmt::format("Window {} of every 8 ({} each): click to switch the effect on or off there", j + 1,
                      window_label)
              .c_str());
  }
}

void ht_effect_column(const HalftimeFrame& k, const Rect& E) {
  const PanelCtx& ctx = k.ctx;
  ImDrawList* p = k.p;
  const Color accent = k.accent;
  const bool playing = k.playing, acting = k.acting;
  const int mode = k.mode;
  const double slice = k.slice;
  const std::string& window_label = k.window_label;
  // 8. The effect column: four pills.
  pw::caps(p, pw::k_center, "EFFECT", k_caption, {E.center().x, E.top + 8});
  // The 32 pixels are the caption's share and 6 is the gap after each pill. A column 200 high
  // gives (200 - 32) / 4 - 6 = 36. The lower bound may use up the space the values below need,
  // hence the test that follows the loop.
  const float pill_h = std::clamp((E.height() - 32) / 4 - 6, 20.0f, 44.0f);
  float y = E.top + 8 + 14;
  for (int m = 0; m < 4; ++m) {
    const Rect pill{E.left + 8, y, E.right - 8, y + pill_h};
    if (choice_pill(fmt::format("htmode\x1f{}\x1f{}", ctx.device.id, m), pill, k_ht_modes[m].name, m == mode,
                    accent))
      set_param(ctx, nlohmann::json{{"mode", m}});
    y += pill_h + 6;
  }
  // 9. The values, when the column has room for them.
  if (E.bottom - (y + 4) > 70) {
    float vy = y + 4;
    pw::caps(p, pw::k_left_center, "WINDOW", k_caption, {E.left + 8, vy + 6});
    pw::paint_text(p, pw::k_left_center, window_label, theme::k_text, {E.left + 8, vy + 24}, 16);
    vy += 40;
    // The status line is anchored to the bottom, so the second value appears only if it clears it.
    // With between 70 and 82 pixels left under the pills, just the window and the status are
    // shown.
    if (E.bottom - 8 - vy > 34) {
      // Halftime and tape stop ignore the slice in halftime_read, so a fixed text stands in for a
      // slice length that would have no effect.
      const std::string second = mode == 0   ? std::string("HALF")
                                 : mode == 3 ? std::string("TO A STOP")
                                             : note_length_label(slice);
      pw::caps(p, pw::k_left_center, k_ht_modes[mode].second_caption, k_caption, {E.left + 8, vy + 6});
      pw::paint_text(p, pw::k_left_center, second, theme::k_text, {E.left + 8, vy + 24}, 16);
    }
    pw::caps(p, pw::k_left_center, halftime_status(playing, acting), acting && playing ? accent : k_caption,
             {E.left + 8, E.bottom - 8});
    note_text(halftime_status(playing, acting));
  }
}

void ht_controls(const HalftimeFrame& k, const ScopeLayout& l) {
  const PanelCtx& ctx = k.ctx;
  ImDrawList* p = k.p;
  const Color accent = k.accent;
  const int mode = k.mode;
  // 10. The controls row: ON, then WINDOW, SLICE, MIX and SMOOTH.
  const Rect C = l.knobs;
  const float tw = l.wide ? 80.0f : 64.0f;
  const Rect toggle{C.left + 8, C.center().y - 11, C.left + 8 + tw, C.center().y + 11};
  param_toggle(ctx, toggle, "active", "ON", accent);
  // Where the knobs begin, as a share of the row. In an 800 pixel wide layout the toggle ends near
  // 0.12, so the lower limit of 0.26 applies and the knobs start at 208.
  const float start = std::clamp((toggle.right + 8 - C.left) / std::max(C.width(), 1.0f), 0.26f, 0.4f);
  const float left = C.left + start * C.width();
  // The 150 pixels are held back for the caption at the right end. With the 800 pixel row each
  // slot is (800 - 208 - 150) / 4 = 110.5 wide.
  const float slot = (C.right - left - 150) / 4;
  const float size = l.knob_size;
  const float cy = C.top + 8 + size / 2;
  auto cx = [&](int i) { return left + (static_cast<float>(i) + 0.5f) * slot; };
  step_knob(ctx, "length_beats", "WINDOW", cx(0), cy, size, k_ht_window_stops, accent);
  if (mode == 1 || mode == 2) {
    step_knob(ctx, "slice_beats", "SLICE", cx(1), cy, size, k_ht_slice_stops, accent);
  } else {
    // A dimmed knob with a dash, not tied to the parameter, fills the slot so that MIX and SMOOTH
    // stay in place when the mode changes.
    knob_draw(k_ht_dim, false, cx(1), cy, size, 0, 0);
    pw::caps(p, pw::k_center, "SLICE", k_ht_dim, {cx(1), cy + size / 2 + 10});
    pw::paint_text(p, pw::k_center, "\u2014", k_ht_dim, {cx(1), cy + size / 2 + 24}, 10);
  }
  param_knob(ctx, "mix", "MIX", accent, Formatter(&fmt_pct), cx(2), cy, size);
  param_knob(ctx, "smooth_ms", "SMOOTH", accent, {}, cx(3), cy, size);
  pw::caps(p, pw::k_right_center, "ON THE BEAT \u00b7 NO LATENCY", k_caption, {C.right - 8, C.center().y});
}

}  // namespace

// Reads the parameters and tap once into a HalftimeFrame, then draws in layers: bars, read map and
// pattern inside the clip, then header, frame, effect column and controls. Later parts land on
// top, so the order matters.
void halftime_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& state) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = accent_of(ctx, k_amber);
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool playing = ctx.snapshot.transport.playing, live = is_live(ctx);
  // Rounded and clamped because it indexes k_ht_modes, which has four entries.
  const int mode = static_cast<int>(std::clamp(std::round(param_value(ctx, "mode")), 0.0, 3.0));
  const double length = param_value(ctx, "length_beats");
  const double slice = param_value(ctx, "slice_beats");
  const auto pattern =
      static_cast<std::uint32_t>(std::clamp(std::round(param_value(ctx, "pattern")), 0.0, 255.0));
  const double s = halftime_slice_fraction(slice, length);
  const std::string window_label = note_length_label(length);
  // A bypassed device passes its input through, whatever its tap last read.
  const bool acting = live && tap != nullptr && tap->bin(3) > 0.02f;

  // Filled by position, so the values must follow the field order of HalftimeFrame.
  const HalftimeFrame k{ctx,         p,    accent, tap,   playing, live,    acting,
                        state.trace, mode, length, slice, s,       pattern, window_label};

  // 1. Layout: the scope S and the effect column E over the knob row.
  const ScopeLayout l = scope_layout(rect, 170);
  const Rect E = l.column, S = l.scope;
  graph_fill(p, S);
  graph_header_rule(p, S);

  // The pattern row along the bottom of S; the scope above it.
  const Rect pat{S.left + 8, S.bottom - 30, S.right - 8, S.bottom - 8};
  // The margins hold the map's labels: 34 pixels on the left for "start" and "end", and 16 below
  // for "0" and the window length.
  const Rect A{S.left + 34, S.top + 21 + 9, S.right - 10, pat.top - 16};
  p->PushClipRect(ImVec2(S.left + 1, S.top + 1), ImVec2(S.right - 1, S.bottom - 1), true);

  ht_incoming(k, A);
  ht_read_map(k, A);
  ht_pattern(k, pat);
  p->PopClipRect();

  // 5. The header; a shortened window says so with the length it got.
  const CaptionChip chips[] = {{"READS FROM", accent}};
  const std::string capped =
      tap != nullptr && tap->bin(5) > 0.5f ? halftime_capped_text(tap->bin(4)) : std::string();
  // The mode's name alone where its description would run past the header.
  const char* title = k_ht_modes[mode].description;
  // With a null draw list the caption is used purely for its measured width.
  if (S.left + 8 + pw::caps(nullptr, pw::k_left_center, title, k_caption, {0, 0}).width() > S.right - 8)
    title = k_ht_modes[mode].name;
  const float free_from = section_title(S, title, chips, std::string(), accent);
  note_text(title);
  // The notice is left out when it would run into the title and chip, whose end section_title
  // returned.
  if (!capped.empty() &&
      free_from + pw::caps(nullptr, pw::k_right_center, capped, theme::k_error, {0, 0}).width() <=
          S.right - 8) {
    pw::caps(p, pw::k_right_center, capped, theme::k_error, {S.right - 8, S.top + 10});
    note_text(capped);
  }
  // 6. The frame.
  graph_frame(p, S);

  ht_effect_column(k, E);

  ht_controls(k, l);
}

}  // namespace app::inspector::panels
