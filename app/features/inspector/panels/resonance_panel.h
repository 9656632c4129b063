#pragma once
// The Resonance suppressor's panel as a view object, one per device: the input and output
// spectra, the cut per band hanging from the top (smoothed from the device's tap), the depth
// limit, the band edges to drag, the depth knob with a meter of the cut now, and the stereo,
// delta and six knobs. It keeps the smoothed cuts and its read buffer. Main thread; the pure
// parts any thread.

#include <array>
#include <span>
#include <string>
#include <vector>

#include "app/features/inspector/panels/fx_frame.h"

namespace app::inspector::panels {

// One frame of the band smoothing: toward the newest frame while active (up by `r` of the gap,
// down by at most `fall` dB), else down toward 0.
void smooth_band_cuts(std::span<float> smoothed, std::span<const float> frame, bool active, float r,
                      float fall) noexcept;
// The newest complete frame of 128 band cuts in a 256-value history whose ring has been
// written `written` times.
std::array<float, 128> newest_cut_frame(std::span<const float> history, std::uint64_t written) noexcept;
// "LATENCY 21 MS · COMPENSATED": 1024 samples, 2048 above 60 kHz.
std::string resonance_latency_text(double sample_rate);
// "0.0 dB" below 0.05, else "-3.2 dB".
std::string resonance_cut_text(double cut_db);

class ResonancePanel {
 public:
  void draw(const FxFrame& f);
  std::span<const float> cuts() const noexcept { return smoothed_; }

 private:
  std::array<float, 128> smoothed_{};
  std::vector<float> history_;
};

}  // namespace app::inspector::panels
