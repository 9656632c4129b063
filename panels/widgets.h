#pragma once
// Small painted widgets shared by the views and device panels. They paint into a toolkit
// draw list (forward-declared here) at positions in window points; main thread only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;
struct ImFont;

namespace panels::widgets {

// Where a text stands relative to its anchor point: horizontal in the low byte (0 left,
// 1 centre, 2 right), vertical in the high byte (0 top, 1 centre, 2 bottom).
using Align = std::uint16_t;
inline constexpr Align k_left_top = 0x000;
inline constexpr Align k_left_center = 0x100;
inline constexpr Align k_center = 0x101;
inline constexpr Align k_right_center = 0x102;

// Lays out `text` at `size` points in `face` and paints it aligned at `at`; returns its
// rectangle. Painting nothing (a null painter) only measures. A `wrap` above 0 breaks the text
// at word boundaries into lines at most that wide (lines `size` apart, each starting at the
// block's left); the block is aligned as a whole.
Rect paint_text(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at,
                float size, theme::Face face = theme::Face::regular, float wrap = 0);
// The same in the proportional face with its weight axis "wght" at `weight` (400 regular, 510
// active labels, 600 titles, 700 bold; the nearest of those). A newline still breaks the line.
Rect paint_text(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at,
                float size, int weight);
// The same for any value that writes itself to a stream (a number, say), written first.
template <class Value>
requires(!std::is_convertible_v<const Value&, std::string_view>) &&
    requires(std::ostream& out, const Value& v) {
  out << v;
}
Rect paint_text(ImDrawList* painter, Align align, const Value& value, theme::Color color, Vec2 at, float size,
                int weight) {
  std::ostringstream written;
  if constexpr (std::is_integral_v<Value>)
    written << +value;  // a small integer type as a number, not a character
  else
    written << value;
  return paint_text(painter, align, std::string_view(written.str()), color, at, size, weight);
}
// The same in the face `font` (an ImFont of the loaded faces).
Rect paint_in(ImFont* font, ImDrawList* painter, Align align, std::string_view text, theme::Color color,
              Vec2 at, float size, float wrap = 0);
// The width of `text` at `size` points.
float text_width(std::string_view text, float size, theme::Face face = theme::Face::regular);

// The caption's standard size in points.
inline constexpr float k_caps_size = 9.5f;
// A small upper-case caption: `size` points (9.5 unless a narrow place needs less), letter
// spacing 0.9 points at 9.5 and in proportion, aligned at `at`.
Rect caps(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at,
          float size = k_caps_size);
// The same caption with its letters as given, for words shown as stored ("lead") or with
// lower-case letters of their own ("dB").
Rect caps_as_given(ImDrawList* painter, Align align, std::string_view text, theme::Color color, Vec2 at,
                   float size = k_caps_size);
// The smallest size a caption is set at to fit a narrow place.
inline constexpr float k_caps_min_size = 7.0f;
// The caption's size for `text` in a place `room` points wide: the standard size, or less (down
// to the smallest) where the caption would be wider, so that captions side by side never run
// into each other.
float caps_size_within(std::string_view text, float room);
// Whether `text` fits in `room` points at the smallest caption size.
bool caps_fit_within(std::string_view text, float room);

// `text` wrapped at word boundaries to max(width, 10) points, lines 1.42 x `size` apart (a
// newline still breaks), top-left corner at `at`; painted unless empty or with a null painter.
// Returns the block's height: the number of lines times the line height, 0 for an empty text.
float paint_wrapped_text(ImDrawList* painter, std::string_view text, theme::Color color, Vec2 at, float width,
                         float size, theme::Face face = theme::Face::regular);
// The same block with each line centred on `top_centre.x`, the first line's top at its y.
float paint_wrapped_centred(ImDrawList* painter, std::string_view text, theme::Color color, Vec2 top_centre,
                            float width, float size);

// A section caption as a row of the current toolkit window's layout: a row 14 points tall with
// `text` in caps at its left, vertically centred, in the muted text colour (110, 117, 127).
void caps_label(std::string_view text);
// `points` of room before the next row of the current toolkit window's layout, besides the item
// spacing. A spacer row would add the spacing a second time (and cannot be less than 0 high), so
// the cursor moves instead.
void space(float points);

// One line of text from the rectangle's left edge, vertically centred, kept inside it: a text
// wider than the rectangle ends in "…" after as many whole characters as fit.
void text_clipped(ImDrawList* painter, Rect rect, std::string_view text, theme::Color color, float size,
                  theme::Face face = theme::Face::regular);
// The text as text_clipped draws it in `width` points of `face` at `size`.
std::string fitted_text(std::string_view text, float size, float width,
                        theme::Face face = theme::Face::regular);

// A readout tile: a dark rounded background with a 1 pt edge, the caption in caps at its top
// left and the value below it in the largest size from 10 to 18 points that fits the tile.
void stat_tile(ImDrawList* painter, Rect rect, std::string_view caption, std::string_view value,
               theme::Color value_color);

// The process-wide count of drag gestures: it starts at 1 and each new gesture takes its
// number with one atomic fetch-and-add. Drags that make one undo step send their commands with
// the gesture text "ui-<number>". Take numbers through next_gesture.
extern std::atomic<std::uint64_t> GESTURE;
// Number of a new drag gesture: 1, 2, ... for the whole process; any thread.
std::uint64_t next_gesture() noexcept;

// The list inside a dropdown's popup: one full-width selectable row per option, the current one
// drawn selected. A click stores the row's index in `picked`; the dropdown that opened the popup
// applies it and closes the popup. A current index outside the list selects no row; an empty
// list draws nothing. The texts come as C strings, strings or views. Main thread, inside the
// open popup.
void dropdown_options(std::span<const char* const> options, std::size_t current,
                      std::optional<std::size_t>& picked);
void dropdown_options(std::span<const std::string> options, std::size_t current,
                      std::optional<std::size_t>& picked);
void dropdown_options(std::span<const std::string_view> options, std::size_t current,
                      std::optional<std::size_t>& picked);

}  // namespace panels::widgets

namespace panels::tonecast::rigview {

// One line of `text` at `size` points with the variable face's weight axis "wght" at `weight`
// (400 regular, 510 active labels, 600 titles, 700 bold; the nearest of those), aligned at `at`
// and painted in `color` unless empty; returns its box. Painting nothing (a null painter) only
// measures.
Rect weighted_text(ImDrawList* painter, widgets::Align align, std::string_view text, theme::Color color,
                   Vec2 at, float size, int weight);
// The same for any value that writes itself to a stream (a number, say), written first.
template <class Value>
requires(!std::is_convertible_v<const Value&, std::string_view>) &&
    requires(std::ostream& out, const Value& v) {
  out << v;
}
Rect weighted_text(ImDrawList* painter, widgets::Align align, const Value& value, theme::Color color, Vec2 at,
                   float size, int weight) {
  return widgets::paint_text(painter, align, value, color, at, size, weight);
}

}  // namespace panels::tonecast::rigview
