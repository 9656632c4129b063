// Vocal Tune on rendered audio: a sung voice detuned by known cents lands on the scale note,
// held MIDI notes win over the key, tolerance and hard tune, look-ahead latency; and the key,
// scale and word tables the device and its commands read.
#include "engine/dsp/tune/tune.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tune/keys.h"
#include "engine/dsp/tune/pitch_detector.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/sung_voice.h"

namespace {

using dsp::tune::Tune;

constexpr double k_tn_rate = 48000;

// Runs a Tune with `params` over a mono voice in 64-frame blocks; returns the left output.
std::vector<float> tn_run(const dsp::ParamMap& params, const std::vector<float>& voice,
                          std::span<const dsp::MidiEvent> first_block_midi = {}) {
  Tune tune;
  tune.prepare(static_cast<float>(k_tn_rate), 64);
  tune.set_params(params);
  std::vector<float> left = voice, right = voice;
  dsp::BlockCtx ctx;
  for (std::size_t at = 0; at < left.size(); at += 64) {
    ctx.events = at == 0 ? first_block_midi : std::span<const dsp::MidiEvent>{};
    const std::size_t len = std::min<std::size_t>(64, left.size() - at);
    tune.process(std::span(left.data() + at, len), std::span(right.data() + at, len), ctx);
  }
  return left;
}

dsp::ParamMap tn_params(std::initializer_list<dsp::ParamMap::value_type> changes) {
  dsp::ParamMap params = dsp::spec_defaults(dsp::tables::tune_params);
  for (const auto& [name, value] : changes) params.insert_or_assign(name, value);
  return params;
}

struct RetuneCase {
  const char* what;
  double sung;    // MIDI, detuned
  double expect;  // MIDI after correction
  dsp::ParamMap changes;
};

TEST(VocalTune, DetunedSungNotesLandOnTheScaleNoteWithinTheRetuneTime) {
  // C major of its own, unless the case says otherwise; the singer's vibrato flattened so the
  // median reads the note itself.
  const RetuneCase cases[] = {
      {"A3 35 cents sharp, C major", 57.35, 57, {}},
      {"E3 30 cents flat, C major", 51.70, 52, {}},
      {"G4 40 cents flat: F# is not in C major", 66.60, 67, {}},
      {"C#4 in D major stays C#", 61.25, 61, {{"key", 2}}},
      {"the project's A minor: B3 20 cents sharp",
       59.20,
       59,
       {{"follow_project", 1}, {"_pkey", 9}, {"_pscale", 1}}},
      {"hard tune ignores a slow speed and a small amount",
       57.40,
       57,
       {{"hard_tune", 1}, {"speed_ms", 400}, {"amount", 0.2}}},
  };
  for (const RetuneCase& c : cases) {
    SCOPED_TRACE(c.what);
    const test::SungNote notes[] = {{c.sung, 1.2}};
    const std::vector<float> voice = test::sung_voice(notes, k_tn_rate, {.vibrato_cents = 15});
    dsp::ParamMap params = tn_params({{"follow_project", 0}, {"vibrato", 0}, {"humanize", 0}});
    for (const auto& [name, value] : c.changes) params.insert_or_assign(name, value);
    const std::vector<float> out = tn_run(params, voice);
    EXPECT_NEAR(test::median_midi(voice, k_tn_rate, 0.3, 1.0), c.sung, 0.05);
    // Detector lock (about 15 ms) plus a few retune times of 20 ms.
    EXPECT_NEAR(test::median_midi(out, k_tn_rate, 0.15, 1.0), c.expect, 0.05);
  }
}

TEST(VocalTune, KeepsTheSingersVibratoAroundTheTarget) {
  const test::SungNote notes[] = {{57.3, 1.2}};
  const std::vector<float> voice = test::sung_voice(notes, k_tn_rate, {.vibrato_cents = 30});
  const std::vector<float> out = tn_run(tn_params({{"follow_project", 0}}), voice);
  EXPECT_NEAR(test::median_midi(out, k_tn_rate, 0.3, 1.0), 57, 0.05);
}

TEST(VocalTune, HeldMidiNotesWinOverTheKeyAndReleaseReturnsToIt) {
  const test::SungNote notes[] = {{62.1, 1.2}};
  const std::vector<float> voice = test::sung_voice(notes, k_tn_rate);
  const dsp::MidiEvent hold_e[] = {{0, {0x90, 64 + 12, 100}, 3}};  // E5: any octave counts
  EXPECT_NEAR(test::median_midi(tn_run(tn_params({{"follow_project", 0}, {"midi_target", 1}}), voice, hold_e),
                                k_tn_rate, 0.2, 1.0),
              64, 0.05);
  // Without midi_target the held note is no target; the scale note D is.
  EXPECT_NEAR(
      test::median_midi(tn_run(tn_params({{"follow_project", 0}}), voice, hold_e), k_tn_rate, 0.2, 1.0), 62,
      0.05);
  const dsp::MidiEvent hold_then_panic[] = {{0, {0x90, 64, 100}, 3}, {10, {0xB0, 123, 0}, 3}};
  EXPECT_NEAR(test::median_midi(
                  tn_run(tn_params({{"follow_project", 0}, {"midi_target", 1}}), voice, hold_then_panic),
                  k_tn_rate, 0.2, 1.0),
              62, 0.05);
}

TEST(VocalTune, ToleranceLeavesCloseNotesAsSungAndBypassNotesPass) {
  const test::SungNote notes[] = {{68.7, 1.0}};  // A4 30 cents flat
  const std::vector<float> voice = test::sung_voice(notes, k_tn_rate);
  EXPECT_NEAR(test::median_midi(tn_run(tn_params({{"follow_project", 0}, {"tolerance", 50}}), voice),
                                k_tn_rate, 0.2, 0.9),
              68.7, 0.05);
  EXPECT_NEAR(test::median_midi(tn_run(tn_params({{"follow_project", 0}, {"tolerance", 0}}), voice),
                                k_tn_rate, 0.2, 0.9),
              69, 0.05);
  // Custom scale with A as a bypass note: sung near A it passes; all notes off: nothing moves.
  EXPECT_NEAR(
      test::median_midi(tn_run(tn_params({{"follow_project", 0}, {"scale", 13}, {"note_a", 2}}), voice),
                        k_tn_rate, 0.2, 0.9),
      68.7, 0.05);
  dsp::ParamMap none = tn_params({{"follow_project", 0}, {"scale", 13}});
  for (const char* note : {"note_c", "note_cs", "note_d", "note_ds", "note_e", "note_f", "note_fs", "note_g",
                           "note_gs", "note_a", "note_as", "note_b"}) {
    none.insert_or_assign(note, 0);
  }
  EXPECT_NEAR(test::median_midi(tn_run(none, voice), k_tn_rate, 0.2, 0.9), 68.7, 0.05);
}

TEST(VocalTune, TransposeMovesTheWholeVoice) {
  const test::SungNote notes[] = {{57, 1.0}};
  const std::vector<float> voice = test::sung_voice(notes, k_tn_rate);
  EXPECT_NEAR(
      test::median_midi(tn_run(tn_params({{"follow_project", 0}, {"scale", 2}, {"transpose", 5}}), voice),
                        k_tn_rate, 0.2, 0.9),
      62, 0.08);
}

TEST(VocalTune, MixModeReportsItsLookAheadAndDelaysTheDrySignal) {
  Tune tune;
  EXPECT_EQ(tune.latency(), 0u);
  tune.set_params(tn_params({{"mode", 1}, {"voice", 2}}));
  EXPECT_EQ(tune.latency(), 480u);
  EXPECT_EQ(tune.tap()->bin(5), 480.0f);
  tune.set_params(tn_params({{"mode", 1}, {"voice", 0}}));
  EXPECT_EQ(tune.latency(), 960u);
  // Unpitched input stays dry: an impulse comes out exactly `latency` samples late.
  tune.reset();
  std::vector<float> left(2048, 0.0f), right(2048, 0.0f);
  left[10] = right[10] = 1.0f;
  tune.process(left, right, {});
  EXPECT_FLOAT_EQ(left[970], 1.0f);
  EXPECT_FLOAT_EQ(right[970], 1.0f);
  // The corrected voice through mix mode still lands on the note.
  const test::SungNote notes[] = {{57.35, 1.2}};
  const std::vector<float> voice = test::sung_voice(notes, k_tn_rate);
  EXPECT_NEAR(
      test::median_midi(tn_run(tn_params({{"follow_project", 0}, {"mode", 1}}), voice), k_tn_rate, 0.2, 1.1),
      57, 0.05);
}

TEST(VocalTune, RunsWithoutAllocatingThroughNoteStormsKeyChangesAndSweeps) {
  const test::SungNote notes[] = {{57.3, 0.4, 0}, {64.6, 0.4, 0.08}, {60.2, 0.4, 0.05}};
  const std::vector<float> voice = test::sung_voice(notes, k_tn_rate, {.vibrato_cents = 25});
  Tune tune;
  tune.prepare(static_cast<float>(k_tn_rate), 256);
  dsp::ParamMap params = tn_params({{"midi_target", 1}, {"_pkey", 0}, {"_pscale", 0}});
  tune.set_params(params);
  std::vector<float> left = voice, right = voice;
  std::vector<dsp::MidiEvent> storm;
  storm.reserve(32);
  test::AllocScope scope;
  int block = 0;
  for (std::size_t at = 0; at + 256 <= left.size(); at += 256, ++block) {
    storm.clear();
    for (std::uint8_t k = 0; k < 16; ++k) {
      storm.push_back({k,
                       {static_cast<std::uint8_t>(k % 2 ? 0x80 : 0x90),
                        static_cast<std::uint8_t>(40 + (block + k) % 50), 90},
                       3});
    }
    dsp::BlockCtx ctx;
    ctx.events = storm;
    params.find("_pkey")->second = block % 12;
    params.find("speed_ms")->second = (block * 7) % 400;
    params.find("mode")->second = block % 20 == 0 ? 1 : 0;  // latency changes too
    tune.set_params(params);
    tune.process(std::span(left.data() + at, 256), std::span(right.data() + at, 256), ctx);
  }
  EXPECT_EQ(scope.count(), 0u);
  for (float v : left) ASSERT_TRUE(std::isfinite(v));
}

TEST(VocalTune, InterpolationTableAndDetectorSetUp) {
  Tune tune;
  for (std::size_t r = 0; r <= 256; ++r) {
    float sum = 0;
    for (float w : tune.interp_row(r)) sum += w;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
  }
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_NEAR(tune.interp_row(0)[k], k == 3 ? 1.0f : 0.0f, 1e-6f) << k;
    EXPECT_NEAR(tune.interp_row(256)[k], k == 4 ? 1.0f : 0.0f, 1e-6f) << k;
  }
  EXPECT_NEAR(tune.interp_row(128)[3], tune.interp_row(128)[4], 1e-6f);
  EXPECT_NEAR(tune.interp_row(128)[2], tune.interp_row(128)[5], 1e-6f);
  EXPECT_EQ(tune.latency(), 0u);
  EXPECT_EQ(tune.ring_length(), 16384u);
  EXPECT_EQ(tune.detector().decimation(), 4u);
  tune.prepare(96000, 64);
  EXPECT_EQ(tune.ring_length(), 32768u);
  EXPECT_EQ(tune.detector().decimation(), 8u);
  EXPECT_EQ(tune.detector().det_rate(), 12000.0f);
  tune.prepare(44100, 64);
  EXPECT_EQ(tune.detector().det_rate(), 11025.0f);
  EXPECT_EQ(tune.detector().min_lag(), 15u);
  EXPECT_EQ(tune.detector().max_lag(), 123u);
  // 0.3 s of 27,307 Hz is 8,192.1 samples: the whole 8,192 fit, so the ring does not double;
  // one whole sample more does.
  tune.prepare(27307, 64);
  EXPECT_EQ(tune.ring_length(), 8192u);
  tune.prepare(27310, 64);
  EXPECT_EQ(tune.ring_length(), 16384u);
  tune.prepare(48000, 64);
  const std::pair<double, std::pair<unsigned, unsigned>> lags[] = {
      {0, {27, 200}}, {1, {16, 134}}, {2, {10, 86}}, {3, {10, 200}}};
  for (const auto& [voice, range] : lags) {
    tune.set_params({{"voice", voice}});
    EXPECT_EQ(tune.detector().min_lag(), range.first);
    EXPECT_EQ(tune.detector().max_lag(), range.second);
  }
}

// A locked voice keeps its period through one dropout and lets go at the second; silence and
// a range asked for beyond the buffers stay inside the detector's limits.
TEST(PitchDetector, LocksHoldsOneDropoutAndUnlocks) {
  dsp::tune::PitchDetector d;
  d.prepare(48000);
  d.set_range(5, 20000);
  EXPECT_EQ(d.min_lag(), 3u);
  EXPECT_EQ(d.max_lag(), 258u);
  d.set_range(65, 1000);
  for (int i = 0; i < 4800; ++i) d.push(0.0f);
  EXPECT_EQ(d.period(), 0.0f);
  EXPECT_FALSE(d.locked());

  for (int i = 0; i < 9600; ++i) d.push(0.5f * static_cast<float>(std::sin(2 * M_PI * 200.0 * i / 48000)));
  ASSERT_TRUE(d.locked());
  EXPECT_NEAR(d.period(), 60.0f, 0.5f);
  const float locked_period = d.period();
  // Silence: the first unvoiced analysis keeps the lock and the period, the next drops both.
  struct Seen {
    bool locked;
    float period, clarity;
  };
  std::vector<Seen> after;
  for (int i = 0; i < 4800 && after.size() < 40; ++i)
    if (d.push(0.0f)) after.push_back({d.locked(), d.period(), d.clarity()});
  auto drop = std::find_if(after.begin(), after.end(), [](const Seen& a) { return !a.locked; });
  ASSERT_NE(drop, after.end());
  ASSERT_NE(drop, after.begin());
  EXPECT_EQ(drop->period, 0.0f);
  const Seen& grace = *std::prev(drop);
  const float before = drop - after.begin() >= 2 ? std::prev(drop, 2)->period : locked_period;
  EXPECT_TRUE(grace.locked);
  EXPECT_LT(grace.clarity, 0.55f);
  EXPECT_GT(grace.period, 0.0f);
  EXPECT_EQ(grace.period, before);
}

TEST(TuneKeys, WordsScalesAndMasks) {
  using dsp::tune::enum_value;
  EXPECT_EQ(enum_value("voice", "Alto / Tenor"), 1.0);
  EXPECT_EQ(enum_value("voice", "alto-tenor"), 1.0);
  EXPECT_EQ(enum_value("mode", "Low latency"), 0.0);
  EXPECT_EQ(enum_value("follow_project", "Yes"), 1.0);
  EXPECT_EQ(enum_value("speed_ms", "on"), std::nullopt);
  EXPECT_EQ(enum_value("key", "Bb"), 10.0);
  EXPECT_EQ(enum_value("key", "H"), std::nullopt);
  EXPECT_EQ(enum_value("note_a", "bypass"), 2.0);
  EXPECT_EQ(enum_value("vibrato", "reduce"), 0.5);
  EXPECT_EQ(dsp::tune::scale_index("Natural minor"), 1);
  EXPECT_EQ(dsp::tune::scale_index("pentatonic"), 8);
  EXPECT_EQ(dsp::tune::scale_index("lydian dominant"), std::nullopt);

  const dsp::tune::NoteMask d_major = dsp::tune::resolve_mask({{"follow_project", 0}, {"key", 2}}, "", "");
  EXPECT_EQ(d_major, (dsp::tune::NoteMask{0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1}));
  // A project key that does not read: the own key with the project's scale.
  EXPECT_EQ(dsp::tune::resolve_key({{"follow_project", 1}, {"key", 4}}, "H", "minor"), std::make_pair(4, 1));
  EXPECT_EQ(dsp::tune::resolve_key({{"key", 11.6}, {"scale", -3}, {"follow_project", 0}}, "A", "minor"),
            std::make_pair(11, 0));
  // ... while the processor keeps its own key and scale.
  Tune tune;
  tune.set_params(dsp::tune::with_project({{"key", 4}, {"scale", 0}}, "H", "minor"));
  EXPECT_EQ(tune.mask(), dsp::tune::mask_of(4, 0, {}));
  tune.set_params(dsp::tune::with_project({{"key", 4}}, "A", "minor"));
  EXPECT_EQ(tune.mask(), dsp::tune::mask_of(9, 1, {}));

  EXPECT_EQ(dsp::tune::latency_of({{"mode", 0.5}}, 48000), 0u);
  EXPECT_EQ(dsp::tune::latency_of({{"mode", 1}}, 44100), 706u);
  EXPECT_EQ(dsp::tune::latency_of({{"mode", 1}, {"voice", 3}}, 48000), 960u);
  const dsp::ParamMap with = dsp::tune::with_project({}, "F#", "dorian");
  EXPECT_EQ(with.at("_pkey"), 6.0);
  EXPECT_EQ(with.at("_pscale"), 3.0);
  EXPECT_EQ(dsp::tune::with_project({}, "", "").at("_pkey"), -1.0);
}

}  // namespace
