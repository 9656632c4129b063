// Roman numerals, harmonic function and complexity levels in major and minor keys.
#include "engine/theory/roman.h"

#include <gtest/gtest.h>

#include "engine/theory/function.h"

namespace {

using theory::ChordSym;
using theory::Key;

// Checks numerals, chord functions and complexity levels against tables of literal cases. Numerals
// are tested in both directions, text to chord and chord to text, while classification and
// complexity take a chord together with its key. key_of and chord_of turn a row's text into values
// and dereference the parse result unchecked, so any text that reaches them must parse. The tests
// share no state and can run in any order.
Key key_of(const char* text) { return *Key::parse(text); }
ChordSym chord_of(const char* text) { return *ChordSym::parse(text); }

// Keeps the order pcs() yields instead of sorting, so a caller can check which tone comes first.
std::string pcs_of(const ChordSym& chord) {
  std::string out;
  for (const std::uint8_t pc : chord.pcs()) out += (out.empty() ? "" : " ") + std::to_string(pc);
  return out;
}

TEST(TheoryRoman, ParseInAKey) {
  struct Case {
    const char* key;
    const char* numeral;
    const char* chord;  // the same chord written as a symbol
  };
  // Degrees count from the major scale on the tonic even in a minor key: in A minor III is C# and
  // bIII is C. What follows a slash is a bass note, so V7/V is G7 over G, not a secondary
  // dominant. A digit there counts from the key's tonic, not the chord's root: IV/3 in C is F over
  // E, where the chord's own third would be A.
  const Case cases[] = {{"C", "bVII7", "Bb7"},          {"C", "ii7", "Dm7"},       {"C", "viiø7", "Bm7b5"},
                        {"C", "vii°7", "Bdim7"},        {"C", "V7/V", "G7/G"},     {"C", "I6/9", "C69"},
                        {"C", "IVmaj7", "Fmaj7"},       {"C", "ivmaj7", "FmMaj7"}, {"C", "#iv°7", "F#dim7"},
                        {"C", "isus4", "Csus4"},        {"C", "iii", "Em"},        {"C", "I/III", "C/E"},
                        {"C", "IV/3", "F/E"},           {"C", "I/b7", "C/Bb"},     {"C", "V/B", "G/B"},
                        {"A minor", "i", "Am"},         {"A minor", "iv", "Dm"},   {"A minor", "v", "Em"},
                        {"A minor", "III", "C#"},       {"A minor", "bIII", "C"},  {"Eb", "#i°7", "Edim7"},
                        {"A dorian", "bVII6/9", "G69"}, {"C", "Vi", "Gi"}};
  for (const Case& c : cases) {
    const auto got = theory::parse_roman(c.numeral, key_of(c.key));
    // V is read first and the lower-case i is left over as an unreadable suffix. The continue also
    // keeps this row's "Gi" away from chord_of.
    if (std::string(c.numeral) == "Vi") {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), "can't read 'i' in 'Vi'");
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.numeral << ": " << got.error();
    const ChordSym want = chord_of(c.chord);
    EXPECT_EQ(got->root, want.root) << c.numeral;
    EXPECT_EQ(got->tones, want.tones) << c.numeral;
    EXPECT_EQ(got->bass, want.bass) << c.numeral;
  }
}

TEST(TheoryRoman, ParseRefusesWithTheReason) {
  // The bass messages quote the slash with whatever follows it, so "I/" reports '/'.
  const std::pair<const char*, const char*> cases[] = {{"H", "'H' is not a Roman numeral chord"},
                                                       {"", "'' is not a Roman numeral chord"},
                                                       {"IX", "can't read 'X' in 'IX'"},
                                                       {"I/H", "can't read the bass '/H' in 'I/H'"},
                                                       {"I/", "can't read the bass '/' in 'I/'"}};
  for (const auto& [text, want] : cases) {
    const auto got = theory::parse_roman(text, key_of("C"));
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_EQ(got.error(), want);
  }
}

TEST(TheoryRoman, NumeralOfAChord) {
  // Spelling decides the degree: Bb and A# are the same pitch, yet give bVII and #VI. The
  // numeral's case carries the minor third, so Fmin7 becomes iv7 with no "min" left.
  const std::pair<const char*, const char*> in_c[] = {
      {"C", "I"},     {"Dm7", "ii7"},      {"G7", "V7"},       {"Bm7b5", "viiø7"},
      {"Bb", "bVII"}, {"F#m7b5", "#ivø7"}, {"Am/G", "vi/V"},   {"C/E", "I/III"},
      {"A#", "#VI"},  {"Fmin7", "iv7"},    {"Cmmaj7", "imaj7"}};
  for (const auto& [chord, want] : in_c) EXPECT_EQ(theory::roman_of(chord_of(chord), key_of("C")), want);
  EXPECT_EQ(theory::roman_of(chord_of("C"), key_of("A minor")), "bIII");
  EXPECT_EQ(theory::roman_of(chord_of("E7"), key_of("A minor")), "V7");
}

TEST(TheoryFunction, ClassifyAndDescribe) {
  struct Case {
    const char* key;
    const char* chord;
    const char* description;
  };
  // A seventh can change the answer: all of D7's notes lie in C Lydian, as D's do, but D7 is V7/V
  // and D is borrowed. In A minor E7 counts as borrowed from Harmonic minor, not as a dominant of
  // i.
  const Case cases[] = {
      {"C", "G7", "in key"},
      {"C", "A7", "secondary dominant V7/ii"},
      {"C", "E7", "secondary dominant V7/vi"},
      {"C", "D7", "secondary dominant V7/V"},
      {"C", "B7", "secondary dominant V7/iii"},
      {"C", "C7", "secondary dominant V7/IV"},
      {"C", "Db7", "secondary dominant subV7/I"},
      {"C", "E", "secondary dominant V/vi"},
      {"C", "C#dim7", "passing diminished vii°7/ii"},
      {"C", "Ab", "borrowed from Minor"},
      {"C", "D", "borrowed from Lydian"},
      {"C", "F#", "chromatic colour"},
      {"A minor", "E7", "borrowed from Harmonic minor"},
      {"A minor", "E", "borrowed from Harmonic minor"},
      {"A minor", "B7", "secondary dominant V7/v"},
      {"A blues", "D7", "secondary dominant V7/bVII"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(theory::classify(chord_of(c.chord), key_of(c.key)).describe(), c.description)
        << c.key << " " << c.chord;
  }
  EXPECT_EQ(theory::classify(chord_of("Ab"), key_of("C")).kind_name(), "borrowed");
}

TEST(TheoryFunction, ComplexityLevels) {
  struct Case {
    const char* key;
    const char* chord;
    // An int prints as a number in the failure message, where a std::uint8_t would print as a
    // character; hence the cast at the call.
    int level;
    const char* want;  // display name of the result
  };
  // Added tones come from the key. At level 4 Em skips the ninth, which in C would be F, a
  // semitone above the root, and becomes Em11; E7 in A minor takes F and C as b9 and b13.
  const Case cases[] = {{"C", "Cmaj9", 0, "C"},       {"C", "C5", 0, "C5"},
                        {"C", "C13", 1, "C7"},        {"C", "C6/9", 1, "C6"},
                        {"C", "C7", 1, "C7"},         {"C", "Cmaj9", 2, "Cmaj9"},
                        {"C", "C", 3, "Cmaj7"},       {"C", "G", 3, "G7"},
                        {"C", "Dm", 3, "Dm7"},        {"C", "Bdim", 3, "Bm7b5"},
                        {"C", "C", 4, "Cmaj9"},       {"C", "G", 4, "G9"},
                        {"C", "Dm", 4, "Dm9"},        {"C", "Em", 4, "Em11"},
                        {"A minor", "E7", 3, "E7b9"}, {"A minor", "E7", 4, "E7b9b13"},
                        {"C", "Cdim7", 4, "Cdim7"},   {"C", "C+", 4, "C+"},
                        {"C", "C5", 3, "C"},          {"C", "C6", 3, "C6/9"},
                        {"C", "Cmaj7", 9, "Cmaj13"}};
  for (const Case& c : cases) {
    const ChordSym got =
        theory::complexity(chord_of(c.chord), key_of(c.key), static_cast<std::uint8_t>(c.level));
    EXPECT_EQ(got.name(), c.want) << c.chord << " at " << c.level;
  }
}

TEST(TheoryRoman, VoicedNamesFollowTheChordAndKey) {
  // The chord's spelling gives Bb for 58 and 70. The octave is the note divided by 12, less one:
  // 58 / 12 is 4, so Bb3.
  const auto names = theory::voiced_names({48, 52, 58, 64, 70}, chord_of("C7"), key_of("C"));
  EXPECT_EQ(names, (std::vector<std::string>{"C3", "E3", "Bb3", "E4", "Bb4"}));
  // Notes outside the chord take the key's spelling: flats in D minor, sharps in E minor.
  EXPECT_EQ(theory::voiced_names({61}, chord_of("C"), key_of("D minor")), (std::vector<std::string>{"Db4"}));
  EXPECT_EQ(theory::voiced_names({61}, chord_of("C"), key_of("E minor")), (std::vector<std::string>{"C#4"}));
  EXPECT_EQ(theory::voiced_names({61}, chord_of("C"), key_of("F")), (std::vector<std::string>{"Db4"}));
  // The slash bass leads and is not repeated: E (4), then C, G, A and D.
  EXPECT_EQ(pcs_of(chord_of("C6/9/E")), "4 0 7 9 2");
}

}  // namespace
