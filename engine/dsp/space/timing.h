#pragma once
// The space reverb's numbers without a device, for its panel: decay time at a frequency,
// build-up time, early reflections and pre-delay, all read from a parameter map with the
// device's fallbacks; and the upgrade of parameter maps stored before the algorithms
// existed. Any thread; pure functions.

#include <utility>
#include <vector>

#include "engine/dsp/processor.h"

namespace dsp::space {

// Seconds for the tail to fall 60 dB at `freq_hz` (the panel asks 250 Hz and 6000 Hz).
float rt60(const ParamMap& params, float sample_rate, float freq_hz);
// The same from the settings themselves; `algo` 0..5.
float rt60(int algo, float size, float damping, float decay_s, float sample_rate, float freq_hz) noexcept;

// Seconds the tail takes to build up: through the diffusers and twice round the shortest line.
float build_secs(const ParamMap& params);

// The early reflections after the pre-delay: (seconds, dB) in tap order; none for classic,
// plate and early 0.
std::vector<std::pair<float, float>> early_taps(const ParamMap& params);

// The pre-delay in seconds at `bpm` (unlimited: the device also caps it to its line).
double predelay_secs(const ParamMap& params, double bpm);

// Adds the keys a map stored before the algorithms lacks (it keeps playing classic); true
// when it changed the map. Engine side.
bool migrate(ParamMap& params);

// The one-pole damping coefficient p (y = (1 - p) x + p y-1) of a late line whose broadband
// loop gain is 10^log10_gain, so the highs (8 kHz, or 0.45 x rate) decay in
// decay x (1 - 0.85 damping). 0 when damping is below 0.001.
float damping_pole(float log10_gain, float damping, float sample_rate) noexcept;

// The algorithm a map names: `algo` rounded and clamped to 0..5, 0 (classic) when missing.
int algo_of(const ParamMap& params) noexcept;

}  // namespace dsp::space
