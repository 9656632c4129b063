// The modulation clock and the tremolo on rendered audio.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

TEST(ModClock, SyncedFollowsTheSongAndFreeStaysContinuous) {
  dsp::modfx::Clock clock;
  dsp::BlockCtx ctx;
  ctx.bpm = 120;
  ctx.playing = true;
  ctx.position = 4 * 24000;  // beat 4.0: bar 2, beat 1
  const auto b = clock.block(ctx, 64, 48000, 1, 4);
  EXPECT_DOUBLE_EQ(b.step, 1.0 / (4 * 24000));
  EXPECT_FLOAT_EQ(b.rate_hz, 0.5f);
  EXPECT_NEAR(b.start, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(clock.block(ctx, 64, 48000, 1, 4).start, b.start);  // stateless while playing

  ctx.bpm = 10;  // held at 20
  EXPECT_DOUBLE_EQ(clock.block(ctx, 64, 48000, 1, 1).step, 20.0 / 60.0 / 48000.0);

  dsp::modfx::Clock free;
  ctx.playing = false;
  free.block(ctx, 1000, 48000, 2, 0);
  const double before = free.phase;
  const auto changed = free.block(ctx, 10, 48000, 5, 0);
  EXPECT_DOUBLE_EQ(changed.start, before);
  EXPECT_DOUBLE_EQ(changed.step, 5.0 / 48000.0);  // worked out in 64 bits, not in the inputs' 32

  EXPECT_EQ(dsp::modfx::note_name(0.33), "1/8 T");
  EXPECT_EQ(dsp::modfx::note_name(0.34), "0.34 beats");
  EXPECT_EQ(dsp::modfx::note_name(16), "4 bars");
  EXPECT_EQ(dsp::modfx::note_name(3), "3 beats");
}

TEST(Tremolo, DepthShapeAndAutoPan) {
  {  // mix 0 is the input.
    auto t = test::make_device("tremolo", {{"mix", 0}});
    std::vector<float> l = test::sine(300, 48000, 4800), r = l;
    const std::vector<float> in = l;
    test::run(*t, l, r);
    EXPECT_EQ(l, in);
  }
  {  // A square at full depth silences each second half cycle; 180 degrees mirrors the sides.
    auto t = test::make_device(
        "tremolo", {{"shape", 2}, {"depth", 1}, {"rate_hz", 2}, {"phase", 180}, {"smooth_ms", 1}});
    std::vector<float> l(48000, 1.0f), r = l;
    test::run(*t, l, r);
    // At 2 Hz a cycle is 24000 frames: level in the first half, silence in the second.
    EXPECT_NEAR(l[6000], 1.0f, 1e-4);
    EXPECT_NEAR(l[18000], 0.0f, 1e-4);
    EXPECT_NEAR(r[6000], 0.0f, 1e-4);
    EXPECT_NEAR(r[18000], 1.0f, 1e-4);
  }
  {  // Phase 0 moves both channels together; a sine at depth 0.6 dips to 0.4.
    auto t = test::make_device("tremolo", {{"depth", 0.6}, {"rate_hz", 1}});
    std::vector<float> l(48000, 1.0f), r = l;
    test::run(*t, l, r);
    EXPECT_EQ(l, r);
    EXPECT_NEAR(*std::min_element(l.begin(), l.end()), 0.4f, 0.01f);
  }
}

}  // namespace
