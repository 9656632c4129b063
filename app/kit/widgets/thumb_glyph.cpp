/*
 * Strokes a thumb from a cuff line and a hand outline placed at fixed offsets from the rectangle's
 * centre, so the glyph keeps its size whatever the rectangle's.
 */
#include "app/kit/widgets/thumb_glyph.h"

#include <imgui.h>

#include "app/kit/widgets/draw.h"

namespace app::inspector::space {

void paint_thumb(ImDrawList* p, ::panels::Rect r, ::panels::theme::Color colour, bool up) {
  if (colour.a == 0) return;
  const float cx = r.center().x, cy = r.center().y, s = up ? 1.0f : -1.0f;
  const ImU32 c = ::app::widgets::col(colour);
  p->AddLine(ImVec2(cx - 5, cy), ImVec2(cx - 5, cy + 4.5f * s), c, 1.8f);
  // The last point repeats the first, which closes the outline without a closing flag.
  const ImVec2 hand[] = {{cx - 2.5f, cy + 4.5f * s}, {cx - 2.5f, cy},
                         {cx - 0.2f, cy - 4.8f * s}, {cx + 1.6f, cy - 4.2f * s},
                         {cx + 1.2f, cy - 0.8f * s}, {cx + 5.2f, cy - 0.8f * s},
                         {cx + 4.2f, cy + 4.5f * s}, {cx - 2.5f, cy + 4.5f * s}};
  p->AddPolyline(hand, 8, c, 0, 1.2f);
}

}  // namespace app::inspector::space
