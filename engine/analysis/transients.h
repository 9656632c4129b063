#pragma once
// The one transient detector: attacks (note starts, drum hits, plucks) in one channel as
// sample indices, strictly increasing. Time stretching, warp markers, elastic quantise, the
// beat tracker and the clip onset listing all call it. A peak of the log-magnitude flux counts
// only where the energy of one of four bands (edges 200, 800, 3200 Hz) rises clearly; each
// accepted peak then moves back to where the attack starts in the waveform.
//
// Pure and reentrant: any thread; nothing survives the call. Input shorter than 3072 samples
// or with a peak under 1e-6 gives no transients. Samples that are not finite read as silence.

#include <cstdint>
#include <span>
#include <vector>

namespace stretch::onset {

// sensitivity 1 is neutral, larger finds more (callers pass 0.3 … 3; below 0.1 acts as 0.1).
std::vector<std::uint64_t> transients(std::span<const float> samples, float sample_rate, float sensitivity);

}  // namespace stretch::onset
