#pragma once
// Decoded audio as the rest of the program shares it: one or two channels of 32-bit float
// samples (full scale ±1.0) at one sample rate, immutable once built and passed around by
// shared pointer, so readers on any thread never copy it.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace media {

using Channels = std::vector<std::vector<float>>;

struct AudioData {
  Channels channels;  // all of the same length, at least one
  double sample_rate = 0;

  size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
  // One channel for frames [start, end), clamped to the audio: the average of the first two
  // channels, or a copy of the only one.
  std::vector<float> mono(size_t start, size_t end) const;
};

using AudioRef = std::shared_ptr<const AudioData>;

// The down-mix behind AudioData::mono, for frames [from, to) clamped to the first channel's
// length: (first + second) × 0.5, further channels unused; a single channel unchanged.
std::vector<float> mix_mono(std::span<const std::vector<float>> channels, size_t from, size_t to);

// The channel that feeds the right side: the second when there are two or more, else the only
// one. Precondition: at least one channel.
const std::vector<float>& right_channel(const AudioData& audio);

}  // namespace media
