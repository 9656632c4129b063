#pragma once
// The instrument and effect picker's target: which track (or the master) the picker adds to or
// replaces on, where it is anchored, and its list position. The picker panel draws from this
// record while it is set; the controls that open it only write it. Main thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "panels/geometry.h"

namespace app::app {
struct App;
}

namespace app::picker {

enum class PickerMode : int { instrument = 0, effect = 1 };

struct PickerTarget {
  std::string target;                  // a track id or "master"
  std::string query;                   // the search text
  std::optional<std::string> replace;  // the device to replace, or none to add
  panels::Rect anchor;                 // the control that opened the picker
  std::size_t list_position = 0;
  PickerMode mode = PickerMode::instrument;
  bool focus_request = true;  // the search field takes the keyboard focus when it opens
  bool flag_a = false;        // three further flags of the panel, cleared on opening
  bool flag_b = false;
  bool flag_c = false;
};

// The picker's plugin-status poll time that makes it poll at once (seconds of frame time).
inline constexpr double k_poll_now = -10.0;

// Opens the picker for `target` (a track id or "master"): unless the target is the master, the
// track becomes the selected track; the previous target record is replaced.
void open_picker(app::App& app, PickerMode mode, std::string target, std::optional<std::string> replace,
                 panels::Rect anchor);

// Whether the picker is open in `mode` for `target`.
bool picker_open_for(app::App& app, PickerMode mode, std::string_view target);

}  // namespace app::picker
