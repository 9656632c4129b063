// Song-section suggestions read from the arrangement and the engine's decoded audio.
#include "engine/commands/sections.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/graph/audio_source.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

// At 120 beats per minute in 4/4 a bar is 2 s.
class Sections : public ::testing::Test {
 protected:
  std::vector<commands::automation_cmd::SectionGuess> suggest(std::uint64_t min_bars = 4) {
    return commands::automation_cmd::sections_suggest(*h.engine->lock_state(), min_bars);
  }
  // A "Keys" track holding one clip at [clip_start, clip_start + clip_length) s with one note
  // of velocity 100 from `note_start` beats (clip beats, before it when negative), `note_length` long.
  void one_note_clip(double note_start, double note_length, double clip_start, double clip_length) {
    ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                   model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", p.tracks.size());
                   model::Note n;
                   n.start = note_start;
                   n.length = note_length;
                   n.velocity = 100;
                   t.clips.push_back(model::Clip::midi("Keys", {n}, clip_start, clip_length));
                   p.tracks.push_back(std::move(t));
                   return json::object();
                 }).ok());
  }
  // A MIDI clip of whole-bar notes at `velocity` over bars [from, to) on a new track.
  void midi_track(const std::string& name, int from, int to, std::uint8_t velocity = 100,
                  double volume_db = 0) {
    ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                   model::Track t = model::Track::new_(model::TrackKind::instrument, name, p.tracks.size());
                   t.volume_db = volume_db;
                   std::vector<model::Note> notes;
                   for (int b = 0; b < to - from; ++b) {
                     model::Note n;
                     n.start = 4.0 * b;
                     n.length = 4.0;
                     n.velocity = velocity;
                     notes.push_back(n);
                   }
                   t.clips.push_back(
                       model::Clip::midi(name, std::move(notes), 2.0 * from, 2.0 * (to - from)));
                   p.tracks.push_back(std::move(t));
                   return json::object();
                 }).ok());
  }
  cmdtest::Harness h;
};

TEST_F(Sections, EmptyAndSingleBar) {
  EXPECT_TRUE(suggest().empty());
  midi_track("Keys", 0, 1, 80);
  const auto one = suggest();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "Song");
  EXPECT_EQ(one[0].bars, 1u);
  EXPECT_DOUBLE_EQ(one[0].end, 2.0);
  // A note sounding the whole 2 s bar at velocity 80: 0.004 x (80/127)^2 x 2 s.
  const double energy = 0.004 * (80.0 / 127) * (80.0 / 127) * 2.0;
  EXPECT_NEAR(one[0].energy_db, 10 * std::log10(energy + 1e-12), 1e-9);
}

TEST_F(Sections, EnergyNamesTheSections) {
  // Keys throughout; drums and bass join for bars 8-15 and 24-31: verse, chorus, verse, chorus.
  midi_track("Keys", 0, 32, 80);
  midi_track("Drums", 8, 16, 127);
  midi_track("Bass", 8, 16, 127);
  midi_track("Drums 2", 24, 32, 127);
  midi_track("Bass 2", 24, 32, 127);
  const auto s = suggest();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].name, "Intro");
  EXPECT_EQ(s[1].name, "Chorus 1");
  EXPECT_EQ(s[2].name, "Verse");
  EXPECT_EQ(s[3].name, "Chorus 2");
  EXPECT_EQ(s[1].bar, 8u);
  EXPECT_EQ(s[1].bars, 8u);
  EXPECT_DOUBLE_EQ(s[1].start, 16.0);
  EXPECT_DOUBLE_EQ(s[3].end, 64.0);
  EXPECT_EQ(s[1].tracks_playing, 3u);
  const json j = commands::automation_cmd::section_row(s[1]);
  EXPECT_EQ(j["name"], "Chorus 1");
  EXPECT_EQ(j["start"], 16.0);
}

TEST_F(Sections, NotesCountOnlyInTheBarsOfTheirClip) {
  // The clip plays bar 1; its note starts a bar before the clip and adds its 2 s in bar 1 alone.
  one_note_clip(-4.0, 8.0, 2.0, 2.0);
  const auto s = suggest(1);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(s[0].energy_db, -120.0, 1e-9);
  EXPECT_EQ(s[0].tracks_playing, 0u);
  const double energy = 0.004 * (100.0 / 127) * (100.0 / 127) * 2.0;
  EXPECT_NEAR(s[1].energy_db, 10 * std::log10(energy + 1e-12), 1e-9);
  EXPECT_EQ(s[1].tracks_playing, 1u);
}

TEST_F(Sections, NotesCountTheirSecondsInEachBarUpToTheClipEnd) {
  // The clip plays 1 .. 3.5 s, bars 0 and 1; its note sounds from 0 s and is cut at 3.5 s, so
  // bar 0 hears it for 2 s and bar 1 for 1.5 s.
  one_note_clip(-2.0, 8.0, 1.0, 2.5);
  const auto s = suggest(1);
  ASSERT_EQ(s.size(), 1u);
  const double per_second = 0.004 * (100.0 / 127) * (100.0 / 127);
  const double bar0_db = 10 * std::log10(per_second * 2.0 + 1e-12);
  const double bar1_db = 10 * std::log10(per_second * 1.5 + 1e-12);
  EXPECT_NEAR(s[0].energy_db, (bar0_db + bar1_db) / 2, 1e-9);
}

TEST_F(Sections, SilentTracksAndAudioWithoutDecodedAudio) {
  midi_track("Keys", 0, 8);
  midi_track("Muted by fader", 4, 8, 127, -60);
  // An audio clip whose asset is not loaded adds nothing but stretches the bar grid.
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Track t = model::Track::new_(model::TrackKind::audio, "Gtr", p.tracks.size());
                 t.clips.push_back(model::Clip::audio("Gtr", "ast_missing", 0.0, 20.0));
                 p.tracks.push_back(std::move(t));
                 return json::object();
               }).ok());
  const auto s = suggest();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().bar + s.back().bars, 10u);
  for (const auto& sec : s) EXPECT_LE(sec.tracks_playing, 1u);
}

}  // namespace
