#pragma once
// A spectrum shown by a panel: the analyser of a tap's audio ring and the smoothed levels at
// points spread evenly over a logarithmic frequency axis. The analyser runs only while the
// ring receives samples; when they stop the curve falls to the floor. Main thread; the
// analyser is made on first use and belongs to the panel state that holds the view.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/features/inspector/panels/curves.h"

namespace dsp::tap {
class Ring;
class Spectrum;
}  // namespace dsp::tap

namespace app::inspector::panels {

struct SpectrumView {
  std::shared_ptr<dsp::tap::Spectrum> analyser;  // 8192 samples a frame
  std::vector<float> curve;                      // dB at each point of the axis
  std::uint64_t last_position = 0;               // the ring's write position seen last
  float still_time = 0;                          // since the write position last moved
};

// Brings `view` up to date from `ring`: n points, point i at the fraction (i + 0.5) / n of the
// axis from axis.fmin to axis.fmax, each the power mean of the bins within a semitone of its
// frequency (interpolated between two bins where that band is narrower than 1.5 bins) tilted by
// `tilt` dB per octave around 1 kHz. A point rises by min(30 dt, 1) of the way and falls at
// most 26 dB a second over `dt` seconds (the frame's time, as the caller bounds it); 0.15 s
// after the ring stops moving the analyser stops and every point falls to -140 dB.
void spectrum_curve(SpectrumView& view, const dsp::tap::Ring& ring, std::size_t n, double sample_rate,
                    double dt, double tilt, const FreqAxis& axis);
// Whether a curve has anything to show: a value of -120 dB or more.
bool spectrum_audible(const SpectrumView& view) noexcept;
// The points of the values across `r`: `floor_db` at the bottom, `top_db` at the top, clamped
// to 2 % of the height below the bottom and to the top.
std::vector<Vec2> spectrum_points(std::span<const float> values, Rect r, float floor_db, float top_db);

}  // namespace app::inspector::panels
