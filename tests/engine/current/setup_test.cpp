// A Current's set-up from its parameters and state: the key it plays in, fitting a set's key
// to the song's, the voicing settings, the 24 slots and the panel's chord table.
#include "engine/current/setup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/current/library.h"
#include "engine/current/slot_rows.h"
#include "engine/theory/function.h"

namespace {

// The parse result is unwrapped at once, so the text has to be a valid key name.
theory::Key key(const char* text) { return theory::Key::parse(text).value(); }

current::State state_of(const char* text) { return current::State::parse(std::string(text)); }

// Sorts a copy of the pitch classes, so two chords compare equal when they hold the same notes,
// whatever order pcs() lists them in.
std::vector<std::uint8_t> sorted_pcs(const theory::ChordSym& c) {
  std::vector<std::uint8_t> v = c.pcs();
  std::sort(v.begin(), v.end());
  return v;
}

TEST(CurrentSetup, KeyOfSpellsTheTonic) {
  struct Case {
    double pc;
    double scale;
    const char* state;
    const char* want;
  };
  // The pitch class picks the tonic and the scale number the mode: here 0 gives major, 1 minor and
  // 4 dorian. A stored tonic decides the spelling when it names the same pitch class: D# is 3 and
  // is kept, while E is 4 and is passed over for Eb. Without one, the spelling depends on the mode
  // too: 6 is Gb in major but F# in minor, and 8 is Ab in major but G# in minor.
  const Case cases[] = {
      {3, 1, R"({"set":null})", "Eb minor"},
      {3, 1, R"({"set":null,"tonic":"D#"})", "D# minor"},
      {3, 1, R"({"set":null,"tonic":"E"})", "Eb minor"},
      {6, 0, R"({"set":null})", "Gb major"},
      {6, 1, R"({"set":null})", "F# minor"},
      {10, 4, R"({"set":null})", "Bb dorian"},
      {8, 1, R"({"set":null})", "G# minor"},
      {8, 0, R"({"set":null})", "Ab major"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(current::key_of({{"key", c.pc}, {"scale", c.scale}}, state_of(c.state)).name(), c.want)
        << c.state;
  }
  // Defaults: A dorian.
  EXPECT_EQ(current::key_of({}, state_of(R"({"set":"deep-house","tonic":"A"})")).name(), "A dorian");
}

TEST(CurrentSetup, FitKeyMovesBetweenRelativeKeys) {
  struct Case {
    const char* set;
    const char* song;
    const char* want;
  };
  // The set keeps its own mode and takes the song's tonic or that of the relative key. For a song
  // in E major the relative minor starts on C#, so A dorian becomes C# dorian; for F# minor the
  // relative major is A. Shared notes are not the measure: A dorian has an F# and stays as it is
  // under C major.
  const Case cases[] = {{"A dorian", "C major", "A dorian"},
                        {"A dorian", "E major", "C# dorian"},
                        {"C major", "A minor", "C major"},
                        {"C major", "F# minor", "A major"},
                        {"Eb major", "Eb major", "Eb major"}};
  for (const Case& c : cases) EXPECT_EQ(current::fit_key(key(c.set), key(c.song)).name(), c.want) << c.set;
}

TEST(CurrentSetup, VoiceCfgFromTheProducerAndTheParameters) {
  const current::library::SetDef& deep = *current::library::find_set("deep-house");
  const voicing::VoiceCfg d = current::voice_cfg({}, deep);
  EXPECT_EQ(d.rootless, 1);
  EXPECT_EQ(d.lead, 1);
  EXPECT_EQ(d.style, voicing::Style::Close);
  EXPECT_EQ(d.voices, 4);
  EXPECT_EQ(d.range_lo, 57);
  EXPECT_EQ(d.range_hi, 86);
  EXPECT_EQ(d.register_, 67);
  EXPECT_EQ(d.bass, 1);
  EXPECT_EQ(d.top, 0);

  // The set's rootless choice holds or falls with the voicing parameter: value 4 leaves it at 1,
  // while value 2 switches to the open style and clears it.
  EXPECT_EQ(current::voice_cfg({{"voicing", 4}}, deep).rootless, 1);  // drop2 keeps it
  EXPECT_EQ(current::voice_cfg({{"voicing", 2}}, deep).rootless, 0);  // open does not
  EXPECT_EQ(current::voice_cfg({{"voicing", 2}}, deep).style, voicing::Style::Open);

  // Moving the register carries the range along by the same distance: 67 to 60 is down 7, so
  // 57..86 becomes 50..79.
  const voicing::VoiceCfg moved = current::voice_cfg({{"register", 60}}, deep);
  EXPECT_EQ(moved.range_lo, 50);
  EXPECT_EQ(moved.range_hi, 79);
  // A range given as 70..75 is widened to a full octave, 70 + 12 = 82, and the register of 67 is
  // drawn up to the new bottom, 70.
  const voicing::VoiceCfg narrow = current::voice_cfg({{"range_lo", 70}, {"range_hi", 75}}, deep);
  EXPECT_EQ(narrow.range_lo, 70);
  EXPECT_EQ(narrow.range_hi, 82);
  EXPECT_EQ(narrow.register_, 70);
  // Below their thresholds the parameters keep the set's choices.
  const voicing::VoiceCfg low = current::voice_cfg({{"voices", 2}, {"bass", -1}, {"register", 30}}, deep);
  EXPECT_EQ(low.voices, 4);
  EXPECT_EQ(low.bass, 1);
  EXPECT_EQ(low.register_, 67);
}

TEST(CurrentSetup, SlotsByRoleLevelAndStyle) {
  const current::Setup s = current::setup({}, current::State::parse(current::default_state()));
  // The 24 slots lie in four runs: main at 0 to 6, rich at 7 to 13, colour at 14 to 18 and rich
  // colour at 19 to 23. A rich slot sits 7 above its main slot, and a rich colour slot 5 above its
  // colour slot. The number counts from 1 inside a run, so slot 23 is 23 - 19 + 1 = 5.
  ASSERT_EQ(s.slots.size(), 24u);
  EXPECT_EQ(s.set->name, "Deep House");
  EXPECT_EQ(s.key.name(), "A dorian");
  EXPECT_EQ(s.slots[0].chord.name(), "Am9");
  EXPECT_EQ(s.slots[0].role, "main");
  EXPECT_EQ(s.slots[7].role, "rich");
  EXPECT_EQ(s.slots[14].role, "colour");
  EXPECT_EQ(s.slots[19].role, "rich colour");
  EXPECT_EQ(s.slots[23].number, 5u);

  // Triads at level 0; a rich slot that then equals its main slot is voiced wider.
  const current::Setup t =
      current::setup({{"complexity", 0}}, current::State::parse(current::default_state()));
  for (unsigned i = 0; i < 7; ++i) {
    EXPECT_LE(t.slots[i].chord.tones.size(), 3u) << t.slots[i].chord.name();
    // The comparison is by notes, not by name, because two differently named chords can sound the
    // same. A rich slot with the same notes as its main slot must differ in voicing, hence Open;
    // one with added notes stays Close.
    const bool same = sorted_pcs(t.slots[7 + i].chord) == sorted_pcs(t.slots[i].chord);
    EXPECT_EQ(t.slots[7 + i].style, same ? voicing::Style::Open : voicing::Style::Close) << i;
  }

  // In Drill the vii°7 gains nothing from enriching: rich 7 is open while main 7 is close.
  const current::Setup drill = current::setup({{"key", 6}, {"scale", 1}}, state_of(R"({"set":"drill"})"));
  // Slot 13 is 7 + 6, the rich partner of slot 6.
  EXPECT_EQ(drill.slots[6].style, voicing::Style::Close);
  EXPECT_EQ(drill.slots[13].style, voicing::Style::Open);

  // A custom numeral replaces main 1 and the rich chord made from it.
  const current::Setup own =
      current::setup({}, state_of(R"({"set":"deep-house","tonic":"A","custom":["IV9"]})"));
  // The numeral is read in the set's key: the fourth degree of A dorian is D, so IV9 becomes D9.
  EXPECT_EQ(own.slots[0].chord.name(), "D9");
  EXPECT_EQ(own.slots[7].chord, theory::enrich(own.slots[0].chord, own.key, 1));
  // Only the last of twelve entries set: just colour 5 changes.
  const current::Setup last = current::setup(
      {},
      state_of(
          R"({"set":"deep-house","tonic":"A","custom":[null,null,null,null,null,null,null,null,null,null,null,"E7"]})"));
  // The twelve custom entries cover the seven main slots and then the five colour slots. Entry 11
  // is therefore colour 11 - 7 = 4, which lands in slot 14 + 4 = 18. Slot 23 is left out of the
  // comparison because it is the rich partner of slot 18 and may change with it. The null entries
  // must leave their slots as the set defines them.
  for (unsigned i = 0; i < 24; ++i) {
    if (i == 18) {
      EXPECT_EQ(last.slots[i].chord.name(), "E7");
    } else if (i != 23) {
      EXPECT_EQ(last.slots[i].chord, s.slots[i].chord) << i;
    }
  }
  // An unknown set falls back to the first.
  EXPECT_EQ(current::setup({}, state_of(R"({"set":"nope"})")).set->name, "Deep House");
}

TEST(CurrentSetup, SlotRowsShowTriggerKeysAndVoicings) {
  const current::Setup s = current::setup({}, current::State::parse(current::default_state()));
  const auto pads = voicing::slot_rows(s.slots, s.key, s.cfg, true, 48);
  ASSERT_EQ(pads.size(), 24u);
  // In pad mode main and colour slots fill 36 to 47 without a gap: 36 to 42, then 43 to 47. Rich
  // slots start at 48 and stop at 51, so slot 10 is the first on 51 and the later rich and rich
  // colour slots share that key.
  const std::uint8_t want_pads[24] = {36, 37, 38, 39, 40, 41, 42, 48, 49, 50, 51, 51,
                                      51, 51, 43, 44, 45, 46, 47, 51, 51, 51, 51, 51};
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(pads[i].key, want_pads[i]) << i;
  const auto keys = voicing::slot_rows(s.slots, s.key, s.cfg, false, 48);
  // In keyboard mode the main chords run from the first to the last white key of the octave at 48,
  // which is 59, and the rich ones start an octave higher at 60. Colours begin on the first black
  // key, 49; the last rich colour is on the last black key of the next octave, 70.
  EXPECT_EQ(keys[0].key, 48);
  EXPECT_EQ(keys[6].key, 59);
  EXPECT_EQ(keys[7].key, 60);
  EXPECT_EQ(keys[14].key, 49);
  EXPECT_EQ(keys[23].key, 70);
  EXPECT_EQ(keys[0].name, "Am9");
  EXPECT_EQ(keys[0].numeral, "i9");
  EXPECT_EQ(keys[0].kind, "diatonic");
  EXPECT_EQ(keys[0].notes.size(), keys[0].note_names.size());
  for (const auto& row : keys) {
    EXPECT_FALSE(row.notes.empty()) << row.name;
    EXPECT_TRUE(std::is_sorted(row.notes.begin(), row.notes.end()));
  }
}

}  // namespace
