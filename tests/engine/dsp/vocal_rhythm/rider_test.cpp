// Dered Evavi on rendered audio: a quiet phrase is ridden up toward the target within the
// range, a loud one down, breaths below the gate are not boosted, onsets hold the ride.
#include "engine/dsp/vocal_rhythm/rider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/device_signals.h"

namespace {

using dsp::vocal_rhythm::rider::Rider;

constexpr double k_rd_rate = 48000;

// A sine whose RMS is `rms_db` dBFS, `seconds` long.
std::vector<float> rd_tone(double rms_db, double seconds, double hz = 300) {
  return test::sine(hz, k_rd_rate, static_cast<std::size_t>(seconds * k_rd_rate),
                    std::sqrt(2.0) * std::pow(10.0, rms_db / 20.0));
}

float rd_ride_after(Rider& rider, std::vector<float> x) {
  std::vector<float> right = x;
  test::run(rider, x, right, 480);
  return rider.ride_db();
}

TEST(DeredEvavi, RidesPhrasesTowardTheTargetWithinTheRange) {
  struct Case {
    double level_db;
    double range_db;
    double expect_ride;
  };
  // Target -18: a phrase at -30 comes up by the 6 dB range, one at -21 by 3, one at -10 down
  // by the range; range 0 never moves.
  const Case cases[] = {{-30, 6, 6}, {-21, 6, 3}, {-10, 6, -6}, {-30, 0, 0}, {-18, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level_db << " dB, range " << c.range_db);
    Rider rider;
    rider.set_params({{"range_db", c.range_db}});
    EXPECT_NEAR(rd_ride_after(rider, rd_tone(c.level_db, 3.0)), c.expect_ride, 0.1);
  }
  // The output level of the quiet phrase: 6 dB up.
  Rider rider;
  std::vector<float> x = rd_tone(-30, 3.0), right = x;
  test::run(rider, x, right, 480);
  EXPECT_NEAR(test::db(test::rms(test::tail(x, 120000))), -24, 0.2);
}

TEST(DeredEvavi, GateLetsABoostDecayAndHoldsACut) {
  Rider up;
  rd_ride_after(up, rd_tone(-30, 2.0));
  EXPECT_GT(up.ride_db(), 5.5f);
  rd_ride_after(up, rd_tone(-70, 0.5));
  EXPECT_TRUE(up.gated());
  EXPECT_LT(up.ride_db(), 0.1f);
  Rider down;
  rd_ride_after(down, rd_tone(-10, 2.0));
  const float cut = down.ride_db();
  rd_ride_after(down, rd_tone(-70, 0.5));
  EXPECT_NEAR(down.ride_db(), cut, 0.01);
  // Silence reads as the levels' floor, -140 dB, on the input reading and its trace, and is
  // gated.
  Rider quiet;
  rd_ride_after(quiet, std::vector<float>(4800, 0.0f));
  EXPECT_TRUE(quiet.gated());
  EXPECT_FLOAT_EQ(quiet.tap()->bin(2), -140.0f);
  EXPECT_FLOAT_EQ(dsp::tap::read_ring(quiet.tap()->ring(0), 1)[0], 1e-7f);
}

TEST(DeredEvavi, ASuddenJumpHoldsTheRideAndSettingsFollowTheTable) {
  Rider rider;
  rd_ride_after(rider, rd_tone(-30, 2.0));
  const float before = rider.ride_db();
  std::vector<float> jump = rd_tone(-10, 0.004), right = jump;
  test::run(rider, jump, right, 64);
  EXPECT_NEAR(rider.ride_db(), before, 0.05);

  rider.set_params({{"range_db", -3}, {"speed_ms", 0}});
  EXPECT_EQ(rider.range_db(), 0.0f);
  EXPECT_EQ(rider.speed_ms(), 1.0f);
  rider.set_params({});
  EXPECT_EQ(rider.speed_ms(), 250.0f);
  EXPECT_NEAR(rider.speed_coef(), 1.0 - std::exp(-1.0 / 12000.0), 1e-8);
  EXPECT_EQ(rider.tap()->bin(1), 0.0f);
}

}  // namespace
