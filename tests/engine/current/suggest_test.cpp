// Next-chord suggestions with scores and reasons, and chord arguments.
#include "engine/current/suggest.h"

#include <gtest/gtest.h>

#include "engine/current/library.h"

namespace {

namespace lib = current::library;
using current::suggest::Suggestion;

// A set of a genre no progression has, so only the fixed rules score.
lib::SetDef plain_set() {
  // Seven main and five colour chords give candidate indexes 0 to 6 and 7 to 11, which the
  // expected indexes below rely on.
  auto sets = lib::parse_sets(
      "@Test | no such genre | x | C major | piano | t\n"
      "main: Imaj7 ii7 iii7 IVmaj7 V7 vi7 viiø7\n"
      "colour: bVII V/V iv #iv°7 bVI");
  // Returned by value, so the caller's set outlives the parsed list it is taken from.
  return sets->front();
}

theory::ChordSym chord_of(const char* text) { return *theory::ChordSym::parse(text); }
theory::Key key_of(const char* text) { return *theory::Key::parse(text); }

// Looks a suggestion up by its printed chord name and gives the first match, or null when there is
// none. The pointer leads into the caller's vector and must not be used after that vector is gone
// or changed.
const Suggestion* find(const std::vector<Suggestion>& list, const char* name) {
  for (const Suggestion& s : list) {
    if (s.chord.name() == name) return &s;
  }
  return nullptr;
}

TEST(Suggest, AfterTheDominant) {
  // The limit of 30 is more than the set can offer, so the length of the list shows which
  // candidates were dropped rather than where it was cut.
  const auto list = current::suggest::suggest(plain_set(), key_of("C"), chord_of("G7"), 30);
  ASSERT_EQ(list.size(), 11u);  // all twelve but the previous chord itself
  EXPECT_EQ(list[0].chord.name(), "Cmaj7");
  EXPECT_EQ(list[0].reason, "the dominant resolves");
  // Scores are relative to the best one, so the top suggestion is exactly 1.0 whatever its raw
  // total.
  EXPECT_EQ(list[0].score, 1.0);
  EXPECT_EQ(list[0].index, 0u);
  EXPECT_EQ(find(list, "G7"), nullptr);
  struct Want {
    const char* name;
    const char* reason;
    double score;  // of 2.15, the resolution's
    unsigned index;
  };
  // The reasons follow the root's movement from G: A is the sixth degree of C, E lies three
  // semitones below, B four above, D seven above, F# one below and Ab one above. Indexes past 6
  // are colours, so 10 is the fourth colour, 7 + 3.
  const Want wants[] = {
      {"Am7", "deceptive: V to vi", 0.6, 5},     {"Em7", "root down a third", 0.6, 2},
      {"B\u00F87", "root up a third", 0.28, 6},  {"Dm7", "root up a fifth (plagal)", 0.23, 1},
      {"G/G", "same root, new colour", 0.13, 8}, {"F#\u00B07", "root down a half step", 0.13, 10},
      {"Ab", "root up a half step", 0.06, 11}};
  for (const Want& w : wants) {
    const Suggestion* s = find(list, w.name);
    ASSERT_NE(s, nullptr) << w.name;
    EXPECT_EQ(s->reason, w.reason) << w.name;
    EXPECT_DOUBLE_EQ(s->score, w.score) << w.name;
    EXPECT_EQ(s->index, w.index) << w.name;
  }
  // Neighbours may tie, so the order is checked as non-increasing.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i].score, list[i - 1].score);
  // A limit of 0 still yields one suggestion.
  EXPECT_EQ(current::suggest::suggest(plain_set(), key_of("C"), chord_of("G7"), 0).size(), 1u);
}

TEST(Suggest, ResolutionsAndKeys) {
  const auto after_dim = current::suggest::suggest(plain_set(), key_of("C"), chord_of("Bdim"), 12);
  EXPECT_EQ(find(after_dim, "Cmaj7")->reason, "the diminished chord resolves up a half step");
  // In a minor key the chord a sixth above the tonic is no deceptive resolution.
  const auto minor = current::suggest::suggest(plain_set(), key_of("A minor"), chord_of("E7"), 12);
  // E to F# is two semitones up, the same movement as G7 to Am7, which in C major is called
  // deceptive. The key's mode, not the interval alone, picks the reason.
  EXPECT_EQ(find(minor, "F#m7")->reason, "root up a step");
  // Another colour on the same root is suggested; the chord itself is not.
  const auto same = current::suggest::suggest(plain_set(), key_of("C"), chord_of("C"), 12);
  EXPECT_EQ(find(same, "Cmaj7")->reason, "same root, new colour");
}

TEST(Suggest, EqualScoresKeepTheCandidateOrder) {
  auto sets = lib::parse_sets(
      "@Same | no such genre | x | C | piano | t\nmain: I ii iii IV V vi vii\ncolour: bVII bVII bVII bVII "
      "bVII");
  const auto list = current::suggest::suggest(sets->front(), key_of("C"), chord_of("G7"), 12);
  std::vector<unsigned> colour;
  // Five identical colour chords score the same, and the limit of 12 leaves room for all 7 + 5
  // candidates. Collecting their indexes in list order therefore shows whether sorting kept ties
  // in place.
  for (const Suggestion& s : list) {
    if (s.index >= 7) colour.push_back(s.index);
  }
  EXPECT_EQ(colour, (std::vector<unsigned>{7, 8, 9, 10, 11}));
}

TEST(Suggest, GenreStaples) {
  const auto list =
      current::suggest::suggest(*lib::find_set("Classic House"), key_of("C"), chord_of("G7"), 3);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].chord.name(), "Cmaj7");
  // The same move from G7 to Cmaj7 was explained above as the dominant resolving. With a set whose
  // genre has progressions, the staple reason takes its place.
  EXPECT_EQ(list[0].reason, "a genre staple");
}

TEST(Suggest, FunctionGroups) {
  // The root alone does not decide the group. On E in C, the minor triad is in group 0 but E7 is
  // in group 2. A chord a whole step below the tonic is in group 1 for Bb in C major and in group
  // 2 for G in A minor. F# in C belongs to none of these and gets 3.
  const std::tuple<const char*, const char*, int> cases[] = {
      {"C", "C", 0},     {"C", "Am", 0}, {"C", "Em", 0},      {"C", "E7", 2}, {"C", "G", 2}, {"C", "Bdim", 2},
      {"C", "Bm7b5", 2}, {"C", "Bb", 1}, {"A minor", "G", 2}, {"C", "Dm", 1}, {"C", "F", 1}, {"C", "F#", 3}};
  for (const auto& [key, chord, want] : cases) {
    EXPECT_EQ(current::suggest::function_group(chord_of(chord), key_of(key)), want) << key << " " << chord;
  }
}

TEST(Suggest, ChordArguments) {
  EXPECT_EQ(current::suggest::chord_arg("IV", key_of("A dorian"))->name(), "D");
  // An absolute chord name is taken as written, so the key of F# has no effect on it.
  EXPECT_EQ(current::suggest::chord_arg("Am7", key_of("F#"))->name(), "Am7");
  const auto vi = current::suggest::chord_arg("vi7", key_of("C"));
  EXPECT_EQ(vi->root.name(), "A");
  // Root and pitch classes are compared rather than the name, so the test does not depend on how a
  // chord built from a numeral is printed.
  EXPECT_EQ(vi->pcs(), chord_of("Am7").pcs());
  const auto bad = current::suggest::chord_arg("H7", key_of("C"));
  ASSERT_FALSE(bad.ok());
  // Text that is neither a numeral nor a chord gets the note-name error, with the user's text
  // quoted in it.
  EXPECT_EQ(bad.error(), "'H7' does not start with a note name (A-G)");
}

}  // namespace
