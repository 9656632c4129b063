#pragma once
// The open device picker's record and the rows of its list. Light on purpose: the
// arrangement's state holds the record. Main thread only.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace app::picker {

// The open picker (held by the application as an optional value: none = closed).
struct PickerTarget {
  std::string target;                  // track id, or "master"
  std::string query;                   // search text, empty on open
  std::optional<std::string> replace;  // device id to replace (effect picker only)
  std::array<float, 4> anchor{};       // screen rectangle of the opener: x0, y0, x1, y1
  std::size_t highlight = 0;           // index among the selectable rows
  bool effect = false;                 // false: instrument picker
  bool focus_search = true;
  bool scroll_to_highlight = false;
  bool enter_pressed = false;
  bool confirm_scan = false;
};

// One row of the list, rebuilt every frame. Only entry rows are selectable.
struct PickerRow {
  enum class Kind { Header, NoPluginsCard, Entry } kind = Kind::Entry;
  std::string text;       // header: the caption; entry: the detail (may be empty)
  std::size_t entry = 0;  // entry: index into the frame's entry list
  bool operator==(const PickerRow&) const = default;
};

}  // namespace app::picker
