#include "engine/dsp/videz/seq.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using dsp::videz::seq::Event;
using dsp::videz::seq::EventKind;
using dsp::videz::seq::Gen;

// Every event up to `until`, with a step of 100 samples.
std::vector<Event> run(Gen& g, std::int64_t until) {
  std::vector<Event> out;
  for (std::int64_t t = 1; t <= until; t += 7)
    while (auto e = g.pop_due(t)) out.push_back(*e);
  return out;
}

std::vector<int> ons(const std::vector<Event>& events) {
  std::vector<int> notes;
  for (const Event& e : events)
    if (e.kind != EventKind::note_off) notes.push_back(e.note);
  return notes;
}

Gen arp(std::uint8_t mode, std::uint32_t octaves) {
  Gen g;
  g.settings.arp_on = true;
  g.settings.mode = mode;
  g.settings.octaves = octaves;
  g.set_step_samples(100);
  for (std::uint8_t n : {67, 60, 64}) g.add_key(n, 90, 0, false);
  return g;
}

TEST(VidezPatternGenerator, ArpeggiatorOrders) {
  struct Case {
    std::uint8_t mode;
    std::uint32_t octaves;
    std::vector<int> notes;
  };
  const Case cases[] = {
      {0, 1, {60, 64, 67, 60, 64, 67}},
      {3, 1, {67, 60, 64, 67, 60, 64}},
      {1, 1, {67, 64, 60, 67, 64, 60}},
      {2, 2, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
  };
  for (const Case& c : cases) {
    Gen g = arp(c.mode, c.octaves);
    const auto notes = ons(run(g, 100 * std::int64_t(c.notes.size()) - 50));
    EXPECT_EQ(notes, c.notes) << int(c.mode);
  }
  // Random: the same order from every fresh generator.
  Gen a = arp(4, 2), b = arp(4, 2);
  EXPECT_EQ(ons(run(a, 2000)), ons(run(b, 2000)));
}

TEST(VidezPatternGenerator, GateAndLegatoTiming) {
  Gen g = arp(0, 1);
  g.settings.gate = 0.5;
  const auto events = run(g, 250);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].time, 0);
  EXPECT_EQ(events[1].kind, EventKind::note_off);
  EXPECT_EQ(events[1].time, 50);
  EXPECT_EQ(events[2].time, 100);
  Gen l = arp(0, 1);
  l.settings.gate = 1;
  const auto legato = run(l, 250);
  ASSERT_EQ(legato.size(), 3u);
  EXPECT_EQ(legato[1].kind, EventKind::legato_on);
  EXPECT_TRUE(legato[1].glide);
}

Gen sequencer(const std::vector<dsp::videz::seq::Step>& steps, std::uint8_t key = 60,
              std::uint8_t vel = 127) {
  Gen g;
  g.settings.seq_on = true;
  for (std::size_t i = 0; i < steps.size(); ++i) g.settings.steps[i] = steps[i];
  g.settings.length = std::uint32_t(steps.size());
  g.set_step_samples(100);
  g.add_key(key, vel, 0, false);
  return g;
}

TEST(VidezPatternGenerator, SequencerStepsTiesRestsAndAccents) {
  using S = dsp::videz::seq::Step;
  // Step 1 tied into a rest: the note lasts two steps; step 3 a new attack.
  Gen g = sequencer({S{true, true, false, false, 0}, S{false, false, false, false, 0},
                     S{true, false, true, false, 7}, S{false, false, false, false, 0}});
  const auto e = run(g, 399);
  ASSERT_GE(e.size(), 4u);
  EXPECT_EQ(e[0].kind, EventKind::note_on);
  EXPECT_EQ(e[0].velocity, 100);  // a key of 127 plays steps at 100
  EXPECT_EQ(e[1].kind, EventKind::note_off);
  EXPECT_EQ(e[1].time, 200);
  EXPECT_EQ(e[2].kind, EventKind::note_on);
  EXPECT_EQ(e[2].note, 67);
  EXPECT_EQ(e[2].velocity, 127);
  EXPECT_TRUE(e[2].accent);
  // A tie carries through one rest only: a second rest ends the note, even a tied one.
  Gen two = sequencer({S{true, true, false, false, 0}, S{false, true, false, false, 0},
                       S{false, true, false, false, 0}, S{false, false, false, false, 0}});
  const auto rests = run(two, 399);
  ASSERT_EQ(rests.size(), 2u);
  EXPECT_EQ(rests[1].kind, EventKind::note_off);
  EXPECT_EQ(rests[1].time, 200);
  // A tied step into the same note: no new attack.
  Gen t = sequencer({S{true, true, false, false, 0}, S{true, false, false, false, 0}});
  const auto tied = run(t, 150);
  ASSERT_EQ(tied.size(), 2u);
  EXPECT_EQ(tied[1].kind, EventKind::legato_on);
  EXPECT_FALSE(tied[1].glide);
}

TEST(VidezPatternGenerator, LengthSwingLatchAndRelease) {
  using S = dsp::videz::seq::Step;
  std::vector<S> steps(16);
  for (std::size_t i = 0; i < 16; ++i) steps[i].note = std::int8_t(i);
  Gen g = sequencer(steps);
  g.settings.length = 4;
  EXPECT_EQ(ons(run(g, 750)), (std::vector<int>{60, 61, 62, 63, 60, 61, 62, 63}));
  // Swing 0.5 delays every second step by half a step.
  Gen s = sequencer(steps);
  s.settings.swing = 0.5;
  std::vector<std::int64_t> times;
  for (const Event& e : run(s, 390))
    if (e.kind != EventKind::note_off) times.push_back(e.time);
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 150, 200, 350}));
  // Latch: releasing keeps it running; a new key replaces the chord and transposes.
  Gen l = sequencer({S{}});
  l.settings.seq_latch = true;
  EXPECT_FALSE(l.key_off(60));
  EXPECT_TRUE(l.running());
  l.add_key(62, 100, 0, false);
  EXPECT_EQ(ons(run(l, 50)).back(), 62);
  // Without latch, the last key stops it and names the sounding note.
  Gen u = sequencer({S{}});
  (void)run(u, 10);
  EXPECT_EQ(u.key_off(60), 60);
  EXPECT_FALSE(u.running());
}

TEST(VidezPatternGenerator, TransportStartReanchorsAFreeClockStartedAtZero) {
  // A free-running start at clock 0 leaves the origin at 0; the transport's start must
  // still lock the count to the grid instead of replaying every step up to the position.
  Gen g = arp(0, 1);
  (void)run(g, 300);
  g.align_to_grid(100050);
  EXPECT_EQ(g.counter(), 1001);
  const auto e = g.pop_due(100050 + 200);
  ASSERT_TRUE(e);
  EXPECT_GE(e->time, 100050);
}

}  // namespace
