#include "engine/dsp/breaker/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/dsp/breaker/kit/table.h"
#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/state.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/engine/dsp/breaker/kit_fixture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/temp_dir.h"

namespace {

using dsp::breaker::sampler::Breaker;
using nlohmann::json;

struct Block {
  std::vector<float> l, r;
};

// A Breaker at 48 kHz with the kit output at 0 dB (so a rendered value is the sample's).
struct Rig {
  test_support::TempDir dir{"breaker-dev"};
  Breaker dev;
  explicit Rig(json state = json::object(), const std::string& extra = "") {
    breaker_test::write_test_kit(dir / "kit", extra);
    dev.prepare(48000, 512);
    dev.set_params({{"level_db", 0.0}});
    dev.set_offline(true);  // kit requests wait for their load
    set(std::move(state));
  }
  void set(json state) {
    state["kit"] = (dir / "kit").string();
    dev.set_state(state.dump());
  }
  Block run(std::vector<dsp::MidiEvent> events, std::size_t frames = 512) {
    Block b{std::vector<float>(frames), std::vector<float>(frames)};
    dsp::BlockCtx ctx;
    ctx.events = events;
    dev.process(b.l, b.r, ctx);
    return b;
  }
};

dsp::MidiEvent on(uint8_t note, uint8_t vel, uint32_t at = 0) { return {at, {0x90, note, vel}, 3}; }

// Mute the room mic so the close mic's values come through alone.
json close_only() { return json{{"mics", {{"room", {{"mute", 1.0}}}}}}; }

TEST(BreakerDevice, PlaysTheLayerOfTheVelocityAndRotatesRoundRobins) {
  Rig rig(close_only());
  rig.run({});
  ASSERT_NE(rig.dev.current_kit(), nullptr);
  EXPECT_EQ(rig.dev.current_kit()->missing_files.size(), 0u);
  EXPECT_EQ(rig.dev.tap()->bin(4), 1.0f);
  // Velocity 64 is the top of the soft layer: full velocity gain; round robins a, b, a.
  for (float want : {0.1f, 0.2f, 0.1f}) {
    const Block b = rig.run({on(36, 64)});
    EXPECT_NEAR(b.l[100], want, 2e-4);
    EXPECT_NEAR(b.r[100], want, 2e-4);
    rig.run({{0, {0xB0, 120, 0}, 3}}, 1024);  // all sound off: fades within 4 ms
  }
  const Block hard = rig.run({on(36, 127)});
  EXPECT_NEAR(hard.l[100], 0.4f, 2e-4);
  // A note without a pad is silent; 35 falls back to the kick on 36.
  rig.run({{0, {0xB0, 120, 0}, 3}}, 1024);
  EXPECT_EQ(rig.run({on(37, 127)}).l[100], 0.0f);
  EXPECT_NEAR(rig.run({on(35, 127)}).l[100], 0.4f, 2e-4);
}

TEST(BreakerDevice, MixesMicsAsTheSettingsSay) {
  // Both mics at unity: close 0.4 + room 0.05.
  Rig rig;
  EXPECT_NEAR(rig.run({on(36, 127)}).l[100], 0.45f, 3e-4);
  // Room mic 6 dB down and hard left; close mic muted.
  rig.set(json{{"mics", {{"room", {{"level_db", -6.0}, {"pan", -1.0}}}, {"close", {{"mute", 1.0}}}}}});
  rig.run({{0, {0xB0, 120, 0}, 3}}, 1024);
  const Block b = rig.run({on(36, 127)});
  EXPECT_NEAR(b.l[100], 0.05f * std::pow(10.0f, -6.0f / 20.0f) * 1.4142135f, 3e-4);
  EXPECT_NEAR(b.r[100], 0.0f, 1e-6);
}

TEST(BreakerDevice, OutputPeaksRiseFromWhatTheReaderTook) {
  // A reader takes each peak once; after the hit has ended, the next blocks report silence
  // instead of the loudest peak ever played.
  Rig rig(close_only());
  rig.run({on(36, 127)});
  const float hit = rig.dev.tap()->take_bin(1);
  EXPECT_NEAR(hit, 0.4f, 2e-3);
  EXPECT_EQ(rig.dev.tap()->bin(1), 0.0f);
  rig.run({{0, {0xB0, 120, 0}, 3}}, 1024);  // all sound off
  (void)rig.dev.tap()->take_bin(1);
  rig.run({});
  EXPECT_EQ(rig.dev.tap()->take_bin(1), 0.0f);
  // Blocks between two reads keep the largest.
  rig.run({on(36, 127)});
  rig.run({{0, {0xB0, 120, 0}, 3}}, 1024);
  rig.run({on(36, 64)});
  rig.run({{0, {0xB0, 120, 0}, 3}}, 1024);
  EXPECT_NEAR(rig.dev.tap()->take_bin(1), 0.4f, 2e-3);
}

TEST(BreakerDevice, TapsThePadsHitLevelsThenTheirGainReduction) {
  Rig rig(close_only());
  rig.run({on(36, 127)});
  std::vector<float> reduction, level;
  dsp::tap::read_ring_into(rig.dev.tap()->ring(0), 128, level);
  dsp::tap::read_ring_into(rig.dev.tap()->ring(1), 128, reduction);
  ASSERT_EQ(level.size(), 128u);
  EXPECT_GT(level[36], 0.1f);      // the kick's hit
  EXPECT_EQ(level[38], 0.0f);      // a pad not played
  EXPECT_EQ(reduction[36], 0.0f);  // its compressor is off
}

TEST(BreakerDevice, ChokeGroupsCutOtherPadsOfTheGroup) {
  Rig rig(close_only());
  rig.run({on(46, 127)});  // open hat rings for 2 s
  rig.run({on(46, 127)}, 256);
  EXPECT_EQ(rig.dev.active_voices(), 2u);
  rig.run({on(42, 127)}, 480);  // 10 ms later only the closed hat sounds
  std::size_t open = 0, closed = 0;
  for (std::size_t i = 0; i < Breaker::kVoices; ++i) {
    const auto& v = rig.dev.voice(i);
    if (!v.active) continue;
    (v.note == 46 ? open : closed) += 1;
  }
  EXPECT_EQ(open, 0u);
  EXPECT_EQ(closed, 1u);
}

double rms(const std::vector<float>& x, std::size_t from) {
  double s = 0;
  for (std::size_t i = from; i < x.size(); ++i) s += x[i] * x[i];
  return std::sqrt(s / static_cast<double>(x.size() - from));
}

TEST(BreakerDevice, PadSettingsShapeTheRenderedPad) {
  Rig rig;
  const double open = rms(rig.run({on(38, 127)}, 4096).l, 512);
  rig.run({{0, {0xB0, 120, 0}, 3}}, 1024);
  // A 500 Hz low-pass through the alias "cutoff" darkens the 5 kHz snare a lot.
  dsp::breaker::state::State st;
  st.set_pad_on(38, *dsp::breaker::state::field("cutoff"), 500, 20000);
  st.kit = (rig.dir / "kit").string();
  rig.dev.set_state(*st.encode());
  const double dark = rms(rig.run({on(38, 127)}, 4096).l, 2048);
  EXPECT_LT(dark, open * 0.1);
  // Level -6 dB halves the kick; raw mode still applies pad level.
  rig.set(json{{"pads", {{"36", {{"level_db", -6.0}}}}}, {"mics", {{"room", {{"mute", 1.0}}}}}});
  rig.run({{0, {0xB0, 120, 0}, 3}}, 1024);
  EXPECT_NEAR(rig.run({on(36, 127)}).l[300], 0.4f * std::pow(10.0f, -6.0f / 20.0f), 3e-4);
}

TEST(BreakerDevice, AnOpeningLowPassRunsToTheEndOfTheBlockItStartsIn) {
  Rig rig;
  const auto cutoff = [&](double hz) {
    dsp::breaker::state::State st;
    st.set_pad_on(38, *dsp::breaker::state::field("cutoff"), hz, 20000);
    st.kit = (rig.dir / "kit").string();
    rig.dev.set_state(*st.encode());
  };
  cutoff(500);
  rig.run({on(38, 127)}, 64);
  cutoff(20000);
  const auto snare = [&]() -> const dsp::breaker::sampler::Voice* {
    for (std::size_t i = 0; i < Breaker::kVoices; ++i)
      if (rig.dev.voice(i).active && rig.dev.voice(i).note == 38) return &rig.dev.voice(i);
    return nullptr;
  };
  const float pi = static_cast<float>(M_PI);
  const float target = std::tan(pi * 20000.0f / 48000.0f);
  const float open = 0.999f * std::tan(pi * 19990.0f / 48000.0f);
  const auto glide = [&](float g) { return g + (target - g) * 0.002f; };
  // The coefficient glides back up block by block; the block in which it passes the open
  // value still moves it on every one of its frames.
  bool crossed = false;
  for (int block = 0; block < 200 && !crossed; ++block) {
    ASSERT_NE(snare(), nullptr);
    const float before = snare()->lp_g;
    ASSERT_LT(before, open);
    rig.run({}, 64);
    ASSERT_NE(snare(), nullptr);
    float want = before;
    for (int k = 0; k < 64; ++k) want = glide(want);
    EXPECT_EQ(snare()->lp_g, want) << "block " << block;
    crossed = snare()->lp_g >= open;
  }
  ASSERT_TRUE(crossed);
  // At rest the coefficient stays put.
  const float rest = snare()->lp_g;
  rig.run({}, 64);
  EXPECT_EQ(snare()->lp_g, rest);
}

TEST(BreakerDevice, RendersWithoutAllocating) {
  Rig rig(
      json{{"pads",
            {{"38", {{"drive", 0.5}, {"eq_low_db", 6.0}, {"comp_ratio", 4.0}, {"trans_attack_db", 3.0}}}}}});
  rig.dev.set_params({{"level_db", 0.0},
                      {"glue", 0.5},
                      {"room", 0.4},
                      {"parallel", 0.5},
                      {"bus_drive", 0.3},
                      {"bus_low_db", 3.0},
                      {"humanize_ms", 4.0},
                      {"layer_xfade", 8.0}});
  rig.run({on(36, 100), on(38, 90, 10)});  // first use sets up the stages
  std::vector<float> l(512), r(512);
  std::vector<dsp::MidiEvent> events{on(36, 70, 5), on(38, 100, 100), on(42, 90, 200), on(46, 80, 300),
                                     on(36, 120, 400)};
  dsp::BlockCtx ctx;
  ctx.events = events;
  test::AllocScope scope;
  for (int i = 0; i < 50; ++i) rig.dev.process(l, r, ctx);
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_GT(rig.dev.active_voices(), 4u);
}

TEST(BreakerDevice, NoKitIsSilentAndSaysSo) {
  Breaker dev;
  dev.prepare(48000, 256);
  dev.set_state(R"({"kit":"/nonexistent/breaker-kit","kit_id":null,"pads":{},"mics":{},"samples":[]})");
  std::vector<float> l(256, 1.0f), r(256, 1.0f);
  const dsp::MidiEvent e = on(36, 100);
  dsp::BlockCtx ctx;
  ctx.events = {&e, 1};
  dev.process(l, r, ctx);
  for (float x : l) EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(dev.tap()->bin(4), 0.0f);
}

}  // namespace

namespace {

TEST(BreakerDevice, PicksUpAKitInstalledAfterItWasMissing) {
  test_support::TempDir dir("breaker-late");
  setenv("TEMBRIX_KITS_DIR", (dir / "kits").c_str(), 1);
  setenv("TEMBRIX_PACKS_URL", ("file://" + (dir / "server").string()).c_str(), 1);  // no network
  Breaker dev;
  dev.prepare(48000, 256);
  dev.set_offline(true);
  const std::string state = R"({"kit":null,"kit_id":"test-kit","pads":{},"mics":{},"samples":[]})";
  dev.set_state(state);
  std::vector<float> l(256), r(256);
  const dsp::MidiEvent e = on(36, 127);
  dsp::BlockCtx ctx;
  ctx.events = {&e, 1};
  dev.process(l, r, ctx);
  EXPECT_EQ(l[100], 0.0f);
  // The kit arrives; the same state applied again after the install notification loads it.
  breaker_test::write_test_kit(dir / "kits/test-kit");
  dsp::breaker::library::notify_installed("test-kit");
  dev.set_state(state);
  dev.process(l, r, ctx);
  EXPECT_NE(l[100], 0.0f);
  unsetenv("TEMBRIX_KITS_DIR");
  unsetenv("TEMBRIX_PACKS_URL");
}

}  // namespace
