// Every built effect against a recording of its own output: the inner loops are tuned for
// speed (inline exponentials, block-rate coefficients), and this holds the sound to what it
// was within a stated tolerance. Run with TEMBRIX_WRITE_EFFECT_REFERENCE=<file> to write a new
// recording (only after a deliberate change of sound).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/support/device_signals.h"
#include "tests/support/rate.h"

namespace {

struct Case {
  const char* type;
  const char* label;
  dsp::ParamMap params;
  // Absolute part of the tolerance. The saturator's curves with a DC offset are followed by a
  // 10 Hz high-pass in single precision, whose rounding turns a one-step change of the curve
  // into a few 1e-4 of output: those cases allow 2e-3.
  double slack = 1e-4;
};

struct Reference {
  const char* label;
  std::vector<float> left, right;
};

#include "tests/engine/dsp/effect_reference.inc"

using test_support::k_rate;
constexpr std::size_t kFrames = 48000;
constexpr std::size_t kEvery = 480;  // one stored point every 10 ms

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const char* type :
       {"eq",     "compressor", "gate",    "deesser",   "limiter", "delay",   "reverb",  "saturator",
        "fet",    "opto",       "buscomp", "clipper",   "phaser",  "flanger", "tremolo", "chorus",
        "imager", "transient",  "amp",     "multiband", "bassenh", "tubeeq",  "retro"}) {
    out.push_back({type, type, dsp::default_params(type), std::string(type) == "saturator" ? 2e-3 : 1e-4});
  }
  // The EQ with eight bands of every kind on.
  dsp::ParamMap eq = dsp::default_params("eq");
  const double freqs[] = {60, 150, 400, 900, 2000, 4000, 8000, 14000};
  for (int b = 0; b < 8; ++b) {
    const std::string p = "b" + std::to_string(b + 1) + "_";
    eq[p + "on"] = 1;
    eq[p + "type"] = b % 5;
    eq[p + "freq"] = freqs[b];
    eq[p + "gain"] = b % 2 == 0 ? 4 : -5;
  }
  out.push_back({"eq", "eq 8 bands", eq});
  static const std::string sat_labels[] = {"saturator 0", "saturator 1", "saturator 2",
                                           "saturator 3", "saturator 4", "saturator 5",
                                           "saturator 6", "saturator 7", "saturator 8"};
  for (int mode = 0; mode <= 8; ++mode) {
    dsp::ParamMap p = dsp::default_params("saturator");
    p["mode"] = mode;
    p["drive_db"] = 14;
    out.push_back({"saturator", sat_labels[mode].c_str(), p, mode >= 4 ? 2e-3 : 1e-4});
  }
  for (int type = 1; type <= 3; ++type) {
    dsp::ParamMap p = dsp::default_params("retro");
    p["noise_type"] = type;
    p["digital"] = 0.5;
    p["distort"] = 0.6;
    static const char* labels[] = {"", "retro 1", "retro 2", "retro 3"};
    out.push_back({"retro", labels[type], p});
  }
  return out;
}

// A 220 Hz tone with noise, a loud stretch from 0.3 to 0.5 s, silence for the last 0.2 s.
void input(std::vector<float>& left, std::vector<float>& right) {
  left.assign(kFrames, 0.0f);
  right.assign(kFrames, 0.0f);
  unsigned s = 12345;
  for (std::size_t i = 0; i < kFrames - kFrames / 5; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    const double noise = (double(s) / 4294967296.0 - 0.5) * 0.2;
    const double loud = i > kFrames * 3 / 10 && i < kFrames / 2 ? 3.0 : 1.0;
    const double tone = 0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * double(i) / k_rate);
    left[i] = static_cast<float>(loud * (tone + noise));
    right[i] = static_cast<float>(loud * (0.7 * tone - noise));
  }
}

void render(const Case& c, std::vector<float>& left, std::vector<float>& right) {
  auto device = dsp::create(c.type);
  ASSERT_TRUE(device) << c.type;
  device->prepare(static_cast<float>(k_rate), 1024);
  device->set_params(c.params);
  input(left, right);
  dsp::BlockCtx ctx;
  ctx.playing = true;
  test::run(*device, left, right, 64, ctx);
}

void write(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  ASSERT_TRUE(f);
  std::fprintf(f, "// Written by effect_reference_test with TEMBRIX_WRITE_EFFECT_REFERENCE set.\n");
  std::fprintf(f, "const Reference kReference[] = {\n");
  for (const Case& c : cases()) {
    std::vector<float> left, right;
    render(c, left, right);
    std::fprintf(f, "    {\"%s\",\n", c.label);
    for (const auto* channel : {&left, &right}) {
      std::fprintf(f, "     {");
      for (std::size_t i = 0; i < kFrames; i += kEvery)
        std::fprintf(f, "%s%.7g", i ? ", " : "", (*channel)[i]);
      std::fprintf(f, "},\n");
    }
    std::fprintf(f, "    },\n");
  }
  std::fprintf(f, "};\n");
  std::fclose(f);
}

// Each point within 1e-4 of the recording (see Case::slack) plus 1e-3 of its own size.
TEST(EffectReference, EveryEffectSoundsAsRecorded) {
  if (const char* path = std::getenv("TEMBRIX_WRITE_EFFECT_REFERENCE")) {
    write(path);
    return;
  }
  const std::vector<Case> all = cases();
  ASSERT_EQ(std::size(kReference), all.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Case& c = all[k];
    const Reference& ref = kReference[k];
    ASSERT_EQ(std::string(ref.label), c.label);
    std::vector<float> left, right;
    render(c, left, right);
    double worst = 0;
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<float>& got = ch == 0 ? left : right;
      const std::vector<float>& want = ch == 0 ? ref.left : ref.right;
      ASSERT_EQ(want.size(), (kFrames + kEvery - 1) / kEvery);
      for (std::size_t i = 0; i < want.size(); ++i) {
        worst = std::max(worst, std::fabs(got[i * kEvery] - want[i]) / (c.slack + 1e-3 * std::fabs(want[i])));
      }
    }
    if (std::getenv("TEMBRIX_EFFECT_REFERENCE_REPORT")) std::printf("%-14s %.3f\n", c.label, worst);
    EXPECT_LE(worst, 1.0) << c.label;
  }
}

}  // namespace
