/*
 * Mixes metronome bursts into an audio block. render_mix asks next_click for the first tick in map
 * samples, walks the block in transport samples, starts a burst where the two meet and then
 * searches again from one sample later. The burst's remaining length, phase and pitch live in
 * Click, so a burst cut off by the end of a block goes on in the next call on the same object.
 */
#include "engine/tempo/click.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/tempo/tempo_map.h"

namespace tempo {
namespace {

constexpr std::uint64_t k_none = std::numeric_limits<std::uint64_t>::max();

struct Next {
  std::uint64_t sample = k_none;  // map sample of the next click
  bool downbeat = false;
};

// The first click at or after map sample `m`. Rounding may put a tick's sample before `m`;
// then the search moves on past it, at most four times.
Next next_click(const TempoMap& map, std::uint64_t m, float rate) noexcept {
  double t = static_cast<double>(m) / rate;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const TempoMap::Tick tick = map.next_tick(t, 1);
    // The 1e-6 taken off before rounding up keeps a tick computed as 24000.0000001 on sample 24000
    // instead of 24001.
    const double s = std::max(std::ceil(static_cast<double>(rate) * tick.time - 1e-6), 0.0);
    if (s >= static_cast<double>(m))
      return Next{static_cast<std::uint64_t>(s), tick.kind == TempoMap::TickKind::bar};
    t = tick.time + 1e-6;
  }
  return Next{};
}

}  // namespace

void Click::render_mix(const TempoMap& map, std::uint64_t position, std::uint64_t delay, float gain_left,
                       float gain_right, std::span<float> left, std::span<float> right,
                       float sample_rate) noexcept {
  const std::uint64_t frames = std::min(left.size(), right.size());
  const float burst_len = sample_rate * 0.03f;
  Next next = next_click(map, position > delay ? position - delay : 0, sample_rate);
  // Frames before the delay get nothing: with position 0 and delay 100 the loop starts at e = 100,
  // so e - delay cannot wrap below zero.
  for (std::uint64_t e = std::max(position, delay); e - position < frames; ++e) {
    const std::uint64_t i = e - position;
    if (e - delay == next.sample) {
      remaining = static_cast<std::uint64_t>(burst_len);
      phase = 0;
      freq = next.downbeat ? 1600.0f : 1000.0f;
      next = next_click(map, next.sample + 1, sample_rate);
    }
    if (remaining > 0) {
      const float env = static_cast<float>(remaining) / burst_len;
      const float v = std::sin(2.0f * std::numbers::pi_v<float> * phase) * env * env * 0.4f;
      left[i] += v * gain_left;
      right[i] += v * gain_right;
      phase += freq / sample_rate;
      phase -= std::floor(phase);
      --remaining;
    }
  }
}

}  // namespace tempo
