// The Standard MIDI file reader over a small generated corpus.

#include "engine/sounds/midi_file.h"

#include <gtest/gtest.h>

#include "tests/engine/sounds/smf.h"

namespace soundtest {
namespace {

using sounds::online::parse_midi;
using namespace smf;

TEST(MidiFile, HeaderErrors) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"MTh", "not a MIDI file"},
      {"RIFF0000000000000", "not a MIDI file"},
      {"MThd", "short MIDI header"},
      {header(0, 1, 0), "MIDI files timed in SMPTE frames are not supported"},
      {header(0, 1, 0xE728), "MIDI files timed in SMPTE frames are not supported"},
  };
  for (const Case& c : cases) {
    auto r = parse_midi(c.bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
  auto missing = sounds::online::read_midi("/nonexistent/x.mid");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("cannot read /nonexistent/x.mid: ", 0), 0u);
}

TEST(MidiFile, Corpus) {
  // Format 0 with running status, tempo and time signature events, note-on velocity 0 as off.
  const std::string running =
      header(0, 1, 480) +
      track(tempo(0, 400000) + ev(0, {0xFF, 0x58, 0x04, 3, 2, 24, 8}) + ev(0, {0x90, 60, 90}) +
            ev(240, {62, 80}) + ev(240, {60, 0}) + ev(0, {62, 0}) + end_of_track(480));
  auto r = parse_midi(running);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->notes.size(), 2u);
  EXPECT_EQ(r->notes[0].pitch, 60);
  EXPECT_EQ(r->notes[0].velocity, 90);
  EXPECT_DOUBLE_EQ(r->notes[0].length, 1.0);
  EXPECT_DOUBLE_EQ(r->notes[1].start, 0.5);
  EXPECT_DOUBLE_EQ(r->notes[1].length, 0.5);
  EXPECT_DOUBLE_EQ(r->length, 2.0);
  // The same notes at another tempo give the same beats.
  const std::string slow =
      header(0, 1, 480) + track(tempo(0, 1500000) + ev(0, {0x90, 60, 90}) + ev(240, {62, 80}) +
                                ev(240, {60, 0}) + ev(0, {62, 0}) + end_of_track(480));
  auto s = parse_midi(slow);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s->notes.size(), 2u);
  EXPECT_DOUBLE_EQ(s->notes[1].start, r->notes[1].start);

  // Format 1: two tracks merged by start then pitch; first-in first-out pairing; zero-length.
  const std::string multi =
      header(1, 2, 480) +
      track(ev(0, {0x90, 50, 100}) + ev(0, {0x90, 50, 70}) + ev(480, {0x80, 50, 0}) + ev(480, {0x80, 50, 0}) +
            ev(0, {0x90, 40, 100}) + ev(0, {0x80, 40, 0}) + end_of_track(0)) +
      track(ev(0, {0x91, 45, 64}) + ev(960, {0x81, 45, 0}) + end_of_track(0));
  auto m = parse_midi(multi);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m->notes.size(), 4u);
  EXPECT_EQ(m->notes[0].pitch, 45);
  EXPECT_EQ(m->notes[1].pitch, 50);
  EXPECT_EQ(m->notes[1].velocity, 100);  // the first note-on ends at the first note-off
  EXPECT_DOUBLE_EQ(m->notes[1].length, 1.0);
  EXPECT_DOUBLE_EQ(m->notes[2].length, 2.0);
  EXPECT_EQ(m->notes[3].pitch, 40);
  EXPECT_DOUBLE_EQ(m->notes[3].length, 1.0 / 480);

  // A note never switched off gets at least a sixteenth; an end-of-track alone sets the length.
  auto open = parse_midi(header(0, 1, 480) + track(ev(0, {0x90, 60, 100}) + end_of_track(10)));
  ASSERT_TRUE(open.ok());
  ASSERT_EQ(open->notes.size(), 1u);
  EXPECT_DOUBLE_EQ(open->notes[0].length, 0.25);
  auto empty = parse_midi(header(0, 1, 480) + track(end_of_track(1920)));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->notes.empty());
  EXPECT_DOUBLE_EQ(empty->length, 4.0);

  // A chunk that claims more bytes than the file has is read to the end; junk chunks skipped.
  std::string cut = header(0, 1, 480) + "XFIL" + std::string("\0\0\0\2ab", 6) + "MTrk";
  put32(cut, 1000);
  cut += ev(0, {0x90, 64, 100}) + ev(480, {0x80, 64, 0});
  auto c = parse_midi(cut);
  ASSERT_TRUE(c.ok());
  ASSERT_EQ(c->notes.size(), 1u);
  EXPECT_DOUBLE_EQ(c->notes[0].length, 1.0);
  // Sysex, pitch bend and program changes are skipped.
  auto misc = parse_midi(header(0, 1, 96) +
                         track(ev(0, {0xF0, 3, 1, 2, 0xF7}) + ev(0, {0xC0, 5}) + ev(0, {0xE0, 0, 64}) +
                               ev(0, {0x90, 70, 1}) + ev(96, {0x80, 70, 0}) + end_of_track(0)));
  ASSERT_TRUE(misc.ok());
  ASSERT_EQ(misc->notes.size(), 1u);
  EXPECT_EQ(misc->notes[0].pitch, 70);
  // Truncated data ends the track without failing.
  auto trunc = parse_midi(header(0, 1, 480) + track(ev(0, {0x90, 60, 100}) + std::string("\x83", 1)));
  ASSERT_TRUE(trunc.ok());
  EXPECT_EQ(trunc->notes.size(), 1u);
}

}  // namespace
}  // namespace soundtest
