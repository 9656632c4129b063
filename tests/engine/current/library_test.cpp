// The carried chord sets and progressions: parsed, searched, and every chord playable as written.
#include "engine/current/library.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/current/setup.h"
#include "engine/current/write.h"
#include "engine/theory/roman.h"

namespace {

namespace lib = current::library;

// Both the set test and the progression test voice through this one conversion, so a producer's
// settings are judged alike in each.
voicing::VoiceCfg cfg_of(const lib::Producer& p) { return current::producer_cfg(p); }

// Every voiced note belongs to the chord, the voicing sounds enough of it, and (for chords as
// the texts write them) the chord's symbol names the same pitch classes. Enriched chords take
// the canonical suffix, which may name an implied ninth (Em7 with an eleventh is "Em11").
void expect_plays_as_written(const theory::ChordSym& chord, const voicing::Notes& notes,
                             const std::string& where, bool written = true) {
  const std::vector<std::uint8_t> pcs = chord.pcs();
  std::set<int> sounding;
  for (std::uint8_t i = 0; i < notes.count; ++i) {
    // Notes are folded to pitch classes, so doubled octaves count once: 48, 60 and 64 sound two
    // classes, 0 and 4.
    sounding.insert(notes.note[i] % 12);
    EXPECT_NE(std::find(pcs.begin(), pcs.end(), notes.note[i] % 12), pcs.end())
        << where << " plays " << int(notes.note[i]);
  }
  // The floor is two distinct classes, or one for a one-note chord, so a voicing may leave out
  // chord tones: a four-class seventh chord passes with two of them sounding.
  EXPECT_GE(sounding.size(), std::min<std::size_t>(pcs.size(), 2)) << where;
  if (!written) return;
  const auto again = theory::ChordSym::parse(chord.name());
  // In a helper, ASSERT returns from the helper alone. The calling test goes on to its next chord,
  // so one run can report several symbols that do not parse.
  ASSERT_TRUE(again.ok()) << where << ": " << again.error();
  const std::vector<std::uint8_t> named = again->pcs();
  // Compared as sets, because parsing the symbol may give the same classes in another order.
  EXPECT_EQ(std::set<std::uint8_t>(named.begin(), named.end()),
            std::set<std::uint8_t>(pcs.begin(), pcs.end()))
      << where;
}

TEST(Library, CarriesThirtyOneSets) {
  const auto& sets = lib::sets();
  ASSERT_EQ(sets.size(), 31u);
  EXPECT_EQ(sets.front().name, "Deep House");
  EXPECT_EQ(sets.front().key.name(), "A dorian");
  EXPECT_EQ(sets.front().voicing->name, "stab");
  EXPECT_EQ(sets.back().name, "City Pop");
  for (const lib::SetDef& set : sets) {
    const lib::SetChords chords = set.chords();
    ASSERT_EQ(chords.main.size(), 7u) << set.name;
    ASSERT_EQ(chords.colour.size(), 5u) << set.name;
    ASSERT_EQ(chords.rich.size(), 7u) << set.name;
    // Starts afresh for each set. Within a set the body of one voicing is handed to the next call,
    // so the order in which `all` is filled decides which voicings are checked.
    voicing::Notes prev;
    std::vector<theory::ChordSym> all = chords.main;
    all.insert(all.end(), chords.rich.begin(), chords.rich.end());
    all.insert(all.end(), chords.colour.begin(), chords.colour.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
      const voicing::Voiced v = voicing::voice(all[i].rt(), cfg_of(*set.voicing), prev);
      prev = v.body;
      // `all` holds main at 0 to 6, rich at 7 to 13 and colour at 14 to 18. A rich chord counts as
      // enriched just when the set's text has no rich line, so Rock's own rich chords still get
      // the symbol check. Reordering the inserts above would break these bounds.
      const bool enriched = i >= 7 && i < 14 && set.rich.empty();
      expect_plays_as_written(all[i], v.all(), set.name + " " + all[i].name(), !enriched);
    }
  }
  // Only Rock writes its own rich chords; the others gain a tension each.
  EXPECT_EQ(lib::find_set("Rock")->chords().rich[0].name(), "Eadd9");
  EXPECT_EQ(lib::find_set("Deep House")->chords().rich[1].name(), "Bm11");
  // A key passed to chords() takes the place of the set's own A dorian, so the first main chord is
  // built on C.
  EXPECT_EQ(lib::find_set("Deep House")->chords(*theory::Key::parse("C minor")).main[0].name(), "Cm9");
}

TEST(Library, CarriesAHundredAndFortySixProgressionsThatPlay) {
  const auto& progs = lib::progressions();
  ASSERT_EQ(progs.size(), 146u);
  EXPECT_EQ(progs.front().name, "Deep Stab Loop");
  std::set<std::string> names;
  for (const lib::ProgDef& prog : progs) {
    // Uniqueness is tested on slugs, not names: two names that differ just in letter case share a
    // slug and fail here.
    EXPECT_TRUE(names.insert(lib::slug(prog.name)).second) << "two progressions named " << prog.name;
    // Fatal, since the rhythm is dereferenced for rendering below.
    ASSERT_NE(prog.rhythm, nullptr);
    for (const auto& [numeral, length] : prog.chords) {
      // Checked numeral by numeral before the whole list is collected, so a failure names the one
      // that does not parse.
      EXPECT_TRUE(theory::parse_roman(numeral, prog.key).ok()) << prog.name << " " << numeral;
      EXPECT_GT(length, 0) << prog.name;
    }
    const auto chords = current::collect_from_chords(prog.chords, prog.key);
    // A progression's genre need not have a set to match it; one without is voiced with the piano
    // producer.
    const lib::Producer& producer =
        lib::find_set(prog.genre) ? *lib::find_set(prog.genre)->voicing : lib::producer("piano");
    const current::write::Rendered r =
        current::write::render(chords, *prog.rhythm, cfg_of(producer), 100, 4.0, 0.0);
    // Must hold before the loop below indexes both lists with the same i. That index also picks
    // the numeral for the failure text, which relies on the collected chords keeping the order of
    // prog.chords.
    ASSERT_EQ(r.voicings.size(), chords.size());
    for (std::size_t i = 0; i < chords.size(); ++i) {
      EXPECT_GT(r.voicings[i].count, 0) << prog.name;
      expect_plays_as_written(chords[i].first, r.voicings[i], prog.name + " " + prog.chords[i].first);
    }
  }
  // The joined numerals carry no lengths, so the 4.0 of the third chord against the 2.0 of the
  // first is checked on the pairs themselves.
  EXPECT_EQ(lib::find_progression("Neo ii-V Glide")->numerals(), "ii9 V13 Imaj9 ii9 V13 Imaj9 #i°7");
  EXPECT_EQ(lib::find_progression("Neo ii-V Glide")->chords[2].second, 4.0);
  EXPECT_EQ(lib::find_progression("Neo ii-V Glide")->chords[0].second, 2.0);
}

TEST(Library, Genres) {
  // The vector comparison fixes order and spelling too: byte order puts "r&b" before "rock", "pop"
  // stands once although 11 progressions have it, and "lo-fi" keeps the hyphen that norm would
  // turn into a space.
  const std::vector<std::string> want = {
      "afrobeats", "amapiano",    "ambient", "ballad", "cinematic", "city pop", "country", "drill", "edm",
      "funk",      "future bass", "garage",  "gospel", "house",     "indie",    "jazz",    "latin", "lo-fi",
      "neo-soul",  "pop",         "r&b",     "rock",   "synthwave", "techno",   "trap"};
  EXPECT_EQ(lib::genres(), want);
}

TEST(Library, NormAndSlug) {
  // Beyond case, spacing, hyphens and underscores, some spellings are aliases: "RNB" and "r b"
  // both give "r&b", and "lofi" gains a space.
  const std::pair<const char*, const char*> norms[] = {{"  Future   Bass ", "future bass"},
                                                       {"R&B", "r&b"},
                                                       {"RNB", "r&b"},
                                                       {"r b", "r&b"},
                                                       {"Lo-Fi", "lo fi"},
                                                       {"lo_fi", "lo fi"},
                                                       {"lofi", "lo fi"},
                                                       {"Neo-Soul", "neo soul"}};
  for (const auto& [text, want] : norms) EXPECT_EQ(lib::norm(text), want) << text;
  // Unlike norm, slug drops the ampersand: a run of separators becomes one hyphen, with none left
  // at either end, while the non-ASCII é is kept.
  const std::pair<const char*, const char*> slugs[] = {{"Deep House", "deep-house"},
                                                       {"R&B", "r-b"},
                                                       {"Velvet ii-V", "velvet-ii-v"},
                                                       {"Line Cliché", "line-cliché"},
                                                       {"--A  b--", "a-b"}};
  for (const auto& [text, want] : slugs) EXPECT_EQ(lib::slug(text), want) << text;
}

TEST(Library, Lookups) {
  // Empty text finds the first set instead of nothing, as it does for progressions below; an
  // unmatched name such as "polka" gives null.
  const std::pair<const char*, const char*> sets[] = {
      {"r&b", "R&B"},           {"rnb", "R&B"},     {"lofi", "Lo-fi"},         {"house", "Deep House"},
      {"neo soul", "Neo-Soul"}, {"", "Deep House"}, {"sunny-pop", "Sunny Pop"}};
  for (const auto& [text, want] : sets) {
    const lib::SetDef* set = lib::find_set(text);
    ASSERT_NE(set, nullptr) << text;
    EXPECT_EQ(set->name, want) << text;
  }
  EXPECT_EQ(lib::find_set("polka"), nullptr);
  EXPECT_EQ(lib::find_progression("")->name, "Deep Stab Loop");
  EXPECT_EQ(lib::find_progression("axis")->name, "Axis of Pop");
  EXPECT_EQ(lib::find_progression("no such thing"), nullptr);
  // A rhythm is found by id or by a longer name, in any of these letter cases, and an unknown one
  // gives null.
  for (const char* text : {"stab", "Deep stab", "STAB"}) EXPECT_EQ(lib::rhythm(text)->id, "stab") << text;
  EXPECT_EQ(lib::rhythm("whole")->id, "whole");
  EXPECT_EQ(lib::rhythm("Held")->id, "whole");
  EXPECT_EQ(lib::rhythm("two and four")->id, "twofour");
  EXPECT_EQ(lib::rhythm("shuffle"), nullptr);
  // Producer names are case-sensitive, and an unmatched one yields the piano producer instead of
  // an error.
  EXPECT_EQ(lib::producer("Stab").name, "piano");
  EXPECT_EQ(lib::producer("stab").name, "stab");
}

TEST(Library, Filters) {
  std::vector<std::string> pop_sets;
  for (const lib::SetDef& set : lib::sets()) {
    // The three filters are optional, and nullopt leaves that one out.
    if (set.matches(std::string("pop"), std::nullopt, std::nullopt)) pop_sets.push_back(set.name);
  }
  EXPECT_EQ(pop_sets, (std::vector<std::string>{"Pop", "Sunny Pop", "Pop Ballad", "Dream Pop", "City Pop"}));
  std::size_t pop_progs = 0;
  for (const lib::ProgDef& prog : lib::progressions()) {
    if (prog.matches(std::string("pop"), std::nullopt, std::nullopt)) {
      ++pop_progs;
      // "city pop" is a progression genre of its own, so a filter matching part of a genre would
      // fail here.
      EXPECT_EQ(prog.genre, "pop");
    }
  }
  EXPECT_EQ(pop_progs, 11u);
  const lib::SetDef& deep = *lib::find_set("Deep House");
  // Filters ignore case and outer spaces, and the third one can take in the set's key.
  EXPECT_TRUE(deep.matches(std::nullopt, std::string(" Dark "), std::string("WAREHOUSE a dorian")));
  EXPECT_FALSE(deep.matches(std::nullopt, std::string("happy"), std::nullopt));
  EXPECT_TRUE(
      lib::find_progression("Major ii-V-I")->matches(std::string("Jazz"), std::nullopt, std::string("V13")));
}

TEST(Library, ParseErrors) {
  const std::pair<const char*, const char*> sets[] = {
      {"main: I", "sets.txt line 1: chords before a set header"},
      {"# c\n@A | b | c | C", "sets.txt line 2: a set header has 6 fields"},
      {"@A | b | c | H minor | piano | x",
       "sets.txt line 1: 'H minor' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")"},
      {"@A | b | c | C | piano | x\nI ii", "sets.txt line 2: expected main:, colour: or rich:"},
      {"@A | b | c | C | piano | x\nbass: I", "sets.txt line 2: unknown line 'bass'"},
      {"@A | b | c | C | piano | x\nmain: I X", "sets.txt line 2: 'X' is not a Roman numeral chord"},
      {"@A | b | c | C | piano | x\nmain: I ii iii IV V vi vii\ncolor: I I I I I\nrich: I I I I I I",
       "set 'A' needs 7 main and 5 colour chords"}};
  for (const auto& [text, want] : sets) {
    const auto parsed = lib::parse_sets(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), want);
  }
  // The rich line may be left out, and "color" is read as "colour".
  const auto good =
      lib::parse_sets("@A | Pop | x y | C | Stab | about\nmain: !I ii iii IV V vi vii\ncolor: I I I I I");
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good->front().colour.size(), 5u);
  EXPECT_EQ(good->front().genre, "pop");
  // The header says "Stab", which matches no producer in that case, so the set parses with piano.
  EXPECT_EQ(good->front().voicing->name, "piano");
  // One mark for each main chord: the "!" before the first numeral sets its mark and is not part
  // of the chord.
  EXPECT_EQ(good->front().marks, (std::vector<bool>{true, false, false, false, false, false, false}));

  const std::pair<const char*, const char*> progs[] = {
      {"a | b | c | C | whole | I", "progressions.txt line 1: 6 fields, expected 7"},
      {"\n# x\na | b | c | C | shuffle | I | d", "progressions.txt line 3: unknown rhythm 'shuffle'"},
      {"a | b | c | C | whole | I ii:x | d", "progressions.txt line 1: bad length in 'ii:x'"},
      {"a | b | c | C | whole | I H | d", "progressions.txt line 1: 'H' is not a Roman numeral chord"},
      {"a | b | c | C lydianish | whole | I | d",
       "progressions.txt line 1: unknown scale 'lydianish'. Scales: major, minor, harmonic minor, melodic "
       "minor, "
       "dorian, phrygian, lydian, mixolydian, major pentatonic, minor pentatonic, blues, locrian"}};
  for (const auto& [text, want] : progs) {
    const auto parsed = lib::parse_progressions(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), want);
  }
}

}  // namespace
