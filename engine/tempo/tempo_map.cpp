#include "engine/tempo/tempo_map.h"

#include <algorithm>
#include <cmath>

namespace tempo {
namespace {

std::uint32_t limit_sig(std::uint32_t value) { return std::clamp<std::uint32_t>(value, 1, 64); }

}  // namespace

TempoMap::TempoMap(double bpm, std::uint32_t sig_num, std::uint32_t sig_den) noexcept
    : bpm_(std::isfinite(bpm) ? std::clamp(bpm, 20.0, 999.0) : 120.0),
      sig_num_(limit_sig(sig_num)),
      sig_den_(limit_sig(sig_den)) {}

TempoMap::Meter TempoMap::at_sample(std::uint64_t position, double sample_rate) const noexcept {
  (void)position;
  (void)sample_rate;
  return Meter{bpm_, sig_num_, sig_den_};
}

double TempoMap::sec_to_beat(double seconds) const noexcept { return seconds * bpm_ / 60.0; }

double TempoMap::beat_to_sec(double beat) const noexcept { return beat * 60.0 / bpm_; }

double TempoMap::beats_between(double from_seconds, double to_seconds) const noexcept {
  return (to_seconds - from_seconds) / (60.0 / bpm_);
}

double TempoMap::bar_to_beat(double bar) const noexcept { return bar * sig_num_ * 4.0 / sig_den_; }

double TempoMap::beat_to_bar(double beat) const noexcept { return beat / (sig_num_ * 4.0 / sig_den_); }

TempoMap::Tick TempoMap::next_tick(std::uint32_t subdivision, double seconds) const noexcept {
  const double sub = subdivision < 2 ? 1.0 : static_cast<double>(subdivision);
  const double tick = 4.0 / sig_den_ / sub;
  const double beat = sec_to_beat(seconds);
  const double n = std::max(std::ceil(beat / tick - 1e-7), 0.0);
  TickKind kind = TickKind::subdivision;
  if (std::fmod(n, sub * sig_num_) == 0) {
    kind = TickKind::bar;
  } else if (std::fmod(n, sub) == 0) {
    kind = TickKind::beat;
  }
  return Tick{kind, beat_to_sec(n * tick)};
}

}  // namespace tempo
