// The demo song's generators: the shared conventions, the drum, bass, guitar and vocal
// stems, the keys notes and the parallel stem render, checked on the samples they give.
#include "headless/demo/synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/analysis/pitch.h"
#include "headless/demo/drums.h"
#include "headless/demo/keys_notes.h"
#include "headless/demo/stems.h"
#include "headless/demo/strings.h"
#include "headless/demo/voice.h"

namespace demo = app::demo;

namespace {

// The first index whose sample is not zero, or the size.
std::size_t first_sound(const demo::Stem& s, float above = 0.0f) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (std::fabs(s[i]) > above) return i;
  return s.size();
}

float peak(const demo::Stem& s) { return demo::peak_of(s); }

TEST(DemoConventions, RandomGeneratorNormalisingAndNoiseFloor) {
  demo::DemoRng a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const float x = a.next();
    EXPECT_EQ(x, b.next());
    EXPECT_GE(x, 0.0f);
    EXPECT_LT(x, 1.0f);
    differs = differs || x != c.next();
  }
  EXPECT_TRUE(differs);
  // The first draw from seed 0: state 1013904223, top 24 bits over 2^24.
  demo::DemoRng zero(0);
  EXPECT_FLOAT_EQ(zero.next(), static_cast<float>(1013904223u >> 8) / 16777216.0f);

  std::vector<float> silent(64, 0.0f);
  demo::normalize_peak(silent, 0.9f);
  EXPECT_EQ(silent, std::vector<float>(64, 0.0f));
  std::vector<float> tiny{0.000001f, -0.0000005f};
  const std::vector<float> tiny_before = tiny;
  demo::normalize_peak(tiny, 0.9f);
  EXPECT_EQ(tiny, tiny_before);
  std::vector<float> tone{0.1f, -0.25f, NAN, 0.2f};
  demo::normalize_peak(tone, 0.5f);
  EXPECT_FLOAT_EQ(tone[1], -0.5f);
  EXPECT_FLOAT_EQ(tone[0], 0.2f);

  std::vector<float> floor(10000, 0.0f);
  demo::DemoRng r(3);
  demo::add_noise_floor(floor, r, 0.002f);
  EXPECT_LE(peak(floor), 0.002f);
  EXPECT_GT(peak(floor), 0.0019f);
  EXPECT_FLOAT_EQ(demo::pitch_hz(69), 440.0f);
  EXPECT_NEAR(demo::pitch_hz(33), 55.0f, 1e-3);
}

TEST(DemoKeysNotes, SectionsCountsAndTimes) {
  const nlohmann::json intro = demo::keys_clip_notes(0, 4);
  ASSERT_EQ(intro.size(), 24u);
  EXPECT_EQ(intro[0], (nlohmann::json{{"pitch", 57}, {"velocity", 58}, {"start", 0.0}, {"length", 3.8}}));

  EXPECT_EQ(demo::keys_clip_notes(4, 8).size(), 8u * 15u);
  const nlohmann::json chorus = demo::keys_clip_notes(12, 8);
  ASSERT_EQ(chorus.size(), 176u);
  for (std::size_t bar = 0; bar < 8; ++bar) EXPECT_EQ(chorus[bar * 22]["velocity"], 96) << bar;

  const nlohmann::json outro = demo::keys_clip_notes(20, 4);
  ASSERT_EQ(outro.size(), 12u);
  EXPECT_DOUBLE_EQ(outro[8]["start"].get<double>(), 8.0);
  EXPECT_DOUBLE_EQ(outro[8]["length"].get<double>(), 6.0);
  EXPECT_EQ(outro[11]["velocity"], 63);
  EXPECT_TRUE(demo::keys_clip_notes(3, 0).empty());

  // The verse figure's tone-1 notes sit 0.04 beat late.
  const nlohmann::json verse = demo::keys_clip_notes(4, 1);
  std::vector<double> late;
  for (const auto& n : verse)
    if (n["pitch"] == 72 && n["length"] == 0.4) late.push_back(n["start"].get<double>());
  EXPECT_EQ(late, (std::vector<double>{1.04, 3.04}));
}

TEST(DemoKeysNotes, ResultIdReadsOnlyATextId) {
  EXPECT_EQ(demo::result_id({{"id", "clip_abc"}}), "clip_abc");
  for (const nlohmann::json& v : {nlohmann::json{{"id", 5}}, nlohmann::json{{"name", "x"}},
                                  nlohmann::json::array({"id"}), nlohmann::json()})
    EXPECT_EQ(demo::result_id(v), std::nullopt) << v.dump();
}

TEST(DemoDrums, SectionsHitsAndOverheads) {
  // Two silent bars: only the overheads' noise floor, scaled to the overheads' peak.
  const demo::DrumStems quiet = demo::synth_drums(192000);
  EXPECT_EQ(peak(quiet.kick), 0.0f);
  EXPECT_EQ(peak(quiet.snare), 0.0f);
  EXPECT_EQ(peak(quiet.hats), 0.0f);
  EXPECT_NEAR(std::max(peak(quiet.overheads_left), peak(quiet.overheads_right)), 0.72f, 1e-5);

  const demo::DrumStems d = demo::synth_drums(demo::k_song_samples);
  EXPECT_NEAR(peak(d.kick), 0.9f, 1e-5);
  EXPECT_NEAR(peak(d.snare), 0.8f, 1e-5);
  EXPECT_NEAR(peak(d.hats), 0.5f, 1e-5);
  // The first sound is the kick and hat of bar 2 (4 s); the kick's first sample is its noise.
  EXPECT_EQ(first_sound(d.kick), 192000u);
  EXPECT_EQ(first_sound(d.hats), 192000u);
  // The first snare is the fill of bar 3 on step 12, never early and at most 6 ms late.
  const std::size_t snare = first_sound(d.snare);
  EXPECT_GE(snare, 3u * 96000u + 12u * 6000u);
  EXPECT_LE(snare, 3u * 96000u + 12u * 6000u + 288u);
  // Nothing after the final hit's crash has died away: the last 1.6 s hold only the floor.
  const demo::Stem tail(d.kick.begin() + 2227200, d.kick.end());
  EXPECT_EQ(peak(tail), 0.0f);
  // The overheads carry the kit 3 ms late.
  EXPECT_GE(first_sound(d.overheads_left, 0.01f), 192000u + 144u);
}

TEST(DemoStrings, BassAndGuitarsFollowTheSong) {
  const demo::Stem bass = demo::synth_bass(demo::k_song_samples);
  EXPECT_EQ(first_sound(bass), 384001u);  // A1 at 8 s, rising from 0
  EXPECT_NEAR(peak(bass), 0.8f, 1e-5);
  const demo::Stem right = demo::synth_guitar_right(demo::k_song_samples);
  EXPECT_EQ(first_sound(right), 1152000u);
  EXPECT_NEAR(peak(right), 0.68f, 1e-5);

  // Range rule: a shorter render keeps the same samples up to the final normalising.
  const demo::Stem left = demo::synth_guitar_left(demo::k_song_samples);
  const demo::Stem short_left = demo::synth_guitar_left(500000);
  ASSERT_EQ(short_left.size(), 500000u);
  const float ratio = short_left[100000] / left[100000];
  for (std::size_t i = 1000; i < short_left.size(); i += 997)
    EXPECT_NEAR(short_left[i], left[i] * ratio, 1e-5) << i;

  // A pitch so high its delay line would be under 2 samples still plays.
  demo::Stem s(4800, 0.0f);
  demo::DemoRng rng(1);
  demo::pluck_string(s, rng, 140, 100, 1000, 0.5f, 0.49f);
  EXPECT_EQ(first_sound(s), 100u);
  // A pluck that starts past the stem writes nothing.
  demo::Stem none(100, 0.0f);
  demo::pluck_string(none, rng, 60, 200, 1000, 0.5f, 0.49f);
  EXPECT_EQ(peak(none), 0.0f);
}

TEST(DemoStrings, GuitarLeftOpeningBarsNoteByNote) {
  // Bars 0 to 4 played by hand: the intro arpeggios, then the verse's strum with its listed
  // gains and its chugs. Later bars start past the stem and write nothing.
  const std::vector<std::vector<float>> chords = {{45, 52, 57, 60, 64},
                                                  {41, 48, 53, 57, 60, 65},
                                                  {48, 52, 55, 60, 64},
                                                  {43, 47, 50, 55, 59, 67},
                                                  {45, 52, 57, 60, 64}};
  const std::size_t n = 5 * demo::k_bar;
  demo::Stem want(n, 0.0f);
  demo::DemoRng rng(31);
  for (std::size_t bar = 0; bar < 4; ++bar)
    for (std::size_t slot = 0; slot < 8; ++slot) {
      const std::size_t string = std::vector<std::size_t>{0, 2, 3, 4, 3, 2, 4, 3}[slot];
      demo::pluck_string(want, rng, chords[bar][string], bar * demo::k_bar + slot * demo::k_eighth, 62399,
                         0.5f, 0.49825f);
    }
  const std::size_t verse = 4 * demo::k_bar;
  const float strum[] = {0.42f, 0.3948f, 0.3696f, 0.3444f};
  for (std::size_t s = 0; s < 4; ++s)
    demo::pluck_string(want, rng, chords[4][s], verse + 431 * s, 26400, strum[s], 0.496f);
  for (std::size_t slot = 1; slot < 8; ++slot) {
    const float g = slot == 3 || slot == 6 ? 0.62f : 0.44f;
    demo::pluck_string(want, rng, chords[4][0], verse + slot * demo::k_eighth, 9600, g, 0.486f);
    demo::pluck_string(want, rng, chords[4][1], verse + slot * demo::k_eighth + 90, 9600, 0.8f * g, 0.486f);
  }
  demo::normalize_peak(want, 0.72f);
  EXPECT_EQ(demo::synth_guitar_left(n), want);
}

TEST(DemoVoice, TakesAndBackingVocals) {
  const demo::Stem verse = demo::render_vocal_take(demo::verse_take());
  ASSERT_EQ(verse.size(), 768000u);
  EXPECT_NEAR(peak(verse), 0.72f, 0.002f);
  // Before the first note's breath (11,400) only the noise floor.
  EXPECT_LE(peak(demo::Stem(verse.begin(), verse.begin() + 11400)), 0.0016f);
  EXPECT_GT(peak(demo::Stem(verse.begin() + 11400, verse.begin() + 12000)), 0.002f);
  EXPECT_EQ(demo::render_vocal_take(demo::verse_take()), verse);

  const float bv1_pitches[4] = {72, 72, 72, 71};
  const demo::Stem bv1 = demo::synth_oohs(demo::k_song_samples, bv1_pitches, 12, 22, 201);
  EXPECT_LE(peak(demo::Stem(bv1.begin(), bv1.begin() + 1153920 - 600)), 0.0012f);
  EXPECT_GT(peak(demo::Stem(bv1.begin() + 1153920, bv1.begin() + 1160000)), 0.01f);
  const demo::Stem empty = demo::synth_oohs(48000, bv1_pitches, 5, 5, 201);
  EXPECT_LE(peak(empty), 0.0012f);
}

// A note sung after many seconds of earlier notes stays in tune: the oscillator's phase must
// not lose precision as it runs on from note to note.
TEST(DemoVoice, LateNotesStayInTune) {
  std::vector<demo::VoiceNote> notes;
  for (int i = 0; i < 40; ++i) notes.push_back({4.0f * i, 3.9f, 71, 0});
  notes.push_back({160.0f, 8.0f, 66, 0});  // F#4 at 80 s, after some 60,000 radians
  demo::Stem take(static_cast<std::size_t>(168 * 24000), 0.0f);
  demo::sing_notes(take, notes, 9, 0.2f, 1.0f, 0.0f);
  const std::span<const float> last(take.data() + 160 * 24000 + 48000, 96000);
  const analysis::PitchTrack track = analysis::pitch_track(last, 48000.0f);
  std::vector<float> hz;
  for (float f : track.hz)
    if (f > 0) hz.push_back(f);
  ASSERT_FALSE(hz.empty());
  std::sort(hz.begin(), hz.end());
  const float cents = 1200.0f * std::log2(hz[hz.size() / 2] / demo::pitch_hz(66));
  EXPECT_LT(std::fabs(cents), 8.0f) << cents;
}

TEST(DemoStems, TenStemsTheSameOnEveryRender) {
  auto none = demo::render_stems(0);
  ASSERT_TRUE(none) << none.error();
  for (const demo::Stem& s : *none) EXPECT_TRUE(s.empty());

  auto a = demo::render_stems(380000);
  auto b = demo::render_stems(380000);
  ASSERT_TRUE(a && b);
  for (std::size_t i = 0; i < a->size(); ++i) {
    EXPECT_EQ((*a)[i].size(), 380000u);
    EXPECT_EQ((*a)[i], (*b)[i]) << "stem " << i;
  }
  // Bars 0 to 3 hold only the guitar and the noise floors.
  EXPECT_GT(peak((*a)[demo::gtr_l]), 0.7f);
  EXPECT_EQ(peak((*a)[demo::bass_di]), 0.0f);
}

}  // namespace
