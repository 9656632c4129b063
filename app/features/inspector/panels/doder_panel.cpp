/*
 * Draws the panel of the vocoder type with ImGui and turns the musician's choices into commands
 * and parameter changes. `vocoder_panel` hands each frame to a single `DoderPanel` held in the
 * inspector's `FxPanels`, so the open section and the falling bars belong to that panel and not to
 * a device. A frame runs from the header through the bands' picture to the three sections, which
 * stand side by side in a wide panel and behind tabs in a narrow one. Values come from the
 * device's parameters and live levels from its tap, which may be null and is tested before each
 * use. The rectangles of many controls are noted in `drawn_` on the way, so a caller can ask
 * afterwards where a control was placed.
 */
#include "app/features/inspector/panels/doder_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/midi_source.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/theory/key_name.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
using Json = nlohmann::json;

constexpr Color k_dd_band = theme::rgb(0x5c, 0xc8, 0xb4);  // the bands and the voice's side
constexpr float k_dd_caption = 62;                         // the captions' column
// The step from one row to the next: controls are 20 high, which leaves 7 between them.
constexpr float k_dd_row = 27;
constexpr const auto& k_dd_notes = theory::k_sharp_names;
// The position in this list is the value written to the `scale` parameter, so the order is part of
// the meaning: picking "Dorian" sets 3. The dropdown in `carrier` clamps to 13 entries, which must
// stay the length of this list.
constexpr const char* k_dd_scales[] = {
    "Major",  "Minor",          "Chromatic",    "Dorian",           "Phrygian",
    "Lydian", "Mixolydian",     "Locrian",      "Major pentatonic", "Minor pentatonic",
    "Blues",  "Harmonic minor", "Melodic minor"};
// The styles of the vocoder command, as the panel offers them.
constexpr std::pair<const char*, const char*> k_dd_styles[] = {
    {"robot", "Robot"}, {"choir", "Choir"}, {"talkbox", "Talkbox"}, {"whisper", "Whisper"},
    {"deep", "Deep"},   {"pad", "Pad"},     {"keys", "Keys"},       {"vintage", "Vintage"}};

std::size_t dd_index(double v, std::size_t count) {
  const double r = std::round(v);
  return r <= 0 ? 0 : std::min(static_cast<std::size_t>(r), count - 1);
}

// A caption at the left of a row whose control starts `k_dd_caption` further right.
void dd_caption(ImDrawList* p, std::string_view text, float x, float y) {
  // The text is centred on y + 10, the middle of the 20-high control beside it.
  pw::caps(p, pw::k_left_center, text, kit::k_caption, {x, y + 10});
}

// A row of `n` knobs spread over [left, right] at height `y`.
void dd_knobs(const PanelCtx& ctx, std::span<const std::pair<const char*, const char*>> knobs, float left,
              float right, float y, float size, Color accent, const std::vector<Formatter>& formats = {}) {
  // Each knob sits in the middle of an equal share: four knobs over 400 have a step of 100 and
  // centres at 50, 150, 250 and 350. The `max` keeps an empty list from dividing by zero.
  const float step = (right - left) / static_cast<float>(std::max<std::size_t>(knobs.size(), 1));
  // `formats` is matched by position and may be shorter than `knobs`; the knobs past its end get a
  // default `Formatter`.
  for (std::size_t i = 0; i < knobs.size(); ++i)
    param_knob(ctx, knobs[i].first, knobs[i].second, accent, i < formats.size() ? formats[i] : Formatter(),
               left + step * (static_cast<float>(i) + 0.5f), y, size);
}

// A list of the tracks a Doder can take from, `none` first, with `chosen` shown. When the
// musician picks an entry this frame, `picked` holds its track id (nullopt for `none`).
struct SourcePick {
  // The shown entry's place in the dropdown, where 0 is `none` and source i is at i + 1.
  std::size_t current = 0;
  // The outer optional tells whether anything was picked at all. An engaged outer with an empty
  // inner is a real choice of `none`, which the callers must still send.
  std::optional<std::optional<std::string>> picked;
};
SourcePick source_dropdown(std::string_view id, Rect rect, std::string none,
                           const std::vector<DoderSource>& sources, const std::optional<std::string>& chosen,
                           Color accent) {
  // `none` takes place 0, so every source is shifted by one: the loop adds 1 to get a label's
  // place and the pick below subtracts 1 to get back to the source.
  std::vector<std::string> labels{std::move(none)};
  SourcePick out;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    labels.push_back(sources[i].name);
    // A chosen id that is not among the sources leaves `current` at 0, so the list then shows
    // `none`.
    if (chosen && *chosen == sources[i].id) out.current = i + 1;
  }
  if (const auto pick = kit::dropdown(id, rect, labels, out.current, accent))
    out.picked = *pick == 0 ? std::nullopt : std::optional(sources[*pick - 1].id);
  return out;
}

}  // namespace

// Decides the layout from a width alone: columns and larger knobs from 780 up, tabs and smaller
// knobs below.
bool doder_wide(Rect r) noexcept { return r.width() >= 780; }

// Builds the command's arguments for the audio source. An empty source is written out as the word
// "none", so the key is present in both cases.
Json doder_carrier_args(std::string_view track, const std::optional<std::string>& source) {
  return Json{{"target", track}, {"carrier_from", source.value_or("none")}};
}

// The same form as the carrier's arguments, but under `midi_from`, for the track whose notes the
// synth plays.
Json doder_notes_args(std::string_view track, const std::optional<std::string>& source) {
  return Json{{"target", track}, {"midi_from", source.value_or("none")}};
}

// Answers for the latest `draw` only. A control that was not drawn then, such as one behind
// another tab, gives nullopt.
std::optional<Rect> DoderPanel::drawn(std::string_view control) const {
  const auto it = drawn_.find(control);
  if (it == drawn_.end()) return std::nullopt;
  return it->second;
}

// Returns the rectangle it stores, so a call can wrap the argument of the control being drawn. A
// name used twice in a frame keeps the later rectangle.
Rect DoderPanel::note(std::string_view control, Rect r) {
  drawn_.insert_or_assign(std::string(control), r);
  return r;
}

// Lists the project's tracks in project order without `own`, so a track is not offered as its own
// carrier.
std::vector<DoderSource> doder_carriers(const model::Project& project, std::string_view own) {
  std::vector<DoderSource> out;
  for (const model::Track& t : project.tracks)
    if (t.id != own) out.push_back({t.id, t.name});
  return out;
}

// Like `doder_carriers`, but narrowed to instrument tracks.
std::vector<DoderSource> doder_note_sources(const model::Project& project, std::string_view own) {
  std::vector<DoderSource> out;
  for (const model::Track& t : project.tracks)
    if (t.id != own && t.kind == model::TrackKind::instrument) out.push_back({t.id, t.name});
  return out;
}

// Places the centres evenly on a logarithmic scale, each at the geometric middle of its band. Two
// bands from 100 to 1600 Hz have a ratio of 16, so the centres are 100 * 16^0.25 = 200 and 100 *
// 16^0.75 = 800, with the bands meeting at 400. A count or range that cannot be divided gives an
// empty list, which also keeps the power and the division away from zero.
std::vector<double> doder_band_centres(int n, double low, double high) {
  std::vector<double> out;
  if (n <= 0 || low <= 0 || high <= low) return out;
  for (int b = 0; b < n; ++b) out.push_back(low * std::pow(high / low, (b + 0.5) / n));
  return out;
}

// Clamps to the MIDI range 0 to 127 before rounding, so the name lookup gets a valid note number
// even from a value outside it.
std::string doder_note_text(double note) {
  const int n = static_cast<int>(std::lround(std::clamp(note, 0.0, 127.0)));
  return theory::note_name(n);
}

// Zero is handled apart because the signed format would print it as "+0 oct"; other values read
// like "+1 oct" or "-2 oct".
std::string doder_octave_text(double octave) {
  const long o = std::lround(octave);
  return o == 0 ? std::string("0 oct") : fmt::format("{:+d} oct", o);
}

void DoderPanel::draw(const FxFrame& f) {
  // Must come before the first `note`, or controls of a section that is no longer shown would
  // still be reported as drawn.
  drawn_.clear();
  const Rect R{f.rect.left + 12, f.rect.top + 8, f.rect.right - 12, f.rect.bottom - 8};
  ImDrawList* p = ImGui::GetWindowDrawList();
  const PanelCtx& ctx = f.ctx;
  const Color A = kit::accent_of(ctx, kit::k_amber);
  const bool wide = doder_wide(R);
  // The header: a starting style (the vocoder command sets the whole device from it) and the
  // voice's and the output's levels.
  pw::caps(p, pw::k_left_center, "START FROM", kit::k_caption, {R.left, R.top + 11});
  std::vector<std::string> styles;
  for (const auto& [key, label] : k_dd_styles) styles.emplace_back(label);
  // This last entry is the prompt the dropdown shows at rest, as no current style is kept. Its
  // index equals the number of styles, so the bound check below ignores a pick of it.
  styles.emplace_back("A style\u2026");
  if (const auto pick = kit::dropdown("dd_style\x1f" + ctx.device.id,
                                      note("style", {R.left + 76, R.top, R.left + 76 + 120, R.top + 22}),
                                      styles, styles.size() - 1, A);
      pick && *pick < std::size(k_dd_styles))
    ctx.sink.send("vocoder", Json{{"target", ctx.track}, {"style", k_dd_styles[*pick].first}});
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  float right = R.right;
  // Laid out from the right edge inwards, which is why OUT (i = 1) comes before VOICE. Each pass
  // leaves in `right` the left end of its caption less 16, where the next meter ends.
  for (int i = 1; i >= 0; --i) {
    const float left = right - 50;
    const float peak = tap != nullptr ? tap->bin(i == 0 ? 5 : 6) : 0.0f;
    // Maps -48 to 0 dB onto 0 to 1: a peak of 1 fills the bar and one of about 0.063 (-24 dB)
    // fills half. The floor of 1e-7 keeps the logarithm finite for silence or a missing tap.
    const float frac = std::clamp((20 * std::log10(std::max(peak, 1e-7f)) + 48) / 48, 0.0f, 1.0f);
    p->AddRectFilled(ImVec2(left, R.top + 8), ImVec2(right, R.top + 14), kit::col(kit::k_meter_track), 2);
    if (frac > 0)
      p->AddRectFilled(ImVec2(left, R.top + 8), ImVec2(left + (right - left) * frac, R.top + 14),
                       kit::col(i == 0 ? kit::k_in : k_dd_band), 2);
    right = pw::caps(p, pw::k_right_center, i == 0 ? "VOICE" : "OUT", kit::k_caption, {left - 6, R.top + 11})
                .left -
            16;
  }
  // The bands' picture, then the sections: side by side, or one under its tab.
  const float rest = R.bottom - (R.top + 30);
  // A wide panel gives the picture 40% of the height, within 90 to 240. A narrow one first
  // reserves 232 for the tabs and the section and gives the picture what remains, up to 96.
  const float pic_h = wide ? std::clamp(0.4f * rest, 90.0f, 240.0f) : std::clamp(rest - 232, 0.0f, 96.0f);
  // Under 36 the picture is left out and the sections move up. In a narrow panel a `rest` of 300
  // gives a picture of 68, while 260 gives only 28 and so none.
  if (pic_h >= 36) picture(f, {R.left, R.top + 30, R.right, R.top + 30 + pic_h});
  const float top = R.top + 30 + (pic_h >= 36 ? pic_h + 10 : 0);
  if (wide) {
    // The columns take 42%, 26% and 32% of the width. At 1000 wide the dividers stand at 420 and
    // 680, with a margin of 16 on both sides of each.
    const float W = R.width(), a = R.left + 0.42f * W, b = a + 0.26f * W;
    for (float x : {kit::hairline_at(a), kit::hairline_at(b)})
      p->AddLine(ImVec2(x, top + 4), ImVec2(x, R.bottom), kit::col(theme::k_divider));
    carrier(f, {R.left, top, a - 16, R.bottom});
    bands(f, {a + 16, top, b - 16, R.bottom});
    voice(f, {b + 16, top, R.right, R.bottom});
    return;
  }
  static const std::string k_sections[] = {"Carrier", "Bands", "Voice"};
  if (const auto pick =
          segmented("dd_section\x1f" + ctx.device.id, note("section", {R.left, top, R.left + 240, top + 20}),
                    k_sections, static_cast<std::uint32_t>(section), A))
    section = *pick;
  // The tabs are 20 high, so this leaves a gap of 8 under them. A section number other than 1 or 2
  // shows the carrier.
  const Rect S{R.left, top + 28, R.right, R.bottom};
  if (section == 1)
    bands(f, S);
  else if (section == 2)
    voice(f, S);
  else
    carrier(f, S);
}

void DoderPanel::picture(const FxFrame& f, Rect r) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  kit::graph_fill(p, r);
  const Rect plot{r.left + 8, r.top + 20, r.right - 8, r.bottom - 14};
  // The same 40 to 16000 Hz limits are written again in `x_of` below; the two must change together
  // or the bands drift from the axis.
  const FreqAxis axis{plot.left, plot.right, 40, 16000};
  kit::freq_axis(p, {plot.left, plot.top, plot.right, r.bottom}, axis);
  const double low = param_value(ctx, "low_hz"), high = param_value(ctx, "high_hz");
  // The upper bound of 32 matters beyond the display: bands index `shown_`, and both it and `now`
  // are handled as 32 values.
  const int n = static_cast<int>(std::lround(std::clamp(param_value(ctx, "bands"), 8.0, 32.0)));
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  // The newest frame of band levels (ring 0 takes 32 values a frame); the bars fall slowly.
  std::array<float, 32> now{};
  if (tap != nullptr && tap->ring_count() >= 1) {
    const dsp::tap::Ring& ring = tap->ring(0);
    // `pos` serves as the end of what was written, so the newest frame is the 32 values before it.
    // With fewer than 32 written, `now` stays at zero, and the check also keeps the unsigned
    // subtraction from wrapping.
    const std::uint64_t pos = ring.pos();
    if (pos >= 32)
      for (std::size_t b = 0; b < 32; ++b) now[b] = ring.at(pos - 32 + b);
  }
  bool moving = false;
  for (std::size_t b = 0; b < 32; ++b) {
    const float db = 20 * std::log10(std::max(now[b], 1e-6f));
    // Maps -60 to 0 dB onto 0 to 1, so a level of about 0.032 (-30 dB) gives a bar of half height.
    const float h = std::clamp((db + 60) / 60, 0.0f, 1.0f);
    // A rise shows at once, while a fall loses a tenth per drawn frame. From full height a silent
    // band takes 59 frames to drop under the 0.002 limit.
    shown_[b] = std::max(h, shown_[b] * 0.9f);
    moving = moving || shown_[b] > 0.002f;
  }
  // The dispatcher asks for repaints only while playing; this request lets the bars finish falling
  // after playback stops.
  if (moving) ctx.sink.request_repaint();
  // Logarithmic position of a frequency: 800 Hz, the geometric mean of 40 and 16000, lands in the
  // middle of the plot. It does not clamp, so frequencies outside the axis land outside the plot.
  const auto x_of = [&](double hz) {
    return plot.left + plot.width() * static_cast<float>(std::log(hz / 40) / std::log(16000.0 / 40));
  };
  const std::vector<double> centres = doder_band_centres(n, low, high);
  // Half a band's width as a factor: centre / ratio and centre * ratio are a band's edges, and
  // neighbouring bands share them.
  const float ratio = static_cast<float>(std::pow(high / low, 0.5 / n));
  const Color B = kit::accent_of(ctx, k_dd_band);
  // The band range and each band's filter: narrower with the sharpness, tilted by the tone.
  p->AddRectFilled(ImVec2(x_of(low), plot.top), ImVec2(x_of(high), plot.bottom), kit::col(B, 10));
  const double sharp = std::clamp(param_value(ctx, "sharpness"), 0.0, 1.0);
  const double tilt = std::clamp(param_value(ctx, "tilt_db"), -12.0, 12.0);
  // The width of one band in natural-log frequency, scaled from 1.6 at sharpness 0 down to 0.4 at
  // sharpness 1, so the bells overlap less as the sharpness rises.
  const double spread = std::log(high / low) / std::max(n, 1) * (1.6 - 1.2 * sharp);
  for (std::size_t b = 0; b < centres.size(); ++b) {
    // The band's place from 0 (lowest) to 1 (highest). A lone band counts as the middle, which
    // avoids dividing by zero.
    const double pos =
        centres.size() > 1 ? static_cast<double>(b) / static_cast<double>(centres.size() - 1) : 0.5;
    // The tilt turns the peak heights about the middle of the range: at +12 dB the lowest band
    // peaks at 0.40 of the plot and the highest at 0.70, while at 0 dB they all stand at 0.55.
    const float top = static_cast<float>(std::clamp(0.55 + tilt / 40 * (pos - 0.5), 0.2, 0.9));
    std::vector<Vec2> bell;
    // Samples the bell at 25 points out to u = 2.2 on either side, where exp(-u * u) has dropped
    // under 1% and the curve practically meets the baseline.
    for (int k = -12; k <= 12; ++k) {
      const double u = k / 12.0 * 2.2;
      const double hz = centres[b] * std::exp(u * spread);
      bell.push_back({x_of(hz), plot.bottom - plot.height() * top * static_cast<float>(std::exp(-u * u))});
    }
    kit::polyline(p, bell, kit::col(B, 70), 1);
  }
  for (std::size_t b = 0; b < centres.size(); ++b) {
    // One pixel is taken off both ends to leave a gap of 2 between bars. Where many bands crowd a
    // small plot this could turn a bar inside out, so the right end is held at least 1 past the
    // left when drawing.
    const float xa = x_of(centres[b] / ratio) + 1, xb = x_of(centres[b] * ratio) - 1;
    const float level = shown_[b];
    p->AddRectFilled(ImVec2(xa, plot.bottom - 3), ImVec2(std::max(xb, xa + 1), plot.bottom), kit::col(B, 90));
    if (level > 0.002f)
      p->AddRectFilled(ImVec2(xa, plot.bottom - plot.height() * level),
                       ImVec2(std::max(xb, xa + 1), plot.bottom),
                       kit::col(B, 160 + static_cast<int>(80 * level)), 1);
  }
  // The formant shift: where the voice's shape is read from, as an arrow over the range.
  const double formant = param_value(ctx, "formant");
  // Twelve units double the frequency: +12 draws the arrow from 1000 to 2000 Hz and -12 from 1000
  // to 500 Hz. Shifts of 0.05 or less draw nothing, as the arrow would have no visible length.
  if (std::fabs(formant) > 0.05) {
    const float x0 = x_of(1000), x1 = x_of(1000 * std::pow(2.0, formant / 12));
    const float y = plot.top + 6;
    p->AddLine(ImVec2(x0, y), ImVec2(x1, y), kit::col(kit::k_amber, 200), 1.5f);
    // The base of the arrowhead lies back towards the start, so its offset has the opposite sign
    // to the arrow's direction.
    const float d = x1 > x0 ? -4.0f : 4.0f;
    p->AddTriangleFilled(ImVec2(x1, y), ImVec2(x1 + d, y - 3), ImVec2(x1 + d, y + 3),
                         kit::col(kit::k_amber, 200));
  }
  const std::string title = fmt::format("{} BANDS \u00b7 {:.0f} HZ TO {:.3g} KHZ", n, low, high / 1000);
  pw::caps(p, pw::k_left_center, title, kit::k_caption, {r.left + 8, r.top + 10});
  if (tap != nullptr && tap->bin(7) < 0.05f && ctx.snapshot.transport.playing)
    pw::caps(p, pw::k_right_center, "WAITING FOR THE VOICE", kit::k_caption, {r.right - 8, r.top + 10});
  // Drawn last so that the frame lies over bars and bells that reach the edge.
  kit::graph_frame(p, r);
}

void DoderPanel::carrier(const FxFrame& f, Rect r) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color A = kit::accent_of(ctx, kit::k_amber);
  const float cx = r.left + k_dd_caption, W = r.right - cx;
  float y = r.top;
  dd_caption(p, "CARRIER", r.left, y);
  static const std::string k_carriers[] = {"Synth", "Track"};
  // The value returned by the switch decides the rest of the section: with "Track" chosen, the
  // synth's rows and knobs below are not drawn.
  const bool track = param_segments(ctx, note("carrier", {cx, y, cx + std::min(W, 150.0f), y + 20}),
                                    "carrier", k_carriers, A) == 1;
  y += k_dd_row;
  if (track) {
    // Another track's audio speaks: which one, and whether it arrives.
    dd_caption(p, "PLAYS", r.left, y);
    // No sidechain on the device means no source, which the list shows as its first entry.
    const std::optional<std::string> playing =
        ctx.device.sidechain ? std::optional(ctx.device.sidechain->source) : std::nullopt;
    const SourcePick plays = source_dropdown(
        "dd_carrier\x1f" + ctx.device.id, note("source", {cx, y, cx + std::min(W, 200.0f), y + 20}),
        "None: the synth plays", doder_carriers(ctx.snapshot.project, ctx.track), playing, A);
    if (plays.picked) ctx.sink.send("vocoder", doder_carrier_args(ctx.track, *plays.picked));
    // The entry shown this frame, not one just picked: the status text follows a new pick only
    // once the device in the snapshot has changed.
    const std::size_t current = plays.current;
    y += k_dd_row;
    const dsp::tap::FxTap* tap = kit::tap_of(ctx);
    // The order of the tests matters: without a source the tap's reading is not looked at, and a
    // missing tap counts as nothing arriving.
    const char* status = current == 0 ? "Pick the track whose sound should speak; until then the synth plays."
                         : tap != nullptr && tap->bin(8) > 0.5f
                             ? "Its sound speaks through the voice, taken before its fader."
                             : "Nothing arrives from it yet: the synth plays meanwhile.";
    pw::text_clipped(p, {r.left, y, r.right, y + 18}, status, kit::k_value, 11);
    return;
  }
  // The built-in synth: where its notes come from, what is stacked on them, its wave and key.
  dd_caption(p, "NOTES", r.left, y);
  static const std::string k_modes[] = {"Follow", "Chord", "MIDI", "Harmony"};
  const std::uint32_t notes =
      param_segments(ctx, note("notes", {cx, y, cx + std::min(W, 260.0f), y + 20}), "notes", k_modes, A);
  y += k_dd_row;
  // Each mode fills exactly one row, so WAVE and KEY keep their places when the mode changes.
  // Follow and Chord share the last branch with the stack list.
  if (notes == 2) {
    dd_caption(p, "FROM", r.left, y);
    const SourcePick from = source_dropdown(
        "dd_midi\x1f" + ctx.device.id, note("source", {cx, y, cx + std::min(W, 200.0f), y + 20}),
        "Keyboard, played live", doder_note_sources(ctx.snapshot.project, ctx.track),
        model::midi_source(ctx.device), A);
    if (from.picked) ctx.sink.send("vocoder", doder_notes_args(ctx.track, *from.picked));
  } else if (notes == 3) {
    dd_caption(p, "CHORDS", r.left, y);
    pw::text_clipped(p, {cx, y, r.right, y + 20}, "From the key, moving when the voice leaves them",
                     kit::k_value, 11);
  } else {
    static const std::vector<std::string> k_chords = {"Unison", "Octave",  "Fifth",
                                                      "Triad",  "Seventh", "Open"};
    dd_caption(p, "STACK", r.left, y);
    if (const auto pick = kit::dropdown("dd_chord\x1f" + ctx.device.id,
                                        note("stack", {cx, y, cx + std::min(W, 130.0f), y + 20}), k_chords,
                                        dd_index(param_value(ctx, "chord"), 6), A))
      set_param(ctx, Json{{"chord", *pick}});
  }
  y += k_dd_row;
  dd_caption(p, "WAVE", r.left, y);
  static const std::string k_waves[] = {"Saw", "Square", "Pulse", "Super"};
  param_segments(ctx, note("wave", {cx, y, cx + std::min(W, 240.0f), y + 20}), "wave", k_waves, A);
  y += k_dd_row;
  dd_caption(p, "KEY", r.left, y);
  // While the project's key is followed it is shown as plain text; the key and scale lists appear
  // only when the toggle is off.
  const bool project_key =
      param_toggle(ctx, note("key", {cx, y, cx + 92, y + 20}), "follow_project", "PROJECT", A);
  if (project_key) {
    const model::Project& pr = ctx.snapshot.project;
    pw::text_clipped(p, {cx + 100, y, r.right, y + 20},
                     pr.key.empty() ? std::string("no key set") : pr.key + " " + pr.scale, kit::k_value, 11);
  } else {
    static const std::vector<std::string> k_keys(std::begin(k_dd_notes), std::end(k_dd_notes));
    static const std::vector<std::string> k_scales(std::begin(k_dd_scales), std::end(k_dd_scales));
    if (const auto pick = kit::dropdown("dd_key\x1f" + ctx.device.id, {cx + 100, y, cx + 150, y + 20}, k_keys,
                                        dd_index(param_value(ctx, "key"), 12), A))
      set_param(ctx, Json{{"key", *pick}});
    if (const auto pick =
            kit::dropdown("dd_scale\x1f" + ctx.device.id, {cx + 156, y, std::min(cx + 296, r.right), y + 20},
                          k_scales, dd_index(param_value(ctx, "scale"), 13), A))
      set_param(ctx, Json{{"scale", *pick}});
  }
  y += k_dd_row + 4;
  const float size = doder_wide(f.rect) ? 32 : 26;
  static constexpr std::pair<const char*, const char*> k_knobs[] = {{"root", "ROOT"},
                                                                    {"octave", "OCTAVE"},
                                                                    {"glide_ms", "GLIDE"},
                                                                    {"detune", "DETUNE"},
                                                                    {"noise", "BREATH"}};
  // In a low panel the knobs move up from their place under the rows, keeping 28 free beneath them
  // inside the section. The two formatters belong to ROOT and OCTAVE, the first two entries of
  // `k_knobs`, so reordering that list means reordering them as well.
  dd_knobs(ctx, k_knobs, r.left, r.right, std::min(y + size / 2, r.bottom - size / 2 - 28), size, A,
           {[](double v) { return doder_note_text(v); }, [](double v) { return doder_octave_text(v); }});
}

void DoderPanel::bands(const FxFrame& f, Rect r) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color B = kit::accent_of(ctx, k_dd_band);
  const bool wide = doder_wide(f.rect);
  const float size = wide ? 32 : 26;
  pw::caps(p, pw::k_left_center, "BANDS", kit::k_caption, {r.left, r.top + 10});
  static constexpr std::pair<const char*, const char*> k_top[] = {
      {"bands", "BANDS"}, {"low_hz", "LOW"}, {"high_hz", "HIGH"}};
  static constexpr std::pair<const char*, const char*> k_bottom[] = {
      {"sharpness", "SHARPNESS"}, {"clarity", "CLARITY"}, {"tilt_db", "TILT"}};
  // The centre of the first knob row: 28 clears the caption, and half a knob brings its top edge
  // there. In the wide layout the second row's centre is `size` + 44 lower, so 76 for knobs of 32.
  const float y1 = r.top + 28 + size / 2;
  if (wide) {
    dd_knobs(ctx, k_top, r.left, r.right, y1, size, B, {[](double v) { return fmt::format("{:.0f}", v); }});
    dd_knobs(ctx, k_bottom, r.left, r.right, y1 + size + 44, size, B);
    return;
  }
  // The narrow layout joins both lists in one row of six. The array size and the offset of 3
  // depend on the lengths of the two lists, and `bands` must stay first because the whole-number
  // format applies to the first knob only.
  std::pair<const char*, const char*> all[6];
  std::copy(std::begin(k_top), std::end(k_top), all);
  std::copy(std::begin(k_bottom), std::end(k_bottom), all + 3);
  dd_knobs(ctx, all, r.left, r.right, y1, size, B, {[](double v) { return fmt::format("{:.0f}", v); }});
}

void DoderPanel::voice(const FxFrame& f, Rect r) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color A = kit::accent_of(ctx, kit::k_amber), B = kit::accent_of(ctx, k_dd_band);
  const bool wide = doder_wide(f.rect);
  const float size = wide ? 32 : 26;
  pw::caps(p, pw::k_left_center, "VOICE", kit::k_caption, {r.left, r.top + 10});
  param_toggle(ctx, {r.right - 86, r.top, r.right, r.top + 20}, "freeze", "FREEZE", A);
  static constexpr std::pair<const char*, const char*> k_top[] = {{"formant", "FORMANT"},
                                                                  {"consonants", "CONSONANTS"},
                                                                  {"attack_ms", "ATTACK"},
                                                                  {"release_ms", "RELEASE"}};
  static constexpr std::pair<const char*, const char*> k_bottom[] = {
      {"gate_db", "GATE"}, {"width", "WIDTH"}, {"mix", "MIX"}, {"output_db", "OUTPUT"}};
  const float y1 = r.top + 28 + size / 2;
  if (wide) {
    dd_knobs(ctx, k_top, r.left, r.right, y1, size, A);
    dd_knobs(ctx, k_bottom, r.left, r.right, y1 + size + 44, size, B);
    return;
  }
  // Narrow: the four that shape the words, and the output side beside them when there is room.
  std::pair<const char*, const char*> all[8];
  std::copy(std::begin(k_top), std::end(k_top), all);
  std::copy(std::begin(k_bottom), std::end(k_bottom), all + 4);
  // Eight knobs need at least 54 each, so from a width of 432 they share one row; below that only
  // the first four, the `k_top` ones, go in it.
  const std::size_t n = r.width() >= 8 * 54 ? 8 : 4;
  dd_knobs(ctx, std::span(all, n), r.left, r.right, y1, size, A);
  // The output knobs get a second row only if it fits with 28 to spare below. With knobs of 26 its
  // centre is 111 below the top and the section must be at least 152 high; in a lower one these
  // four are not drawn.
  if (n == 4 && y1 + size + 44 + size / 2 + 28 <= r.bottom)
    dd_knobs(ctx, k_bottom, r.left, r.right, y1 + size + 44, size, B);
}

}  // namespace app::inspector::panels

namespace app::inspector::panels {

// The entry that the dispatcher's list holds for the type "vocoder". The panel is made on the
// first draw and then reused, which is what lets the open tab and the bar heights last from frame
// to frame.
void vocoder_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state) {
  FxPanels& all = fx_panels(ctx.inspector);
  if (!all.doder) all.doder = std::make_unique<DoderPanel>();
  all.doder->draw(FxFrame{ctx, state, rect});
}

}  // namespace app::inspector::panels
