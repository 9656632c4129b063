#pragma once
// The kit's buttons over the sensed rectangles of widgets.h: the styled button with its hover
// fade, the toolkit-framed filled button, the allocating chip button and the feedback thumb
// toggle, with the colours they share. Main thread, inside a frame; the only state across
// frames is each button's hover fade, kept in the toolkit's per-id memory.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/kit/widgets/widgets.h"
#include "panels/geometry.h"
#include "panels/theme.h"

namespace app::widgets {

// The kit's fixed colours beyond the theme's.
inline constexpr panels::theme::Color k_dark = panels::theme::k_chip;         // resting fills
inline constexpr panels::theme::Color k_hover = panels::theme::k_chip_hover;  // hovered fills
inline constexpr panels::theme::Color k_outline = panels::theme::k_line;      // 1-point outlines
inline constexpr panels::theme::Color k_muted = panels::theme::k_text_faint;  // detail text
inline constexpr panels::theme::Color k_text_disabled = panels::theme::rgb(0x4a, 0x4f, 0x57);
inline constexpr panels::theme::Color k_fill_disabled = panels::theme::rgb(32, 35, 39);
inline constexpr panels::theme::Color k_on_accent = panels::theme::rgb(0x17, 0x14, 0x0e);
inline constexpr panels::theme::Color k_danger_text = panels::theme::k_error;
inline constexpr panels::theme::Color k_danger_hover = panels::theme::rgb(0x6a, 0x43, 0x42);
inline constexpr panels::theme::Color k_chip_selected_fill = panels::theme::rgb(0x53, 0x48, 0x37);
inline constexpr panels::theme::Color k_chip_selected_outline = panels::theme::rgb(0x81, 0x60, 0x2b);
inline constexpr panels::theme::Color k_white = panels::theme::rgb(255, 255, 255);

// The look of a button; callers pass the number, and any number above 3 is `danger`.
enum class ButtonStyle : std::uint8_t { primary = 0, secondary = 1, ghost = 2, danger = 3 };
ButtonStyle button_style(std::uint8_t number) noexcept;

// What a button paints for a hover fade `t` (0 at rest, 1 fully hovered): its fill (none for
// a ghost button at rest or disabled), the colour of its label and icon, and whether it has
// an outline. A fill is darkened by 0.18 while the button is held.
struct ButtonLook {
  std::optional<panels::theme::Color> fill;
  panels::theme::Color text;
  bool outline = false;
};
ButtonLook button_look(ButtonStyle style, float t, bool enabled, bool held) noexcept;

// The toolkit's animation memory: the value kept under `id` in the current area, moved toward 1
// while `on` and toward 0 otherwise, the whole way in `seconds`; starts at 0.
float animate_bool(std::string_view id, bool on, float seconds);

// Advances the hover fade of the control `id` toward 1 while it is hovered and enabled, else
// toward 0, over 0.08 s; paints its fill, outline (corner radius 3) and focus ring and returns the text
// colour.
panels::theme::Color hover_colors(std::string_view id, const Response& r, ButtonStyle style, bool enabled);

// The label's size: 12.5 points in a button at least 34 points tall, else 11.5.
float button_text_size(float height) noexcept;
// Where the label and icon start: the 20-point icon slot (when there is an icon) and the label
// centred together on `rect`.
float button_content_left(const panels::Rect& rect, float label_width, bool has_icon) noexcept;

// The width `btn` takes for `label`, so that a caller can right-align it before drawing: the
// label's advance at 12.5 (large) or 11.5 points, plus 28 or 20 for the margins, plus 20 with an
// icon.
float btn_width(std::string_view label, bool has_icon, bool large);
// A styled button in the caller's rectangle with an optional icon (k_no_icon for none). A
// disabled button senses hover only: it never reports a click or a press.
Response btn(std::string_view key, panels::Rect rect, std::string_view label, int icon, ButtonStyle style,
             bool enabled = true);
// A chip of `size` at the layout's cursor, painted by paint_chip.
Response chip_button(std::string_view label, bool selected, panels::theme::Color accent, panels::Vec2 size);
// The toolkit's framed button at 11.5 points: dark text on the accent when primary, muted text
// on the dark fill otherwise. True when clicked.
bool filled_button(std::string_view text, bool primary);
// The width `filled_button` takes for `text` under the current frame padding.
float filled_button_width(std::string_view text);
// A small square toggle with a thumb up or down, used to rate an answer: filled with `color`
// mixed 28 % over the dark fill when on; `hover` is its hover text.
Response thumb_toggle(bool on, panels::theme::Color color, std::string_view hover, bool up,
                      panels::Vec2 size);

// The colours of a two-state choice pill, all opaque: selected, the fill lies 30 % of the way
// from the chip fill toward `accent`, the outline 65 % from the line colour toward it and the
// label 35 % from it toward white (each channel rounded, halves up; its alpha unused); not
// selected, the chip fill (lighter hovered), the line colour and the dim text (full text hovered).
struct PillLook {
  panels::theme::Color fill, outline, label;
};
PillLook choice_pill_look(bool selected, bool hovered, panels::theme::Color accent) noexcept;
// The label size of a pill `height` points high: 0.56 of it, kept within 9 to 11 points.
float choice_pill_text_size(float height) noexcept;
// Paints a pill on `rect` (radius 3, the outline inside its edge) with `label` centred at `size`.
void paint_choice_pill(const panels::Rect& rect, const PillLook& look, std::string_view label, float size);
// A two-state choice drawn on the caller's `rect` (it takes no room in the layout) under `id` in
// the current area; its label on one line centred on the pill, neither wrapped nor cut. The
// response senses clicks; what a click changes is the caller's. The numbered form serves pills
// made in a loop.
Response choice_pill(panels::Rect rect, std::string_view id, std::string_view label, bool selected,
                     panels::theme::Color accent);
Response choice_pill(panels::Rect rect, std::string_view id, std::uint64_t number, std::string_view label,
                     bool selected, panels::theme::Color accent);

}  // namespace app::widgets
