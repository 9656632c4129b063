#pragma once
// The tube EQ's panel as a view object, one per device: the response of the device's own four
// sections with its LOW and HIGH parts, the live spectrum behind it, four markers that drag
// the boost and cut amounts, and the LOW and HIGH knob sections. The curves are remade only
// when a fingerprint of the curve, the rate and the graph changes. Main thread; the pure
// parts any thread.

#include <string>
#include <string_view>

#include "app/features/inspector/panels/fx_frame.h"
#include "engine/model/param_map.h"
#include "panels/geometry.h"

namespace app::inspector::panels {

// The device's response in dB at a frequency: its LOW sections, its HIGH sections and both.
struct TubeEqResponse {
  double low = 0, high = 0, total = 0;
};
TubeEqResponse tube_eq_response(const dsp::ParamMap& params, double rate, double hz);
// The graph's range: ±6 dB while every amount is at most 4.5 dB, ±12 to 10 dB, else ±18.
double tube_eq_range(double low_boost, double low_cut, double high_boost, double high_cut) noexcept;
// A marker's text: "BOOST 0" below 0.05, else "BOOST +3.0" or "CUT −2.0".
std::string tube_marker_label(std::string_view label, double value, int direction);

class TubeEqPanel {
 public:
  void draw(const FxFrame& f);
  int computed() const noexcept { return computed_; }

 private:
  int computed_ = 0;
};

}  // namespace app::inspector::panels
