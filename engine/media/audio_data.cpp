#include "engine/media/audio_data.h"

#include <algorithm>

namespace media {

std::vector<float> AudioData::mono(size_t start, size_t end) const { return mix_mono(channels, start, end); }

std::vector<float> mix_mono(std::span<const std::vector<float>> channels, size_t from, size_t to) {
  if (channels.empty()) return {};
  const std::vector<float>& first = channels[0];
  to = std::min(to, first.size());
  from = std::min(from, to);
  if (channels.size() == 1) return std::vector<float>(first.begin() + from, first.begin() + to);
  // A second channel shorter than the first would be read past its end; mix only what both hold.
  const std::vector<float>& second = channels[1];
  to = std::min(to, second.size());
  from = std::min(from, to);
  std::vector<float> out(to - from);
  for (size_t i = from; i < to; ++i) out[i - from] = (first[i] + second[i]) * 0.5f;
  return out;
}

const std::vector<float>& right_channel(const AudioData& audio) {
  return audio.channels.size() >= 2 ? audio.channels[1] : audio.channels.front();
}

}  // namespace media
