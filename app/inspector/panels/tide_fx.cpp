// The FX page of the Tide panel: the seventeen rack units as cards in chain order (dragged to
// reorder), each switched by its lamp, and the focused unit's controls below.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/inspector/panels/panel_kit.h"
#include "app/inspector/panels/tide_frame.h"
#include "app/views/view_context.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
using Json = nlohmann::json;

// The chain with `unit` moved to where `target` stands.
std::vector<std::string> moved_order(const std::array<std::uint8_t, dsp::tide::kRackUnits>& order,
                                     std::size_t unit, std::size_t target) {
  std::vector<std::uint8_t> units(order.begin(), order.end());
  const auto from = std::find(units.begin(), units.end(), unit);
  const auto to = std::find(units.begin(), units.end(), target);
  if (from == units.end() || to == units.end() || from == to) return {};
  const std::size_t ti = static_cast<std::size_t>(to - units.begin());
  units.erase(from);
  units.insert(units.begin() + static_cast<std::ptrdiff_t>(std::min(ti, units.size())),
               static_cast<std::uint8_t>(unit));
  std::vector<std::string> keys;
  for (std::uint8_t u : units) keys.emplace_back(dsp::tide::RACK_UNITS[u]);
  return keys;
}

void TidePanel::output_voice(Frame& f, Rect r) {
  TideCtx t = f.t();
  const Rect in = section_box(f.p, r, "", "OUTPUT AND VOICE", pal::hot);
  float rh = (in.bottom - in.top - 40) / 3;
  rh = std::isfinite(rh) ? std::clamp(rh, 80.0f, 110.0f) : 80.0f;
  const float a = in.top + 2, e = in.bottom - 30;
  const float cw = std::min(in.width() / 3, 86.0f), x0 = in.center().x - 1.5f * cw;
  static const char* const k_rows[3][3] = {{"level_db", "velocity_amp", "mono_below"},
                                           {"glide_ms", "pitch", "fine"},
                                           {"bend_range", "mpe_bend_range", "chaos_rate"}};
  static const char* const k_labels[3][3] = {
      {"LEVEL", "VELOCITY", "MONO BELOW"}, {"GLIDE", "PITCH", "FINE"}, {"BEND", "NOTE BEND", "CHAOS RATE"}};
  for (int row = 0; row < 3 && a + (row + 1) * rh <= e; ++row)
    for (int c = 0; c < 3; ++c)
      mod_knob(t, x0 + (c + 0.5f) * cw, a + row * rh + 25, 40, row_of(k_rows[row][c]), k_labels[row][c],
               pal::hot);
  const float y = in.bottom - 24;
  caps_text(f.p, pw::k_left_center, "VOICES", pal::caption, in.left, y + 11, 8.8f, 1.6f);
  num_field(t, {in.left + 54, y, in.left + 98, y + 22}, dsp::tide::row::voices);
  const float j = (in.width() - 108 - 6) / 2;
  latch(t, {in.left + 108, y, in.left + 108 + j, y + 22}, dsp::tide::row::glide_legato, "LEGATO GLIDE",
        pal::hot);
  latch(t, {in.left + 114 + j, y, in.left + 114 + 2 * j, y + 22}, dsp::tide::row::soft_clip, "SOFT CLIP",
        pal::hot);
}

void TidePanel::fx_view(Frame& f, Rect R) {
  TideView& st = f.st;
  TideCtx t = f.t();
  ImDrawList* p = f.p;
  const auto order = dsp::tide::rack_order(f.ctx.device.params);
  const std::size_t cols = R.width() > 1100 ? 9 : R.width() > 700 ? 6 : 4;
  const float gap = 8, cw = (R.width() - gap * static_cast<float>(cols - 1)) / static_cast<float>(cols),
              ch = 54;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  bool released = false;
  for (int b = 0; b < 3; ++b) released = released || ImGui::IsMouseReleased(b);
  std::optional<std::size_t> drop_on;
  float bottom = R.top;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t u = order[i];
    const float x = R.left + static_cast<float>(i % cols) * (cw + gap),
                y = R.top + static_cast<float>(i / cols) * (ch + gap);
    const Rect card{x, y, x + cw, y + ch};
    bottom = std::max(bottom, card.bottom);
    const bool on = dsp::tide::unit_on(f.ctx.device.params, u);
    const bool focus = st.fx_focus == u, dragged = st.fx_drag == u;
    const bool over =
        mouse.x >= card.left && mouse.x <= card.right && mouse.y >= card.top && mouse.y <= card.bottom;
    const Color acc = on ? pal::teal : pal::caption;
    p->AddRectFilled(ImVec2(card.left, card.top), ImVec2(card.right, card.bottom),
                     tcol(focus ? alpha(pal::teal, 26) : pal::box), 6);
    p->AddRect(ImVec2(card.left, card.top), ImVec2(card.right, card.bottom),
               tcol(st.fx_drag && over && !dragged ? pal::hot
                    : focus                        ? alpha(pal::teal, 150)
                                                   : pal::line),
               6, 0, st.fx_drag && over && !dragged ? 2.0f : 1.0f);
    const std::size_t first = dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u];
    caps_text(p, pw::k_left_center, fmt::format("{:02d}", i + 1), alpha(acc, 216), card.left + 8,
              card.top + 12, 8.4f, 1.0f);
    lamp(t, {card.right - 22, card.top + 4, card.right - 4, card.top + 20}, first, pal::teal);
    pw::text_clipped(p, {card.left + 8, card.top + 22, card.right - 6, card.top + 40}, names::unit_name(u),
                     on ? pal::text : pal::dim, 11.5f);
    // A short line of the unit's first level control, as its picture at this size.
    const std::size_t mix_row = dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u + 1] - 1;
    const dsp::ParamSpec& ms = dsp::tide::params()[mix_row];
    const float amount = static_cast<float>(
        std::clamp((row_value(f.ctx, mix_row) - ms.min) / std::max(ms.max - ms.min, 1e-9), 0.0, 1.0));
    p->AddRectFilled(ImVec2(card.left + 8, card.bottom - 9), ImVec2(card.right - 8, card.bottom - 6),
                     tcol(pal::well), 1);
    p->AddRectFilled(ImVec2(card.left + 8, card.bottom - 9),
                     ImVec2(card.left + 8 + (card.width() - 16) * amount, card.bottom - 6),
                     tcol(alpha(acc, 200)), 1);
    const auto c = panels::sense_control("tide_card", f.ctx.device.id, dsp::tide::RACK_UNITS[u],
                                         {card.left, card.top + 20, card.right, card.bottom});
    if (c.clicked) st.fx_focus = u;
    if (c.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 4)) st.fx_drag = u;
    if (c.hovered && !c.held)
      ImGui::SetTooltip("%s: click to edit \u00b7 drag onto another card to move it in the chain",
                        std::string(names::unit_name(u)).c_str());
    if (st.fx_drag && over && released && *st.fx_drag != u) drop_on = u;
  }
  if (st.fx_drag && drop_on) {
    const std::vector<std::string> keys = moved_order(order, *st.fx_drag, *drop_on);
    if (!keys.empty()) send_action(f, "fx", "synth_patch", {{"track", f.ctx.track}, {"fx_order", keys}});
  }
  if (st.fx_drag) {
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    caps_text(fg, pw::k_left_center, panels::kit::upper(names::unit_name(*st.fx_drag)), pal::hot,
              mouse.x + 12, mouse.y, 9, 1.2f);
  }
  notice_line(f, "fx", {R.left, bottom + 10});
  // The focused unit's controls.
  const std::size_t u = std::min<std::size_t>(st.fx_focus, dsp::tide::kRackUnits - 1);
  const bool side = R.width() > 1100;
  if (side) output_voice(f, {R.right - 300, bottom + 22, R.right, R.bottom});
  const Rect box{R.left, bottom + 22, side ? R.right - 310 : R.right, R.bottom};
  if (box.height() < 60) return;
  const Rect in = section_box(p, box, "", panels::kit::upper(names::unit_name(u)), pal::teal);
  const std::size_t first = dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u];
  const std::size_t end = dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u + 1];
  const bool on = dsp::tide::unit_on(f.ctx.device.params, u);
  if (caps_toggle(f.ctx.device.id + "fxon", {in.right - 110, box.top + 4, in.right, box.top + 24},
                  on ? "ON" : "BYPASSED", on, pal::teal))
    set_param_row(f.ctx, first, on ? 0.0 : 1.0);
  const float ks = 44, slot = 84;
  float x = in.left, y = in.top + 8;
  for (std::size_t row = first + 2; row < end; ++row) {
    const dsp::ParamSpec& spec = dsp::tide::params()[row];
    const auto [group, label] = names::param_labels(row);
    const std::string cap = panels::kit::upper(label);
    if (x + slot > in.right) {
      x = in.left;
      y += ks + 40;
    }
    if (y + ks + 20 > in.bottom) break;
    if (spec.unit == "enum") {
      caps_text(p, pw::k_center, cap, pal::caption, x + slot / 2, y + 4, 8.0f, 1.2f);
      enum_dropdown(t, {x + 4, y + 14, x + slot - 4, y + 36}, row);
    } else if (spec.unit == "bool") {
      caps_text(p, pw::k_center, cap, pal::caption, x + slot / 2, y + 4, 8.0f, 1.2f);
      lamp(t, {x + slot / 2 - 9, y + 16, x + slot / 2 + 9, y + 34}, row, pal::teal);
    } else {
      mod_knob(t, x + slot / 2, y + ks / 2, ks, row, cap, on ? pal::teal : pal::caption);
    }
    x += slot;
  }
}

}  // namespace app::inspector::tide
