#include "engine/nam/activation.h"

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

// Each loop is branch-free so it vectorises over a block of channels.
void apply(Act act, float* v, std::size_t n) noexcept {
  switch (act) {
    case Act::Tanh:
      for (std::size_t i = 0; i < n; ++i) v[i] = fast_tanh(v[i]);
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
      for (std::size_t i = 0; i < n; ++i) v[i] = fast_sigmoid(v[i]);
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

}  // namespace tonecast::nam
