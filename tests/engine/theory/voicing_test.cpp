// Voicings: the tones chosen, their order and octave within register and range, and the bass.
#include "engine/theory/voicing.h"

#include <gtest/gtest.h>

#include "tests/support/alloc_counter.h"

namespace {

using voicing::Style;
using voicing::VoiceCfg;

theory::RtChord rt_of(const char* symbol) { return theory::ChordSym::parse(symbol)->rt(); }

std::vector<int> list(const voicing::Notes& notes) {
  return {notes.note.begin(), notes.note.begin() + notes.count};
}

VoiceCfg cfg_of(Style style, int voices, int bass = 0, int rootless = 0) {
  VoiceCfg cfg;
  cfg.style = style;
  cfg.voices = static_cast<std::uint8_t>(voices);
  cfg.bass = static_cast<std::uint8_t>(bass);
  cfg.rootless = static_cast<std::uint8_t>(rootless);
  cfg.range_lo = 48;
  cfg.range_hi = 84;
  cfg.register_ = 64;
  return cfg;
}

// Pitch classes above the root of a voicing's body, sorted.
std::vector<int> classes(const voicing::Voiced& v, int root) {
  std::vector<int> out;
  for (std::uint8_t i = 0; i < v.body.count; ++i) out.push_back((v.body.note[i] - root + 120) % 12);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(Voicing, ChosenTones) {
  struct Case {
    const char* chord;
    VoiceCfg cfg;
    std::vector<int> classes;  // semitones above the root that sound
    std::size_t notes;
  };
  const Case cases[] = {
      {"C5", cfg_of(Style::Close, 6), {0, 7}, 2},
      {"C11", cfg_of(Style::Close, 6), {0, 2, 5, 7, 10}, 5},      // the eleventh replaces the third
      {"Cmaj9", cfg_of(Style::Close, 4), {0, 2, 4, 11}, 4},       // the root takes the last place
      {"Cmaj7", cfg_of(Style::Close, 4, 0, 1), {4, 7, 11}, 3},    // rootless
      {"C9", cfg_of(Style::Close, 4, 1), {2, 4, 7, 10}, 4},       // a bass note frees the root
      {"Cmaj7", cfg_of(Style::Shell, 4), {4, 7, 11}, 3},          // shell: no root
      {"C13#11", cfg_of(Style::Shell, 6), {4, 9, 10}, 3},         // shell: one tension, the 13th
      {"Cdim7", cfg_of(Style::Close, 4, 1, 1), {0, 3, 6, 9}, 4},  // the diminished seventh keeps its root
      {"C", cfg_of(Style::Close, 4, 1, 1), {0, 4, 7}, 3},         // triads keep the root
      {"C", cfg_of(Style::Open, 3), {0, 4, 7}, 4},                // the bottom doubled an octave up
      {"C", cfg_of(Style::Spread, 3), {0, 4, 7}, 4},
      {"C", cfg_of(Style::Quartal, 3), {0, 4, 7}, 3},
  };
  for (const Case& c : cases) {
    const voicing::Voiced v = voicing::voice(rt_of(c.chord), c.cfg, {});
    EXPECT_EQ(classes(v, 0), c.classes) << c.chord;
    EXPECT_EQ(v.body.count, c.notes) << c.chord;
  }
}

TEST(Voicing, StaysInRangeNearTheRegister) {
  for (const char* chord : {"C", "Am7", "F#m7b5", "Bb13#11", "Ebmaj9", "G7alt", "Dsus4"}) {
    for (int style = 0; style <= 6; ++style) {
      VoiceCfg cfg = cfg_of(static_cast<Style>(style), 4);
      cfg.range_lo = 55;
      cfg.range_hi = 79;
      const voicing::Voiced v = voicing::voice(rt_of(chord), cfg, {});
      ASSERT_GT(v.body.count, 0) << chord;
      EXPECT_GE(v.body.note[0], 55) << chord << " style " << style;
      EXPECT_LE(v.body.note[v.body.count - 1], 79) << chord << " style " << style;
    }
  }
  // Close C in four voices centred on 64: C4 E4 G4 with the root on top of the three.
  EXPECT_EQ(list(voicing::voice(rt_of("C"), cfg_of(Style::Close, 3), {}).body),
            (std::vector<int>{60, 64, 67}));
  EXPECT_EQ(list(voicing::voice(rt_of("Cmaj7"), cfg_of(Style::Drop2, 4), {}).body),
            (std::vector<int>{55, 60, 64, 71}));
}

TEST(Voicing, NarrowOrImpossibleRanges) {
  // 60..62 widens to 56..66: each end moves out by what the other demands.
  VoiceCfg narrow = cfg_of(Style::Close, 3);
  narrow.range_lo = 60;
  narrow.range_hi = 62;
  EXPECT_EQ(list(voicing::voice(rt_of("Ab"), narrow, {}).body), (std::vector<int>{56, 60, 63}));
  // No candidate fits 0..6: the nearest one that is not dropped as too low still plays.
  VoiceCfg low = cfg_of(Style::Close, 3);
  low.range_lo = 0;
  low.range_hi = 0;
  EXPECT_EQ(list(voicing::voice(rt_of("C"), low, {}).body), (std::vector<int>{24, 28, 31}));
  EXPECT_EQ(voicing::voice(theory::RtChord{}, cfg_of(Style::Close, 4), {}).body.count, 0);
}

TEST(Voicing, BassNotes) {
  // C close around 64 in three voices starts at 60.
  EXPECT_EQ(voicing::voice(rt_of("C"), cfg_of(Style::Close, 3, 1), {}).bass, 48);
  EXPECT_EQ(voicing::voice(rt_of("C"), cfg_of(Style::Close, 3, 2), {}).bass, 36);
  const voicing::Voiced slash = voicing::voice(rt_of("C/E"), cfg_of(Style::Close, 3, 0), {});
  EXPECT_EQ(slash.bass, 0);
  EXPECT_EQ(slash.body.note[0] % 12, 4);
  EXPECT_EQ(slash.body.count, 4);
  const voicing::Voiced bassed = voicing::voice(rt_of("C/E"), cfg_of(Style::Close, 3, 1), {});
  EXPECT_EQ(bassed.bass % 12, 4);
  EXPECT_LT(bassed.bass, bassed.body.note[0]);
  voicing::Voiced same;
  same.body.add(48);
  same.body.add(60);
  same.bass = 48;
  EXPECT_EQ(list(same.all()), (std::vector<int>{48, 60}));
}

TEST(Voicing, LeadingAndTopVoice) {
  VoiceCfg cfg = cfg_of(Style::Close, 4);
  cfg.lead = 1;
  const voicing::Voiced first = voicing::voice(rt_of("Cmaj7"), cfg, {});
  const voicing::Voiced next = voicing::voice(rt_of("Fmaj7"), cfg, first.body);
  int moved = 0;
  for (std::uint8_t i = 0; i < next.body.count; ++i)
    moved += std::abs(next.body.note[i] - first.body.note[i]);
  EXPECT_LE(moved, 4);  // common tones stay, the rest move by steps
  for (const int top : {1, 3, 5, 7}) {
    VoiceCfg topped = cfg_of(Style::Close, 4);
    topped.top = static_cast<std::uint8_t>(top);
    const voicing::Voiced v = voicing::voice(rt_of("Cmaj7"), topped, {});
    const int want = top == 1 ? 0 : top == 3 ? 4 : top == 5 ? 7 : 11;
    EXPECT_EQ(v.body.note[v.body.count - 1] % 12, want) << top;
  }
}

// The chord device voices on the audio thread: no style or chord may allocate.
TEST(Voicing, AllocatesNothing) {
  const theory::RtChord chords[] = {rt_of("C"), rt_of("Bb13#11"), rt_of("F#m7b5/C"), rt_of("C5"),
                                    rt_of("Ebmaj9")};
  voicing::Notes prev;
  test::AllocScope scope;
  for (int style = 0; style <= 6; ++style) {
    for (const theory::RtChord& chord : chords) {
      VoiceCfg cfg = cfg_of(static_cast<Style>(style), 5, style % 3);
      cfg.lead = 1;
      prev = voicing::voice(chord, cfg, prev).body;
    }
  }
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
