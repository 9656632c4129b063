// A clip's keys played offline through a private Current: the chords, their timing and the
// clip's edges.
#include "engine/dsp/current/render_clip.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/current/setup.h"
#include "engine/model/current_state.h"
#include "engine/tempo/tempo_map.h"

namespace {

model::Plugin device(dsp::ParamMap params) {
  model::Plugin p;
  p.kind = model::PluginKind::builtin;
  p.type = "current";
  p.params = std::move(params);
  p.state = current::default_state();
  return p;
}

model::Note key(std::uint8_t pitch, double start, double length) {
  model::Note n;
  n.pitch = pitch;
  n.velocity = 100;
  n.start = start;
  n.length = length;
  return n;
}

TEST(RenderClip, KeysBecomeTheirChordsWithinTheClip) {
  const dsp::ParamMap params{{"bass", 0}, {"voicing", 1}, {"voices", 4}};
  const current::Setup s = current::setup(params, current::State::parse(current::default_state()));
  const voicing::Notes want = voicing::voice(s.slots[0].chord.rt(), s.cfg, voicing::Notes{}).all();
  const tempo::TempoMap map(120, 4, 4);
  // Four beats at 120 bpm from 2 s: one key held a beat, one that runs past the end, one
  // starting at the end.
  const model::Clip clip = model::Clip::midi("keys", {key(48, 0, 1), key(40, 3, 4), key(40, 4, 1)}, 2.0, 2.0);
  const std::vector<model::Note> notes = proc::render_clip(device(params), clip, map);
  std::vector<int> chord;
  for (const auto& n : notes) {
    if (n.start == 0) chord.push_back(n.pitch);
  }
  EXPECT_EQ(chord, std::vector<int>(want.note.begin(), want.note.begin() + want.count));
  for (const auto& n : notes) {
    if (n.start == 0) {
      EXPECT_NEAR(n.length, 1.0, 1e-9);
    } else {
      // The passed-through key 40 from beat 3, released at the clip's end.
      EXPECT_EQ(n.pitch, 40);
      EXPECT_NEAR(n.start, 3.0, 1e-9);
      EXPECT_NEAR(n.length, 1.0, 1e-9);
    }
  }
  EXPECT_EQ(notes.size(), chord.size() + 1);
}

TEST(RenderClip, ArpeggioFallsOnTheSongGrid) {
  const tempo::TempoMap map(120, 4, 4);
  // The clip starts 0.1 beat after a sixteenth line; the arpeggio waits for the next line.
  const model::Clip clip = model::Clip::midi("keys", {key(48, 0, 2)}, 0.05 + 0.125 * 4, 1.5);
  const std::vector<model::Note> notes = proc::render_clip(device({{"arp", 1}}), clip, map);
  ASSERT_FALSE(notes.empty());
  const double clip_beat = map.sec_to_beat(clip.start);
  for (const auto& n : notes) {
    const double song_beat = clip_beat + n.start;
    EXPECT_NEAR(song_beat / 0.25, std::round(song_beat / 0.25), 1e-6) << song_beat;
  }
  EXPECT_GT(notes.front().start, 0.0);
}

TEST(RenderClip, ALatchedArpeggioFasterThanABlockStopsAfterTheClip) {
  // At 999 bpm a sixteenth of a beat is 180 samples, so every block plays a step.
  const tempo::TempoMap map(999, 4, 4);
  const model::Clip clip = model::Clip::midi("keys", {key(48, 0, 1)}, 0.0, 0.5);
  const std::vector<model::Note> notes =
      proc::render_clip(device({{"arp", 1}, {"arp_rate", 0.0625}, {"latch", 1}}), clip, map);
  ASSERT_FALSE(notes.empty());
  const double length_beats = map.sec_to_beat(clip.length);
  for (const auto& n : notes) EXPECT_LT(n.start, length_beats);
}

TEST(RenderClip, EmptyClipGivesNothing) {
  const tempo::TempoMap map(100, 3, 4);
  EXPECT_TRUE(proc::render_clip(device({}), model::Clip::midi("none", {}, 0, 4), map).empty());
}

}  // namespace
