#pragma once
// Typing a fader's or knob's value. Ctrl+click on the control (or on its value readout, Ctrl+click
// or double-click) opens a small field over it with the value as text, selected; Return sets the
// value typed, Escape or a click elsewhere closes the field and changes nothing. A text that is no
// value keeps the field open and says so. While the field is open it takes the keyboard (no
// shortcut runs). The caller sends the value as one edit of its own (one undo step). A press with
// Ctrl held asks for the field and never drags the control. Main thread, inside a frame; one
// field is open at a time.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "panels/geometry.h"

namespace app::widgets {

using ValueReader = std::function<std::optional<double>(std::string_view)>;

// `id` names the control (unique under the current toolkit id), `control` its rectangle; `open`
// is this frame's Ctrl+click on it, `text` the value as the field starts with it, `read` what was
// typed read back, `refusal` what the field says under a text that is no value. The value typed,
// in the frame Return is pressed on a value.
std::optional<double> value_entry(std::string_view id, panels::Rect control, bool open,
                                  const std::string& text, const ValueReader& read,
                                  std::string_view refusal = "Not a value");

// As value_entry, for a control whose owner reads more than `read` does (a hosted plugin's own
// texts): Return on a text that `read` reads no value in hands the text over as typed, and the
// field closes.
struct TypedEntry {
  std::optional<double> value;
  std::optional<std::string> text;
};
TypedEntry value_or_text_entry(std::string_view id, panels::Rect control, bool open, const std::string& text,
                               const ValueReader& read);

// What the fields of gains and pans say under a text that is no value.
inline constexpr std::string_view k_gain_refusal = "Type a level in dB: -6, +1.5 or -inf";
inline constexpr std::string_view k_pan_refusal = "Type a pan: L30, C or R20";

// Whether this frame's click on a control asks for its field (Ctrl held).
bool entry_click(bool clicked);
// Whether the primary button is down after a press that asked for a field (Ctrl held at the
// press): such a press moves no control.
bool entry_press();

}  // namespace app::widgets
