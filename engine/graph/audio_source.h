#pragma once
// Decoded audio the renderer plays clips from: channels of 32-bit floats at the engine rate
// (one channel means mono), shared read-only by the engine's asset table and every plan.

#include <cstddef>
#include <memory>
#include <vector>

namespace graph {

struct AudioSource {
  std::vector<std::vector<float>> channels;  // all of one length
  double sample_rate = 48000;

  std::size_t frames() const noexcept { return channels.empty() ? 0 : channels.front().size(); }
};

using AudioPtr = std::shared_ptr<const AudioSource>;

}  // namespace graph
