#pragma once
// Videz's control signals: the two envelopes (advanced at the oversampled rate), the two
// LFOs, the slow analog drift generators, parameter smoothing and the 32-bit xorshift
// noise every random value comes from. Plain state and inline steps; audio thread.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "engine/dsp/xorshift.h"

namespace dsp::videz::mod {

// One 32-bit xorshift step.
inline std::uint32_t next_state(std::uint32_t& x) noexcept {
  x = xorshift(x);
  return x;
}

// One 32-bit xorshift step mapped to -1..1.
inline float next_random(std::uint32_t& x) noexcept {
  // Scaling by 2⁻³² is exact, like the division it stands for.
  return -1.0f + 2.0f * float(double(next_state(x)) * 0x1p-32);
}

// ADSR with an exponential decay and release (40 dB over the set time) and an attack that
// charges toward 1.3 so that it reaches 1 after the attack time.
struct Envelope {
  enum Stage : std::uint8_t { idle, attack, decay, sustain, release };
  float level = 0;
  Stage stage = idle;
  bool loop = false;
  float sus = 1, ca = 1, cd = 0, cr = 0;
  float cache[4] = {-1, -1, -1, -1};  // attack ms, decay ms, release ms, rate

  // Recomputes the coefficients only when one of their inputs changed.
  void configure(float attack_ms, float decay_ms, float sustain, float release_ms, bool looping,
                 float rate4) noexcept;
  void trigger() noexcept { stage = attack; }
  void release_now() noexcept {
    if (stage != idle) stage = release;
  }
  void clear() noexcept {
    level = 0;
    stage = idle;
  }
  float step() noexcept {
    switch (stage) {
      case attack:
        level += (1.3f - level) * ca;
        if (level >= 1) {
          level = 1;
          stage = decay;
        }
        break;
      case decay:
        level = sus + (level - sus) * cd;
        if (std::abs(level - sus) <= std::max(1 - sus, 0.001f) * 0.01f) stage = loop ? attack : sustain;
        break;
      case sustain:
        level += (sus - level) * 0.002f;
        break;
      case release:
        level *= cr;
        if (level < 1e-5f) {
          level = 0;
          stage = idle;
        }
        break;
      case idle:
        break;
    }
    return level;
  }
  // Four steps, their levels into out. A held sustain settles where its step no longer moves
  // the level; from there on the four levels are that level, without stepping.
  void step4(float* out) noexcept {
    if (stage == sustain && level + (sus - level) * 0.002f == level) {
      out[0] = out[1] = out[2] = out[3] = level;
      return;
    }
    for (std::size_t j = 0; j < 4; ++j) out[j] = step();
  }
};

struct Lfo {
  double phase = 0;
  std::uint32_t rng = 7;
  float fresh = 0, previous = 0, out = 0;

  // Advances by `inc` cycles and returns the output of `shape` (0..6). Inline: the device
  // steps both LFOs every output sample.
  float step(double inc, int shape) noexcept {
    phase += inc;
    if (phase >= 1) {
      phase -= std::floor(phase);
      previous = fresh;
      fresh = next_random(rng);
    }
    const float p = float(phase);
    switch (shape) {
      case 1:
        out = p < 0.5f ? 1.0f : -1.0f;
        break;
      case 2:
        out = -1 + 2 * p;
        break;
      case 3:
        out = 1 - 2 * p;
        break;
      case 4:
        out = std::sin(2 * std::numbers::pi_v<float> * p);
        break;
      case 5:
        out = fresh;
        break;
      case 6:
        out = previous + (0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * p)) * (fresh - previous);
        break;
      default:
        out = 1 - 4 * std::abs(p - 0.5f);
        break;
    }
    return out;
  }
};

// Slow random wander of one pitch or the cutoff: a new target every 0.3 to 1.5 s, reached
// through two smoothing stages.
struct Drift {
  std::uint32_t rng = 11;
  float target = 0, s1 = 0, s2 = 0;
  std::int64_t countdown = 0;

  void tick(double rate) noexcept;
};

// A parameter value moved toward its target through two one-pole stages (3 ms each).
struct Smoothed {
  float target = 0, stage = 0, value = 0;
  void snap() noexcept { stage = value = target; }
  void step(float d) noexcept {
    stage += d * (target - stage);
    value += d * (stage - value);
  }
};

}  // namespace dsp::videz::mod
