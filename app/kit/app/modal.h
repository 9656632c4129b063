#pragma once
// The modal container of the dialogs the frame loop hosts: a dimmed backdrop (black at alpha
// 150) over the whole window and a centred area above it. A click on the backdrop or Escape
// asks the dialog to close; whether it does is the caller's choice. Main thread, in a frame.

namespace app::app {

// Draws the backdrop and begins the centred area `id` of `width` points (height from its
// content; 0 width fills the window less 80 points each side). `close_requested` tells of a
// backdrop click or Escape in this frame. Always pair with `end_modal`. The area's frame has
// `margin` points inside its edge (across, down) and corners rounded by `rounding`. Its fill is
// the raised card colour (#202327), or the style's window fill when `style_fill` is set.
struct ModalFrame {
  float margin_x = 18, margin_y = 14;
  float rounding = 6;
  bool style_fill = false;
};
void begin_modal(const char* id, float width, bool* close_requested, ModalFrame frame = {});
void end_modal();

// Escape closes the topmost open popup (a drawn right-click menu, a popup of a view) unless it
// is a modal dialog, which answers Escape itself. Once per frame, after every view drew.
void close_popup_on_escape();

}  // namespace app::app
