#include "engine/dsp/builtin/saturation.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/fast_tanh.h"

namespace dsp::builtin {

float saturator_shape(std::uint8_t type, float x) noexcept {
  switch (type) {
    case 0:  // soft: odd harmonics only
      return fast_tanh(x);
    case 1:  // warm: the positive side saturates toward 1, the negative toward -1/0.7
      return x >= 0.0f ? 1.0f - std::exp(-x) : (std::exp(0.7f * x) - 1.0f) / 0.7f;
    case 2:  // hard clip
      return std::clamp(x, -1.0f, 1.0f);
    case 3: {  // fuzz: a steep start and a squared-off top
      const float t = fast_tanh(3.0f * x);
      return std::copysign(std::pow(std::fabs(t), 0.6f), t);
    }
    case 4: {  // tube preamp: a biased tanh, shifted to pass 0 and scaled to slope 1 there
      const float c = std::clamp(x, -12.0f, 12.0f);
      return (fast_tanh(c + 0.3f) - 0.2913126f) / 0.9151371f;
    }
    case 5: {  // console: a knee of order 2.5 plus a small even term
      const float x2 = x * x;
      return x / std::pow(std::pow(std::fabs(x), 2.5f) + 1.0f, 0.4f) + 0.05f * x2 / (x2 + 1.0f);
    }
    case 6: {  // tape: tanh with a slight asymmetry
      const float c = std::clamp(x, -12.0f, 12.0f);
      const float c2 = c * c;
      return fast_tanh(c + 0.08f * c2 / (c2 + 1.0f));
    }
    case 7:  // pentode: a sharp knee above, an exponential below
      if (x >= 0.0f) return x / std::pow(x * x * x * x + 1.0f, 0.25f);
      return (std::exp(1.8f * std::max(x, -20.0f)) - 1.0f) / 1.8f;
    default: {  // transistor: a near-hard knee of order 8 offset before the knee
      const float f = 2.0f * x + 0.15f;
      const float f2 = f * f;
      const float f4 = f2 * f2;
      return (f / std::pow(f4 * f4 + 1.0f, 0.125f) - 0.15f) * 0.5f;
    }
  }
}

}  // namespace dsp::builtin
