#include "engine/dsp/videz/synth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/registry.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/presets.h"
#include "engine/tempo/tempo_map.h"
#include "tests/engine/dsp/videz/player.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace videz_test;
using dsp::ParamMap;

constexpr std::size_t kBinSleeping = 14, kBinHeld = 8, kBinPitch1 = 9, kBinPitch2 = 10;

TEST(VidezDevice, ANotePlaysThenTheDeviceSleepsInExactSilence) {
  auto made = dsp::create("videz");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->latency(), 24u);
  Player p;
  const Take t = p.play({on(0, 60), off(14400, 60)}, 48000);
  EXPECT_TRUE(finite(t.left));
  EXPECT_GT(peak(t.left, 0, 14400), 0.05f);
  EXPECT_LT(peak(t.left), 1.0f);
  EXPECT_EQ(t.left, t.right);  // no stereo effect on: both channels carry the voice
  // Release 110 ms reaches idle after about 275 ms; 50 ms of silence later the device sleeps.
  EXPECT_EQ(peak(t.left, 14400 + 24000), 0.0f);
  EXPECT_EQ(t.bins.back()[kBinSleeping], 1.0f);
  EXPECT_EQ(t.bins.front()[kBinSleeping], 0.0f);
}

TEST(VidezDevice, TailsOfDelayAndSpringKeepItAwakeForFourSeconds) {
  Player p({{"delay_on", 1}, {"spring_on", 1}, {"delay_feedback", 0.3}});
  const Take t = p.play({on(0, 60), off(4800, 60)}, 48000 * 10, 512);
  EXPECT_GT(peak(t.left, 48000, 72000), 1e-4f);  // echoes after the note
  EXPECT_NE(t.left, t.right);                    // the two taps differ
  // The echoes fall below -100 dB within about 3 s; four seconds of that and it sleeps.
  EXPECT_EQ(t.bins[48000 * 5 / 512][kBinSleeping], 0.0f);
  EXPECT_EQ(peak(t.left, 48000 * 9), 0.0f);
}

TEST(VidezDevice, VoicingPriorityAndHeldKeys) {
  struct Case {
    ParamMap params;
    std::vector<Timed> events;
    float pitch1, pitch2;
  };
  std::vector<Timed> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(on(std::size_t(i) * 64, std::uint8_t(40 + i)));
  const Case cases[] = {
      {{{"voicing", 1}}, {on(0, 48), on(64, 55)}, 48, 55},
      {{{"voicing", 1}}, {on(0, 48), on(64, 55), off(128, 55)}, 48, 48},
      {{{"priority", 1}}, {on(0, 60), on(64, 48)}, 48, 48},
      {{{"priority", 1}}, {on(0, 60), on(64, 48), off(128, 48)}, 60, 60},
      {{{"priority", 2}}, {on(0, 60), on(64, 48)}, 60, 60},
      {{{"priority", 1}}, seventeen, 41, 41},  // the first of 17 keys is dropped
  };
  for (const Case& c : cases) {
    Player p(c.params);
    const Take t = p.play(c.events, 64 * 20);
    EXPECT_EQ(t.bins.back()[kBinPitch1], c.pitch1);
    EXPECT_EQ(t.bins.back()[kBinPitch2], c.pitch2);
  }
}

TEST(VidezDevice, LegatoGlideSlidesOnlyBetweenOverlappingKeys) {
  const ParamMap params{{"glide_ms", 200}, {"glide_mode", 1}};
  {
    Player p(params);
    const Take t = p.play({on(0, 60), off(4800, 60), on(9600, 72)}, 9600 + 128);
    EXPECT_EQ(t.bins.back()[kBinPitch1], 72);  // detached: jumps
  }
  Player p(params);
  const Take t = p.play({on(0, 60), on(4800, 72)}, 4800 + 9600 + 64);
  const float after = t.bins[(4800 + 64) / 64][kBinPitch1];
  EXPECT_GT(after, 60.0f);
  EXPECT_LT(after, 70.0f);
  EXPECT_GT(t.bins.back()[kBinPitch1], 72 - 0.12f);  // within 1 % of the distance after 200 ms
}

TEST(VidezDevice, LegatoTriggerKeepsEnvelopesOnlyForAnotherHeldKey) {
  constexpr std::size_t kBinFilterEnv = 3;
  struct Case {
    int env_trigger;
    std::uint8_t second;  // pressed 0.5 s after key 60, which is still held
    bool restarts;
  };
  const Case cases[] = {
      {1, 64, false},  // legato: an overlapping other key keeps the envelopes
      {1, 60, true},   // the same key pressed again is no other key: a new attack
      {0, 64, true},
  };
  for (const Case& c : cases) {
    Player p({{"env_trigger", c.env_trigger}});
    const Take t = p.play({on(0, 60), on(24000, c.second)}, 24000 + 640);
    EXPECT_LT(t.bins[24000 / 64 - 1][kBinFilterEnv], 0.35f);  // decayed near its sustain of 0.25
    EXPECT_EQ(t.bins.back()[kBinFilterEnv] > 0.6f, c.restarts) << int(c.second) << " " << c.env_trigger;
  }
}

TEST(VidezDevice, AllNotesOffReleasesTheChord) {
  Player p;
  const Take t = p.play({on(0, 60), on(10, 64), cc(4800, 123)}, 48000);
  EXPECT_EQ(t.bins[4800 / 64 + 1][kBinHeld], 0.0f);
  EXPECT_EQ(peak(t.left, 40000), 0.0f);
}

// Noise on the pitch through slot 2, switched on after a first stretch during which slot 3
// (aftertouch, never played, so it adds nothing) is on or not: the noise the slot hears must
// not depend on whether another slot was active before it.
Take noise_after(bool other_slot) {
  ParamMap params{{"mod1_amount", 0},
                  {"mod2_src", 6},
                  {"mod2_dst", 1},
                  {"mod2_amount", 0},
                  {"mod3_src", 10},
                  {"mod3_dst", 1},
                  {"mod3_amount", other_slot ? 1.0 : 0.0}};
  Player p(params);
  (void)p.play({on(0, 60)}, 4800);
  params["mod2_amount"] = 0.5;
  p.device.set_params(params);
  return p.play({}, 4800);
}

TEST(VidezDevice, ModulationNoiseStepsEverySampleWhateverSlotsAreActive) {
  const Take alone = noise_after(false), beside = noise_after(true);
  ASSERT_GT(peak(alone.left), 0.0f);
  EXPECT_EQ(alone.left, beside.left);
}

// Noise alone through an open ladder, its level up for a first 10 ms or not, then down for
// a second (long enough for the ladder to forget it), then up again: what it plays then.
Take noise_back(bool heard_first, double noise_type) {
  Player p({{"mix_osc1", 0},
            {"mix_osc2", 0},
            {"mix_noise", heard_first ? 0.3 : 0.0},
            {"noise_type", noise_type},
            {"resonance", 0},
            {"cutoff", 2000},
            {"mod1_amount", 0}});
  const auto level = std::uint32_t(*dsp::videz::index("mix_noise"));
  (void)p.play({on(0, 60)}, 480);
  p.device.set_param_real(level, 0);
  (void)p.play({}, 48000);
  p.device.set_param_real(level, 0.3);
  return p.play({}, 4800);
}

TEST(VidezDevice, AudioNoiseStepsEverySampleWhetherHeardOrNot) {
  for (const double type : {0.0, 1.0}) {
    const Take after_quiet = noise_back(false, type), after_heard = noise_back(true, type);
    ASSERT_GT(peak(after_quiet.left), 0.01f) << type;
    double worst = 0;
    for (std::size_t i = 0; i < after_quiet.left.size(); ++i)
      worst = std::max(worst, double(std::abs(after_quiet.left[i] - after_heard.left[i])));
    EXPECT_LT(worst, 1e-5) << "noise_type " << type;
  }
}

// A voice without oscillators, its ladder excited by a burst of noise.
Take ring(float resonance) {
  Player p({{"mix_osc1", 0},
            {"mix_osc2", 0},
            {"mix_noise", 0.3},
            {"resonance", resonance},
            {"cutoff", 1000},
            {"keytrack", 0},
            {"env_amount", 0},
            {"filter_velocity", 0},
            {"age", 0},
            {"mod1_amount", 0}});
  (void)p.play({on(0, 60)}, 960);
  p.device.set_param_real(std::uint32_t(*dsp::videz::index("mix_noise")), 0);
  Take rest = p.play({}, 48000);
  return rest;
}

TEST(VidezDevice, TheLadderSelfOscillatesAtTheCutoffFromResonanceNearOne) {
  const Take full = ring(1.0f);
  EXPECT_NEAR(frequency(full.left, 24000, 48000), 1000, 40);
  EXPECT_GT(peak(full.left, 40000, 48000), 0.05f);
  const Take part = ring(0.8f);
  EXPECT_LT(peak(part.left, 40000, 48000), 1e-3f);
}

// The share of a signal's power in its first difference: rises with its high end.
double brightness(const std::vector<float>& x, std::size_t from) {
  double d = 0, e = 0;
  for (std::size_t i = from + 1; i < x.size(); ++i) {
    d += double(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    e += double(x[i]) * x[i];
  }
  return d / std::max(e, 1e-20);
}

TEST(VidezDevice, CutoffAndSlopeShapeRenderedNoise) {
  const auto noise = [](double cutoff, double slope) {
    Player p({{"mix_osc1", 0},
              {"mix_osc2", 0},
              {"mix_noise", 1},
              {"resonance", 0},
              {"cutoff", cutoff},
              {"slope", slope},
              {"keytrack", 0},
              {"env_amount", 0},
              {"age", 0}});
    return brightness(p.play({on(0, 60)}, 24000).left, 4800);
  };
  EXPECT_LT(noise(300, 3) * 4, noise(3000, 3));
  EXPECT_LT(noise(1000, 3) * 2, noise(1000, 0));  // 6 dB passes far more than 24 dB
  // A 24 dB ladder at 500 Hz: the power of the first difference is tiny beside a wide one.
  EXPECT_LT(noise(500, 3), 0.02);
}

// Power of `x` at `hz` (Goertzel over the whole span).
double power_at(const std::vector<float>& x, std::size_t from, double hz, double rate = 48000) {
  const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < x.size(); ++i) {
    const double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(VidezDevice, ResonantNoisePeaksAtTheCutoff) {
  for (const double cutoff : {400.0, 1000.0, 2500.0}) {
    Player p({{"mix_osc1", 0},
              {"mix_osc2", 0},
              {"mix_noise", 1},
              {"resonance", 0.75},
              {"cutoff", cutoff},
              {"keytrack", 0},
              {"env_amount", 0},
              {"filter_velocity", 0},
              {"age", 0},
              {"drive", 0}});
    const Take t = p.play({on(0, 60)}, 96000, 512);
    // Scan in quarter-tone steps over six octaves; the loudest lies within a semitone and a half of
    // the cutoff (the saturating feedback pulls the peak a little low at high cutoffs).
    double best = 0, best_hz = 0;
    for (double hz = 100; hz < 8000; hz *= std::pow(2.0, 1.0 / 24)) {
      double sum = 0;
      for (std::size_t part = 0; part < 8; ++part) {
        const std::vector<float> piece(t.left.begin() + std::ptrdiff_t(9600 + part * 10800),
                                       t.left.begin() + std::ptrdiff_t(9600 + (part + 1) * 10800));
        sum += power_at(piece, 0, hz);
      }
      if (sum > best) {
        best = sum;
        best_hz = hz;
      }
    }
    EXPECT_NEAR(std::log2(best_hz / cutoff) * 12, 0.0, 1.5) << cutoff << " peaks at " << best_hz;
  }
}

TEST(VidezDevice, OutputStaysBelowFullScaleWhenPushed) {
  Player p({{"level_db", 12},
            {"drive", 1},
            {"out_drive", 1},
            {"feedback", 1},
            {"mix_sub", 1},
            {"mix_osc3", 1},
            {"cutoff", 20000},
            {"resonance", 1}});
  const Take t = p.play({on(0, 36, 127)}, 24000);
  EXPECT_TRUE(finite(t.left));
  EXPECT_LT(peak(t.left), 1.0f);
  EXPECT_GT(peak(t.left), 0.7f);
}

// Onsets: samples where the output rises above `threshold` after `quiet` samples below it.
std::vector<std::size_t> onsets(const std::vector<float>& x, float threshold = 0.01f,
                                std::size_t quiet = 200) {
  std::vector<std::size_t> out;
  std::size_t below = quiet;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > threshold) {
      if (below >= quiet) out.push_back(i);
      below = 0;
    } else {
      ++below;
    }
  }
  return out;
}

const ParamMap kArp{{"arp_on", 1},         {"arp_rate", 4},    {"arp_gate", 0.5}, {"aenv_release_ms", 3},
                    {"aenv_attack_ms", 0}, {"mod1_amount", 0}, {"cutoff", 5000}};

TEST(VidezDevice, ArpeggiatorPlaysOnTheTempoGrid) {
  // Stopped transport: the first step plays at the key, then every 1/16 at 120 BPM (6000).
  Player free(kArp);
  const Take a = free.play({on(1000, 60), on(1000, 64), on(1000, 67)}, 30000);
  const auto got = onsets(a.left);
  ASSERT_GE(got.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(double(got[k]), 1000.0 + 6000.0 * double(k), 40) << k;
  // Playing: a key at 1000 waits for the next grid line of the song.
  Player grid(kArp);
  grid.playing = true;
  const Take b = grid.play({on(1000, 60)}, 20000);
  const auto lines = onsets(b.left);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NEAR(double(lines[0]), 6000, 40);
  EXPECT_NEAR(double(lines[1]), 12000, 40);
}

TEST(VidezDevice, ArpeggiatorFollowsATempoChangeAtTheCurrentStep) {
  Player p(kArp);
  (void)p.play({on(0, 60)}, 6000 * 2);
  p.bpm = 60;  // steps twice as long from here on
  const Take b = p.play({}, 12000 * 3);
  const auto got = onsets(b.left);
  ASSERT_GE(got.size(), 2u);
  EXPECT_NEAR(double(got[1] - got[0]), 12000, 40);
}

TEST(VidezDevice, SequencerRestartsAtAMeterChange) {
  // 4/4 for one bar, then 3/4: bar 2 starts at beat 4, 2 s (96000 samples) at 120 BPM. A
  // six-step pattern would be at its fifth step there; the meter change restarts it.
  model::TempoTrack track;
  track.sigs.push_back(tempo::SigPoint{{3, 4}, 1});
  const tempo::TempoMap map(tempo::Sig{4, 4}, track, 120);
  Player p({{"seq_on", 1}, {"seq_length", 6}, {"seq_s5_note", 12}, {"aenv_release_ms", 3}});
  p.playing = true;
  p.map = &map;
  const Take t = p.play({on(0, 60)}, 96000 + 3000, 64);
  const auto& at_bar2 = t.bins[96000 / 64 + 1];
  EXPECT_EQ(at_bar2[5], 0.0f);
  EXPECT_EQ(at_bar2[kBinPitch1], 60.0f);
  // In bar 1 the fifth step (index 4) plays the octave.
  EXPECT_EQ(t.bins[(4 * 6000) / 64 + 1][kBinPitch1], 72.0f);
}

TEST(VidezDevice, NothingAllocatesOnTheAudioPath) {
  dsp::videz::synth::Videz v;
  v.prepare(48000, 512);
  const auto& list = dsp::videz::presets::all();
  v.set_params(list[0].params);
  std::vector<float> l(512), r(512);
  std::vector<dsp::MidiEvent> events;
  events.reserve(64);
  test::AllocScope scope;
  for (int block = 0; block < 400; ++block) {
    events.clear();
    for (std::uint32_t i = 0; i < 8; ++i)
      events.push_back(
          {i * 60,
           {std::uint8_t(block % 3 == 0 ? 0x90 : 0x80), std::uint8_t(40 + (block * 7 + i) % 40), 90},
           3});
    dsp::BlockCtx ctx;
    ctx.events = events;
    ctx.playing = block % 50 > 10;
    ctx.position = std::uint64_t(block) * 512;
    // Preset changes and pattern edits while notes sound.
    v.set_params(list[std::size_t(block) % list.size()].params);
    v.set_param_real(std::uint32_t(dsp::videz::row::step + 5 * (block % 16)), block % 24);
    const std::size_t n = 1 + std::size_t(block * 37) % 512;
    v.process(std::span(l).first(n), std::span(r).first(n), ctx);
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
