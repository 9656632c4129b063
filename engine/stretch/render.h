#pragma once
// Signal-level stretch rendering: source channels, a time map in samples and a pitch shift
// in, output channels out. Finds the attacks (pinned to the warp markers), runs the engine
// of the resolved mode, and shifts pitch by stretching P times longer and reading back P
// times faster through the windowed-sinc resampler.
//
// Off the audio thread only (command threads, the warp edit's render step, the tempo
// conform): it allocates and may take seconds.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/model/stretch.h"
#include "engine/stretch/time_map.h"

namespace stretch {

using Channels = std::vector<std::vector<float>>;

struct RenderParams {
  std::vector<std::uint64_t> pins;  // warp marker positions, source samples
  double pitch = 0.0;               // semitones, clamped to ±24
  bool formant = true;
  Mode resolved = Mode::poly;
};

// Mean of the channels over frames first … end - 1 (each channel read up to its own length).
std::vector<float> mono_mix(const Channels& channels, std::size_t first, std::size_t end);

// C channels of out_frames samples (the input copied unchanged when nothing moves).
Channels render(const Channels& channels, const TimeMap& map, std::size_t out_frames,
                const RenderParams& params, float sample_rate);

// The first power of two from 1024 up not below 0.085 × 0.75 × rate: the poly engine's
// longest transform (4096 at 44.1 and 48 kHz).
std::size_t longest_fft(float sample_rate);

}  // namespace stretch
