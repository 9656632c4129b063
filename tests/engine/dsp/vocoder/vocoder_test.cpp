// Doder on rendered audio: its band layout, the carrier speaking the voice's band energies,
// the carrier's notes in each notes mode; and the chord and scale helpers and value words.
#include "engine/dsp/vocoder/vocoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/util/cpu_features.h"
#include "tests/support/device_signals.h"
#include "tests/support/sung_voice.h"

namespace {

using dsp::vocoder::Vocoder;

constexpr double k_vo_rate = 48000;
const dsp::vocoder::ScaleMask k_c_major = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};

double vo_hz(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }

std::vector<float> vo_run(Vocoder& device, std::vector<float> x, const dsp::BlockCtx& ctx = {}) {
  std::vector<float> right = x;
  test::run(device, x, right, 64, ctx);
  return x;
}

TEST(Doder, BandLayoutAtTheDefaults) {
  Vocoder device;
  EXPECT_EQ(device.band_count(), 20u);
  EXPECT_NEAR(device.band_q(), 2.209, 0.002);
  EXPECT_NEAR(device.band_centre(0), 101.0, 0.1);
  EXPECT_NEAR(device.band_centre(19), 8021, 1);
  EXPECT_NEAR(device.overlap_gain(), 0.870, 0.002);
  // Even bands lean left, odd right; a low band stays centred.
  device.set_params({{"width", 1}});
  EXPECT_EQ(device.left_gain(0), 1.0f);
  EXPECT_GT(device.left_gain(10), 1.0f);
  EXPECT_LT(device.left_gain(11), 1.0f);
  // A formant an octave up silences the bands whose doubled centre reaches 0.45 × the rate.
  device.set_params({{"formant", 12}, {"high_hz", 16000}});
  device.prepare(48000, 64);
  EXPECT_EQ(device.tilt_gain(19), 0.0f);
  EXPECT_GT(device.tilt_gain(0), 0.0f);
}

TEST(Doder, EightBandVectorsGiveTheBitsOfFour) {
  if (!util::has_avx2()) GTEST_SKIP() << "this processor has no AVX2: only four bands a vector";
  // Band counts that end on a whole eight, on a four past it and short of one; plain, paired
  // and super saws (one, three and five oscillators a voice); a new band count halfway.
  const std::vector<dsp::ParamMap> cases = {{{"bands", 8}, {"wave", 0}, {"detune", 0}},
                                            {{"bands", 10}, {"wave", 1}},
                                            {{"bands", 13}, {"wave", 2}, {"notes", 1}},
                                            {},
                                            {{"bands", 32}, {"formant", 5}, {"width", 1}}};
  const test::SungNote notes[] = {{57.3, 0.5}, {60.6, 0.5, 0.08}};
  const std::vector<float> voice = test::sung_voice(notes, k_vo_rate, {.vibrato_cents = 25});
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<float> out[2];
    for (const bool wide : {true, false}) {
      Vocoder device;
      device.set_wide(wide);
      device.set_params(cases[c]);
      const std::size_t half = voice.size() / 2;
      std::vector<float> first(voice.begin(), voice.begin() + std::ptrdiff_t(half));
      std::vector<float> second(voice.begin() + std::ptrdiff_t(half), voice.end());
      first = vo_run(device, first);
      dsp::ParamMap changed = cases[c];
      changed["bands"] = 12;
      device.set_params(changed);
      second = vo_run(device, second);
      out[wide ? 0 : 1] = first;
      out[wide ? 0 : 1].insert(out[wide ? 0 : 1].end(), second.begin(), second.end());
    }
    for (std::size_t i = 0; i < out[0].size(); ++i)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][i]), std::bit_cast<std::uint32_t>(out[1][i]))
          << "case " << c << " at " << i;
  }
}

TEST(Doder, CarrierSpeaksTheVoicesBandEnergiesOnItsOwnNotes) {
  const test::SungNote notes[] = {{57, 1.5}};
  const std::vector<float> voice = test::sung_voice(notes, k_vo_rate);
  Vocoder device;
  // A held C major triad on C3, no breath noise: the output plays C, E, G, not the sung A.
  device.set_params({{"notes", 1}, {"root", 48}, {"noise", 0}, {"follow_project", 0}, {"consonants", 0}});
  const std::vector<float> out = vo_run(device, voice);
  const std::span<const float> tail = std::span<const float>(out).subspan(48000, 24000);
  const double carrier = test::level_at(tail, vo_hz(52) * 3, k_vo_rate);  // E3's third harmonic
  const double sung = test::level_at(tail, vo_hz(57), k_vo_rate);
  EXPECT_GT(test::db(carrier) - test::db(sung), 20);
  // The band envelopes follow the voice's formants: strong near 730 Hz, weak near 5 kHz.
  const std::vector<float> levels = dsp::tap::read_ring(device.tap()->ring(0), 32);
  std::size_t formant_band = 0, high_band = 0;
  for (std::size_t b = 0; b < device.band_count(); ++b) {
    if (std::fabs(device.band_centre(b) - 730) < std::fabs(device.band_centre(formant_band) - 730))
      formant_band = b;
    if (std::fabs(device.band_centre(b) - 5000) < std::fabs(device.band_centre(high_band) - 5000))
      high_band = b;
  }
  EXPECT_GT(test::db(levels[formant_band]) - test::db(levels[high_band]), 20);
  EXPECT_EQ(device.tap()->bin(3), float((1 << 0) | (1 << 4) | (1 << 7)));
  EXPECT_NEAR(device.tap()->bin(2), 48, 0.01);
}

TEST(Doder, SilenceShutsTheCarrierAndMixZeroIsDry) {
  Vocoder device;
  device.set_params({{"notes", 1}});
  const std::vector<float> silent = vo_run(device, std::vector<float>(48000, 0.0f));
  EXPECT_LT(test::peak(std::span<const float>(silent).subspan(24000)), 1e-4);
  Vocoder dry;
  dry.set_params({{"mix", 0}, {"output_db", -6}});
  dry.reset();
  const std::vector<float> x = test::sine(300, k_vo_rate, 4800, 0.5);
  const std::vector<float> out = vo_run(dry, x);
  for (std::size_t i = 0; i < x.size(); i += 37) ASSERT_NEAR(out[i], x[i] * std::pow(10.0, -6.0 / 20), 1e-5);
}

// The voice and output peak slots rise with each block; once a reader has taken them, they show
// only the peaks that came after, not the loudest block ever processed.
TEST(Doder, PeakSlotsRiseFromWhatTheReaderLeft) {
  Vocoder dry;
  dry.set_params({{"mix", 0}});
  dry.reset();
  const std::shared_ptr<dsp::tap::FxTap> tap = dry.tap();
  (void)vo_run(dry, test::sine(300, k_vo_rate, 4800, 0.8));
  EXPECT_NEAR(tap->take_bin(5), 0.8, 0.01);
  EXPECT_NEAR(tap->take_bin(6), 0.8, 0.01);
  (void)vo_run(dry, test::sine(300, k_vo_rate, 4800, 0.1));
  EXPECT_NEAR(tap->bin(5), 0.1, 0.01);
  EXPECT_NEAR(tap->bin(6), 0.1, 0.01);
  (void)vo_run(dry, test::sine(300, k_vo_rate, 4800, 0.05));
  EXPECT_NEAR(tap->bin(5), 0.1, 0.01) << "a quieter block leaves the untaken peak";
}

TEST(Doder, SidechainCarrierReplacesTheSynth) {
  const test::SungNote notes[] = {{57, 1.0}};
  const std::vector<float> voice = test::sung_voice(notes, k_vo_rate);
  const std::vector<float> key = test::sine(1000, k_vo_rate, voice.size(), 0.5);
  Vocoder device;
  device.set_params({{"carrier", 1}, {"noise", 0}, {"consonants", 0}});
  std::vector<float> left = voice, right = voice;
  for (std::size_t at = 0; at < left.size(); at += 64) {
    dsp::BlockCtx ctx;
    ctx.sidechain = dsp::Sidechain{std::span(key.data() + at, 64), std::span(key.data() + at, 64)};
    device.process(std::span(left.data() + at, 64), std::span(right.data() + at, 64), ctx);
  }
  EXPECT_EQ(device.tap()->bin(8), 1.0f);
  const std::span<const float> tail = std::span<const float>(left).subspan(24000, 19200);
  EXPECT_GT(test::db(test::level_at(tail, 1000, k_vo_rate)) - test::db(test::level_at(tail, 220, k_vo_rate)),
            20);
}

TEST(Doder, MidiVoicesStealTheOldestAndPanicSilencesThem) {
  Vocoder device;
  device.set_params({{"notes", 2}});
  std::vector<dsp::MidiEvent> events;
  for (std::uint8_t k = 0; k < 9; ++k)
    events.push_back({k, {0x90, static_cast<std::uint8_t>(60 + k), 100}, 3});
  std::vector<float> left(64, 0.0f), right(64, 0.0f);
  dsp::BlockCtx ctx;
  ctx.events = events;
  device.process(left, right, ctx);
  // The ninth note took the voice of the first.
  EXPECT_EQ(device.voices()[0].note, 68);
  EXPECT_EQ(device.voices()[1].note, 61);
  const dsp::MidiEvent again[] = {{0, {0x90, 62, 90}, 3}};
  ctx.events = again;
  device.process(left, right, ctx);
  EXPECT_EQ(device.voices()[2].note, 62);
  const dsp::MidiEvent panic[] = {{0, {0xB0, 123, 0}, 3}};
  ctx.events = panic;
  device.process(left, right, ctx);
  for (const auto& v : device.voices()) {
    EXPECT_EQ(v.note, 255);
    EXPECT_EQ(v.gate, 0.0f);
  }
}

TEST(Doder, ChordToneAndScaleHelpers) {
  using dsp::vocoder::chord_tones;
  using dsp::vocoder::nearest_in_scale;
  const dsp::vocoder::ScaleMask chromatic = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const dsp::vocoder::ScaleMask pentatonic = {1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0};
  struct Case {
    int root;
    unsigned kind;
    dsp::vocoder::ScaleMask mask;
    std::vector<int> want;
  };
  const Case cases[] = {
      {60, 3, k_c_major, {60, 64, 67}}, {62, 3, k_c_major, {62, 65, 69}},
      {61, 3, k_c_major, {61, 64, 67}}, {60, 3, chromatic, {60, 64, 67}},
      {60, 5, k_c_major, {60, 67, 76}}, {60, 4, pentatonic, {60, 64, 69, 74}},
      {61, 2, k_c_major, {61, 68, 73}}, {60, 0, k_c_major, {60}},
  };
  for (const Case& c : cases) {
    const dsp::vocoder::Tones t = chord_tones(c.root, c.kind, c.mask);
    EXPECT_EQ(std::vector<int>(t.notes.begin(), t.notes.begin() + t.count), c.want)
        << c.root << " " << c.kind;
  }
  EXPECT_EQ(nearest_in_scale(k_c_major, 61.5f), 62);
  EXPECT_EQ(nearest_in_scale(k_c_major, 61.0f), 60);
  EXPECT_EQ(nearest_in_scale({}, 61.4f), 61);

  using dsp::vocoder::enum_value;
  EXPECT_EQ(enum_value("chord", " 7th "), 4.0);
  EXPECT_EQ(enum_value("carrier", "Side-Chain"), 1.0);
  EXPECT_EQ(enum_value("wave", "unison"), 3.0);
  EXPECT_EQ(enum_value("chord", "unison"), 0.0);
  EXPECT_EQ(enum_value("notes", "chords"), 3.0);
  EXPECT_EQ(enum_value("mix", "full"), std::nullopt);
  EXPECT_EQ(enum_value("root", "C3"), 48.0);

  Vocoder device;
  device.set_params({{"follow_project", 1}, {"_pkey", -1}, {"key", 2}});
  EXPECT_EQ(device.mask(), (dsp::vocoder::ScaleMask{0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1}));
  device.set_params({{"follow_project", 1}, {"_pkey", 9}});
  EXPECT_EQ(device.mask(), chromatic);
  // A switch is read as a 32-bit float: just above 0.5 in 64 bits is still 0.5, so off.
  device.set_params({{"follow_project", 0.50000001}, {"_pkey", 9}});
  EXPECT_EQ(device.mask(), k_c_major);
}

}  // namespace
