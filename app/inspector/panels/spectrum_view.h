#pragma once
// A spectrum shown by a panel: the analyser of a tap's audio ring and the smoothed levels at
// points spread evenly over a logarithmic frequency axis. Main thread; the analyser is made on
// first use and belongs to the panel state that holds the view.

#include <cstddef>
#include <memory>
#include <vector>

#include "app/inspector/panels/curves.h"

namespace dsp::tap {
class Ring;
class Spectrum;
}  // namespace dsp::tap

namespace app::inspector::panels {

struct SpectrumView {
  std::shared_ptr<dsp::tap::Spectrum> analyser;
  std::vector<float> values;  // dB at each point of the axis
};

// Brings `view` up to date from `ring`: n points from axis.fmin to axis.fmax, each the loudest
// bin of its share of the axis plus `tilt` dB per octave above 1 kHz; a point rises at once
// and falls at most 48 dB a second over `dt` seconds (at most 0.1).
void spectrum_curve(SpectrumView& view, const dsp::tap::Ring& ring, std::size_t n, double sample_rate,
                    double dt, double tilt, const FreqAxis& axis);
// Whether a curve has anything to show: a value of -120 dB or more.
bool spectrum_audible(const SpectrumView& view) noexcept;
// The points of the values across `r`: `floor_db` at the bottom, `top_db` at the top, clamped.
std::vector<Vec2> spectrum_points(std::span<const float> values, Rect r, float floor_db, float top_db);

}  // namespace app::inspector::panels
