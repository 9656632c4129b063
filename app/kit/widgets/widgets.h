#pragma once
// The interface's own widgets over the toolkit: sensed rectangles that return what happened,
// and the painters of chips, pills, key labels and icons. Main thread, inside a frame.
// Ids are texts hashed with the current toolkit id stack; give object ids, not list positions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/geometry.h"
#include "panels/theme.h"
#include "panels/widgets.h"

struct ImDrawList;

namespace app::widgets {

// What the pointer did with a sensed rectangle this frame.
struct Response {
  bool hovered = false;
  bool held = false;     // the primary button is down on it
  bool clicked = false;  // released over it this frame
  bool double_clicked = false;
  bool dragging = false;
  bool focused = false;     // has the keyboard focus and the toolkit shows it
  panels::Vec2 drag_delta;  // pointer movement this frame while held
  panels::Rect rect;
};

// Senses clicks and drags on `rect` under `id`.
Response sense(std::string_view id, panels::Rect rect);
// An invisible hover area on `rect` under `id`: hovered while the pointer is over it in the
// current window, even over a control drawn there before it, whose clicks it leaves alone.
Response hover_area(std::string_view id, panels::Rect rect);
// An inline name field over `rect` (rename in place): takes the keyboard focus the first time
// (`focus_given` remembers it) and keeps `text` as typed. When the field lets the focus go it
// answers whether Escape ended it (true: cancelled); while it is being typed in, nothing.
// The focus reaches a field frames after it is asked for: until it has, what is typed is held
// for the field (the characters given to it once it takes them) and reaches no shortcut.
std::optional<bool> inline_name_field(std::string_view id, panels::Rect rect, std::string& text,
                                      bool& focus_given);
// Whether a field asked for the keyboard and has not taken it yet: the keys typed meanwhile are
// the field's, not shortcuts.
bool field_opening();
// Shows `text` as the hover text while `r` is hovered, beside its rectangle (`tooltip_beside`).
void hover_text(const Response& r, std::string_view text);

// The program's look of the toolkit's popup windows (menus and hover texts): inner margins,
// a 1-point frame on the bar fill and the menu text size, where the window style the views
// draw with has no margins and the larger base face. Every menu and hover text opens through
// these.
inline constexpr float k_popup_text = 12.5f;
inline constexpr float k_popup_margin_x = 8, k_popup_margin_y = 6;
// The toolkit's BeginPopup (and BeginMenu for a submenu row) in that look; EndPopup (EndMenu)
// closes it as usual.
bool begin_popup(const char* id, int window_flags = 0);
bool begin_menu(const char* label, bool enabled = true);
// A hover window in that look at the pointer; EndTooltip closes it.
void begin_tooltip();
// `text` as a hover text now: at the pointer, or beside `rect` (below it, else above it, kept
// inside the window) so that it never covers the control it explains. Long texts wrap.
void tooltip(std::string_view text);
void tooltip_beside(panels::Rect rect, std::string_view text);
// Where tooltip_beside puts a hover window of `size` for `rect` in a display of `display`.
panels::Vec2 tooltip_place(panels::Rect rect, panels::Vec2 size, panels::Vec2 display);

// The current child area's painter.
ImDrawList* painter();

// A pill button's background: the active colour mixed 28 % over (42, 46, 51) when active,
// else #2a2e33 (#363b42 hovered); pressed darkens 20 %; radius 3; a 1-point border #0a0b0c,
// or the active colour mixed 60 % over it when active.
void paint_pill(const Response& r, bool active, panels::theme::Color accent);
// The keyboard focus ring of a focused control: its rectangle grown by 1.5, stroked 1.5 points
// outside that in the accent at 75 % opacity, corner radius 4 (the ring spans 1.5 to 3 points
// outside the control). Nothing when `r` is not focused.
void paint_focus_ring(const Response& r);
// A painted chip: #2a2e33 (#363b42 hovered) with a 1-point #0a0b0c outline and #9aa0a9 text
// (#d9dce1 hovered); selected, the accent (12 % lighter hovered) with #17140e text and no
// outline; held, the fill 20 % darker. Radius 2; the label at 0.62 of the height, within 9..11
// points; the focus ring when focused.
void paint_chip(const Response& r, std::string_view label, bool active, panels::theme::Color accent);
// A selectable pill, fully rounded: selected #534837 with a #81602b outline and accent text;
// otherwise #2a2e33 (#363b42 hovered) with #9aa0a9 text (#d9dce1 hovered). Label at 11 points.
Response chip(std::string_view id, panels::Rect rect, std::string_view label, bool selected);
// A sensed rectangle painted with paint_chip in `accent`.
Response chip(std::string_view id, panels::Rect rect, std::string_view label, bool selected,
              panels::theme::Color accent);
// A key label box 17 points high, text 10.5 points, at least 18 wide (text width + 9), centred
// on `at.y`; its right edge at `at.x` when `right_anchored`, else its left edge. #363b42 with
// #d9dce1 text when highlighted, else #2a2e33 with #9aa0a9 text; a 1-point outline and a
// faint shadow line along its foot. Returns its rectangle.
panels::Rect tag_pill(panels::Vec2 at, std::string_view text, bool highlighted, bool right_anchored = false);
// The width tag_pill would take.
float tag_pill_width(std::string_view text);
// Key caps in a row, 3 points apart, the last one right-anchored at `right`, centred on `y`;
// returns the first cap's left edge (`right` when there are none).
float key_caps(const std::vector<std::string>& caps, float right, float y);

// The icon number that stands for no icon.
inline constexpr int k_no_icon = 255;

// Vector icon `icon` (a number of `Icon`, icons.h) scaled into `rect`; other numbers draw
// nothing.
void paint_icon(ImDrawList* painter, int icon, panels::Rect rect, panels::theme::Color color);
// An icon-only button under ("icon", key): a ghost button's hover fade and focus ring, the
// icon over the whole rectangle in the ghost text colour; when `active`, filled with the dark
// fill mixed 26 % toward `tint` and the icon in `tint`. A disabled one senses hover only.
Response icon(std::string_view key, panels::Rect rect, int kind, bool active,
              panels::theme::Color tint = panels::theme::k_accent, bool enabled = true);

// The least width of a menu row; it takes the width the layout has when that is more.
inline constexpr float k_menu_item_min_width = 220;
// A row's height: 40 with a detail line, else 26.
float menu_item_height(std::string_view detail) noexcept;
// A row of a popup menu: icon (k_no_icon or any number that is no icon for none), label, an
// optional detail line under it and the tags (key caps) as pills at the right end. True when
// clicked; the popup is closed then. A disabled row is drawn dim and senses hover only.
bool menu_item(std::string_view id, int icon, std::string_view label, std::string_view detail,
               const std::vector<std::string>& tags, bool enabled = true);
// 3 points, a 1-point line in #2c3035 across the menu's whole width (at least 300 points, as wide
// as its widest row), 3 points.
void menu_separator();

}  // namespace app::widgets
