// Videz's ladder against the filter written out step by step, one oversampled sample at a
// time: the cutoff of each sample to fc, g = tan(π fc / rate4), G and h; then the feedback,
// mixer and input saturators each as x (x² + 27) / (9 x² + 27) clamped to ±1, the zero-delay
// input, and four one-pole stages in series on 64-bit states. The ladder folds gains into its
// saturators and runs the stages as matrices, so it may differ from this only by rounding.
#include "engine/dsp/videz/ladder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using dsp::videz::voice::Ladder;

constexpr float kRate4 = 192000;

float saturate(float x) {
  const float y = x * (x * x + 27) / (9 * x * x + 27);
  return std::clamp(y, -1.0f, 1.0f);
}

// The cutoff in Hz and the stage gains G and h of a cutoff `oct` octaves from middle C.
struct Gains {
  double fc;
  float G, h;
};

Gains gains_of(float oct) {
  const double fc = std::clamp(261.6256 * std::exp2(double(oct)), 8.0, 0.45 * kRate4);
  const float g = float(std::tan(std::numbers::pi * std::min(std::max(fc / kRate4, 1e-6), 0.49)));
  return {fc, g / (1 + g), 1 / (1 + g)};
}

TEST(VidezLadder, EachOversampledSampleHasTheGainsOfItsOwnCutoff) {
  struct Case {
    const char* name;
    float oct[4], k, bass;
  };
  const Case cases[] = {
      {"an envelope falling through the sample", {4.5f, 4.2f, 3.9f, 3.6f}, 2.7f, 0},
      {"octaves apart", {0, 1, 2, 3}, 0, 1},
      {"the 8 Hz floor", {-10, -5.2f, -5, -4}, 4.5f, 1},
      {"the 0.45 rate ceiling", {8, 8.3f, 9, 12}, 4, 0.5f},
  };
  // The cutoff a gain G stands for, in cents from `hz`.
  const auto cents = [](double G, double hz) {
    const double fc = std::atan(G / (1 - G)) * kRate4 / std::numbers::pi;
    return 1200 * std::log2(fc / hz);
  };
  for (const Case& c : cases) {
    Ladder::Coefs co[4];
    const float hz = Ladder::prepare(co, c.oct, c.k, c.bass, kRate4, 3);
    for (std::size_t j = 0; j < 4; ++j) {
      const Gains want = gains_of(c.oct[j]);
      // The cutoff's 2^x is good to 9e-5 (0.15 cent), the 32-bit tangent to 1e-6.
      EXPECT_NEAR(cents(co[j].G, want.fc), 0, 0.2) << c.name << " sample " << j;
      // The rest follows from G in 32 bits.
      const double G = co[j].G, G4 = G * G * G * G;
      EXPECT_NEAR(co[j].h, 1 - G, 2e-7) << c.name << " sample " << j;
      EXPECT_NEAR(co[j].G4f, G4, 5e-7 * G4) << c.name << " sample " << j;
      EXPECT_NEAR(co[j].k_norm, c.k / (1 + c.k * G4), 5e-7 * c.k) << c.name << " sample " << j;
      EXPECT_NEAR(co[j].in_gain, (1 + c.k * c.bass) / (1 + c.k * G4), 5e-7 * (1 + c.k)) << c.name;
    }
    EXPECT_NEAR(1200 * std::log2(hz / gains_of(c.oct[3]).fc), 0, 0.2) << c.name;
  }
}

// The filter step by step, one oversampled sample with gains G and h.
struct Reference {
  double s[4] = {0, 0, 0, 0};
  float y4 = 0;

  float step(float mix, float pfb, double G, double h, float k, float bass, int slope) {
    const float x = saturate(mix + pfb * saturate(1.6f * y4));
    const double est = G * G * G * h * s[0] + G * G * h * s[1] + G * h * s[2] + h * s[3];
    const float u = saturate(float(((1 + k * bass) * x - k * est) / (1 + k * G * G * G * G)));
    double in = u, y[4];
    for (int i = 0; i < 4; ++i) {
      const double v = G * (in - s[i]);
      y[i] = s[i] + v;
      s[i] = y[i] + v;
      in = y[i];
    }
    y4 = float(y[3]);
    return float(y[slope]);
  }
};

TEST(VidezLadder, MatchesTheFilterWrittenOutStepByStep) {
  struct Case {
    const char* name;
    float cutoff_hz, resonance, feedback, bass, drive_input;
    int slope;
  };
  const Case cases[] = {
      {"plain 24 dB", 1200, 0.0f, 0.0f, 0, 0.4f, 3},
      {"resonant 24 dB", 900, 0.85f, 0.0f, 0, 0.4f, 3},
      {"feedback and drive", 2500, 0.6f, 0.5f, 0, 2.5f, 3},
      {"bass compensation", 700, 0.7f, 0.2f, 1, 0.8f, 3},
      {"6 dB tap", 3000, 0.5f, 0.3f, 0, 1.2f, 0},
      {"12 dB tap", 3000, 0.5f, 0.3f, 0, 1.2f, 1},
      {"18 dB tap, saturating hard", 5000, 0.9f, 0.8f, 1, 6.0f, 2},
  };
  constexpr std::size_t kOut = 2400;  // output samples, 50 ms at 48 kHz
  for (const Case& c : cases) {
    Ladder ladder;
    Reference ref;
    const float k = 4.5f * c.resonance;
    std::vector<Ladder::Coefs> co(4 * kOut);
    std::vector<float> oct(4 * kOut), pfb(kOut), mix(4 * kOut), got(4 * kOut);
    for (std::size_t j = 0; j < oct.size(); ++j) {
      // A filter envelope three octaves up falling with a 2 ms time constant, retriggered
      // every 10 ms, moves the cutoff within each output sample.
      const double t = double(j % 1920) / 192000.0;
      oct[j] = float(std::log2(c.cutoff_hz / 261.6256) + 3 * std::exp(-t / 0.002));
    }
    for (std::size_t i = 0; i < kOut; ++i) {
      Ladder::prepare(co.data() + 4 * i, oct.data() + 4 * i, k, c.bass, kRate4, c.slope);
      pfb[i] = 2.2f * c.feedback * c.feedback;
    }
    for (std::size_t j = 0; j < mix.size(); ++j) {
      // A 220 Hz saw at 192 kHz, driven.
      const double phase = std::fmod(220.0 * double(j) / 192000.0, 1.0);
      mix[j] = c.drive_input * float(2 * phase - 1);
    }
    // In stretches of up to 16 output samples, as the device runs it.
    for (std::size_t from = 0; from < kOut; from += 16) {
      const std::size_t n = std::min<std::size_t>(16, kOut - from);
      ladder.run(co.data() + 4 * from, pfb.data() + from, mix.data() + 4 * from, got.data() + 4 * from, n);
    }
    float worst = 0, level = 0;
    for (std::size_t j = 0; j < mix.size(); ++j) {
      const float want = ref.step(mix[j], pfb[j / 4], co[j].G, co[j].h, k, c.bass, c.slope);
      ASSERT_TRUE(std::isfinite(got[j])) << c.name << " sample " << j;
      worst = std::max(worst, std::abs(got[j] - want));
      level = std::max(level, std::abs(want));
    }
    EXPECT_GT(level, 0.05f) << c.name;
    // About 16 float steps at full scale: rounding, not a changed filter.
    EXPECT_LT(worst, 2e-6f * std::max(level, 1.0f)) << c.name;
  }
}

}  // namespace
