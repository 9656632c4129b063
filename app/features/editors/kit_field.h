#pragma once
// The compact dark number field of the step grid, the reference panel and the device panels:
// a drag over a value the caller owns, reported while dragged and on release under one
// gesture. Main thread, inside a toolkit window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "panels/geometry.h"

namespace app::editors {

// The engaged kit field's record: the value it edits, its gesture, the last value reported and
// when (frame seconds).
struct KitFieldRecord {
  double value = 0;
  std::uint64_t gesture = 0;
  double last_value = 0;
  double last_time = 0;
};

}  // namespace app::editors

namespace app::pattern_ui {

// The compact number field that reports while dragged (at most every 33 ms) and once more on
// release, every report of one drag with one "ui-<n>" gesture. It shows and snaps its value as
// the unit kind `kind` does; `proportional` drags at 0.8 % of the value per point (at least
// 0.001), else at a 400th of the range.
std::optional<std::pair<double, std::string>> kit_field(std::optional<editors::KitFieldRecord>& record,
                                                        std::string_view id, panels::Rect rect,
                                                        std::uint8_t kind, bool proportional, double value,
                                                        double min, double max, double frame_time);

}  // namespace app::pattern_ui
