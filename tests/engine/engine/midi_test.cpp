// MIDI compilation and delivery, observed through what an instrument receives.

#include <gtest/gtest.h>

#include "engine/automation/lanes.h"
#include "engine/engine/midi_compile.h"
#include "engine/graph/note_preview.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "tests/engine/engine/fixture.h"
#include "tests/support/alloc_counter.h"

namespace enginetest {
namespace {

model::Clip midi_clip(double start, double length) {
  model::Clip c;
  c.id = "m";
  c.kind = model::ClipKind::midi;
  c.start = start;
  c.length = length;
  return c;
}

model::Note note(std::uint8_t pitch, double start, double length, std::uint8_t velocity = 100) {
  model::Note n;
  n.pitch = pitch;
  n.start = start;
  n.length = length;
  n.velocity = velocity;
  return n;
}

graph::TrackMidi compile(const model::Project& p, const model::Track& t) {
  tempo::TempoMap map(p.bpm, p.time_sig.first, p.time_sig.second);
  return graph::compile_midi(p, t, map, k_rate);
}

// At 120 bpm a beat is 0.5 s = 24000 samples.
TEST(MidiCompile, NotesAreClippedToTheClipAndClamped) {
  model::Project p = model::Project::new_("p", k_rate);
  auto t = track("i", model::TrackKind::instrument);
  auto c = midi_clip(1.0, 1.0);         // two beats
  c.notes = {note(60, 2.0, 1.0),        // starts at the clip end: dropped
             note(61, 1.5, 4.0),        // runs past the end: cut at the end
             note(200, 0.0, 0.0, 0),    // zero length: 0.01 beats; pitch and velocity clamped
             note(62, 0.0, 1.0, 255)};  // velocity above 127
  t.clips.push_back(c);
  const auto midi = compile(p, t);
  ASSERT_EQ(midi.events.size(), 6u);
  // Sorted by time; at equal time notes first, offs before ons.
  const auto& e = midi.events;
  EXPECT_EQ(e[0].time, 48000u);
  EXPECT_TRUE(e[0].on);
  EXPECT_EQ(e[0].number, 127);
  EXPECT_EQ(e[0].velocity, 1);
  EXPECT_EQ(e[1].number, 62);
  EXPECT_EQ(e[1].velocity, 127);
  EXPECT_EQ(e[2].time, 48000u + 240u);  // 0.01 beats
  EXPECT_FALSE(e[2].on);
  EXPECT_EQ(e[3].time, 48000u + 24000u);  // 62 ends at beat 1 ...
  EXPECT_FALSE(e[3].on);
  EXPECT_EQ(e[4].time, 48000u + 36000u);  // ... and 61 starts at beat 1.5
  EXPECT_TRUE(e[4].on);
  EXPECT_EQ(e[5].time, 96000u);  // cut at the clip end
  EXPECT_FALSE(e[5].on);
}

TEST(MidiCompile, ControllersResetAtTheClipEnd) {
  model::Project p = model::Project::new_("p", k_rate);
  auto t = track("i", model::TrackKind::instrument);
  auto c = midi_clip(0.0, 1.0);
  c.ctl = {model::Ctl{0.0, 128, 12000}, model::Ctl{0.5, 7, 30}, model::Ctl{0.5, 20, 99},
           model::Ctl{3.0, 21, 5}};
  t.clips.push_back(c);
  const auto midi = compile(p, t);
  const auto& e = midi.events;
  ASSERT_EQ(e.size(), 6u);  // bend, cc7, cc20, then resets of 7, 20 and the bend
  EXPECT_EQ(e[3].time, 47999u);
  EXPECT_EQ(e[3].number, 7);
  EXPECT_EQ(e[3].value, 127);
  EXPECT_EQ(e[4].number, 20);
  EXPECT_EQ(e[4].value, 0);
  EXPECT_EQ(e[5].kind, graph::k_bend);
  EXPECT_EQ(e[5].value, 8192);
}

TEST(MidiCompile, ExpressionUsesMemberChannelsOnlyForTide) {
  model::Project p = model::Project::new_("p", k_rate);
  auto t = track("i", model::TrackKind::instrument);
  auto c = midi_clip(0.0, 4.0);
  for (int i = 0; i < 16; ++i) {
    auto n = note(60, i * 0.25, 0.1);
    model::NoteExpr ex;
    ex.bend = {{0.0, 0.0}, {0.1, 2.0}};
    n.expr = ex;
    c.notes.push_back(n);
  }
  t.clips.push_back(c);
  auto plain = compile(p, t);
  for (const auto& e : plain.events) EXPECT_EQ(e.channel, 0);

  t.instrument = device("tide", "tide");
  t.instrument->params["mpe_bend_range"] = 48.0;
  auto mpe = compile(p, t);
  std::vector<int> channels;
  for (const auto& e : mpe.events) {
    if (e.kind == graph::k_note && e.on) channels.push_back(e.channel);
  }
  ASSERT_EQ(channels.size(), 16u);
  EXPECT_EQ(channels[0], 1);
  EXPECT_EQ(channels[1], 2);
  EXPECT_EQ(channels[15], 1);
  // The note-on comes first at its start, then bend, pressure and timbre.
  ASSERT_GE(mpe.events.size(), 4u);
  EXPECT_EQ(mpe.events[0].kind, graph::k_note);
  EXPECT_EQ(mpe.events[1].kind, graph::k_bend);
  EXPECT_EQ(mpe.events[1].value, 8192);
  EXPECT_EQ(mpe.events[2].kind, graph::k_pressure);
  EXPECT_EQ(mpe.events[3].kind, graph::k_timbre);
}

// A vocal device that names a track plays that track's notes where the track itself places
// them (through tempo changes, whatever its mute), once however many devices name it.
TEST(MidiCompile, ANamedSourceTracksNotesSteerTheVocalDevice) {
  model::Project p = model::Project::new_("p", k_rate);
  p.tempo.points = {{0.0, 120.0, false}, {2.0, 90.0, false}};
  auto keys = track("keys", model::TrackKind::instrument);
  keys.mute = true;
  auto c = midi_clip(0.5, 8.0);
  c.notes = {note(55, 0.0, 1.0), note(59, 3.0, 2.0, 90)};
  keys.clips.push_back(c);
  auto vox = track("vox");
  for (const char* type : {"tune", "vocoder"}) {
    model::Plugin d = device(std::string("fx_") + type, type);
    d.kind = model::PluginKind::builtin;
    d.params = {{"midi_target", 1.0}, {"notes", 2.0}};
    d.state = R"({"midi_from":"keys"})";
    vox.chain.push_back(d);
  }
  p.tracks = {keys, vox};
  const tempo::TempoMap map = tempo::map_of(p);
  const auto notes_of = [](const graph::TrackMidi& m) {
    std::vector<std::tuple<std::uint64_t, int, int, bool>> out;
    for (const auto& e : m.events) {
      if (e.kind == graph::k_note) out.emplace_back(e.time, e.number, e.velocity, e.on);
    }
    return out;
  };
  const auto own = graph::compile_midi(p, p.tracks[0], map, k_rate);
  const auto steered = graph::compile_midi(p, p.tracks[1], map, k_rate);
  EXPECT_TRUE(steered.steered);
  ASSERT_EQ(notes_of(own).size(), 4u);
  EXPECT_EQ(notes_of(steered), notes_of(own));

  // Gone, the source gives nothing; the track still takes MIDI (live notes, its own clips).
  p.tracks.erase(p.tracks.begin());
  const auto orphan = graph::compile_midi(p, p.tracks[0], map, k_rate);
  EXPECT_TRUE(orphan.steered);
  EXPECT_TRUE(orphan.events.empty());
}

struct InstRig : Rig {
  RecorderDevice* rec = nullptr;
  InstRig() {
    auto t = track("i", model::TrackKind::instrument);
    t.instrument = device("rec");
    auto c = midi_clip(0.0, 10.0);
    c.notes = {note(60, 0.0, 1.0), note(64, 0.5, 4.0)};
    c.ctl = {model::Ctl{0.25, 128, 10000}, model::Ctl{0.3, 74, 20}};
    t.clips.push_back(c);
    project.tracks.push_back(t);
    rec = &add_node<RecorderDevice>("rec");
    compile();
  }
};

TEST(MidiDelivery, EventsArriveAtTheirSampleInBlocks) {
  InstRig rig;
  rig.render(48000, 333);
  std::vector<Heard> notes;
  for (const auto& h : rig.rec->heard) notes.push_back(h);
  ASSERT_GE(notes.size(), 5u);
  EXPECT_EQ(notes[0].at, 0u);
  EXPECT_EQ(notes[0].status, 0x90);
  EXPECT_EQ(notes[1].at, 6000u);  // bend at 0.25 beats
  EXPECT_EQ(notes[1].status, 0xE0);
  EXPECT_EQ(notes[1].d1, 10000 & 127);
  EXPECT_EQ(notes[1].d2, 10000 >> 7);
  EXPECT_EQ(notes[2].at, 7200u);
  EXPECT_EQ(notes[2].status, 0xB0);
  EXPECT_EQ(notes[3].at, 12000u);
  EXPECT_EQ(notes[3].d1, 64);
  EXPECT_EQ(notes[4].at, 24000u);
  EXPECT_EQ(notes[4].status, 0x80);
  EXPECT_EQ(notes[4].d1, 60);
}

TEST(MidiDelivery, ResetEndsHeldNotesAndChasesControllers) {
  InstRig rig;
  rig.render(30000, 500);  // 64 sounds, bend and cc74 set
  rig.rec->heard.clear();
  graph::BlockIn in;
  in.reset = true;
  rig.render(500, 500, true, in);
  const auto& h = rig.rec->heard;
  // The sustain reset (controller 64) is kept from a built-in instrument by the pedal
  // emulation, so it does not appear here.
  ASSERT_EQ(h.size(), 5u);
  EXPECT_EQ(h[0].status, 0x80);
  EXPECT_EQ(h[0].d1, 64);
  EXPECT_EQ(h[1].status, 0xB0);
  EXPECT_EQ(h[1].d1, 123);
  EXPECT_EQ(h[2].status, 0xE0);
  EXPECT_EQ(h[2].d2, 0x40);
  // Chased, latest first: cc74 then the bend.
  EXPECT_EQ(h[3].status, 0xB0);
  EXPECT_EQ(h[3].d1, 74);
  EXPECT_EQ(h[4].status, 0xE0);
  EXPECT_EQ(h[4].d1, 10000 & 127);
}

TEST(MidiDelivery, RecompileEndsOnlyNotesGoneFromTheNewList) {
  InstRig rig;
  rig.render(30000, 500);  // 64 held
  rig.rec->heard.clear();
  rig.project.tracks[0].clips[0].notes.push_back(note(70, 9.0, 0.5));
  rig.compile();
  rig.render(500, 500);
  EXPECT_TRUE(rig.rec->heard.empty());  // 64 still sounds in the new list
  rig.project.tracks[0].clips[0].notes.erase(rig.project.tracks[0].clips[0].notes.begin() + 1);
  rig.compile();
  rig.render(500, 500);
  ASSERT_EQ(rig.rec->heard.size(), 1u);
  EXPECT_EQ(rig.rec->heard[0].status, 0x80);
  EXPECT_EQ(rig.rec->heard[0].d1, 64);
}

TEST(MidiDelivery, SustainPedalHoldsReleasedKeysForBuiltinInstruments) {
  Rig rig;
  auto t = track("i", model::TrackKind::instrument);
  t.instrument = device("rec");
  t.armed = true;
  rig.project.tracks.push_back(t);
  auto& rec = rig.add_node<RecorderDevice>("rec");
  rig.compile();
  auto ev = [](std::uint32_t off, std::uint8_t s, std::uint8_t a, std::uint8_t b) {
    dsp::MidiEvent e;
    e.offset = off;
    e.data[0] = s;
    e.data[1] = a;
    e.data[2] = b;
    return e;
  };
  std::vector<dsp::MidiEvent> live = {ev(0, 0x90, 60, 90), ev(1, 0xB0, 64, 127), ev(2, 0x80, 60, 0),
                                      ev(3, 0x90, 60, 80), ev(4, 0x80, 60, 0),   ev(5, 0xB0, 64, 0)};
  graph::BlockIn in;
  in.live = live;
  rig.render(64, 64, false, in);
  const auto& h = rec.heard;
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].status, 0x90);
  EXPECT_EQ(h[1].status, 0x80);  // struck again while held: ended first
  EXPECT_EQ(h[1].at, 3u);
  EXPECT_EQ(h[2].status, 0x90);
  EXPECT_EQ(h[3].status, 0x80);  // pedal up releases it
  EXPECT_EQ(h[3].at, 5u);
}

TEST(MidiDelivery, LiveInputFiltersByChannelAndNeedsArmOrMonitor) {
  Rig rig;
  auto t = track("i", model::TrackKind::instrument);
  t.instrument = device("rec");
  t.midi_ch = 2;
  rig.project.tracks.push_back(t);
  auto& rec = rig.add_node<RecorderDevice>("rec");
  rig.compile();
  std::vector<dsp::MidiEvent> live(2);
  live[0].data[0] = 0x90;  // channel 1
  live[0].data[1] = 60;
  live[0].data[2] = 1;
  live[1] = live[0];
  live[1].data[0] = 0x91;  // channel 2
  graph::BlockIn in;
  in.live = live;
  rig.render(64, 64, false, in);
  EXPECT_TRUE(rec.heard.empty());  // neither armed nor monitoring
  rig.project.tracks[0].armed = true;
  rig.compile();
  rig.render(64, 64, false, in);
  ASSERT_EQ(rec.heard.size(), 1u);
  EXPECT_EQ(rec.heard[0].status, 0x91);
  rec.heard.clear();
  in.offline = true;
  rig.render(64, 64, false, in);
  EXPECT_TRUE(rec.heard.empty());
}

TEST(MidiDelivery, PreviewsReachTheNamedTrackInOrder) {
  Rig rig;
  auto t = track("i", model::TrackKind::instrument);
  t.instrument = device("rec");
  rig.project.tracks.push_back(t);
  auto& rec = rig.add_node<RecorderDevice>("rec");
  rig.compile();
  rig.previews.push("i", 130, 200);
  rig.previews.push("i", 130, 0);
  rig.previews.push("other", 60, 100);
  rig.render(64, 64, false);
  ASSERT_EQ(rec.heard.size(), 2u);
  EXPECT_EQ(rec.heard[0].status, 0x90);
  EXPECT_EQ(rec.heard[0].d1, 2);
  EXPECT_EQ(rec.heard[0].d2, 127);
  EXPECT_EQ(rec.heard[1].status, 0x80);
  EXPECT_TRUE(rig.previews.pending());  // "other" still waits
}

// A MIDI effect that passes everything through (the interface's default).
class PassMidi : public dsp::Processor {
 public:
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx&) noexcept override {}
  void reset() noexcept override {}
};

// An armed instrument track with a MIDI effect and one clip note at sample 6000.
struct BusyRig : Rig {
  RecorderDevice* rec = nullptr;
  BusyRig() {
    auto t = track("i", model::TrackKind::instrument);
    t.instrument = device("rec");
    t.midi_fx = device("fx");
    t.armed = true;
    auto c = midi_clip(0.0, 10.0);
    c.notes = {note(60, 0.25, 0.25)};
    t.clips.push_back(c);
    project.tracks.push_back(t);
    rec = &add_node<RecorderDevice>("rec");
    add_node<PassMidi>("fx");
    compile();
  }
  std::size_t note_ons() const {
    std::size_t count = 0;
    for (const auto& h : rec->heard) count += h.status == 0x90 && h.d2 > 0;
    return count;
  }
};

// While a record is busy, the live audio thread skips the block's MIDI; the notes must come
// one block late, never be lost (and never hang).
TEST(MidiDelivery, BusyRecordsDeferNotesInsteadOfLosingThem) {
  enum class Busy { track_rt, instrument, midi_fx };
  for (Busy busy : {Busy::track_rt, Busy::instrument, Busy::midi_fx}) {
    SCOPED_TRACE(static_cast<int>(busy));
    BusyRig rig;
    pdc::RtMutex& m = busy == Busy::track_rt     ? rig.plan->tracks[0].rt->mutex
                      : busy == Busy::instrument ? rig.nodes["rec"]->mutex
                                                 : rig.nodes["fx"]->mutex;
    rig.render(5632);  // up to the block holding the note-on at 6000
    std::vector<dsp::MidiEvent> live(1);
    live[0].data[0] = 0x90;
    live[0].data[1] = 72;
    live[0].data[2] = 90;
    graph::BlockIn in;
    in.live = live;
    m.lock();
    Out during = rig.render(512, 512, true, in);
    m.unlock();
    Out after = rig.render(24000);

    // The clip note sounds at the start of the next block (an impulse from the recorder), and
    // so does the live note, kept by the track's record unless that record itself was busy.
    EXPECT_NEAR(after.left[0], busy == Busy::track_rt ? 1.0f : 2.0f, 1e-5);
    float rest = 0;
    for (float v : during.left) rest += v;
    for (std::size_t k = 1; k < after.left.size(); ++k) rest += after.left[k];
    EXPECT_EQ(rest, 0.0f);
    // Its note-off arrives at its own time, so the note does not hang.
    ASSERT_FALSE(rig.rec->heard.empty());
    EXPECT_EQ(rig.rec->heard.back().status, 0x80);
    EXPECT_EQ(rig.rec->heard.back().at, 12000u);
  }
}

// A MIDI effect that sounds a fifth above each key and ends only the fifths it started, as
// a chord device does: a fresh instance has started none.
class FifthMidi : public dsp::Processor {
 public:
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx&) noexcept override {}
  void reset() noexcept override {}
  void process_midi(std::uint32_t, const dsp::BlockCtx& ctx, std::span<const dsp::MidiEvent>, bool,
                    std::vector<dsp::MidiEvent>& out) noexcept override {
    for (dsp::MidiEvent e : ctx.events) {
      const std::uint8_t kind = e.data[0] & 0xF0;
      if (kind != 0x90 && kind != 0x80) continue;
      const bool on = kind == 0x90 && e.data[2] > 0;
      if (!on && !started_[e.data[1] & 127]) continue;
      started_[e.data[1] & 127] = on;
      e.data[1] = static_cast<std::uint8_t>(e.data[1] + 7);
      dsp::push_event(out, e);
    }
  }

 private:
  std::array<bool, 128> started_{};
};

// Replacing or removing the MIDI effect while its notes sound ends them in the instrument
// at once, ahead of anything the new effect plays; a recompile that keeps the effect does not.
TEST(MidiDelivery, AReplacedMidiEffectLeavesNoNoteHanging) {
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove);
    BusyRig rig;
    rig.nodes["fx"] = std::make_shared<graph::Node>(std::make_unique<FifthMidi>());
    rig.compile();
    rig.render(8192);  // the fifth of 60 sounds from 6000
    rig.compile();
    rig.rec->heard.clear();
    rig.render(512);
    EXPECT_TRUE(rig.rec->heard.empty());

    if (remove) {
      rig.project.tracks[0].midi_fx.reset();
    } else {
      rig.nodes["fx"] = std::make_shared<graph::Node>(std::make_unique<FifthMidi>());
    }
    rig.compile();
    const std::uint64_t swap = rig.pos;
    rig.render(24000);
    ASSERT_GE(rig.rec->heard.size(), 16u);
    for (std::size_t ch = 0; ch < 16; ++ch) {
      EXPECT_EQ(rig.rec->heard[ch].at, swap);
      EXPECT_EQ(rig.rec->heard[ch].status, 0xB0 | ch);
      EXPECT_EQ(rig.rec->heard[ch].d1, 123);
    }
  }
}

TEST(MidiDelivery, ABusyStopStillEndsTheHeldNotes) {
  BusyRig rig;
  rig.render(8192);  // 60 sounds
  graph::BlockIn stop;
  stop.reset = true;
  rig.plan->tracks[0].rt->mutex.lock();
  rig.render(512, 512, false, stop);
  rig.plan->tracks[0].rt->mutex.unlock();
  rig.rec->heard.clear();
  rig.render(512, 512, false);
  ASSERT_FALSE(rig.rec->heard.empty());
  EXPECT_EQ(rig.rec->heard[0].status, 0x80);
  EXPECT_EQ(rig.rec->heard[0].d1, 60);
}

TEST(MidiDelivery, DeferringAndLongPreviewIdsAllocateNothing) {
  BusyRig rig;
  const std::string long_id(80, 'y');
  for (int i = 0; i < 8; ++i) rig.previews.push(i % 2 ? "i" : long_id, 60, 100);
  std::vector<dsp::MidiEvent> live(4);
  for (auto& e : live) e.data[0] = 0x90, e.data[1] = 50, e.data[2] = 70;
  graph::BlockIn in = rig.live_in();
  in.live = live;
  std::vector<float> l(512), r(512);
  test::AllocScope scope;
  for (int block = 0; block < 40; ++block) {
    const bool busy = block % 3 == 1;
    if (busy) rig.nodes["rec"]->mutex.lock();
    in.reset = block == 20;
    graph::render_block(*rig.plan, rig.pos, true, *rig.scratch, in, l, r);
    if (busy) rig.nodes["rec"]->mutex.unlock();
    rig.pos += 512;
  }
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_TRUE(rig.previews.pending());  // the long id's entries wait for their track
}

TEST(NotePreview, LongTrackIdsMatchExactly) {
  const std::string stem(60, 'x');
  Rig rig;
  auto t = track(stem + "1", model::TrackKind::instrument);
  t.instrument = device("rec");
  rig.project.tracks.push_back(t);
  auto& rec = rig.add_node<RecorderDevice>("rec");
  rig.compile();
  rig.previews.push(stem + "2", 61, 100);  // same long prefix, another track
  rig.previews.push(stem + "1", 60, 100);
  rig.render(64, 64, false);
  ASSERT_EQ(rec.heard.size(), 1u);
  EXPECT_EQ(rec.heard[0].d1, 60);
  std::vector<dsp::MidiEvent> rest;
  rest.reserve(16);
  rig.previews.take(stem + "2", rest);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].data[1], 61);
  EXPECT_FALSE(rig.previews.pending());
}

TEST(NotePreview, QueueKeepsTheFirst256) {
  graph::note_preview::Queue queue;
  for (int i = 0; i < 300; ++i) queue.push("t", 60, 100);
  std::vector<dsp::MidiEvent> events;
  events.reserve(1024);
  queue.take("t", events);
  EXPECT_EQ(events.size(), 256u);
  EXPECT_FALSE(queue.pending());
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// An instrument that remembers the position and tempo of every call it gets.
struct Call {
  std::uint64_t position = 0;
  double bpm = 0;
};
class TempoRecorder : public dsp::Processor {
 public:
  TempoRecorder() { calls.reserve(1 << 12); }
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void set_param_index(std::uint32_t, double) noexcept override {}
  void process(std::span<float>, std::span<float>, const dsp::BlockCtx& ctx) noexcept override {
    if (calls.size() < calls.capacity()) calls.push_back({ctx.position, ctx.bpm});
  }
  void reset() noexcept override {}
  std::vector<Call> calls;
};

// An automated instrument plays a block in pieces; on a tempo ramp each piece hears the tempo
// at its own first sample, not the block's.
TEST(MidiDelivery, AutomatedInstrumentPiecesReadTheTempoAtTheirStart) {
  Rig rig;
  rig.project.tempo.points = {{0.0, 90.0, true}, {8.0, 150.0, false}};
  auto t = track("i", model::TrackKind::instrument);
  model::Plugin inst = device("inst");
  inst.kind = model::PluginKind::external;
  t.instrument = inst;
  automation::Lane lane;
  lane.param = "fx:inst:gain";
  lane.index = 0;
  lane.points = {automation::Point{0.0, 0.2}, automation::Point{4.0, 0.8}};
  t.automation.lanes.push_back(lane);
  rig.project.tracks.push_back(t);
  TempoRecorder& rec = rig.add_node<TempoRecorder>("inst");
  rig.compile();
  rig.render(4096, 512);
  const tempo::TempoMap map = tempo::map_of(rig.project);
  ASSERT_EQ(rec.calls.size(), 64u);  // eight pieces of 64 per block
  bool moved = false;
  for (const Call& c : rec.calls) {
    const double want = map.at_sample(c.position, static_cast<float>(k_rate)).bpm;
    EXPECT_EQ(c.bpm, want) << c.position;
    moved = moved || c.bpm != rec.calls.front().bpm;
  }
  EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace enginetest
