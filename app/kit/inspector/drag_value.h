#pragma once
// The drag handling every parameter control shares: a drag takes one gesture number, sends
// throttled values while it moves (at most every 33 ms), reports the final value at release
// and then holds the released value on screen until the project shows it (within 1e-9) or
// 0.5 s pass. Main thread, inside a frame; the state lives per control identity.

#include <cstdint>
#include <functional>
#include <optional>

#include "app/kit/inspector/param_units.h"
#include "panels/geometry.h"

namespace app::inspector::panels {

// How pointer travel becomes a value: (value at drag start, press position, current
// position, Shift held) → the proposed value (before snapping and clamping).
using DragMapping = std::function<double(double start, ::panels::Vec2 press, ::panels::Vec2 now, bool shift)>;

struct DragOutcome {
  std::optional<double> final_value;      // set in the frame of a release after a real change
  std::optional<double> throttled_value;  // set while dragging, at most every 33 ms
  double shown = 0;
  std::uint64_t gesture = 0;
  bool active = false;   // dragged this frame
  bool holding = false;  // showing a released value the project does not show yet
};

// What the pointer does with a control this frame (from the toolkit).
struct DragInput {
  std::uint32_t id = 0;  // the control's identity
  bool held = false;     // the primary button is down on the control
  ::panels::Vec2 press;  // where the primary button went down
  ::panels::Vec2 pointer;
  bool shift = false;
  double now = 0;  // the toolkit's input time, seconds
};

// One frame of the drag of `input.id`: `stored` is the value the project shows.
DragOutcome drag_value(const DragInput& input, kit::Fmt kind, const DragMapping& mapping, double min,
                       double max, double stored);

// The current frame's input for a control (toolkit state); main thread, inside a frame.
DragInput drag_input(std::uint32_t id, bool held);

// Seconds from `now` (the toolkit's input time) until the earliest held released value lets go,
// none while no value is held. The window asks for a frame then, so a hold that the project
// never answers (a refused command) ends on time without input. Main thread.
std::optional<double> hold_ends_in(double now);

}  // namespace app::inspector::panels
