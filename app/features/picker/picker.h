#pragma once
// The device picker as the controls that open it see it: opening it for a track (or the
// master) from an instrument slot, an insert slot, a header or a strip, and asking whether it
// is open there, and the popup over the application. The record itself is
// ui/actions/picker_target.h; the popup is app/features/picker/picker_panel.h. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "app/features/picker/picker_panel.h"
#include "panels/geometry.h"
#include "ui/actions/picker_target.h"

namespace app::picker {

enum class PickerMode : int { instrument = 0, effect = 1 };

// The plugin-status poll time that makes the picker's next poll ask at once (frame seconds).
inline constexpr double k_poll_now = -10.0;

// What the picker keeps between frames: its target (open while set) and its last plugin-status
// poll (frame time).
struct PickerState {
  std::optional<PickerTarget> target;
  double polled_at = 0;
};

}  // namespace app::picker
