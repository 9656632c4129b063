// The chorus on rendered audio.
#include "engine/dsp/more/chorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/support/device_signals.h"

namespace {

TEST(Chorus, DryWetDelayAndWidth) {
  {  // mix 0 is the input.
    auto c = test::make_device("chorus", {{"mix", 0}});
    std::vector<float> l = test::sine(300, 48000, 4800), r = l;
    const std::vector<float> in = l;
    test::run(*c, l, r);
    EXPECT_EQ(l, in);
  }
  {  // depth 0, mix 1: half the dry plus the full wet delay_ms (12 ms = 576 samples) later.
    auto c = test::make_device("chorus", {{"mix", 1}, {"depth_ms", 0}});
    std::vector<float> l(2048, 0.0f), r = l;
    l[10] = r[10] = 1.0f;
    test::run(*c, l, r, 17);
    EXPECT_FLOAT_EQ(l[10], 0.5f);
    EXPECT_NEAR(l[586], 1.0f, 1e-4f);
    EXPECT_NEAR(r[586], 1.0f, 1e-4f);
  }
  {  // A delay far beyond the buffer is capped just inside it: 4798 samples at 48 kHz.
    auto c = test::make_device("chorus", {{"mix", 1}, {"depth_ms", 0}, {"delay_ms", 200}});
    std::vector<float> l(6000, 0.0f), r = l;
    l[0] = r[0] = 1.0f;
    test::run(*c, l, r);
    EXPECT_NEAR(l[4798], 1.0f, 1e-4f);
  }
  {  // The sides sweep a quarter cycle apart: a mono input comes out wide.
    auto c = test::make_device("chorus", {{"mix", 1}});
    std::vector<float> l = test::sine(500, 48000, 24000), r = l;
    test::run(*c, l, r);
    EXPECT_NE(l, r);
  }
  {  // A delay that is not a number reads inside the line instead of anywhere in memory.
    auto c = test::make_device("chorus", {{"mix", 1}, {"delay_ms", std::nan("")}});
    std::vector<float> l = test::sine(300, 48000, 4800), r = l;
    test::run(*c, l, r);
    EXPECT_LE(test::peak(l), 2.0);
  }
  {  // Never prepared: audio passes unchanged.
    dsp::more::Chorus c;
    c.set_params({{"mix", 1}});
    std::vector<float> l = test::sine(300, 48000, 256), r = l;
    const std::vector<float> in = l;
    test::run(c, l, r);
    EXPECT_EQ(l, in);
  }
}

}  // namespace
