/*
 * Paints the small parts of the Tonecast panel and senses the pointer on them, in ImGui's
 * immediate mode. Tabs, dropdowns and buttons first turn a salt and a rectangle into an ImGui item
 * through tc_sense, record the rectangle with note_control, and then pick colours from the hover
 * state, so sensing comes before painting. Text helpers also pass their text to note_text, and
 * several take a null draw list to measure without painting. Clicks and picks go back to the
 * caller as return values, while tone_knob sends parameter changes for its device itself.
 */
#include "app/features/inspector/panels/tonecast_draw.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <unordered_map>

#include "app/features/inspector/inspector.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/context_states.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/marks.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"
#include "panels/fonts.h"

namespace app::inspector::tonecast {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
using ::app::widgets::col;

constexpr float k_label_size = 8.8f, k_label_spacing = 1.6f;

// The id depends on the current window, so it must be computed inside the window that draws the
// control. The end pointer is passed because a string_view need not end in a zero byte.
ImGuiID tc_id(std::string_view salt) {
  return ImGui::GetCurrentWindow()->GetID(salt.data(), salt.data() + salt.size());
}

// The cast reads Vec2 as ImVec2, so both must stay two floats in the same order. Flags of 0 leave
// the line open.
void tc_polyline(ImDrawList* p, std::span<const Vec2> pts, ImU32 c, float w) {
  if (pts.size() < 2) return;
  p->AddPolyline(reinterpret_cast<const ImVec2*>(pts.data()), static_cast<int>(pts.size()), c, 0, w);
}

// Where the panel's controls stood when last drawn, kept by the window's toolkit context.
struct DrawnControls {
  std::unordered_map<std::string, Rect> rects;
};
std::unordered_map<std::string, Rect>& tc_controls() {
  return ::app::views::context_states().of<DrawnControls>().rects;
}

}  // namespace

Sensed tc_sense(std::string_view salt, Rect r, bool clickable) {
  Sensed s;
  if (r.width() <= 0 || r.height() <= 0) return s;
  const ImGuiID id = tc_id(salt);
  const ImRect bb(r.left, r.top, r.right, r.bottom);
  // ItemAdd returns false for a clipped item, which then counts as neither hovered nor clicked; an
  // empty rectangle does not get this far and submits no item.
  if (!ImGui::ItemAdd(bb, id)) return s;
  if (clickable)
    s.clicked = ImGui::ButtonBehavior(bb, id, &s.hovered, &s.held, ImGuiButtonFlags_PressedOnClickRelease);
  else
    s.hovered = ImGui::ItemHoverable(bb, id);
  return s;
}

// An entry outlives the frame that made it: a control no longer drawn keeps its last rectangle
// until the map is cleared, so a result does not prove that it is visible now.
std::optional<Rect> drawn_control(std::string_view salt) {
  const auto it = tc_controls().find(std::string(salt));
  if (it == tc_controls().end()) return std::nullopt;
  return it->second;
}

void note_control(std::string_view salt, Rect r) {
  auto& controls = tc_controls();
  // Bounds the map when salts keep changing. The test comes before the insert, so the map can
  // reach 513 entries; the next note empties it, and controls drawn afterwards put themselves
  // back.
  if (controls.size() > 512) controls.clear();
  controls.insert_or_assign(std::string(salt), r);
}

Color candidate_colour(std::size_t index) noexcept {
  constexpr Color k_colours[] = {theme::rgb(0x9c, 0xe6, 0xee), theme::rgb(0xb4, 0xb0, 0xee),
                                 theme::rgb(0x9a, 0xd8, 0xbe), theme::rgb(0xd4, 0xd8, 0xde)};
  return k_colours[index % 4];
}

Rect tc_text(ImDrawList* p, Align align, std::string_view text, Color colour, Vec2 at, float size,
             theme::Face face) {
  // A null draw list means the caller is measuring, so that text is not noted as shown.
  if (p != nullptr && !text.empty()) note_text(text);
  return pw::paint_text(p, align, text, colour, at, size, face);
}

float tc_wrapped(ImDrawList* p, std::string_view text, Color colour, Vec2 at, float width, float size) {
  if (p != nullptr && !text.empty()) note_text(text);
  return pw::paint_wrapped_text(p, text, colour, at, width, size);
}

void tc_clipped(ImDrawList* p, Rect r, std::string_view text, Color colour, float size) {
  if (!text.empty()) note_text(text);
  pw::text_clipped(p, r, text, colour, size);
}

void tc_weighted(ImDrawList* p, Rect r, std::string_view text, Color colour, float size, int weight) {
  if (text.empty()) return;
  note_text(text);
  // Leaving before the clip push keeps it paired with the pop below. The pushed clip is
  // intersected with the current one.
  if (p == nullptr) return;
  p->PushClipRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), true);
  ::panels::tonecast::rigview::weighted_text(p, pw::k_left_center, text, colour,
                                             {r.left, (r.top + r.bottom) / 2}, size, weight);
  p->PopClipRect();
}

float tab_cell_width(float width, std::size_t labels) noexcept {
  return width / static_cast<float>(std::max<std::size_t>(labels, 1));
}

std::optional<std::size_t> tab_strip(std::string_view salt, Rect r, std::span<const std::string> labels,
                                     std::size_t chosen, bool enabled) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float hy = ::app::widgets::hairline_at(r.bottom - 1);
  p->AddLine(ImVec2(r.left, hy), ImVec2(r.right, hy), col(k_tc_hair));
  // An empty strip still has one cell that is sensed and noted, hence the checks of i against
  // labels.size() before a label is read or picked.
  const std::size_t n = std::max<std::size_t>(labels.size(), 1);
  const float cw = tab_cell_width(r.width(), labels.size());
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < n; ++i) {
    const Rect cell{r.left + cw * static_cast<float>(i), r.top, r.left + cw * static_cast<float>(i + 1),
                    r.bottom};
    const std::string key = std::string(salt) + "#" + std::to_string(i);
    const Sensed s = tc_sense(key, cell, enabled);
    note_control(key, cell);
    if (i < labels.size()) {
      const Color c = !enabled ? k_tc_faint : i == chosen ? k_tc_bright : s.hovered ? k_tc_mid : k_tc_dim;
      tc_text(p, pw::k_center, labels[i], c, {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2},
              11);
    }
    if (enabled && i == chosen)
      p->AddLine(ImVec2(cell.left + 6, hy), ImVec2(cell.right - 6, hy), col(k_tc_accent));
    if (enabled && s.clicked && i != chosen && i < labels.size()) picked = i;
  }
  return picked;
}

std::optional<std::size_t> dropdown(std::string_view salt, Rect r, std::span<const std::string> labels,
                                    std::size_t chosen) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Sensed s = tc_sense(salt, r, true);
  note_control(salt, r);
  const float cy = (r.top + r.bottom) / 2;
  const std::string_view shown = chosen < labels.size() ? std::string_view(labels[chosen]) : "\u2014";
  tc_clipped(p, {r.left, r.top, r.right - 16, r.bottom}, shown, s.hovered ? k_tc_bright : k_tc_idle, 11.5f);
  p->AddTriangleFilled(ImVec2(r.right - 8.5f, cy - 1.5f), ImVec2(r.right - 1.5f, cy - 1.5f),
                       ImVec2(r.right - 5, cy + 2), col(s.hovered ? k_tc_bright : k_tc_dim));
  const float line = ::app::widgets::hairline_at(r.bottom);  // the pixel row just under the rectangle
  p->AddLine(ImVec2(r.left, line), ImVec2(r.right, line), col(s.hovered ? k_tc_hover : k_tc_hair));
  const std::string popup = std::string(salt) + "#menu";
  // Opened once, on the click. The same string must name the popup here and in BeginPopup, in the
  // same window, or the list would not appear.
  if (s.clicked) ImGui::OpenPopup(popup.c_str());
  std::optional<std::size_t> picked;
  // Position and size limits apply to the next window begun, so they come right before BeginPopup,
  // which drops them when the popup is closed.
  ImGui::SetNextWindowPos(ImVec2(r.left, r.bottom + 2));
  ImGui::SetNextWindowSizeConstraints(ImVec2(r.width(), 0), ImVec2(std::max(r.width(), 420.0f), 320));
  if (ImGui::BeginPopup(popup.c_str())) {
    pw::dropdown_options(labels, chosen, picked);
    ImGui::EndPopup();
  }
  return picked;
}

Rect section_label(ImDrawList* p, Align align, std::string_view text, Color colour, Vec2 at) {
  ImFont* f = theme::font(theme::Face::bold);
  // Byte length of the UTF-8 character at i, read from its lead byte: a middle dot starts with
  // 0xc2 and gives 2. A stray continuation byte counts as 1 so the loops keep advancing, and the
  // min keeps a cut-off sequence inside the text.
  const auto length_at = [&text](std::size_t i) -> std::size_t {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    return std::min(n, text.size() - i);
  };
  const auto width_of = [&](std::size_t i) {
    return f->CalcTextSizeA(k_label_size, 1e9f, 0, text.data() + i, text.data() + i + length_at(i)).x;
  };
  // Spacing goes between letters and not after the last: four letters add three gaps, 4.8 points.
  float w = 0;
  for (std::size_t i = 0; i < text.size(); i += length_at(i))
    w += width_of(i) + (i + length_at(i) < text.size() ? k_label_spacing : 0);
  float x = at.x, y = at.y;
  // The low byte of the alignment is horizontal (1 centre, 2 right), the bits above it vertical (1
  // centre, 2 bottom). Other values leave the point as the left or top edge.
  if ((align & 0xff) == 1) x -= w / 2;
  if ((align & 0xff) == 2) x -= w;
  if ((align >> 8) == 1) y -= k_label_size / 2;
  if ((align >> 8) == 2) y -= k_label_size;
  const Rect out{x, y, x + w, y + k_label_size};
  if (p == nullptr || text.empty()) return out;
  note_text(text);
  for (std::size_t i = 0; i < text.size(); i += length_at(i)) {
    p->AddText(f, k_label_size, ImVec2(x, y), col(colour), text.data() + i, text.data() + i + length_at(i));
    x += width_of(i) + k_label_spacing;
  }
  return out;
}

float progress_end(Rect r, float fraction) noexcept {
  return r.left + std::clamp(fraction, 0.0f, 1.0f) * (r.right - r.left);
}

void progress_line(ImDrawList* p, Rect r, Color colour, float fraction) {
  const float yc = ::app::widgets::hairline_at((r.top + r.bottom) / 2);
  p->AddLine(ImVec2(r.left, yc), ImVec2(r.right, yc), col(k_tc_hover));
  const float xe = progress_end(r, fraction);
  if (xe <= r.left + 0.5f) return;
  p->AddLine(ImVec2(r.left, yc), ImVec2(xe, yc), col(colour), 1.5f);
  // The discs take their centre as given: on the line's pixel row, half a pixel below `yc`.
  const float dy = ::app::widgets::pixel_centre((r.top + r.bottom) / 2);
  p->AddCircleFilled(ImVec2(xe, dy), 4.5f, col(colour, 30));
  p->AddCircleFilled(ImVec2(xe, dy), 1.8f, col(colour));
}

int halo_alpha(int layer) noexcept {
  const float k = static_cast<float>(std::max(layer, 1));
  // Layers 1 to 5 give 33, 8, 3, 2 and 1, and from layer 6 on the result truncates to 0. The floor
  // of 1 above avoids dividing by zero.
  return static_cast<int>(255.0f * 0.13f / (k * k));
}

void line_halo(ImDrawList* p, std::span<const Vec2> points, Color colour, int n, float step) {
  std::vector<Vec2> raised(points.begin(), points.end());
  // Goes from the highest layer down, so the nearer, stronger ones land on top. Raising subtracts
  // from y because y grows downwards.
  for (int k = n; k >= 1; --k) {
    const int a = halo_alpha(k);
    if (a <= 0) continue;
    for (std::size_t i = 0; i < points.size(); ++i)
      raised[i] = {points[i].x, points[i].y - static_cast<float>(k) * step};
    tc_polyline(p, raised, col(colour, a), 1);
  }
}

void glow_line(ImDrawList* p, std::span<const Vec2> points, Color colour, float w) {
  if (points.size() < 2) return;
  // The two wide passes fade with the colour's own alpha: at alpha 128 they get 5 and 12 instead
  // of 11 and 25. They go first so that the sharp line lies on top.
  const float scale = static_cast<float>(colour.a) / 255.0f;
  tc_polyline(p, points, col(colour, static_cast<int>(11 * scale)), 5 * w);
  tc_polyline(p, points, col(colour, static_cast<int>(25 * scale)), 2.4f * w);
  tc_polyline(p, points, theme::packed(colour), w);
}

void phantom_mark(ImDrawList* p, Vec2 c, float s) {
  if (::app::widgets::paint_mark_picture(p, ::app::widgets::Mark::phantom,
                                         {c.x - s / 2, c.y - s / 2, c.x + s / 2, c.y + s / 2}))
    return;
  // Without the picture: a ring and a wave through it, raised once for its glow.
  const float r = s / 2 - 0.5f;
  p->AddCircle(ImVec2(c.x, c.y), r, col(k_tc_accent, 81), 48, 1);
  // 29 points give 28 steps with g from 0 to 1. The sine makes one and a half periods, ramps up
  // over the first sixth and fades to nothing at g = 1, so both ends rest 1.5 below the centre.
  std::vector<Vec2> wave(29);
  for (int i = 0; i <= 28; ++i) {
    const float g = static_cast<float>(i) / 28;
    wave[static_cast<std::size_t>(i)] = {c.x - 0.62f * r + 1.24f * r * g,
                                         c.y + 1.5f +
                                             0.48f * r * std::pow(1 - g, 0.7f) * std::min(6 * g, 1.0f) *
                                                 std::sin(-3 * std::numbers::pi_v<float> * g)};
  }
  std::vector<Vec2> up = wave;
  for (Vec2& v : up) v.y -= 3;
  tc_polyline(p, up, col(k_tc_accent, 71), 1);
  tc_polyline(p, wave, col(k_tc_accent), 1.3f);
}

ButtonResponse panel_button(std::string_view salt, Rect r, std::string_view label, bool primary, bool enabled,
                            std::string_view hover) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Sensed s = tc_sense(salt, r, enabled);
  note_control(salt, r);
  const bool hot = enabled && (s.hovered || s.held);
  const ImVec2 a(r.left, r.top), b(r.right, r.bottom);
  Color text = k_tc_faint;
  if (!enabled) {
    ::app::widgets::hairline_outline(p, r, col(k_tc_hair), 2);
  } else if (primary) {
    p->AddRectFilled(a, b, col(k_tc_accent, hot ? 25 : 10), 2);
    ::app::widgets::hairline_outline(p, r, col(k_tc_accent, hot ? 216 : 140), 2);
    text = k_tc_accent;
  } else {
    if (hot) p->AddRectFilled(a, b, col(k_tc_bright, 7), 2);
    ::app::widgets::hairline_outline(p, r, col(hot ? k_tc_hover : k_tc_hair), 2);
    text = hot ? k_tc_bright : k_tc_mid;
  }
  tc_text(p, pw::k_center, label, text, {(r.left + r.right) / 2, (r.top + r.bottom) / 2},
          primary ? 11.5f : 10.5f);
  hover_text(s.hovered, hover);
  return {enabled && s.clicked, s.hovered};
}

float wrapped_height(std::string_view text, float width) {
  // Painting with no draw list just measures, and the text is not noted here. The floor of 10
  // keeps a collapsed layout from passing a zero or negative wrap width.
  return pw::paint_wrapped_text(nullptr, text, k_tc_dim, {0, 0}, std::max(width, 10.0f), 10.5f);
}

void hover_text(bool hovered, std::string_view text) {
  if (!hovered || text.empty()) return;
  ::app::widgets::begin_tooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

void draw_tone_knob(ImDrawList* p, bool active, bool bypassed, float cx, float cy, float size, float v,
                    float z) {
  const float r = size / 2 - 2;
  // Maps 0..1 onto a 270 degree sweep, clockwise on screen because y grows downwards: 0 points to
  // the lower left, 0.5 straight up, 1 to the lower right.
  const auto angle = [](float pos) {
    return 3 * std::numbers::pi_v<float> / 4 +
           std::clamp(pos, 0.0f, 1.0f) * 3 * std::numbers::pi_v<float> / 2;
  };
  const auto arc = [&](float a0, float a1, int segments) {
    std::vector<Vec2> pts(static_cast<std::size_t>(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
      const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(segments);
      pts[static_cast<std::size_t>(i)] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    return pts;
  };
  tc_polyline(p, arc(angle(0), angle(1), 59), col(active ? k_tc_hover : theme::rgb(0x22, 0x26, 0x2d)), 1);
  const Color ac = bypassed ? k_tc_dim : k_tc_accent;
  // Sorting the ends lets the arc grow either way from z: with z at 0.5 and v at 0.3 it covers 0.3
  // to 0.5.
  const float a0 = angle(std::min(v, z)), a1 = angle(std::max(v, z));
  // Below 0.015 radians, about 0.3 % of the sweep, no arc is drawn, so a knob resting at its
  // origin shows none.
  if (a1 - a0 > 0.015f) {
    const int n = std::max(static_cast<int>(std::ceil((a1 - a0) / 0.08f)), 2);
    const std::vector<Vec2> pts = arc(a0, a1, n);
    tc_polyline(p, pts, col(ac, 17), 4);
    tc_polyline(p, pts, col(ac), 1.5f);
  }
  const float av = angle(v);
  const ImVec2 dot(cx + r * std::cos(av), cy + r * std::sin(av));
  if (active)
    p->AddCircleFilled(dot, 3.2f, IM_COL32_WHITE);
  else
    p->AddCircleFilled(dot, 2.4f, col(ac));
  p->AddLine(ImVec2(cx + 0.18f * r * std::cos(av), cy + 0.18f * r * std::sin(av)),
             ImVec2(cx + 0.62f * r * std::cos(av), cy + 0.62f * r * std::sin(av)),
             col(active ? k_tc_bright : k_tc_dim));
}

// Runs one knob for the frame: it senses the pointer, turns the response into a value, then paints
// face, value and label. A key without a row for this device type draws nothing.
void tone_knob(const panels::PanelCtx& ctx, std::string_view key, std::string_view label, float cx, float cy,
               float size) {
  const dsp::ParamSpec* row = units::find_row(ctx.device.type, key);
  if (row == nullptr) return;
  const panels::Control c = panels::sense_control(
      "ph_knob", ctx.device.id, key, {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2});
  const double stored = panels::stored_value(ctx.device, key);
  // A stored value out of the row's range (an older or hand-edited file) shows clamped; nothing
  // is written back until the knob is turned.
  const double raw = panels::knob_response(ctx, c, key, panels::knob_mapping(*row));
  // A value that is not finite falls back to the default, since clamping does not repair NaN.
  const double value = std::isfinite(raw) ? std::clamp(raw, row->min, row->max) : row->default_value;
  // The reset is sent only when the stored value differs, so double-clicking a knob already at its
  // default sends none.
  if (c.double_clicked && std::fabs(stored - row->default_value) > 1e-9)
    panels::set_param(ctx, nlohmann::json{{std::string(key), row->default_value}});
  const bool active = c.hovered || c.held;
  // A range that crosses zero starts its arc at zero, so negative and positive values grow to
  // opposite sides; other ranges start at the low end.
  const float z = row->min < 0 && row->max > 0 ? static_cast<float>(panels::param::norm_of(*row, 0.0)) : 0.0f;
  ImDrawList* p = ImGui::GetWindowDrawList();
  draw_tone_knob(p, active, ctx.device.bypass, cx, cy, size,
                 static_cast<float>(panels::param::norm_of(*row, value)), z);
  const Color vc = active                                         ? theme::rgb(255, 255, 255)
                   : std::fabs(value - row->default_value) > 1e-6 ? k_tc_bright
                                                                  : k_tc_mid;
  tc_text(p, pw::k_center, units::knob_text(row->unit, value), vc, {cx, cy + size / 2 + 9}, 9.5f,
          theme::Face::mono);
  section_label(p, pw::k_center, label, active ? k_tc_mid : k_tc_dim, {cx, cy + size / 2 + 23});
  hover_text(c.hovered && !c.held,
             std::string(row->help) + "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset");
}

}  // namespace app::inspector::tonecast
