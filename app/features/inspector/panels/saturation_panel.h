#pragma once
// The saturator's panel as a view object, one per device: the character picker, the transfer
// box (the device's own curve with the part the live peak sweeps), a drive meter of four
// zones, a sine before and after the curve and the harmonics the curve adds, and the knob
// strip. It keeps the smoothed peak and drive level and its pictures, each remade only when
// a fingerprint of its inputs changes. Main thread, inside a frame; the pure parts any thread.

#include <array>
#include <cstdint>
#include <string_view>

#include "app/features/inspector/panels/fx_frame.h"
#include "engine/model/param_map.h"
#include "panels/geometry.h"

namespace app::inspector::panels {

// What the curve does, read from the parameters: mode 0..8, drive gain (with punish), the
// device's compensation, output gain and mix.
struct SatSettings {
  std::uint8_t mode = 4;
  double drive_db = 6;
  bool punish = false, auto_gain = true;
  float drive = 1, comp = 1;
  double output = 1, mix = 1;
};
SatSettings sat_settings(const dsp::ParamMap& params);
// The device's static transfer of an input value: o · ((1 − w) x + shape(x · g) · c · w).
double sat_transfer(const SatSettings& s, double x) noexcept;
// The magnitudes h0..h10 of one period of a sine of peak `amp` through the transfer (h0 = 0),
// and the distortion in percent of h2..h10 against h1.
std::array<double, 11> sat_harmonics(const SatSettings& s, double amp) noexcept;
double sat_thd(const std::array<double, 11>& h) noexcept;
// The drive meter's word for a level in dB: "—" at −24 or below, then CLEAN, WARM, DRIVEN,
// CRUSHED by twelve dB.
std::string_view drive_zone(double level_db) noexcept;
// The character names by mode.
std::string_view sat_mode_name(int mode) noexcept;

class SaturationPanel {
 public:
  void draw(const FxFrame& f);

  // The meter state after the last frame (peak 0..1, drive level dB).
  float peak() const noexcept { return peak_; }
  float level() const noexcept { return level_; }
  // How many times a picture was worked out (the cache's test).
  int computed() const noexcept { return computed_; }

 private:
  float peak_ = 0, level_ = -60;
  int computed_ = 0;
};

}  // namespace app::inspector::panels
