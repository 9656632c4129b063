/*
 * Writes each channel into its own circular delay line and mixes back a copy read at a
 * sine-modulated distance behind the write position. The channels share one write index and one
 * phase, which advance once per frame after both are done. prepare sizes the lines, and process
 * leaves the audio untouched while they are too short to read.
 */
#include "engine/dsp/more/chorus.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/fast_trig.h"
#include "engine/dsp/flush.h"

namespace dsp::more {

Chorus::Chorus() : traces_(0, 0) {}

void Chorus::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  const auto n = static_cast<std::size_t>(std::floor(0.1f * rate_));
  for (auto& line : lines_) line.assign(n, 0.0f);
  // A smaller new line could otherwise leave the old index past its end.
  write_ = 0;
  traces_.set_sample_rate(rate_);
}

void Chorus::set_params(const ParamMap& params) noexcept {
  rate_hz_ = fx::read(params, "rate_hz", 0.8f);
  depth_ms_ = fx::read(params, "depth_ms", 3.0f);
  delay_ms_ = fx::read(params, "delay_ms", 12.0f);
  feedback_ = fx::read(params, "feedback", 0.0f);
  mix_ = fx::read(params, "mix", 0.4f);
}

void Chorus::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t len = lines_[0].size();
  // Also keeps the unsigned len - 2 below from wrapping.
  if (len < 3) return;
  const std::size_t n = std::min(left.size(), right.size());
  const float dry = 1.0f - mix_ / 2.0f;
  const float per_ms = rate_ * 0.001f;
  const auto longest = static_cast<double>(len - 2);
  const double step = static_cast<double>(rate_hz_) / static_cast<double>(rate_);
  float* io[2] = {left.data(), right.data()};
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 2; ++c) {
      const double s = fast_sin_turns(static_cast<float>(phase_ + 0.25 * c));
      // The 0.5 ms floor matters when depth exceeds delay: a delay of 2 ms with depth 3 ms would
      // reach -1 ms, ahead of the write position.
      const double ms = std::max(static_cast<double>(delay_ms_) + static_cast<double>(depth_ms_) * s, 0.5);
      double d = std::min(static_cast<double>(per_ms) * ms, longest);
      if (!(d > 0.0)) d = longest;  // a parameter that is not a number must not index the line
      // d is within 24 .. len - 2 samples, so r lies in (2, 2 len) and truncates to its floor.
      const double r = static_cast<double>(len) + static_cast<double>(write_) - d;
      // With len 4800 and a delay of 576 samples, write_ = 1000 gives r = 5224 and i0 = 424;
      // write_ = 10 gives 4234, which needs no wrap.
      const auto k = static_cast<std::size_t>(r);
      const std::size_t i0 = k >= len ? k - len : k;
      const std::size_t i1 = i0 + 1 == len ? 0 : i0 + 1;
      std::vector<float>& line = lines_[c];
      // i1 is one sample newer than i0, so a larger fraction means a shorter delay.
      const float wet = line[i0] + static_cast<float>(r - static_cast<double>(k)) * (line[i1] - line[i0]);
      const float x = io[c][i];
      line[write_] = flush(x + feedback_ * wet);
      io[c][i] = dry * x + mix_ * wet;
      peak = std::max(peak, std::fabs(io[c][i]));
    }
    write_ = write_ + 1 == len ? 0 : write_ + 1;
    phase_ += step;
    phase_ -= std::floor(phase_);
  }
  traces_.tap->set_bin(0, static_cast<float>(phase_));
  traces_.tap->set_bin(1, peak);
}

void Chorus::reset() noexcept {
  for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
}

}  // namespace dsp::more
