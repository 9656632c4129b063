#pragma once
// Cabinets as response curves on the 60-point grid and the impulse responses made from them:
// filter sets summed at a fixed design rate, a minimum-phase response of a given length, and
// the offline convolution of a signal with it. Any thread; min_phase and convolve allocate
// and run large transforms, so they belong to rig builds and offline work, never to a block.

#include <cstdint>
#include <span>
#include <vector>

namespace tonecast {
enum class Instrument : std::uint8_t;
}

namespace tonecast::cab {

struct CabFilter {
  float freq = 0;
  float q = 0;
  std::uint8_t kind = 0;  // a dsp::BiquadKind
  float gain_db = 0;
};

// The summed gain in dB of the filters at `freq`, each designed at 96 kHz.
float filters_db(std::span<const CabFilter> filters, float freq);

// The six filters behind the starting rigs' cabinet.
std::span<const CabFilter> starter_cab(Instrument instrument) noexcept;

// The filter set of a cabinet model by its index in chain::cabs().
std::span<const CabFilter> model_filters(std::size_t index) noexcept;

// 60 points of the filters' response, each clamped to lo .. hi dB.
std::vector<float> curve_of(std::span<const CabFilter> filters, float lo, float hi);

// n samples of a minimum-phase response whose magnitude follows the curve (at least two
// points) at `rate`.
std::vector<float> min_phase(std::span<const float> curve, std::size_t n, float rate);

// The signal through the response, as long as the signal.
std::vector<float> convolve(std::span<const float> x, std::span<const float> h);

// The response length of a rig's cabinet at a rate: about 21 ms for guitar, 43 ms for bass.
std::size_t cab_taps(Instrument instrument, double rate) noexcept;

}  // namespace tonecast::cab
