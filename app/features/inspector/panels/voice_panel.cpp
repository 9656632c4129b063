/*
 * Draws the voice device's panel: a scope of sung and output pitch over time, a scope of the
 * spectral envelope with its harmonics, a value column and a knob section. VoicePanel::draw reads
 * the parameters and the device's tap, packs them into a VoiceFrame and hands it to the section
 * painters, which so share one set of readings. The pitch view and the two trace buffers are
 * members of the panel, and the view carries over from frame to frame. voice_follow has to run
 * before the pitch scope, which divides by the view's span.
 */
#include "app/features/inspector/panels/voice_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/vocal_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/keys.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/theory/key_name.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"
#include "ui/actions/value_texts.h"

namespace app::inspector::panels {

namespace {
namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
constexpr Color k_voice_violet = theme::rgb(0x9a, 0x7b, 0xd8);
constexpr Color k_voice_sung = theme::rgb(0x8a, 0x94, 0xa3);
constexpr const auto& k_voice_notes = theory::k_sharp_names;

// A bell on a logarithmic frequency axis: 1 at c and 0.37 at w octaves to either side. With c =
// 700 and w = 0.35 it falls to 0.37 at about 892 Hz.
double voice_bump(double f, double c, double w) {
  const double x = std::log2(f / c) / w;
  return std::exp(-x * x);
}

// What the panel's sections read: the device's values and what the voice does now.
struct VoiceFrame {
  // f and l are references to objects of the running draw call, so a VoiceFrame must not be kept
  // beyond it.
  const FxFrame& f;
  ImDrawList* p;
  Color A, V;  // the output's and the shift's colours (grey while bypassed)
  const ScopeLayout& l;
  double pitch, formant;
  bool robot, quantize;
  double robot_note;
  bool present;  // a voice is heard now: its pitch is the newest sung and output values
  float sung_now, out_now;
};

// The pitch view follows the voice.
void voice_follow(PitchView& view, const std::vector<float>& sung, const std::vector<float>& out,
                  double pitch, float dt) {
  // A span of 0 marks a view not set yet, which jumps to its first target. Later targets are
  // approached by a share of the remaining distance: at 60 frames a second k is about 0.042.
  // Without a target a view already set stays where it is.
  if (auto t = pitch_view_target(sung, out, 6, 14)) {
    if (view.span == 0) {
      view = *t;
    } else {
      const float k = std::min(dt * 2.5f, 1.0f);
      view.centre += (t->centre - view.centre) * k;
      view.span += (t->span - view.span) * k;
    }
  } else if (view.span == 0) {
    // Room for the note 57 and its shifted copy before any voice is heard: a pitch of 12 gives
    // centre 63 and span 20, so 53 to 73 holds both 57 and 69.
    view = {static_cast<float>(0.5 * pitch + 57), static_cast<float>(std::max(std::fabs(pitch) + 8, 14.0))};
  }
}

// The pitch scope: the sung and the output pitch over the last seconds on a note grid.
void voice_pitch_scope(const VoiceFrame& vf, Rect PS, const PitchView& view, const std::vector<float>& sung,
                       const std::vector<float>& out) {
  ImDrawList* p = vf.p;
  const Color A = vf.A;
  const bool present = vf.present;
  const float sung_now = vf.sung_now, out_now = vf.out_now;
  const float pl = PS.left + 32, pr = PS.right, pt = PS.top + 21, pb = PS.bottom;
  const float lo = view.centre - view.span / 2, hi = view.centre + view.span / 2;
  const auto y_of = [&](float v) { return pb - (v - lo) / view.span * (pb - pt); };
  p->PushClipRect(ImVec2(PS.left + 1, PS.top + 1), ImVec2(PS.right - 1, PS.bottom - 1), true);
  for (int n = static_cast<int>(std::ceil(lo)); n <= static_cast<int>(std::floor(hi)); ++n) {
    // The remainder of a negative note is negative in C++, so 12 is added before the second one:
    // -1 gives 11.
    const int c = ((n % 12) + 12) % 12;
    const float y = kit::hairline_at(y_of(static_cast<float>(n)));
    p->AddLine(ImVec2(pl, y), ImVec2(pr, y), kit::col(c == 0 ? kit::k_grid : kit::k_grid_dim));
    const float ly = y + 0.5f;  // the line's pixel centre
    if (const std::string label = voice_grid_label(n, view.span, pb - pt); !label.empty())
      pw::paint_text(p, pw::k_left_center, label, c == 0 ? kit::k_value : kit::k_caption, {PS.left + 4, ly},
                     8, theme::Face::mono);
  }
  // Splits a trace into runs, so that silence and leaps leave gaps instead of slanted lines. A run
  // of a single point is dropped, and the flush after the loop paints the run that reaches the
  // newest value.
  const auto trace = [&](const std::vector<float>& t, ImU32 colour, float width) {
    std::vector<Vec2> run;
    const auto flush = [&] {
      if (run.size() > 1) kit::polyline(p, run, colour, width);
      run.clear();
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
      const float v = t[i];
      // Values up to 1 count as no pitch, which covers the zeros that fill the buffers without a
      // tap. Two semitones beyond the view are kept so that a line runs on to the clip edge
      // instead of stopping short of it.
      const bool shown = v > 1 && v > lo - 2 && v < hi + 2;
      // A non-empty run means that the previous value was shown, so t[i - 1] exists and is a real
      // pitch.
      if (!shown || (!run.empty() && std::fabs(v - t[i - 1]) > 1.5f)) flush();
      if (shown)
        run.push_back({pl + static_cast<float>(i) / static_cast<float>(t.size() - 1) * (pr - pl), y_of(v)});
    }
    flush();
  };
  trace(sung, kit::col(k_voice_sung), 1.4f);
  trace(out, kit::col(A), 2.2f);
  if (present) {
    p->AddLine(ImVec2(pr - 10, y_of(sung_now)), ImVec2(pr - 10, y_of(out_now)), kit::col(A, 178), 2);
    p->AddCircleFilled(ImVec2(pr - 10, y_of(sung_now)), 3.5f, kit::col(k_voice_sung));
    p->AddCircleFilled(ImVec2(pr - 10, y_of(out_now)), 4.5f, kit::col(A));
  }
  // The clip leaves out the scope's outermost point, so it has to end before the frame is stroked
  // there.
  p->PopClipRect();
  const LegendEntry2 pitch_legend[] = {{"SUNG", k_voice_sung}, {"OUT", A}};
  scope_header(PS, "PITCH \u00b7 SUNG \u2192 OUT", "PITCH", pitch_legend);
  kit::graph_frame(p, PS);
}

// The envelope and its harmonics.
void voice_envelope_scope(const VoiceFrame& vf, Rect ES) {
  ImDrawList* p = vf.p;
  const Color A = vf.A, V = vf.V;
  const double pitch = vf.pitch, formant = vf.formant;
  const bool present = vf.present;
  const float sung_now = vf.sung_now, out_now = vf.out_now;
  const Rect E{ES.left + 6, ES.top + 25, ES.right - 6, ES.bottom - 12};
  p->PushClipRect(ImVec2(ES.left + 1, ES.top + 1), ImVec2(ES.right - 1, ES.bottom - 1), true);
  // The frequencies are named in the strip under the envelope, where no harmonic crosses them.
  kit::freq_axis(p, {E.left, E.top, E.right, ES.bottom}, {E.left, E.right, 80, 8000});
  const auto xf = [&](double hz) {
    return E.left + E.width() * static_cast<float>(std::log(hz / 80) / std::log(100.0));
  };
  const auto yh = [&](double n) { return E.bottom - static_cast<float>(n) * E.height(); };
  // Both are frequency ratios, 12 semitones doubling: q moves the envelope and r the harmonics.
  // While a voice is heard r comes from the measured pitches, otherwise from the pitch setting.
  const double q = std::pow(2.0, formant / 12);
  // A sung note of 57 gives 440 × 2^(-12 / 12) = 220 Hz; with no voice, 165 Hz takes its place so
  // that the picture is not empty.
  const double f0 = present ? 440 * std::pow(2.0, (sung_now - 69) / 12.0) : 165;
  const double r = std::pow(2.0, (present ? out_now - sung_now : pitch) / 12);
  for (int k = 1; k < 80 && k * f0 < 8000; ++k) {
    const float x = kit::hairline_at(xf(k * f0));
    p->AddLine(ImVec2(x, E.bottom), ImVec2(x, yh(voice_envelope_height(k * f0))), kit::col(k_voice_sung, 89));
  }
  // Pitch decides where a harmonic stands, formant how tall it is. Dividing by q looks the height
  // up in the unshifted envelope: with formant 12, a harmonic at 1400 Hz takes the height found at
  // 700 Hz.
  for (int k = 1; k < 80 && k * f0 * r < 8000; ++k)
    p->AddLine(ImVec2(xf(k * f0 * r), E.bottom),
               ImVec2(xf(k * f0 * r), yh(voice_envelope_height(k * f0 * r / q))), kit::col(A, 140), 1.5f);
  std::vector<Vec2> plain, shifted;
  for (int i = 0; i <= 120; ++i) {
    const float x = E.left + E.width() * static_cast<float>(i) / 120;
    // Equal steps in x are equal ratios in frequency, which matches xf: i = 60 lies half way
    // across at 800 Hz.
    const double hz = 80 * std::pow(100.0, static_cast<double>(i) / 120);
    plain.push_back({x, yh(voice_envelope_height(hz))});
    shifted.push_back({x, yh(voice_envelope_height(hz / q))});
  }
  kit::polyline(p, plain, kit::col(k_voice_sung, 204), 1.2f);
  kit::fill_under(p, shifted, E.bottom, kit::col(V, 45), kit::col(V, 5));
  kit::polyline(p, shifted, kit::col(V), 2);
  p->PopClipRect();
  const LegendEntry2 env_legend[] = {{"SUNG", k_voice_sung}, {"SHIFTED", V}, {"HARMONICS", A}};
  scope_header(ES, "VOICE ENVELOPE \u00b7 FORMANTS", "FORMANTS", env_legend);
  kit::graph_frame(p, ES);
}

// The value column: pitch above, formant below.
void voice_values(const VoiceFrame& vf) {
  const PanelCtx& ctx = vf.f.ctx;
  ImDrawList* p = vf.p;
  const Color A = vf.A, V = vf.V;
  const ScopeLayout& l = vf.l;
  const double pitch = vf.pitch, formant = vf.formant;
  const bool robot = vf.robot;
  const double robot_note = vf.robot_note;
  const Rect C = l.column;
  const float middle = C.center().y;
  // The 80 covers the 46 points hero_knob uses above its knob and the word below. A column 286
  // high leaves 143 - 80 = 63 for each knob; at the floor of 34 the word is held inside its half
  // by the min on its position.
  const float size = std::max(std::min(l.hero_size, C.height() / 2 - 80), 34.0f);
  const float pb1 =
      hero_knob(ctx, {C.left, C.top, C.right, middle}, "pitch", size, "PITCH", A,
                [robot, robot_note](double v) { return voice_pitch_text(v, robot, robot_note); });
  pw::caps(p, pw::k_center, voice_pitch_word(pitch), kit::k_value,
           {C.center().x, std::min(pb1 + 14, middle - 9)});
  p->AddLine(ImVec2(C.left + 10, kit::hairline_at(middle)), ImVec2(C.right - 10, kit::hairline_at(middle)),
             kit::col(theme::k_divider));
  const float pb2 = hero_knob(ctx, {C.left, middle, C.right, C.bottom}, "formant", size, "FORMANT", V,
                              [](double v) { return voice_formant_text(v); });
  pw::caps(p, pw::k_center, voice_formant_word(formant), kit::k_value,
           {C.center().x, std::min(pb2 + 14, C.bottom - 9)});
}

// The knob section: quantize, robot and its note or the key, the mode and three knobs, the latency.
void voice_knobs(const VoiceFrame& vf) {
  const FxFrame& f = vf.f;
  const PanelCtx& ctx = vf.f.ctx;
  ImDrawList* p = vf.p;
  const Color A = vf.A;
  const ScopeLayout& l = vf.l;
  const bool robot = vf.robot, quantize = vf.quantize;
  const double robot_note = vf.robot_note;
  const auto value = [&](const char* key) { return param_value(ctx, key); };
  const Rect K = l.knobs;
  const float k = l.knob_size, e = K.top + 8 + k / 2, w = l.wide ? 84 : 64;
  float x = K.left + 10;
  param_toggle(ctx, {x, e - 10, x + w, e + 12}, "quantize", "QUANTIZE", A);
  x += w + 6;
  param_toggle(ctx, {x, e - 10, x + w, e + 12}, "robot", "ROBOT", A);
  x += w + 6;
  // Robot wins over quantize when both are on: the note list then takes the place of the key
  // caption. x moves on past whichever is drawn, so the mode segments follow directly.
  if (robot) {
    static const std::vector<std::string> k_notes(std::begin(k_voice_notes), std::end(k_voice_notes));
    const float dw = l.wide ? 64 : 52;
    if (auto n = kit::dropdown("robot_note\x1f" + ctx.device.id, {x, e - 10, x + dw, e + 12}, k_notes,
                               static_cast<std::size_t>(std::clamp(std::round(robot_note), 0.0, 11.0)), A))
      send_edits(f, {{"robot_note", static_cast<double>(*n)}});
    x += dw + 6;
  } else if (quantize) {
    std::string key, scale;
    if (value("follow_project") > 0.5) {
      key = f.ctx.snapshot.project.key;
      scale = f.ctx.snapshot.project.scale;
    } else {
      key = k_voice_notes[static_cast<int>(std::clamp(std::round(value("key")), 0.0, 11.0))];
      scale = dsp::tune::SCALES[static_cast<std::size_t>(std::clamp(std::round(value("scale")), 0.0, 13.0))]
                  .label;
    }
    const Rect cap = pw::caps(p, pw::k_left_center, util::ascii_upper("KEY " + key + " " + scale),
                              kit::k_value, {x, e + 1});
    x = cap.right + 10;
  }
  static const std::vector<std::string> k_modes = {"LIVE", "MIX"};
  const float sw = l.wide ? 110 : 86;
  param_segments(ctx, {x, e - 10, x + sw, e + 12}, "mode", k_modes, A);
  // The three knobs share the width right of the mode segments, and the cap on t reserves them at
  // least a quarter. With W = 600 and segments ending 300 from the left, they start at 308 in
  // columns of 97.3, the first centred at about 356.7.
  const float W = K.width(), t = std::min((x + sw + 8 - K.left) / W, 0.75f), a = K.left + t * W,
              d = (1 - t) * W / 3;
  static constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"drive_db", "DRIVE"}, {"mix", "MIX"}, {"output_db", "OUTPUT"}};
  for (int i = 0; i < 3; ++i)
    param_knob(ctx, k_knobs[i].first, k_knobs[i].second, A, nullptr, a + (static_cast<float>(i) + 0.5f) * d,
               e + 2, k);
  // Edits held by the inspector override the stored values in a copy, so the latency text follows
  // them too.
  dsp::ParamMap params = ctx.device.params;
  for (const auto& [key, edit] : f.ctx.inspector.param_edits) params.insert_or_assign(key, edit.value);
  const double rate = f.ctx.snapshot.project.sample_rate;
  const std::uint32_t latency = dsp::tune::latency_of(params, static_cast<float>(rate));
  // Samples to milliseconds: 1920 at 48000 Hz reads 40. The floor of 1 guards against a rate of 0.
  pw::caps(p, pw::k_left_center,
           latency > 0 ? fmt::format("LOOK-AHEAD {} MS", std::llround(latency / std::max(rate, 1.0) * 1000))
                       : std::string("NO LATENCY"),
           kit::k_caption, {K.left + 10, K.bottom - 10});
}

}  // namespace

// A slope of -6 dB per octave through 0 dB at 500 Hz, held level below 50 Hz, plus three bells. At
// 700 Hz the slope gives -2.9 and the first bell 14, about 11.1 dB in all.
double voice_envelope_db(double f) noexcept {
  return -6 * std::log2(std::max(f / 500, 0.1)) + 14 * voice_bump(f, 700, 0.35) +
         10 * voice_bump(f, 1200, 0.3) + 8 * voice_bump(f, 2700, 0.3);
}

double voice_envelope_height(double f) noexcept {
  // Maps -24 dB to 0 and 22 dB to 1, so the 11.1 dB at 700 Hz becomes 0.76.
  return std::clamp((voice_envelope_db(f) + 24) / 46, 0.0, 1.0);
}

// Uses the same bounds as the harmonic loops of the envelope scope: 165 Hz gives 48, as 48 × 165
// is 7920. The limit of 80 also ends the loop for an f0 of 0 or less.
int voice_harmonic_count(double f0) noexcept {
  int k = 1;
  while (k < 80 && k * f0 < 8000) ++k;
  return k - 1;
}

std::string voice_grid_label(int note, float span, float plot_height) {
  const int c = ((note % 12) + 12) % 12;
  // Taking c off first makes the division exact for negative notes too; 60 gives octave 4.
  const int octave = (note - c) / 12 - 1;
  if (c == 0) return fmt::format("C{}", octave);
  // D and E only on a close view, and only while the labelled rows, two semitones apart, leave
  // room for a label between them.
  constexpr float k_label_height = 9;
  if ((c == 2 || c == 4) && span < 20 && plot_height / span * 2 >= k_label_height)
    return fmt::format("{}{}", k_voice_notes[c], octave);
  return {};
}

std::string voice_pitch_text(double pitch, bool robot, double robot_note) {
  if (robot)
    return fmt::format(
        "ROBOT {}", k_voice_notes[static_cast<std::size_t>(std::clamp(std::round(robot_note), 0.0, 11.0))]);
  return std::fabs(pitch) < 0.005 ? std::string("0 st") : fmt::format("{:+.1f} st", pitch);
}

std::string voice_formant_text(double formant) { return vocal_rhythm::formant_text(formant); }

// Within 0.05 either way the shift counts as none, so a value that the text rounds to zero is not
// called higher or lower.
const char* voice_pitch_word(double p) noexcept {
  return p > 0.05 ? "HIGHER" : p < -0.05 ? "LOWER" : "AS SUNG";
}
const char* voice_formant_word(double f) noexcept {
  return f > 0.05 ? "SMALLER \u00b7 BRIGHTER" : f < -0.05 ? "BIGGER \u00b7 DARKER" : "NATURAL";
}

void VoicePanel::draw(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool bypass = ctx.device.bypass;
  const Color A = bypass ? kit::k_caption : kit::k_amber, V = bypass ? kit::k_caption : k_voice_violet;
  const ScopeLayout l = scope_layout(f.rect, 250);
  const auto value = [&](const char* key) { return param_value(ctx, key); };
  const double pitch = value("pitch"), formant = value("formant");
  const bool robot = value("robot") > 0.5, quantize = value("quantize") > 0.5;
  // A device without a stored note falls back to index 9, and an edit held by the inspector wins
  // over both.
  auto rn = ctx.device.params.find("robot_note");
  double robot_note = rn == ctx.device.params.end() ? 9.0 : rn->second;
  if (auto e = f.ctx.inspector.param_edits.find("robot_note"); e != f.ctx.inspector.param_edits.end())
    robot_note = e->second.value;
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  const std::size_t N = l.wide ? 600 : 360;
  // Ring 0 carries the sung pitch and ring 1 the output, so both must exist; otherwise zeros give
  // empty traces.
  if (tap != nullptr && tap->ring_count() >= 2) {
    dsp::tap::read_ring_into(tap->ring(0), N, sung_);
    dsp::tap::read_ring_into(tap->ring(1), N, out_);
  } else {
    sung_.assign(N, 0.0f);
    out_.assign(N, 0.0f);
  }
  const float sung_now = tap ? tap->bin(0) : 0, out_now = tap ? tap->bin(7) : 0;
  const bool present = kit::is_live(f.ctx) && tap != nullptr && tap->bin(3) > 0.5f && sung_now > 0;
  // Caps the step after a stalled frame, so the view moves at most a quarter of the way at once.
  const float dt = std::min(ImGui::GetIO().DeltaTime, 0.1f);
  // The two scopes.
  const Rect S = l.scope;
  const float split = S.top + 0.58f * S.height();
  const Rect PS{S.left, S.top, S.right, split - 4}, ES{S.left, split + 4, S.right, S.bottom};
  for (Rect b : {PS, ES}) {
    kit::graph_fill(p, b);
    kit::graph_header_rule(p, b);
  }
  voice_follow(view_, sung_, out_, pitch, dt);
  // Filled by position: pitch and formant, or robot and quantize, would swap without a compile
  // error if the order of the fields changed.
  const VoiceFrame vf{f, p, A, V, l, pitch, formant, robot, quantize, robot_note, present, sung_now, out_now};
  voice_pitch_scope(vf, PS, view_, sung_, out_);
  voice_envelope_scope(vf, ES);
  voice_values(vf);
  voice_knobs(vf);
}

}  // namespace app::inspector::panels
