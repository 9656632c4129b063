#pragma once
// The activations of the networks, with the rational tanh that every one of them, every gate
// and every gating uses. All arithmetic in 32 bits; pure and realtime safe.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tonecast::nam {

// tanh within a few float steps over the range that matters; flat at ±1 beyond ±4.97.
inline float fast_tanh(float x) noexcept {
  x = std::clamp(x, -4.97f, 4.97f);
  const float q = x * x;
  const float num = x * (((q + 378.0f) * q + 17325.0f) * q + 135135.0f);
  const float den = ((28.0f * q + 3150.0f) * q + 62370.0f) * q + 135135.0f;
  return std::clamp(num / den, -1.0f, 1.0f);
}

inline float fast_sigmoid(float x) noexcept { return 0.5f * fast_tanh(0.5f * x) + 0.5f; }

enum class Act { Tanh, Hardtanh, Relu, LeakyRelu, Sigmoid, Silu, LeakyHardtanh };

// The kind a file's activation name stands for (names are case-sensitive).
std::optional<Act> act_named(std::string_view name) noexcept;

// The activation applied in place to `n` floats.
void apply(Act act, float* values, std::size_t n) noexcept;

}  // namespace tonecast::nam
