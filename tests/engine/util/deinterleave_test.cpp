#include "engine/util/deinterleave.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// Every channel count and frame count around the four-by-four tiles: whole tiles, a tail of
// channels, a tail of frames, both, and the capture path's widest case. Each sample is
// distinct, and the runs are padded so that a write past a run's end shows.
TEST(Deinterleave, EverySampleLandsInItsChannelAndNothingElseIsTouched) {
  constexpr float k_untouched = -1.0f;
  constexpr std::size_t k_pad = 5;
  for (std::size_t channels : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u, 64u}) {
    for (std::size_t frames : {0u, 1u, 3u, 4u, 5u, 8u, 63u, 64u, 1024u}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
      std::vector<float> in(channels * frames);
      for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i);
      std::vector<std::vector<float>> runs(channels, std::vector<float>(frames + k_pad, k_untouched));
      std::vector<float*> out;
      for (auto& r : runs) out.push_back(r.data());

      util::deinterleave(in.data(), channels, frames, out.data());

      for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t f = 0; f < frames; ++f) ASSERT_EQ(runs[c][f], in[f * channels + c]) << c << "," << f;
        for (std::size_t f = frames; f < frames + k_pad; ++f) ASSERT_EQ(runs[c][f], k_untouched);
      }
    }
  }
}

}  // namespace
