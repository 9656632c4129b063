// The rack units by their rendered sound: each unit driven on its own with the Tide table's
// settings, and the whole rack with every unit on.
#include "engine/dsp/tide/rack_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/rack/dist.h"
#include "engine/dsp/tide/rack/dynamics.h"
#include "engine/dsp/tide/rack/motion.h"
#include "engine/dsp/tide/rack/space.h"
#include "engine/dsp/tide/rack/standalone.h"
#include "engine/dsp/tide/rack/tone.h"
#include "tests/engine/dsp/tide/rows.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_signals.h"
#include "tests/support/rate.h"

namespace {

using namespace dsp::tide;
using Edits = std::vector<std::pair<std::string, float>>;

using test_support::k_rate_f;

using tide_test::defaults;

// Unit index of a rack unit name.
std::size_t unit_of(std::string_view name) {
  for (std::size_t u = 0; u < kRackUnits; ++u)
    if (RACK_UNITS[u] == name) return u;
  ADD_FAILURE() << name;
  return 0;
}

// One unit with the Tide table's settings for it, edited by full row names.
struct Rig {
  std::unique_ptr<fx::Unit> unit;
  std::vector<float> settings;
  dsp::BlockCtx block;
  float note_hz = 220;
  std::size_t call = 64;  // frames per run call

  Rig(std::unique_ptr<fx::Unit> u, std::string_view name, const Edits& edits = {}) : unit(std::move(u)) {
    auto v = defaults();
    for (const auto& [row, value] : edits) v[*index(row)] = value;
    const std::size_t i = unit_of(name);
    settings.assign(v.begin() + long(RACK_BASE + RACK_OFFSETS[i] + 2),
                    v.begin() + long(RACK_BASE + RACK_OFFSETS[i + 1]));
    unit->prepare(k_rate_f, 64);
    unit->reset();
    unit->configure(settings);
  }
  void set(std::string_view row, float value, std::string_view name) { at(row, name) = value; }
  float& at(std::string_view row, std::string_view name) {
    const std::size_t i = unit_of(name);
    return settings[*index(row) - (RACK_BASE + RACK_OFFSETS[i] + 2)];
  }
  // Runs both channels in place in calls of `call` frames, the song position advancing.
  void run(std::vector<float>& l, std::vector<float>& r) {
    for (std::size_t at = 0; at < l.size(); at += call) {
      const std::size_t n = std::min<std::size_t>(call, l.size() - at);
      dsp::BlockCtx chunk = block;
      chunk.position = block.position + at;
      const fx::UnitCtx ctx{chunk, k_rate_f, note_hz};
      unit->run(settings, std::span(l.data() + at, n), std::span(r.data() + at, n), ctx);
    }
  }
  std::vector<float> mono(std::vector<float> in) {
    std::vector<float> r = in;
    run(in, r);
    return in;
  }
};

std::vector<float> impulse(std::size_t n, float level = 1) {
  std::vector<float> x(n);
  x[0] = level;
  return x;
}

std::size_t loudest(const std::vector<float>& x, std::size_t from = 0) {
  std::size_t at = from;
  for (std::size_t i = from; i < x.size(); ++i)
    if (std::abs(x[i]) > std::abs(x[at])) at = i;
  return at;
}

// Plain per-sample models of the modulated delays, the phaser, the EQ and the distortion's
// simple path, written as the arithmetic reads, frame by frame with the library's functions.
// The units work theirs out a block at a time, so they are checked against these in calls of
// several sizes, settings changing between calls.
struct UnitStereo {
  std::vector<float> l, r;
};

// Two different smooth signals (so a channel mix-up shows), with a stretch of silence.
UnitStereo model_input(std::size_t n) {
  UnitStereo x{test::sine(233, k_rate_f, n, 0.5), test::sine(347, k_rate_f, n, 0.4)};
  const auto low = test::sine(61, k_rate_f, n, 0.3);
  for (std::size_t i = 0; i < n; ++i) {
    x.l[i] += low[i];
    x.r[i] -= low[i];
    if (i > n / 2 && i < n / 2 + 700) x.l[i] = x.r[i] = 0;
  }
  return x;
}

float model_ring_read(const std::vector<float>& line, std::size_t w, float d) {
  const std::size_t mask = line.size() - 1;
  const float p = float(w) + float(line.size()) - d;
  const auto i = std::size_t(p);
  const float a = line[i & mask];
  return a + (p - float(i)) * (line[(i + 1) & mask] - a);
}

struct ModDelayModel {
  std::uint32_t voices;
  std::vector<float> line[2] = {std::vector<float>(std::bit_ceil(std::size_t(0.07f * k_rate_f) + 8)),
                                std::vector<float>(std::bit_ceil(std::size_t(0.07f * k_rate_f) + 8))};
  std::size_t w = 0;
  float phase = 0;
  void run(const std::vector<float>& s, float* l, float* r, std::size_t n) {
    const float base = k_rate_f * s[2] * 0.001f, depth = k_rate_f * s[1] * 0.001f;
    const float M = float(line[0].size() - 4);
    for (std::size_t i = 0; i < n; ++i) {
      phase += s[0] / k_rate_f;
      if (phase >= 1) phase -= 1;
      for (int c = 0; c < 2; ++c) {
        float& x = c ? r[i] : l[i];
        float wet = 0;
        for (std::uint32_t v = 0; v < voices; ++v) {
          const float t = phase + (c ? 0.25f : 0.0f) + 0.5f * float(v);
          const float d =
              std::clamp(base + depth * (0.5f + 0.5f * std::sin(2 * std::numbers::pi_v<float> * t)), 1.0f, M);
          wet += model_ring_read(line[c], w, d);
        }
        wet /= float(voices);
        line[c][w] = x + s[3] * wet + 1e-20f;
        x += s[4] * (wet - x);
      }
      w = (w + 1) & (line[0].size() - 1);
    }
  }
};

struct PhaserModel {
  float z[2][8] = {}, last[2] = {}, phase = 0;
  void run(const std::vector<float>& s, float* l, float* r, std::size_t n) {
    auto coef = [&](float p) {
      const float f = std::clamp(s[2] * std::exp2(2 * s[1] * std::sin(2 * std::numbers::pi_v<float> * p)),
                                 20.0f, 0.45f * k_rate_f);
      const float k = std::tan(std::numbers::pi_v<float> * f / k_rate_f);
      return (k - 1) / (k + 1);
    };
    const float p1 = phase + s[0] * float(n) / k_rate_f;
    const std::size_t stages = std::clamp<std::size_t>(std::size_t(std::max(s[5], 0.0f)), 2, 8);
    for (int c = 0; c < 2; ++c) {
      float a = coef(phase + (c ? 0.25f : 0.0f));
      const float da = (coef(p1 + (c ? 0.25f : 0.0f)) - a) / float(n);
      float* x = c ? r : l;
      for (std::size_t i = 0; i < n; ++i) {
        a += da;
        float u = x[i] + s[3] * last[c];
        for (std::size_t st = 0; st < stages; ++st) {
          const float y = a * u + z[c][st];
          z[c][st] = u - a * y + 1e-20f;
          u = y;
        }
        last[c] = u;
        x[i] = (1 - s[4] / 2) * x[i] + s[4] * u / 2;
      }
    }
    phase = p1 - std::floor(p1);
  }
};

struct EqModel {
  dsp::Biquad q[2][3];
  void run(const std::vector<float>& s, float* l, float* r, std::size_t n) {
    for (auto& ch : q) {  // designs keep the state
      ch[0].set(dsp::BiquadKind::LowShelf, k_rate_f, s[0], 0.707f, s[1]);
      ch[1].set(dsp::BiquadKind::Peak, k_rate_f, s[2], std::max(s[4], 0.05f), s[3]);
      ch[2].set(dsp::BiquadKind::HighShelf, k_rate_f, s[5], 0.707f, s[6]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      l[i] = q[0][2].step(q[0][1].step(q[0][0].step(l[i])));
      r[i] = q[1][2].step(q[1][1].step(q[1][0].step(r[i])));
    }
  }
};

// The simple path: no bands, no oversampling.
struct DistModel {
  dsp::Biquad pre[2], tone[2];
  float dc[2] = {}, held[2] = {}, phase = 0, in_env = 0, out_env = 0;
  void run(const std::vector<float>& s, float* l, float* r, std::size_t n) {
    const auto type = std::uint32_t(std::clamp(s[0], 0.0f, 9.0f));
    const float drive = s[1];
    for (int c = 0; c < 2; ++c) {
      tone[c].set(dsp::BiquadKind::LowPass, k_rate_f, s[2], 0.707f, 0);
      pre[c].set(dsp::BiquadKind::HighPass, k_rate_f, s[4], 0.707f, 0);
    }
    const float len = 1 + drive / 36 * (type == 8 ? 60.0f : 24.0f) * k_rate_f / 48000;
    const float k_dc = 1 - std::exp(-2 * std::numbers::pi_v<float> * 12 / k_rate_f);
    const float k_env = 1 - std::exp(-1 / (0.02f * k_rate_f));
    for (std::size_t i = 0; i < n; ++i) {
      const float p = phase + 1;
      const bool take = p >= len;
      phase = take ? p - len : p;
      const float x[2] = {l[i], r[i]};
      float wet[2];
      for (int c = 0; c < 2; ++c) {
        const float h = s[4] > 25 ? pre[c].step(x[c]) : x[c];
        float shaped = fx::dist_shape(type, h, drive);
        if (type == 5 || type == 8) {
          if (take) held[c] = shaped;
          shaped = held[c];
        }
        const float t = tone[c].step(shaped);
        dc[c] += k_dc * (t - dc[c]);
        wet[c] = (x[c] - h) + (t - dc[c]);
      }
      in_env += k_env * (std::max(std::abs(x[0]), std::abs(x[1])) - in_env);
      out_env += k_env * (std::max(std::abs(wet[0]), std::abs(wet[1])) - out_env);
      const float g =
          s[5] > 0 ? std::pow(std::clamp(in_env / std::max(out_env, 0.00001f), 0.05f, 8.0f), s[5]) : 1.0f;
      l[i] = x[0] + (wet[0] * g - x[0]) * s[3];
      r[i] = x[1] + (wet[1] * g - x[1]) * s[3];
    }
  }
};

struct ModelCase {
  const char* unit;
  Edits edits;
  const char* swept;  // a row moved a little before every call, or none
  float sweep_step;
  float tolerance;
};

TEST(TideRackUnits, ToneUnitsAndDistortionFollowTheirPlainModels) {
  // The delays read their lines at positions rounded to the line length's float steps; a read
  // moved by one step changes a sample by that fraction of its slope, well under the tolerance.
  const ModelCase cases[] = {
      {"chorus", {}, nullptr, 0, 2e-5f},
      {"chorus",
       {{"fx_chorus_feedback", 0.9f},
        {"fx_chorus_depth_ms", 10},
        {"fx_chorus_delay_ms", 1},
        {"fx_chorus_rate_hz", 8}},
       "fx_chorus_rate_hz",
       -0.01f,
       2e-5f},
      {"flanger", {}, nullptr, 0, 2e-5f},
      // Reads 4.8 samples back sweeping down to the clamp at 1 sample, inverted feedback.
      {"flanger",
       {{"fx_flanger_feedback", -0.95f}, {"fx_flanger_delay_ms", 0.1f}, {"fx_flanger_depth_ms", 0}},
       "fx_flanger_delay_ms",
       -0.0005f,
       2e-5f},
      {"flanger", {{"fx_flanger_depth_ms", 8}, {"fx_flanger_rate_hz", 10}}, nullptr, 0, 2e-5f},
      {"phaser", {}, nullptr, 0, 1e-6f},
      // Fast enough to wrap the phase every few calls, the sweep depth changing under it.
      {"phaser",
       {{"fx_phaser_stages", 8},
        {"fx_phaser_feedback", 0.95f},
        {"fx_phaser_rate_hz", 10},
        {"fx_phaser_mix", 1}},
       "fx_phaser_depth",
       -0.0002f,
       1e-6f},
      {"phaser",
       {{"fx_phaser_stages", 2.9f}, {"fx_phaser_center_hz", 8000}},
       "fx_phaser_center_hz",
       -1,
       1e-6f},
      {"eq",
       {{"fx_eq_low_db", 12}, {"fx_eq_mid_db", -9}, {"fx_eq_mid_q", 4}, {"fx_eq_high_db", 6}},
       "fx_eq_mid_hz",
       3,
       1e-6f},
      // tanh runs four samples at a time on its own exponential, a few float steps off.
      {"dist", {}, nullptr, 0, 1e-6f},
      {"dist",
       {{"fx_dist_drive_db", 30}, {"fx_dist_pre_hz", 300}, {"fx_dist_dynamics", 0.6f}, {"fx_dist_mix", 0.7f}},
       "fx_dist_drive_db",
       0.01f,
       1e-6f},
      {"dist", {{"fx_dist_type", 5}, {"fx_dist_drive_db", 36}, {"fx_dist_tone_hz", 3000}}, nullptr, 0, 1e-6f},
      {"dist", {{"fx_dist_type", 8}, {"fx_dist_drive_db", 20}}, "fx_dist_drive_db", 0.01f, 1e-6f},
      {"dist", {{"fx_dist_type", 7}, {"fx_dist_pre_hz", 100}}, nullptr, 0, 1e-6f},
  };
  const UnitStereo in = model_input(9000);
  for (const ModelCase& c : cases) {
    for (const std::size_t call : {7u, 16u, 64u}) {
      const std::string unit = c.unit;
      std::unique_ptr<fx::Unit> u = unit == "chorus"    ? fx::make_mod_delay(2)
                                    : unit == "flanger" ? fx::make_mod_delay(1)
                                    : unit == "phaser"  ? fx::make_phaser()
                                    : unit == "eq"      ? fx::make_eq3()
                                                        : fx::make_dist();
      Rig rig(std::move(u), unit, c.edits);
      ModDelayModel delay{unit == "chorus" ? 2u : 1u};
      PhaserModel phaser;
      EqModel eq;
      DistModel dist;
      UnitStereo got = in, want = in;
      for (std::size_t at = 0; at < in.l.size(); at += call) {
        const std::size_t n = std::min(call, in.l.size() - at);
        if (c.swept) rig.at(c.swept, unit) += c.sweep_step;
        rig.call = n;
        std::vector<float> l(got.l.begin() + long(at), got.l.begin() + long(at + n));
        std::vector<float> r(got.r.begin() + long(at), got.r.begin() + long(at + n));
        rig.run(l, r);
        std::copy(l.begin(), l.end(), got.l.begin() + long(at));
        std::copy(r.begin(), r.end(), got.r.begin() + long(at));
        float* wl = want.l.data() + at;
        float* wr = want.r.data() + at;
        if (unit == "chorus" || unit == "flanger")
          delay.run(rig.settings, wl, wr, n);
        else if (unit == "phaser")
          phaser.run(rig.settings, wl, wr, n);
        else if (unit == "eq")
          eq.run(rig.settings, wl, wr, n);
        else
          dist.run(rig.settings, wl, wr, n);
      }
      double worst = 0;
      for (std::size_t i = 0; i < in.l.size(); ++i)
        worst =
            std::max({worst, double(std::abs(got.l[i] - want.l[i])), double(std::abs(got.r[i] - want.r[i]))});
      EXPECT_LT(worst, c.tolerance) << unit << " case " << (&c - cases) << " in calls of " << call;
    }
  }
}

TEST(TideRackUnits, DistortionCurves) {
  struct Case {
    std::uint32_t type;
    float x, drive_db, want;
  };
  const float c12 = 1 / std::sqrt(std::pow(10.0f, 0.6f));
  const Case cases[] = {
      {0, 0.5f, 0, std::tanh(0.5f)},                  // soft at unity gain
      {0, 0.5f, 12, std::tanh(0.5f * 3.981f) * c12},  // drive 3.98, compensation 0.501
      {2, 0.9f, 12, 1 * c12},                         // hard clip
      {4, 0.9f, 36,
       (std::fmod(0.9f * 63.096f + 1, 4.0f) - 1) * 0.35f},   // fold (57.79 mod 4), scaled no lower than 0.35
      {5, 0.30005f, 0, std::round(0.30005f * 4096) / 4096},  // bitcrush keeps 4096 levels at 0 dB
      {7, 0.2f, 0, std::sin(0.2f * 3.14159265f / 2)},        // sine fold
      {8, 0.7f, 24, 0.7f},                                   // downsample: the curve is the identity
      {9, 0.0f, 12, 0.0f},                                   // asym passes through 0
      {12, 0.0f, 12, 0.0f},                                  // above 9: asym
  };
  for (const Case& c : cases) EXPECT_NEAR(fx::dist_shape(c.type, c.x, c.drive_db), c.want, 2e-3) << c.type;
  EXPECT_GT(-fx::dist_shape(9, -0.3f, 12), fx::dist_shape(9, 0.3f, 12) + 0.1f);  // asymmetric
}

TEST(TideRackUnits, DistortionAddsTheHarmonicsOfItsCurve) {
  // 1 kHz at 48 kHz: 48 samples a cycle, 4800 samples hold whole cycles of every harmonic.
  auto harmonics = [](float type) {
    Rig rig(fx::make_dist(), "dist", {{"fx_dist_type", type}, {"fx_dist_drive_db", 18}});
    const auto out = rig.mono(test::sine(1000, k_rate_f, 9600, 0.5));
    const auto s = test::tail(out, 4800);
    return std::array<double, 3>{test::level_at(s, 1000, k_rate_f), test::level_at(s, 2000, k_rate_f),
                                 test::level_at(s, 3000, k_rate_f)};
  };
  const auto soft = harmonics(0), tube = harmonics(1);
  EXPECT_GT(soft[2], soft[0] * 0.05);   // tanh: odd harmonics
  EXPECT_LT(soft[1], soft[0] * 0.005);  // and no even ones
  EXPECT_GT(tube[1], tube[0] * 0.05);   // the asymmetric tube curve adds the second harmonic
  // The pre high-pass keeps a 50 Hz bass out of a hard clip and adds it back clean.
  auto third = [](float pre_hz) {
    Rig rig(fx::make_dist(), "dist",
            {{"fx_dist_type", 2}, {"fx_dist_drive_db", 30}, {"fx_dist_pre_hz", pre_hz}});
    const auto out = rig.mono(test::sine(50, k_rate_f, 19200, 0.5));
    const auto s = test::tail(out, 9600);
    return test::level_at(s, 150, k_rate_f) / test::level_at(s, 50, k_rate_f);
  };
  EXPECT_GT(third(20), 0.2);
  EXPECT_LT(third(1000), 0.02);
}

TEST(TideRackUnits, DistortionOversamplingDelaysAndCleansUp) {
  for (const auto& [quality, latency] : {std::pair{0.0f, 0u}, {1.0f, 31u}, {2.0f, 39u}}) {
    // Nearly linear (drive 0, small level): an impulse comes out after the latency, wet and dry alike.
    for (float mix : {0.0f, 1.0f}) {
      Rig rig(fx::make_dist(), "dist",
              {{"fx_dist_quality", quality}, {"fx_dist_drive_db", 0}, {"fx_dist_mix", mix}});
      EXPECT_EQ(rig.unit->latency(), latency);
      const auto out = rig.mono(impulse(256, 0.01f));
      EXPECT_EQ(loudest(out), latency) << quality << " mix " << mix;
      EXPECT_NEAR(out[latency], 0.01f, 0.004f);
    }
  }
  // A 5 kHz sine clipped hard folds its harmonics back into the band without oversampling.
  auto alias = [](float quality) {
    Rig rig(fx::make_dist(), "dist",
            {{"fx_dist_type", 2}, {"fx_dist_drive_db", 24}, {"fx_dist_quality", quality}});
    const auto out = rig.mono(test::sine(5000, k_rate_f, 9600, 0.8));
    return test::inharmonic_db(test::tail(out, 4800), 5000, k_rate_f, 2400);
  };
  EXPECT_LT(alias(2), alias(0) - 15);
}

TEST(TideRackUnits, DistortionBitcrushHoldsAndBandsStayFinite) {
  // 36 dB: a new sample every 25 frames at 48 kHz.
  Rig crush(fx::make_dist(), "dist",
            {{"fx_dist_type", 5}, {"fx_dist_drive_db", 36}, {"fx_dist_tone_hz", 20000}});
  std::vector<float> ramp(200);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 200;
  const auto held = crush.mono(ramp);
  std::size_t changes = 0;
  // A jump starts where the step is large after a small one (the tone filter spreads each over two frames).
  for (std::size_t i = 102; i < 200; ++i)
    changes += std::abs(held[i] - held[i - 1]) > 0.02f && std::abs(held[i - 1] - held[i - 2]) <= 0.02f;
  EXPECT_LE(changes, 5u);
  EXPECT_GE(changes, 3u);
  // Three bands at 4x with a high split below 1.5 x low: finite, and mix 0 is the delayed dry signal.
  Rig bands(fx::make_dist(), "dist",
            {{"fx_dist_bands", 1},
             {"fx_dist_quality", 2},
             {"fx_dist_low_hz", 800},
             {"fx_dist_high_hz", 1000},
             {"fx_dist_drive_db", 30},
             {"fx_dist_dynamics", 1}});
  const auto loud = bands.mono(test::sine(220, k_rate_f, 4800, 0.9));
  for (float v : loud) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(test::rms(test::tail(loud, 2400)), 0.2);
}

TEST(TideRackUnits, SquashCurveAndCompressorReduction) {
  for (const auto& [level, gain] : {std::pair{-40.0f, 3.6f}, {-6.0f, -7.5f}, {-25.0f, 0.0f}, {-90.0f, 0.0f}})
    EXPECT_NEAR(fx::ott_curve(level), gain, 1e-4) << level;
  // One band: a -6 dBFS sine, 14 dB over a -20 dB threshold at 4:1, comes out about 10.5 dB down.
  Rig comp(fx::make_comp(), "comp",
           {{"fx_comp_threshold_db", -20},
            {"fx_comp_ratio", 4},
            {"fx_comp_attack_ms", 1},
            {"fx_comp_release_ms", 50}});
  const auto in = test::sine(1000, k_rate_f, 24000, 0.5);
  const auto out = comp.mono(in);
  const double reduction =
      test::db(test::rms(test::tail(in, 12000))) - test::db(test::rms(test::tail(out, 12000)));
  EXPECT_NEAR(reduction, 10.5, 1.5);
  // The threshold moved only in the block's settings (modulation) leaves the compressor as configured.
  comp.unit->reset();
  comp.set("fx_comp_threshold_db", 0, "comp");
  const auto modulated = comp.mono(in);
  EXPECT_NEAR(test::rms(test::tail(modulated, 12000)), test::rms(test::tail(out, 12000)), 0.01);
  // The standalone squash reports its mid band near -40 dB for a 1 kHz tone of 0.01 and lifts it
  // by the curve's gain there (about 3.6 dB).
  auto ott_dev = standalone::create("ott");
  ott_dev->prepare(k_rate_f, 512);
  ott_dev->set_params({{"amount", 1}});
  auto ol = test::sine(1000, k_rate_f, 24000, 0.01), orr = ol;
  test::run(*ott_dev, ol, orr);
  EXPECT_NEAR(ott_dev->tap()->bin(1), -40, 2.5);  // the detector settles a little under the peaks
  EXPECT_NEAR(ott_dev->tap()->bin(4), fx::ott_curve(ott_dev->tap()->bin(1)), 1e-3);
  EXPECT_NEAR(test::db(test::rms(test::tail(ol, 12000)) /
                       test::rms(test::tail(test::sine(1000, k_rate_f, 24000, 0.01), 12000))),
              ott_dev->tap()->bin(4), 0.5);
  // Multiband at full amount lifts a quiet mid-band tone.
  Rig squash(fx::make_comp(), "comp", {{"fx_comp_mode", 1}, {"fx_comp_amount", 1}});
  const auto quiet = test::sine(1000, k_rate_f, 24000, 0.01);  // about -40 dB
  EXPECT_GT(test::rms(test::tail(squash.mono(quiet), 12000)), test::rms(test::tail(quiet, 12000)) * 1.3);
}

TEST(TideRackUnits, DelayEchoTimingPingPongAndDuck) {
  dsp::BlockCtx ctx;
  ctx.bpm = 120;
  // 1/8 at 120 bpm: 12000 samples; feedback 0 gives exactly one echo.
  Rig sync(fx::make_delay(), "delay",
           {{"fx_delay_sync", 10},
            {"fx_delay_feedback", 0},
            {"fx_delay_mix", 1},
            {"fx_delay_low_cut", 20},
            {"fx_delay_high_cut", 20000}});
  sync.block = ctx;
  const auto echo = sync.mono(impulse(30000));
  EXPECT_EQ(loudest(echo), 12000u);
  EXPECT_NEAR(echo[12000], 1.0f, 1e-3);
  EXPECT_LT(test::peak(test::tail(echo, 12100)), 1e-4);
  // Ping-pong: a centred impulse echoes from the left only at first.
  Rig ping(
      fx::make_delay(), "delay",
      {{"fx_delay_time_ms", 10}, {"fx_delay_ping_pong", 1}, {"fx_delay_mix", 1}, {"fx_delay_feedback", 0}});
  auto l = impulse(2000), r = impulse(2000);
  ping.run(l, r);
  EXPECT_NEAR(l[480], 1.0f, 1e-3);
  EXPECT_LT(test::peak(r), 1e-4);
  // Duck 1: echoes are silent while the input plays loudly.
  Rig duck(fx::make_delay(), "delay", {{"fx_delay_time_ms", 10}, {"fx_delay_duck", 1}, {"fx_delay_mix", 1}});
  const auto ducked = duck.mono(test::sine(500, k_rate_f, 4800, 0.8));
  EXPECT_LT(test::peak(test::tail(ducked, 1000)), 0.01);
}

TEST(TideRackUnits, ReverbsRingOnAndShimmerFreezes) {
  for (const char* name : {"reverb", "shimmer"}) {
    Rig rig(std::string_view(name) == "reverb" ? fx::make_hall() : fx::make_shimmer(), name,
            {{std::string("fx_") + name + "_mix", 1}});
    const auto out = rig.mono(impulse(48000));
    EXPECT_GT(test::rms(std::span(out).subspan(9600, 4800)), 1e-4) << name;  // a tail 200 ms on
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
  }
  // Frozen, the tail holds its level; released, it dies away.
  Rig frozen(fx::make_shimmer(), "shimmer", {{"fx_shimmer_mix", 1}, {"fx_shimmer_decay_s", 1}});
  auto tone = test::sine(300, k_rate_f, 9600, 0.5);
  tone.resize(24000);  // 200 ms of tone, then silence
  std::vector<float> l = tone, r = tone;
  frozen.set("fx_shimmer_freeze", 0, "shimmer");
  frozen.run(l, r);
  frozen.set("fx_shimmer_freeze", 1, "shimmer");
  std::vector<float> hold(96000), hold_r(96000);
  frozen.run(hold, hold_r);
  const double early = test::rms(std::span(hold).subspan(4800, 9600)),
               late = test::rms(std::span(hold).subspan(86400));
  EXPECT_GT(late, early * 0.7);
  EXPECT_GT(late, 1e-3);
  frozen.set("fx_shimmer_freeze", 0, "shimmer");
  std::vector<float> gone(96000), gone_r(96000);
  frozen.run(gone, gone_r);
  EXPECT_LT(test::rms(std::span(gone).subspan(86400)), late * 0.01);
}

TEST(TideRackUnits, DimensionTapsAndShifterMovesPartials) {
  // Amount 0: the taps sit still at 6, 10, 14 and 18 ms, weighted 1, -0.6, 1, -0.6 (times mix / 2) on the
  // left.
  Rig dim(fx::make_dimension(), "dimension", {{"fx_dimension_amount", 0}, {"fx_dimension_mix", 1}});
  const auto taps = dim.mono(impulse(1000));
  const float want[] = {0.5f, -0.3f, 0.5f, -0.3f};
  const std::size_t at[] = {288, 480, 672, 864};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(taps[at[k]], want[k], 1e-3) << at[k];
  // Shift by 200 Hz, the right side the other way (spread 1): 1 kHz goes to 1200 Hz left, 800 Hz right.
  Rig shift(fx::make_shifter(), "shifter",
            {{"fx_shifter_hz", 200}, {"fx_shifter_spread", 1}, {"fx_shifter_mix", 1}});
  auto l = test::sine(1000, k_rate_f, 9600, 0.5), r = l;
  shift.run(l, r);
  const auto sl = test::tail(l, 4800), sr = test::tail(r, 4800);
  EXPECT_GT(test::level_at(sl, 1200, k_rate_f), 20 * test::level_at(sl, 800, k_rate_f));
  EXPECT_GT(test::level_at(sr, 800, k_rate_f), 20 * test::level_at(sr, 1200, k_rate_f));
  EXPECT_LT(test::level_at(sl, 1000, k_rate_f), 0.02);
  // Ring mode makes both sidebands.
  Rig ring(fx::make_shifter(), "shifter",
           {{"fx_shifter_hz", 200}, {"fx_shifter_mode", 1}, {"fx_shifter_mix", 1}});
  const auto rm = ring.mono(test::sine(1000, k_rate_f, 9600, 0.5));
  EXPECT_NEAR(test::level_at(test::tail(rm, 4800), 800, k_rate_f), 0.25, 0.02);
  EXPECT_NEAR(test::level_at(test::tail(rm, 4800), 1200, k_rate_f), 0.25, 0.02);
}

TEST(TideRackUnits, ResonatorRingsAtTheNoteAndTapeSlowsDown) {
  // Unison chord on 300 Hz: an impulse rings at 300 Hz and its octaves, not between.
  Rig res(fx::make_resonator(), "resonator", {{"fx_resonator_chord", 0}, {"fx_resonator_mix", 1}});
  res.note_hz = 300;
  const auto rung = res.mono(impulse(9600));
  const auto s = std::span(rung).subspan(4800, 4800);
  EXPECT_GT(test::level_at(s, 300, k_rate_f), 5 * test::level_at(s, 450, k_rate_f));
  // Tape stop at 0.5 plays at a quarter speed: 2 kHz comes out near 500 Hz.
  Rig tape(fx::make_tape(), "tape", {{"fx_tape_stop", 0.5f}});
  const auto slow = tape.mono(test::sine(2000, k_rate_f, 19200, 0.5));
  const auto t = std::span(slow).subspan(9600, 9600);
  EXPECT_GT(test::level_at(t, 500, k_rate_f), 5 * test::level_at(t, 2000, k_rate_f));
  // Stop 0 leaves the signal alone.
  Rig run(fx::make_tape(), "tape");
  const auto in = test::sine(2000, k_rate_f, 960, 0.5);
  EXPECT_EQ(run.mono(in), in);
}

TEST(TideRackUnits, WahOpensWithTheEnvelope) {
  // Sensitivity 0 and a full-scale input: v = sqrt(0.5), so the filter opens to 350 Hz x 2^(0.71 x 2.5).
  Rig wah(fx::make_wah(), "wah", {{"fx_wah_sensitivity", 0}});
  (void)wah.mono(std::vector<float>(4800, 1.0f));
  std::array<float, 8> m{};
  wah.unit->meters(m);
  EXPECT_NEAR(m[1], 1.0f, 1e-3);
  EXPECT_NEAR(m[0], 350 * std::exp2(std::sqrt(0.5f) * 2.5f), 1.0f);
}

TEST(TideRackUnits, GateAndPumpFollowTheSongPosition) {
  dsp::BlockCtx ctx;
  ctx.bpm = 120;
  ctx.playing = true;
  // Sixteenths at 1/16 (6000 samples a step at 120 bpm): open for the first 80 %, then silent.
  Rig gate(fx::make_gate(), "gate",
           {{"fx_gate_pattern", 1}, {"fx_gate_rate", 13}, {"fx_gate_depth", 1}, {"fx_gate_smooth", 0}});
  gate.block = ctx;
  const auto gated = gate.mono(std::vector<float>(12000, 1.0f));
  for (std::size_t at : {100u, 4700u, 6400u, 10700u}) EXPECT_NEAR(gated[at], 1.0f, 1e-3) << at;
  for (std::size_t at : {5200u, 5990u, 11200u}) EXPECT_LT(gated[at], 0.01f) << at;
  // Pump chop at 1/4 (24000 samples): full level for the first half, 1 - depth for the second.
  Rig pump(fx::make_pump(), "pump", {{"fx_pump_shape", 5}, {"fx_pump_depth", 0.8f}, {"fx_pump_smooth", 0}});
  pump.block = ctx;
  const auto pumped = pump.mono(std::vector<float>(24000, 1.0f));
  EXPECT_NEAR(pumped[11000], 1.0f, 1e-3);
  EXPECT_NEAR(pumped[23000], 0.2f, 1e-3);
}

// A keyed pump forgets the key it followed when it is reset: a render that starts after playback
// ducks only as far as its own key says, as a fresh pump does.
TEST(TideRackUnits, AResetPumpForgetsItsKey) {
  const std::vector<float> loud(4800, 1.0f), quiet(4800, 0.0f);
  Rig pump(fx::make_pump(), "pump", {{"fx_pump_trigger", 1}, {"fx_pump_depth", 1}, {"fx_pump_smooth", 0}});
  pump.block.sidechain = dsp::Sidechain{loud, loud};
  pump.mono(std::vector<float>(4800, 1.0f));
  pump.unit->reset();
  pump.block.sidechain = dsp::Sidechain{quiet, quiet};
  const auto after = pump.mono(std::vector<float>(4800, 1.0f));
  Rig fresh(fx::make_pump(), "pump", {{"fx_pump_trigger", 1}, {"fx_pump_depth", 1}, {"fx_pump_smooth", 0}});
  fresh.block.sidechain = dsp::Sidechain{quiet, quiet};
  EXPECT_EQ(after, fresh.mono(std::vector<float>(4800, 1.0f)));
  EXPECT_NEAR(after[10], 1.0f, 1e-6);
}

// Every unit with a dry/wet setting at mix 0 returns its input, through the rack.
TEST(TideRackUnits, MixZeroIsDry) {
  const char* names[] = {"dist",    "filter",    "chorus",  "phaser",    "flanger", "comp", "delay", "reverb",
                         "shimmer", "dimension", "shifter", "resonator", "gate",    "wah",  "pump"};
  const auto in = test::sine(440, k_rate_f, 2048, 0.5);
  for (const char* name : names) {
    auto v = defaults();
    v[*index(std::string("fx_") + name + "_on")] = 1;
    v[*index(std::string("fx_") + name + "_mix")] = 0;
    fx::Rack rack;
    rack.prepare(k_rate_f, 64, v);
    auto l = in, r = in;
    dsp::BlockCtx ctx;
    for (std::size_t at = 0; at < in.size(); at += 64)
      rack.process(std::span<const float, fx::kRackRows>(v.data() + RACK_BASE, fx::kRackRows),
                   std::span(l.data() + at, 64), std::span(r.data() + at, 64), ctx, 220);
    double worst = 0;
    for (std::size_t i = 0; i < in.size(); ++i) worst = std::max(worst, double(std::abs(l[i] - in[i])));
    EXPECT_LT(worst, 1e-4) << name;
  }
}

TEST(TideRackUnits, AllUnitsOnAllocateNothingAndStayFinite) {
  auto v = defaults();
  for (std::size_t u = 0; u < kRackUnits; ++u) v[RACK_BASE + RACK_OFFSETS[u]] = 1;
  const Edits heavy = {
      {"fx_dist_quality", 2},        {"fx_dist_bands", 1},           {"fx_dist_dynamics", 1},
      {"fx_comp_mode", 1},           {"fx_delay_diffusion", 1},      {"fx_delay_feedback", 0.95f},
      {"fx_delay_sync", 13},         {"fx_shimmer_freeze", 1},       {"fx_shimmer_decay_s", 40},
      {"fx_shifter_feedback", 0.9f}, {"fx_tape_stop", 0.3f},         {"fx_pump_trigger", 1},
      {"fx_phaser_feedback", 0.95f}, {"fx_flanger_feedback", -0.95f}};
  for (const auto& [row, value] : heavy) v[*index(row)] = value;
  fx::Rack rack;
  rack.prepare(k_rate_f, 64, v);
  std::vector<float> key(64, 0.5f);
  dsp::BlockCtx ctx;
  ctx.playing = true;
  ctx.sidechain = dsp::Sidechain{key, key};
  const auto noise = test::sine(97, k_rate_f, 64, 0.9);
  std::vector<float> l(64), r(64);
  bool finite = true;
  test::AllocScope scope;
  for (std::size_t b = 0; b < 1500; ++b) {
    for (std::size_t i = 0; i < 64; ++i)
      l[i] = r[i] = (b % 40 < 20) ? noise[i] * float((i * 7919 + b) % 13) / 6 : 0;
    ctx.position = b * 64;
    if (b == 500) {  // new settings while sounding, and a new order
      v[*index("fx_dist_drive_db")] = 30;
      v[*index("fx_comp_mode")] = 0;
      v[*index("fx_reverb_size")] = 1;
      auto order = rack.order();
      std::swap(order[0], order[16]);
      rack.configure(v, order, true);
    }
    rack.process(std::span<const float, fx::kRackRows>(v.data() + RACK_BASE, fx::kRackRows), l, r, ctx, 110);
    for (float x : l) finite = finite && std::isfinite(x) && std::abs(x) < 100;
  }
  rack.reset();
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_TRUE(finite);
}

TEST(TideRackUnits, StandaloneDevices) {
  for (const char* type : {"shimmer", "ott", "distortion", "shifter", "gater", "autowah", "pump"})
    EXPECT_NE(dsp::create(type), nullptr) << type;
  EXPECT_EQ(standalone::create("Shimmer"), nullptr);
  EXPECT_EQ(standalone::create("gate"), nullptr);
  // A fresh distortion is tube at 12 dB; drive beyond its range is held at 36; quality sets the latency.
  auto dev = standalone::create("distortion");
  auto& dist = dynamic_cast<fx::Standalone&>(*dev);
  dist.prepare(k_rate_f, 512);
  dist.set_params({});
  EXPECT_EQ(dist.values()[0], 1.0f);
  EXPECT_EQ(dist.values()[1], 12.0f);
  dist.set_params({{"drive_db", 50}, {"quality", 1}});
  EXPECT_EQ(dist.values()[1], 36.0f);
  EXPECT_EQ(dist.latency(), 31u);
  dist.set_params({{"quality", 2}});
  EXPECT_EQ(dist.latency(), 39u);
  // A 200-frame block runs the unit in 64-frame chunks: the result equals four separate calls.
  auto whole = standalone::create("gater"), parts = standalone::create("gater");
  for (auto* d : {whole.get(), parts.get()}) {
    d->prepare(k_rate_f, 512);
    d->set_params({{"rate", 15}, {"smooth", 0}});
  }
  std::vector<float> l(200, 1.0f), r(200, 1.0f), pl = l, pr = r;
  dsp::BlockCtx ctx;
  ctx.playing = true;
  ctx.position = 2300;  // a 1/32 step at 120 bpm closes at sample 2400
  whole->process(l, r, ctx);
  for (std::size_t at = 0; at < 200; at += 64) {
    dsp::BlockCtx c = ctx;
    c.position = 2300 + at;
    const std::size_t n = std::min<std::size_t>(64, 200 - at);
    parts->process(std::span(pl.data() + at, n), std::span(pr.data() + at, n), c);
  }
  EXPECT_EQ(l, pl);
  EXPECT_LT(*std::min_element(l.begin(), l.end()), 0.2f);  // the gate closed
  // The pump with trigger 1 ducks from a sidechain key and says so in its meters; without a
  // key it runs on the tempo and reports no key.
  auto pump = standalone::create("pump");
  pump->prepare(k_rate_f, 512);
  pump->set_params({{"trigger", 1}, {"depth", 1}, {"rate", 1}, {"smooth", 0}});
  std::vector<float> key(512, 0.5f), pl2(512, 1.0f), pr2(512, 1.0f);
  dsp::BlockCtx keyed;
  keyed.sidechain = dsp::Sidechain{key, key};
  pump->process(pl2, pr2, keyed);
  EXPECT_EQ(pump->tap()->bin(1), 1.0f);
  EXPECT_LT(pl2.back(), 0.05f);
  std::fill(pl2.begin(), pl2.end(), 1.0f);
  pump->process(pl2, pr2, dsp::BlockCtx{});
  EXPECT_EQ(pump->tap()->bin(1), 0.0f);
}

}  // namespace
