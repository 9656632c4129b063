#pragma once
// The dark outlined box of a one-line field on the settings screens (a folder path, a number):
// painted, then the field's contents drawn in a child area inside it with 12-point text.
// Main thread, inside a frame.

#include <functional>

#include "app/kit/views/view.h"
#include "panels/geometry.h"

namespace app::widgets {

// The area a field draws in and the whole frame around it.
struct FieldArea {
  views::Area area;
  panels::Rect frame;
};

// The frame's rectangle: (left, top) … (left + width, top + 28); the inner area 4 points in
// at the sides and 3 at the top and bottom (empty for a width of 8 or less).
panels::Rect field_frame_rect(float top, float left, float width) noexcept;
panels::Rect field_inner_rect(panels::Rect frame) noexcept;

// Paints a field box in the window's draw list: filled #121315, outlined 1 point #0a0b0c, corner
// radius 3. Every one-line field of the settings and project screens is drawn in one.
void paint_field_box(panels::Rect box);

// Paints the frame (a field box) and runs `draw` in the inner area under `id`; `draw` is not
// run when the inner area is empty.
void field_frame(const char* id, float top, float left, float width,
                 const std::function<void(const FieldArea&)>& draw);

}  // namespace app::widgets
