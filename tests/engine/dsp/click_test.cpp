/*
 * Checks the metronome click at two levels: the tick positions that next_tick computes, and the
 * audio the Click device renders from them. The tick tests walk next_tick along the grid and
 * compare sample positions and kinds with a table. The device tests render silence through the
 * device in blocks and compare the output, sample by sample, with a single Voice rendered on its
 * own. The context carries the transport from one render call to the next, so consecutive calls
 * form one continuous timeline. Expected positions assume 48 kHz, where a quarter note at 120 bpm
 * is 24000 samples.
 */
#include "engine/dsp/click.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/tempo/tempo_map.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/rate.h"

namespace {

using dsp::click::Click;
using dsp::click::Sound;
using dsp::click::TickKind;

using test_support::k_rate_f;

dsp::BlockCtx context(double bpm, std::uint32_t num, std::uint32_t den) {
  dsp::BlockCtx ctx;
  ctx.bpm = bpm;
  ctx.sig_num = num;
  ctx.sig_den = den;
  ctx.playing = true;
  ctx.sample_rate = k_rate_f;
  return ctx;
}

// The ticks from sample 0 up to `end`, as next_tick walks them.
std::vector<dsp::click::Tick> ticks(std::uint32_t subdivision, const dsp::BlockCtx& ctx, std::uint64_t end) {
  // next_tick also returns a tick that lies exactly on the position it is given, so the walk
  // resumes one sample later; without the + 1 it would find the same tick forever.
  std::vector<dsp::click::Tick> out;
  std::optional<dsp::click::Tick> tick = dsp::click::next_tick(subdivision, ctx, 0, k_rate_f);
  while (tick && tick->sample < end) {
    out.push_back(*tick);
    tick = dsp::click::next_tick(subdivision, ctx, tick->sample + 1, k_rate_f);
  }
  return out;
}

struct Grid {
  std::uint64_t first;
  std::uint64_t step;
  std::vector<TickKind> kinds;  // of the first ticks
};

// Positions are checked for all ticks received, kinds just for those listed. The size check comes
// first because the second loop indexes got by the length of kinds.
void expect_grid(const std::vector<dsp::click::Tick>& got, const Grid& grid) {
  ASSERT_GE(got.size(), grid.kinds.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].sample, grid.first + i * grid.step) << i;
  for (std::size_t i = 0; i < grid.kinds.size(); ++i) EXPECT_EQ(got[i].kind, grid.kinds[i]) << i;
}

constexpr TickKind B = TickKind::bar, b = TickKind::beat, s = TickKind::subdivision;

// The same grid comes from the block's tempo and meter and from a tempo map.
TEST(ClickTicks, FallOnTheGridWithAccents) {
  struct Case {
    const char* name;
    double bpm;
    std::uint32_t num, den, subdivision;
    Grid grid;
  };
  // The tempo counts quarter notes while a beat is the meter's lower number: at 120 bpm a beat in
  // 17/8 is an eighth, 12000 samples, and the next bar starts at tick 17. At 60 bpm a quarter is
  // 48000 samples, so triplets fall every 16000.
  const Case cases[] = {
      {"4/4 beats", 120, 4, 4, 1, {0, 24000, {B, b, b, b, B, b, b, b, B}}},
      {"17/8 eighths", 120, 17, 8, 1, {0, 12000, {B, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, B, b}}},
      {"4/4 eighths", 120, 4, 4, 2, {0, 12000, {B, s, b, s, b, s, b, s, B, s}}},
      {"3/4 triplets", 60, 3, 4, 3, {0, 16000, {B, s, s, b, s, s, b, s, s, B}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dsp::BlockCtx ctx = context(c.bpm, c.num, c.den);
    expect_grid(ticks(c.subdivision, ctx, 48000 * 9), c.grid);
    const tempo::TempoMap map(c.bpm, c.num, c.den);
    ctx.bpm = 1;  // the map wins over the block's own tempo
    ctx.tempo_map = &map;
    expect_grid(ticks(c.subdivision, ctx, 48000 * 9), c.grid);
  }
}

TEST(ClickTicks, FromMidGridFindsTheNextTick) {
  const dsp::BlockCtx ctx = context(120, 4, 4);
  const auto tick = dsp::click::next_tick(1, ctx, 24001, k_rate_f);
  ASSERT_TRUE(tick);
  EXPECT_EQ(tick->sample, 48000u);
  EXPECT_EQ(tick->kind, TickKind::beat);
  EXPECT_EQ(dsp::click::next_tick(1, ctx, 96000, k_rate_f)->kind, TickKind::bar);

  // A quarter at 1 bpm lasts 60 s and a 1/1 bar holds four of them, so the next bar after sample
  // 48000 starts at 240 s.
  const dsp::BlockCtx odd = context(std::nan(""), 0, 0);  // counts as 1 bpm in 1/1
  const auto slow = dsp::click::next_tick(1, odd, 48000, k_rate_f);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->sample, 48000u * 240);
  EXPECT_EQ(slow->kind, TickKind::bar);
}

// What one click of the given sound, pitch and gain sounds like on its own.
std::vector<float> lone_click(Sound sound, float freq, float gain, float seconds) {
  dsp::click::Voice voice;
  // render counts remaining down to 0, which ends the loop below; 0.03 s gives 1440 samples.
  voice.remaining = voice.length = static_cast<std::uint32_t>(seconds * k_rate_f);
  voice.gain = gain;
  voice.freq = freq;
  voice.sound = sound;
  voice.seed = 625341585;
  std::vector<float> out;
  while (voice.remaining > 0) out.push_back(voice.render(k_rate_f));
  return out;
}

// Each test gets a freshly prepared device and sets its own parameters before rendering.
class ClickDevice : public testing::Test {
 protected:
  void SetUp() override { device.prepare(k_rate_f, 1024); }

  // Renders `frames` samples in blocks of `block`, from the context's position on.
  std::vector<float> render(dsp::BlockCtx& ctx, std::size_t frames, std::size_t block = 1000) {
    // The buffers start silent, so the result holds nothing but clicks. Advancing ctx.position
    // lets a later call with the same context continue where this one stopped.
    std::vector<float> left(frames), right(frames);
    for (std::size_t start = 0; start < frames; start += block) {
      const std::size_t n = std::min(block, frames - start);
      device.process(std::span(left.data() + start, n), std::span(right.data() + start, n), ctx);
      ctx.position += n;
    }
    EXPECT_EQ(left, right);
    return left;
  }

  static void expect_at(const std::vector<float>& out, std::size_t at, const std::vector<float>& click) {
    ASSERT_LE(at + click.size(), out.size());
    for (std::size_t i = 0; i < click.size(); ++i) ASSERT_FLOAT_EQ(out[at + i], click[i]) << at + i;
  }

  Click device;
};

TEST_F(ClickDevice, BeatsAndAccentedBarsWithTheirPitchAndGain) {
  device.set_params({});
  dsp::BlockCtx ctx = context(120, 4, 4);
  const std::vector<float> out = render(ctx, 120000);
  // The defaults are -6 dB with a 6 dB accent, so a bar comes out at a gain of about 1 and a beat
  // at about 0.5.
  const float level = std::pow(10.0f, -6.0f / 20.0f);
  expect_at(out, 0, lone_click(Sound::beep, 1600, level * std::pow(10.0f, 6.0f / 20.0f), 0.03f));
  expect_at(out, 24000, lone_click(Sound::beep, 1000, level, 0.03f));
  expect_at(out, 96000, lone_click(Sound::beep, 1600, level * std::pow(10.0f, 6.0f / 20.0f), 0.03f));
  for (std::size_t i = 1440; i < 24000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(ClickDevice, WithoutAccentTheBarSoundsLikeABeat) {
  device.set_params({{"accent", 0}, {"sound", 1}});
  dsp::BlockCtx ctx = context(120, 4, 4);
  const std::vector<float> out = render(ctx, 30000);
  const std::vector<float> beat = lone_click(Sound::wood, 1800, std::pow(10.0f, -6.0f / 20.0f), 0.06f);
  expect_at(out, 0, beat);
  expect_at(out, 24000, beat);
}

TEST_F(ClickDevice, SubdivisionsAreQuieterAndLower) {
  device.set_params({{"subdivision", 2}, {"sound", 2}, {"level_db", 0}});
  dsp::BlockCtx ctx = context(120, 4, 4);
  const std::vector<float> out = render(ctx, 30000);
  // 0.39810717 is -8 dB: the eighth between two beats is that much below the beat's gain of 1.
  expect_at(out, 12000, lone_click(Sound::tick, 2600, 0.39810717f, 0.02f));
  expect_at(out, 24000, lone_click(Sound::tick, 3200, 1.0f, 0.02f));
}

TEST_F(ClickDevice, QuietestLevelWithLargestAccent) {
  device.set_params({{"level_db", -50}, {"accent_db", 12}, {"sound", 3}});
  dsp::BlockCtx ctx = context(120, 4, 4);
  const std::vector<float> out = render(ctx, 13000);
  // The expected bar gain is -24 dB, not the -38 dB that -50 + 12 would give: the level counts as
  // -36 dB and the accent applies in full.
  expect_at(out, 0, lone_click(Sound::bell, 760, std::pow(10.0f, -24.0f / 20.0f), 0.25f));
}

TEST_F(ClickDevice, ATickOnABlocksFirstSampleSoundsOnce) {
  device.set_params({});
  dsp::BlockCtx ctx = context(120, 4, 4);
  const std::vector<float> out = render(ctx, 26000, 24000);  // the second block starts on a tick
  // Clicks are added to the output, so a tick taken by both blocks would come out too loud here.
  expect_at(out, 24000, lone_click(Sound::beep, 1000, std::pow(10.0f, -6.0f / 20.0f), 0.03f));
}

TEST_F(ClickDevice, StoppedTransportLetsTheLastClickRingOut) {
  device.set_params({});
  dsp::BlockCtx ctx = context(120, 4, 4);
  std::vector<float> out = render(ctx, 500);
  // 940 of the click's 1440 samples are still to come. The position keeps moving past 24000 and
  // 48000, but those ticks must stay silent.
  ctx.playing = false;
  const std::vector<float> rest = render(ctx, 60000);
  out.insert(out.end(), rest.begin(), rest.end());
  const float accent = std::pow(10.0f, -6.0f / 20.0f) * std::pow(10.0f, 6.0f / 20.0f);
  expect_at(out, 0, lone_click(Sound::beep, 1600, accent, 0.03f));
  for (std::size_t i = 1440; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST_F(ClickDevice, AtMostTwoClicksSoundAtOnce) {
  // Bell (0.25 s) at 240 bpm in sixteenths: a tick every 3000 samples, so a click is cut
  // when the click two after it starts on its voice.
  device.set_params({{"sound", 3}, {"subdivision", 4}, {"accent", 0}, {"level_db", 0}});
  dsp::BlockCtx ctx = context(240, 4, 4);
  const std::vector<float> out = render(ctx, 30000, 256);
  const std::vector<float> beat = lone_click(Sound::bell, 560, 1.0f, 0.25f);
  const std::vector<float> sub = lone_click(Sound::bell, 480, 0.39810717f, 0.25f);
  std::vector<float> expected(out.size(), 0.0f);
  for (std::size_t n = 0; n * 3000 < out.size(); ++n) {
    const std::vector<float>& click = n % 4 == 0 ? beat : sub;
    // A voice is reused two ticks later, so each click contributes at most 6000 of its 12000
    // samples and overlaps just its neighbour.
    for (std::size_t i = 0; i < 6000 && n * 3000 + i < out.size(); ++i) expected[n * 3000 + i] += click[i];
  }
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-6f) << i;
}

TEST_F(ClickDevice, ANewSoundDoesNotChangeTheRingingClick) {
  device.set_params({});
  dsp::BlockCtx ctx = context(120, 4, 4);
  std::vector<float> out = render(ctx, 100);
  // The first click still has 1340 samples to play; the new sound and accent apply from the tick
  // at 24000.
  device.set_params({{"sound", 3}, {"accent", 0}});
  const std::vector<float> rest = render(ctx, 40000);
  out.insert(out.end(), rest.begin(), rest.end());
  const float accent = std::pow(10.0f, -6.0f / 20.0f) * std::pow(10.0f, 6.0f / 20.0f);
  expect_at(out, 0, lone_click(Sound::beep, 1600, accent, 0.03f));
  expect_at(out, 24000, lone_click(Sound::bell, 560, std::pow(10.0f, -6.0f / 20.0f), 0.25f));
}

TEST_F(ClickDevice, TheTapShowsTheLatestClick) {
  const std::shared_ptr<dsp::tap::FxTap> tap = device.tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap, device.tap());
  EXPECT_EQ(tap->ring_count(), 0u);
  EXPECT_EQ(tap->sample_rate(), 48000.0f);
  device.set_params({{"subdivision", 2}, {"level_db", 0}});
  dsp::BlockCtx ctx = context(120, 4, 4);
  render(ctx, 100);
  // Bin 0 holds the kind of the latest click, 0 for a bar and 2 for a subdivision; bin 1 holds its
  // gain with the accent included.
  EXPECT_EQ(tap->bin(0), 0.0f);
  EXPECT_FLOAT_EQ(tap->bin(1), std::pow(10.0f, 6.0f / 20.0f));
  render(ctx, 12000);
  EXPECT_EQ(tap->bin(0), 2.0f);
  EXPECT_FLOAT_EQ(tap->bin(1), 0.39810717f);
}

TEST_F(ClickDevice, ResetSilencesTheVoicesAndAddsToTheInput) {
  device.set_params({});
  dsp::BlockCtx ctx = context(120, 4, 4);
  render(ctx, 200);
  // The bar click is cut after 200 of its 1440 samples. With the transport stopped no new one
  // starts, so the input must come back exactly, and the different channel values would reveal a
  // mix-up.
  device.reset();
  ctx.playing = false;
  std::vector<float> left(100, 0.5f), right(100, 0.25f);
  device.process(left, right, ctx);
  EXPECT_EQ(left, std::vector<float>(100, 0.5f));
  EXPECT_EQ(right, std::vector<float>(100, 0.25f));
}

TEST_F(ClickDevice, RealtimeOperationsAllocateNothing) {
  const dsp::ParamMap params = {{"sound", 2}, {"subdivision", 4}};
  device.set_params(params);
  const tempo::TempoMap map(174, 7, 8);
  dsp::BlockCtx ctx = context(174, 7, 8);
  ctx.tempo_map = &map;
  // Counting starts after the parameter map and tempo map are built, so their own allocations stay
  // out of the total.
  test::AllocScope scope;
  render(ctx, 48000, 512);
  device.set_params(params);
  device.reset();
  EXPECT_EQ(scope.count(), 2u);  // the two output lists of render, nothing from the device
}

}  // namespace
