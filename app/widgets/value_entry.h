#pragma once
// Typing a fader's or knob's value. Ctrl+click on the control opens a small field over it with
// the value as text, selected; Return sets the value typed, Escape or a click elsewhere closes
// the field and changes nothing. A text that is no value keeps the field open and says so. The
// caller sends the value as one edit of its own (one undo step). Main thread, inside a frame;
// one field is open at a time.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "panels/geometry.h"

namespace app::widgets {

using ValueReader = std::function<std::optional<double>(std::string_view)>;

// `id` names the control (unique in the window), `control` its rectangle; `open` is this frame's
// Ctrl+click on it, `text` the value as the field starts with it, `read` what was typed read
// back. The value typed, in the frame Return is pressed on a value.
std::optional<double> value_entry(std::string_view id, panels::Rect control, bool open,
                                  const std::string& text, const ValueReader& read);

// Whether this frame's click on a control asks for its field (Ctrl held).
bool entry_click(bool clicked);

}  // namespace app::widgets
