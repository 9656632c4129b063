// Chords detected in synthesised audio on its beat grid.
#include "engine/chords/chords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

namespace {

constexpr float k_rate = 48000.0f;

// Equal temperament from note 69 at 440 Hz: twelve notes down halves it, so note 57 gives 220 Hz.
double hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Adds equal sines of `notes` from `from` to `to` seconds.
void add_notes(std::vector<float>& out, std::initializer_list<int> notes, double from, double to,
               float amp = 0.1f) {
  // The sine's phase runs from sample 0 of the buffer, not from `a`, so a note repeated in
  // adjoining spans continues without a jump. The end is clamped to the buffer; a start past it
  // adds nothing.
  const auto a = static_cast<std::size_t>(from * k_rate);
  const auto b = std::min(out.size(), static_cast<std::size_t>(to * k_rate));
  for (const int note : notes) {
    const double w = 2.0 * std::numbers::pi * hz(note) / k_rate;
    for (std::size_t i = a; i < b; ++i)
      out[i] += amp * static_cast<float>(std::sin(w * static_cast<double>(i)));
  }
}

std::vector<float> silence(double seconds) {
  return std::vector<float>(static_cast<std::size_t>(seconds * k_rate), 0.0f);
}

std::vector<chords::Chord> detected(const std::vector<float>& x, double tempo, double slot_beats) {
  const auto found = chords::detect(x, k_rate, tempo, slot_beats);
  // A missing result is recorded here and becomes an empty list, so callers check the size before
  // they index.
  EXPECT_TRUE(found.has_value());
  return found.value_or(std::vector<chords::Chord>{});
}

TEST(Chords, ASustainedTriadIsOneSpan) {
  std::vector<float> x = silence(8);
  add_notes(x, {60, 64, 67}, 0, 8);
  // Eight seconds at 120 beats per minute are 16 beats. The length may fall short by one two-beat
  // slot.
  const auto found = detected(x, 120, 2);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].root, 0);
  EXPECT_FALSE(found[0].minor);
  EXPECT_EQ(found[0].start, 0.0);
  EXPECT_GE(found[0].length, 14.0);
}

TEST(Chords, AProgressionOnItsBeats) {
  // C, Am, F, G: two beats each at 120 beats per minute, with their roots in the bass, twice.
  std::vector<float> x = silence(16);
  const std::initializer_list<int> chords[] = {
      {36, 60, 64, 67}, {45, 57, 60, 64}, {41, 60, 65, 69}, {43, 59, 62, 67}};
  // Each pass lasts one second, which is two beats at this tempo, so chord i has to start at beat
  // 2 * i.
  for (int bar = 0; bar < 8; ++bar) add_notes(x, chords[bar % 4], bar, bar + 1);
  const auto found = detected(x, 120, 2);
  const std::pair<int, bool> want[] = {{0, false}, {9, true}, {5, false}, {7, false}};
  ASSERT_EQ(found.size(), 8u);
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].root, want[i % 4].first) << i;
    EXPECT_EQ(found[i].minor, want[i % 4].second) << i;
    if (i > 0) {
      EXPECT_DOUBLE_EQ(found[i].start, 2.0 * static_cast<double>(i)) << i;
    }
  }
}

TEST(Chords, SilenceJoinsANeighbour) {
  std::vector<float> x = silence(16);
  // In beats the chords sound from 4 to 12 and from 20 to 28 of 32. The silence before the first
  // goes to it, hence start 0, and the two lengths together cover about the whole, give or take
  // two slots.
  add_notes(x, {60, 64, 67}, 2, 6);
  add_notes(x, {57, 60, 64}, 10, 14);
  const auto found = detected(x, 120, 2);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].start, 0.0);
  EXPECT_EQ(found[0].root, 0);
  EXPECT_EQ(found[1].root, 9);
  EXPECT_TRUE(found[1].minor);
  EXPECT_NEAR(found[0].length + found[1].length, 32.0, 4.0);
}

TEST(Chords, TheBassDecides) {
  // A C E G of equal strength reads as A minor over an A in the bass and as C major over a C.
  const std::tuple<int, int, bool> cases[] = {{33, 9, true}, {36, 0, false}};
  for (const auto& [bass, root, minor] : cases) {
    std::vector<float> x = silence(4);
    add_notes(x, {57, 60, 64, 67}, 0, 4);
    // The bass is added at twice the amplitude of the upper notes, which are the same in both
    // cases, so the bass alone can change the answer.
    add_notes(x, {bass}, 0, 4, 0.2f);
    const auto found = detected(x, 120, 2);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].root, root) << bass;
    EXPECT_EQ(found[0].minor, minor) << bass;
  }
}

TEST(Chords, NothingToFind) {
  EXPECT_FALSE(chords::detect(silence(4), k_rate, 120, 2).has_value());
  std::vector<float> tone = silence(4);
  add_notes(tone, {60, 64, 67}, 0, 4);
  EXPECT_FALSE(chords::detect(tone, k_rate, 0, 2).has_value());
  // 22528 samples are enough and one fewer is refused. That is about 0.47 s, less than the
  // two-beat slot of one second, so a slot that is not full still yields a chord.
  EXPECT_FALSE(chords::detect(std::span<const float>(tone).first(22527), k_rate, 120, 2).has_value());
  const auto four_frames = chords::detect(std::span<const float>(tone).first(22528), k_rate, 120, 2);
  ASSERT_TRUE(four_frames.has_value());
  EXPECT_FALSE(four_frames->empty());
  // Samples that are not finite read as silence.
  tone[100] = std::nanf("");
  tone[200] = INFINITY;
  const auto mended = chords::detect(tone, k_rate, 120, 2);
  ASSERT_TRUE(mended.has_value());
  EXPECT_EQ((*mended)[0].root, 0);
}

TEST(Chords, ToJson) {
  // Root 2 with minor set is written "Dm" and root 6 "F#". The NaN length has to become a real
  // JSON null: a NaN number would print as null but not compare equal to it.
  const nlohmann::json j = chords::to_json({{4, 2, 2, true}, {6, NAN, 6, false}});
  EXPECT_EQ(j, nlohmann::json::parse(R"([{"beats":2.0,"chord":"Dm","start_beat":4.0},
                                         {"beats":null,"chord":"F#","start_beat":6.0}])"));
}

}  // namespace
