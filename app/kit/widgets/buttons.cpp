/*
 * Draws the kit's buttons, pills and toggles and reports how the mouse and keyboard act on them.
 * Most controls sense their rectangle first, derive colours from the response and then paint, so a
 * hover or press shows in the same frame. Looks are computed by functions that draw nothing; the
 * hover fade is the state kept between frames, in ImGui's window storage. The filled button is the
 * exception and leaves sensing and painting to ImGui.
 */
#include "app/kit/widgets/buttons.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/thumb_glyph.h"
#include "panels/widgets.h"

namespace app::widgets {

namespace {

namespace theme = panels::theme;
using theme::Color;

constexpr float k_fade_seconds = 0.08f;
constexpr float k_press_darken = 0.18f;
constexpr float k_radius = 3;
constexpr float k_icon_slot = 20;

// Space of `size` at the layout's cursor, sensed under an identity made of `salt` and the
// place the layout gave it (these controls have no key of their own).
Response allocate(std::string_view salt, panels::Vec2 size) {
  // The place must be read before ItemSize moves the cursor on. It becomes part of the identity,
  // as in "chip_button@40,120", so a control that the layout moves by a point counts as a new one.
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::ItemSize(ImVec2(size.x, size.y));
  const std::string id = std::string(salt) + "@" + std::to_string(static_cast<int>(p.x)) + "," +
                         std::to_string(static_cast<int>(p.y));
  return sense(id, {p.x, p.y, p.x + size.x, p.y + size.y});
}

// `percent` % of the way from `from` toward `to`, per channel, halves rounded up; opaque.
Color toward(Color from, Color to, int percent) noexcept {
  const auto ch = [percent](int a, int b) {
    // Working in hundredths keeps this in whole numbers: 30 % of the way from 0 to 255 is 7650,
    // and (7650 + 50) / 100 gives 77 for 76.5.
    const int v = a * 100 + (b - a) * percent;  // 0..25500
    return static_cast<std::uint8_t>(std::clamp((v + 50) / 100, 0, 255));
  };
  return theme::rgb(ch(from.r, to.r), ch(from.g, to.g), ch(from.b, to.b));
}

}  // namespace

PillLook choice_pill_look(bool selected, bool hovered, Color accent) noexcept {
  // Selection outranks hover, so a selected pill looks the same under the mouse.
  if (selected)
    return {toward(theme::k_chip, accent, 30), toward(theme::k_line, accent, 65),
            toward(accent, theme::rgb(0xff, 0xff, 0xff), 35)};
  return {hovered ? theme::k_chip_hover : theme::k_chip, theme::k_line,
          hovered ? theme::k_text : theme::k_text_dim};
}

// A height of 18 gives about 10.1; heights below about 16 stay at 9 and those above about 19.6 at
// 11.
float choice_pill_text_size(float height) noexcept { return std::clamp(height * 0.56f, 9.0f, 11.0f); }

void paint_choice_pill(const panels::Rect& rect, const PillLook& look, std::string_view label, float size) {
  ImDrawList* p = painter();
  p->AddRectFilled(v2(rect.left, rect.top), v2(rect.right, rect.bottom), theme::packed(look.fill), k_radius);
  hairline_outline(p, rect, theme::packed(look.outline), k_radius);
  panels::widgets::paint_text(p, panels::widgets::k_center, label, look.label, rect.center(), size);
}

Response choice_pill(panels::Rect rect, std::string_view id, std::string_view label, bool selected,
                     Color accent) {
  const Response r = sense(id, rect);
  paint_choice_pill(rect, choice_pill_look(selected, r.hovered, accent), label,
                    choice_pill_text_size(rect.height()));
  return r;
}

Response choice_pill(panels::Rect rect, std::string_view id, std::uint64_t number, std::string_view label,
                     bool selected, Color accent) {
  // The number sets apart pills that share an id: "grid" with 4 is sensed as "grid#4".
  return choice_pill(rect, std::string(id) + "#" + std::to_string(number), label, selected, accent);
}

ButtonStyle button_style(std::uint8_t number) noexcept {
  // Numbers 0 to 2 are cast straight to the enum, so its numbering matters to callers; larger ones
  // become danger, so no value outside the enum gets through.
  return number >= 3 ? ButtonStyle::danger : static_cast<ButtonStyle>(number);
}

ButtonLook button_look(ButtonStyle style, float t, bool enabled, bool held) noexcept {
  t = std::clamp(t, 0.0f, 1.0f);
  ButtonLook look;
  look.outline = style == ButtonStyle::secondary || style == ButtonStyle::danger;
  // Returns before the fade and the press are applied, so a disabled button looks the same
  // whatever `t` and `held` say. A ghost button stays without a fill.
  if (!enabled) {
    if (style != ButtonStyle::ghost) look.fill = k_fill_disabled;
    look.text = k_text_disabled;
    return look;
  }
  switch (style) {
    case ButtonStyle::primary:
      look.fill = theme::mix(theme::k_accent, k_white, 0.14f * t);
      look.text = k_on_accent;
      break;
    case ButtonStyle::secondary:
      look.fill = theme::mix(k_dark, k_hover, t);
      look.text = theme::mix(theme::k_text, k_white, t);
      break;
    case ButtonStyle::ghost:
      // At rest a ghost button has no fill at all, which also leaves the press below nothing to
      // darken.
      if (t > 0) look.fill = theme::mix(k_fill_disabled, k_hover, t);
      look.text = theme::mix(theme::k_text_dim, theme::k_text, t);
      break;
    case ButtonStyle::danger:
      look.fill = theme::mix(k_dark, k_danger_hover, t);
      look.text = theme::mix(k_danger_text, k_white, 0.25f * t);
      break;
  }
  if (held && look.fill) look.fill = theme::darken(*look.fill, k_press_darken);
  return look;
}

float animate_bool(std::string_view id, bool on, float seconds) {
  // The value lives in the current window's storage under the current ID stack, starting at 0. The
  // same id used in another window therefore fades separately.
  float* t = ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID(id.data(), id.data() + id.size()), 0.0f);
  // Each call moves the value one frame's share, so call it once a frame per id. At 60 frames a
  // second and 0.08 seconds the step is about 0.21, which completes the fade in five frames; a
  // duration of 0 or less jumps to the end.
  const float step = seconds > 0 ? ImGui::GetIO().DeltaTime / seconds : 1.0f;
  *t = std::clamp(*t + (on ? step : -step), 0.0f, 1.0f);
  return *t;
}

Color hover_colors(std::string_view id, const Response& r, ButtonStyle style, bool enabled) {
  // The prefix gives the fade a key apart from the control's own id. Disabling a hovered button
  // lets its value run back to 0 instead of holding it.
  const float t = animate_bool("hov" + std::string(id), r.hovered && enabled, k_fade_seconds);
  const ButtonLook look = button_look(style, t, enabled, enabled && r.held);
  ImDrawList* p = painter();
  const panels::Rect& b = r.rect;
  if (look.fill && look.fill->a > 0)
    p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), col(*look.fill), k_radius);
  if (look.outline) hairline_outline(p, b, col(k_outline), k_radius);
  paint_focus_ring(r);
  // The body is painted by now, so the caller must draw its label and icon after this call, in the
  // colour returned.
  return look.text;
}

float button_text_size(float height) noexcept { return height >= 34 ? 12.5f : 11.5f; }

float button_content_left(const panels::Rect& rect, float label_width, bool has_icon) noexcept {
  const float slot = has_icon ? k_icon_slot : 0;
  // Icon slot and label are centred as one block: around a centre of 100, a label of 40 with an
  // icon starts at 70, and the label itself at 90.
  return rect.center().x - (slot + label_width) * 0.5f;
}

float btn_width(std::string_view label, bool has_icon, bool large) {
  // A normal button with a label 40 wide and an icon comes to 40 + 20 + 20 = 80. The sizes match
  // button_text_size and the icon's share matches k_icon_slot, so these change together.
  return panels::widgets::text_width(label, large ? 12.5f : 11.5f) + (large ? 28.0f : 20.0f) +
         (has_icon ? 20.0f : 0.0f);
}

Response btn(std::string_view key, panels::Rect rect, std::string_view label, int icon, ButtonStyle style,
             bool enabled) {
  // The prefix lets a button and an icon button share a key without sharing an identity.
  const std::string id = "btn" + std::string(key);
  Response r = sense(id, rect);
  // Must come before hover_colors, which draws the press and the focus ring from these fields.
  if (!enabled) {
    // Hover only: no click, press, drag or keyboard focus (and so no focus ring).
    r.clicked = r.double_clicked = r.held = r.dragging = r.focused = false;
    r.drag_delta = {};
  }
  const Color text = hover_colors(id, r, style, enabled);
  const float size = button_text_size(rect.height());
  // Labels stand on the face's weight axis: 600 for the primary button, 510 for the others.
  const int weight = style == ButtonStyle::primary ? 600 : 510;
  // Without a painter this call is made for its width alone. Size and weight must equal those of
  // the drawing call below, or the label would sit off centre.
  const float label_w =
      panels::widgets::paint_text(nullptr, panels::widgets::k_left_center, label, text, {0, 0}, size, weight)
          .width();
  const bool has_icon = icon != k_no_icon;
  const float x0 = button_content_left(rect, label_w, has_icon);
  const float cy = rect.center().y;
  ImDrawList* p = painter();
  // The icon's box is 16 points square and centred 7 points into its 20-point slot, which leaves a
  // gap before the label.
  if (has_icon) paint_icon(p, icon, {x0 + 7 - 8, cy - 8, x0 + 7 + 8, cy + 8}, text);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, label, text,
                              {x0 + (has_icon ? k_icon_slot : 0), cy}, size, weight);
  return r;
}

Response icon(std::string_view key, panels::Rect rect, int kind, bool active, Color tint, bool enabled) {
  const std::string id = "icon" + std::string(key);
  Response r = sense(id, rect);
  if (!enabled) {
    // Hover only: no click, press, drag or keyboard focus (and so no focus ring).
    r.clicked = r.double_clicked = r.held = r.dragging = r.focused = false;
    r.drag_delta = {};
  }
  const Color text = hover_colors(id, r, ButtonStyle::ghost, enabled);
  // Painted after hover_colors, so the tint covers the ghost fill and the icon then lands on top.
  if (active)
    painter()->AddRectFilled(v2(rect.left, rect.top), v2(rect.right, rect.bottom),
                             col(theme::mix(k_dark, tint, 0.26f)), k_radius);
  paint_icon(painter(), kind, rect, active ? tint : text);
  return r;
}

Response chip_button(std::string_view label, bool selected, Color accent, panels::Vec2 size) {
  Response r = allocate("chip_button", size);
  paint_chip(r, label, selected, accent);
  return r;
}

constexpr float k_filled_text = 11.5f;  // the text size of filled buttons

bool filled_button(std::string_view text, bool primary) {
  ImGui::PushStyleColor(ImGuiCol_Button, col(primary ? theme::k_accent : k_dark));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                        col(primary ? theme::lighten(theme::k_accent, 0.08f) : k_hover));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive,
                        col(primary ? theme::darken(theme::k_accent, 0.18f) : theme::darken(k_hover, 0.18f)));
  ImGui::PushStyleColor(ImGuiCol_Text, col(primary ? theme::rgb(0x14, 0x14, 0x14) : k_muted));
  ImFont* font = ImGui::GetFont();
  ImGui::PushFont(font);
  // The scale is relative to the font's own size: 11.5 over a font of 16 is about 0.72.
  ImGui::SetWindowFontScale(k_filled_text / font->FontSize);
  // ImGui needs a terminated string, which a string_view does not promise. The text is also the
  // button's ImGui identity, so equal labels in one ID scope need a PushID around them.
  const std::string label(text);
  const bool clicked = ImGui::Button(label.c_str());
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  // Must equal the number of colours pushed above, or the style stack is left unbalanced.
  ImGui::PopStyleColor(4);
  return clicked;
}

float filled_button_width(std::string_view text) {
  // Measures at the scale filled_button draws with, so a layout can reserve the width beforehand.
  // Like filled_button, it leaves the window's font scale at 1.
  ImGui::SetWindowFontScale(k_filled_text / ImGui::GetFont()->FontSize);
  const float w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  ImGui::SetWindowFontScale(1.0f);
  return w + 2 * ImGui::GetStyle().FramePadding.x;
}

Response thumb_toggle(bool on, Color color, std::string_view hover, bool up, panels::Vec2 size) {
  // The direction is part of the identity, so an up and a down thumb never share one.
  const Response r = allocate(up ? "thumb_up" : "thumb_down", size);
  // The `on` state outranks hover in the fill, while a press darkens either one.
  Color fill = on ? theme::mix(k_dark, color, 0.28f) : (r.hovered ? k_hover : k_dark);
  if (r.held) fill = theme::darken(fill, 0.2f);
  const Color outline = on ? theme::mix(k_outline, color, 0.6f) : k_outline;
  const Color glyph = on ? color : (r.hovered ? k_white : theme::k_text);
  ImDrawList* p = painter();
  const panels::Rect& b = r.rect;
  p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), col(fill), k_radius);
  hairline_outline(p, b, col(outline), k_radius);
  inspector::space::paint_thumb(p, b, glyph, up);
  hover_text(r, hover);
  return r;
}

}  // namespace app::widgets
