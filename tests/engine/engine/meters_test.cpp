// The meters snapshot: its keys, peak levels and their reset, position and latency.

#include "engine/engine/meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "tests/engine/engine/fixture.h"

namespace enginetest {
namespace {

// An engine whose plan holds the tracks trk_a and trk_b, trk_a with a device of 512 samples
// of latency.
std::shared_ptr<engine::Engine> two_track_engine() {
  // The id "fx_l" must be the same in the chain and in the node map, as it ties the device to its
  // 512 samples of latency. The plan is published last, once tracks, runtime records and nodes are
  // all in place.
  auto engine = engine::Engine::create();
  auto state = engine->lock_state();
  auto a = track("trk_a");
  a.chain.push_back(device("fx_l"));
  state->project.tracks = {a, track("trk_b")};
  state->track_rts["trk_a"] = std::make_shared<graph::TrackRt>();
  state->track_rts["trk_b"] = std::make_shared<graph::TrackRt>();
  state->nodes["fx_l"] = std::make_shared<graph::Node>(std::make_unique<LatencyDevice>(512));
  engine::publish_plan(*state, engine->shared());
  return engine;
}

// Compares the full object, so a key added to the snapshot must be added here too. Silence reads
// as -120 dB, and a project without tracks gives an empty object, not null.
TEST(Meters, AFreshEngineReportsEveryKeyAtRest) {
  auto engine = engine::Engine::create();
  const nlohmann::json m = engine->meters();
  const nlohmann::json expected = {{"playing", false},
                                   {"recording", false},
                                   {"count_in", false},
                                   {"preview", nullptr},
                                   {"position", 0.0},
                                   {"latency_samples", 0},
                                   {"master", {-120.0, -120.0}},
                                   {"tracks", nlohmann::json::object()},
                                   {"cpu", 0.0},
                                   {"undo_depth", 0}};
  EXPECT_EQ(m, expected);
}

// The preview voice as the meters show it: [position, length] in seconds while it sounds
// (also while it fades out), the count-in flag, and null once it is idle.
TEST(Meters, PreviewVoiceAndCountIn) {
  auto engine = engine::Engine::create(48000);
  // The preview times depend on this rate: position 24000 / 48000 = 0.5 s and length 96000 / 48000
  // = 2.0 s.
  engine->shared().sample_rate.store(48000);
  auto& voice = engine->shared().preview;
  auto buf = std::make_shared<sounds::preview::Buf>();
  buf->left.assign(96000, 0.0f);
  buf->right.assign(96000, 0.0f);
  voice.start(buf, true);
  // Set after the start, so that the position stands whatever the start did to it.
  voice.pos.store(24000);
  nlohmann::json m = engine->meters();
  EXPECT_EQ(m["count_in"], true);
  EXPECT_EQ(m["preview"], nlohmann::json({0.5, 2.0}));
  // Stopping clears the count-in flag at once, but the voice still counts as sounding until its
  // state is idle. The test sets idle itself instead of rendering the fade-out.
  voice.stop();
  m = engine->meters();
  EXPECT_EQ(m["count_in"], false);
  EXPECT_EQ(m["preview"], nlohmann::json({0.5, 2.0}));
  voice.state.store(sounds::preview::idle);
  EXPECT_TRUE(engine->meters()["preview"].is_null());
}

TEST(Meters, PeaksAreReadAsDecibelsAndResetByEachCall) {
  auto engine = two_track_engine();
  // Peaks are raised on the records of the published plan, the ones the snapshot reads.
  const auto plan = engine->shared().plan.published();
  ASSERT_EQ(plan->tracks.size(), 2u);
  plan->tracks[0].rt->raise_peak(1.0f, 0.5f);
  plan->master_rt->raise_peak(0.1f, 0.0f);

  // Reading clears the peaks, so all checks of the raised levels must use this one snapshot. A
  // peak of 0.5 gives 20 × log10(0.5) = -6.02 dB, and 0.1 gives -20 dB.
  const nlohmann::json first = engine->meters();
  EXPECT_EQ(first["tracks"]["trk_a"][0], 0.0);
  EXPECT_NEAR(first["tracks"]["trk_a"][1].get<double>(), -6.0206, 1e-3);
  EXPECT_EQ(first["tracks"]["trk_b"], nlohmann::json({-120.0, -120.0}));
  EXPECT_NEAR(first["master"][0].get<double>(), -20.0, 1e-4);
  EXPECT_EQ(first["master"][1], -120.0);
  EXPECT_EQ(first["latency_samples"], 512);

  // Nothing raised a peak since the first call, so both tracks and master are back at the floor.
  const nlohmann::json second = engine->meters();
  EXPECT_EQ(second["tracks"]["trk_a"], nlohmann::json({-120.0, -120.0}));
  EXPECT_EQ(second["master"], nlohmann::json({-120.0, -120.0}));
}

TEST(Meters, PeakToDecibels) {
  struct Case {
    float peak;
    std::optional<double> db;
  };
  // The floor of -120 dB is reached at a peak of 1e-6: 1e-7 would be -140 dB and is raised to it.
  // Levels above 0 dB are not capped, so 2.0 gives about +6.02. NaN and negative peaks count as
  // silence, while infinity has no value at all.
  const Case cases[] = {
      {0.0f, -120.0},
      {1e-9f, -120.0},
      {1e-7f, -120.0},
      {1.0f, 0.0},
      {2.0f, 20.0 * std::log10(2.0)},
      {std::numeric_limits<float>::quiet_NaN(), -120.0},
      {std::numeric_limits<float>::infinity(), std::nullopt},
      {-0.5f, -120.0},
  };
  for (const Case& c : cases) {
    const auto db = engine::peak_db(c.peak);
    // Stops before the comparison below reads an expected value that is not there.
    ASSERT_EQ(db.has_value(), c.db.has_value()) << c.peak;
    if (db) {
      EXPECT_NEAR(*db, *c.db, 1e-6) << c.peak;
    }
  }
}

// While playing, the plan's 512 samples of latency come off before dividing by the rate: (48512 -
// 512) / 48000 = 1.0 s. At frame 256 the difference would be negative, and with unsigned frames it
// would wrap to a huge position if it were not held at 0.
TEST(Meters, PositionIsWhatIsHeard) {
  auto engine = two_track_engine();
  io::Shared& shared = engine->shared();
  struct Case {
    bool playing;
    std::uint64_t frames;
    std::uint32_t rate;
    double seconds;
  };
  const Case cases[] = {
      {false, 96000, 48000, 2.0},  // stopped: no latency taken off
      {true, 256, 48000, 0.0},     // playing inside the latency: not below 0
      {true, 48512, 48000, 1.0},   // playing: latency taken off
      {false, 3, 0, 3.0},          // a rate of 0 counts as 1
      {false, 3, 1, 3.0},
  };
  for (const Case& c : cases) {
    shared.playing = c.playing;
    shared.position = c.frames;
    shared.sample_rate = c.rate;
    EXPECT_DOUBLE_EQ(engine->meters()["position"].get<double>(), c.seconds) << c.frames << " " << c.rate;
  }
  // Recording is reported on its own: playback is still off from the last case above, so a playing
  // case placed last would break the check below.
  shared.recording = true;
  // JSON has no NaN, so a load that is not a number shows as null.
  shared.load = std::numeric_limits<float>::quiet_NaN();
  const nlohmann::json m = engine->meters();
  EXPECT_EQ(m["recording"], true);
  EXPECT_EQ(m["playing"], false);
  EXPECT_TRUE(m["cpu"].is_null());
}

}  // namespace
}  // namespace enginetest
