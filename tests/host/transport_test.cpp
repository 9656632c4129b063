// The transport record hosted plugins receive, from block contexts with and without a tempo
// map.

#include "plugins/transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/dsp/processor.h"
#include "engine/tempo/tempo_map.h"

namespace {

struct Case {
  const char* what;
  std::optional<tempo::TempoMap> map;
  double bpm;
  std::uint32_t num, den;
  double at_beat;  // where the block starts, turned into a sample position
  double tempo, beat, bar_start;
  std::uint32_t want_num, want_den;
};

TEST(PluginTransport, ReportsTempoSignatureAndBarFromTheContext) {
  const tempo::TempoMap three_four({4, 4}, model::TempoTrack{{}, {{{3, 4}, 2}}}, 120);
  const tempo::TempoMap ramp({4, 4}, model::TempoTrack{{{0, 100, true}, {8, 140, false}}, {}}, 100);
  const Case cases[] = {
      {"no map, 4/4", std::nullopt, 120, 4, 4, 4, 120, 4, 4, 4, 4},
      {"no map, 7/8", std::nullopt, 120, 7, 8, 10, 120, 10, 7, 7, 8},
      {"map, inside the first 3/4 bar", three_four, 120, 4, 4, 9.5, 120, 9.5, 8, 3, 4},
      {"map, a later 3/4 bar", three_four, 120, 4, 4, 12, 120, 12, 11, 3, 4},
      {"map, on a ramp", ramp, 100, 4, 4, 2, 110, 2, 0, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dsp::BlockCtx ctx;
    ctx.bpm = c.bpm;
    ctx.sig_num = c.num;
    ctx.sig_den = c.den;
    ctx.sample_rate = 48000;
    const double seconds = c.map ? c.map->beat_to_sec(c.at_beat) : c.at_beat * 60.0 / c.bpm;
    ctx.position = static_cast<std::uint64_t>(std::llround(seconds * 48000.0));
    if (c.map) ctx.tempo_map = &*c.map;
    const AhTransport t = plugins::transport(ctx);
    EXPECT_EQ(t.playing, 0);
    EXPECT_NEAR(t.tempo, c.tempo, 0.01);
    EXPECT_NEAR(t.ppq_pos, c.beat, 1e-3);
    EXPECT_DOUBLE_EQ(t.bar_start, c.bar_start);
    EXPECT_EQ(t.sig_num, static_cast<std::int32_t>(c.want_num));
    EXPECT_EQ(t.sig_den, static_cast<std::int32_t>(c.want_den));
    EXPECT_EQ(t.sample_pos, static_cast<std::int64_t>(ctx.position));
  }
}

// Positions a few billionths of a beat before a bar line, at a rate fine enough to place
// them: the signature point counts from 1e-9 beats before it, the bar from 1e-9 bars before.
TEST(PluginTransport, BarLinesAllowOneBillionthOnly) {
  const tempo::TempoMap three_four({4, 4}, model::TempoTrack{{}, {{{3, 4}, 2}}}, 120);
  struct Near {
    const char* what;
    std::uint64_t position;  // at 4e9 samples per second and 120 bpm: 2e9 samples a beat
    double bar_start;
    std::int32_t num;
  };
  const Near cases[] = {
      {"1.5e-9 beats before the 3/4 change", 16'000'000'000 - 3, 8, 4},
      {"4.5e-9 beats before bar 1", 8'000'000'000 - 9, 0, 4},
      {"0.5e-9 beats before bar 1", 8'000'000'000 - 1, 4, 4},
      {"0.5e-9 beats before the 3/4 change", 16'000'000'000 - 1, 8, 3},
  };
  for (const Near& c : cases) {
    SCOPED_TRACE(c.what);
    dsp::BlockCtx ctx;
    ctx.sample_rate = 4e9f;
    ctx.position = c.position;
    ctx.tempo_map = &three_four;
    const AhTransport t = plugins::transport(ctx);
    EXPECT_DOUBLE_EQ(t.bar_start, c.bar_start);
    EXPECT_EQ(t.sig_num, c.num);
    EXPECT_DOUBLE_EQ(t.tempo, 120);
  }
}

}  // namespace
