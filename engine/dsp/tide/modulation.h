#pragma once
// Envelopes, LFO shapes and the modulation slot record of the Tide voices. Modulation works
// on knob positions 0..1: a depth of 1 moves a destination across its whole range.
// Everything here runs on the audio thread once per control chunk; nothing allocates.

#include <cstdint>
#include <span>

#include "engine/dsp/xorshift.h"

namespace dsp::tide::voice {

// One active modulation slot as the device hands it to the voices.
struct ModSlot {
  float amount = 0;
  std::uint16_t destination = 0;  // row
  std::uint8_t source = 0;        // 1..22
  std::uint8_t via = 0;           // 0 none, else 1..22
};

struct EnvSpec {
  float attack = 2, hold = 0, decay = 300, sustain = 1, release = 120;  // ms, level 0..1
  float attack_curve = 0, decay_curve = 0.5f, release_curve = 0.5f;     // -1..1
};

struct Env {
  enum Stage : std::uint8_t { Idle, Attack, Hold, Decay, Sustain, Release };
  float position = 0;
  float level = 0;
  float start = 0;
  std::uint8_t stage = Idle;

  // Advances by dt milliseconds and returns the new level.
  float advance(const EnvSpec& spec, float dt) noexcept;
  // What advance does while the envelope sustains, where only the sustain level counts.
  float hold_sustain(float sustain) noexcept {
    level = sustain;
    return level;
  }
  // Into release from the current level (not from idle or release).
  void release() noexcept {
    if (stage == Idle || stage == Release) return;
    stage = Release;
    position = 0;
    start = level;
  }
  void clear() noexcept { *this = Env{}; }
};

struct LfoSpec {
  std::uint64_t shape = 0;
  std::uint64_t steps = 8;
  float rate = 2;  // Hz
  float phase = 0;
  float fade = 0;  // ms
  float smooth = 0;
};

struct Lfo {
  float phase = 0;
  float elapsed = 0;  // ms since restart
  float held = 0;
  float next = 0;
  std::uint32_t rng = 0x12345678u;
  float value = 0;

  // The shape's value at phase p (0..1); `points` are the step values s1..s16.
  float shape_at(const LfoSpec& spec, std::span<const float> points, float p) const noexcept;
  // Restarts from generator state `x`: two draws become held and next.
  void restart(const LfoSpec& spec, std::uint32_t x) noexcept;
  // Free running: advances by `rate` Hz over dt ms (a new random pair at each cycle boundary).
  void run_free(float rate, float dt) noexcept;
  // The output at the current phase with the fade-in applied; stored in `value`.
  float output(const LfoSpec& spec, std::span<const float> points) noexcept;
  // A new random pair step at a cycle boundary.
  void step_random() noexcept {
    held = next;
    rng = xorshift(rng);
    next = bipolar(rng);
  }
};

}  // namespace dsp::tide::voice
