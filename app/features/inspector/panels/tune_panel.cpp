/*
 * Draws a pitch-correction panel: a pitch plot over time, a column with the current note, a strip
 * of twelve note keys, and the controls and knobs. TunePanel::draw() first gathers parameters, tap
 * readings and layout into a TuneFrame, which the drawing helpers read. It then copies the traces
 * into the panel's buffers, eases the view toward them and builds the pitch scale from that view,
 * so these steps must keep their order. The view and the held note live in the panel between
 * frames. Clicks send parameter edits and leave the current TuneFrame unchanged.
 */
#include "app/features/inspector/panels/tune_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/features/inspector/panels/colour_kit.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/keys.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/theory/key_name.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;

constexpr Color k_tune_sung = theme::rgb(0x8a, 0x94, 0xa3);
constexpr Color k_tune_green = theme::rgb(0x58, 0xb9, 0x8a);
constexpr Color k_tune_white_name = theme::rgb(0x9a, 0xa0, 0xa8);  // note names of the white-key rows
constexpr const auto& k_tune_notes = theory::k_sharp_names;
// Indexed by pitch class with C at 0, like the names above and the black-key table below: pitch 61
// gives 61 % 12 = 1, which is note_cs and a black key.
constexpr const char* k_tune_note_keys[] = {"note_c",  "note_cs", "note_d",  "note_ds", "note_e",  "note_f",
                                            "note_fs", "note_g",  "note_gs", "note_a",  "note_as", "note_b"};
constexpr bool k_black[] = {false, true, false, true, false, false, true, false, true, false, true, false};

void tune_frame(ImDrawList* p, Rect r) { kit::graph_fill(p, r); }

// `r` with its edges on whole pixels, so that 1-px outlines along them stay one pixel wide.
Rect tune_snapped(Rect r) {
  return {kit::hairline_at(r.left), kit::hairline_at(r.top), kit::hairline_at(r.right),
          kit::hairline_at(r.bottom)};
}

}  // namespace

// Steps on (1) to off (0), off to bypass (2), and bypass back to on. Any other value also becomes
// on.
std::uint8_t next_note_state(std::uint8_t state) noexcept { return state == 1 ? 0 : state == 0 ? 2 : 1; }

std::string cents_text(double cents) {
  // The limit matches the rounding below, where ±0.5 goes away from zero: 0.4 reads "in tune" and
  // 0.5 reads "+1 cents", so "+0 cents" cannot appear.
  if (std::fabs(cents) < 0.5) return "in tune";
  return fmt::format("{:+} cents", std::llround(cents));
}

Color cents_colour(double cents) noexcept {
  // The sign is dropped, so flat and sharp are judged alike: −18 cents falls in the middle band,
  // above 10 and up to 25.
  const double a = std::fabs(cents);
  return a <= 10 ? k_tune_green : a <= 25 ? theme::rgb(0xd8, 0xc2, 0x4a) : kit::k_warn;
}

// Hard tune replaces the text of four knobs with fixed values, whatever is stored in `v`. Other
// keys, the formant knob among them, fall through to semitones and ignore `hard`. The four must
// agree with the `dims` flags in knobs().
std::string tune_knob_text(std::string_view key, double v, bool hard) {
  if (key == "speed_ms") return hard ? "0 ms" : fmt_ms_or_zero(v);
  if (key == "humanize") return hard ? "0 %" : kit::show(units::k_percent, v);
  if (key == "vibrato") return hard ? "0 %" : fmt_keep_or_flat(v);
  if (key == "amount") return hard ? "100 %" : kit::show(units::k_percent, v);
  return kit::show(units::k_semitones, v);
}

std::optional<PitchView> pitch_view_target(std::span<const float> sung, std::span<const float> tuned,
                                           float room, float least) {
  // Readings of 1 or less count as no pitch. The limits start crossed, so hi < lo afterwards means
  // that neither trace held a pitch.
  float lo = 1e9f, hi = -1e9f;
  for (std::span<const float> t : {sung, tuned})
    for (float v : t)
      if (v > 1.0f) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
  if (hi < lo) return std::nullopt;
  // Pitches from 57 to 64 with room 5 and least 14 give centre 60.5 and span max(12, 14) = 14. A
  // single steady note would give just the room, which is why a minimum span is needed.
  return PitchView{(lo + hi) / 2, std::max(hi - lo + room, least)};
}

namespace {

// What every part of one frame of the panel reads: the sizes, the device's key and scale, the
// tap's readings and the rectangles of the layout.
struct TuneFrame {
  // `f` and `ctx` are references, so a TuneFrame must not outlive the draw() call that made it.
  const FxFrame& f;
  const PanelCtx& ctx;
  ImDrawList* p;
  Rect r;
  bool wide;
  Color A;
  // m is the outer margin, K the knob size, F the extra height for the field row (0 when narrow),
  // H the key strip's height, G the width of the keyboard beside the plot, T a toggle's width, C
  // the value column's width, and dt the frame time in seconds, at most 0.1.
  float m, K, F, H, G, T, C, dt;
  bool hard, follow;
  std::string pkey, pscale;
  int root, scale;
  // One state for each of the twelve pitch classes: 0 is off, 1 is on, 2 is bypass.
  dsp::tune::NoteMask mask;
  double latency_ms;
  const dsp::tap::FxTap* tap;
  // Readings per trace. The drawing code indexes each trace buffer up to N, so the buffers must
  // hold that many.
  std::size_t N;
  float sung_now, target_now;
  // True only with a tap present; value_column() relies on this when it reads the tap without a
  // check of its own.
  bool voiced;
  // Bit n stands for pitch class n. The tap delivers the mask as a float, which holds twelve bits
  // exactly.
  std::uint32_t held_midi;
  float trace_rate;
  // The layout: the knob box, the controls row, the key strip, the scope and the value column.
  float kb, kt, ctl_b, ctl_t, key_b, key_t;
  Rect scope, column;
  // The plot inside the scope.
  float pl, pr, pt, pb;

  double value(const char* key) const { return param_value(ctx, key); }
};

// Parameters, the key and the scale as the device resolves them; the tap's readings now; the layout.
TuneFrame tune_frame_of(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  const Rect r = f.rect;
  const bool wide = r.width() >= 780, bypass = ctx.device.bypass;
  dsp::ParamMap params = ctx.device.params;
  // Edits in progress are laid over the stored values, so the resolved key, mask and latency
  // already reflect them.
  for (const auto& [key, edit] : f.ctx.inspector.param_edits) params.insert_or_assign(key, edit.value);
  const std::string& pkey = f.ctx.snapshot.project.key;
  const std::string& pscale = f.ctx.snapshot.project.scale;
  const auto [root, scale] = dsp::tune::resolve_key(params, pkey, pscale);
  const double rate = f.ctx.snapshot.project.sample_rate;
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  const float sung_now = tap ? tap->bin(0) : 0;
  const float m = wide ? 12 : 8, K = wide ? 46 : 30, F = wide ? 40 : 0, H = wide ? 44 : 30;
  // The layout is stacked from the bottom up, and the scope gets what remains. When wide, 12 + 132
  // + 6 + 22 + 6 + 44 + 6 = 228 px lie below the scope; when narrow, 154.
  const float kb = r.bottom - m, kt = kb - (K + 34) - F - 12;
  const float ctl_b = kt - 6, ctl_t = ctl_b - 22, key_b = ctl_t - 6, key_t = key_b - H;
  // A panel 1000 px wide gives 976 · 0.26, about 254. At 780 the share would be about 197 and is
  // raised to 210.
  const float C = wide ? std::clamp((r.width() - 2 * m) * 0.26f, 210.0f, 300.0f) : 124;
  const float G = wide ? 38 : 30;
  const Rect scope{r.left + m, r.top + m, r.right - m - C - 6, key_t - 6};
  // The values are given by position, so this list must follow the order of the fields in
  // TuneFrame. Neighbours of the same type, such as the floats, would swap without an error.
  return TuneFrame{f,
                   ctx,
                   ImGui::GetWindowDrawList(),
                   r,
                   wide,
                   bypass ? kit::k_caption : kit::k_amber,
                   m,
                   K,
                   F,
                   H,
                   G,
                   wide ? 108.0f : 60.0f,
                   C,
                   std::min(ImGui::GetIO().DeltaTime, 0.1f),
                   param_value(ctx, "hard_tune") > 0.5,
                   param_value(ctx, "follow_project") > 0.5,
                   pkey,
                   pscale,
                   root,
                   scale,
                   dsp::tune::resolve_mask(params, pkey, pscale),
                   dsp::tune::latency_of(params, static_cast<float>(rate)) / std::max(rate, 1.0) * 1000,
                   tap,
                   wide ? std::size_t{900} : std::size_t{480},
                   sung_now,
                   tap ? tap->bin(1) : 0,
                   tap != nullptr && tap->bin(3) > 0.5f && sung_now > 0,
                   tap ? static_cast<std::uint32_t>(tap->bin(8)) : 0u,
                   tap && tap->rate() > 1 ? tap->rate() : 120.0f,
                   kb,
                   kt,
                   ctl_b,
                   ctl_t,
                   key_b,
                   key_t,
                   scope,
                   Rect{r.right - m - C, r.top + m, r.right - m, key_t - 6},
                   scope.left + 1 + G,
                   scope.right - 1,
                   scope.top + 21,
                   scope.bottom - 1};
}

// The tap's trace `i`, the newest N readings (silence without a tap).
void read_trace(const TuneFrame& t, std::size_t i, std::vector<float>& out) {
  // Traces 0, 1 and 2 are read, so fewer than three rings count as no tap. The fallback fills N
  // zeros instead of clearing, because traces() indexes N entries and takes the last one.
  if (t.tap != nullptr && t.tap->ring_count() > 2)
    dsp::tap::read_ring_into(t.tap->ring(i), t.N, out);
  else
    out.assign(t.N, 0.0f);
}

// The scope's header: its caption and the legend of the three traces.
void scope_header(const TuneFrame& t) {
  ImDrawList* p = t.p;
  const Rect scope = t.scope;
  kit::graph_header_rule(p, scope);
  pw::caps(p, pw::k_left_center, "PITCH", kit::k_caption, {scope.left + 8, scope.top + 10});
  // The legend is laid out from the right edge leftward, so the list runs backwards: on screen it
  // reads SUNG, TUNED, TARGET. Each step leaves 11 px for the swatch and 20 px of gap.
  float lx = scope.right - 8;
  for (const auto& [text, swatch] : {std::pair<const char*, ImU32>{"TARGET", kit::col(t.A, 114)},
                                     {"TUNED", kit::col(t.A)},
                                     {"SUNG", kit::col(k_tune_sung)}}) {
    const Rect cap = pw::caps(p, pw::k_right_center, text, kit::k_value, {lx, scope.top + 10});
    p->AddRectFilled(ImVec2(cap.left - 11, scope.top + 8), ImVec2(cap.left - 4, scope.top + 12), swatch, 1);
    lx = cap.left - 11 - 20;
  }
}

// The pitch view follows the voice.
void follow_voice(const TuneFrame& t, PitchView& view, std::span<const float> sung,
                  std::span<const float> tuned) {
  const float least = t.wide ? 14 : 11;
  if (auto target = pitch_view_target(sung, tuned, 5, least)) {
    // A span of 0 marks a view that has not been set yet. The first pitches are then taken at
    // once; later ones are approached gradually.
    if (view.span == 0) {
      view = *target;
    } else {
      // The share of the remaining distance covered in this frame: about 0.04 at 60 frames a
      // second, and at most 0.25 because dt is capped at 0.1.
      const float k = std::min(t.dt * 2.5f, 1.0f);
      view.centre += (target->centre - view.centre) * k;
      view.span += (target->span - view.span) * k;
    }
  } else if (view.span == 0) {
    // With no pitch yet, the view centres on the root in the octave from 60: root 9 gives 69. The
    // span is now set, so the first voice is glided to from here. In both cases the span ends
    // above 0, which the division in draw() needs. Without a voice later on, the view stays where
    // it was.
    view = {static_cast<float>(t.root + 60), least};
  }
}

// The plot's pitch scale: a pitch's height in the plot.
struct TunePitch {
  float lo, hi, s, pb;
  // `lo` lies on the plot's bottom edge and higher pitches have a smaller y. With a span of 14 in
  // a plot 280 px high, s is 20 px per semitone, so lo + 3 is 60 px up.
  float y(float pitch) const { return pb - (pitch - lo) * s; }
};

// The rows: one per semitone, shaded by its state in the key (a bypassed row hatched), with
// the keyboard and the note names at the left.
void pitch_rows(const TuneFrame& t, const TunePitch& y) {
  ImDrawList* p = t.p;
  const Rect scope = t.scope;
  const float pl = t.pl, pr = t.pr, pb = t.pb, s = y.s;
  // Rounding outward includes the rows that are only partly in view at both ends; the caller's
  // clip cuts off what sticks out.
  for (int pitch = static_cast<int>(std::floor(y.lo)); pitch <= static_cast<int>(std::ceil(y.hi)); ++pitch) {
    // The second modulo keeps the index in 0 to 11 for negative pitches too: −1 gives 11, where a
    // plain % would give −1 and read outside the tables.
    const int c = ((pitch % 12) + 12) % 12;
    // A row is centred on its pitch and reaches half a semitone either way, so a voice that is
    // exactly in tune runs along its middle.
    const float top = y.y(static_cast<float>(pitch) + 0.5f), bottom = y.y(static_cast<float>(pitch) - 0.5f);
    const std::uint8_t state = t.mask[static_cast<std::size_t>(c)];
    const Color fill = state == 2                  ? theme::rgb(0x12, 0x13, 0x16)
                       : state == 1 && c == t.root ? theme::mix(kit::k_box, t.A, 0.1f)
                       : state == 1                ? theme::rgb(0x16, 0x18, 0x1c)
                                                   : kit::k_box;
    p->AddRectFilled(ImVec2(scope.left + 1, top), ImVec2(pr, bottom), kit::col(fill));
    if (state == 2)
      for (float x = pl; x < pr; x += 9)
        p->AddLine(ImVec2(x, bottom), ImVec2(x + (bottom - top), top), kit::col(kit::k_grid));
    const float rule = kit::hairline_at(bottom);
    p->AddLine(ImVec2(pl, rule), ImVec2(pr, rule), kit::col(kit::k_grid_dim));
    p->AddRectFilled(ImVec2(scope.left + 1, top + 0.5f), ImVec2(pl - 2, bottom - 0.5f),
                     kit::col(k_black[c] ? theme::rgb(0x15, 0x16, 0x19) : theme::rgb(0x2a, 0x2d, 0x32)));
    const float mid = (top + bottom) / 2, label_size = std::clamp(s * 0.72f, 7.5f, 9.5f);
    // A row only partly in view keeps its name to itself rather than show half of it.
    if (state != 0 && s >= 9 && mid > scope.top + 26 && mid + label_size / 2 <= pb)
      pw::paint_text(p, pw::k_right_center,
                     fmt::format("{}{}", k_tune_notes[c], static_cast<int>(std::floor(pitch / 12.0)) - 1),
                     c == t.root  ? t.A
                     : k_black[c] ? kit::k_value
                                  : k_tune_white_name,
                     {pl - 5, mid}, label_size, theme::Face::mono);
  }
}

// The time grid.
void time_grid(const TuneFrame& t) {
  // 900 readings at 120 a second cover 7.5 s and get lines at 1 to 7 s. When the length is a whole
  // number, such as 4 s, the line on the left edge is left out.
  const float seconds = static_cast<float>(t.N) / t.trace_rate;
  for (int i = 1; i < static_cast<int>(std::ceil(seconds)); ++i) {
    const float x = kit::hairline_at(t.pr - (t.pr - t.pl) * static_cast<float>(i) / seconds);
    t.p->AddLine(ImVec2(x, t.pt), ImVec2(x, t.pb), kit::col(kit::k_grid_dim));
    pw::paint_text(t.p, pw::k_left_center, fmt::format("-{}s", i), kit::k_caption, {x + 3, t.pb - 6}, 8,
                   theme::Face::mono);
  }
}

// The traces: the target's steps as bars, the correction filled between sung and tuned, the
// sung and the tuned lines, and the newest tuned reading as a dot.
void traces(const TuneFrame& t, const TunePitch& ys, const std::vector<float>& sung,
            const std::vector<float>& tuned, const std::vector<float>& target) {
  ImDrawList* p = t.p;
  const std::size_t N = t.N;
  const float pl = t.pl, pr = t.pr;
  const Color A = t.A;
  const auto y_of = [&](float pitch) { return ys.y(pitch); };
  p->PushClipRect(ImVec2(pl, t.pt), ImVec2(pr, t.pb), true);
  const auto x_of = [&](std::size_t i) {
    // Reading 0 falls on the left edge and N − 1, the newest, on the right edge.
    return pl + static_cast<float>(i) / static_cast<float>(N - 1) * (pr - pl);
  };
  for (std::size_t i = 0; i < N;) {
    if (target[i] <= 1.0f) {
      ++i;
      continue;
    }
    // Later readings are compared with the first one of the bar, not with their neighbour, so a
    // slow drift ends the bar once it is 0.01 away.
    const float v = target[i];
    std::size_t j = i;
    while (j + 1 < N && target[j + 1] > 1.0f && std::fabs(target[j + 1] - v) <= 0.01f) ++j;
    // A target that lasts one reading would have no width, so a bar is at least 1 px wide.
    const float xa = x_of(i), xb = std::max(x_of(j), xa + 1);
    p->AddRectFilled(ImVec2(xa, y_of(v + 0.5f) + 1), ImVec2(xb, y_of(v - 0.5f) - 1), kit::col(A, 33), 2);
    const float centre = kit::hairline_at(y_of(v));
    p->AddLine(ImVec2(xa, centre), ImVec2(xb, centre), kit::col(A, 89));
    i = j + 1;
  }
  // Splits a trace into unbroken voiced stretches and calls `each` for every one. With `other`
  // given, both traces must have a pitch, and the two point lists then match in length, as the
  // fill between them needs.
  const auto runs = [&](const std::vector<float>& tr, const std::vector<float>* other, auto&& each) {
    std::vector<Vec2> run, run2;
    // The loop goes one step past the end, where `on` is false without indexing, so that a stretch
    // reaching the newest reading is handed over too. With N = 900, voiced readings 850 to 899 are
    // drawn at i = 900.
    for (std::size_t i = 0; i <= N; ++i) {
      const bool on = i < N && tr[i] > 1.0f && (other == nullptr || (*other)[i] > 1.0f);
      if (on) {
        run.push_back({x_of(i), y_of(tr[i])});
        if (other) run2.push_back({x_of(i), y_of((*other)[i])});
      } else if (!run.empty()) {
        each(run, run2);
        run.clear();
        run2.clear();
      }
    }
  };
  runs(sung, &tuned, [&](const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    kit::fill_between(p, a, b, IM_COL32(0xe0, 0x6a, 0x4a, 56));
  });
  runs(sung, nullptr, [&](const std::vector<Vec2>& a, const std::vector<Vec2>&) {
    kit::polyline(p, a, kit::col(k_tune_sung), 1.2f);
  });
  runs(tuned, nullptr, [&](const std::vector<Vec2>& a, const std::vector<Vec2>&) {
    kit::polyline(p, a, kit::col(A), t.wide ? 2.2f : 1.8f);
  });
  if (tuned.back() > 1.0f) {
    p->AddCircleFilled(ImVec2(pr - 3, y_of(tuned.back())), 4, IM_COL32(255, 255, 255, 255));
    p->AddCircle(ImVec2(pr - 3, y_of(tuned.back())), 6.5f, kit::col(A, 178));
  }
  p->PopClipRect();
}

// The note held in the value column (kept a moment after the voice stops) and its cents off.
struct TuneHeld {
  // These are references to the panel's own members, so what value_column() writes is still there
  // in the next frame.
  float& note;
  float& cents;
  float& moved;
  float& hold;
};

// The value column: the mode and latency, the held note with its cents off and their bar, or
// a dash while there is no voice.
void value_column(const TuneFrame& t, const TuneHeld& held) {
  ImDrawList* p = t.p;
  const Rect column = t.column;
  pw::caps(p, pw::k_left_center, "NOTE", kit::k_caption, {column.left + 8, column.top + 10});
  const bool mix = t.value("mode") > 0.5;
  pw::paint_text(
      p, pw::k_right_center, fmt::format("{} \u00b7 {:.1f} ms", mix ? "MIX" : "LIVE", t.latency_ms),
      mix ? kit::k_value : k_tune_green, {column.right - 8, column.top + 10}, 9, theme::Face::mono);
  if (t.voiced) {
    // Without a target the nearest semitone serves as the note. A sung 60.18 against 60 then gives
    // 18 cents.
    held.note = t.target_now > 1 ? t.target_now : std::round(t.sung_now);
    const float raw = (t.sung_now - held.note) * 100;
    // Must run before `hold` is set again below: a hold of 0 means a new voice, which starts from
    // its own reading instead of sliding from the last one. Otherwise the cents move about 23 % of
    // the way per frame at 60 frames a second.
    held.cents = held.hold > 0 ? held.cents + (raw - held.cents) * std::min(t.dt * 14, 1.0f) : raw;
    held.moved = t.tap->bin(6);
    held.hold = 0.45f;
  } else {
    // Counts down the 0.45 s set by the last voiced frame, so short gaps leave the note standing
    // instead of flashing the dash.
    held.hold = std::max(held.hold - t.dt, 0.0f);
  }
  const float h = column.height(), w = column.width();
  // The note's size follows the smaller side of the column within 34 to 120 px, and the cents text
  // below follows the note's size.
  const float S = std::clamp(std::min(0.4f * h, 0.4f * w), 34.0f, 120.0f),
              ny = column.top + 20 + (h - 20) * 0.36f;
  const float S2 = std::clamp(0.36f * S, 15.0f, 40.0f);
  if (held.hold > 0 && held.note > 1) {
    const int n = static_cast<int>(std::round(held.note));
    // Plain integer division is enough for the octave here, since the note is above 1: 60 gives 60
    // / 12 − 1 = 4.
    pw::paint_text(p, pw::k_center, fmt::format("{}{}", k_tune_notes[((n % 12) + 12) % 12], n / 12 - 1),
                   theme::rgb(255, 255, 255), {column.center().x, ny}, S);
    const Color cc = cents_colour(held.cents);
    pw::paint_text(p, pw::k_center, cents_text(held.cents), cc,
                   {column.center().x, ny + 0.62f * S + 0.4f * S2}, S2, theme::Face::mono);
    ::app::widgets::bipolar_bar(p,
                                {column.left + 10, column.bottom - 26, column.right - 10, column.bottom - 18},
                                cc, cc, std::clamp(held.cents / 50.0, -1.0, 1.0));
    pw::paint_text(p, pw::k_left_center, "-50", kit::k_caption, {column.left + 10, column.bottom - 10}, 8,
                   theme::Face::mono);
    pw::paint_text(p, pw::k_right_center, "+50", kit::k_caption, {column.right - 10, column.bottom - 10}, 8,
                   theme::Face::mono);
    pw::paint_text(p, pw::k_center,
                   std::fabs(held.moved) < 0.5f ? std::string("as sung")
                                                : fmt::format("moved {:+}", std::llround(held.moved)),
                   kit::k_value, {column.center().x, column.bottom - 10}, 8.5f, theme::Face::mono);
  } else {
    pw::paint_text(p, pw::k_center, "\u2013", kit::k_caption, {column.center().x, ny}, S);
    pw::paint_text(p, pw::k_center, t.f.ctx.snapshot.transport.playing ? "no pitch" : "waiting for a voice",
                   kit::k_caption, {column.center().x, column.bottom - 18}, 10);
  }
  kit::graph_frame(p, column);
}

// One key of the key strip, `b`: its state (on, off, bypass), the sung and the target note,
// the held MIDI notes; a click steps its state and makes the scale a custom one.
void key_button(const TuneFrame& t, int n, Rect b, int sung_class, int target_class) {
  // `sung_class` and `target_class` are −1 when there is no such note, which matches no key.
  ImDrawList* p = t.p;
  const Color A = t.A;
  const int root = t.root;
  const Control c = sense_control("tune_note", t.ctx.device.id, std::to_string(n), b);
  const std::uint8_t state = t.mask[static_cast<std::size_t>(n)];
  const Color base = k_black[n] ? kit::k_grid_dim : theme::k_chip;
  Color fill = state == 1 ? theme::mix(base, A, n == root ? 0.42f : 0.26f) : state == 0 ? kit::k_box : base;
  if (c.hovered) fill = theme::mix(fill, theme::rgb(255, 255, 255), 0.07f);
  p->AddRectFilled(ImVec2(b.left, b.top), ImVec2(b.right, b.bottom), kit::col(fill), 3);
  if (state == 2) {
    p->PushClipRect(ImVec2(b.left, b.top), ImVec2(b.right, b.bottom), true);
    // Starts one key height left of the edge, because each line leans right by that height;
    // otherwise the upper left corner would stay bare. The clip trims the overhang.
    for (float x = b.left - b.height(); x < b.right; x += 7)
      p->AddLine(ImVec2(x, b.bottom), ImVec2(x + b.height(), b.top), kit::col(kit::k_caption, 127));
    p->PopClipRect();
  }
  if (n == target_class) {  // two whole pixels inside the edge
    const Rect edge = tune_snapped(b);
    p->AddRect(ImVec2(edge.left + 0.5f, edge.top + 0.5f), ImVec2(edge.right - 0.5f, edge.bottom - 0.5f),
               IM_COL32(255, 255, 255, 255), 3, 0, 2);
  } else {
    ::app::widgets::hairline_outline(
        p, b, kit::col(state == 1 ? theme::mix(theme::k_line, A, 0.6f) : theme::k_line), 3);
  }
  const Color tc = state == 2 ? kit::k_value : state == 1 ? theme::lighten(A, 0.45f) : kit::k_caption;
  pw::paint_text(p, pw::k_center, k_tune_notes[n], tc,
                 {b.center().x, t.wide ? b.center().y - 5 : b.center().y}, t.wide ? 12.5f : 10.5f);
  if (t.wide) {
    const char* word = state == 2 ? "BYPASS" : state == 0 ? "OFF" : n == root ? "ROOT" : "ON";
    pw::caps(p, pw::k_center, word, Color{tc.r, tc.g, tc.b, 191}, {b.center().x, b.bottom - 9});
  } else if (state == 1 && n == root) {
    p->AddCircleFilled(ImVec2(b.center().x, b.bottom - 4.5f), 1.5f, kit::col(tc));
  }
  if (n == sung_class)
    p->AddRectFilled(ImVec2(b.left + 3, b.top + 2), ImVec2(b.right - 3, b.top + 4.5f), kit::col(k_tune_sung),
                     1);
  if ((t.held_midi >> n) & 1u)
    p->AddRectFilled(ImVec2(b.left + 3, b.bottom - 4.5f), ImVec2(b.right - 3, b.bottom - 2),
                     kit::col(kit::k_teal), 1);
  if (c.hovered)
    ::app::widgets::tooltip(
        fmt::format("{}: {}. Click to switch between on (a target), off, and bypass (left as "
                    "sung).",
                    k_tune_notes[n],
                    state == 1   ? "on"
                    : state == 0 ? "off"
                                 : "bypass")
            .c_str());
  if (c.clicked) {
    // The clicked key gets its next state, and the other eleven are sent as the mask shows them.
    // Sending all twelve keeps the strip as displayed even when its states came from the project's
    // key or a preset scale. Following is switched off, and 13 is the same scale index that
    // controls_row() treats as taking note states.
    dsp::ParamMap edit{{"follow_project", 0}, {"key", static_cast<double>(root)}, {"scale", 13}};
    for (int k = 0; k < 12; ++k)
      edit.insert_or_assign(
          k_tune_note_keys[k],
          static_cast<double>(k == n ? next_note_state(state) : t.mask[static_cast<std::size_t>(k)]));
    send_edits(t.f, edit);
  }
}

// The key strip: twelve keys, then the hard tune and MIDI target toggles.
void key_strip(const TuneFrame& t) {
  const float T = t.T;
  // The strip spans the full inner width: twelve equal cells, then two toggles of width T, the
  // second ending at the right margin. Each key is 3 px narrower than its cell to leave a gap.
  const float X = t.r.right - t.m - 2 * T - 12, pitch_w = (X - t.scope.left) / 12;
  // Rounds to the nearest semitone before taking the pitch class: 61.6 becomes 62, which is class
  // 2.
  const int sung_class = t.voiced ? ((static_cast<int>(std::round(t.sung_now)) % 12) + 12) % 12 : -1;
  const int target_class =
      t.voiced && t.target_now > 1 ? ((static_cast<int>(std::round(t.target_now)) % 12) + 12) % 12 : -1;
  for (int n = 0; n < 12; ++n) {
    const Rect b{t.scope.left + pitch_w * static_cast<float>(n), t.key_t,
                 t.scope.left + pitch_w * static_cast<float>(n) + pitch_w - 3, t.key_b};
    key_button(t, n, b, sung_class, target_class);
  }
  param_toggle(t.ctx, {X + 9, t.key_t, X + 9 + T, t.key_b}, "hard_tune", t.wide ? "HARD TUNE" : "HARD",
               kit::k_warn);
  param_toggle(t.ctx, {X + 12 + T, t.key_t, X + 12 + 2 * T, t.key_b}, "midi_target",
               t.wide ? "MIDI TARGET" : "MIDI", kit::k_teal);
}

// The controls row: the mode, the key, the scale, following the project's key, the voice.
void controls_row(const TuneFrame& t) {
  const FxFrame& f = t.f;
  const PanelCtx& ctx = t.ctx;
  const Color A = t.A;
  // `u` is the unit of width. The five controls take 2 + 1.2 + 2.6 + 1.8 + 2.4 = 10 units when
  // wide and 9.2 when narrow; the 20 px are the four gaps of 5. Changing one width means changing
  // this divisor.
  const float inner = t.r.width() - 2 * t.m, u = (inner - 20) / (t.wide ? 10.0f : 9.2f);
  float x = t.r.left + t.m;
  // Hands out the next rectangle and moves on, so it must be called once per control, in order
  // from left to right.
  const auto next = [&](float width) {
    const Rect b{x, t.ctl_t, x + width, t.ctl_b};
    x += width + 5;
    return b;
  };
  static const std::vector<std::string> k_modes = {"Live", "Mix"};
  param_segments(ctx, next(2 * u), "mode", k_modes, k_tune_green);
  static const std::vector<std::string> k_keys(std::begin(k_tune_notes), std::end(k_tune_notes));
  // The current scale is sent along with the new key. What is shown may come from the project, so
  // switching off following without it could change the scale too.
  if (auto k = kit::dropdown("tune_key\x1f" + ctx.device.id, next(1.2f * u), k_keys,
                             static_cast<std::size_t>(t.root), A))
    send_edits(
        f,
        {{"follow_project", 0}, {"key", static_cast<double>(*k)}, {"scale", static_cast<double>(t.scale)}});
  static const std::vector<std::string> k_scales = [] {
    std::vector<std::string> labels;
    for (const dsp::tune::TuneScale& scale : dsp::tune::SCALES) labels.emplace_back(scale.label);
    return labels;
  }();
  if (auto k = kit::dropdown("tune_scale\x1f" + ctx.device.id, next((t.wide ? 2.6f : 2.2f) * u), k_scales,
                             static_cast<std::size_t>(t.scale), A)) {
    dsp::ParamMap edit{
        {"follow_project", 0}, {"key", static_cast<double>(t.root)}, {"scale", static_cast<double>(*k)}};
    // Choosing entry 13 starts from the notes now in force, so the key strip keeps its states
    // until a key is clicked.
    if (*k == 13)
      for (int n = 0; n < 12; ++n)
        edit.insert_or_assign(k_tune_note_keys[n], static_cast<double>(t.mask[static_cast<std::size_t>(n)]));
    send_edits(f, edit);
  }
  if (choice_pill("tune_follow\x1f" + ctx.device.id, next(1.8f * u),
                  t.wide ? "Follow project" : "Project key", t.follow, A,
                  fmt::format("Use the project's key and scale ({} {})", t.pkey, t.pscale)))
    send_edits(f, {{"follow_project", t.follow ? 0.0 : 1.0}});
  static const std::vector<std::string> k_voices = {"Bass / Baritone", "Alto / Tenor", "Soprano",
                                                    "Instrument"};
  // Limited to the four entries of the list before the conversion, since a negative value cannot
  // be turned into an index.
  const auto voice = static_cast<std::size_t>(std::clamp(std::round(t.value("voice")), 0.0, 3.0));
  if (auto k = kit::dropdown("tune_voice\x1f" + ctx.device.id, next((t.wide ? 2.4f : 2.0f) * u), k_voices,
                             voice, A))
    send_edits(f, {{"voice", static_cast<double>(*k)}});
}

// The knobs.
void knobs(const TuneFrame& t) {
  struct Knob {
    const char* key;
    const char* label;
    bool dims;
  };
  static constexpr Knob k_knobs[] = {{"speed_ms", "RETUNE SPEED", true},
                                     {"humanize", "HUMANIZE", true},
                                     {"vibrato", "VIBRATO", true},
                                     {"formant", "FORMANT", false},
                                     {"amount", "AMOUNT", true}};
  const float inner = t.r.width() - 2 * t.m;
  // Cells are at most K + 96 wide, 142 px in the wide layout, and the group stays centred: for i =
  // 2 the position below comes out at exactly `cx`.
  const float d = std::min(inner / 5, t.K + 96), cx = t.r.center().x;
  const bool hard = t.hard;
  for (int i = 0; i < 5; ++i) {
    const Knob& k = k_knobs[i];
    const std::string key = k.key;
    param_knob(
        t.ctx, k.key, k.label, k.dims && hard ? kit::k_caption : t.A,
        [key, hard](double v) { return tune_knob_text(key, v, hard); },
        cx - 2.5f * d + (static_cast<float>(i) + 0.5f) * d, t.kt + 10 + t.K / 2, t.K);
  }
}

// The field row (wide only).
void field_row(const TuneFrame& t) {
  struct Field {
    const char* key;
    const char* label;
    std::uint8_t unit;
  };
  static constexpr Field k_fields[] = {{"tolerance", "TOLERANCE", units::k_cents},
                                       {"transpose", "TRANSPOSE", units::k_semitones},
                                       {"fine", "FINE", units::k_cents},
                                       {"reference_hz", "REFERENCE", units::k_hz},
                                       {"vib_depth", "ADD VIBRATO", units::k_cents},
                                       {"vib_rate_hz", "VIB RATE", units::k_hz},
                                       {"vib_delay_ms", "VIB ONSET", units::k_ms},
                                       {"range_low", "LOWEST", units::k_note},
                                       {"range_high", "HIGHEST", units::k_note},
                                       {"mix", "MIX", units::k_percent},
                                       {"output_db", "OUTPUT", units::k_db}};
  const float inner = t.r.width() - 2 * t.m;
  // Eleven fields of one unit and a toggle of 1.4 make up the 12.4. The row is 32 px high and ends
  // 10 px above the bottom of the knob box, in the height that F adds when wide.
  const float v = (inner - 24) / 12.4f, fy = t.r.bottom - t.m - 42;
  for (int i = 0; i < 11; ++i) {
    const float fx = t.r.left + t.m + 12 + static_cast<float>(i) * v;
    Rect fr{fx, fy, fx + v - 6, fy + 32};
    param_field(t.ctx, fr, k_fields[i].key, k_fields[i].label, k_fields[i].unit);
  }
  const float tx = t.r.left + t.m + 12 + 11 * v;
  param_toggle(t.ctx, {tx, fy + 12, tx + 1.4f * v - 6, fy + 32}, "formant_follow", "Formant follows pitch",
               t.A);
}

}  // namespace

void TunePanel::draw(const FxFrame& f) {
  const TuneFrame t = tune_frame_of(f);
  ImDrawList* p = t.p;
  // The tap.
  read_trace(t, 0, sung_);
  read_trace(t, 1, tuned_);
  read_trace(t, 2, target_);
  // Layout.
  for (Rect b : {t.scope, t.column}) tune_frame(p, b);
  p->AddRectFilled(ImVec2(t.r.left + t.m, t.kt), ImVec2(t.r.right - t.m, t.kb),
                   kit::col(theme::rgb(0x20, 0x23, 0x27)), 4);
  ::app::widgets::hairline_outline(p, {t.r.left + t.m, t.kt, t.r.right - t.m, t.kb}, kit::col(theme::k_line),
                                   4);
  p->PushClipRect(ImVec2(t.scope.left + 1, t.scope.top + 1), ImVec2(t.scope.right - 1, t.scope.bottom - 1),
                  true);
  scope_header(t);
  follow_voice(t, view_, sung_, tuned_);
  // The rows stay under the header: the view's outer rows reach past the plot.
  p->PopClipRect();
  p->PushClipRect(ImVec2(t.scope.left + 1, t.pt), ImVec2(t.scope.right - 1, t.pb), true);
  const float lo = view_.centre - view_.span / 2, hi = view_.centre + view_.span / 2;
  // Built after follow_voice(), which guarantees a span above 0 for this division. The rows and
  // the traces share this scale, so the lines stay on their rows.
  const TunePitch ys{lo, hi, (t.pb - t.pt) / view_.span, t.pb};
  pitch_rows(t, ys);
  time_grid(t);
  p->PopClipRect();
  traces(t, ys, sung_, tuned_, target_);
  // Drawn after the rows and traces so that the frame lies over their edges.
  kit::graph_frame(p, t.scope);
  // Filled by position: note, cents, moved, hold. All four are floats, so a wrong order would
  // still compile.
  value_column(t, {held_note_, held_cents_, held_moved_, hold_});
  key_strip(t);
  controls_row(t);
  knobs(t);
  if (t.wide) field_row(t);
}

}  // namespace app::inspector::panels
