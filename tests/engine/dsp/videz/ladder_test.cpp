// Videz's ladder against the filter written out step by step: the feedback, mixer and input
// saturators each as x (x² + 27) / (9 x² + 27) clamped to ±1, the zero-delay input, then four
// one-pole stages in series on 64-bit states. The ladder folds gains into its saturators and
// runs the stages as matrices, so it may differ from this only by rounding.
#include "engine/dsp/videz/ladder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using dsp::videz::voice::Ladder;

float saturate(float x) {
  const float y = x * (x * x + 27) / (9 * x * x + 27);
  return std::clamp(y, -1.0f, 1.0f);
}

struct LadderCase {
  const char* name;
  float cutoff_hz, resonance, feedback, bass, drive_input;
  int slope;
};

struct Setting {
  float G, h, G2, G4, k, bass;
};

Setting setting_of(const LadderCase& c, float cutoff_hz) {
  const float g = float(std::tan(std::numbers::pi * double(cutoff_hz) / 192000.0));
  const float G = g / (1 + g), G2 = G * G;
  return {G, 1 / (1 + g), G2, G2 * G2, 4.5f * c.resonance, c.bass};
}

Ladder::Coefs coefs_of(const Setting& s, int slope) {
  Ladder::Coefs co;
  const float norm = 1 / (1 + s.k * s.G4);
  co.G = s.G;
  co.h = s.h;
  co.G2 = s.G2;
  co.G3 = double(s.G2) * double(s.G);
  co.G4 = s.G4;
  co.G4f = s.G4;
  co.k_norm = s.k * norm;
  co.in_gain = (1 + s.k * s.bass) * norm;
  Ladder::finish(co, slope);
  return co;
}

// The filter step by step, one oversampled sample.
struct Reference {
  double s[4] = {0, 0, 0, 0};
  float y4 = 0;

  float step(float mix, float pfb, const Setting& st, int slope) {
    const float x = saturate(mix + pfb * saturate(1.6f * y4));
    const double G = st.G, G2 = st.G2, G3 = double(st.G2) * G;
    const double est = double(st.h) * (G3 * s[0] + G2 * s[1] + G * s[2] + s[3]);
    const float u = saturate(float(((1 + st.k * st.bass) * x - st.k * est) / (1 + st.k * st.G4)));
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
  const LadderCase cases[] = {
      {"plain 24 dB", 1200, 0.0f, 0.0f, 0, 0.4f, 3},
      {"resonant 24 dB", 900, 0.85f, 0.0f, 0, 0.4f, 3},
      {"feedback and drive", 2500, 0.6f, 0.5f, 0, 2.5f, 3},
      {"bass compensation", 700, 0.7f, 0.2f, 1, 0.8f, 3},
      {"6 dB tap", 3000, 0.5f, 0.3f, 0, 1.2f, 0},
      {"12 dB tap", 3000, 0.5f, 0.3f, 0, 1.2f, 1},
      {"18 dB tap, saturating hard", 5000, 0.9f, 0.8f, 1, 6.0f, 2},
  };
  constexpr std::size_t kOut = 2400;  // output samples, 50 ms at 48 kHz
  for (const LadderCase& c : cases) {
    Ladder ladder;
    Reference ref;
    std::vector<Ladder::Coefs> co(kOut);
    std::vector<Setting> st(kOut);
    std::vector<float> pfb(kOut), mix(4 * kOut), got(4 * kOut);
    for (std::size_t i = 0; i < kOut; ++i) {
      // The cutoff sweeps an octave up and back, as an envelope or LFO would move it.
      const float sweep = float(std::sin(2 * std::numbers::pi * double(i) / double(kOut)));
      st[i] = setting_of(c, c.cutoff_hz * std::exp2(sweep));
      co[i] = coefs_of(st[i], c.slope);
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
      ladder.run(co.data() + from, pfb.data() + from, mix.data() + 4 * from, got.data() + 4 * from, n);
    }
    float worst = 0, level = 0;
    for (std::size_t j = 0; j < mix.size(); ++j) {
      const float want = ref.step(mix[j], pfb[j / 4], st[j / 4], c.slope);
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
