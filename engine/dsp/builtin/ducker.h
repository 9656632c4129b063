#pragma once
// The ducking of a wet signal under its dry signal, shared by the echo and the reverb: a
// fast peak detector (0.5 ms up, 40 ms down) on the dry level drives a reduction of up to
// duck x 24 dB (none at -45 dBFS and below, all of it from -25 dBFS up) that falls in over
// 8 ms and recovers over 250 ms, so the wet part blooms in the gaps. Audio thread; header
// only, no allocation.

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"

namespace dsp::fx {

struct Ducker {
  float env = 0.0f;
  float reduction = 0.0f;  // dB
  float det_attack = 0.0f, det_release = 0.0f, duck_attack = 0.0f, duck_release = 0.0f;

  void prepare(float rate) noexcept {
    det_attack = env_coef(0.0005f, rate);
    det_release = env_coef(0.04f, rate);
    duck_attack = env_coef(0.008f, rate);
    duck_release = env_coef(0.25f, rate);
  }

  void clear() noexcept { env = reduction = 0.0f; }

  // The wet gain for this sample from the dry level and the duck amount (0..1).
  float gain(float level, float duck) noexcept {
    if (duck <= 0.0001f && reduction < 0.001f) {
      clear();
      return 1.0f;
    }
    env = level + (env - level) * (level > env ? det_attack : det_release);
    if (std::fabs(env) < 1e-20f) env = 0.0f;
    const float t = duck * 24.0f * std::clamp((level_db(env) + 45.0f) / 20.0f, 0.0f, 1.0f);
    reduction = t + (reduction - t) * (t > reduction ? duck_attack : duck_release);
    if (std::fabs(reduction) < 1e-20f) reduction = 0.0f;
    return std::pow(10.0f, -reduction / 20.0f);
  }
};

}  // namespace dsp::fx
