#pragma once
// Test material whose right answer is known: synthetic guitar and bass parts, played through
// reference amps and cabinets of our own (the true rigs), optionally in a backing mix and a
// room. Deterministic: the same arguments give the same samples. Pure; any thread.

#include <cstdint>
#include <utility>
#include <vector>

namespace tonecast::bench {

struct TrueRig {
  enum Model : int { Clean = 0, Crunch = 1, HighGain = 2, Bass = 3 };
  // The reference amp and its cabinet; as long as the input.
  static std::vector<float> process_raw(int model, const std::vector<float>& x, float rate);
};

// The reference cabinet of a model: trunc(rate * 0.04) taps.
std::vector<float> true_cab(int model, float rate);

// A part of trunc(rate * seconds) samples; styles 0 to 2 are guitar parts, 3 a bass line.
std::vector<float> performance(int style, std::uint32_t seed, float rate, double seconds);

// Adds one additively synthesised string note into `buf` from `start`.
void pluck(std::vector<float>& buf, std::size_t start, bool bass, std::uint32_t& state, float rate, float f0,
           float amplitude, float seconds, float mute);

// Drums, a synth part and a second instrument (a guitar when the part is a bass, else a bass).
std::pair<std::vector<float>, std::vector<float>> backing(std::size_t n, bool bass, std::uint32_t seed,
                                                          float rate, float level);

// An echo and a small reverberation around a mono part.
std::pair<std::vector<float>, std::vector<float>> add_space(const std::vector<float>& x, float rate);

}  // namespace tonecast::bench
