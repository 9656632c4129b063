/*
 * Layout is arithmetic on the text width, the copy flag and the pointer; painting measures the
 * text, asks for that layout and draws it back to front, so each part covers the one before.
 */
#include "app/kit/widgets/insert_drag_label.h"

#include <imgui.h>

#include "app/kit/widgets/draw.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::track_inserts {

namespace theme = panels::theme;

InsertDragLabel insert_drag_label(float text_width, bool copy, panels::Vec2 pointer) noexcept {
  // A copy makes room for its badge at the pill's left.
  const float badge_room = copy ? 16.0f : 0.0f;
  InsertDragLabel l;
  // The 16 added to the text width is 8 points of padding at either side. For a copy with 80
  // points of text and the pointer at (100, 50), the pill spans 114 to 226 across and 60 to 80
  // down, with text from 138 to 218.
  l.pill = {pointer.x + 14, pointer.y + 10, pointer.x + 14 + text_width + 16 + badge_room, pointer.y + 30};
  l.text_x = pointer.x + 14 + 8 + badge_room;
  l.badge = copy;
  l.badge_centre = {pointer.x + 24, pointer.y + 20};
  return l;
}

void paint_insert_drag_label(ImDrawList* p, const std::string& text, bool copy, panels::Vec2 pointer) {
  // The width must be measured at the size the text is painted below, 11, or the padding becomes
  // uneven.
  const InsertDragLabel l = insert_drag_label(panels::widgets::text_width(text, 11.0f), copy, pointer);
  const ImVec2 a(l.pill.left, l.pill.top), b(l.pill.right, l.pill.bottom);
  p->AddRectFilled(a, b, theme::packed(theme::rgb(0x24, 0x27, 0x2c)), 3);
  // The pill's right edge follows the text's width: its outline on whole pixels.
  ::app::widgets::hairline_outline(
      p, l.pill, theme::packed(copy ? theme::rgb(0xb6, 0x84, 0x37, 0xcc) : theme::rgb(0x3a, 0x3f, 0x46)), 3);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, text, theme::rgb(0xd9, 0xdc, 0xe1),
                              {l.text_x, (l.pill.top + l.pill.bottom) / 2}, 11.0f);
  // The badge centre is filled in for a move too, so only this flag tells whether to draw it.
  if (!l.badge) return;
  const ImVec2 c(l.badge_centre.x, l.badge_centre.y);
  p->AddCircleFilled(c, 6.5f, theme::packed(theme::rgb(0xe3, 0xa5, 0x45)));
  const ImU32 plus = theme::packed(theme::rgb(0x12, 0x13, 0x15));
  p->AddLine(ImVec2(c.x - 3.5f, c.y), ImVec2(c.x + 3.5f, c.y), plus, 1.6f);
  p->AddLine(ImVec2(c.x, c.y - 3.5f), ImVec2(c.x, c.y + 3.5f), plus, 1.6f);
}

}  // namespace app::track_inserts
