#include "engine/dsp/breaker/pcm.h"

#include <algorithm>
#include <cmath>

namespace dsp::breaker::pcm {
namespace {

bool same_channel(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    // Measured in double against 1e-7 itself: the float nearest 1e-7 lies above it. A
    // difference that is not a number fails the test.
    if (!(std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i])) <= 1e-7)) return false;
  return true;
}

}  // namespace

Pcm Pcm::encode(std::span<const std::vector<float>> channels, float rate) {
  Pcm p;
  p.sample_rate = rate;
  p.frames = channels.empty() ? 0 : channels.front().size();
  p.stereo = channels.size() >= 2;
  p.channels = channels.empty()                                                   ? 0
               : (channels.size() == 1 || same_channel(channels[0], channels[1])) ? 1
                                                                                  : 2;
  p.blocks = std::max<uint64_t>(1, (p.frames + BLOCK - 1) / BLOCK);
  p.samples.resize(p.channels * p.frames);
  p.scales.resize(p.channels * p.blocks);
  for (std::size_t c = 0; c < p.channels; ++c) {
    const std::vector<float>& src = channels[c];
    // Frames past a short channel's end count as silence.
    auto in = [&](std::size_t i) { return i < src.size() ? src[i] : 0.0f; };
    for (std::size_t b = 0; b < p.blocks; ++b) {
      const std::size_t from = b * BLOCK;
      const std::size_t to = std::min<std::size_t>(p.frames, from + BLOCK);
      float peak = 0;
      for (std::size_t i = from; i < to; ++i) {
        // Values that are not finite are left out: an infinite peak would give the block an
        // infinite scale, and every frame of it would read back as NaN.
        const float a = std::fabs(in(i));
        if (std::isfinite(a) && a > peak) peak = a;
      }
      const float scale = peak / 32767.0f;
      p.scales[c * p.blocks + b] = scale;
      // In double, so a sample at exactly half the peak rounds as the halfway case it is.
      const double mul = scale > 0 ? 1.0 / static_cast<double>(scale) : 0.0;
      int16_t* out = p.samples.data() + c * p.frames;
      for (std::size_t i = from; i < to; ++i) {
        const double v = std::round(static_cast<double>(in(i)) * mul);  // halves away from zero
        out[i] = std::isnan(v) ? int16_t{0} : static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
      }
    }
  }
  return p;
}

float Pcm::sample_at_edge(std::size_t channel, double position) const noexcept {
  if (channels == 0) return 0;
  const std::size_t c = std::min<std::size_t>(channel, channels - 1);
  const double fl = std::floor(position);
  // Positions far outside the sample: nothing to blend (also keeps the integer conversion safe).
  if (!(fl >= -3.0 && fl <= static_cast<double>(frames) + 2.0)) return 0;
  const int64_t i = static_cast<int64_t>(fl);
  const float t = static_cast<float>(position - fl);
  const int64_t n = static_cast<int64_t>(frames);
  auto v = [&](int64_t k) { return k >= 0 && k < n ? at(c, static_cast<std::size_t>(k)) : 0.0f; };
  return catmull_rom(v(i - 1), v(i), v(i + 1), v(i + 2), t);
}

}  // namespace dsp::breaker::pcm
