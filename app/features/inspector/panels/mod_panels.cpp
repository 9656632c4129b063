// The shared look of the time and modulation panels (a graph over a box of two knob rows, a
// caption row with chips, a tempo-sync block) and the phaser, flanger and tremolo panels:
// what the LFO does to the sound over two cycles for each channel, with the live position.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/space/graph_cache.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/utf8.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

using Curve = std::function<float(int channel, float x)>;

// The curve of both channels over two cycles, the labels and the live position; gives the plot
// rectangle. The curves are remade only when `shape` (what they are computed from), the
// rectangle or the bypass flag change; other frames repaint them from the cache under
// (device, `index`).
Rect mod_graph(const PanelCtx& ctx, Rect g, Color accent, int index, std::span<const double> shape, float low,
               float high, bool log, const Curve& curve, const std::function<std::string(float)>& label,
               std::span<const float> labels) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  graph_fill(p, g);
  // The left margin holds the value labels and the top one the caption row, which the panels paint
  // after this returns.
  const Rect P{g.left + 48, g.top + 32, g.right - 12, g.bottom - 12};
  // Maps a value to a height, clamped to the plot. On the phaser's log scale from 50 to 16000,
  // 1000 gives ln 20 / ln 320, about 0.52 of the way up. A log scale needs low above zero, and
  // either scale needs low and high to differ.
  auto y_of = [&](float v) {
    const float t =
        log ? std::log(std::max(v, 1e-6f) / low) / std::log(high / low) : (v - low) / (high - low);
    return P.bottom - std::clamp(t, 0.0f, 1.0f) * P.height();
  };
  // The grid, the cycles and the two channels' curves, remade only when what shapes them changes.
  std::vector<double> grid(labels.begin(), labels.end());
  // The key built here holds the shape, the rectangle and the bypass flag, but neither the accent
  // nor the label values. In the panels below the accent follows from bypass, and the labels are
  // constants or derive from values in the shape. A parameter that a curve uses but the shape
  // omits would leave an old picture on screen. Each panel also needs its own index: 2, 3 and 4
  // are taken here.
  space::mod_sweep_graph(
      color::id_of_name_index(ctx.device.id, index), graph_key(shape, g, ctx.device.bypass), grid, P,
      {log, low, high}, g, 2,
      [&curve](int c, double x) { return static_cast<double>(curve(c, static_cast<float>(x))); }, accent, p);
  // The value labels over the picture, each at least 13 points below the one drawn before it.
  float last = -1e9f;
  // The far-off starting value of last lets the first label through at whatever height it falls.
  for (float v : labels) {
    const float y = y_of(v);
    if (std::fabs(y - last) < 13) continue;
    last = y;
    pw::paint_text(p, pw::k_left_center, label(v), k_caption, {g.left + 6, y - 6.5f}, 8.5f);
  }
  // The live marker moves with the sound, so it is drawn on each call over the cached picture
  // instead of becoming part of it.
  if (is_live(ctx) && ctx.tap && *ctx.tap) {
    float phase = (*ctx.tap)->bin(0);
    // Keeps the fractional part, so the phase wraps into one cycle: 2.25 becomes 0.25 and -0.25
    // becomes 0.75.
    phase -= std::floor(phase);
    // The plot shows two cycles and the phase covers one, so the marker travels through the left
    // half: phase 0.5 sits a quarter of the way across.
    const float x = P.left + phase * 0.5f * P.width();
    p->AddLine(ImVec2(hairline_at(x), P.top - 6), ImVec2(hairline_at(x), P.bottom),
               IM_COL32(255, 255, 255, 30));
    // The right channel goes first so that the left one's dot ends up on top where the two meet.
    for (int c : {1, 0}) {
      const ImVec2 dot(x, y_of(curve(c, phase)));
      p->AddCircleFilled(dot, 5, col(theme::rgb(0x0d, 0x0e, 0x10)));
      p->AddCircle(dot, 5, col(c == 0 ? accent : k_teal), 0, 2);
    }
  }
  return P;
}

// One knob of a row: the parameter's name, its caption, whether it turns on a logarithmic scale,
// and the function that writes its value. The struct holds bare pointers; the tables below fill
// them with literals and functions, which outlive each call.
struct KnobSpec {
  const char* key;
  const char* caption;
  bool log;
  std::string (*format)(double);
};

// The knob area of the modulation panels; the part of row 2 left free at its left.
Rect mod_knob_rows(const PanelCtx& ctx, const TimePanelLayout& l, float start, Color accent,
                   std::span<const NoteChoice> choices, std::span<const KnobSpec> row1,
                   std::span<const KnobSpec> row2) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const double sync = param_value(ctx, "sync");
  const ::tempo::TempoMap map = ::tempo::map_of(ctx.snapshot.project);
  // The rate in hertz that is heard now. Synced, it comes from the tempo at the transport
  // position: 120 bpm is 2 beats a second, so a length of 4 beats gives 0.5 Hz.
  const double rate =
      sync > 0 ? map.bpm_at_sec(ctx.snapshot.transport.position) / 60 / sync : param_value(ctx, "rate_hz");
  pw::caps(p, pw::k_left_center, "TEMPO SYNC", k_caption, {l.row1.left + 11, l.row1.top + 7});
  // Right end of the sync block, a share of the row capped at 330 points: a wide row of 900 gives
  // it 324.
  const float s = l.row1.left + 10 + std::min(l.row1.width() * (l.wide ? 0.36f : 0.44f), 330.0f);
  const dsp::ParamSpec* rate_row = units::find_row(ctx.device.type, "rate_hz");
  // The current rate goes along as the free value, so choosing "Free" carries on at the speed the
  // synced setting had, within 0.02 and the parameter's maximum (10 if the device type has no such
  // row).
  sync_picker(ctx, {l.row1.left + 10, l.row1.top + 16, s, l.row1.bottom - 8}, accent, "sync", choices, 16,
              "rate_hz", std::clamp(rate, 0.02, rate_row ? rate_row->max : 10.0));
  const float d = l.row1.right - (s + 10);
  const float n = static_cast<float>(1 + row1.size());
  // The rate knob and the row's own knobs share equal cells, capped so that they do not drift
  // apart on a broad panel, and the group is centred. With 500 points, three knobs and a big size
  // of 54, cells are 144 wide and 68 points are left over, 34 on each side.
  const float u = std::min(d / n, l.big + 90);
  const float x0 = s + 10 + (d - u * n) / 2;
  const float y1 = l.row1.top + l.big / 2 + 6;
  // The rate knob takes the first cell, which is why the loop after it places its knobs from 1.5
  // cells on.
  sync_or_free_knob(ctx, "sync", "rate_hz", "RATE", accent, choices, 16, &fmt_rate, x0 + u / 2, y1, l.big);
  for (std::size_t i = 0; i < row1.size(); ++i)
    small_knob(ctx, row1[i].key, row1[i].caption, accent, row1[i].log ? k_log : k_linear, row1[i].format,
               true, x0 + u * (static_cast<float>(i) + 1.5f), y1, l.big);
  // start is the share of row 2 kept clear at the left for the panel's own controls; the knobs are
  // centred in what remains.
  const float r0 = l.row2.left + start * l.row2.width();
  const float u2 = std::min((l.row2.right - r0) / static_cast<float>(row2.size()), l.small + 70);
  const float left2 = r0 + (l.row2.right - r0 - u2 * static_cast<float>(row2.size())) / 2;
  for (std::size_t i = 0; i < row2.size(); ++i)
    small_knob(ctx, row2[i].key, row2[i].caption, accent, row2[i].log ? k_log : k_linear, row2[i].format,
               false, left2 + u2 * (static_cast<float>(i) + 0.5f), l.row2.top + l.small / 2 + 6, l.small);
  // With a start of 0 this rectangle has no width; the phaser passes 0 and ignores the result.
  return {l.row2.left, l.row2.top, r0, l.row2.bottom};
}

// A sync above 0 takes precedence over the free rate, the same test that mod_knob_rows and
// sync_or_free_knob make, so text and knob agree on the mode.
std::string rate_text(const PanelCtx& ctx, const char* per) {
  const double sync = param_value(ctx, "sync");
  if (sync > 0) return dsp::modfx::note_name(sync) + " " + per;
  return fmt_hz2(param_value(ctx, "rate_hz"));
}

}  // namespace

namespace {

// Length factors for straight, dotted and triplet notes. The index is the feel number used
// throughout, so the order must match the names in sync_picker.
constexpr double k_feel_factors[] = {1.0, 1.5, 2.0 / 3};
// The letter spacing of captions at their standard size.
constexpr float k_caps_spacing = 0.9f;

}  // namespace

// Finds which note and feel a stored length in beats stands for. Zero or less means the free
// entry, expected at index 0, with no feel; a length that matches nothing gives neither, so no
// segment lights up. These two results must stay distinct, because sync_picker greys the feel row
// for the first one alone.
SyncPick sync_pick(std::span<const NoteChoice> choices, double value) {
  if (value <= 0) return {0, std::nullopt};
  // Starts at 1 to pass over the free entry. The tolerance of 0.004 beats accepts rounded lengths:
  // 0.667 still matches a quarter note's triplet, 0.6667. The first match wins.
  for (std::uint32_t i = 1; i < choices.size(); ++i)
    for (std::uint32_t f = 0; f < 3; ++f)
      if (std::fabs(choices[i].beats * k_feel_factors[f] - value) < 0.004) return {i, f};
  return {};
}

double sync_note_value(std::span<const NoteChoice> choices, const SyncPick& now, std::uint32_t note,
                       double longest) {
  // The note index is used without a bounds check, so it has to come from a picker built on the
  // same choices.
  const double beats = choices[note].beats;
  if (beats <= 0) return 0;
  // A new note keeps the current feel where it can: from a dotted quarter, picking a half gives 2
  // * 1.5 = 3 beats. With a limit of 16, dotted four bars would be 24, so the straight 16 is used
  // instead.
  const double felt = beats * k_feel_factors[now.feel.value_or(0)];
  return felt <= longest ? felt : beats;
}

std::optional<double> sync_feel_value(std::span<const NoteChoice> choices, const SyncPick& now,
                                      std::uint32_t feel, double longest) {
  // A feel needs a note to act on, so the free value and an unrecognised length give no result,
  // and the caller then sends nothing.
  if (!now.note || !now.feel || choices[*now.note].beats <= 0) return std::nullopt;
  // Built from the plain note rather than the current length, so feels do not pile up: going from
  // a dotted quarter (1.5) to a triplet gives 0.667, not 1.
  const double felt = choices[*now.note].beats * k_feel_factors[feel];
  if (felt > longest) return std::nullopt;
  return felt;
}

// The tempo-sync block: the note values over the feels; a pick sends the synced length (or 0
// with the free value) without a gesture.
void sync_picker(const PanelCtx& ctx, Rect r, Color accent, std::string_view name,
                 std::span<const NoteChoice> choices, double longest, std::string_view free_name,
                 double free_value) {
  // The code below relies on an entry 0, the free choice, so an empty list draws nothing.
  if (choices.empty()) return;
  const SyncPick now = sync_pick(choices, param_value(ctx, name));
  std::vector<std::string> labels;
  for (const NoteChoice& c : choices) labels.emplace_back(c.label);
  // Two equal rows of at most 20 points each, set 5 points apart.
  const float f = std::min((r.height() - 6) * 0.5f, 20.0f);
  const std::optional<std::size_t> note = now.note;
  if (auto k = kit::segment_picker(fmt::format("sync_n\x1f{}", name), {r.left, r.top, r.right, r.top + f},
                                   labels, note, accent)) {
    // The result is 0 for the free entry. In that case the sync parameter and its free counterpart
    // go out in one set_param call, so the device gets the matching rate together with the switch.
    // With no free counterpart just the 0 is sent.
    const double v = sync_note_value(choices, now, static_cast<std::uint32_t>(*k), longest);
    if (v <= 0 && !free_name.empty())
      set_param(ctx, nlohmann::json{{std::string(name), 0}, {std::string(free_name), free_value}});
    else
      set_param(ctx, nlohmann::json{{std::string(name), v}});
  }
  // The position in this list is passed on as the index into k_feel_factors.
  static const std::string k_feels[] = {"Straight", "Dotted", "Triplet"};
  const std::optional<std::size_t> feel = now.feel;
  // At the free value there is no feel to pick: the row is greyed.
  const bool free = now.note == 0u;
  if (auto k = kit::segment_picker(fmt::format("sync_m\x1f{}", name),
                                   {r.left, r.top + f + 5, r.right, r.top + 2 * f + 5}, k_feels, feel,
                                   free ? k_caption : accent))
    if (auto v = sync_feel_value(choices, now, static_cast<std::uint32_t>(*k), longest))
      set_param(ctx, nlohmann::json{{std::string(name), *v}});
}

float label_width(ImDrawList*, std::string_view text, float size, float spacing, theme::Face face) {
  // Adds the spacing once per character, the last included, and counts characters instead of
  // bytes, since captions hold signs such as the middle dot that take several bytes in UTF-8.
  return pw::text_width(text, size, face) + spacing * static_cast<float>(util::char_count(text));
}

// Besides computing the rectangles this paints the knob box and its divider, so a panel has to
// call it before drawing its knobs, or the box would cover them.
TimePanelLayout time_panel_layout(Rect r) {
  TimePanelLayout l;
  l.wide = r.width() >= 780;
  const float m = l.wide ? 12.0f : 8.0f;
  l.big = l.wide ? 54.0f : 34.0f;
  l.small = l.wide ? 34.0f : 23.0f;
  // The box is sized from the bottom up: two rows plus 12 points of padding, 90 + 67 + 12 = 169 in
  // the wide form. The padding is spent as 6 above row 1, 4 between the rows and 2 below row 2, so
  // a change here must be matched in row1 and row2.
  const float box_top = r.bottom - m - (l.big + 36) - (l.small + 33) - 12;
  const Rect box{r.left + m, box_top, r.right - m, r.bottom - m};
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), col(theme::k_bar), 4);
  ::app::widgets::hairline_outline(p, box, col(theme::k_line), 4);
  // The graph gets whatever height remains. A wide panel loses 201 points to margins, box and gap,
  // so one 400 points high has a graph of 199.
  l.graph = {r.left + m, r.top + m, r.right - m, box_top - 8};
  l.row1 = {r.left + m, box_top + 6, r.right - m, box_top + 6 + l.big + 36};
  const float line = hairline_at(l.row1.bottom + 1);  // the pixel row centred at row1.bottom + 1.5
  p->AddLine(ImVec2(box.left + 10, line), ImVec2(box.right - 10, line), col(theme::k_divider));
  l.row2 = {r.left + m, l.row1.bottom + 4, r.right - m, l.row1.bottom + 4 + l.small + 33};
  return l;
}

void caption_row(Rect r, const char* caption, std::span<const CaptionChip> chips, const std::string& value,
                 Color value_color) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect cap = pw::caps(p, pw::k_left_center, caption, k_caption, {r.left + 8, r.top + 10});
  // Room set aside for the value before a chip is placed, including a 12 point gap, so chips give
  // way to the value here. In section_title it is the other way round.
  const float reserve = value.empty() ? 0 : label_width(p, value, 9, 0) + 12;
  float x = cap.right + 14;
  for (const CaptionChip& chip : chips) {
    // Measured as drawn (bold capitals), with the letter spacing after every character.
    const float w = label_width(p, upper(chip.text), pw::k_caps_size, k_caps_spacing, theme::Face::bold);
    // Stops at the first chip that does not fit instead of trying shorter ones after it, so the
    // chips shown are the leading ones of the list.
    if (x + w > r.right - 8 - reserve) break;
    pw::caps(p, pw::k_left_center, chip.text, chip.color, {x, r.top + 10});
    x += w + 12;
  }
  // reserve contains a 12 point gap that x already has after a chip, so it is added back: the test
  // asks whether the value's text fits between x and the right margin. A chip that passed the test
  // above leaves that room, so in practice the value drops out when the caption alone is too long.
  if (!value.empty() && r.right - 8 + 12 >= reserve + x)
    pw::paint_text(p, pw::k_right_center, value, value_color, {r.right - 8, r.top + 10}, 9);
  graph_header_rule(p, r);
}

float section_title(Rect r, const char* title, std::span<const CaptionChip> chips, const std::string& readout,
                    Color readout_color) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  float x = pw::caps(p, pw::k_left_center, title, k_caption, {r.left + 8, r.top + 10}).right + 14;
  for (const CaptionChip& chip : chips) {
    // Measured at the origin with a null draw list, because only the width is wanted.
    const float w = pw::caps(nullptr, pw::k_left_center, chip.text, chip.color, {0, 0}).width();
    // A chip that does not fit ends the row: neither later chips nor the readout are drawn. It
    // is measured with the letter spacing after its last character too.
    if (x + w + k_caps_spacing > r.right - 8) return r.right;
    pw::caps(p, pw::k_left_center, chip.text, chip.color, {x, r.top + 10});
    x += w + 12;
  }
  // The readout takes what the chips leave and is dropped when it would reach back past x.
  if (!readout.empty() && x + pw::text_width(readout, 9, theme::Face::mono) <= r.right - 8)
    pw::paint_text(p, pw::k_right_center, readout, readout_color, {r.right - 8, r.top + 10}, 9,
                   theme::Face::mono);
  // This is where the next item could start after the chips; the readout at the right is not taken
  // into account.
  return x;
}

// One knob position serves two parameters. While the sync length is above 0 it edits that length
// over a list of note stops, otherwise it edits the free value on a logarithmic scale, so the knob
// changes its target as soon as the sync parameter does.
void sync_or_free_knob(const PanelCtx& ctx, std::string_view sync_name, std::string_view free_name,
                       std::string_view label, Color accent, std::span<const NoteChoice> choices,
                       double max_beats, std::string (*free_format)(double), float cx, float cy, float size) {
  if (param_value(ctx, sync_name) > 0) {
    const std::vector<double> stops = note_values(choices, max_beats);
    note_knob(ctx, sync_name, label, accent, stops, cx, cy, size);
  } else {
    small_knob(ctx, free_name, label, accent, k_log, free_format, true, cx, cy, size);
  }
}

// Lists the lengths a synced knob can stop at: each note straight, dotted and as a triplet, up to
// the limit. Choices of 1 and 2 beats with a limit of 2 give 0.667, 1, 1.333, 1.5 and 2; the
// dotted half, 3, is too long. The free entry of 0 is skipped, as a stop there would switch sync
// off.
std::vector<double> note_values(std::span<const NoteChoice> choices, double max_beats) {
  std::vector<double> all;
  for (const NoteChoice& c : choices)
    if (c.beats > 0)
      for (double v : {c.beats, c.beats * 1.5, c.beats * 2 / 3})
        if (v <= max_beats + 1e-9) all.push_back(v);
  // Sorting comes first because the loop below compares each length with the last one kept. Equal
  // lengths reached by different routes, such as 1 dotted and a plain 1.5, differ by rounding at
  // most and merge into one.
  std::sort(all.begin(), all.end());
  std::vector<double> out;
  for (double v : all)
    if (out.empty() || std::fabs(v - out.back()) > 1e-6) out.push_back(v);
  return out;
}

std::string phaser_value_text(const std::string& rate, double stages) {
  const long s = std::lround(stages);
  // Two stages make one notch: 6 stages read "3 notches", 2 or 3 read "1 notch", and fewer than 2
  // still count as one. The plural starts at 4 stages, exactly where the count reaches 2.
  const long notches = std::max(s / 2, 1L);
  return fmt::format("{} \u00b7 {} notch{}", rate, notches, s >= 4 ? "es" : "");
}

// The painting order matters: the layout draws the knob box, mod_graph fills the graph, and the
// caption row and frame go over that picture. The flanger and tremolo panels follow the same
// order.
void phaser_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  const Color accent = ctx.device.bypass ? k_caption : theme::rgb(0x57, 0xb8, 0x94);
  const TimePanelLayout l = time_panel_layout(rect);
  const float center = static_cast<float>(param_value(ctx, "center_hz"));
  const float depth = static_cast<float>(param_value(ctx, "depth"));
  const float spread = static_cast<float>(param_value(ctx, "spread"));
  static constexpr float k_labels[] = {100, 1000, 10000};
  // Every parameter the panel reads keys the picture, in the order it reads them.
  const double shape[] = {param_value(ctx, "stages"),
                          param_value(ctx, "rate_hz"),
                          param_value(ctx, "sync"),
                          depth,
                          param_value(ctx, "feedback"),
                          center,
                          spread,
                          param_value(ctx, "mix")};
  mod_graph(
      ctx, l.graph, accent, 2, shape, 50, 16000, true,
      [=](int c, float x) { return phaser_sweep(center, depth, spread, c, x); }, &fmt_axis_hz, k_labels);
  const CaptionChip chips[] = {{"LEFT", accent}, {"RIGHT", k_teal}};
  caption_row(l.graph, "SWEEP", chips,
              phaser_value_text(rate_text(ctx, "per sweep"), param_value(ctx, "stages")), theme::k_text_dim);
  graph_frame(ImGui::GetWindowDrawList(), l.graph);
  // Lengths are in beats, with a bar counted as four. "Free" has to stay first with a length of 0,
  // since sync_pick takes index 0 for the free value.
  static constexpr NoteChoice k_rates[] = {{0, "Free"},  {1, "1/4"},    {2, "1/2"},
                                           {4, "1 bar"}, {8, "2 bars"}, {16, "4 bars"}};
  static constexpr KnobSpec k_row1[] = {{"depth", "DEPTH", false, &fmt_pct}, {"mix", "MIX", false, &fmt_pct}};
  static constexpr KnobSpec k_row2[] = {{"stages", "STAGES", false, &fmt_count},
                                        {"feedback", "RESONANCE", false, &fmt_signed_pct},
                                        {"center_hz", "CENTER", true, &kit::fmt_hz},
                                        {"spread", "STEREO", false, &fmt_degrees}};
  mod_knob_rows(ctx, l, 0, accent, k_rates, k_row1, k_row2);
}

void flanger_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_caption : theme::rgb(0xd9, 0x8a, 0xc0);
  const TimePanelLayout l = time_panel_layout(rect);
  const float delay = static_cast<float>(param_value(ctx, "delay_ms"));
  const float depth = static_cast<float>(param_value(ctx, "depth"));
  const float spread = static_cast<float>(param_value(ctx, "spread"));
  const bool tz = param_value(ctx, "through_zero") > 0.5;
  // The scale spans at least half a millisecond, so a delay of 0 does not leave y_of dividing by
  // zero.
  const float m = std::max(delay, 0.5f);
  // Label values follow the delay: at 4 ms they are -2, 0 and 2 on an axis from -4 to 4 with
  // through-zero on, and 1, 2 and 3 on an axis from 0 to 4 without it.
  const float labels_tz[] = {-delay / 2, 0, delay / 2};
  const float labels[] = {delay / 4, delay / 2, 3 * delay / 4};
  const double shape[] = {delay,  param_value(ctx, "rate_hz"),  param_value(ctx, "sync"),
                          depth,  param_value(ctx, "feedback"), param_value(ctx, "through_zero"),
                          spread, param_value(ctx, "mix")};
  const Rect P = mod_graph(
      ctx, l.graph, accent, 3, shape, tz ? -m : 0, m, false,
      [=](int c, float x) { return flanger_delay(delay, depth, spread, tz, c, x); }, &fmt_axis_ms,
      tz ? std::span<const float>(labels_tz) : std::span<const float>(labels));
  if (tz) {
    // With through-zero on the axis is symmetrical, so the middle of the plot is a delay of 0. It
    // is marked with dashes of 4 points every 7, the last one cut at the right edge.
    const float y = hairline_at((P.top + P.bottom) / 2);
    for (float x = P.left; x < P.right; x += 7)
      p->AddLine(ImVec2(x, y), ImVec2(std::min(x + 4, P.right), y), col(theme::k_text_dim));
  }
  const CaptionChip chips[] = {{"LEFT", accent}, {"RIGHT", k_teal}};
  caption_row(l.graph, tz ? "DELAY \u00b7 THROUGH ZERO" : "SWEEP", chips, rate_text(ctx, "per sweep"),
              theme::k_text_dim);
  graph_frame(p, l.graph);
  static constexpr NoteChoice k_rates[] = {{0, "Free"},  {1, "1/4"},    {2, "1/2"},
                                           {4, "1 bar"}, {8, "2 bars"}, {16, "4 bars"}};
  static constexpr KnobSpec k_row1[] = {{"depth", "DEPTH", false, &fmt_pct},
                                        {"feedback", "FEEDBACK", false, &fmt_signed_pct},
                                        {"mix", "MIX", false, &fmt_pct}};
  static constexpr KnobSpec k_row2[] = {{"delay_ms", "DELAY", true, &fmt_ms},
                                        {"spread", "STEREO", false, &fmt_degrees}};
  // The left 40% of row 2 stays free for the through-zero toggle, which is centred there and at
  // most 150 points wide.
  const Rect free = mod_knob_rows(ctx, l, 0.4f, accent, k_rates, k_row1, k_row2);
  const float cx = free.center().x, w = std::min(free.width(), 150.0f);
  const Rect toggle{cx - w / 2, l.row2.top + l.small / 2 - 11, cx + w / 2, l.row2.top + l.small / 2 + 11};
  param_toggle(ctx, toggle, "through_zero", "Through zero", accent);
  pw::caps(p, pw::k_center, "MODE", theme::k_text_dim, {cx, toggle.bottom + 10});
}

const char* tremolo_mode_chip(double phase) noexcept {
  // The one-degree tolerance matches the mode picker in tremolo_panel: below 1 is tremolo, within
  // 1 of 180 is auto-pan, and a phase such as 90 is stereo tremolo. Change both places together.
  if (phase < 1) return "TREMOLO";
  return std::fabs(phase - 180) < 1 ? "AUTO-PAN" : "STEREO TREMOLO";
}

void tremolo_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  const Color accent = ctx.device.bypass ? k_caption : theme::rgb(0xd4, 0x6a, 0x6a);
  const TimePanelLayout l = time_panel_layout(rect);
  // Rounded and held to 0 to 3 because it is used as an index into the four shape names below.
  const int shape = static_cast<int>(std::clamp(std::round(param_value(ctx, "shape")), 0.0, 3.0));
  const float depth = static_cast<float>(param_value(ctx, "depth"));
  const float mix = static_cast<float>(param_value(ctx, "mix"));
  const double phase = param_value(ctx, "phase");
  static constexpr float k_labels[] = {0.25f, 0.5f, 0.75f, 1.0f};
  const double key[] = {param_value(ctx, "rate_hz"),
                        param_value(ctx, "sync"),
                        depth,
                        param_value(ctx, "shape"),
                        phase,
                        param_value(ctx, "smooth_ms"),
                        mix};
  // The axis ends at 1.05 so that full level, at about 95% of the height, stays clear of the
  // plot's top edge.
  mod_graph(
      ctx, l.graph, accent, 4, key, 0, 1.05f, false,
      [=](int c, float x) { return tremolo_gain(shape, mix, depth, static_cast<float>(phase), c, x); },
      [](float v) { return fmt_pct(v); }, k_labels);
  const CaptionChip chips[] = {{tremolo_mode_chip(phase), accent}, {"LEFT", accent}, {"RIGHT", k_teal}};
  caption_row(l.graph, "LEVEL", chips, rate_text(ctx, "per cycle"), theme::k_text_dim);
  graph_frame(ImGui::GetWindowDrawList(), l.graph);
  static constexpr NoteChoice k_rates[] = {{0, "Free"},  {0.125, "1/32"}, {0.25, "1/16"},
                                           {0.5, "1/8"}, {1, "1/4"},      {2, "1/2"}};
  static constexpr KnobSpec k_row1[] = {{"depth", "DEPTH", false, &fmt_pct}, {"mix", "MIX", false, &fmt_pct}};
  static constexpr KnobSpec k_row2[] = {{"phase", "STEREO PHASE", false, &fmt_degrees},
                                        {"smooth_ms", "SMOOTHING", false, &fmt_ms_tenths}};
  // Here 58% of row 2 is kept free, for the shape and mode pickers stacked in two rows.
  const Rect free = mod_knob_rows(ctx, l, 0.58f, accent, k_rates, k_row1, k_row2);
  const float r = std::min((free.height() - 6) / 2, 20.0f);
  static const std::string k_shapes[] = {"Sine", "Triangle", "Square", "Saw"};
  // The picked index is sent as the parameter's value, so the order of k_shapes defines what each
  // number means. The device id in the picker's id tells apart the pickers of several tremolos.
  if (auto k = segment_picker("trem_shape\x1f" + ctx.device.id,
                              {free.left + 10, free.top, free.right - 10, free.top + r}, k_shapes,
                              static_cast<std::uint32_t>(shape), accent))
    set_param(ctx, nlohmann::json{{"shape", *k}});
  static const std::string k_modes[] = {"Tremolo (both sides)", "Auto-pan (side to side)"};
  // A phase that is neither near 0 nor near 180 gives 2, which has no segment, so nothing is
  // highlighted while the phase knob sits in between.
  const std::uint32_t mode = phase < 1 ? 0u : std::fabs(phase - 180) < 1 ? 1u : 2u;
  // The mode is not a parameter of its own: a pick writes phase 0 or 180, and the next call
  // derives the highlight from that phase.
  if (auto k = segment_picker("trem_mode\x1f" + ctx.device.id,
                              {free.left + 10, free.top + r + 5, free.right - 10, free.top + 2 * r + 5},
                              k_modes, mode < 2 ? std::optional<std::size_t>(mode) : std::nullopt, accent))
    set_param(ctx, nlohmann::json{{"phase", *k == 0 ? 0 : 180}});
}

}  // namespace app::inspector::panels
