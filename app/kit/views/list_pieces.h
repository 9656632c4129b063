#pragma once
// Small pieces that views put into their popups and panels: a scrolling body for long option
// lists, a plain option list, a row's "Remove" button and the MIDI learn strip's row. The owners
// decide what the lists hold and what a choice does. Main thread, inside a frame or popup.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/actions/menu_sizes.h"

namespace app::views {

// A vertical scroll area at most `max_height` high around `body` (a short list shrinks it to its
// height from the next frame on); with `min_width` the popup is first made at least that wide.
void scroll_list(const char* id, float max_height, const std::function<void()>& body, float min_width = 0);

// The width a scroll_list needs when its widest row holds `widest` points of text: that, the
// row's spacing and the scroll bar, at least `least`.
float scroll_list_width(float widest, float least);

// A dropdown's option rows (panels::widgets::dropdown_options) in a scroll_list at most
// `max_height` high, as wide as its widest option needs and at least `min_width`; a pick closes
// the popup.
void scrolled_options(const char* id, float max_height, std::span<const std::string> options,
                      std::size_t current, std::optional<std::size_t>& picked, float min_width = 0);

// The learn strip's row: "● MIDI Learn" in teal, the status text and, only while armed, a
// "Cancel" button whose click sets `cancel` (the row never clears it).
void learn_strip_row(std::string_view status, bool armed, bool& cancel);

}  // namespace app::views

namespace app::audio_settings {

// One selectable row per option, selected where it equals `current` byte for byte; a click
// stores a copy of that option in `chosen` and the rest are still drawn.
void option_list(std::span<const std::string> options, std::string_view current,
                 std::optional<std::string>& chosen);

}  // namespace app::audio_settings

namespace app::midi_ui {

// A small "Remove" button at the right end of the row drawn so far (after it when the row's
// items reach further); a click stores the row's key `row` in `removed`, which the list reads.
void remove_button(std::size_t row, std::optional<std::size_t>& removed);

}  // namespace app::midi_ui
