/*
 * Senses and paints the buttons of the project views. Each entry point first senses a rectangle
 * through the widget kit, then hands the response to one painter, which asks for the colours of
 * the style and hover state, so hover has to be known before painting. The entry points differ in
 * where the rectangle comes from: given whole, taken from the layout cursor, or measured back from
 * a right edge. A disabled button is painted apart, without any hover look.
 */
#include "app/features/projects/project_buttons.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/kit/widgets/draw.h"
#include "panels/widgets.h"

namespace app::projects_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using theme::rgb;

constexpr theme::Color k_button = rgb(0x2a, 0x2e, 0x33);
constexpr theme::Color k_button_hover = rgb(0x36, 0x3b, 0x42);
constexpr theme::Color k_edge = rgb(0x0a, 0x0b, 0x0c);
constexpr theme::Color k_white = rgb(0xff, 0xff, 0xff);

}  // namespace

ButtonLook button_look(int style, bool hovered) {
  switch (style) {
    case k_primary:
      return {true, hovered ? rgb(0xe7, 0xb2, 0x5f) : rgb(0xe3, 0xa5, 0x45), rgb(0x16, 0x14, 0x10),
              rgb(0x94, 0x6b, 0x2d)};
    case k_secondary:
      return {true, hovered ? k_button_hover : k_button, hovered ? k_white : rgb(0xd9, 0xdc, 0xe1), k_edge};
    case k_danger:
      // The button grey mixed toward the error red; the label the red mixed toward white.
      return {true, theme::mix(k_button, theme::k_error, hovered ? 0.42f : 0.24f),
              theme::mix(theme::k_error, k_white, hovered ? 0.75f : 0.5f), rgb(0x80, 0x3f, 0x39)};
    // Numbers outside the three cases above land here. The fill flag is the hover flag itself, so
    // at rest only the outline and label are painted.
    default:
      return {hovered, k_button, hovered ? rgb(0xd9, 0xdc, 0xe1) : rgb(0x9a, 0xa0, 0xa9),
              hovered ? k_edge : rgb(0x2c, 0x30, 0x35)};
  }
}

void paint_project_button(const widgets::Response& r, std::string_view label, int style) {
  const ButtonLook look = button_look(style, r.hovered);
  ImDrawList* p = widgets::painter();
  const ImVec2 a(r.rect.left, r.rect.top), b(r.rect.right, r.rect.bottom);
  if (look.filled) p->AddRectFilled(a, b, theme::packed(look.fill), 4);
  widgets::hairline_outline(p, r.rect, theme::packed(look.outline), 4);
  pw::paint_text(p, pw::k_center, label, look.label, r.rect.center(), 12);
}

widgets::Response rect_button(panels::Rect rect, std::string_view id, std::string_view label, int style,
                              bool enabled) {
  widgets::Response r = widgets::sense(id, rect);
  if (enabled) {
    paint_project_button(r, label, style);
    return r;
  }
  // The rectangle is sensed even when disabled, so the caller still gets the hover, for a tooltip
  // say; only the two click flags are cleared.
  r.clicked = r.double_clicked = false;
  ImDrawList* p = widgets::painter();
  const ImVec2 a(rect.left, rect.top), b(rect.right, rect.bottom);
  if (style != k_ghost) p->AddRectFilled(a, b, theme::packed(k_button), 4);
  widgets::hairline_outline(p, rect, theme::packed(k_edge), 4);
  pw::paint_text(p, pw::k_center, label, theme::k_text_faint, rect.center(), 12);
  return r;
}

// A label 30 wide gives 58 and is raised to 72; one 60 wide gives 88.
float flow_button_width(std::string_view label) { return std::max(pw::text_width(label, 12) + 28, 72.0f); }

widgets::Response flow_button(std::string_view id, std::string_view label, int style) {
  // Read before Dummy, which moves the layout cursor past the button; read afterwards, the sensed
  // rectangle would miss the space reserved for it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = flow_button_width(label);
  ImGui::Dummy(ImVec2(w, 28));
  const widgets::Response r = widgets::sense(id, {at.x, at.y, at.x + w, at.y + 28});
  paint_project_button(r, label, style);
  return r;
}

}  // namespace app::projects_ui

namespace app::firstrun {

widgets::Response project_button(float right, float center_y, float height, std::string_view id,
                                 std::string_view label, int style) {
  // The width extends leftward from `right`: a label 40 wide with `right` at 500 covers 434 to
  // 500.
  const float w = panels::widgets::text_width(label, 12) + 26;
  const widgets::Response r =
      widgets::sense(std::string("pbtn") + std::string(id),
                     {right - w, center_y - height / 2, right, center_y + height / 2});
  projects_ui::paint_project_button(r, label, style);
  return r;
}

}  // namespace app::firstrun
