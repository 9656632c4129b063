#include "engine/dsp/synth/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_signals.h"

namespace {

using dsp::MidiEvent;
using dsp::synth::Synth;

struct TimedEvent {
  std::size_t at;  // sample from the start of the render
  MidiEvent event;
};

TimedEvent on(std::size_t at, std::uint8_t note, std::uint8_t vel = 127) {
  return {at, {0, {0x90, note, vel}, 3}};
}
TimedEvent off(std::size_t at, std::uint8_t note) { return {at, {0, {0x80, note, 0}, 3}}; }
TimedEvent bend(std::size_t at, unsigned value) {
  return {at, {0, {0xE0, std::uint8_t(value & 0x7F), std::uint8_t(value >> 7)}, 3}};
}
TimedEvent cc(std::size_t at, std::uint8_t num) { return {at, {0, {0xB0, num, 0}, 3}}; }

// Drives a synth over a timeline of events in blocks of a given size and keeps the left
// channel, with the tap's bins 0 and 1 (active voices, largest level) after each block.
struct Rendered {
  std::vector<float> left;
  std::vector<float> active;
  std::vector<float> level;
  bool channels_equal = true;
};

Rendered render(Synth& s, std::vector<TimedEvent> events, std::size_t frames, std::size_t block) {
  Rendered run;
  std::vector<float> l(block), r(block);
  test::BlockEvents feed(std::move(events));
  auto tap = s.tap();
  for (std::size_t start = 0; start < frames; start += block) {
    const std::size_t n = std::min(block, frames - start);
    std::fill(l.begin(), l.end(), 1.0f);  // an instrument overwrites what it is given
    std::fill(r.begin(), r.end(), -1.0f);
    dsp::BlockCtx ctx;
    ctx.events = feed.next(start, n);
    s.process(std::span(l).first(n), std::span(r).first(n), ctx);
    run.left.insert(run.left.end(), l.begin(), l.begin() + std::ptrdiff_t(n));
    run.channels_equal =
        run.channels_equal && std::equal(l.begin(), l.begin() + std::ptrdiff_t(n), r.begin());
    run.active.push_back(tap->bin(0));
    run.level.push_back(tap->bin(1));
  }
  return run;
}

// Frequency from rising zero crossings over [from, to), interpolated between samples.
double frequency(const std::vector<float>& x, std::size_t from, std::size_t to, double rate = 48000) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0)
        first = t;
      else
        ++crossings;
      last = t;
    }
  }
  return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float p = 0;
  for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

// RMS of the sample-to-sample difference over the second half: the high-frequency content.
double edge(const std::vector<float>& x) {
  double sum = 0;
  for (std::size_t i = x.size() / 2; i < x.size(); ++i) sum += std::pow(double(x[i]) - x[i - 1], 2);
  return std::sqrt(sum / double(x.size() / 2));
}

dsp::ParamMap clean_sine(dsp::ParamMap extra = {}) {
  dsp::ParamMap p{{"wave", 2}, {"cutoff", 18000}, {"resonance", 0.707}, {"gain_db", 0}};
  for (auto& [k, v] : extra) p[k] = v;
  return p;
}

TEST(Synth, SilentWithoutNotesAndOverwritesItsBuffers) {
  Synth s;
  const Rendered run = render(s, {}, 2048, 256);
  EXPECT_EQ(peak(run.left, 0, run.left.size()), 0.0f);
  EXPECT_TRUE(run.channels_equal);
  EXPECT_EQ(run.active.back(), 0.0f);
}

TEST(Synth, NotesSoundAtTheirPitchAndLevel) {
  struct Case {
    std::uint8_t note, vel;
    double hz;
    float rate;
  };
  for (const Case c : {Case{69, 127, 440.0, 48000}, Case{57, 127, 220.0, 48000}, Case{81, 64, 880.0, 48000},
                       Case{69, 127, 440.0, 96000}}) {
    Synth s;
    s.prepare(c.rate, 1024);
    s.set_params(clean_sine());
    const std::size_t frames = std::size_t(c.rate);  // one second
    const Rendered run = render(s, {on(0, c.note, c.vel)}, frames, 512);
    EXPECT_NEAR(frequency(run.left, frames / 2, frames, c.rate), c.hz, 0.05) << int(c.note);
    // After the decay the level sits at sustain 0.7, scaled by velocity.
    EXPECT_NEAR(peak(run.left, frames / 2, frames), 0.7f * float(c.vel) / 127.0f, 0.01f) << int(c.note);
    EXPECT_TRUE(run.channels_equal);
  }
}

// Parameters given before the rate are rederived for it.
TEST(Synth, ParametersGivenBeforeTheRateFollowIt) {
  Synth early;
  early.set_params(clean_sine());
  early.prepare(96000, 512);
  const Rendered run = render(early, {on(0, 69)}, 96000, 512);
  EXPECT_NEAR(frequency(run.left, 48000, 96000, 96000), 440.0, 0.05);
  EXPECT_NEAR(peak(run.left, 48000, 96000), 0.7f, 0.01f);  // the decay's times at the new rate
}

TEST(Synth, WavesHaveTheirShapes) {
  // Peak and mean square of one steady cycle, through a wide-open filter.
  struct Case {
    int wave;
    float rms;  // of a unit wave
  };
  for (const Case c : {Case{0, 0.577f}, Case{1, 1.0f}, Case{2, 0.707f}, Case{3, 0.577f}, Case{7, 0.577f}}) {
    Synth s;
    s.set_params(clean_sine({{"wave", c.wave}, {"sustain", 1.0}}));
    const Rendered run = render(s, {on(0, 45)}, 48000, 480);  // 110 Hz
    double sum = 0;
    for (std::size_t i = 24000; i < 48000; ++i) sum += double(run.left[i]) * run.left[i];
    EXPECT_NEAR(std::sqrt(sum / 24000), c.rms, 0.03) << c.wave;
    EXPECT_NEAR(frequency(run.left, 24000, 48000), 110.0, 0.05) << c.wave;
  }
}

TEST(Synth, EnvelopeStages) {
  // Blocks of one sample: the tap's level bin follows the envelope sample by sample.
  Synth s;
  s.set_params({{"attack_ms", 10}, {"decay_ms", 40}, {"sustain", 0.5}, {"release_ms", 100}});
  const Rendered run = render(s, {on(0, 60), off(9600, 60)}, 20000, 1);
  // Attack: linear, 480 samples to full level.
  EXPECT_NEAR(run.level[239], 0.5f, 0.003f);
  EXPECT_FLOAT_EQ(run.level[479], 1.0f);
  // Decay: time constant 10 ms toward 0.5.
  EXPECT_NEAR(run.level[479 + 480], 0.5f + 0.5f * std::exp(-1.0f), 0.003f);
  // Sustain holds.
  EXPECT_NEAR(run.level[9000], 0.5f, 0.0011f);
  EXPECT_EQ(run.level[9000], run.level[9500]);
  // Release: 60 dB in 100 ms, then idle below 1e-4.
  EXPECT_NEAR(run.level[9600 + 4800] / run.level[9599], 0.001f, 0.0001f);
  EXPECT_EQ(run.active[9600 + 4800], 1.0f);
  EXPECT_EQ(run.active.back(), 0.0f);
  EXPECT_EQ(run.level.back(), 0.0f);
  const auto idle_at =
      std::size_t(std::find(run.active.begin(), run.active.end(), 0.0f) - run.active.begin());
  // From 0.5 down to 1e-4 is 74 dB at 60 dB per 4800 samples.
  EXPECT_NEAR(double(idle_at), 9600 + 4800 * std::log10(0.5 / 1e-4) / 3.0, 20.0);
}

TEST(Synth, ReleaseInAttackStartsFromTheCurrentLevel) {
  Synth s;
  s.set_params({{"attack_ms", 100}, {"release_ms", 100}});
  const Rendered run = render(s, {on(0, 60), off(2400, 60)}, 4000, 1);
  EXPECT_NEAR(run.level[2399], 0.5f, 0.001f);
  EXPECT_LT(run.level[2400], run.level[2399]);
  EXPECT_GT(run.level[2400], 0.499f);
  EXPECT_LT(run.level[2401], run.level[2400]);
}

TEST(Synth, SustainZeroDecaysButStaysActiveUntilNoteOff) {
  Synth s;
  s.set_params({{"sustain", 0.0}, {"decay_ms", 20}});
  const Rendered run = render(s, {on(0, 60), off(40000, 60)}, 48000, 100);
  EXPECT_EQ(run.active[390], 1.0f);
  EXPECT_LT(run.level[390], 0.001f);
  EXPECT_LT(peak(run.left, 30000, 39000), 0.001f);
  EXPECT_EQ(run.active.back(), 0.0f);
}

TEST(Synth, SameNoteTwiceTakesTwoVoicesAndOneNoteOffReleasesBoth) {
  Synth s;
  const Rendered run = render(s, {on(0, 60), on(100, 60), off(1000, 60)}, 48000, 50);
  EXPECT_EQ(run.active[10], 2.0f);
  EXPECT_EQ(run.active.back(), 0.0f);
}

TEST(Synth, AllNotesOffAndAllSoundOffRelease) {
  for (std::uint8_t num : {120, 123}) {
    Synth s;
    const Rendered run = render(s, {on(0, 60), on(0, 64), on(0, 67), cc(1000, num)}, 48000, 100);
    EXPECT_EQ(run.active[5], 3.0f);
    EXPECT_LT(run.level[15], run.level[9]);
    EXPECT_EQ(run.active.back(), 0.0f);
  }
  // Other controllers are ignored.
  Synth s;
  const Rendered run = render(s, {on(0, 60), cc(1000, 7), cc(1000, 64)}, 48000, 100);
  EXPECT_EQ(run.active.back(), 1.0f);
}

TEST(Synth, SeventeenthNoteStealsTheOldest) {
  // Sixteen notes, then a seventeenth (note 93) while all sound. Releasing notes 2 to 16
  // leaves two voices only when the first note was not stolen.
  Synth s;
  s.set_params(clean_sine({{"attack_ms", 50}, {"release_ms", 5}}));
  std::vector<TimedEvent> events;
  for (int i = 0; i < 16; ++i) events.push_back(on(std::size_t(i), std::uint8_t(40 + i)));
  events.push_back(on(4800, 93));
  for (int i = 1; i < 16; ++i) events.push_back(off(9600, std::uint8_t(40 + i)));
  const Rendered run = render(s, events, 48000, 480);
  EXPECT_EQ(run.active[9], 16.0f);
  EXPECT_EQ(run.active[10], 16.0f);
  EXPECT_EQ(run.active.back(), 1.0f);
  // The survivor plays the new note.
  EXPECT_NEAR(frequency(run.left, 24000, 48000), 440.0 * std::exp2(2.0), 0.5);
  // Note 40 no longer sounds: its note-off changes nothing.
  Synth t;
  t.set_params(clean_sine({{"attack_ms", 50}, {"release_ms", 5}}));
  events.push_back(off(20000, 40));
  const Rendered after = render(t, events, 48000, 480);
  EXPECT_EQ(after.active.back(), 1.0f);
  // The stolen voice restarts from level 0: the first note had reached full level, the
  // new one is a few blocks into its 2400-sample attack once the others have died away.
  Synth v;
  v.set_params({{"attack_ms", 50}, {"sustain", 1.0}, {"release_ms", 1}});
  std::vector<TimedEvent> crowd;
  for (int i = 0; i < 16; ++i) crowd.push_back(on(0, std::uint8_t(40 + i)));
  crowd.push_back(on(4800, 93));
  for (int i = 1; i < 16; ++i) crowd.push_back(off(4800, std::uint8_t(40 + i)));
  const Rendered r = render(v, crowd, 9600, 48);
  EXPECT_EQ(r.level[99], 1.0f);
  EXPECT_EQ(r.active[110], 1.0f);
  EXPECT_NEAR(r.level[110], float(111 * 48 - 4800) / 2400.0f, 0.001f);
}

TEST(Synth, PitchBendMovesSoundingAndNewVoices) {
  Synth s;
  s.set_params(clean_sine({{"sustain", 1.0}}));
  const Rendered run = render(s, {on(0, 69), bend(24000, 16383), on(48000, 57), off(48000, 69)}, 96000, 256);
  const double up = std::exp2(8191.0 / 8192.0 * 2.0 / 12.0);
  EXPECT_NEAR(frequency(run.left, 0, 24000), 440.0, 0.05);
  EXPECT_NEAR(frequency(run.left, 25000, 48000), 440.0 * up, 0.05);
  EXPECT_LT(440.0 * up, 440.0 * std::exp2(2.0 / 12.0));
  EXPECT_NEAR(frequency(run.left, 60000, 96000), 220.0 * up, 0.05);
  // Centre returns to the plain pitch.
  Synth t;
  t.set_params(clean_sine());
  const Rendered centre = render(t, {bend(0, 16383), bend(10, 8192), on(20, 69)}, 48000, 256);
  EXPECT_NEAR(frequency(centre.left, 24000, 48000), 440.0, 0.05);
}

TEST(Synth, CutoffChangeWhileSoundingKeepsFilterState) {
  Synth s;
  s.set_params(clean_sine({{"cutoff", 6000}, {"sustain", 1.0}}));
  Rendered first = render(s, {on(0, 45)}, 24000, 240);
  s.set_params(clean_sine({{"cutoff", 3000}, {"sustain", 1.0}}));
  const Rendered second = render(s, {}, 24000, 240);
  // A 110 Hz sine at full level moves at most about 0.015 a sample; cleared filter states
  // would jump by the size of the wave.
  float worst = std::fabs(second.left[0] - first.left.back());
  for (std::size_t i = 1; i < 480; ++i)
    worst = std::max(worst, std::fabs(second.left[i] - second.left[i - 1]));
  EXPECT_LT(worst, 0.02f);
  EXPECT_NEAR(frequency(second.left, 0, 24000), 110.0, 0.05);
  // And the new cutoff is in force: a saw through a low cutoff loses its edge.
  Synth dark, bright;
  dark.set_params({{"cutoff", 200}, {"gain_db", 0}});
  bright.set_params({{"cutoff", 18000}, {"gain_db", 0}});
  const Rendered d = render(dark, {on(0, 45)}, 24000, 240);
  const Rendered b = render(bright, {on(0, 45)}, 24000, 240);
  EXPECT_LT(edge(d.left), 0.25 * edge(b.left));
}

TEST(Synth, BlockSizeDoesNotChangeTheSound) {
  const std::vector<TimedEvent> events = {on(0, 60),     on(3, 64),     on(700, 67),  bend(1000, 12000),
                                          off(1500, 60), cc(2000, 1),   on(2047, 72), on(2048, 76, 30),
                                          off(3000, 64), off(3333, 67), on(4000, 48), cc(4500, 123)};
  Synth ref;
  const Rendered want = render(ref, events, 6000, 1024);
  for (std::size_t block : {1, 7, 64, 333}) {
    Synth s;
    const Rendered got = render(s, events, 6000, block);
    EXPECT_EQ(got.left, want.left) << block;
  }
}

TEST(Synth, EventOffsetsBeyondTheBlockAreCapped) {
  Synth a, b;
  std::vector<float> l(64), r(64);
  std::vector<MidiEvent> late = {{500, {0x90, 60, 100}, 3}};
  std::vector<MidiEvent> at_end = {{64, {0x90, 60, 100}, 3}};
  dsp::BlockCtx ca, cb;
  ca.events = late;
  cb.events = at_end;
  a.process(l, r, ca);
  b.process(l, r, cb);
  EXPECT_EQ(a.tap()->bin(0), 1.0f);
  const Rendered ra = render(a, {}, 1000, 100);
  const Rendered rb = render(b, {}, 1000, 100);
  EXPECT_EQ(ra.left, rb.left);
}

TEST(Synth, ResetSilencesAtOnceAndKeepsParameters) {
  Synth s;
  s.set_params(clean_sine());
  render(s, {on(0, 60), on(0, 64)}, 4800, 480);
  s.reset();
  const Rendered after = render(s, {}, 480, 480);
  EXPECT_EQ(peak(after.left, 0, 480), 0.0f);
  EXPECT_EQ(after.active.back(), 0.0f);
  const Rendered again = render(s, {on(0, 69)}, 48000, 480);
  EXPECT_NEAR(frequency(again.left, 24000, 48000), 440.0, 0.05);  // still the sine
}

TEST(Synth, MissingParametersTakeTheirDefaults) {
  const dsp::ParamMap defaults = {{"wave", 0},        {"attack_ms", 5},    {"decay_ms", 200},
                                  {"sustain", 0.7},   {"release_ms", 250}, {"cutoff", 6000},
                                  {"resonance", 0.8}, {"gain_db", -12}};
  const std::vector<TimedEvent> events = {on(0, 60), off(10000, 60)};
  for (const float rate : {48000.0f, 96000.0f}) {
    // The reference: prepared at the rate, then given every parameter.
    Synth late, early, emptied, fresh;
    late.prepare(rate, 256);
    late.set_params(defaults);
    const Rendered want = render(late, events, 24000, 256);
    EXPECT_GT(peak(want.left, 0, 24000), 0.1f);
    // Parameters given before the rate, or only unknown names: the same notes.
    early.set_params(defaults);
    early.prepare(rate, 256);
    EXPECT_EQ(render(early, events, 24000, 256).left, want.left) << rate;
    emptied.set_params(clean_sine());
    emptied.set_params({{"unknown", 3}});
    emptied.prepare(rate, 256);
    EXPECT_EQ(render(emptied, events, 24000, 256).left, want.left) << rate;
    // Until its parameters arrive a new synth plays the defaults at a gain of a quarter.
    fresh.prepare(rate, 256);
    const Rendered first = render(fresh, events, 24000, 256);
    const float scale = 0.25f / std::pow(10.0f, -12.0f / 20.0f);
    for (std::size_t i = 0; i < want.left.size(); ++i)
      ASSERT_NEAR(first.left[i], want.left[i] * scale, 1e-6f) << rate << " " << i;
  }
}

TEST(Synth, OutOfRangeWaveIsSafe) {
  for (double wave : {-5.0, 3.4, 1e12}) {
    Synth s;
    s.set_params({{"wave", wave}});
    const Rendered run = render(s, {on(0, 60)}, 4800, 480);
    EXPECT_TRUE(std::all_of(run.left.begin(), run.left.end(), [](float x) { return std::isfinite(x); }));
    EXPECT_GT(peak(run.left, 0, 4800), 0.01f);
  }
}

TEST(Synth, TapCarriesTheLeftChannel) {
  Synth s;
  s.prepare(44100, 1024);
  auto tap = s.tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap, s.tap());
  ASSERT_EQ(tap->ring_count(), 1u);
  EXPECT_EQ(tap->ring(0).size(), 8192u);
  EXPECT_EQ(tap->sample_rate(), 44100.0f);
  EXPECT_FLOAT_EQ(tap->rate(), 44100.0f / 368.0f);
  const Rendered run = render(s, {on(0, 60)}, 1000, 100);
  const std::vector<float> ring = dsp::tap::read_ring(tap->ring(0), 1000);
  EXPECT_EQ(ring, run.left);
}

TEST(Synth, RealtimeOperationsAllocateNothing) {
  Synth s;
  s.prepare(48000, 1024);
  const dsp::ParamMap params = clean_sine({{"wave", 0}});
  s.set_params(params);
  std::vector<MidiEvent> events;
  for (std::uint8_t i = 0; i < 40; ++i) {
    events.push_back({std::uint32_t(i * 20), {0x90, std::uint8_t(40 + i), 100}, 3});
    events.push_back({std::uint32_t(i * 20 + 10), {0xE0, 0, std::uint8_t(i * 3)}, 3});
  }
  events.push_back({900, {0x80, 50, 0}, 3});
  events.push_back({1000, {0xB0, 123, 0}, 3});
  std::vector<float> l(1024), r(1024);
  dsp::BlockCtx ctx;
  test::AllocScope scope;
  for (int block = 0; block < 200; ++block) {
    ctx.events = block % 10 == 0 ? std::span<const MidiEvent>(events) : std::span<const MidiEvent>();
    const std::size_t n = block % 3 == 0 ? 1024 : std::size_t(1 + block * 5);
    s.process(std::span(l).first(n), std::span(r).first(n), ctx);
    if (block % 7 == 0) s.set_params(params);
    if (block % 50 == 49) s.reset();
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
