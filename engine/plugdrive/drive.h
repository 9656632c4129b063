#pragma once
// What editor driving builds on a plugin's editor driver: opening the window for driving,
// reading points out of gestures, and placing text found in a capture. Command threads.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/plugdrive/editor_driver.h"
#include "engine/util/result.h"

namespace engine {
class ExtPlugin;
}

namespace plugdrive {

// The editor driver a loaded plugin gives (ExtPlugin::editor_driver): present when its kind
// can open, capture and operate its own editor window; none otherwise (community plugins).
std::shared_ptr<EditorDriver> driver_of(const std::shared_ptr<engine::ExtPlugin>& plugin);

struct Point {
  double x = 0, y = 0;
};

// The editor window's size in points.
struct Size {
  double points_w = 0, points_h = 0;
};

// A point given as an array of at least two JSON numbers or an object with numbers "x" and
// "y"; none otherwise. No range check.
std::optional<Point> point(const nlohmann::json& value);

// Opens the editor of the plugin called `name` quietly (off screen) and answers its size.
// Errors: "'<name>'s window cannot be driven here (this plugin host does not support it)"
// without a driver; the driver's own; "'<name>'s window did not open" when the window list
// does not give both sides at least 2 points.
util::Result<Size> open(EditorDriver* driver, std::string_view name);

namespace layout {

// How alike two texts read, 0..1, on their letters and digits lower-cased: 0 when either
// has none, 1 when equal, 0.6 + 0.4 × shorter / longer when one contains the other, else
// the Dice coefficient of their two-character pairs.
float similarity(std::string_view a, std::string_view b);

// Twelve points on the box's vertical centre, in window points, alternately right of its
// right edge and left of its left edge at 0.9, 1.6, 2.4, 3.4, 4.6 and 6 box heights (at
// least 8 points high): where a control labelled by the box is likely to be.
std::vector<Point> beside(const TextBox& box, Size window);

// One row of a list found in a capture: the text in the list's column and the other texts
// on the same row (left to right), its extras; `y` its vertical centre as a window fraction.
struct ListRow {
  std::string text;
  std::vector<std::string> extras;
  double y = 0;
};

// A list-like column of texts and its edges and row spacing, as window fractions.
struct FoundList {
  std::vector<ListRow> rows;
  double left = 0, top = 0, bottom = 0, right = 0, spacing = 0;
};

// The longest column of at least three texts that share a left edge (within 2 % of the
// window) and follow each other at an even spacing (each gap 0.6 to 1.5 times the column's
// median gap), top to bottom; on a tie the leftmost. None when there is no such column.
std::optional<FoundList> find_list(const std::vector<TextBox>& boxes);

}  // namespace layout
}  // namespace plugdrive
