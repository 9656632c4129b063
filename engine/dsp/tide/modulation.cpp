/*
 * Steps an envelope and an LFO through time given in milliseconds. The envelope is a stage machine
 * whose position runs 0 to 1 within the timed stages, and time left over when attack or hold ends
 * flows into the next stage. The LFO keeps a phase: run_free moves it, output reads the shape
 * there, and restart seeds the random pair that the random shapes read.
 */
#include "engine/dsp/tide/modulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp::tide::voice {

namespace {

// (1 - e^(k p)) / (1 - e^k) with k = -6c; linear for |c| < 0.001.
inline float curve(float c, float p) noexcept {
  // At c = 0 the formula below would be 0/0; p is its limit.
  if (std::abs(c) < 0.001f) return p;
  // Positive c rises early: c = 0.5 gives k = -3, so p = 0.5 yields about 0.82.
  const float k = -6 * c;
  return (1 - std::exp(k * p)) / (1 - std::exp(k));
}

}  // namespace

float Env::advance(const EnvSpec& spec, float dt) noexcept {
  const float attack = std::max(spec.attack, 0.01f), hold = std::max(spec.hold, 0.01f);
  const float decay = std::max(spec.decay, 0.01f), release_ms = std::max(spec.release, 0.01f);
  float time = dt;
  for (;;) {
    switch (stage) {
      case Attack:
        position += time / attack;
        if (position < 1) {
          level = start + (1 - start) * curve(spec.attack_curve, position);
          return level;
        }
        // The overshoot goes back to milliseconds: a 2 ms attack given 3 ms reaches position 1.5
        // and hands 1 ms on.
        time = attack * (position - 1);
        position = 0;
        level = 1;
        stage = spec.hold > 0.01f ? Hold : Decay;
        continue;
      case Hold:
        position += time / hold;
        level = 1;
        if (position < 1) return level;
        time = hold * (position - 1);
        position = 0;
        stage = Decay;
        continue;
      case Decay:
        position += time / decay;
        if (position < 1) {
          level = 1 - (1 - spec.sustain) * curve(spec.decay_curve, position);
          return level;
        }
        level = spec.sustain;
        stage = Sustain;
        return level;
      case Sustain:
        level = spec.sustain;
        return level;
      case Release:
        position += dt / release_ms;
        if (position < 1) {
          level = start * (1 - curve(spec.release_curve, position));
          return level;
        }
        level = 0;
        stage = Idle;
        return 0;
      default:
        level = 0;
        return 0;
    }
  }
}

float Lfo::shape_at(const LfoSpec& spec, std::span<const float> points, float p) const noexcept {
  switch (spec.shape) {
    case 0:
      return std::sin(2 * std::numbers::pi_v<float> * p);
    case 1:
      return p < 0.25f ? 4 * p : p < 0.75f ? 2 - 4 * p : 4 * p - 4;
    case 2:
      return 2 * p - 1;
    case 3:
      return 1 - 2 * p;
    case 4:
      return p < 0.5f ? 1.0f : -1.0f;
    case 5:
      return held;
    case 6:
      // Smoothstep arrives at next just as step_random turns next into held, so the curve has no
      // jump at the cycle boundary.
      return held + p * p * (3 - 2 * p) * (next - held);
    default:
      break;
  }
  const std::size_t count = std::max<std::size_t>(points.size(), 1);
  const std::size_t n = std::min<std::size_t>({std::max<std::uint64_t>(spec.steps, 2), count, 16});
  if (points.empty()) return 0;
  // Keeping p below 1 keeps the floor at n - 1 or less.
  const float x = std::clamp(p, 0.0f, 0.999999f) * float(n);
  const float fl = std::floor(x);
  const std::size_t i = std::size_t(fl) % n, j = (std::size_t(fl) + 1) % n;
  if (spec.smooth <= 0.001f) return points[i];
  // The glide fills the last part of a step: smooth 0.25 holds the point until 0.75, and is
  // halfway to its neighbour at 0.875.
  const float u = std::clamp((x - fl - (1 - spec.smooth)) / spec.smooth, 0.0f, 1.0f);
  return points[i] + u * (points[j] - points[i]);
}

void Lfo::run_free(float rate, float dt) noexcept {
  phase += rate * dt * 0.001f;
  if (phase >= 1) {
    phase -= std::floor(phase);
    step_random();
  }
  elapsed += dt;
}

float Lfo::output(const LfoSpec& spec, std::span<const float> points) noexcept {
  const float fade_gain = spec.fade > 0.5f ? std::min(elapsed / spec.fade, 1.0f) : 1.0f;
  value = shape_at(spec, points, phase) * fade_gain;
  return value;
}

void Lfo::restart(const LfoSpec& spec, std::uint32_t x) noexcept {
  // Setting the low bit avoids zero, a state xorshift can't leave.
  const std::uint32_t r1 = xorshift(x | 1u);
  const std::uint32_t r2 = xorshift(r1);
  held = bipolar(r1);
  next = bipolar(r2);
  rng = r2;
  elapsed = 0;
  phase = spec.phase - std::floor(spec.phase);
}

}  // namespace dsp::tide::voice
