#pragma once
// The rider's (Dered Evavi) panel as a view object, one per device: the input and output
// level and the applied ride over the last seconds, the target and gate lines to drag on the
// level scope, the large target knob with the current ride, "Write to volume lane", and four
// knobs. It keeps the trace buffers between frames. Main thread; the pure parts any thread.

#include <string>
#include <vector>

#include "app/features/inspector/panels/fx_frame.h"
#include "panels/geometry.h"

namespace app::inspector::panels {

// Where a level (dB) sits on the level plot from `top` to `bottom`: −66 dB at the bottom, 0 at
// the top, clamped.
float rider_level_y(float top, float bottom, double db) noexcept;
// The ride strip's label of a line: "0" for the middle line and a range of 0, else "+6"/"-6".
std::string rider_mark_text(double db);
// The gain read-out: "0.0 dB" within ±0.05, else "+2.4 dB".
std::string rider_gain_text(double db);
// The TARGET LEVEL knob's value: whole decibels, halves away from zero, a minus sign only
// below zero ("-18 dB", "0 dB").
std::string target_level_text(double db);

class RiderPanel {
 public:
  void draw(const FxFrame& f);

 private:
  std::vector<float> in_, out_, ride_;
};

}  // namespace app::inspector::panels
