#include "app/features/inspector/panels/videz_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/eq_bands.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/marks.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/videz/patch.h"
#include "engine/dsp/videz/presets.h"
#include "engine/dsp/videz/synth.h"
#include "engine/model/plugin.h"
#include "engine/util/cmd_result.h"
#include "panels/widgets.h"

namespace app::inspector::videz {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
using Json = nlohmann::json;

namespace {

using ::app::widgets::v2;

// The Videz mark: a warm tile with the flowing line of the instrument's name, a wave that
// rises, falls and settles, drawn in a 22 × 32 box inside the tile.
void vz_mark(ImDrawList* p, Rect r) {
  if (::app::widgets::paint_mark_picture(p, ::app::widgets::Mark::videz, r)) return;
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), rgba(k_open), 7);
  ::app::widgets::hairline_outline(p, r, rgba(k_accent, 150), 7);
  static const std::vector<Vec2> k_line = [] {
    static constexpr std::array<std::array<Vec2, 3>, 2> k_segments = {
        {{{{3.5f, 5}, {7.5f, 5}, {11, 16}}}, {{{14.5f, 27}, {18.5f, 24}, {22, 14}}}}};
    return bezier_points(k_segments, 16);
  }();
  const float sx = (r.width() - 10) / 22, sy = r.height() / 32;
  ImVec2 pts[21];
  for (std::size_t i = 0; i < k_line.size() && i < 21; ++i)
    pts[i] = v2(r.left + 5 + k_line[i].x * sx, r.top + k_line[i].y * sy);
  p->AddPolyline(pts, static_cast<int>(std::min<std::size_t>(k_line.size(), 21)), rgba(k_amber), 0, 2.2f);
}

const dsp::ParamSpec* vz_row(const Frame& f, std::string_view name) {
  return units::find_row(f.ctx.device.type, name);
}

}  // namespace

float Live::sounding_note() const noexcept { return std::round(pitch1); }

Live read_live(const dsp::tap::FxTap* tap) noexcept {
  Live l;
  if (tap == nullptr) return l;
  l.present = true;
  l.cpu = tap->bin(0);
  l.amp_env = tap->bin(2);
  l.filter_env = tap->bin(3);
  l.cutoff = tap->bin(4);
  l.step = tap->bin(5);
  l.presses = tap->bin(6);
  l.last_key = tap->bin(7);
  l.held = tap->bin(8);
  l.pitch1 = tap->bin(9);
  l.pitch2 = tap->bin(10);
  l.lfo1 = tap->bin(11);
  l.lfo2 = tap->bin(12);
  l.voices = tap->bin(15);
  l.running = tap->bin(16);
  l.resonance = tap->bin(17);
  l.drive = tap->bin(18);
  return l;
}

VidezView& view_state(InspectorState& inspector) {
  panels::FxPanels& all = panels::fx_panels(inspector);
  if (!all.videz) all.videz = std::make_shared<VidezView>();
  return *all.videz;
}

VidezView& view_state(const panels::PanelCtx& ctx) { return view_state(ctx.inspector); }

double value_of(const Frame& f, std::string_view name) { return panels::param_value(f.ctx, name); }
bool on_of(const Frame& f, std::string_view name) { return value_of(f, name) > 0.5; }

void set_number(Frame& f, std::string_view name, double value) {
  Json params = Json::object();
  params[std::string(name)] = std::isfinite(value) ? Json(value) : Json(nullptr);
  panels::set_param(f.ctx, std::move(params));
}

void send_action(Frame& f, std::string_view where, std::string_view name, Json args) {
  panels::FxPanels& all = panels::fx_panels(f.ctx.inspector);
  std::weak_ptr<VidezView> weak = all.videz;
  f.v.error_where.clear();
  f.ctx.sink.send_reporting(
      name, std::move(args),
      [weak, where = std::string(where)](views::CommandSink& sink, const commands::CmdResult& r) {
        if (r) return;
        if (auto v = weak.lock()) {
          v->error_where = where;
          v->error_text = r.error();
          v->error_time = ImGui::GetTime();
        }
        sink.show_status(r.error(), true);
      });
}

void action_error(Frame& f, std::string_view where, Vec2 at, float width) {
  if (f.v.error_where != where || f.v.error_text.empty()) return;
  if (ImGui::GetTime() - f.v.error_time > 8) {
    f.v.error_where.clear();
    return;
  }
  pw::text_clipped(f.p, {at.x, at.y - 7, at.x + width, at.y + 7}, f.v.error_text, theme::k_error, 10.5f);
  f.ctx.sink.request_repaint_after(1);
}

void knob(Frame& f, std::string_view name, std::string_view caption, Vec2 c, float d, float marker,
          bool show_marker, Color accent, float room) {
  const dsp::ParamSpec* row = vz_row(f, name);
  if (row == nullptr) return;
  const panels::Control ctl = panels::sense_control("rk", f.ctx.device.id, name,
                                                    {c.x - d / 2, c.y - d / 2, c.x + d / 2, c.y + d / 2});
  const panels::DragMapping mapping = [row](double start, Vec2 press, Vec2 now, bool shift) {
    const double n = unit_norm(*row, start) - (now.y - press.y) / (shift ? 900.0 : 170.0);
    return round_by_unit(*row, unit_denorm(*row, std::clamp(n, 0.0, 1.0)));
  };
  const double raw = panels::knob_response(f.ctx, ctl, name, mapping);
  const double value = std::isfinite(raw) ? std::clamp(raw, row->min, row->max) : row->default_value;
  const double stored = panels::stored_value(f.ctx.device, name);
  if (ctl.double_clicked && std::fabs(stored - row->default_value) > 1e-9)
    panels::set_param(f.ctx, Json{{std::string(name), row->default_value}});
  const bool active = ctl.hovered || ctl.held;
  const float origin = row->min < 0 ? static_cast<float>(unit_norm(*row, 0.0)) : 0.0f;
  knob_face(f.p, f.ctx.device.bypass ? k_dim : accent, active, show_marker, c, d,
            static_cast<float>(unit_norm(*row, value)), origin, marker);
  if (active)
    pw::paint_text(f.p, pw::k_center, format_value(*row, value), k_white, {c.x, c.y + d / 2 + 9}, 10,
                   theme::Face::mono);
  else
    pw::caps(f.p, pw::k_center, caption, k_caption, {c.x, c.y + d / 2 + 9},
             room > 0 ? pw::caps_size_within(caption, room) : pw::k_caps_size);
  if (ctl.hovered && !ctl.held)
    ::app::widgets::tooltip(fmt::format("{}\nDrag · Shift fine · double-click resets", row->help).c_str());
}

void lamp_toggle(Frame& f, Rect r, std::string_view name, std::string_view caption, Color accent) {
  const bool lit = on_of(f, name);
  const dsp::ParamSpec* row = vz_row(f, name);
  const Hit h = lamp_toggle("rlamp", f.ctx.device.id, name, r, caption, lit, accent,
                            row != nullptr ? row->help : std::string_view());
  if (h.clicked) set_number(f, name, lit ? 0 : 1);
}

std::pair<double, double> pair_drag(Frame& f, const panels::Control& area, std::string_view a,
                                    const panels::DragMapping& map_a, std::string_view b,
                                    const panels::DragMapping& map_b) {
  const dsp::ParamSpec* ra = vz_row(f, a);
  const dsp::ParamSpec* rb = vz_row(f, b);
  if (ra == nullptr || rb == nullptr) return {value_of(f, a), value_of(f, b)};
  const double sa = panels::stored_value(f.ctx.device, a), sb = panels::stored_value(f.ctx.device, b);
  const panels::DragOutcome oa =
      panels::drag_value(panels::drag_input(area.id ^ 0x9e3779b9u, area.held), units::kind_of_unit(ra->unit),
                         map_a, ra->min, ra->max, sa);
  const panels::DragOutcome ob =
      panels::drag_value(panels::drag_input(area.id ^ 0x7f4a7c15u, area.held), units::kind_of_unit(rb->unit),
                         map_b, rb->min, rb->max, sb);
  if (oa.active || oa.holding || ob.active || ob.holding) f.ctx.sink.request_repaint();
  InspectorState& s = f.ctx.inspector;
  const double t = f.ctx.snapshot.frame_time;
  if (oa.active || std::fabs(oa.shown - sa) > 1e-9)
    s.param_edits.insert_or_assign(std::string(a), ParamEdit{oa.shown, t});
  if (ob.active || std::fabs(ob.shown - sb) > 1e-9)
    s.param_edits.insert_or_assign(std::string(b), ParamEdit{ob.shown, t});
  const auto send_a = oa.final_value ? oa.final_value : oa.throttled_value;
  const auto send_b = ob.final_value ? ob.final_value : ob.throttled_value;
  if (send_a || send_b) {
    Json params = Json::object();
    params[std::string(a)] = send_a.value_or(oa.shown);
    params[std::string(b)] = send_b.value_or(ob.shown);
    panels::set_param(f.ctx, std::move(params), gesture_text(oa.gesture != 0 ? oa.gesture : ob.gesture));
  }
  // The learn ring while either parameter waits for a controller, and one menu holding each
  // parameter's own entries (learn, cancel, forget, reset) under its name.
  if (panels::learning(f.ctx, a) || panels::learning(f.ctx, b)) {
    panels::param::learning_ring(area.rect);
    f.ctx.sink.request_repaint();
  }
  const std::string popup = fmt::format("vz_pair#{}", area.id);
  if (area.right_clicked) ImGui::OpenPopup(popup.c_str());
  if (::app::widgets::begin_popup(popup.c_str())) {
    for (std::string_view name : {a, b}) {
      std::string label(name);
      std::replace(label.begin(), label.end(), '_', ' ');
      if (name == b) ImGui::Separator();
      ImGui::PushID(label.c_str());
      ImGui::TextDisabled("%s", label.c_str());
      const std::optional<std::uint8_t> chosen = panels::learn_entries(f.ctx, name, true);
      ImGui::PopID();
      if (chosen) panels::knob_action(f.ctx, name, *chosen);
    }
    ImGui::EndPopup();
  }
  return {oa.active ? value_of(f, a) : oa.shown, ob.active ? value_of(f, b) : ob.shown};
}

void param_segments(Frame& f, Rect r, std::string_view name, std::span<const std::string_view> options,
                    Color accent) {
  const double v = value_of(f, name);
  const std::size_t sel = static_cast<std::size_t>(std::max(std::round(v), 0.0));
  if (auto pick = segmented("rseg", f.ctx.device.id, name, r, options, sel, accent))
    set_number(f, name, static_cast<double>(*pick));
}

std::vector<dsp::videz::seq::Step> read_steps(const InspectorState& state, const model::Plugin& device,
                                              int first, int end) {
  std::vector<dsp::videz::seq::Step> steps;
  for (int n = first; n < end; ++n) {
    const auto flag = [&](std::string_view what) {
      return param_value(state, device, fmt::format("seq_s{}_{}", n + 1, what)) > 0.5;
    };
    dsp::videz::seq::Step s;
    s.note = static_cast<std::int8_t>(std::clamp(
        std::round(param_value(state, device, fmt::format("seq_s{}_note", n + 1))), -128.0, 127.0));
    s.on = flag("on");
    s.tie = flag("tie");
    s.accent = flag("accent");
    s.glide = flag("glide");
    steps.push_back(s);
  }
  return steps;
}

dsp::tap::FxTap* run_preview(Preview& pv, const model::Plugin& device, double now) {
  if (!pv.engine) return nullptr;
  constexpr double k_rate = 48000;
  constexpr std::size_t k_block = 256;
  pv.engine->set_params(device.params);
  std::size_t frames =
      pv.last_time == 0 ? 960 : static_cast<std::size_t>(std::clamp(now - pv.last_time, 0.0, 0.1) * k_rate);
  pv.last_time = now;
  double end = 1;
  for (const Preview::Note& n : pv.notes) end = std::max(end, n.start + n.length);
  const double period = pv.notes.empty() ? 1.5 : end + 0.5;
  std::array<float, k_block> left{}, right{};
  std::vector<dsp::MidiEvent> events;
  events.reserve(2 * pv.notes.size());
  while (frames > 0) {
    const std::size_t n = std::min(frames, k_block);
    const double t0 = std::fmod(static_cast<double>(pv.position) / k_rate, period);
    const double t1 = t0 + static_cast<double>(n) / k_rate;
    events.clear();
    // A time of the loop falls in the block when it or its next repeat lies in [t0, t1), so a
    // block across the loop's end still starts the notes at its beginning.
    const auto offset_of = [&](double t) -> std::optional<std::uint32_t> {
      for (double at : {t, t + period})
        if (at >= t0 && at < t1)
          return std::min(static_cast<std::uint32_t>((at - t0) * k_rate), static_cast<std::uint32_t>(n - 1));
      return std::nullopt;
    };
    for (const Preview::Note& note : pv.notes) {
      const auto add = [&](double t, bool on) {
        if (const auto off = offset_of(t)) {
          dsp::MidiEvent e;
          e.offset = *off;
          e.data[0] = on ? 0x90 : 0x80;
          e.data[1] = static_cast<std::uint8_t>(std::clamp(note.note, 0, 127));
          e.data[2] = on ? 100 : 0;
          e.len = 3;
          events.push_back(e);
        }
      };
      add(note.start + note.length, false);
      add(note.start, true);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const dsp::MidiEvent& a, const dsp::MidiEvent& b) { return a.offset < b.offset; });
    dsp::BlockCtx ctx;
    ctx.events = events;
    ctx.bpm = 120;
    ctx.position = pv.position;
    ctx.sample_rate = static_cast<float>(k_rate);
    ctx.playing = true;
    pv.engine->process(std::span<float>(left.data(), n), std::span<float>(right.data(), n), ctx);
    pv.position += n;
    frames -= n;
  }
  return pv.engine->tap().get();
}

std::string current_preset(const std::optional<std::string>& state) {
  const auto parsed =
      dsp::videz::patch::State::parse(state ? std::optional<std::string_view>(*state) : std::nullopt);
  if (!parsed || !parsed->preset || parsed->preset->empty()) return "Init";
  return *parsed->preset;
}

std::size_t step_index(std::optional<std::size_t> current, std::size_t count, bool next) noexcept {
  if (!current || count == 0) return 0;
  return next ? (*current + 1) % count : (*current + count - 1) % count;
}

int body_kind(float w, float h) noexcept {
  if (h >= 390) return 0;
  if (w >= 900) return 1;
  return h >= 360 ? 2 : 3;
}

float meter_fill(float level) noexcept {
  return std::clamp((20 * std::log10(std::max(level, 1e-7f)) + 48) / 48, 0.0f, 1.0f);
}

void osc_summary(Frame& f, Rect b) {
  ImDrawList* p = f.p;
  p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), rgba(k_box), 7);
  ::app::widgets::hairline_outline(p, b, rgba(k_outline), 7);
  static constexpr const char* k_feet[] = {"32", "16", "8", "4", "2"};
  const float cw = (b.width() - 16) / 3;
  for (int n = 1; n <= 3; ++n) {
    const Rect c{b.left + 6 + static_cast<float>(n - 1) * (cw + 2), b.top + 6,
                 b.left + 6 + static_cast<float>(n - 1) * (cw + 2) + cw, b.bottom - 6};
    p->AddRectFilled(v2(c.left, c.top), v2(c.right, c.bottom), rgba(k_well), 5);
    const Color oc = k_osc[n - 1];
    const int oct =
        static_cast<int>(std::clamp(std::round(value_of(f, fmt::format("osc{}_octave", n))), 0.0, 4.0));
    pw::caps(p, pw::k_left_center, fmt::format("{}  {}'", n, k_feet[oct]), mix_to(oc, k_bright, 0.3f),
             {c.left + 6, c.top + 9});
    const bool in_mix = value_of(f, fmt::format("mix_osc{}", n)) > 0;
    const WaveMix w =
        wave_mix(value_of(f, fmt::format("osc{}_wave", n)), value_of(f, fmt::format("osc{}_shape", n)));
    wave_preview(p, {c.left + 5, c.top + 14, c.right - 5, c.bottom - 4}, w,
                 in_mix ? oc : mix_to(oc, k_background, 0.6f), in_mix && f.played && f.live.held > 0.5f);
    const panels::Control ctl = panels::sense_control("rt_nw", f.ctx.device.id, std::to_string(n - 1), c);
    if (ctl.hovered && !ctl.held) ::app::widgets::tooltip("Click for the next wave");
    if (ctl.clicked) {
      const double wave = std::max(std::round(value_of(f, fmt::format("osc{}_wave", n))), 0.0);
      set_number(f, fmt::format("osc{}_wave", n), std::fmod(wave + 1, n == 3 ? 6 : 7));
    }
  }
}

void pattern_summary(Frame& f, Rect b, float right) {
  ImDrawList* p = f.p;
  p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), rgba(k_box), 7);
  ::app::widgets::hairline_outline(p, b, rgba(k_outline), 7);
  const bool seq = on_of(f, "seq_on"), arp = on_of(f, "arp_on");
  pw::caps(p, pw::k_left_center,
           seq   ? "SEQUENCE"
           : arp ? "ARPEGGIO"
                 : "PATTERN OFF",
           seq || arp ? k_amber : k_dim, {b.left + 10, b.top + 12});
  lamp_toggle(f, {right - 62, b.top + 4, right - 6, b.top + 22}, arp && !seq ? "arp_on" : "seq_on", "ON",
              k_amber);
  const float top = b.top + 26, bottom = b.bottom - 8;
  if (bottom - top < 8) return;
  const float pitch = (right - 8 - (b.left + 8)) / 16;
  const float zero = bottom - 0.3f * (bottom - top), scale = zero - top - 4;
  const int length = static_cast<int>(std::clamp(std::round(value_of(f, "seq_length")), 1.0, 16.0));
  const auto steps = read_steps(f.ctx.inspector, f.ctx.device, 0, 16);
  for (int k = 1; k <= 16; ++k) {
    const dsp::videz::seq::Step& s = steps[static_cast<std::size_t>(k - 1)];
    const float cx = b.left + 8 + (static_cast<float>(k) - 0.5f) * pitch;
    const Color c = k <= length && seq ? (s.accent ? k_accent : k_amber) : k_unlit;
    const bool playing = f.live.running > 0.5f && static_cast<int>(f.live.step) == k - 1;
    if (playing)
      p->AddRectFilled(v2(cx - pitch / 2 + 1, top), v2(cx + pitch / 2 - 1, bottom), rgba(k_amber, 35), 3);
    if (s.on) {
      const float y = zero + scale * static_cast<float>(s.note) / -24.0f;
      const float hw = std::max(pitch - 4, 3.0f) / 2;
      p->AddRectFilled(v2(cx - hw, y - 2), v2(cx + hw, y + 2), rgba(playing ? k_white : c), 2);
    } else {
      p->AddCircle(v2(cx, zero), 2.5f, rgba(c), 10, 1);
    }
  }
}

void oscillators(Frame& f, Rect r) {
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "OSCILLATORS", k_osc[0]);
  const float rh = in.height() / 3;
  static constexpr std::string_view k_feet[] = {"32'", "16'", "8'", "4'", "2'"};
  for (int i = 0; i < 3; ++i) {
    const int n = i + 1;
    const Color oc = k_osc[i];
    const float top = in.top + static_cast<float>(i) * rh, bottom = top + rh - 6;
    const Rect pic{in.left, top, in.left + std::min(0.34f * in.width(), 1.6f * (rh - 6)), bottom};
    p->AddRectFilled(v2(pic.left, pic.top), v2(pic.right, pic.bottom), rgba(k_well), 5);
    const float mid = ::app::widgets::hairline_at((pic.top + pic.bottom) / 2);
    p->AddLine(v2(pic.left + 4, mid), v2(pic.right - 4, mid), rgba(rgb(0x1d, 0x17, 0x14)), 1);
    const std::string wave_name = fmt::format("osc{}_wave", n);
    const double wave = value_of(f, wave_name);
    const bool in_mix = value_of(f, fmt::format("mix_osc{}", n)) > 0;
    const bool glow = f.played && f.live.held > 0.5f && in_mix;
    wave_preview(p, {pic.left + 6, pic.top + 4, pic.right - 6, pic.bottom - 4},
                 wave_mix(wave, value_of(f, fmt::format("osc{}_shape", n))),
                 in_mix ? oc : mix_to(oc, k_background, 0.6f), glow);
    pw::caps(p, pw::k_left_center, std::to_string(n), mix_to(oc, k_bright, 0.3f),
             {pic.left + 6, pic.top + 9});
    if (glow && n < 3) {
      const float pitch = n == 1 ? f.live.pitch1 : f.live.pitch2;
      pw::paint_text(p, pw::k_right_center, eq::note_of_hz(440 * std::pow(2.0, (pitch - 69) / 12.0)),
                     k_caption, {pic.right - 5, pic.bottom - 8}, 9, theme::Face::mono);
    }
    ::app::widgets::hairline_outline(p, pic, rgba(k_outline), 5);
    const int k = n == 3 ? 6 : 7;
    const long w = std::lround(std::max(wave, 0.0));
    const panels::Control ctl = panels::sense_control("rt_wave", f.ctx.device.id, std::to_string(i), pic);
    if (ctl.hovered && !ctl.held) {
      const dsp::ParamSpec* row = vz_row(f, wave_name);
      std::string name = row != nullptr && w < k ? format_value(*row, static_cast<double>(w)) : std::string();
      std::replace(name.begin(), name.end(), '_', ' ');
      ::app::widgets::tooltip((name + ": click for the next wave, right-click for the previous").c_str());
    }
    if (ctl.clicked) set_number(f, wave_name, static_cast<double>((w + 1) % k));
    if (ctl.right_clicked) set_number(f, wave_name, static_cast<double>((w % k + k - 1) % k));
    param_segments(f, {pic.right + 10, top, in.right, top + 19}, fmt::format("osc{}_octave", n), k_feet, oc);
    const float ax = pic.right + 10, aw = in.right - ax;
    const float c = n == 1 ? aw / 3 : n == 2 ? aw / 3.9f : aw / 2.9f;
    const float d = std::clamp(0.52f * (bottom - top - 19), 26.0f, 40.0f);
    const float y = top + 19 + 0.42f * (bottom - top - 19);
    knob(f, fmt::format("osc{}_semi", n), "SEMI", {ax + 0.5f * c, y}, d, 0, false, oc);
    knob(f, fmt::format("osc{}_fine", n), "FINE", {ax + 1.5f * c, y}, d, 0, false, oc);
    if (n < 3) knob(f, fmt::format("osc{}_shape", n), "SHAPE", {ax + 2.5f * c, y}, d, 0, false, oc);
    if (n == 2) lamp_toggle(f, {ax + 3 * c + 2, y - 10, in.right, y + 10}, "osc2_sync", "SYNC", oc);
    if (n == 3) {
      lamp_toggle(f, {ax + 2 * c + 2, y - 22, in.right, y - 2}, "osc3_lfo", "LO", oc);
      lamp_toggle(f, {ax + 2 * c + 2, y + 2, in.right, y + 22}, "osc3_keytrack", "KBD", oc);
    }
  }
}

namespace {

constexpr const char* k_slope_db[] = {"6", "12", "18", "24"};

// The filter picture's scales: 20 Hz to 20 kHz across, +24 to -48 dB down.
struct FilterScale {
  static constexpr double k_top_db = 24, k_bottom_db = -48;
  Rect P;
  float x_of(double hz) const { return response_point(hz, 0, P, k_top_db, k_bottom_db).x; }
  float y_of(double db) const { return response_point(20, db, P, k_top_db, k_bottom_db).y; }
};

// The ladder as the picture shows it: feedback 4.5 × resonance at 192 kHz, the bass
// compensation switch as the gain compensation.
LadderInputs shown_ladder(double cutoff, double resonance, int slope, bool bass) {
  LadderInputs in;
  in.cutoff = cutoff;
  in.feedback = 4.5 * std::clamp(resonance, 0.0, 1.0);
  in.compensation = bass ? 1 : 0;
  in.pole = slope;
  return in;
}

// The cutoff and resonance the picture shows: while the device plays, the live ones (the
// cutoff gliding towards it), else the parameters. Also fades the envelope's level.
std::pair<double, double> filter_shown(Frame& f, double cutoff_param, double res_param) {
  VidezView& v = f.v;
  // The displayed cutoff glides in log frequency towards the live (modulated) one.
  const double target = f.played && f.live.cutoff > 0 ? f.live.cutoff : cutoff_param;
  double shown = target;
  if (v.filter_cutoff > 0) shown = v.filter_cutoff * std::pow(target / v.filter_cutoff, 0.45);
  if (!std::isfinite(shown) || shown <= 0) shown = target;
  v.filter_cutoff = static_cast<float>(shown);
  shown = std::clamp(shown, 20.0, 20000.0);
  v.filter_level = f.played ? std::max(f.live.filter_env, v.filter_level * 0.9f) : v.filter_level * 0.85f;
  const double res = std::clamp(f.played ? static_cast<double>(f.live.resonance) : res_param, 0.0, 1.0);
  return {shown, res};
}

// The frequency and level grid lines, with frequency labels on the full picture.
void filter_grid(ImDrawList* p, const FilterScale& S, bool full) {
  const Rect& P = S.P;
  for (double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
    const float x = panels::kit::hairline_at(S.x_of(hz));
    p->AddLine(v2(x, P.top + 4), v2(x, P.bottom - 4), rgba(rgb(0x1a, 0x14, 0x11)), 1);
    if (full)
      pw::paint_text(p, pw::k_left_center,
                     hz < 1000 ? fmt::format("{:.0f}", hz) : fmt::format("{:.0f}k", hz / 1000), k_dim,
                     {x + 3, P.bottom - 9}, 8.5f, theme::Face::mono);
  }
  for (double db : {12.0, 0.0, -12.0, -24.0, -36.0}) {
    const float y = panels::kit::hairline_at(S.y_of(db));
    p->AddLine(v2(P.left + 4, y), v2(P.right - 4, y),
               rgba(db == 0 ? rgb(0x2a, 0x21, 0x1c) : rgb(0x1a, 0x14, 0x11)), 1);
  }
}

// The response curve, its fill brightened by the filter envelope, and the live cutoff's line
// when it has moved away from the knob's.
void filter_response(Frame& f, const FilterScale& S, double shown, double res, int slope, bool bass,
                     double cutoff_param) {
  ImDrawList* p = f.p;
  VidezView& v = f.v;
  const Rect& P = S.P;
  const float pw_ = P.width(), ph = P.height();
  // The response is computed again only when what it shows changes.
  const auto bits = [](float a, float b) {
    std::uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return (x >> 8) != (y >> 8);
  };
  const int wi = static_cast<int>(pw_), hi = static_cast<int>(ph);
  if (!v.filter_curve || bits(v.filter_curve->cutoff, static_cast<float>(shown)) ||
      bits(v.filter_curve->resonance, static_cast<float>(res)) || v.filter_curve->slope != slope ||
      v.filter_curve->bass != bass || v.filter_curve->width != wi || v.filter_curve->height != hi) {
    v.filter_curve = VidezView::Curve{static_cast<float>(shown),
                                      static_cast<float>(res),
                                      slope,
                                      wi,
                                      hi,
                                      bass,
                                      ladder_response(shown_ladder(shown, res, slope, bass))};
    ++v.curve_remade;
  }
  const auto& pts = v.filter_curve->points;
  const float l = std::min(v.filter_level, 1.0f);
  p->PushClipRect(v2(P.left + 1, P.top + 1), v2(P.right - 1, P.bottom - 1), true);
  std::vector<ImVec2> line;
  line.reserve(pts.size());
  for (const Vec2& q : response_to_screen(pts, P, FilterScale::k_top_db, FilterScale::k_bottom_db))
    line.push_back(v2(q.x, q.y));
  const float fill_alpha = std::clamp(0.22f + 0.5f * l, 0.0f, 1.0f);
  std::vector<Vec2> curve(line.size());
  std::vector<ImU32> tops(line.size());
  const int fill = static_cast<int>(std::lround(fill_alpha * 255));
  for (std::size_t i = 0; i < line.size(); ++i) {
    curve[i] = {line[i].x, line[i].y};
    tops[i] =
        rgba(mix_to(k_accent, k_amber, 0.6f * static_cast<float>(i) / static_cast<float>(line.size())), fill);
  }
  panels::kit::fill_under(p, curve, P.bottom - 2, tops, rgba(k_accent, 0));
  p->AddPolyline(
      line.data(), static_cast<int>(line.size()),
      rgba(k_accent, static_cast<int>(std::lround(std::clamp(0.12f + 0.2f * l, 0.0f, 1.0f) * 255))), 0, 6);
  p->AddPolyline(line.data(), static_cast<int>(line.size()),
                 rgba(mix_to(rgb(0xff, 0x8f, 0x3f), k_amber, 0.25f + 0.4f * l)), 0, 2);
  if (f.played && std::fabs(shown - cutoff_param) > 0.02 * cutoff_param) {
    const float x = panels::kit::hairline_at(S.x_of(shown));
    p->AddLine(v2(x, P.top + 6), v2(x, P.bottom - 6), rgba(k_amber, 153), 1);
  }
  p->PopClipRect();
}

// The picture's readouts and frame: the cutoff, the resonance and slope (and when it
// self-oscillates), the drive when on.
void filter_readouts(Frame& f, Rect P, bool full, const dsp::ParamSpec* crow, double shown_cut,
                     double shown_res, int slope) {
  ImDrawList* p = f.p;
  if (crow != nullptr)
    pw::paint_text(p, pw::k_left_center, format_value(*crow, shown_cut), k_bright, {P.left + 10, P.top + 14},
                   full ? 16.0f : 13.0f, theme::Face::mono);
  // Taken in single precision like the tap it may come from: a live resonance settled at 0.89
  // reads 0.8899999 and already self-oscillates.
  const bool hot_res = static_cast<float>(shown_res) >= 0.89f;
  std::string line2 = fmt::format("res {:.0f}%  ·  {} dB", shown_res * 100, k_slope_db[slope]);
  if (hot_res) line2 += "  ·  self-oscillating";
  pw::paint_text(p, pw::k_left_center, line2, hot_res ? k_amber : k_caption,
                 {P.left + 10, P.top + 14 + (full ? 18.0f : 15.0f)}, 10, theme::Face::mono);
  // The threshold is 0.02 in single precision (0.0199999995), so a stored 0.02 already shows.
  const double drive = value_of(f, "drive");
  if (drive > static_cast<double>(0.02f))
    pw::caps(p, pw::k_right_center, fmt::format("DRIVE {:.0f}", drive * 100.0),
             mix_to(k_caption, k_accent, static_cast<float>(drive)), {P.right - 10, P.top + 14});
  ::app::widgets::hairline_outline(p, P, rgba(k_outline), 6);
}

// The knobs, slope and key tracking under the picture: the full set, or four knobs and the
// slope in the compact body.
void filter_controls(Frame& f, Rect P, bool full, const dsp::ParamSpec* crow, double shown, int slope) {
  ImDrawList* p = f.p;
  const float pw_ = P.width();
  static constexpr std::string_view k_slope_opts[] = {"6", "12", "18", "24"};
  if (full) {
    const float y = P.bottom + 40, c = 0.68f * pw_ / 5;
    const float marker = crow != nullptr ? static_cast<float>(unit_norm(*crow, shown)) : 0;
    // Five columns of a narrow picture leave less room than the longer captions take: they are
    // set smaller, and where even that is too wide they take the compact row's words.
    const float room = c - 4;
    const bool roomy = pw::caps_fit_within("RESONANCE", room);
    knob(f, "cutoff", "CUTOFF", {P.left + 0.5f * c, y}, 54, marker, f.played, k_accent, room);
    knob(f, "resonance", roomy ? "RESONANCE" : "RES", {P.left + 1.5f * c, y}, 54, 0, false, k_accent, room);
    knob(f, "env_amount", roomy ? "ENV AMT" : "ENV", {P.left + 2.5f * c, y + 6}, 40, 0, false, k_osc[0],
         room);
    knob(f, "drive", "DRIVE", {P.left + 3.5f * c, y + 6}, 40, 0, false, k_osc[0], room);
    knob(f, "filter_velocity", "VEL", {P.left + 4.5f * c, y + 6}, 40, 0, false, k_osc[0], room);
    const float a = P.left + 0.68f * pw_ + 8;
    static constexpr std::string_view k_keys[] = {"0", "\u2153", "\u2154", "1"};
    pw::caps_as_given(p, pw::k_left_center, "SLOPE dB/OCT", k_dim, {a, y - 30});
    param_segments(f, {a, y - 22, P.right, y - 2}, "slope", k_slope_opts, k_accent);
    pw::caps(p, pw::k_left_center, "KEY TRACK", k_dim, {a, y + 8});
    param_segments(f, {a, y + 16, P.right, y + 36}, "keytrack", k_keys, k_accent);
    lamp_toggle(f, {a, y + 42, P.right, y + 62}, "bass_comp", "KEEP BASS", k_amber);
  } else {
    const float y = P.bottom + 30, c = pw_ / 5;
    knob(f, "cutoff", "CUTOFF", {P.left + 0.5f * c, y}, 38, 0, false, k_accent);
    knob(f, "resonance", "RES", {P.left + 1.5f * c, y}, 38, 0, false, k_accent);
    knob(f, "env_amount", "ENV", {P.left + 2.5f * c, y}, 38, 0, false, k_accent);
    knob(f, "drive", "DRIVE", {P.left + 3.5f * c, y}, 38, 0, false, k_accent);
    const Rect s{P.left + 4 * c + 4, y - 11, P.left + 5 * c, y + 11};
    if (s.width() >= 110) {
      param_segments(f, s, "slope", k_slope_opts, k_accent);
    } else {
      const Hit h2 =
          lamp_toggle("rt_slope", f.ctx.device.id, "", s, fmt::format("{} dB", k_slope_db[slope]), true,
                      k_accent, "Filter slope: click for the next (6, 12, 18, 24 dB per octave)");
      if (h2.clicked) set_number(f, "slope", static_cast<double>((slope + 1) % 4));
    }
  }
}

}  // namespace

void ladder_filter(Frame& f, Rect r, bool full) {
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "LADDER FILTER", k_accent);
  const Rect P{in.left, in.top, in.right, in.bottom - (full ? 112.0f : 70.0f)};
  if (P.height() < 20 || P.width() < 40) return;
  const float pw_ = P.width(), ph = P.height();
  p->AddRectFilled(v2(P.left, P.top), v2(P.right, P.bottom), rgba(k_well), 6);
  const double cutoff_param = value_of(f, "cutoff"), res_param = value_of(f, "resonance");
  const auto [shown, res] = filter_shown(f, cutoff_param, res_param);
  const int slope = static_cast<int>(std::min(std::max(std::round(value_of(f, "slope")), 0.0), 3.0));
  const bool bass = on_of(f, "bass_comp");
  const FilterScale S{P};
  filter_grid(p, S, full);
  filter_response(f, S, shown, res, slope, bass, cutoff_param);
  // The picture's drag: across for cutoff, up and down for resonance.
  const panels::Control g = panels::sense_control("rt_graph", f.ctx.device.id, "", P);
  const dsp::ParamSpec* crow = vz_row(f, "cutoff");
  const dsp::ParamSpec* rrow = vz_row(f, "resonance");
  double cut = cutoff_param, reso = res_param;
  if (crow != nullptr && rrow != nullptr) {
    const auto [c2, r2] = pair_drag(
        f, g, "cutoff",
        [crow, pw_](double start, Vec2 press, Vec2 now, bool shift) {
          const double n = unit_norm(*crow, start) + (now.x - press.x) / (shift ? 4 * pw_ : pw_);
          return round_by_unit(*crow, unit_denorm(*crow, std::clamp(n, 0.0, 1.0)));
        },
        "resonance",
        [rrow, ph](double start, Vec2 press, Vec2 now, bool shift) {
          return round_by_unit(*rrow,
                               std::clamp(start - (now.y - press.y) / (shift ? 4 * ph : ph), 0.0, 1.0));
        });
    cut = std::isfinite(c2) ? std::clamp(c2, crow->min, crow->max) : crow->default_value;
    reso = std::isfinite(r2) ? std::clamp(r2, 0.0, 1.0) : rrow->default_value;
  }
  if (g.hovered && !g.held)
    ::app::widgets::tooltip("Drag across for cutoff, up and down for resonance · Shift for fine");
  const bool hot = g.hovered || g.held;
  const bool dragging = g.held;
  const ImVec2 h(S.x_of(cut), S.y_of(ladder_db(cut, shown_ladder(cut, reso, slope, bass))));
  p->AddCircleFilled(h, hot ? 11.0f : 9.0f, rgba(k_accent, 64), 20);
  p->AddCircleFilled(h, 5.5f, rgba(hot ? k_white : k_amber), 16);
  p->AddCircle(h, 5.5f, rgba(k_shadow), 16, 1.2f);
  filter_readouts(f, P, full, crow, dragging ? cut : shown, dragging ? reso : res, slope);
  filter_controls(f, P, full, crow, shown, slope);
}

}  // namespace app::inspector::videz

namespace app::inspector::panels {

void videz_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state) {
  using namespace ::app::inspector::videz;
  // The view state is taken for the frame and put back at its end.
  VidezView& home = view_state(ctx);
  VidezView v = std::move(home);
  home = VidezView{};
  dsp::tap::FxTap* tap = ctx.tap != nullptr ? ctx.tap->get() : nullptr;
  // The preview plays while the device is not sounding in the engine; its tap then stands in
  // for the device's for the whole frame.
  if (v.preview) {
    const Live own = read_live(tap);
    if (!own.present || own.presses < 0.5f || own.cpu == 0) {
      if (dsp::tap::FxTap* shown = run_preview(*v.preview, ctx.device, ImGui::GetTime())) tap = shown;
    }
  }
  Frame f{ctx, v, ImGui::GetWindowDrawList(), read_live(tap), false};
  f.played = f.live.present && f.live.presses > 0.5f;
  ImDrawList* p = f.p;
  const float x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
  p->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), rgba(k_background));
  // The meter: the peak the device raised since the last frame (taken, so each is seen once)
  // against the last level, falling 12 % a frame.
  const float peak = tap != nullptr ? tap->take_bin(1) : 0.0f;  // slot 1: the output peak
  state.held_level = std::max(peak, state.held_level * 0.88f);
  if (state.held_level < 1e-9f) state.held_level = 0;
  const float W = x1 - x0 - 20, R = x1 - 10, cy = y0 + 27;
  vz_mark(p, {x0 + 10, y0 + 11, x0 + 42, y0 + 43});
  const Rect title = ::panels::widgets::paint_text(p, ::panels::widgets::k_left_center, "E M B E R", k_bright,
                                                   {x0 + 52, cy}, 13, 600);
  // The current preset and its place in the factory list.
  const std::string current = current_preset(ctx.device.state);
  const auto& list = dsp::videz::presets::all();
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == current) found = i;
  Frame& fr = f;
  const float sx = title.right + 18;
  for (int i = 0; i < 2; ++i) {
    const Rect b{sx + 26.0f * static_cast<float>(i), y0 + 14, sx + 26.0f * static_cast<float>(i) + 24,
                 y0 + 40};
    const Control c = sense_control("rt_step", ctx.device.id, std::to_string(i), b);
    p->AddRectFilled(ImVec2(b.left, b.top), ImVec2(b.right, b.bottom), rgba(c.hovered ? k_hover : k_box), 4);
    ::panels::widgets::paint_text(p, ::panels::widgets::k_center, i == 0 ? "\u2039" : "\u203a",
                                  c.hovered ? k_bright : k_caption, {(b.left + b.right) / 2, cy}, 15);
    if (c.hovered && !c.held) ::app::widgets::tooltip(i == 0 ? "Previous preset" : "Next preset");
    if (c.clicked && !list.empty()) {
      const std::size_t pick = step_index(found, list.size(), i == 1);
      send_action(fr, "rt_step", "videz_patch",
                  nlohmann::json{{"track", ctx.track}, {"preset", list[pick].name}, {"from", "panel"}});
    }
  }
  const Rect pb{sx + 54, y0 + 14, sx + 54 + std::min(0.26f * W, 250.0f), y0 + 40};
  {
    const Control c = sense_control("rt_preset", ctx.device.id, "", pb);
    p->AddRectFilled(ImVec2(pb.left, pb.top), ImVec2(pb.right, pb.bottom),
                     rgba(v.browser_open ? k_open
                          : c.hovered    ? k_hover
                                         : k_well),
                     5);
    ::app::widgets::hairline_outline(p, pb, rgba(v.browser_open ? k_accent : k_outline), 5);
    ::panels::widgets::text_clipped(p, {pb.left + 10, pb.top, pb.right - 22, pb.bottom}, current, k_bright,
                                    13);
    p->AddTriangleFilled(ImVec2(pb.right - 16, cy - 2), ImVec2(pb.right - 8, cy - 2),
                         ImVec2(pb.right - 12, cy + 3), rgba(k_caption));
    if (c.hovered && !c.held) ::app::widgets::tooltip("Browse presets: categories, tags, search, favourites");
    if (c.clicked) v.browser_open = !v.browser_open;
  }
  action_error(f, "rt_step", {pb.left, y0 + 47}, std::max(pb.width(), 260.0f));
  // The CPU figure and the meter, from the right.
  const float wl = R - 70;
  p->AddRectFilled(ImVec2(wl, cy - 4), ImVec2(R, cy + 4), rgba(k_well), 3);
  const float n = meter_fill(state.held_level);
  if (n > 0) {
    const Color mc = state.held_level > 0.7f ? k_osc[2]
                                             : rgb(static_cast<std::uint8_t>(std::lround(255 - 9 * n)),
                                                   static_cast<std::uint8_t>(std::lround(92 + 97 * n)),
                                                   static_cast<std::uint8_t>(std::lround(53 + 37 * n)));
    p->AddRectFilled(ImVec2(wl, cy - 4), ImVec2(wl + 70 * n, cy + 4), rgba(mc), 3);
  }
  const Rect cpu = ::panels::widgets::paint_text(p, ::panels::widgets::k_right_center,
                                                 fmt::format("{:.1f}%", f.live.cpu * 100), k_caption,
                                                 {R - 82, cy}, 10, ::panels::theme::Face::mono);
  const Rect cap =
      ::panels::widgets::caps(p, ::panels::widgets::k_right_center, "CPU", k_dim, {cpu.left - 5, cy});
  if (W >= 760) {
    static constexpr std::string_view k_voicing[] = {"Mono", "Duo"};
    const Rect seg{cap.left - 134, y0 + 16, cap.left - 14, y0 + 38};
    param_segments(f, seg, "voicing", k_voicing, k_accent);
    for (int k = 1; k <= 2; ++k) {
      const ImVec2 c(seg.left - (k == 1 ? 22.0f : 12.0f), cy);
      if (f.live.voices > static_cast<float>(k - 1)) {
        p->AddCircleFilled(c, 6, rgba(k_accent, 63), 16);
        p->AddCircleFilled(c, 3, rgba(k_osc[0]), 12);
      } else {
        p->AddCircleFilled(c, 3, rgba(k_unlit), 12);
      }
    }
    if (found) {
      const Rect cat = ::panels::widgets::caps_as_given(p, ::panels::widgets::k_left_center,
                                                        list[*found].category, k_accent, {pb.right + 12, cy});
      if (W > 1100 && R - 430 > cat.right + 10)
        ::panels::widgets::text_clipped(p, {cat.right + 10, cy - 8, std::min(R - 430, seg.left - 30), cy + 8},
                                        list[*found].about, k_caption, 11);
    }
  }
  // The body.
  const Rect C{x0 + 10, y0 + 52, R, y1 - 10};
  const float H = C.height();
  if (v.browser_open) {
    preset_browser(f, C, current);
  } else {
    switch (body_kind(W, H)) {
      case 0:
        sections(f, C);
        break;
      case 1: {
        const float ow = std::clamp(0.24f * W, 240.0f, 330.0f), pw2 = std::clamp(0.30f * W, 260.0f, 460.0f);
        oscillators(f, {C.left, C.top, C.left + ow, C.bottom});
        ladder_filter(f, {C.left + ow + 8, C.top, C.right - pw2 - 8, C.bottom}, false);
        if (on_of(f, "seq_on")) v.tab = PatternTab::sequencer;
        pattern(f, {C.right - pw2, C.top, C.right, C.bottom});
        break;
      }
      case 2: {
        const float split = C.top + 0.6f * H;
        ladder_filter(f, {C.left, C.top, C.right, split}, false);
        const float ow = std::min(0.42f * W, 260.0f);
        osc_summary(f, {C.left, split + 8, C.left + ow, C.bottom});
        pattern_summary(f, {C.left + ow + 8, split + 8, C.right, C.bottom}, R);
        break;
      }
      default: {
        const float fw = 0.56f * W;
        ladder_filter(f, {C.left, C.top, C.left + fw, C.bottom}, false);
        const float oh = (H - 8) * 0.45f;
        osc_summary(f, {C.left + fw + 8, C.top, C.right, C.top + oh});
        pattern_summary(f, {C.left + fw + 8, C.top + oh + 8, C.right, C.bottom}, R);
        break;
      }
    }
  }
  if (v.preview || ctx.snapshot.transport.playing || f.played) ctx.sink.request_repaint();
  view_state(ctx) = std::move(v);
}

}  // namespace app::inspector::panels
