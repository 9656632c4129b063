// Progressions rendered as MIDI notes in a rhythm, and played notes named as chord marks.
#include "engine/current/write.h"

#include <gtest/gtest.h>

#include "engine/current/library.h"

namespace {

namespace lib = current::library;
namespace wr = current::write;

std::vector<std::pair<theory::ChordSym, double>> chords_of(
    std::initializer_list<std::pair<const char*, double>> list) {
  std::vector<std::pair<theory::ChordSym, double>> out;
  for (const auto& [name, beats] : list) out.emplace_back(*theory::ChordSym::parse(name), beats);
  return out;
}

voicing::VoiceCfg close_cfg(int bass) {
  voicing::VoiceCfg cfg;
  cfg.voices = 3;
  cfg.bass = static_cast<std::uint8_t>(bass);
  cfg.register_ = 64;
  return cfg;
}

std::vector<double> starts(const wr::Rendered& r) {
  std::vector<double> out;
  for (const model::Note& n : r.notes) out.push_back(n.start);
  return out;
}

TEST(WriteRender, HitsFollowTheRhythm) {
  const wr::Rendered whole =
      wr::render(chords_of({{"C", 4}, {"F", 4}}), *lib::rhythm("whole"), close_cfg(0), 100, 4, 0);
  ASSERT_EQ(whole.notes.size(), 6u);
  EXPECT_EQ(whole.notes[3].start, 4.0);
  EXPECT_EQ(whole.notes[3].length, 4.0);
  EXPECT_EQ(whole.beats, 8.0);
  ASSERT_EQ(whole.marks.size(), 2u);
  EXPECT_EQ(whole.marks[1], (current::ChordMark{4, 4, "F"}));

  // A 2-beat chord under half notes: one hit at its start, the beat-3 hit lies outside it.
  const wr::Rendered half = wr::render(chords_of({{"C", 2}}), *lib::rhythm("half"), close_cfg(0), 100, 4, 0);
  ASSERT_EQ(half.notes.size(), 3u);
  EXPECT_DOUBLE_EQ(half.notes[0].length, 1.95);

  // Eighths in a bar of three beats: every 0.375 beats, 0.3375 long.
  const wr::Rendered three =
      wr::render(chords_of({{"C5", 3}}), *lib::rhythm("eighths"), close_cfg(0), 100, 3, 0);
  ASSERT_EQ(three.notes.size(), 16u);
  EXPECT_DOUBLE_EQ(three.notes[2].start, 0.375);
  EXPECT_DOUBLE_EQ(three.notes[2].length, 0.3375);

  // A hit running past the chord's end is cut there; a chord of no length still takes a quarter beat.
  const wr::Rendered cut = wr::render(chords_of({{"C", 1.5}}), *lib::rhythm("half"), close_cfg(0), 100, 4, 0);
  EXPECT_DOUBLE_EQ(cut.notes[0].length, 1.5);
  const wr::Rendered zero = wr::render(chords_of({{"C", 0}}), *lib::rhythm("whole"), close_cfg(0), 100, 4, 0);
  EXPECT_EQ(zero.marks[0].len, 0.25);
  EXPECT_EQ(zero.notes[0].length, 0.25);
  EXPECT_EQ(zero.beats, 0.25);
  // No hit of the pattern inside the chord: one hit at its start, at most a beat long.
  const wr::Rendered off =
      wr::render(chords_of({{"C", 0.4}}), *lib::rhythm("twofour"), close_cfg(0), 100, 4, 0);
  EXPECT_EQ(off.notes[0].start, 0.0);
  EXPECT_DOUBLE_EQ(off.notes[0].length, 0.4);
}

TEST(WriteRender, StrumAndAccent) {
  const wr::Rendered bassed = wr::render(
      chords_of({{"Cmaj7", 4}}), *lib::rhythm("whole"),
      [] {
        voicing::VoiceCfg cfg = close_cfg(1);
        cfg.voices = 4;
        return cfg;
      }(),
      100, 4, 0.05);
  EXPECT_EQ(starts(bassed), (std::vector<double>{0, 0, 0.05, 0.1}));
  const wr::Rendered plain =
      wr::render(chords_of({{"C", 4}}), *lib::rhythm("whole"), close_cfg(0), 100, 4, 0.05);
  EXPECT_EQ(starts(plain), (std::vector<double>{0, 0.05, 0.1}));
  EXPECT_EQ(plain.notes[0].velocity, 100);
  EXPECT_EQ(plain.notes[1].velocity, 100);
  EXPECT_EQ(plain.notes[2].velocity, 104);
  const wr::Rendered funk =
      wr::render(chords_of({{"C", 4}}), *lib::rhythm("funk"), close_cfg(0), 127, 4, 0.3);
  // On 0.18-beat hits the strum is capped at half a hit.
  const std::vector<double> hits = {0, 0.75, 1.5, 2, 2.75, 3.5};
  double latest = 0;
  for (const model::Note& n : funk.notes) {
    const double hit = *std::prev(std::upper_bound(hits.begin(), hits.end(), n.start + 1e-9));
    latest = std::max(latest, n.start - hit);
  }
  EXPECT_NEAR(latest, 0.09, 1e-9);
  EXPECT_EQ(funk.notes[0].velocity, 127);
  const wr::Rendered quiet = wr::render(chords_of({{"C", 4}}), *lib::rhythm("whole"), close_cfg(0), 0, 4, 0);
  EXPECT_EQ(quiet.notes[0].velocity, 1);
}

TEST(WriteChordsIn, GroupsAndMerges) {
  auto note = [](int pitch, double start, double length) {
    model::Note n;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.start = start;
    n.length = length;
    return n;
  };
  // Three notes within the window form C; the fourth starts a group of its own and names nothing.
  EXPECT_EQ(wr::chords_in({note(60, 0, 1), note(64, 0.05, 1), note(67, 0.1, 1), note(72, 0.2, 1)}, 0.12),
            (std::vector<current::ChordMark>{{0, 1.1, "C"}}));
  // Am twice, the second where the first ends: one mark; with a gap: two.
  const std::vector<model::Note> joined = {note(57, 0, 2), note(60, 0, 2), note(64, 0, 2),
                                           note(57, 2, 2), note(60, 2, 2), note(64, 2, 2)};
  EXPECT_EQ(wr::chords_in(joined, 0.12), (std::vector<current::ChordMark>{{0, 4, "Am"}}));
  const std::vector<model::Note> gap = {note(57, 0, 1), note(60, 0, 1), note(64, 0, 1),
                                        note(57, 2, 1), note(60, 2, 1), note(64, 2, 1)};
  EXPECT_EQ(wr::chords_in(gap, 0.12), (std::vector<current::ChordMark>{{0, 1, "Am"}, {2, 1, "Am"}}));
  EXPECT_TRUE(wr::chords_in({}, 0.12).empty());
  // E G C named as C over E, the played order not mattering.
  EXPECT_EQ(wr::chords_in({note(72, 0, 1), note(64, 0, 1), note(67, 0, 1)}, 0.1)[0].name, "C/E");
}

}  // namespace
