#pragma once
// What the built-in effects share: the unit conversions of their parameters, the sidechain
// key test, the parameter smoother. Header only and realtime safe.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "engine/dsp/fast_exp.h"
#include "engine/dsp/processor.h"

namespace dsp {

namespace fx {

// These run per sample in the detectors and gain stages, so they use fast_exp and the inline
// logarithm (within a few float steps of the library; see fast_exp.h).

// 10^(db / 20); exactly 1 at 0 dB, and 0 below about -755 dB (where the float runs out).
inline float db_to_gain(float db) noexcept {
  const float x = db * 0.115129255f;  // ln 10 / 20
  return x < -87.0f ? 0.0f : fast_exp(x);
}

// A level in dB, floored at -180 dB (a level that is not a number reads as the floor).
inline float level_db(float level) noexcept { return 20.0f * fast_log10(std::max(1e-9f, level)); }

// The per-sample coefficient of an envelope with time constant t seconds: exp(-1 / (t rate)).
inline float env_coef(float seconds, float rate) noexcept { return std::exp(-1.0f / (seconds * rate)); }

// A parameter read as a 32-bit float, or the fallback when missing.
inline float read(const ParamMap& params, std::string_view name, float fallback) noexcept {
  return static_cast<float>(param_or(params, name, fallback));
}

// A switch: on above 0.5.
inline bool read_switch(const ParamMap& params, std::string_view name, bool fallback) noexcept {
  return read(params, name, fallback ? 1.0f : 0.0f) > 0.5f;
}

// A choice: rounded (halves away from zero) and clamped to lo..hi.
inline int read_choice(const ParamMap& params, std::string_view name, int fallback, int lo, int hi) noexcept {
  const float v = std::round(read(params, name, static_cast<float>(fallback)));
  if (!(v >= static_cast<float>(lo))) return lo;  // also catches a value that is not a number
  if (v > static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

// The sidechain key of a block of n frames: used only when both channels are present and
// each holds at least n samples; otherwise the device detects from its own input.
struct Key {
  const float* left = nullptr;
  const float* right = nullptr;
  explicit operator bool() const noexcept { return left != nullptr; }
};

inline Key key_of(const BlockCtx& ctx, std::size_t n) noexcept {
  if (!ctx.sidechain) return {};
  const Sidechain& s = *ctx.sidechain;
  if (s.left.data() == nullptr || s.right.data() == nullptr || s.left.size() < n || s.right.size() < n)
    return {};
  return {s.left.data(), s.right.data()};
}

}  // namespace fx

// The one-pole parameter smoother of the built-in effects. The first target a device sets
// applies at once; later ones glide with the coefficient its prepare sets.
struct Smoother {
  float current = 0.0f;
  float target = 0.0f;
  float coef = 0.002f;
  bool set = false;

  void set_target(float v) noexcept {
    target = v;
    if (!set) {
      current = v;
      set = true;
    }
  }
  // Time constant in seconds at the rate.
  void set_time(float seconds, float rate) noexcept { coef = 1.0f - std::exp(-1.0f / (seconds * rate)); }
  float next() noexcept {
    current += (target - current) * coef;
    return current;
  }
  void snap() noexcept { current = target; }
  // Whether next() would return `current` again (and so for ever, until a new target): the
  // step has rounded away. A settled smoother fills a chunk with one value.
  bool settled() const noexcept { return current + (target - current) * coef == current; }
  // The next n values into out, as n calls of next() give them.
  void fill(float* out, std::size_t n) noexcept {
    if (settled()) {
      std::fill(out, out + n, current);
      return;
    }
    for (std::size_t j = 0; j < n; ++j) out[j] = next();
  }
};

}  // namespace dsp
