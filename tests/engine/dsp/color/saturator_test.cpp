// The saturator on rendered audio and its loudness compensation.
#include "engine/dsp/color/saturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

TEST(Saturator, CompensationAndDrive) {
  using dsp::color::saturator::comp;
  // auto_gain off: half the drive in dB comes back off.
  EXPECT_NEAR(comp(0, false, 10.0f), 0.31623f, 1e-4f);
  // Hard clip at 6 dB: the measuring sines stay below the clip point, so exactly 1 / drive.
  EXPECT_NEAR(comp(2, true, std::pow(10.0f, 0.3f)), 0.5012f, 1e-3f);
  EXPECT_NEAR(comp(3, true, 1.0f), 0.235f, 0.01f);
  for (int type = 0; type <= 8; ++type) {
    for (float drive : {1.0f, 100.0f, 1e4f}) {
      const float g = comp(static_cast<std::uint8_t>(type), true, drive);
      EXPECT_GE(g, 0.05f);
      EXPECT_LE(g, 4.0f);
    }
  }

  {  // A map without mode and auto_gain is soft with auto off: 6 dB drive, -3 dB make-up.
    auto sat = test::make_device("saturator", {});
    std::vector<float> l(64, 0.0f), r = l;
    sat->process(l, r, {});
    EXPECT_NEAR(sat->tap()->bin(3), -3.0f, 0.01f);
  }
  {  // punish adds exactly 18 dB: a -54 dB sine at drive 36 reaches the curve at about 0 dB.
    auto sat = test::make_device("saturator", {{"drive_db", 36}, {"punish", 1}});
    std::vector<float> l = test::sine(1000, 48000, 4800, std::pow(10.0, -54.0 / 20.0)), r = l;
    test::run(*sat, l, r);
    EXPECT_NEAR(sat->tap()->bin(2), 1.0f, 0.05f);
  }
}

TEST(Saturator, MixToneAndAutoGain) {
  {  // mix 0 is the input through the oversampling filters: level and shape kept.
    auto sat = test::make_device("saturator", {{"mix", 0}, {"drive_db", 24}, {"mode", 2}});
    std::vector<float> l = test::sine(1000, 48000, 9600, 0.5), r = l;
    test::run(*sat, l, r);
    EXPECT_NEAR(test::rms(test::tail(l, 4800)), 0.5 / std::sqrt(2.0), 0.01);
  }
  {  // Auto gain holds the loudness within a few dB whatever the drive and character.
    for (int mode : {0, 1, 4, 5, 6, 7, 8}) {
      for (double drive : {6.0, 24.0}) {
        auto sat = test::make_device("saturator", {{"mode", mode}, {"drive_db", drive}, {"auto_gain", 1}});
        std::vector<float> l = test::sine(220, 48000, 9600, 0.25), r = l;
        test::run(*sat, l, r);
        EXPECT_NEAR(test::db(test::rms(test::tail(l, 4800)) / (0.25 / std::sqrt(2.0))), 0.0, 4.5)
            << mode << " " << drive;
      }
    }
  }
  {  // The high cut on the saturated signal darkens it; at 20 kHz it is out of the path.
    const auto level = [](double tone_hz) {
      auto sat = test::make_device("saturator", {{"tone_hz", tone_hz}, {"drive_db", 0}, {"mode", 0}});
      std::vector<float> l = test::sine(8000, 48000, 9600, 0.01), r = l;
      test::run(*sat, l, r);
      return test::db(test::rms(test::tail(l, 4800)));
    };
    EXPECT_LT(level(2000), level(20000) - 20.0);
  }
}

TEST(Saturator, OversampledCurvesKeepAliasingLow) {
  // A 5 kHz tone driven 24 dB into the tube preamp curve: its harmonics above 24 kHz are
  // filtered away before they fold back. 960-point transform: 50 Hz bins.
  for (const auto& [oversample, limit] : {std::pair{0.0, -30.0}, std::pair{1.0, -60.0}}) {
    auto sat = test::make_device(
        "saturator", {{"mode", 4}, {"drive_db", 24}, {"oversample", oversample}, {"auto_gain", 1}});
    // A long lead-in lets the DC blocker settle on the curve's offset.
    std::vector<float> l = test::sine(5000, 48000, 24000, 0.5), r = l;
    test::run(*sat, l, r);
    EXPECT_LT(test::inharmonic_db(test::tail(l, 24000 - 960), 5000, 48000, 960), limit) << oversample;
  }
}

TEST(Saturator, ModeChangesCrossfade) {
  // From soft to hard clip on a loud tone: the first samples after the change stay near the
  // old curve's output and move over 12 ms, never jumping.
  auto sat = test::make_device("saturator", {{"mode", 0}, {"drive_db", 12}});
  std::vector<float> l = test::sine(100, 48000, 4800, 0.8), r = l;
  test::run(*sat, l, r);
  sat->set_params({{"mode", 2}, {"drive_db", 12}});
  std::vector<float> l2 = test::sine(100, 48000, 4800, 0.8), r2 = l2;
  // Continue the tone where it stopped.
  for (std::size_t i = 0; i < l2.size(); ++i)
    l2[i] = r2[i] = static_cast<float>(0.8 * std::sin(2.0 * M_PI * 100.0 * double(i + 4800) / 48000.0));
  test::run(*sat, l2, r2);
  float step = std::fabs(l2[0] - l.back());
  for (std::size_t i = 1; i < 1200; ++i) step = std::max(step, std::fabs(l2[i] - l2[i - 1]));
  EXPECT_LT(step, 0.05f);
}

}  // namespace
