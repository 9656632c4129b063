#pragma once
// The delay lines of the classic comb and all-pass reverb network, shared by the hall unit and
// the reverb's classic algorithm. Buffers are sized in prepare; clear runs on the audio thread
// and neither allocates nor moves the position.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dsp::builtin {

// A feedback comb with a one-pole damping filter in its loop (`store` is the filter's state).
struct CombLine {
  std::vector<float> buf;
  std::uint32_t pos = 0;
  float store = 0.0f;

  void clear() noexcept {
    std::fill(buf.begin(), buf.end(), 0.0f);
    store = 0.0f;
  }
};

struct AllPassLine {
  std::vector<float> buf;
  std::uint32_t pos = 0;

  void clear() noexcept { std::fill(buf.begin(), buf.end(), 0.0f); }
};

}  // namespace dsp::builtin
