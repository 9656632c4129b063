#include "engine/dsp/tide/tide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tide/oscillators.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/wavetables.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/device_signals.h"

// Named, not anonymous: the Synth tests beside these have event helpers of the same names.
namespace tide_test {

using dsp::MidiEvent;
using dsp::tide::synth::Tide;

struct Timed {
  std::size_t at;
  MidiEvent event;
};
Timed on(std::size_t at, std::uint8_t note, std::uint8_t vel = 100, std::uint8_t ch = 0) {
  return {at, {0, {std::uint8_t(0x90 | ch), note, vel}, 3}};
}
Timed off(std::size_t at, std::uint8_t note) { return {at, {0, {0x80, note, 0}, 3}}; }
Timed cc(std::size_t at, std::uint8_t num, std::uint8_t value) { return {at, {0, {0xB0, num, value}, 3}}; }
Timed bend(std::size_t at, unsigned v) {
  return {at, {0, {0xE0, std::uint8_t(v & 0x7F), std::uint8_t(v >> 7)}, 3}};
}

struct Out {
  std::vector<float> left, right;
  std::vector<float> voices;  // tap voice count after each block
};

// Renders `frames` at 48 kHz in blocks of `block`, with events placed at their frames.
Out render(Tide& t, std::vector<Timed> events, std::size_t frames, std::size_t block = 64) {
  Out out;
  out.left.resize(frames);
  out.right.resize(frames);
  test::BlockEvents feed(std::move(events));
  for (std::size_t start = 0; start < frames; start += block) {
    const std::size_t n = std::min(block, frames - start);
    dsp::BlockCtx ctx;
    ctx.events = feed.next(start, n);
    ctx.position = start;
    t.process(std::span(out.left).subspan(start, n), std::span(out.right).subspan(start, n), ctx);
    out.voices.push_back(t.tap()->bin(Tide::kBinVoices));
  }
  return out;
}

std::unique_ptr<Tide> make(const dsp::ParamMap& params = {}) {
  auto t = std::make_unique<Tide>();
  t->prepare(48000, 1024);
  t->set_params(params);
  return t;
}

float peak(std::span<const float> x) {
  float p = 0;
  for (float v : x) p = std::max(p, std::abs(v));
  return p;
}
float rms(std::span<const float> x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return float(std::sqrt(s / double(std::max<std::size_t>(x.size(), 1))));
}

// Frequency of the strongest bin of a Hann-windowed transform.
std::vector<float> magnitudes(std::span<const float> x) {
  std::vector<std::complex<float>> buf(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float w = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * float(i) / float(x.size()));
    buf[i] = {x[i] * w, 0};
  }
  dsp::tide::tables::fft(buf, false);
  std::vector<float> mag(x.size() / 2);
  for (std::size_t i = 0; i < mag.size(); ++i) mag[i] = std::abs(buf[i]);
  return mag;
}

TEST(Tide, RegistryMakesItAndANotePlays) {
  auto made = dsp::create("tide");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<Tide*>(made.get()), nullptr);

  auto t = make();
  const Out out = render(*t, {on(0, 60), off(24000, 60)}, 48000);
  const auto held = std::span(out.left).subspan(4800, 9600);
  EXPECT_GT(rms(held), 0.01f);
  EXPECT_LT(peak(out.left), 1.0f);
  for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
  // Released at 0.5 s with a 120 ms release: silent well before the end, and idle.
  EXPECT_LT(peak(std::span(out.left).subspan(40000)), 1e-6f);
  EXPECT_EQ(t->tap()->bin(Tide::kBinIdle), 1.0f);
  EXPECT_EQ(out.voices.back(), 0.0f);
}

TEST(Tide, SawAtFiveKilohertzIsBandLimited) {
  // Basic shapes at 2/3 is the saw; note 111 is 4978 Hz.
  auto t = make({{"osc1_pos", 2.0 / 3.0}, {"osc1_phase_rand", 0}});
  const Out out = render(*t, {on(0, 111, 127)}, 48000 + 16384);
  const auto mag = magnitudes(std::span(out.left).subspan(48000, 16384));
  const float hz_per_bin = 48000.0f / 16384.0f;
  const float f0 = 440.0f * std::exp2((111.0f - 69.0f) / 12.0f);
  float fundamental = 0, alias = 0;
  for (std::size_t i = 1; i < mag.size(); ++i) {
    const float f = float(i) * hz_per_bin;
    const float harmonic = std::round(f / f0);
    const bool near_harmonic = harmonic >= 1 && std::abs(f - harmonic * f0) < 40;
    if (near_harmonic && harmonic == 1)
      fundamental = std::max(fundamental, mag[i]);
    else if (!near_harmonic && f > 40)
      alias = std::max(alias, mag[i]);
  }
  ASSERT_GT(fundamental, 0);
  EXPECT_LT(20 * std::log10(alias / fundamental), -60.0f);
}

TEST(Tide, VoiceLimitAndStealing) {
  // One voice: the second note steals the first, which fades out within a few ms.
  auto t = make({{"voices", 1}});
  Out out = render(*t, {on(0, 60), on(4800, 64)}, 9600);
  EXPECT_EQ(out.voices.back(), 1.0f);
  // Two voices, three held notes: two sound.
  t = make({{"voices", 2}});
  out = render(*t, {on(0, 60), on(64, 64), on(128, 67)}, 4800);
  EXPECT_EQ(out.voices.back(), 2.0f);
  // 41 notes in one block with 32 voices: the pool never runs out.
  t = make({{"voices", 32}});
  std::vector<Timed> storm;
  for (int i = 0; i < 41; ++i) storm.push_back(on(0, std::uint8_t(30 + i)));
  out = render(*t, storm, 4800);
  EXPECT_EQ(out.voices.back(), 32.0f);
  for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
}

TEST(Tide, SustainPedalHoldsNotes) {
  auto t = make();
  // Pedal down, note on and off: still sounding until the pedal comes up at 1 s.
  const Out out = render(*t, {cc(0, 64, 64), on(0, 60), off(4800, 60), cc(48000, 64, 63)}, 72000);
  EXPECT_GT(rms(std::span(out.left).subspan(38400, 4800)), 0.01f);
  EXPECT_LT(peak(std::span(out.left).subspan(62000)), 1e-6f);
}

TEST(Tide, PitchBendAndGlideMovePitch) {
  auto count_crossings = [](std::span<const float> x) {
    int n = 0;
    for (std::size_t i = 1; i < x.size(); ++i) n += (x[i - 1] < 0) != (x[i] < 0);
    return n;
  };
  // A sine at A4 crosses zero 880 times a second; bent down two semitones fewer.
  auto t = make({{"osc1_phase_rand", 0}});
  Out plain = render(*t, {on(0, 69)}, 96000);
  const int straight = count_crossings(std::span(plain.left).subspan(48000));
  EXPECT_NEAR(straight, 880, 4);
  t = make({{"osc1_phase_rand", 0}});
  Out bent = render(*t, {bend(0, 0), on(0, 69)}, 96000);
  EXPECT_NEAR(count_crossings(std::span(bent.left).subspan(48000)), 880 * std::exp2(-2.0 / 12), 4);
  // Poly glide of 100 ms from A3 to A4: still between them at 50 ms, arrived by 150 ms.
  t = make({{"glide_ms", 100}, {"osc1_phase_rand", 0}});
  Out glide = render(*t, {on(0, 57), off(9600, 57), on(9600, 69)}, 9600 + 14400);
  const int mid = count_crossings(std::span(glide.left).subspan(9600 + 2400 - 480, 960));
  const int end = count_crossings(std::span(glide.left).subspan(9600 + 9600, 4800));
  EXPECT_GT(mid, 440 * 2 / 100 + 2);  // above A3 over 20 ms
  EXPECT_LT(mid, 880 * 2 / 100);
  EXPECT_NEAR(end, 880 / 10, 2);
}

TEST(Tide, SoftClipKeepsOutputAtFullScale) {
  auto t = make({{"level_db", 24}, {"osc1_unison", 8}, {"osc1_level", 1}, {"osc1_pos", 1}});
  Out out = render(*t, {on(0, 40, 127), on(0, 47, 127), on(0, 52, 127)}, 24000);
  EXPECT_LE(peak(out.left), 1.0f);
  EXPECT_GT(peak(out.left), 0.9f);
  t = make({{"level_db", 24}, {"osc1_unison", 8}, {"osc1_level", 1}, {"osc1_pos", 1}, {"soft_clip", 0}});
  out = render(*t, {on(0, 40, 127), on(0, 47, 127), on(0, 52, 127)}, 24000);
  EXPECT_GT(peak(out.left), 1.0f);
}

// A value beyond a row's range, infinities included, plays as the nearest end of the row.
TEST(Tide, OutOfRangeValuesPlayAsTheRowsEnd) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double given, end;
  };
  const Case cases[] = {{inf, 24}, {-inf, -36}, {1e9, 24}, {-1e9, -36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto given = make({{"level_db", c.given}});
    auto end = make({{"level_db", c.end}});
    const Out a = render(*given, {on(0, 60)}, 4800);
    const Out b = render(*end, {on(0, 60)}, 4800);
    EXPECT_GT(peak(b.left), 0.0f);
    EXPECT_EQ(a.left, b.left);
  }
}

TEST(Tide, ModulationAndFiltersReachTheSound) {
  // A closed low-pass on a bright saw is much quieter than the open saw; an envelope on the
  // cutoff opens it again.
  const dsp::ParamMap saw{{"osc1_pos", 2.0 / 3.0}, {"osc1_table", 0}};
  dsp::ParamMap closed = saw;
  closed.insert_or_assign("filter1_on", 1);
  closed.insert_or_assign("filter1_cutoff", 200);
  dsp::ParamMap opened = closed;
  opened.insert_or_assign("mod1_src", 2);   // env2
  opened.insert_or_assign("mod1_dst", 33);  // filter1_cutoff
  opened.insert_or_assign("mod1_amt", 0.8);
  opened.insert_or_assign("env2_sustain", 1);
  auto level = [](const dsp::ParamMap& p) {
    auto t = make(p);
    const Out out = render(*t, {on(0, 81)}, 24000);
    return rms(std::span(out.left).subspan(12000));
  };
  const float open = level(saw), shut = level(closed), swept = level(opened);
  EXPECT_LT(shut, open * 0.1f);
  EXPECT_GT(swept, shut * 4);
}

TEST(Tide, AVoiceThatEndsInAChunkNoLongerShowsItsSources) {
  // env2 (on the cutoff) is still releasing when env1's short release ends the voice: from the
  // chunk in which the voice ends, the panel shows the device's own values, env2 at 0.
  auto t = make({{"filter1_on", 1},
                 {"mod1_src", 2},
                 {"mod1_dst", 33},
                 {"mod1_amt", 0.8},
                 {"env2_sustain", 1},
                 {"env2_release_ms", 5000},
                 {"env1_release_ms", 5}});
  test::BlockEvents feed(std::vector<Timed>{on(0, 60), off(4800, 60)});
  std::vector<float> left(16), right(16);
  float env2_before = 0;
  bool ended = false;
  for (std::size_t start = 0; start < 48000 && !ended; start += 16) {
    dsp::BlockCtx ctx;
    ctx.events = feed.next(start, 16);
    ctx.position = start;
    t->process(left, right, ctx);
    const float env2 = t->tap()->bin(Tide::kBinSources + 2);
    if (start > 4800 && t->tap()->bin(Tide::kBinVoices) == 0) {
      ended = true;
      EXPECT_GT(env2_before, 0.5f);
      EXPECT_EQ(env2, 0.0f);
    }
    env2_before = env2;
  }
  EXPECT_TRUE(ended);
}

TEST(Tide, AudioThreadDoesNotAllocate) {
  dsp::ParamMap heavy{{"osc1_unison", 8},     {"osc2_on", 1},      {"osc2_unison", 8}, {"osc2_warp", 6},
                      {"osc2_warp_amt", 0.4}, {"osc3_on", 1},      {"osc3_warp", 1},   {"osc3_warp_amt", 0.5},
                      {"sub_on", 1},          {"noise_on", 1},     {"filter1_on", 1},  {"filter1_type", 7},
                      {"filter2_on", 1},      {"filter2_type", 8}, {"mod1_src", 5},    {"mod1_dst", 1},
                      {"mod1_amt", 0.5},      {"lfo1_poly", 1},    {"mono_below", 120}};
  for (std::size_t u = 0; u < dsp::tide::kRackUnits; ++u)
    heavy.insert_or_assign(
        std::string(dsp::tide::PARAMS[dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u]].name), 1);
  auto t = make(heavy);
  // Every event list and buffer is made before counting: only the device runs inside.
  constexpr std::size_t kBlock = 61, kBlocks = 200;
  std::vector<std::vector<MidiEvent>> events(kBlocks);
  for (std::size_t b = 0; b < kBlocks; ++b) {
    events[b].push_back(
        {std::uint32_t(b % kBlock), {0x90, std::uint8_t(36 + b % 48), std::uint8_t(20 + b % 100)}, 3});
    events[b].push_back({std::uint32_t((b * 7) % kBlock), {0x80, std::uint8_t(36 + (b + 7) % 48), 0}, 3});
    if (b == 50) events[b].push_back({3, {0xB0, 64, 127}, 3});
    if (b == 80) events[b].push_back({5, {0xE0, 0x10, 0x30}, 3});
    if (b == 120) events[b].push_back({9, {0xB0, 123, 0}, 3});
  }
  dsp::ParamMap changed = heavy;
  changed.insert_or_assign("filter1_cutoff", 900);
  changed.insert_or_assign("osc1_detune", 0.6);
  changed.insert_or_assign("fx_delay_mix", 0.5);
  std::vector<float> l(kBlock), r(kBlock);
  const auto cutoff = std::uint32_t(*dsp::tide::index("filter1_cutoff"));
  const auto amount = std::uint32_t(*dsp::tide::index("mod1_amt"));
  bool finite = true;
  test::AllocScope scope;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    dsp::BlockCtx ctx;
    ctx.events = events[b];
    ctx.position = b * kBlock;
    if (b == 100) t->set_params(changed);  // a new patch while notes sound: it glides there
    if (b == 140) {
      t->set_param_real(cutoff, 800);
      t->set_param_real(amount, -0.5);
      t->set_param_real(cutoff, std::nan(""));  // passed over: the sound stays finite
    }
    t->process(l, r, ctx);
    for (float v : l) finite = finite && std::isfinite(v);
  }
  t->reset();
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_TRUE(finite);
}

// The unison stacks run on vectors of 4, 8 or 16 floats, whichever the processor has; each
// width must render the same bits as the four-lane path: every warp mode, a frame crossfade
// gliding under an LFO, detune and warp depth moving (increment ramps), odd stack sizes and
// chunks cut short by notes between block edges.
TEST(Tide, EveryStackWidthRendersTheSameBits) {
  const auto choice = [](const char* row) {
    const auto dst = dsp::tide::destinations();
    const auto r = *dsp::tide::index(row);
    return double(std::find(dst.begin(), dst.end(), r) - dst.begin() + 1);
  };
  const std::size_t widest = dsp::tide::voice::stack_lanes();
  const std::vector<Timed> notes = {on(0, 48), on(37, 64, 90), on(500, 103, 70), off(3000, 64), on(3001, 30)};
  for (int mode = 0; mode <= 9; ++mode) {
    const dsp::ParamMap patch{{"osc1_table", 1},
                              {"osc1_pos", 0.35},
                              {"osc1_unison", 5},
                              {"osc1_detune", 0.4},
                              {"osc1_warp", mode},
                              {"osc1_warp_amt", 0.5},
                              {"osc1_warp_src", 1},
                              {"osc2_on", 1},
                              {"osc2_table", 21},
                              {"osc2_pos", 0.3},
                              {"osc2_unison", 16},
                              {"osc2_warp", mode == 0 ? 0 : 9 - mode},
                              {"osc2_warp_amt", 0.3},
                              {"osc2_warp_src", 0},
                              {"mod1_src", 5},
                              {"mod1_dst", choice("osc1_pos")},
                              {"mod1_amt", 0.3},
                              {"mod2_src", 5},
                              {"mod2_dst", choice("osc1_warp_amt")},
                              {"mod2_amt", 0.4},
                              {"mod3_src", 2},
                              {"mod3_dst", choice("osc2_detune")},
                              {"mod3_amt", 0.5},
                              {"lfo1_rate", 3},
                              {"env2_sustain", 0.4}};
    Out ref;
    for (const std::size_t lanes : {std::size_t(4), std::size_t(8), std::size_t(16)}) {
      dsp::tide::voice::limit_stack_lanes(lanes);
      if (dsp::tide::voice::stack_lanes() != lanes) continue;  // not on this processor
      auto t = make(patch);
      Out out = render(*t, notes, 6000, 61);
      if (lanes == 4) {
        ASSERT_GT(peak(out.left), 0.01f) << "mode " << mode;
        ref = std::move(out);
        continue;
      }
      std::size_t differ = 0;
      for (std::size_t i = 0; i < ref.left.size(); ++i)
        differ += (out.left[i] != ref.left[i]) + (out.right[i] != ref.right[i]);
      EXPECT_EQ(differ, 0u) << "warp mode " << mode << ", " << lanes << " lanes";
    }
  }
  dsp::tide::voice::limit_stack_lanes(widest);
}

// A warp value between whole numbers plays as the mode below it, but marks no modulator: ring
// at full depth then multiplies by a silent modulator, not by what the stack held before.
TEST(Tide, RingWithAnUnmarkedSourceIsSilent) {
  const dsp::ParamMap ring{{"osc1_warp", 7}, {"osc1_warp_amt", 1}, {"osc1_warp_src", 1}};
  dsp::ParamMap between = ring;
  between["osc1_warp"] = 7.4;
  auto marked = make(ring);  // leaves real modulator readings behind on the stack
  ASSERT_GT(peak(render(*marked, {on(0, 60)}, 4800).left), 0.01f);
  auto t = make(between);
  const Out out = render(*t, {on(0, 60)}, 4800);
  EXPECT_EQ(peak(out.left), 0.0f);
  EXPECT_EQ(peak(out.right), 0.0f);
}

// The sub oscillator and the modulators read four samples at a time; each sample must be the
// one read sample by sample at the phase the ramped increment has reached, and the phase must
// end where those steps take it.
TEST(TideOscillators, RampedReadingsFollowThePhaseSampleBySample) {
  std::vector<float> block(2049);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::sin(0.37f * float(i)) + 0.01f * float(i % 7);
  struct Case {
    std::uint32_t phase, old;
    std::int64_t delta;
    std::size_t n;
  };
  const Case cases[] = {{0, 89478485, 0, 16},                 // held
                        {4294000000u, 60000000, 250000, 16},  // rising, wrapping
                        {123456789, 90000000, -1800000, 13},  // falling, a part group
                        {7, 2000000000, 3, 1}};
  for (const Case& c : cases) {
    std::uint32_t want_phase = c.phase, got_phase = c.phase;
    float want[dsp::tide::voice::kMaxChunk], got[dsp::tide::voice::kMaxChunk];
    for (std::size_t i = 0; i < c.n; ++i) {
      const std::uint32_t at = want_phase >> 21;
      const float u = float(want_phase & 0x1FFFFFu) * (1.0f / 2097152.0f);
      want[i] = block[at] + u * (block[at + 1] - block[at]);
      want_phase += std::uint32_t(std::int64_t(c.old) + std::int64_t(i + 1) * c.delta);
    }
    dsp::tide::voice::render_ramp(block.data(), got_phase, c.old, std::uint32_t(c.delta), got, c.n);
    for (std::size_t i = 0; i < c.n; ++i) EXPECT_EQ(got[i], want[i]) << "sample " << i << " of " << c.n;
    EXPECT_EQ(got_phase, want_phase) << c.n;
  }
}

}  // namespace tide_test
