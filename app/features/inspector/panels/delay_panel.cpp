// The delay's panel: its repeats laid over the whole bars they span (left channel up, right
// down, heights by level from -60 dB), the echo style and tape heads, output meters and the
// ducking while playing, and its fourteen parameters as knobs with a tempo-sync block.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/space/graph_cache.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

constexpr Color k_delay = theme::rgb(0x4f, 0xb3, 0xc8);

// The parameters in the order they enter the picture's key.
constexpr const char* k_delay_params[] = {"time_ms",  "sync", "feedback", "ping_pong", "low_cut",
                                          "high_cut", "mix",  "style",    "feel",      "saturation",
                                          "wobble",   "duck", "width",    "heads"};

// -20 log10(feedback): the dB each repeat loses; 120 for a feedback of 0.001 or less.
double step_db(double feedback) { return feedback > 0.001 ? -20 * std::log10(feedback) : 120; }

std::string fmt_feel(double v) {
  // Less than half a percent either way reads as straight; 12.4 gives "+12 %".
  return std::fabs(v) < 0.5 ? std::string("straight") : fmt::format("{:+.0f} %", v);
}
std::string fmt_width(double v) { return std::fabs(v - 1) < 0.005 ? std::string("as is") : fmt_width_pct(v); }

// The output meter bar of one channel.
void meter_bar(ImDrawList* p, Rect bar, float db, Color c) {
  p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), col(k_meter_track), 2);
  // Maps −60 … 0 dB to an empty … full bar, so −15 dB fills three quarters. At −60 dB or below
  // just the track shows.
  const float f = std::clamp(db / 60 + 1, 0.0f, 1.0f);
  if (f > 0)
    p->AddRectFilled(ImVec2(bar.left, bar.bottom - f * bar.height()), ImVec2(bar.right, bar.bottom), col(c),
                     2);
}

float peak_db(const dsp::tap::FxTap* tap, std::size_t ring) {
  const TracePlot plot{tap, {}, 4};
  // The floor of 1e-7 turns silence into −140 dB instead of minus infinity, which meter_bar clamps
  // to an empty bar.
  return 20.0f * std::log10(std::max(static_cast<float>(trace_peak(plot, ring)), 1e-7f));
}

}  // namespace

DelayView delay_view(double delay_secs, double feedback, int style, double feel, double beat) noexcept {
  DelayView v;
  // Counts the repeats until the level has fallen 60 dB. A feedback of 0.5 loses 6.02 dB each
  // time, so 60 / 6.02 = 9.97 rounds up to 10; a feedback of 0 gives 60 / 120, hence 1.
  v.repeats = std::clamp(static_cast<int>(std::ceil(60 / step_db(feedback))), 1, 48);
  // Style 3 spaces the echoes up to three delays apart; the other styles stretch the delay by the
  // size of feel in percent, whichever its sign.
  const double spacing = style == 3 ? 3 : 1 + std::fabs(feel) / 100;
  const double echo = delay_secs * spacing;
  // Leaves 0.6 of an echo after the last repeat, and room for three echoes when there are few
  // repeats.
  const double span = std::max(echo * (v.repeats + 0.6), echo * 3);
  // Rounds up to whole bars of four beats. At 120 BPM with a 0.375 s delay and 10 repeats, the
  // span is 3.975 s against 2 s a bar, giving 2 bars and a 4 s window. Subtracting 1e-9 stops
  // rounding error from adding a bar when the span fits exactly. Beyond 16 bars the window is
  // shorter than the span.
  v.bars = std::clamp(static_cast<int>(std::ceil(span / (beat * 4) - 1e-9)), 1, 16);
  v.window = beat * 4 * v.bars;
  return v;
}

std::string delay_feedback_text(double feedback) {
  // The same count as in delay_view but limited to 99 instead of 48, so the text can name more
  // repeats than the picture's window allows for: a feedback of 0.9 reads 66.
  const int n = std::clamp(static_cast<int>(std::ceil(60 / step_db(feedback))), 1, 99);
  return fmt::format("{} \u00b7 {} rep.", fmt_pct(feedback), n);
}

std::string delay_time_text(double sync, double delay_secs, double beat) {
  // A positive sync is a length in beats and leads the text. In free time the milliseconds lead,
  // and the nearest note name is derived from delay / beat: 500 ms at 120 BPM is one beat.
  if (sync > 0) return fmt::format("{} \u00b7 {:.0f} ms", dsp::modfx::note_name(sync), delay_secs * 1000);
  return fmt::format("{:.0f} ms \u00b7 \u2248 {}", delay_secs * 1000,
                     dsp::modfx::note_name(delay_secs / beat));
}

std::string delay_status_text(double ducking, double bpm, double delay_secs, double feedback) {
  if (ducking > 0.2) return fmt::format("ducking -{:.0f} dB", ducking);
  // The constant is ln(0.001), which is −60 dB. Divided by ln(feedback) it gives an unrounded
  // number of repeats: a feedback of 0.5 and 0.375 s make 9.97 × 0.375, shown as 3.7 s. With
  // hardly any feedback one delay is taken.
  const double decay = feedback > 0.001 ? delay_secs * (-6.907755278982137 / std::log(feedback)) : delay_secs;
  return fmt::format("{:.0f} BPM \u00b7 -60 dB after {:.1f} s", bpm, decay);
}

std::string delay_tick_label(int beat) {
  // Beats count from 0 and bars from 1: 0 gives "bar 1", 4 gives "bar 2", 5 gives "2".
  return beat % 4 == 0 ? fmt::format("bar {}", beat / 4 + 1) : std::to_string(beat % 4 + 1);
}

void delay_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = accent_of(ctx, k_delay);
  const TimePanelLayout l = time_panel_layout(rect);
  const Rect G = l.graph;
  const float h = G.height();
  graph_fill(p, G);

  // One slot more than there are parameters; the last holds the tempo.
  double values[std::size(k_delay_params) + 1];
  const dsp::ParamMap params = param_values(ctx, k_delay_params, values);
  // These indices, like 0, 7 and 13 below, follow the order of k_delay_params, so reordering that
  // list means changing them too.
  const double sync = values[1], feedback = values[2], ping_pong = values[3], feel = values[8];
  const double bpm = tempo_now(ctx);
  // Must be stored before graph_key reads the array, so that a tempo change also changes the
  // picture's fingerprint.
  values[std::size(k_delay_params)] = bpm;
  const double beat = 60 / bpm;
  // A positive sync overrides time_ms: 0.5 beats at 120 BPM is 0.25 s.
  const double delay_secs = sync > 0 ? sync * beat : values[0] * 0.001;
  // Rounded and clamped to 0 … 4 because it also serves as an index into the five style names.
  const int style = static_cast<int>(std::clamp(std::round(values[7]), 0.0, 4.0));
  const DelayView view = delay_view(delay_secs, feedback, style, feel, beat);
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const bool live = is_live(ctx) && tap != nullptr;
  // Stays 0 unless live, so later tests against 0.2 dB also keep ducking text and colour away
  // while stopped.
  const double ducking = live ? tap->bin(1) : 0.0;

  // 1. The style row, with the heads or the bounce switch at its right.
  const float row_top = h < 170 ? G.top + 5 : G.top + 26;
  const float span = G.right - 8 - (G.left + 8);
  // Room at the right of the style row: 84 points for the bounce switch, about a third of the row
  // up to 230 for the heads, none for the other styles.
  const float reserve = style == 1 || style == 2 ? 84 : style == 3 ? std::min(span * 0.34f, 230.0f) : 0;
  const float row_right = G.right - 8 - reserve - (reserve > 0 ? 8 : 0);
  // The fourth name is shortened when the picker has less than 380 points.
  const std::string styles[] = {"Digital", "Tape", "Analog",
                                row_right - (G.left + 8) < 380 ? "Space" : "Space echo", "Ping-pong"};
  // Style 0 with ping_pong on lights the fifth segment, since to the user that combination is the
  // ping-pong delay.
  const std::uint32_t lit = style == 0 && ping_pong > 0.5 ? 4 : static_cast<std::uint32_t>(style);
  // A pick writes the style and clears ping_pong in one change; otherwise choosing Digital while
  // ping_pong was on would leave the fifth segment lit. The device id in the key keeps the pickers
  // of several delays apart.
  if (auto pick = segment_picker("echo_style\x1f" + ctx.device.id,
                                 {G.left + 8, row_top, row_right, row_top + 20}, styles, lit, accent))
    set_param(ctx, nlohmann::json{{"style", *pick}, {"ping_pong", 0}});
  const Rect side{row_right + 8, row_top, G.right - 8, row_top + 20};
  if (style == 3) {
    static const std::string k_heads[] = {"1", "2", "3", "1+2", "2+3", "1+3", "1+2+3"};
    const auto heads = static_cast<std::uint32_t>(std::clamp(std::round(values[13]), 0.0, 6.0));
    if (auto pick = segment_picker("echo_heads\x1f" + ctx.device.id, side, k_heads, heads, accent))
      set_param(ctx, nlohmann::json{{"heads", *pick}});
  } else if (style == 1 || style == 2) {
    param_toggle(ctx, side, "ping_pong", "Bounce L/R", accent);
  }

  // 2-3. The plot and its repeats, remade only when what shapes them changes.
  const Rect P{G.left + 26, row_top + 20 + (h < 170 ? 5.0f : 8.0f), G.right - 30, G.bottom - 16};
  const float y_mid = (P.top + P.bottom) / 2, half = P.height() / 2;
  const std::uint64_t key = color::id_of_name_index(ctx.device.id, 0);
  // Covers the parameters, the tempo, the picture's rectangle and the bypass state. Whatever else
  // is to alter the cached picture has to enter here.
  const std::uint64_t fingerprint = space::graph_key(values, G, ctx.device.bypass);
  space::EchoInputs in;
  in.bpm = bpm;
  in.latest = view.window;
  in.span = view.window;
  in.span_beats = 4.0 * view.bars;  // exact: the window is whole bars
  in.sixteenth = beat / 4;
  in.delay = delay_secs;
  in.style = style;
  // Points to a local map, valid until this function returns.
  in.settings = &params;
  in.accent = accent;
  in.plot = P;
  in.picture = G;
  in.centre = y_mid;
  in.half = half;
  space::echo_graph(key, fingerprint, space::graph_cache_has(key, fingerprint) == 0 ? nullptr : &params, in,
                    p);
  // 4. What the ducking takes off each repeat: the tip of its bar (the dry hit stays).
  if (live && ducking > 0.2) space::echo_duck_band(key, p, half, y_mid, ducking);
  // 5. Output meters.
  if (live) {
    // The meters stand in the 30 point margin that P leaves at the right of the picture, so they
    // do not cover the repeats.
    meter_bar(p, {G.right - 24, P.top, G.right - 18, P.bottom}, peak_db(tap, 0), k_in);
    meter_bar(p, {G.right - 15, P.top, G.right - 9, P.bottom}, peak_db(tap, 1), accent);
  }
  // 6. Bar and beat ticks.
  const int step = view.bars > 4 ? 4 : 1;
  // Up to four bars get a label on each beat, longer windows one per bar: 2 bars make 8 labels, 16
  // bars make 16. A label's x is its time as a fraction of the window.
  for (int c = 0; c < view.bars * 4; c += step)
    pw::paint_text(p, pw::k_left_center, delay_tick_label(c), k_caption,
                   {P.left + static_cast<float>(c * beat / view.window) * P.width() + 3, G.bottom - 8}, 8.5f);
  // 7. Channel captions.
  pw::caps(p, pw::k_left_center, "L", k_value, {G.left + 8, y_mid - half + 6});
  pw::caps(p, pw::k_left_center, "R", k_value, {G.left + 8, y_mid + half - 6});
  // 8-10. Time chip and status.
  const std::string status = delay_status_text(ducking, bpm, delay_secs, feedback);
  // A picture lower than 170 points has no caption row, so its status text appears just while
  // ducking.
  if (h >= 170) {
    const std::string time = delay_time_text(sync, delay_secs, beat);
    // The chip holds a pointer into time, which therefore has to live until caption_row has
    // returned.
    const CaptionChip chips[] = {{time.c_str(), accent}};
    caption_row(G, "REPEATS", chips, status, ducking > 0.2 ? k_warn : k_value);
  } else if (ducking > 0.2) {
    pw::paint_text(p, pw::k_right_center, status, k_warn, {P.right - 4, P.top + 6}, 9);
  }
  // 11. The frame.
  graph_frame(p, G);

  // 12. Knob row 1: the sync block, TIME, FEEDBACK and MIX.
  static constexpr NoteChoice k_choices[] = {{0, "Free"}, {0.25, "1/16"}, {0.5, "1/8"},
                                             {1, "1/4"},  {2, "1/2"},     {4, "Bar"}};
  pw::caps(p, pw::k_left_center, "TEMPO SYNC", k_caption, {l.row1.left + 11, l.row1.top + 7});
  const float s = l.row1.left + 10 + std::min(l.row1.width() * (l.wide ? 0.36f : 0.44f), 330.0f);
  // Passes the delay now in effect along with time_ms, limited to 1 … 2000 ms: a bar at 60 BPM is
  // 4000 ms and becomes 2000.
  sync_picker(ctx, {l.row1.left + 10, l.row1.top + 16, s, l.row1.bottom - 8}, accent, "sync", k_choices, 4,
              "time_ms", std::clamp(delay_secs * 1000, 1.0, 2000.0));
  const float d = l.row1.right - (s + 10);
  // Each of the three knobs gets a third of the remaining width, but no more than its size plus
  // 90; the surplus is split evenly at both sides. With 600 points left and knobs of 60, a cell is
  // 150 wide and the row starts 75 points in.
  const float u = std::min(d / 3, l.big + 90);
  const float x0 = s + 10 + (d - u * 3) / 2;
  const float y1 = l.row1.top + l.big / 2 + 6;
  // Uses the same choices as the sync picker, so both offer the same note lengths.
  sync_or_free_knob(ctx, "sync", "time_ms", "TIME", accent, k_choices, 4, &fmt_ms, x0 + u / 2, y1, l.big);
  small_knob(ctx, "feedback", "FEEDBACK", accent, k_linear, &delay_feedback_text, true, x0 + u * 1.5f, y1,
             l.big);
  small_knob(ctx, "mix", "MIX", accent, k_linear, &fmt_pct, true, x0 + u * 2.5f, y1, l.big);

  // 13. Knob row 2: seven small knobs.
  struct Small {
    const char* key;
    const char* caption;
    std::uint8_t scale;
    std::string (*format)(double);
  };
  // The row's layout below divides by a literal 7, so adding or removing an entry means changing
  // that number as well.
  static constexpr Small k_row2[] = {
      {"low_cut", "LOW CUT", k_log, &kit::fmt_hz}, {"high_cut", "HIGH CUT", k_log, &kit::fmt_hz},
      {"feel", "FEEL", k_linear, &fmt_feel},       {"saturation", "DRIVE", k_linear, &fmt_pct},
      {"wobble", "WOBBLE", k_linear, &fmt_pct},    {"duck", "DUCK", k_linear, &fmt_pct},
      {"width", "WIDTH", k_linear, &fmt_width}};
  const float u2 = std::min(l.row2.width() / 7, l.small + 70);
  const float left2 = l.row2.left + (l.row2.width() - u2 * 7) / 2;
  // The added half puts each knob in the middle of its cell.
  for (std::size_t i = 0; i < std::size(k_row2); ++i)
    small_knob(ctx, k_row2[i].key, k_row2[i].caption, accent, k_row2[i].scale, k_row2[i].format, false,
               left2 + u2 * (static_cast<float>(i) + 0.5f), l.row2.top + l.small / 2 + 6, l.small);
}

}  // namespace app::inspector::panels
