/*
 * Derives the per-step envelope coefficients that Envelope::step applies, and moves the drift
 * generators in ticks of 32 samples.
 */
#include "engine/dsp/videz/modulation.h"

#include <algorithm>
#include <numbers>

namespace dsp::videz::mod {

void Envelope::configure(float attack_ms, float decay_ms, float sustain, float release_ms, bool looping,
                         float rate4) noexcept {
  sus = std::clamp(sustain, 0.0f, 1.0f);
  loop = looping;
  if (cache[0] == attack_ms && cache[1] == decay_ms && cache[2] == release_ms && cache[3] == rate4) return;
  cache[0] = attack_ms;
  cache[1] = decay_ms;
  cache[2] = release_ms;
  cache[3] = rate4;
  // Charging toward 1.3 passes 1 after ln(1.3 / 0.3) = 1.4663 time constants, hence the factor.
  // The decay and release factor is ln 100, a fall of 40 dB.
  ca = float(1 - std::exp(-1.4663372 / std::max(std::max(double(attack_ms), 0.25) * 0.001 * rate4, 1.0)));
  cd = float(std::exp(-4.60517 / std::max(double(decay_ms) * 0.001 * rate4, 1.0)));
  cr = float(std::exp(-4.60517 / std::max(double(release_ms) * 0.001 * rate4, 1.0)));
}

void Drift::tick(double rate) noexcept {
  const double tick_s = std::max(32.0 / rate, 1e-6);
  if (--countdown <= 0) {
    target = next_random(rng);
    const double r = next_random(rng);
    // Maps -1..1 to 0.3..1.5 s: r = 0 holds for 0.9 s, about 1350 ticks at 48 kHz.
    const double hold = (r * 0.5 + 0.5) * 1.2 + 0.3;
    countdown = std::max<std::int64_t>(std::int64_t(hold / tick_s), 1);
  }
  const float k = float(std::min(32.0 / rate * 2.2, 1.0));
  s1 += k * (target - s1);
  s2 += k * (s1 - s2);
}

}  // namespace dsp::videz::mod
