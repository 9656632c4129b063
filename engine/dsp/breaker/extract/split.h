#pragma once
// Separating a drum recording into eight stems with the splitter network: short-time spectra
// of each channel, the network over overlapping 256-frame blocks on a few scoped worker
// threads, blended class masks applied to every channel's spectrum, and the inverse
// transform. Runs on the extraction job's thread; the workers only run forward passes.

#include <array>
#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/util/result.h"

namespace dsp::breaker::extract::net {
struct Net;
}

namespace dsp::breaker::extract::split {

inline constexpr double k_rate = 44100.0;
inline constexpr std::size_t k_stems = 8;
inline constexpr std::size_t k_max_samples = 39'690'000;  // 900 s at 44.1 kHz

using Channels = std::vector<std::vector<float>>;
// Per channel, one 1025-bin spectrum per frame.
using Frames = std::vector<std::vector<std::complex<float>>>;

// The stems in class order kick, snare, tom, hat, cymbal, perc, other, bass; each with the
// input's channels and length.
struct Stems {
  std::array<Channels, k_stems> stem;
};

// Hann 2048, hop 512, frames centred on 512 × i with the ends reflected.
Frames stft(const std::vector<float>& x);
std::vector<float> istft(const Frames& frames, std::size_t n);
std::vector<Frames> channel_spectra(const Channels& channels);

// Starts of the 256-frame blocks over `frames` frames.
std::vector<std::size_t> block_starts(std::size_t frames);
// Worker threads for `hardware` processors the process may use (0: unknown).
std::size_t worker_count(std::size_t hardware);

// Errors: "the audio is empty", "the audio is longer than 15 minutes", "cancelled", the
// network's message, or "could not start the drum splitter's workers".
util::Result<Stems> split(const std::shared_ptr<const net::Net>& net, const Channels& input,
                          std::atomic<uint32_t>& progress, const std::atomic<bool>& cancel);

}  // namespace dsp::breaker::extract::split
