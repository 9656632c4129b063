#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tap/loudness.h"
#include "engine/dsp/tap/spectrum.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace dsp::tap;

std::vector<std::size_t> ring_sizes(const FxTap& tap) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < tap.ring_count(); ++i) out.push_back(tap.ring(i).size());
  return out;
}

TEST(Traces, LayoutOfANewTap) {
  struct Case {
    std::size_t traces, audio;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {3, 0, {1024, 1024, 1024}},
      {0, 1, {8192}},
      {2, 2, {1024, 1024, 8192, 8192}},
  };
  for (const Case& c : cases) {
    Traces t(c.traces, c.audio);
    EXPECT_EQ(ring_sizes(*t.tap), c.sizes);
    ASSERT_EQ(t.traces.size(), c.traces);
    for (const Trace& d : t.traces) {
      EXPECT_EQ(d.every, 400u);
      EXPECT_EQ(d.count, 0u);
      EXPECT_EQ(d.acc, 0.0f);
      EXPECT_EQ(d.reset, 0.0f);
      EXPECT_TRUE(d.max);
    }
    EXPECT_EQ(t.tap->rate(), 0.0f);
    EXPECT_EQ(t.tap->sample_rate(), 48000.0f);
    for (std::size_t i = 0; i < kBinCount; ++i) EXPECT_EQ(t.tap->bin(i), 0.0f);
  }
}

TEST(Traces, MakeRingsRoundsUpToPowersOfTwo) {
  const std::size_t lengths[] = {0, 1, 2, 3, 1000, 1024};
  const std::vector<Ring> rings = make_rings(lengths);
  std::vector<std::size_t> got;
  for (const Ring& r : rings) got.push_back(r.size());
  EXPECT_EQ(got, (std::vector<std::size_t>{2, 2, 2, 4, 1024, 1024}));
  for (const Ring& r : rings) EXPECT_EQ(read_ring(r, r.size()), std::vector<float>(r.size(), 0.0f));
}

TEST(Traces, DecimationFollowsTheSampleRate) {
  struct Case {
    float rate;
    std::uint32_t every;
  };
  for (const Case c : {Case{48000, 400}, Case{44100, 368}, Case{96000, 800}, Case{60, 1}, Case{0, 1}}) {
    Traces t(2, 1);
    t.set_sample_rate(c.rate);
    for (const Trace& d : t.traces) EXPECT_EQ(d.every, c.every) << c.rate;
    EXPECT_FLOAT_EQ(t.tap->rate(), c.rate / float(c.every));
    EXPECT_EQ(t.tap->sample_rate(), c.rate);
  }
}

TEST(Traces, PeakAndLatestValueDecimators) {
  Traces t(3, 0);
  t.traces[0].every = 4;                                                      // peak
  t.traces[1] = {4, 0, 0.0f, -std::numeric_limits<float>::infinity(), true};  // latest value
  t.traces[2] = {4, 0, 10.0f, 10.0f, false};                                  // minimum
  for (float v : {0.1f, 0.5f, 0.2f, 0.3f, 0.05f, 0.04f, 0.01f, 0.02f}) {
    for (std::size_t i = 0; i < 3; ++i) t.push(i, v);
  }
  EXPECT_EQ(read_ring(t.tap->ring(0), 2), (std::vector<float>{0.5f, 0.05f}));
  EXPECT_EQ(read_ring(t.tap->ring(1), 2), (std::vector<float>{0.3f, 0.02f}));
  EXPECT_EQ(read_ring(t.tap->ring(2), 2), (std::vector<float>{0.1f, 0.01f}));
  // The peak trace starts each interval from its reset value, not from the last peak.
  EXPECT_EQ(t.traces[0].acc, 0.0f);
}

// Runs of values of any length, across point borders and with values that are not numbers,
// write the same points and leave the same state as pushing them one by one.
TEST(Traces, RunsWriteThePointsOfSinglePushes) {
  Traces one(3, 0), run(3, 0);
  for (Traces* t : {&one, &run}) {
    t->traces[0].every = 7;                                                      // peak
    t->traces[1] = {5, 0, 0.0f, -std::numeric_limits<float>::infinity(), true};  // latest value
    t->traces[2] = {9, 0, 10.0f, 10.0f, false};                                  // minimum
  }
  std::vector<float> values;
  unsigned seed = 3;
  for (int k = 0; k < 300; ++k) {
    seed = seed * 1664525u + 1013904223u;
    values.push_back(static_cast<float>(seed >> 8) / 16777216.0f);
  }
  values[20] = std::numeric_limits<float>::quiet_NaN();
  std::size_t at = 0;
  for (std::size_t len : {1u, 3u, 64u, 17u, 0u, 2u, 100u, 113u}) {
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t k = at; k < at + len; ++k) one.push(i, values[k]);
      run.push_run(i, values.data() + at, len);
    }
    at += len;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(one.tap->ring(i).pos(), run.tap->ring(i).pos()) << i;
    EXPECT_EQ(read_ring(one.tap->ring(i), 60), read_ring(run.tap->ring(i), 60)) << i;
    EXPECT_EQ(one.traces[i].count, run.traces[i].count) << i;
    EXPECT_EQ(one.traces[i].acc, run.traces[i].acc) << i;
  }
}

TEST(Ring, ReadsNewestValuesOldestFirst) {
  Ring r(1024);
  for (float v : {1.0f, 2.0f, 3.0f}) r.write(v);
  EXPECT_EQ(read_ring(r, 5), (std::vector<float>{0, 0, 1, 2, 3}));
  EXPECT_EQ(read_ring(r, 0), std::vector<float>{});
  std::vector<float> want(2000, 0.0f);
  want[1997] = 1;
  want[1998] = 2;
  want[1999] = 3;
  EXPECT_EQ(read_ring(r, 2000), want);

  // read_ring_into resizes the given list both ways.
  std::vector<float> out(10, 7.0f);
  read_ring_into(r, 2, out);
  EXPECT_EQ(out, (std::vector<float>{2, 3}));
  out.assign(1, 7.0f);
  read_ring_into(r, 4, out);
  EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 3}));
}

TEST(Ring, WrapsAround) {
  Ring r(1024);
  for (int i = 1; i <= 1030; ++i) r.write(float(i));
  EXPECT_EQ(r.pos(), 1030u);
  const std::vector<float> got = read_ring(r, 1024);
  EXPECT_EQ(got.front(), 7.0f);
  EXPECT_EQ(got.back(), 1030.0f);
  // A block write lands exactly as single writes do.
  Ring a(8), b(8);
  const float block[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  a.write(block);
  for (float v : block) b.write(v);
  EXPECT_EQ(read_ring(a, 8), read_ring(b, 8));
  EXPECT_EQ(a.pos(), b.pos());
}

TEST(Tap, CollectBins) {
  Traces t(0, 0);
  for (std::size_t i = 0; i < kBinCount; ++i) t.tap->set_bin(i, float(i) * 0.5f);
  EXPECT_EQ(collect_bins(t.tap.get(), true, 2, 5), (std::vector<double>{1.0, 1.5, 2.0}));
  EXPECT_EQ(collect_bins(t.tap.get(), true, 46, 48), (std::vector<double>{23.0, 23.5}));
  EXPECT_EQ(collect_bins(t.tap.get(), false, 2, 5), std::vector<double>(3, 0.0));
  EXPECT_EQ(collect_bins(nullptr, true, 0, 4), std::vector<double>(4, 0.0));
  EXPECT_EQ(collect_bins(t.tap.get(), true, 3, 3), std::vector<double>{});
}

TEST(Tap, TakingAPeakLeavesZeroForTheDevice) {
  // The device raises a peak slot to the largest value since it was last taken; a reader
  // sees each peak once.
  Traces t(0, 0);
  FxTap& tap = *t.tap;
  for (float v : {0.25f, 0.75f, 0.5f}) tap.set_bin(1, std::max(tap.bin(1), v));
  EXPECT_EQ(tap.take_bin(1), 0.75f);
  EXPECT_EQ(tap.bin(1), 0.0f);
  EXPECT_EQ(tap.take_bin(1), 0.0f);
  tap.set_bin(1, std::max(tap.bin(1), 0.125f));
  EXPECT_EQ(tap.take_bin(1), 0.125f);
  EXPECT_EQ(tap.bin(2), 0.0f);  // other slots untouched
}

TEST(Tap, WriterAllocatesNothing) {
  Traces t(2, 1);
  t.set_sample_rate(44100);
  float block[256];
  for (int i = 0; i < 256; ++i) block[i] = std::sin(0.1f * float(i));
  test::AllocScope scope;
  for (int b = 0; b < 100; ++b) {
    for (float v : block) {
      t.push(0, std::fabs(v));
      t.push(1, v);
      t.tap->ring(2).write(v);
    }
    t.tap->ring(2).write(block);
    t.tap->set_bin(0, float(b));
  }
  EXPECT_EQ(scope.count(), 0u);
}

TEST(Tap, ReaderOnAnotherThreadSeesOnlyWrittenValues) {
  // The writer writes a rising counter; a concurrent reader must never see a value out
  // of order except where the writer has lapped it, and never anything not written.
  Traces t(0, 1);
  Ring& ring = t.tap->ring(0);
  std::shared_ptr<FxTap> reader_tap = t.tap;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    std::vector<float> frame;
    while (!done.load()) {
      read_ring_into(reader_tap->ring(0), 64, frame);
      for (std::size_t i = 1; i < frame.size(); ++i) {
        if (frame[i] != 0.0f && frame[i] < frame[i - 1] && frame[i - 1] - frame[i] < 8000.0f) ++bad;
        if (frame[i] != std::floor(frame[i])) ++bad;
      }
      (void)reader_tap->bin(3);
    }
  });
  // The counter never wraps (floats hold it exactly): a reader held up while the writer laps
  // the ring many times then still sees a drop of at least a ring length, never a small one.
  for (int i = 1; i <= 2'000'000; ++i) {
    ring.write(float(i));
    if (i % 256 == 0) t.tap->set_bin(3, float(i));
  }
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

std::unique_ptr<Ring> sine_ring(std::size_t len, double cycles_per_frame, std::size_t frame, float amp) {
  auto r = std::make_unique<Ring>(len);
  for (std::size_t i = 0; i < len; ++i) {
    r->write(amp * float(std::sin(2.0 * std::numbers::pi * cycles_per_frame * double(i) / double(frame))));
  }
  return r;
}

TEST(Spectrum, NewAnalyserAndSilence) {
  Spectrum s(8192);
  EXPECT_EQ(s.frame_length(), 8192u);
  ASSERT_EQ(s.bins().size(), 4096u);
  for (float b : s.bins()) EXPECT_EQ(b, -140.0f);
  Ring silent(8192);
  s.run(silent);
  for (float b : s.bins()) EXPECT_EQ(b, -140.0f);
  EXPECT_EQ(Spectrum(1000).frame_length(), 1024u);
  EXPECT_EQ(Spectrum(1).frame_length(), 1u);
  EXPECT_EQ(Spectrum(0).bins().size(), 0u);
}

TEST(Spectrum, SineReadsItsLevelInItsBin) {
  struct Case {
    double bin;
    float amp;
    float want_db;
  };
  for (const Case c : {Case{100, 1.0f, 0.0f}, Case{1000, 0.1f, -20.0f}, Case{37, 0.5f, -6.02f}}) {
    Spectrum s(8192);
    s.run(*sine_ring(8192, c.bin, 8192, c.amp));
    const auto bins = s.bins();
    EXPECT_NEAR(bins[std::size_t(c.bin)], c.want_db, 0.05) << c.bin;
    // Hann leakage is confined to the neighbours; far bins sit at the floor.
    EXPECT_LT(bins[std::size_t(c.bin) + 5], c.want_db - 100.0f);
  }
  // A ring shorter than the frame is padded with zeros in front: half the energy.
  Spectrum s(8192);
  s.run(*sine_ring(4096, 50, 8192, 1.0f));
  EXPECT_LT(s.bins()[50], -3.0f);
  EXPECT_GT(s.bins()[50], -9.0f);
}

TEST(Loudness, FloorsBeforeTheFirstBlockAndForSilence) {
  Loudness m;
  m.prepare(48000);
  for (int i = 0; i < 4799; ++i) m.push(0.5f, 0.5f);
  EXPECT_EQ(m.momentary(), -120.0f);
  EXPECT_EQ(m.short_term(), -120.0f);
  Loudness quiet;
  quiet.prepare(48000);
  for (int i = 0; i < 48000; ++i) quiet.push(0.0f, 0.0f);
  EXPECT_EQ(quiet.momentary(), -120.0f);
  EXPECT_EQ(quiet.short_term(), -120.0f);
}

TEST(Loudness, FullScaleSineReadsAboutZeroLufs) {
  // A 997 Hz sine at full scale in both channels reads 0 LUFS (one channel: -3.01), as on a
  // reference meter.
  for (float rate : {44100.0f, 48000.0f}) {
    Loudness both, one;
    both.prepare(rate);
    one.prepare(rate);
    for (int i = 0; i < int(rate) * 4; ++i) {
      const float x = float(std::sin(2.0 * std::numbers::pi * 997.0 * i / rate));
      both.push(x, x);
      one.push(x, 0.0f);
    }
    EXPECT_NEAR(both.momentary(), 0.0f, 0.05f) << rate;
    EXPECT_NEAR(both.short_term(), 0.0f, 0.05f) << rate;
    EXPECT_NEAR(one.short_term(), -3.01f, 0.05f) << rate;
  }
}

TEST(Loudness, MomentaryAveragesTheBlocksThereAre) {
  // One loud block then silence: the momentary reading is that block's power over the
  // count of blocks so far (1, 2, 3, then 4), the short-term over all of them.
  Loudness m;
  m.prepare(48000);
  auto run_block = [&](float amp) {
    for (int i = 0; i < 4800; ++i) {
      const float x = amp * float(std::sin(2.0 * std::numbers::pi * 997.0 * i / 48000.0));
      m.push(x, x);
    }
  };
  run_block(1.0f);
  const float first = m.momentary();
  run_block(0.0f);
  EXPECT_NEAR(m.momentary(), first - 3.01f, 0.2f);
  run_block(0.0f);
  EXPECT_NEAR(m.momentary(), first - 4.77f, 0.2f);
  run_block(0.0f);
  EXPECT_NEAR(m.momentary(), first - 6.02f, 0.2f);
  EXPECT_NEAR(m.short_term(), first - 6.02f, 0.2f);
  for (int i = 0; i < 4; ++i) run_block(0.0f);
  EXPECT_LT(m.momentary(), -100.0f);
  EXPECT_NEAR(m.short_term(), first - 9.03f, 0.2f);
}

TEST(Loudness, TruePeakSeesBetweenSamples) {
  // A sine at a quarter of the rate, sampled 45 degrees off its crests: every sample is
  // 0.707 but the wave peaks at 1.
  Loudness m;
  m.prepare(48000);
  for (int i = 0; i < 480; ++i) {
    const float x = float(std::sin(std::numbers::pi / 2 * i + std::numbers::pi / 4));
    m.push(x, 0.0f);
  }
  EXPECT_NEAR(m.peak_max(), 1.0f, 0.03f);
  EXPECT_NEAR(m.peak_hold(), 1.0f, 0.03f);
  m.release_hold(48000);  // one second: -20 dB
  EXPECT_NEAR(m.peak_hold(), 0.1f * m.peak_max(), 1e-4f);
  EXPECT_GT(m.peak_max(), 0.97f);
  test::AllocScope scope;
  for (int i = 0; i < 48000; ++i) m.push(0.1f, -0.1f);
  m.release_hold(48000);
  EXPECT_EQ(scope.count(), 0u);
  m.reset();
  EXPECT_EQ(m.peak_max(), 0.0f);
  EXPECT_EQ(m.momentary(), -120.0f);
}

}  // namespace
