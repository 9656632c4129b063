// Spelled pitches, keys and scales.
#include "engine/theory/pitch.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/theory/key_name.h"
#include "tests/support/alloc_counter.h"

namespace {

using theory::Key;
using theory::Pitch;

TEST(TheoryPitch, ParsePrefix) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
    std::size_t bytes;
  };
  const Case cases[] = {{"F##", "F##", 3},     {"F#b", "F", 3},      {"F\u266F", "F#", 4},
                        {"Ebb", "Ebb", 3},     {"C###", "C##", 3},   {"CB", "C", 1},
                        {"bb", "Bb", 2},       {"g", "G", 1},        {"H", std::nullopt, 0},
                        {"", std::nullopt, 0}, {"E\u266Dm", "Eb", 4}};
  for (const Case& c : cases) {
    const auto read = Pitch::parse_prefix(c.text);
    ASSERT_EQ(read.has_value(), c.name.has_value()) << c.text;
    // Both sides are empty here, so there is nothing to dereference.
    if (!read) continue;
    EXPECT_EQ(read->pitch.name(), *c.name) << c.text;
    EXPECT_EQ(read->bytes, c.bytes) << c.text;
  }
}

// Steps choose the letter and semitones the sounding distance; the accidental makes up the
// difference between them.
TEST(TheoryPitch, UpSpellsOnTheNewLetter) {
  struct Case {
    Pitch from;
    int steps, semis;
    const char* want;
  };
  // A pitch is a letter index from C = 0 to B = 6 plus an alteration. From E, two letters up is G,
  // which lies 3 semitones away; 4 are asked for, so the answer is G#. Letters wrap past B, and
  // both counts may be negative.
  const Case cases[] = {{{0, 0}, 2, 4, "E"}, {{0, 0}, 2, 3, "Eb"},  {{2, 0}, 2, 4, "G#"},
                        {{6, 0}, 3, 5, "E"}, {{6, 0}, 1, 1, "C"},   {{6, 0}, 1, 2, "C#"},
                        {{3, 0}, 3, 6, "B"}, {{1, -1}, -1, -1, "C"}};
  for (const Case& c : cases) EXPECT_EQ(c.from.up(c.steps, c.semis).name(), c.want) << c.want;
}

TEST(TheoryPitch, SpelledMidi) {
  // The octave belongs to the written letter, not to the sounding key. Note 60 as B# is a B at 59
  // raised by one, and 59 / 12 - 1 gives octave 3; note 59 as Cb is a lowered C at 60, so octave
  // 4.
  const std::tuple<int, Pitch, const char*> cases[] = {
      {60, {0, 0}, "C4"}, {60, {6, 1}, "B#3"}, {59, {0, -1}, "Cb4"}, {70, {6, -1}, "Bb4"},
      {0, {0, 0}, "C-1"}, {127, {4, 0}, "G9"}, {12, {0, 0}, "C0"}};
  for (const auto& [note, as, want] : cases) EXPECT_EQ(theory::spelled_midi(note, as), want);
}

// The stored name with its octave rounded down, also below C-1 and at the ends of int.
TEST(TheoryPitch, NoteNameSpellsSharpsWithTheOctave) {
  // The octave is note / 12 rounded down, less 1: -1 gives -1 - 1 = -2, where C++ division, which
  // truncates toward zero, would give -1. For INT_MIN the quotient rounds down to -178956971 with
  // remainder 4, hence E-178956972.
  const std::pair<int, const char*> cases[] = {{60, "C4"},
                                               {61, "C#4"},
                                               {0, "C-1"},
                                               {1, "C#-1"},
                                               {-1, "B-2"},
                                               {-12, "C-2"},
                                               {127, "G9"},
                                               {INT_MIN, "E-178956972"},
                                               {INT_MAX, "G178956969"}};
  for (const auto& [note, want] : cases) EXPECT_EQ(theory::note_name(note), want) << note;
}

TEST(TheoryKey, ParseAndName) {
  // Scale words are read without regard to case, so "CM" is C minor, unlike the chord suffix "M",
  // which is a major triad. A note alone means major, "pentatonic" alone the major pentatonic, and
  // "harmonic" alone the harmonic minor.
  const std::pair<const char*, const char*> cases[] = {{"Eb", "Eb major"},
                                                       {"bb", "Bb major"},
                                                       {"Bb", "Bb major"},
                                                       {"Cb", "Cb major"},
                                                       {"C blues", "C blues"},
                                                       {"Cm", "C minor"},
                                                       {"C-", "C minor"},
                                                       {"Cmin", "C minor"},
                                                       {"C minor", "C minor"},
                                                       {"c MINOR", "C minor"},
                                                       {"C aeolian", "C minor"},
                                                       {"C natural_minor", "C minor"},
                                                       {"CM", "C minor"},
                                                       {"C maj", "C major"},
                                                       {"C ionian", "C major"},
                                                       {" C ", "C major"},
                                                       {"A pentatonic", "A major pentatonic"},
                                                       {"D harmonic", "D harmonic minor"},
                                                       {"F# dorian", "F# dorian"},
                                                       {"Bb minor pent", "Bb minor pentatonic"},
                                                       {"E locrian", "E locrian"}};
  for (const auto& [text, want] : cases) {
    const auto key = Key::parse(text);
    ASSERT_TRUE(key.ok()) << text << ": " << key.error();
    EXPECT_EQ(key->name(), want) << text;
  }
}

TEST(TheoryKey, RefusesWithTheReason) {
  // The quoted text is already trimmed, as " H minor" shows. Once a note has been read the
  // complaint is about the scale word, which must match in full: "lydianish" is not taken for
  // lydian.
  const std::pair<const char*, const char*> cases[] = {
      {" H minor", "'H minor' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")"},
      {"", "'' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")"},
      {"C lydianish",
       "unknown scale 'lydianish'. Scales: major, minor, harmonic minor, melodic minor, dorian, phrygian, "
       "lydian, "
       "mixolydian, major pentatonic, minor pentatonic, blues, locrian"}};
  for (const auto& [text, want] : cases) {
    const auto key = Key::parse(text);
    ASSERT_FALSE(key.ok()) << text;
    EXPECT_EQ(key.error(), want);
  }
}

// Scale names in any letter case with "_" for a blank, read without a heap copy of the text.
TEST(TheoryKey, ScaleIndexReadsNamesWithoutCopying) {
  // The indices follow the order of the scale list in the error message above, counted from 0:
  // harmonic minor is 2, minor pentatonic 9. Empty text means major. Outer blanks are ignored, but
  // two blanks between words match nothing.
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {{" Minor_Pentatonic ", 9},
                                                                      {"HARMONIC MINOR", 2},
                                                                      {"", 0},
                                                                      {"minor  pent", std::nullopt},
                                                                      {"m\u00E1jor", std::nullopt}};
  for (const auto& [text, want] : cases) {
    test::AllocScope scope;
    const std::optional<std::size_t> got = theory::scale_index(text);
    // The count is taken straight after the call, before the comparison below could allocate for
    // its own output.
    EXPECT_EQ(scope.count(), 0u) << text;
    EXPECT_EQ(got, want) << text;
  }
}

TEST(TheoryKey, ScaleMasks) {
  // Bit n stands for pitch class n counted from C, not from the key's root, so C major and A
  // minor, which share their notes, have equal masks.
  EXPECT_EQ(Key::parse("C major")->mask(), 0b101010110101);
  EXPECT_EQ(Key::parse("A minor")->mask(), 0b101010110101);
  // E G A Bb B D, listed upward from the root; the D wraps round to bit 2.
  EXPECT_EQ(Key::parse("E blues")->mask(), (1 << 4) | (1 << 7) | (1 << 9) | (1 << 10) | (1 << 11) | (1 << 2));
}

}  // namespace
