// Captured notes and chords placed in beats through the tempo map.
#include "engine/commands/capture_beats.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using commands::current::CapturedNote;

TEST(CaptureBeats, NotesInBeats) {
  const tempo::TempoMap map(120, 4, 4);
  const commands::current::Clock clock{&map, 48000};
  const auto at = [&](std::uint64_t s) { return commands::current::beat_at_sample(clock, s); };
  EXPECT_DOUBLE_EQ(at(48000), 2.0);
  const std::vector<CapturedNote> events = {
      {48000, 60000, 60, 100},  // beat 2, half a beat long
      {1000, 1100, 62, 0},      // shorter than 0.05 beats, velocity 0
      {54240, 60000, 64, 90},   // beat 2.26 (1.13 after the start beat below)
      {54000, 60000, 65, 90},   // beat 2.25 (1.12 … after it rounds to 1.0 on a quarter grid)
  };
  auto notes = commands::current::notes_from_capture(events, at, 0.0, std::nullopt);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_DOUBLE_EQ(notes[0].start, 2.0);
  EXPECT_DOUBLE_EQ(notes[0].length, 0.5);
  EXPECT_DOUBLE_EQ(notes[1].length, 0.05);
  EXPECT_EQ(notes[1].velocity, 1);
  EXPECT_EQ(notes[1].pitch, 62);
  // A start beat after the event: clamped to 0.
  notes = commands::current::notes_from_capture(events, at, 3.0, std::nullopt);
  EXPECT_DOUBLE_EQ(notes[0].start, 0.0);
  // A grid of 0.25 from start beat 1.13: 1.13 → 1.25 and 1.12 → 1.0; lengths stay as played.
  notes = commands::current::notes_from_capture(events, at, 1.13, 0.25);
  EXPECT_DOUBLE_EQ(notes[0].start, 0.75);  // 0.87 → 0.75
  EXPECT_DOUBLE_EQ(notes[2].start, 1.25);  // 2.26 - 1.13 = 1.13
  EXPECT_DOUBLE_EQ(notes[3].start, 1.0);   // 2.25 - 1.13 = 1.12
  EXPECT_DOUBLE_EQ(notes[2].length, 0.24);
}

TEST(CaptureBeats, ChordMarks) {
  const auto marks = commands::current::chord_marks({{"Am7", 3.14159}, {"G", 8}, {"C", NAN}});
  EXPECT_EQ(marks.dump(),
            R"([{"at_beat":3.14,"chord":"Am7"},{"at_beat":8.0,"chord":"G"},{"at_beat":null,"chord":"C"}])");
}

}  // namespace
