// The amp on rendered audio and its panel's filter list.
#include "engine/dsp/more/amp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/support/device_signals.h"

namespace {

// RMS of the settled output for a sine in, both channels the same.
double level(const dsp::ParamMap& params, double freq, double amp) {
  auto a = test::make_device("amp", params);
  std::vector<float> l = test::sine(freq, 48000, 24000, amp), r = l;
  test::run(*a, l, r);
  EXPECT_EQ(l, r);
  return test::rms(test::tail(l, 12000));
}

TEST(Amp, SilenceModelsAndLevel) {
  for (int model = 0; model <= 2; ++model) {
    auto a = test::make_device("amp", {{"model", model}, {"gain_db", 48}});
    std::vector<float> l(4096, 0.0f), r = l;
    test::run(*a, l, r);
    EXPECT_EQ(test::peak(l), 0.0) << model;
  }
  // A map without level_db plays at -6 dB, 4 dB above the registry default of -10.
  EXPECT_NEAR(test::db(level({}, 440, 0.1) / level({{"level_db", -10}}, 440, 0.1)), 4.0, 0.01);
  // model 1.5 is high gain, 7 is held at high gain and -1 at clean.
  EXPECT_EQ(level({{"model", 1.5}}, 440, 0.1), level({{"model", 2}}, 440, 0.1));
  EXPECT_EQ(level({{"model", 7}}, 440, 0.1), level({{"model", 2}}, 440, 0.1));
  EXPECT_EQ(level({{"model", -1}}, 440, 0.1), level({{"model", 0}}, 440, 0.1));
}

TEST(Amp, DriveCompressesAndTheCabinetRollsOffTheTop) {
  // Clean at 0 dB gain follows the input; high gain at 36 dB holds the output almost still
  // while the input moves 20 dB.
  const double clean = test::db(level({{"model", 0}, {"gain_db", 0}}, 440, 0.1) /
                                level({{"model", 0}, {"gain_db", 0}}, 440, 0.01));
  EXPECT_NEAR(clean, 20.0, 1.0);
  const double driven = test::db(level({{"model", 2}, {"gain_db", 36}}, 440, 0.1) /
                                 level({{"model", 2}, {"gain_db", 36}}, 440, 0.01));
  EXPECT_LT(driven, 4.0);
  // The cabinet's two low-passes take the 10 kHz region far down; without it, much less.
  const dsp::ParamMap quiet = {{"model", 0}, {"gain_db", 0}};
  dsp::ParamMap open = quiet;
  open["cab"] = 0;
  const double with_cab = test::db(level(quiet, 10000, 0.01) / level(quiet, 1000, 0.01));
  const double without = test::db(level(open, 10000, 0.01) / level(open, 1000, 0.01));
  EXPECT_LT(with_cab, without - 20.0);
  // Tone stack: 12 dB of bass lifts 80 Hz by most of that, and 3 kHz not at all.
  dsp::ParamMap bassy = open;
  bassy["bass"] = 12;
  EXPECT_GT(test::db(level(bassy, 80, 0.01) / level(open, 80, 0.01)), 8.0);
  EXPECT_NEAR(test::db(level(bassy, 3000, 0.01) / level(open, 3000, 0.01)), 0.0, 0.5);
}

TEST(Amp, PanelFilterList) {
  EXPECT_EQ(dsp::more::amp_filters(false, 1, 2, 3, 4).size(), 4u);
  const auto all = dsp::more::amp_filters(true, 1, 2, 3, 4);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_FLOAT_EQ(all[1].gain_db, 2.0f);
  EXPECT_EQ(all[2].kind, dsp::BiquadKind::HighShelf);
  EXPECT_FLOAT_EQ(all[9].freq_hz, 6000.0f);
}

}  // namespace
