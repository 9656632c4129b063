#include "engine/nam/activation.h"

#include <cstring>

#include "engine/nam/matvec.h"

namespace tonecast::nam {

std::optional<Act> act_named(std::string_view name) noexcept {
  if (name == "Tanh" || name == "Fasttanh") return Act::Tanh;
  if (name == "Hardtanh") return Act::Hardtanh;
  if (name == "ReLU") return Act::Relu;
  // Slope parameters are never read, so PReLU plays with the fixed slope.
  if (name == "LeakyReLU" || name == "PReLU") return Act::LeakyRelu;
  if (name == "Sigmoid") return Act::Sigmoid;
  if (name == "SiLU") return Act::Silu;
  if (name == "LeakyHardtanh" || name == "LeakyHardTanh") return Act::LeakyHardtanh;
  return std::nullopt;
}

namespace {

using ActV4 = float __attribute__((vector_size(16)));
using ActV8 = float __attribute__((vector_size(32)));

// std::clamp over a vector, lane by lane: the same two comparisons in the same order (a NaN
// stays a NaN), which the instruction set does as one max and one min. In place, as vectors
// wider than the baseline's never cross a call.
template <class V>
[[gnu::always_inline]] inline void act_clamp(V& x, float lo, float hi) noexcept {
  const V l = V{} + lo, h = V{} + hi;
  x = x < l ? l : x;
  x = h < x ? h : x;
}

// fast_tanh on every lane, step for step.
template <class V>
[[gnu::always_inline]] inline void act_tanh(V& x) noexcept {
  act_clamp(x, -4.97f, 4.97f);
  const V q = x * x;
  const V num = x * (((q + 378.0f) * q + 17325.0f) * q + 135135.0f);
  const V den = ((28.0f * q + 3150.0f) * q + 62370.0f) * q + 135135.0f;
  x = num / den;
  act_clamp(x, -1.0f, 1.0f);
}

// The loops over whole vectors of `V`, the rest one by one with the scalar functions.
template <class V>
[[gnu::always_inline]] inline void act_tanh_run(float* v, std::size_t n, bool sigmoid) noexcept {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  std::size_t i = 0;
  for (; i + w <= n; i += w) {
    V x;
    std::memcpy(&x, v + i, sizeof x);
    if (sigmoid) {
      x = 0.5f * x;
      act_tanh(x);
      x = 0.5f * x + 0.5f;
    } else {
      act_tanh(x);
    }
    std::memcpy(v + i, &x, sizeof x);
  }
  for (; i < n; ++i) v[i] = sigmoid ? fast_sigmoid(v[i]) : fast_tanh(v[i]);
}

// Each loop is branch-free so it vectorises over a block of channels.
template <class V>
[[gnu::always_inline]] inline void apply_body(Act act, float* v, std::size_t n) noexcept {
  switch (act) {
    case Act::Tanh:
      act_tanh_run<V>(v, n, false);
      break;
    case Act::Hardtanh:
      for (std::size_t i = 0; i < n; ++i) v[i] = std::clamp(v[i], -1.0f, 1.0f);
      break;
    case Act::Relu:
      // Written so that a NaN gives 0.
      for (std::size_t i = 0; i < n; ++i) v[i] = v[i] > 0.0f ? v[i] : 0.0f;
      break;
    case Act::LeakyRelu:
      for (std::size_t i = 0; i < n; ++i) v[i] = v[i] > 0.0f ? v[i] : 0.01f * v[i];
      break;
    case Act::Sigmoid:
      act_tanh_run<V>(v, n, true);
      break;
    case Act::Silu:
      for (std::size_t i = 0; i < n; ++i) v[i] = v[i] * fast_sigmoid(v[i]);
      break;
    case Act::LeakyHardtanh:
      for (std::size_t i = 0; i < n; ++i) {
        const float x = v[i];
        const float above = (x - 1.0f) * 0.01f + 1.0f;
        const float below = (x + 1.0f) * 0.01f - 1.0f;
        v[i] = x > 1.0f ? above : x < -1.0f ? below : x;
      }
      break;
  }
}

[[gnu::target("avx2")]] void apply_wide(Act act, float* v, std::size_t n) noexcept {
  apply_body<ActV8>(act, v, n);
}

void apply_base(Act act, float* v, std::size_t n) noexcept { apply_body<ActV4>(act, v, n); }

}  // namespace

void apply(Act act, float* v, std::size_t n) noexcept {
  if (wide_kernels())
    apply_wide(act, v, n);
  else
    apply_base(act, v, n);
}

}  // namespace tonecast::nam
