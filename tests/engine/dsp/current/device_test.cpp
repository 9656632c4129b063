// The Current chord device: its key map, strums, accents, latch, counted notes, the
// arpeggiator, cues and progressions, the capture ring, and what a played chord sounds like
// through the Basic Synth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/current/library.h"
#include "engine/current/setup.h"
#include "engine/dsp/current/current.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/synth/synth.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/alloc_counter.h"

namespace {

using dsp::MidiEvent;

struct At {
  std::uint64_t time;  // device samples
  std::uint8_t status;
  std::uint8_t note;
  std::uint8_t velocity;
};

MidiEvent msg(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::uint32_t offset = 0) {
  return MidiEvent{offset, {status, d1, d2}, 3};
}

// A Current driven block by block with events at absolute sample times.
struct Rig {
  proc::Current dev;
  std::uint64_t now = 0;
  std::vector<At> out;
  std::vector<MidiEvent> buffer;
  bool bypass = false;
  bool playing = false;
  double bpm = 120;

  explicit Rig(dsp::ParamMap params = {}, std::string state = R"({"set":"deep-house","tonic":"A"})") {
    dev.prepare(48000, 256);
    dev.set_state(state);
    dev.set_params(params);
    buffer.reserve(4096);
  }

  // Runs `frames` samples in blocks of 256; `events` are (absolute time, message).
  void run(std::uint64_t frames, std::vector<std::pair<std::uint64_t, MidiEvent>> events = {}) {
    std::size_t next = 0;
    const std::uint64_t end = now + frames;
    while (now < end) {
      const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(256, end - now));
      std::vector<MidiEvent> block;
      while (next < events.size() && events[next].first < now + n) {
        MidiEvent e = events[next++].second;
        e.offset = static_cast<std::uint32_t>(events[next - 1].first - now);
        block.push_back(e);
      }
      dsp::BlockCtx ctx;
      ctx.events = block;
      ctx.bpm = bpm;
      ctx.position = now;
      ctx.playing = playing;
      buffer.clear();
      dev.process_midi(n, ctx, {}, bypass, buffer);
      for (const MidiEvent& e : buffer) out.push_back({now + e.offset, e.data[0], e.data[1], e.data[2]});
      now += n;
    }
  }
  std::vector<At> ons() const {
    std::vector<At> v;
    for (const At& a : out) {
      if ((a.status & 0xF0) == 0x90 && a.velocity > 0) v.push_back(a);
    }
    return v;
  }
  std::vector<At> offs() const {
    std::vector<At> v;
    for (const At& a : out) {
      if ((a.status & 0xF0) == 0x80) v.push_back(a);
    }
    return v;
  }
  std::vector<int> on_notes() const {
    std::vector<int> v;
    for (const At& a : ons()) v.push_back(a.note);
    return v;
  }
  std::vector<int> sounding() const {
    std::vector<int> count(128, 0);
    for (const At& a : out) {
      if ((a.status & 0xF0) == 0x90 && a.velocity > 0) count[a.note] = 1;
      if ((a.status & 0xF0) == 0x80) count[a.note] = 0;
    }
    std::vector<int> v;
    for (int k = 0; k < 128; ++k) {
      if (count[k]) v.push_back(k);
    }
    return v;
  }
};

// The notes the device's own set-up plays for a slot, voiced from nothing.
std::vector<int> expected_slot(const dsp::ParamMap& params, unsigned slot) {
  const current::Setup s = current::setup(params, current::State::parse(current::default_state()));
  voicing::VoiceCfg cfg = s.cfg;
  cfg.style = s.slots[slot].style;
  const voicing::Notes all = voicing::voice(s.slots[slot].chord.rt(), cfg, voicing::Notes{}).all();
  return std::vector<int>(all.note.begin(), all.note.begin() + all.count);
}

TEST(CurrentDevice, ParameterRowsMatchTheRegistryTable) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("current");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->params.size(), current::k_row_count);
  for (std::size_t r = 0; r < current::k_row_count; ++r) {
    EXPECT_EQ(info->params[r].name, current::k_rows[r].name);
    EXPECT_EQ(info->params[r].default_value, current::k_rows[r].value) << current::k_rows[r].name;
  }
  EXPECT_NE(dynamic_cast<proc::Current*>(dsp::create("current").get()), nullptr);
}

TEST(CurrentDevice, KeyboardAndPadKeyMaps) {
  struct Case {
    double layout;
    int key;
    int slot;  // -1: outside
  };
  const Case cases[] = {{0, 48, 0},  {0, 59, 6},  {0, 60, 7},  {0, 71, 13}, {0, 49, 14},
                        {0, 58, 18}, {0, 61, 19}, {0, 70, 23}, {0, 47, -1}, {0, 72, -1},
                        {1, 36, 0},  {1, 44, 15}, {1, 48, 7},  {1, 51, 10}, {1, 52, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " key " << c.key);
    const dsp::ParamMap params{{"layout", c.layout}, {"outside", 0}};
    Rig rig(params);
    rig.run(256, {{0, msg(0x90, static_cast<std::uint8_t>(c.key), 100)}});
    if (c.slot < 0) {
      EXPECT_TRUE(rig.out.empty());
    } else {
      EXPECT_EQ(rig.sounding(), expected_slot(params, static_cast<unsigned>(c.slot)));
      EXPECT_EQ(rig.dev.tap()->bin(10), static_cast<float>(c.slot + 1));
    }
  }
}

TEST(CurrentDevice, OutsideKeysAndScaleLock) {
  // The key is C major: F# snaps down to F, the lower neighbour winning the tie.
  const dsp::ParamMap c_major{{"key", 0}, {"scale", 0}};
  const std::string state = R"({"set":"deep-house","tonic":"C"})";
  struct Case {
    double outside;
    double mode;
    int key;
    std::vector<int> plays;
  };
  const Case cases[] = {
      {0, 0, 30, {}}, {1, 0, 30, {30}}, {2, 0, 30, {29}}, {1, 1, 49, {48}}, {1, 1, 50, {50}}};
  for (const Case& c : cases) {
    dsp::ParamMap p = c_major;
    p.insert_or_assign("outside", c.outside);
    p.insert_or_assign("mode", c.mode);
    p.insert_or_assign("velocity", 20);
    Rig rig(p, state);
    rig.run(256, {{0, msg(0x90, static_cast<std::uint8_t>(c.key), 90)}});
    EXPECT_EQ(rig.on_notes(), c.plays) << c.key;
    // A single note keeps the played velocity, not the fixed one.
    for (const At& a : rig.ons()) EXPECT_EQ(a.velocity, 90);
  }
}

TEST(CurrentDevice, StrumOffsetsAndDirections) {
  // A close four-voice chord without bass, so every voice strums.
  const dsp::ParamMap base{{"bass", 0}, {"voicing", 1}, {"voices", 4}, {"strum_ms", 30}};
  struct Case {
    double dir;
    std::vector<std::uint64_t> delays;  // lowest note first
  };
  for (const Case& c : {Case{0, {0, 1440, 2880, 4320}}, Case{1, {4320, 2880, 1440, 0}}}) {
    dsp::ParamMap p = base;
    p.insert_or_assign("strum_dir", c.dir);
    Rig rig(p);
    rig.run(6000, {{100, msg(0x90, 48, 100)}});
    std::vector<At> ons = rig.ons();
    ASSERT_EQ(ons.size(), 4u);
    std::sort(ons.begin(), ons.end(), [](const At& a, const At& b) { return a.note < b.note; });
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(ons[i].time - 100, c.delays[i]) << "dir " << c.dir << " voice " << i;
  }
  // With a bass note, going down, the bass and the top voice sound at the strike.
  dsp::ParamMap p = base;
  p.insert_or_assign("bass", 1);
  p.insert_or_assign("strum_dir", 1);
  Rig rig(p);
  rig.run(8000, {{0, msg(0x90, 48, 100)}});
  std::vector<At> ons = rig.ons();
  ASSERT_GE(ons.size(), 3u);
  std::sort(ons.begin(), ons.end(), [](const At& a, const At& b) { return a.note < b.note; });
  EXPECT_EQ(ons.front().time, 0u);
  EXPECT_EQ(ons.back().time, 0u);
  EXPECT_GT(ons[1].time, 0u);
}

TEST(CurrentDevice, AlternateStrumAndAccent) {
  Rig rig({{"bass", 0}, {"voicing", 1}, {"voices", 3}, {"strum_ms", 10}, {"strum_dir", 2}});
  std::vector<std::pair<std::uint64_t, MidiEvent>> ev;
  for (int i = 0; i < 3; ++i) {
    ev.push_back({static_cast<std::uint64_t>(i) * 4800, msg(0x90, 48, 100)});
    ev.push_back({static_cast<std::uint64_t>(i) * 4800 + 2400, msg(0x80, 48, 0)});
  }
  rig.run(15000, ev);
  std::vector<At> ons = rig.ons();
  ASSERT_EQ(ons.size(), 9u);
  // Up: the lowest note first; down: the highest first; then up again.
  for (int chord = 0; chord < 3; ++chord) {
    const At& first = ons[static_cast<std::size_t>(chord * 3)];
    const auto lo = std::min({ons[chord * 3].note, ons[chord * 3 + 1].note, ons[chord * 3 + 2].note});
    EXPECT_EQ(first.note == lo, chord != 1) << chord;
  }

  Rig accent({{"bass", 1}, {"voicing", 1}, {"voices", 4}, {"accent", 1}});
  accent.run(256, {{0, msg(0x90, 48, 100)}});
  std::vector<At> v = accent.ons();
  std::sort(v.begin(), v.end(), [](const At& a, const At& b) { return a.note < b.note; });
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v.front().velocity, 90);  // the bass
  for (std::size_t i = 1; i + 1 < v.size(); ++i) EXPECT_EQ(v[i].velocity, 80);
  EXPECT_EQ(v.back().velocity, 118);
}

TEST(CurrentDevice, SharedNotesRetriggerAndHeldSetups) {
  // Main 1 and rich 1 of the default set share notes: releasing one keeps them sounding.
  Rig rig({{"bass", 0}, {"lead", 0}});
  rig.run(512, {{0, msg(0x90, 48, 100)}, {100, msg(0x90, 60, 100)}, {200, msg(0x80, 48, 0)}});
  const std::vector<int> second = expected_slot({{"bass", 0}, {"lead", 0}}, 7);
  std::vector<int> still = rig.sounding();
  EXPECT_EQ(still, second);
  rig.run(256, {{rig.now, msg(0x80, 60, 0)}});
  EXPECT_TRUE(rig.sounding().empty());

  // The same key struck twice: the first chord's notes go off before the second's come on.
  Rig twice({{"bass", 0}});
  twice.run(512, {{0, msg(0x90, 50, 100)}, {300, msg(0x90, 50, 100)}});
  for (const At& a : twice.out) {
    if (a.time != 300) continue;
    EXPECT_TRUE((a.status & 0xF0) == 0x80 || a.status == 0x90);
  }
  ASSERT_FALSE(twice.out.empty());
  const auto first_on_at_300 = std::find_if(twice.out.begin(), twice.out.end(),
                                            [](const At& a) { return a.time == 300 && a.status == 0x90; });
  const auto last_off_at_300 = std::find_if(twice.out.rbegin(), twice.out.rend(),
                                            [](const At& a) { return a.time == 300 && a.status == 0x80; });
  ASSERT_NE(first_on_at_300, twice.out.end());
  ASSERT_NE(last_off_at_300, twice.out.rend());
  EXPECT_LT(std::distance(twice.out.begin(), last_off_at_300.base()) - 1,
            std::distance(twice.out.begin(), first_on_at_300));

  // New parameters while a key is held: the release ends exactly the notes it struck.
  Rig held({{"bass", 0}});
  held.run(256, {{0, msg(0x90, 48, 100)}});
  const std::vector<int> struck = held.sounding();
  held.dev.set_params({{"bass", 0}, {"key", 2}});
  held.run(256, {{held.now, msg(0x80, 48, 0)}});
  EXPECT_TRUE(held.sounding().empty());
  EXPECT_EQ(held.offs().size(), struck.size());
}

TEST(CurrentDevice, LatchAllNotesOffChannelSixteenAndBypass) {
  const dsp::ParamMap latched{{"bass", 0}, {"latch", 1}, {"lead", 0}};
  Rig rig(latched);
  rig.run(512, {{0, msg(0x90, 48, 100)}, {100, msg(0x80, 48, 0)}});
  EXPECT_EQ(rig.sounding(), expected_slot(latched, 0));  // released but latched
  // The next chord replaces it, and switching latch off keeps only what a key still holds.
  rig.run(256, {{rig.now, msg(0x90, 50, 100)}});
  EXPECT_EQ(rig.sounding(), expected_slot(latched, 1));
  rig.dev.set_params({{"bass", 0}, {"latch", 0}, {"lead", 0}});
  rig.run(256);
  EXPECT_EQ(rig.sounding(), expected_slot(latched, 1));
  rig.run(256, {{rig.now, msg(0x80, 50, 0)}});
  EXPECT_TRUE(rig.sounding().empty());

  // Controller 123 silences everything and is passed on.
  Rig cc({{"strum_ms", 200}, {"bass", 0}});
  cc.run(256, {{0, msg(0x90, 48, 100)}, {10, msg(0xB0, 123, 0)}});
  EXPECT_TRUE(cc.sounding().empty());
  EXPECT_EQ(cc.out.back().status, 0xB0);
  cc.run(20000);
  EXPECT_EQ(cc.ons().size(), 1u);  // the strummed voices never came
  // The controller leaves no capture record: the newest is the silenced note's release.
  const std::vector<proc::Captured> captured = cc.dev.link()->capture->read();
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_FALSE(captured.back().on);
  EXPECT_EQ(captured.back().note, cc.ons().front().note);

  // Channel 16 passes through on channel 1 and strikes nothing.
  Rig ch16;
  ch16.run(256, {{0, msg(0x9F, 48, 100)}});
  EXPECT_EQ(ch16.on_notes(), std::vector<int>{48});
  EXPECT_EQ(ch16.out[0].status, 0x90);

  // Bypass toggled while a strummed chord is held: the voices not yet played are dropped and
  // the ones playing go off at the release.
  Rig by({{"strum_ms", 100}, {"bass", 0}});
  by.run(256, {{0, msg(0x90, 48, 100)}});
  const std::size_t played = by.ons().size();
  by.bypass = true;
  by.run(20000);
  EXPECT_EQ(by.ons().size(), played);
  by.run(256, {{by.now, msg(0x80, 48, 0)}});
  EXPECT_TRUE(by.sounding().empty());
}

TEST(CurrentDevice, ArpeggiatorOrdersAndTiming) {
  // One octave of the pool at 120 bpm, a sixteenth per step: a step every 6000 samples, gate 0.6.
  struct Case {
    double arp;
    double octaves;
    std::vector<int> order;  // indices into the pool (+ pool size per octave)
  };
  const Case cases[] = {{1, 2, {0, 1, 2, 3, 4, 5, 6, 7, 0}},
                        {3, 1, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
                        {2, 1, {3, 2, 1, 0, 3, 2, 1, 0, 3}}};
  for (const Case& c : cases) {
    const dsp::ParamMap p{
        {"arp", c.arp}, {"arp_octaves", c.octaves}, {"bass", 0}, {"voicing", 1}, {"voices", 4}};
    Rig rig(p);
    rig.run(6000 * 9, {{0, msg(0x90, 48, 100)}});
    std::vector<int> pool = expected_slot(p, 0);
    ASSERT_EQ(pool.size(), 4u);
    const std::vector<At> ons = rig.ons();
    ASSERT_EQ(ons.size(), c.order.size()) << c.arp;
    for (std::size_t i = 0; i < ons.size(); ++i) {
      const int idx = c.order[i];
      EXPECT_EQ(ons[i].note, pool[static_cast<std::size_t>(idx % 4)] + 12 * (idx / 4))
          << c.arp << " step " << i;
      EXPECT_EQ(ons[i].time, 6000u * i);
    }
    const std::vector<At> offs = rig.offs();
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(offs.front().time, 3600u);
  }

  // Synced to the song: struck just after a grid line, the first step waits for the next one.
  Rig synced({{"arp", 1}, {"bass", 0}});
  synced.playing = true;
  synced.run(6000 * 3, {{100, msg(0x90, 48, 100)}});
  ASSERT_FALSE(synced.ons().empty());
  EXPECT_EQ(synced.ons().front().time, 6000u);

  // Pattern 5 (offbeat) with eighth steps strikes the chord on the offbeats only.
  Rig pattern(
      {{"arp", 6}, {"arp_pattern", 5}, {"arp_rate", 0.5}, {"bass", 0}, {"voicing", 1}, {"voices", 3}});
  pattern.run(12000 * 8, {{0, msg(0x90, 48, 100)}});
  std::vector<std::uint64_t> times;
  for (const At& a : pattern.ons()) {
    if (times.empty() || times.back() != a.time) times.push_back(a.time);
  }
  EXPECT_EQ(times, (std::vector<std::uint64_t>{12000, 36000, 60000, 84000}));
}

TEST(CurrentDevice, CuesAndProgressionPlayback) {
  Rig rig({{"bass", 0}, {"latch", 1}});
  const std::shared_ptr<proc::Link> link = proc::link_for(rig.dev.tap());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link, rig.dev.link());

  proc::Cue slot;
  slot.kind = proc::Cue::Kind::Slot;
  slot.slot = 2;
  ASSERT_TRUE(link->send(slot));
  rig.run(256);
  EXPECT_EQ(rig.sounding(), expected_slot({{"bass", 0}, {"latch", 1}}, 2));
  EXPECT_EQ(rig.dev.tap()->bin(8), 4.0f);  // slot 2 held
  slot.on = false;
  link->send(slot);
  rig.run(256);
  EXPECT_FALSE(rig.sounding().empty());  // latched

  // Two steps of 3.95 beats four beats apart at 120 bpm: the second starts 96000 samples after
  // the play cue and the playback ends at 190800.
  proc::Cue stop;
  stop.kind = proc::Cue::Kind::Stop;
  link->send(stop);
  const theory::RtChord am = theory::ChordSym::parse("Am").value().rt();
  for (float at : {0.0f, 4.0f}) {
    proc::Cue step;
    step.kind = proc::Cue::Kind::Step;
    step.at = at;
    step.len = 3.95f;
    step.chord = am;
    link->send(step);
  }
  proc::Cue play;
  play.kind = proc::Cue::Kind::Play;
  link->send(play);
  const std::uint64_t start = rig.now;
  rig.out.clear();
  rig.run(200000);
  std::vector<std::uint64_t> on_times;
  for (const At& a : rig.ons()) {
    if (on_times.empty() || on_times.back() != a.time - start) on_times.push_back(a.time - start);
  }
  EXPECT_EQ(on_times, (std::vector<std::uint64_t>{0, 96000}));
  EXPECT_EQ(rig.offs().back().time - start, 190800u);
  EXPECT_TRUE(rig.sounding().empty());
  EXPECT_EQ(rig.dev.tap()->bin(12), 0.0f);
}

// Starting playback opens the block with "all notes off"; a slot pressed just then still sounds.
TEST(CurrentDevice, ACuePressedAsPlaybackStartsOutlivesTheBlocksReset) {
  Rig rig({{"bass", 0}});
  const std::shared_ptr<proc::Link> link = proc::link_for(rig.dev.tap());
  ASSERT_NE(link, nullptr);
  proc::Cue slot;
  slot.kind = proc::Cue::Kind::Slot;
  slot.slot = 1;
  ASSERT_TRUE(link->send(slot));
  rig.run(256, {{0, msg(0xB0, 123, 0)}, {0, msg(0xB0, 64, 0)}});
  EXPECT_EQ(rig.sounding(), expected_slot({{"bass", 0}}, 1));
}

TEST(CurrentDevice, CaptureRingKeepsTheNewest) {
  Rig rig({{"mode", 1}});
  std::vector<std::pair<std::uint64_t, MidiEvent>> ev;
  // 9000 key presses of one note give 18000 capture records.
  for (std::uint64_t i = 0; i < 9000; ++i) {
    ev.push_back({i * 8, msg(0x90, 60, 100)});
    ev.push_back({i * 8 + 4, msg(0x80, 60, 0)});
  }
  rig.run(9000 * 8, ev);
  const std::vector<proc::Captured> got = rig.dev.link()->capture->read();
  ASSERT_EQ(got.size(), proc::CaptureRing::k_records);
  EXPECT_EQ(got.back().time, 8999u * 8 + 4);
  EXPECT_FALSE(got.back().on);
  EXPECT_TRUE(got[got.size() - 2].on);
  // Of 18000 records the first 1616 are gone: the oldest left is press 808.
  EXPECT_EQ(got.front().time, 808u * 8);
  EXPECT_TRUE(got.front().on);
}

TEST(CurrentDevice, ProcessingAllocatesNothing) {
  Rig rig({{"arp", 1}, {"strum_ms", 20}, {"humanize_ms", 5}, {"humanize_vel", 0.5}});
  rig.run(256);
  std::vector<MidiEvent> out;
  out.reserve(4096);
  const MidiEvent keys[] = {msg(0x90, 48, 100, 0), msg(0x90, 52, 100, 10), msg(0x90, 61, 100, 20),
                            msg(0x80, 52, 0, 100), msg(0x90, 30, 100, 120)};
  dsp::BlockCtx ctx;
  ctx.events = keys;
  ctx.playing = true;
  test::AllocScope scope;
  for (int i = 0; i < 50; ++i) {
    out.clear();
    rig.dev.process_midi(256, ctx, {}, false, out);
    ctx.events = {};
  }
  EXPECT_EQ(scope.count(), 0u);
  const dsp::ParamMap playing{{"arp", 1}, {"strum_ms", 40}};
  test::AllocScope live;
  rig.dev.set_params(playing);  // a playing setting: taken live
  EXPECT_EQ(live.count(), 0u);
}

TEST(CurrentDevice, InstallPrebuiltTakesOnlyItsOwnType) {
  proc::Current dev;
  proc::Prebuilt p = proc::build({{"key", 0}, {"scale", 0}}, current::State::parse(R"({"set":"pop"})"));
  EXPECT_TRUE(dev.install_prebuilt(p));
  struct Other : dsp::Prebuilt {};
  EXPECT_FALSE(dev.install_prebuilt(Other{}));
}

// Goertzel power of one frequency over a stretch of samples.
// Hann-windowed, so a neighbouring note's tone does not leak into it.
double power(const std::vector<float>& x, std::size_t from, std::size_t n, double hz) {
  const double w = 2 * std::numbers::pi * hz / 48000.0;
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < from + n && i < x.size(); ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - from) / static_cast<double>(n));
    const double s = x[i] * hann + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

double hz_of(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Renders keys through a Current into the Basic Synth (sine) and returns the left channel.
std::vector<float> through_synth(const dsp::ParamMap& params, std::uint64_t frames,
                                 std::vector<std::pair<std::uint64_t, MidiEvent>> keys) {
  proc::Current cur;
  cur.prepare(48000, 256);
  cur.set_state(std::string(R"({"set":"deep-house","tonic":"A"})"));
  cur.set_params(params);
  dsp::synth::Synth synth;
  synth.prepare(48000, 256);
  synth.set_params({{"wave", 2}, {"attack_ms", 0.5}, {"sustain", 1}, {"cutoff", 18000}});
  std::vector<float> left;
  std::vector<float> l(256), r(256);
  std::vector<MidiEvent> out;
  out.reserve(4096);
  std::size_t next = 0;
  for (std::uint64_t now = 0; now < frames; now += 256) {
    std::vector<MidiEvent> block;
    while (next < keys.size() && keys[next].first < now + 256) {
      MidiEvent e = keys[next].second;
      e.offset = static_cast<std::uint32_t>(keys[next].first - now);
      block.push_back(e);
      ++next;
    }
    dsp::BlockCtx ctx;
    ctx.events = block;
    out.clear();
    cur.process_midi(256, ctx, {}, false, out);
    dsp::BlockCtx ictx;
    ictx.events = out;
    synth.process(l, r, ictx);
    left.insert(left.end(), l.begin(), l.end());
  }
  return left;
}

TEST(CurrentDevice, PlayedChordSoundsItsNotesThroughTheSynth) {
  const dsp::ParamMap p{{"bass", 0}, {"voicing", 1}, {"voices", 4}};
  const std::vector<float> audio = through_synth(p, 48000, {{0, msg(0x90, 48, 110)}});
  const std::vector<int> chord = expected_slot(p, 0);
  ASSERT_EQ(chord.size(), 4u);
  double weakest = 1e300;
  for (int n : chord) weakest = std::min(weakest, power(audio, 4800, 19200, hz_of(n)));
  // Every chord note is far louder than the semitones around the chord.
  for (int n = chord.front() - 2; n <= chord.back() + 2; ++n) {
    if (std::find(chord.begin(), chord.end(), n) != chord.end()) continue;
    EXPECT_LT(power(audio, 4800, 19200, hz_of(n)) * 20, weakest) << "note " << n;
  }
}

TEST(CurrentDevice, StrumOffsetsAreHeardThroughTheSynth) {
  // 100 ms between voices, going up: each voice's tone starts 4800 samples after the one below.
  const dsp::ParamMap p{{"bass", 0}, {"voicing", 1}, {"voices", 3}, {"strum_ms", 100}};
  const std::vector<float> audio = through_synth(p, 24000, {{0, msg(0x90, 48, 110)}});
  const std::vector<int> chord = expected_slot(p, 0);
  ASSERT_EQ(chord.size(), 3u);
  for (std::size_t v = 0; v < chord.size(); ++v) {
    // Heard in the window after its start, silent in the window before it.
    const std::size_t start = 4800 * v;
    const double after = power(audio, start + 600, 2400, hz_of(chord[v]));
    const double before = v == 0 ? 0.0 : power(audio, start - 3000, 2400, hz_of(chord[v]));
    EXPECT_GT(after, 100 * (before + 1e-9)) << "voice " << v;
  }
}

}  // namespace
