#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/rack_units.h"
#include "tests/engine/dsp/tide/rows.h"

namespace {

using namespace dsp::tide;

using tide_test::defaults;
using tide_test::row_of;

// Runs one 64-frame block of DC at `level` and returns the last left sample.
float block(fx::Rack& rack, const std::array<float, kRows>& v, float level = 1.0f) {
  std::vector<float> l(64, level), r(64, level);
  dsp::BlockCtx ctx;
  rack.process(std::span<const float, fx::kRackRows>(v.data() + RACK_BASE, fx::kRackRows), l, r, ctx, 220);
  return l.back();
}

TEST(TideRack, UnitsFadeInAndOutOverEightMilliseconds) {
  auto v = defaults();
  fx::Rack rack;
  rack.prepare(48000, 64, v);
  EXPECT_EQ(block(rack, v), 1.0f);  // every unit off: untouched
  // A gate on a closed step with full depth: blended in from dry over 6 blocks of 64 frames.
  v[row_of("fx_gate_on")] = 1;
  v[row_of("fx_gate_pattern")] = 2;  // offbeat: the first two sixteenths are closed
  v[row_of("fx_gate_smooth")] = 0;
  std::vector<float> last;
  for (int i = 0; i < 6; ++i) last.push_back(block(rack, v));
  EXPECT_GT(last[0], 0.75f);
  EXPECT_LT(last[5], 0.01f);
  for (int i = 1; i < 6; ++i) EXPECT_LT(last[i], last[i - 1]);
  // Switched off: back to dry over the same time, then not called at all.
  v[row_of("fx_gate_on")] = 0;
  for (int i = 0; i < 6; ++i) (void)block(rack, v);
  EXPECT_EQ(block(rack, v), 1.0f);
}

TEST(TideRack, ReorderFadesOutSwapsAndFadesIn) {
  auto v = defaults();
  fx::Rack rack;
  rack.prepare(48000, 64, v);
  fx::Order order = rack.order();
  std::swap(order[0], order[5]);
  rack.set_order(order, false);
  std::vector<float> last;
  for (int i = 0; i < 6; ++i) last.push_back(block(rack, v));
  EXPECT_NEAR(last[0], 2.0f / 3.0f, 1e-5);
  EXPECT_NEAR(last[2], 0.0f, 1e-6);
  EXPECT_EQ(rack.order(), order);
  EXPECT_NEAR(last[5], 1.0f, 1e-6);
  // At once (an idle device): no fade.
  std::swap(order[0], order[5]);
  rack.set_order(order, true);
  EXPECT_EQ(rack.order(), order);
  EXPECT_EQ(block(rack, v), 1.0f);
}

TEST(TideRack, EqIsTransparentAtZeroAndDelayEchoes) {
  auto v = defaults();
  v[row_of("fx_eq_on")] = 1;
  v[row_of("fx_delay_on")] = 1;
  v[row_of("fx_delay_time_ms")] = 10;  // 480 samples
  v[row_of("fx_delay_sync")] = 0;
  v[row_of("fx_delay_mix")] = 1;
  v[row_of("fx_delay_feedback")] = 0;
  v[row_of("fx_delay_low_cut")] = 20;
  v[row_of("fx_delay_high_cut")] = 20000;
  v[row_of("fx_delay_diffusion")] = 0;
  v[row_of("fx_delay_duck")] = 0;
  fx::Rack rack;
  rack.prepare(48000, 64, v);
  for (int i = 0; i < 8; ++i) (void)block(rack, v, 0.0f);  // faded in on silence
  // An impulse comes back about 480 samples later.
  std::vector<float> l(64), r(64);
  dsp::BlockCtx ctx;
  float echo_at = -1;
  for (int b = 0; b < 12; ++b) {
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    if (b == 0) l[0] = r[0] = 1;
    rack.process(std::span<const float, fx::kRackRows>(v.data() + RACK_BASE, fx::kRackRows), l, r, ctx, 220);
    for (int i = 0; i < 64; ++i)
      if (b > 0 && echo_at < 0 && std::abs(l[i]) > 0.3f) echo_at = float(b * 64 + i);
  }
  EXPECT_NEAR(echo_at, 480, 3);
}

}  // namespace
