#pragma once
// Compact decoded sample audio shared by drum kits, sampled instruments and chop sources:
// at most two channels of signed 16-bit values with one float scale per 256-frame block of
// each channel (block floating point), two equal channels stored once. About half the memory
// of float samples, and quiet tails keep their detail because every block is scaled to its
// own peak. Immutable once made; shared by reference between kits, instruments and voices.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dsp::breaker::pcm {

// Frames per scale block.
inline constexpr std::size_t BLOCK = 256;

struct Pcm {
  // Channel c, frame i at c * frames + i; every value lies in -32767..32767.
  std::vector<int16_t> samples;
  // Channel c, block b at c * blocks + b.
  std::vector<float> scales;
  uint64_t frames = 0;
  uint64_t channels = 0;  // stored channels: 0, 1 or 2
  uint64_t blocks = 1;    // per channel: ceil(frames / BLOCK), at least 1
  float sample_rate = 0;
  bool stereo = false;  // the source had two or more channels, stored or not

  // Encodes decoded channels (all of the first channel's length) at `rate` Hz. The first two
  // channels are stored, or only the first when they agree within 1e-7 everywhere; further
  // channels are dropped. A shorter channel reads as zeros past its end. Loader threads.
  static Pcm encode(std::span<const std::vector<float>> channels, float rate);

  // The stored value of frame i of stored channel c (no bounds check on c or i).
  float at(std::size_t c, std::size_t i) const noexcept {
    return scales[c * blocks + i / BLOCK] * static_cast<float>(samples[c * frames + i]);
  }

  // Channel `channel` (the first when only one is stored) at a fractional frame position,
  // 4-point Catmull-Rom; frames outside the sample read as 0. Audio thread: touches only the
  // four frames around the position.
  float sample_at(std::size_t channel, double position) const noexcept;

  // Bytes held, as the kit loader counts them: 2 per sample value, 4 per scale.
  std::size_t memory() const noexcept { return samples.size() * 2 + scales.size() * 4; }
};

using PcmRef = std::shared_ptr<const Pcm>;

}  // namespace dsp::breaker::pcm
