// Chord symbols read, named and turned into pitch classes; played notes named as chords.
#include "engine/theory/chord.h"

#include <gtest/gtest.h>

#include "engine/theory/identify.h"

namespace {

using theory::ChordSym;

// Tones written the way musicians list them: "1 b3 5 bb7 #11".
std::string tone_list(const theory::Tones& tones) {
  std::string out;
  for (const theory::Tone& t : tones) {
    if (!out.empty()) out += ' ';
    // The alteration is a signed count of semitones, written as that many signs: -2 on degree 7
    // gives "bb7".
    if (t.alt > 0) out += std::string(static_cast<std::size_t>(t.alt), '#');
    if (t.alt < 0) out += std::string(static_cast<std::size_t>(-t.alt), 'b');
    out += std::to_string(t.degree);
  }
  return out;
}

// The canonical suffix is built from the parsed tones and not from the text, so different
// spellings of one chord must end in the same name.
TEST(TheoryChord, SuffixTonesAndCanonicalForm) {
  struct Case {
    const char* written;
    const char* tones;
    const char* canonical;
  };
  // Some rules to keep when adding rows: a plain 13 leaves out the 11 but m13 has it, and an added
  // 13 without a seventh becomes degree 6. A canonical name can also say less than the tones:
  // "7omit3" comes back as "7" and "5add9" as "add9", so reading it again may bring back a third.
  const Case cases[] = {
      {"", "1 3 5", ""},
      {"M", "1 3 5", ""},
      {"maj", "1 3 5", ""},
      {"\u0394", "1 3 5", ""},
      {"m", "1 b3 5", "m"},
      {"mi", "1 b3 5", "m"},
      {"min", "1 b3 5", "m"},
      {"-", "1 b3 5", "m"},
      {"7", "1 3 5 b7", "7"},
      {"dom7", "1 3 5 b7", "7"},
      {"maj7", "1 3 5 7", "maj7"},
      {"M7", "1 3 5 7", "maj7"},
      {"\u03947", "1 3 5 7", "maj7"},
      {"m7b5", "1 b3 b5 b7", "m7b5"},
      {"\u00F8", "1 b3 b5 b7", "m7b5"},
      {"\u00F87", "1 b3 b5 b7", "m7b5"},
      {"dim7", "1 b3 b5 bb7", "\u00B07"},
      {"\u00B07", "1 b3 b5 bb7", "\u00B07"},
      {"o7", "1 b3 b5 bb7", "\u00B07"},
      {"dim", "1 b3 b5", "\u00B0"},
      {"\u00B0", "1 b3 b5", "\u00B0"},
      {"aug", "1 3 #5", "+"},
      {"+", "1 3 #5", "+"},
      {"+7", "1 3 #5 b7", "7#5"},
      {"7#5", "1 3 #5 b7", "7#5"},
      {"9", "1 3 5 b7 9", "9"},
      {"11", "1 3 5 b7 9 11", "9add11"},
      {"m11", "1 b3 5 b7 9 11", "m11"},
      {"13", "1 3 5 b7 9 13", "13"},
      {"13#11", "1 3 5 b7 9 #11 13", "13#11"},
      {"6/9", "1 3 5 6 9", "6/9"},
      {"69", "1 3 5 6 9", "6/9"},
      {"add9", "1 3 5 9", "add9"},
      {"add2", "1 3 5 9", "add9"},
      {"add13", "1 3 5 6", "6"},
      {"7add13", "1 3 5 b7 13", "13"},
      {"sus", "1 4 5", "sus4"},
      {"sus4", "1 4 5", "sus4"},
      {"4", "1 4 5", "sus4"},
      {"7sus4", "1 4 5 b7", "7sus4"},
      {"5", "1 5", "5"},
      {"7alt", "1 3 b7 b9 #9 b13", "7alt"},
      {"7altb5", "1 3 b5 b7 b9 #9 b13", "7alt"},
      {"mMaj7", "1 b3 5 7", "mMaj7"},
      {"m(maj7)", "1 b3 5 7", "mMaj7"},
      {"mM7", "1 b3 5 7", "mMaj7"},
      {"m\u03947", "1 b3 5 7", "mMaj7"},
      {"mmaj", "1 b3 5 7", "mMaj7"},
      {"7b9", "1 3 5 b7 b9", "7b9"},
      {"mno5", "1 b3", "mno5"},
      {"m(no5)", "1 b3", "mno5"},
      {"7omit3", "1 5 b7", "7"},
      {"7no3", "1 5 b7", "7"},
      {"13sus4", "1 4 5 b7 9 13", "13sus4"},
      {"m13", "1 b3 5 b7 9 11 13", "m13"},
      {"11sus2", "1 2 5 b7 9 11", "11sus2"},
      {"5add9", "1 5 9", "add9"},
  };
  for (const Case& c : cases) {
    const auto tones = theory::parse_suffix(c.written);
    // Stops the test on a failed parse, since the next checks read the tones through *tones.
    ASSERT_TRUE(tones.ok()) << c.written << ": " << tones.error();
    EXPECT_EQ(tone_list(*tones), c.tones) << c.written;
    EXPECT_EQ(theory::canonical_suffix(*tones), c.canonical) << c.written;
  }
}

// Both altered fifths (as played notes can give them): the flat one is named first.
TEST(TheoryChord, CanonicalNamesTheFlatFifthBeforeTheSharp) {
  // Tones are given directly as pairs of degree and alteration, so {5, -1} is b5. No plain fifth
  // is present, and the name has to carry both altered ones.
  const theory::Tones seventh{{1, 0}, {3, 0}, {5, -1}, {5, 1}, {7, -1}};
  EXPECT_EQ(theory::canonical_suffix(seventh), "7b5#5");
  const theory::Tones ninth{{1, 0}, {3, 0}, {5, -1}, {5, 1}, {7, -1}, {9, -1}};
  EXPECT_EQ(theory::canonical_suffix(ninth), "7b5#5b9");
}

TEST(TheoryChord, ParseNamesAndBass) {
  struct Case {
    const char* text;
    const char* name;
    const char* notes;  // note names, bass first when it is not a chord tone
  };
  // In "C6/9/E" the first slash belongs to the suffix and the second starts the bass; the name
  // drops the first to give "C69/E". Blanks go and a Unicode sharp turns into '#', but the suffix
  // otherwise stays as written and is not made canonical. In "Am7/G" the bass is already a chord
  // tone and keeps its place, while in "Am/G" it is foreign and comes first.
  const Case cases[] = {{"C6/9", "C69", "C E G A D"},      {"C6/9/E", "C69/E", "C E G A D"},
                        {"C7", "C7", "C E G Bb"},          {"Eb7", "Eb7", "Eb G Bb Db"},
                        {"F#dim7", "F#dim7", "F# A C Eb"}, {"A7b9", "A7b9", "A C# E G Bb"},
                        {" Am7/G ", "Am7/G", "A C E G"},   {"Am/G", "Am/G", "G A C E"},
                        {"C/E", "C/E", "C E G"},           {"Bb13#11", "Bb13#11", "Bb D F Ab C E G"},
                        {"C\u266F m", "C#m", "C# E G#"},   {"Cm(maj7)", "Cm(maj7)", "C Eb G B"}};
  for (const Case& c : cases) {
    const auto chord = ChordSym::parse(c.text);
    ASSERT_TRUE(chord.ok()) << c.text << ": " << chord.error();
    EXPECT_EQ(chord->name(), c.name) << c.text;
    std::string notes;
    for (const std::string& n : chord->note_names()) notes += (notes.empty() ? "" : " ") + n;
    EXPECT_EQ(notes, c.notes) << c.text;
  }
  const auto slash = ChordSym::parse("C/E");
  // Unlike note_names, pcs moves the bass to the front even when it is a chord tone, and does not
  // repeat it: E, C, G.
  EXPECT_EQ(slash->pcs(), (std::vector<std::uint8_t>{4, 0, 7}));
  const theory::RtChord rt = slash->rt();
  EXPECT_EQ(rt.slash, 1);
  EXPECT_EQ(rt.bass, 4);
  EXPECT_EQ(rt.n, 3);
  // A bass equal to the root is no slash chord.
  EXPECT_EQ(ChordSym::parse("C/C")->rt().slash, 0);
  const theory::RtChord nine = ChordSym::parse("Db7#9")->rt();
  EXPECT_EQ(nine.root, 1);
  // Intervals are counted from the root and not folded into one octave: #9 is 14 + 1 = 15. Only
  // the first n entries belong to the chord.
  EXPECT_EQ((std::vector<int>(nine.semis.begin(), nine.semis.begin() + nine.n)),
            (std::vector<int>{0, 4, 7, 10, 15}));
}

TEST(TheoryChord, RefusesWithTheReason) {
  // The message quotes what is left where reading stopped: "CMaj7" gets through "CM" and fails on
  // "aj7". A bass that starts with a note name but has more after it, as in "C/Eb7", has a message
  // of its own.
  const std::pair<const char*, const char*> cases[] = {{"  ", "empty chord symbol"},
                                                       {"H7", "'H7' does not start with a note name (A-G)"},
                                                       {"C/", "can't read '/' in 'C/'"},
                                                       {"C/x", "can't read '/x' in 'C/x'"},
                                                       {"C/H", "can't read '/H' in 'C/H'"},
                                                       {"C/Eb7", "can't read the bass note 'Eb7'"},
                                                       {"CMaj7", "can't read 'aj7' in 'CMaj7'"},
                                                       {"C8", "can't read '8' in 'C8'"},
                                                       {"C5add7", "can't read 'add7' in 'C5add7'"},
                                                       {"Cm7zz", "can't read 'zz' in 'Cm7zz'"}};
  for (const auto& [text, want] : cases) {
    const auto chord = ChordSym::parse(text);
    // An error text is there to compare only when the parse failed, so a success must end the test
    // here.
    ASSERT_FALSE(chord.ok()) << text;
    EXPECT_EQ(chord.error(), want);
  }
}

TEST(TheoryIdentify, NamesPlayedNotes) {
  // The lowest note settles ties: C, D and G are Csus2 over C but Gsus4 over G, and the four
  // equally spaced notes of a diminished seventh take their root from it. Two notes an octave
  // apart are a single pitch class and get no name, while a bare fifth does.
  const std::pair<std::vector<std::uint8_t>, std::optional<std::string>> cases[] = {
      {{60, 64, 67}, "C"},
      {{64, 67, 72}, "C/E"},
      {{60, 62, 67}, "Csus2"},
      {{55, 60, 62}, "Gsus4"},
      {{60, 67}, "C5"},
      {{60, 72}, std::nullopt},
      {{}, std::nullopt},
      {{36, 64, 67, 71}, "Cmaj7"},
      {{60, 63, 66, 69}, "C\u00B07"},
      {{57, 60, 64, 67}, "Am7"},
      {{62, 65, 69, 72}, "Dm7"}};
  for (const auto& [notes, want] : cases) EXPECT_EQ(theory::identify(notes), want);
  // These pin the scores themselves, so a change of weights shows up even while the names above
  // still come out right: the tones of a major seventh get 8, those of a diminished seventh 6.
  EXPECT_EQ(theory::best_name({0, 4, 7, 11}, 0, 0)->score, 8);
  EXPECT_EQ(theory::best_name({0, 3, 6, 9}, 0, 0)->score, 6);
  EXPECT_EQ(theory::best_name({4, 7, 11}, 0, 4)->score, 10);
}

}  // namespace
