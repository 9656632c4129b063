// The stopped transport's rest: tracks and the master whose signal has rung out are left out
// of the block, and every kind of activity brings them back.

#include <gtest/gtest.h>

#include <array>

#include "engine/dsp/breaker/sampler.h"
#include "engine/dsp/chop/chop.h"
#include "engine/dsp/click.h"
#include "engine/dsp/drums/drums.h"
#include "engine/dsp/echo/echo.h"
#include "engine/dsp/synth/synth.h"
#include "engine/dsp/tide/rack/standalone.h"
#include "engine/dsp/tide/tide.h"
#include "engine/graph/render.h"
#include "tests/engine/engine/fixture.h"

namespace enginetest {
namespace {

constexpr std::size_t k_block = 250;        // divides the hold
constexpr std::size_t k_hold = 15 * 48000;  // the rest's hold at the fixture's rate

// Passes its input through, counting its calls; sounds one unit sample once it has processed
// `beep_at` frames (a tail that arrives after a long gap), when set.
class CountingDevice : public dsp::Processor {
 public:
  explicit CountingDevice(std::uint64_t beep_at = 0) : beep_at_(beep_at) {}
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float> l, std::span<float> r, const dsp::BlockCtx&) noexcept override {
    ++calls;
    for (std::size_t i = 0; i < l.size(); ++i, ++frames) {
      if (beep_at_ != 0 && frames == beep_at_) {
        l[i] += 1.0f;
        r[i] += 1.0f;
      }
    }
  }
  void reset() noexcept override {}
  std::uint64_t calls = 0;
  std::uint64_t frames = 0;

 private:
  std::uint64_t beep_at_;
};

// A CountingDevice that says it leaves no silent gap.
class GaplessDevice : public CountingDevice {
 public:
  float longest_silent_gap() const noexcept override { return 0.0f; }
};

// A RecorderDevice (a unit sample per note) that says it leaves no silent gap.
class GaplessSource : public RecorderDevice {
 public:
  float longest_silent_gap() const noexcept override { return 0.0f; }
};

dsp::MidiEvent note_on(std::uint8_t note, std::uint8_t velocity = 100) {
  dsp::MidiEvent e;
  e.data[0] = 0x90;
  e.data[1] = note;
  e.data[2] = velocity;
  e.len = 3;
  return e;
}

// Runs `device` stopped for `frames` with `events` at the start of the first block.
void run(dsp::Processor& device, std::size_t frames, std::span<const dsp::MidiEvent> events = {}) {
  std::vector<float> l(512), r(512);
  for (std::size_t done = 0; done < frames; done += l.size()) {
    dsp::BlockCtx ctx;
    if (done == 0) ctx.events = events;
    device.process(l, r, ctx);
  }
}

float peak(const Out& out) {
  float m = 0;
  for (float v : out.left) m = std::max(m, std::abs(v));
  return m;
}

TEST(StoppedRest, ASilentTrackRestsAfterTheHoldAndActivityWakesIt) {
  Rig rig;
  auto t = track("t");
  t.chain.push_back(device("fx"));
  rig.project.tracks.push_back(t);
  auto& fx = rig.add_node<CountingDevice>("fx");
  rig.compile();

  rig.render(k_hold, k_block, false);
  const std::uint64_t at_hold = fx.calls;
  EXPECT_EQ(at_hold, k_hold / k_block);
  rig.render(48000, k_block, false);
  EXPECT_EQ(fx.calls, at_hold) << "rested";

  // A jump, a new plan and the playing transport each bring it back.
  graph::BlockIn jump;
  jump.reset = true;
  rig.render(k_block, k_block, false, jump);
  EXPECT_EQ(fx.calls, at_hold + 1);
  rig.compile();
  rig.render(k_block, k_block, false);
  EXPECT_EQ(fx.calls, at_hold + 2);
  rig.render(k_hold, k_block, false);
  const std::uint64_t rested = fx.calls;
  rig.render(k_block, k_block, true);
  EXPECT_EQ(fx.calls, rested + 1);
  rig.render(k_block, k_block, false);  // stopped again: the hold starts over
  EXPECT_EQ(fx.calls, rested + 2);
}

// A new plan keeps the silence a track has counted under the same chain and wakes it for a
// second at least; a changed chain counts the whole hold again.
TEST(StoppedRest, ANewPlanKeepsTheCountOfAnUnchangedChain) {
  constexpr std::size_t k_wake = 48000;
  Rig rig;
  auto t = track("t");
  t.chain.push_back(device("fx"));
  rig.project.tracks.push_back(t);
  auto& fx = rig.add_node<CountingDevice>("fx");
  auto& more = rig.add_node<CountingDevice>("more");
  rig.compile();

  // Edits while it counts do not start the hold over.
  rig.render(k_hold / 2, k_block, false);
  rig.compile();
  rig.render(k_hold, k_block, false);
  EXPECT_EQ(fx.calls, k_hold / k_block);

  // Resting, an edit wakes it for the wake hold.
  rig.compile();
  rig.render(3 * k_wake, k_block, false);
  EXPECT_EQ(fx.calls, (k_hold + k_wake) / k_block);

  // A device added to the chain: the whole hold again.
  rig.project.tracks[0].chain.push_back(device("more"));
  rig.compile();
  rig.render(k_hold + k_wake, k_block, false);
  EXPECT_EQ(fx.calls, (2 * k_hold + k_wake) / k_block);
  EXPECT_EQ(more.calls, k_hold / k_block);
}

// A chain whose devices all say they leave no silent gap rests after a second; one device
// that does not say keeps the whole hold for its chain.
TEST(StoppedRest, AChainThatLeavesNoGapRestsAfterASecond) {
  Rig rig;
  auto quick = track("quick");
  quick.chain.push_back(device("a"));
  auto slow = track("slow");
  slow.chain = {device("b"), device("c")};
  rig.project.tracks = {quick, slow};
  auto& a = rig.add_node<GaplessDevice>("a");
  auto& b = rig.add_node<GaplessDevice>("b");
  rig.add_node<CountingDevice>("c");
  rig.compile();
  rig.render(2 * 48000, k_block, false);
  EXPECT_EQ(a.calls, 48000 / k_block);
  EXPECT_EQ(b.calls, 2 * 48000 / k_block);
}

// The built-in instruments say none while nothing sounds and do not say while a voice does
// (a note held, a release, a hit or a click still ringing).
TEST(StoppedRest, BuiltInInstrumentsSayNoGapOnlyWhileNothingSounds) {
  dsp::synth::Synth synth;
  dsp::drums::Drums drums;
  for (dsp::Processor* device : std::initializer_list<dsp::Processor*>{&synth, &drums}) {
    device->prepare(48000, 512);
    EXPECT_EQ(device->longest_silent_gap(), 0.0f);
    const std::array<dsp::MidiEvent, 1> on{note_on(38)};
    run(*device, 512, on);
    EXPECT_LT(device->longest_silent_gap(), 0.0f) << "a note sounds";
    const std::array<dsp::MidiEvent, 1> off{note_on(38, 0)};
    run(*device, 512, off);
    run(*device, 10 * 48000);
    EXPECT_EQ(device->longest_silent_gap(), 0.0f) << "rung out";
  }
  // The click track clicks only while the transport plays.
  dsp::click::Click click;
  click.prepare(48000, 512);
  EXPECT_EQ(click.longest_silent_gap(), 0.0f);
  std::vector<float> l(512), r(512);
  dsp::BlockCtx playing;
  playing.playing = true;
  click.process(l, r, playing);
  EXPECT_LT(click.longest_silent_gap(), 0.0f) << "the first beat's click sounds";
  run(click, 48000);
  EXPECT_EQ(click.longest_silent_gap(), 0.0f) << "stopped, rung out";
}

// The delay says its longest repeat at its settings: a synced time at 20 BPM, the swing's
// longer half, the space echo's farthest head, never more than its lines hold (4.5 s).
TEST(StoppedRest, TheDelaySaysItsLongestRepeatTime) {
  struct Case {
    dsp::ParamMap params;
    float seconds;
  };
  const Case cases[] = {
      {{}, 0.35f},
      {{{"time_ms", 1500}, {"feel", 50}}, 2.25f},
      {{{"time_ms", 1500}, {"feel", -50}}, 2.25f},
      {{{"sync", 0.75}}, 2.25f},
      {{{"sync", 4}}, 3.0f},
      {{{"sync", 4}, {"feel", 50}}, 4.5f},
      {{{"style", 3}, {"time_ms", 400}, {"heads", 6}}, 1.2f},
      {{{"style", 3}, {"time_ms", 400}, {"heads", 0}}, 0.4f},
  };
  for (const Case& c : cases) {
    dsp::echo::Echo echo;
    echo.prepare(48000, 512);
    echo.set_params(c.params);
    EXPECT_NEAR(echo.longest_silent_gap(), c.seconds, 1e-3) << c.seconds;
  }
  // A time just shortened is still read while the change crossfades.
  dsp::echo::Echo echo;
  echo.prepare(48000, 512);
  echo.set_params({{"time_ms", 2000}});
  run(echo, 512);
  echo.set_params({{"time_ms", 100}});
  run(echo, 512);
  EXPECT_NEAR(echo.longest_silent_gap(), 2.0f, 1e-2);
  run(echo, 48000);
  EXPECT_NEAR(echo.longest_silent_gap(), 0.1f, 1e-2);
}

// A stopped instrument track ahead of a delay rests once silent for the delay's repeat time:
// the repeat after the gap is heard, and the track rests that long after it.
TEST(StoppedRest, AnEchoAfterTheDelaysGapIsHeardThenTheTrackRests) {
  Rig rig;
  auto t = track("i", model::TrackKind::instrument);
  t.instrument = device("src");
  t.armed = true;
  t.chain = {device("echo"), device("count")};
  rig.project.tracks.push_back(t);
  rig.add_node<GaplessSource>("src");
  auto& echo = rig.add_node<dsp::echo::Echo>("echo");
  echo.prepare(48000, 512);
  echo.set_params({{"time_ms", 1500}, {"feedback", 0}, {"mix", 1}});
  auto& count = rig.add_node<GaplessDevice>("count");
  rig.compile();
  rig.render(2 * 48000, k_block, false);
  const std::uint64_t before = count.calls;
  EXPECT_EQ(before, 72000 / k_block + 2) << "rests after the repeat time";

  const std::array<dsp::MidiEvent, 1> live{note_on(60)};
  graph::BlockIn in;
  in.live = live;
  rig.render(k_block, k_block, false, in);
  const Out out = rig.render(6 * 48000, k_block, false);
  float echoed = 0;
  for (std::size_t i = 48000; i < 2 * 48000; ++i) echoed = std::max(echoed, std::abs(out.left[i]));
  EXPECT_GT(echoed, 0.3f) << "the repeat 1.5 s later";
  const double rendered = double(count.calls - before) * k_block / 48000.0;
  EXPECT_NEAR(rendered, 3.0, 0.02) << "the repeat, then its gap";
}

// Two delays in a row: the first one's repeat comes through the second one's gap, so the
// chain's gap is theirs added.
TEST(StoppedRest, TheGapsOfAChainAddUp) {
  Rig rig;
  auto t = track("i", model::TrackKind::instrument);
  t.instrument = device("src");
  t.armed = true;
  t.chain = {device("first"), device("second"), device("count")};
  rig.project.tracks.push_back(t);
  rig.add_node<GaplessSource>("src");
  for (const char* id : {"first", "second"}) {
    auto& echo = rig.add_node<dsp::echo::Echo>(id);
    echo.prepare(48000, 512);
    echo.set_params({{"time_ms", 800}, {"feedback", 0}, {"mix", 1}});
  }
  auto& count = rig.add_node<GaplessDevice>("count");
  rig.compile();
  rig.render(2 * 48000, k_block, false);
  const std::uint64_t before = count.calls;

  const std::array<dsp::MidiEvent, 1> live{note_on(60)};
  graph::BlockIn in;
  in.live = live;
  rig.render(k_block, k_block, false, in);
  const Out out = rig.render(6 * 48000, k_block, false);
  float echoed = 0;
  for (std::size_t i = 72000; i < 84000; ++i) echoed = std::max(echoed, std::abs(out.left[i]));
  EXPECT_GT(echoed, 0.05f) << "the repeat of the repeat, 1.6 s later";
  const double rendered = double(count.calls - before) * k_block / 48000.0;
  EXPECT_NEAR(rendered, 3.2, 0.03) << "the repeat, then the chain's gap";
}

// Tide says how long its rack's tail may stay silent before it goes idle (none once idle),
// Chop its inner chain's gaps added, Breaker its room's while the room runs; a voice sounding
// does not say.
TEST(StoppedRest, InstrumentsWithEffectsSayTheirTailOnceNoVoiceSounds) {
  const std::array<dsp::MidiEvent, 1> on{note_on(60)};
  const std::array<dsp::MidiEvent, 1> off{note_on(60, 0)};
  {
    dsp::tide::synth::Tide tide;
    tide.prepare(48000, 512);
    tide.set_params({{"fx_delay_on", 1}});
    EXPECT_EQ(tide.longest_silent_gap(), 0.0f) << "idle";
    run(tide, 512, on);
    EXPECT_LT(tide.longest_silent_gap(), 0.0f) << "a note sounds";
    run(tide, 512, off);
    run(tide, 48000);
    EXPECT_EQ(tide.longest_silent_gap(), 6.0f) << "released, the delay still repeating";
    run(tide, 30 * 48000);
    EXPECT_EQ(tide.longest_silent_gap(), 0.0f) << "rung out: idle";
  }
  {
    dsp::tide::synth::Tide tide;
    tide.prepare(48000, 512);
    tide.set_params({{"fx_shimmer_on", 1}, {"fx_shimmer_freeze", 1}});
    run(tide, 512, on);
    run(tide, 512, off);
    run(tide, 2 * 48000);
    EXPECT_LT(tide.longest_silent_gap(), 0.0f) << "a frozen shimmer holds its tail";
  }
  {
    dsp::chop::engine::Chop chop;
    chop.prepare(48000, 512);
    EXPECT_EQ(chop.longest_silent_gap(), 0.0f) << "the compressor alone";
    chop.set_params({{"delay", 0.5}, {"reverb", 0.4}, {"squash", 0.5}});
    // A dotted eighth at 20 BPM (2.25 s), then the reverb's 3 s.
    EXPECT_NEAR(chop.longest_silent_gap(), 5.25f, 0.01f);
  }
  {
    dsp::breaker::sampler::Breaker breaker;
    breaker.prepare(48000, 512);
    EXPECT_EQ(breaker.longest_silent_gap(), 0.0f) << "no room";
    breaker.set_params({{"room", 0.5}});
    EXPECT_EQ(breaker.longest_silent_gap(), 3.0f);
    run(breaker, 512);
    breaker.set_params({{"room", 0}});
    run(breaker, 512);
    EXPECT_EQ(breaker.longest_silent_gap(), 3.0f) << "the room's tail still runs";
    run(breaker, 7 * 48000);
    EXPECT_EQ(breaker.longest_silent_gap(), 0.0f);
  }
}

// The rack effects on their own: those that hold nothing back say so (the distortion its
// oversampler's latency); the shimmer says the path to its first sound, the gater and the
// pump how long they may turn a tail down at the slowest tempo (20 BPM), with their edges'
// time to come back up. A frozen shimmer and a pump that follows its key do not say.
TEST(StoppedRest, StandaloneRackEffectsSayWhatTheyHoldBack) {
  const struct {
    const char* type;
    dsp::ParamMap params;
    float seconds;  // negative: does not say
  } cases[] = {
      {"ott", {}, 0.0f},
      {"distortion", {{"quality", 2}}, 39.0f / 48000},  // 4x oversampled
      {"shifter", {}, 0.0f},
      {"autowah", {}, 0.0f},
      // Pre-delay, diffusers, the longest line at the size, the pitch window.
      {"shimmer", {}, 0.02f + (1494 + 0.87f * 4363) / 48000 + 0.09f},
      {"shimmer", {{"predelay_ms", 250}, {"size", 1}}, 0.25f + (1494 + 4363.0f) / 48000 + 0.09f},
      {"shimmer", {{"mix", 0}}, 0.0f},
      {"shimmer", {{"freeze", 1}}, -1.0f},
      // A sixteenth is 0.75 s at 20 BPM; the gallop's closed runs are one step long.
      {"gater", {}, 1.2f * 0.75f + 5 * (0.1f * 0.75f * 0.4f + 0.001f)},
      {"gater", {{"pattern", 1}}, 0.2f * 0.75f + 5 * (0.1f * 0.75f * 0.4f + 0.001f)},
      {"gater",
       {{"pattern", 2}, {"rate", 10}, {"smooth", 0.5}},
       2.2f * 1.5f + 5 * (0.5f * 1.5f * 0.4f + 0.001f)},
      {"gater", {{"depth", 0}}, 0.0f},
      {"gater", {{"mix", 0}}, 0.0f},
      // A quarter is 3 s at 20 BPM.
      {"pump", {}, 0.625f * 3 + 5 * (0.2f * 0.03f + 0.0015f)},
      {"pump", {{"shape", 5}, {"smooth", 0}}, 0.5f * 3 + 5 * 0.0015f},
      {"pump", {{"shape", 6}, {"rate", 3}}, 12.0f + 5 * (0.2f * 0.03f + 0.0015f)},
      {"pump", {{"depth", 0}}, 0.0f},
      {"pump", {{"trigger", 1}}, -1.0f},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    auto device = dsp::tide::standalone::create(c.type);
    ASSERT_NE(device, nullptr) << c.type;
    device->prepare(48000, 512);
    device->set_params(c.params);
    const float gap = device->longest_silent_gap();
    if (c.seconds < 0) {
      EXPECT_LT(gap, 0.0f) << "case " << k << ", " << c.type;
    } else {
      EXPECT_NEAR(gap, c.seconds, 1e-4) << "case " << k << ", " << c.type;
    }
  }
}

// Passes its input through with a faint hum added (just above the silent level); says it
// leaves no silent gap.
class HumDevice : public dsp::Processor {
 public:
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float> l, std::span<float> r, const dsp::BlockCtx&) noexcept override {
    for (std::size_t i = 0; i < l.size(); ++i) {
      l[i] += 1e-6f;
      r[i] += 1e-6f;
    }
  }
  void reset() noexcept override {}
  float longest_silent_gap() const noexcept override { return 0.0f; }
};

// A gater's closed steps silence what comes through them for longer than the wake hold; the
// stopped track rests only after the gap it says, so it never rests while the hum goes on.
TEST(StoppedRest, AGaterClosedForLongerThanTheWakeDoesNotRestItsTrack) {
  Rig rig;
  rig.project.bpm = 20;
  auto t = track("t");
  t.chain = {device("hum"), device("gater"), device("count")};
  rig.project.tracks.push_back(t);
  rig.add_node<HumDevice>("hum");
  auto gater = dsp::tide::standalone::create("gater");
  gater->prepare(48000, 512);
  // Eighths at 20 BPM, two closed in four: 3.3 s closed at a time.
  gater->set_params({{"rate", 10}, {"pattern", 2}});
  rig.nodes["gater"] = std::make_shared<graph::Node>(std::move(gater));
  auto& count = rig.add_node<GaplessDevice>("count");
  rig.compile();
  const Out out = rig.render(12 * 48000, k_block, false);
  EXPECT_EQ(count.calls, 12 * 48000 / k_block) << "rested while the gate was closed";
  float late = 0;
  for (std::size_t i = 9 * 48000; i < 12 * 48000; ++i) late = std::max(late, out.left[i]);
  EXPECT_GT(late, 5e-7f) << "the hum after the third closed stretch";
}

// Once every track and the master have rung out, a stopped block is silence without running
// the graph; play then starts exactly as on a rig that never rested (bit for bit).
TEST(StoppedRest, AGraphAtRestIsNotRunAndPlayStartsExactly) {
  const auto make = [](Rig& rig) {
    rig.audio["imp"] = impulse(2 * 48000, 1000, 0.5f);
    auto t = track("t");
    t.clips.push_back(audio_clip("imp", 0.0, 2.0));
    t.chain = {device("echo"), device("count")};
    t.output = "bus";
    auto bus = track("bus", model::TrackKind::bus);
    rig.project.tracks = {t, bus};
    rig.project.master.chain.push_back(device("master_fx"));
    auto& echo = rig.add_node<dsp::echo::Echo>("echo");
    echo.prepare(48000, 512);
    echo.set_params({{"time_ms", 300}, {"feedback", 40}, {"mix", 0.5}});
    rig.add_node<GaplessDevice>("master_fx");
    return &rig.add_node<GaplessDevice>("count");
  };
  Rig rested;
  GaplessDevice* count = make(rested);
  rested.compile();
  rested.render(2 * 48000, k_block, false);
  const std::uint64_t calls = count->calls;
  const std::uint64_t skipped = rested.counters.rested_blocks.load();
  rested.render(48000, k_block, false);
  EXPECT_EQ(count->calls, calls) << "the graph ran";
  EXPECT_EQ(rested.counters.rested_blocks.load() - skipped, 48000 / k_block);

  Rig fresh;
  make(fresh);
  fresh.compile();
  const Out heard = rested.render(2 * 48000, k_block, true);
  const Out expected = fresh.render(2 * 48000, k_block, true);
  EXPECT_GT(peak(heard), 0.2f);
  EXPECT_EQ(heard.left, expected.left);
  EXPECT_EQ(heard.right, expected.right);

  // A live note wakes it in the block it comes in (the resting rig is stopped again first).
  rested.render(3 * 48000, k_block, false);
  const std::uint64_t before = count->calls;
  const std::array<dsp::MidiEvent, 1> live{note_on(60)};
  graph::BlockIn in;
  in.live = live;
  rested.render(k_block, k_block, false, in);
  EXPECT_EQ(count->calls, before + 1);
}

TEST(StoppedRest, ATailAfterALongGapIsStillHeard) {
  Rig rig;
  auto t = track("t");
  t.chain.push_back(device("echo"));
  rig.project.tracks.push_back(t);
  rig.add_node<CountingDevice>("echo", std::uint64_t{12 * 48000});
  rig.compile();
  EXPECT_NEAR(peak(rig.render(12 * 48000 + k_block, k_block, false)), 1.0f, 1e-5);
}

TEST(StoppedRest, ALiveNoteWakesARestingInstrument) {
  Rig rig;
  auto t = track("i", model::TrackKind::instrument);
  t.instrument = device("rec");
  t.armed = true;
  rig.project.tracks.push_back(t);
  auto& rec = rig.add_node<RecorderDevice>("rec");
  rig.compile();
  rig.render(k_hold + 48000, k_block, false);
  const std::array<dsp::MidiEvent, 1> live{note_on(60)};
  graph::BlockIn in;
  in.live = live;
  const Out out = rig.render(k_block, k_block, false, in);
  ASSERT_EQ(rec.heard.size(), 1u);
  EXPECT_NEAR(peak(out), 1.0f, 1e-5);
}

TEST(StoppedRest, MonitoredInputHostedPluginsAndBusesWithSoundKeepRendering) {
  Rig rig;
  auto mon = track("mon");
  mon.monitor = true;
  mon.input = {0, 0};
  mon.output = "bus";
  mon.chain.push_back(device("mon_fx"));
  auto hosted = track("hosted");
  model::Plugin ext = device("ext");
  ext.kind = model::PluginKind::external;
  hosted.chain.push_back(ext);
  auto bus = track("bus", model::TrackKind::bus);
  bus.chain.push_back(device("bus_fx"));
  rig.project.tracks = {mon, hosted, bus};
  rig.project.master.chain.push_back(device("master_fx"));
  auto& mon_fx = rig.add_node<CountingDevice>("mon_fx");
  auto& ext_fx = rig.add_node<CountingDevice>("ext");
  auto& bus_fx = rig.add_node<CountingDevice>("bus_fx");
  auto& master_fx = rig.add_node<CountingDevice>("master_fx");
  rig.compile();

  std::vector<float> input(k_block, 0.0f);
  const std::array<std::span<const float>, 1> channels{std::span<const float>(input)};
  graph::BlockIn in;
  in.inputs = channels;
  rig.render(k_hold + 48000, k_block, false, in);
  const std::uint64_t blocks = (k_hold + 48000) / k_block;
  EXPECT_EQ(mon_fx.calls, blocks);
  EXPECT_EQ(ext_fx.calls, blocks);
  EXPECT_EQ(bus_fx.calls, k_hold / k_block) << "the silent bus rests";
  EXPECT_EQ(master_fx.calls, blocks) << "the master waits while tracks render";

  // Sound on the monitored input reaches the resting bus in the same block.
  input[10] = 0.5f;
  const Out out = rig.render(k_block, k_block, false, in);
  EXPECT_EQ(bus_fx.calls, k_hold / k_block + 1);
  EXPECT_GT(peak(out), 0.4f);
}

TEST(StoppedRest, TheMasterRestsWhenEveryTrackDoesAndOfflineNeverRests) {
  Rig rig;
  auto t = track("t");
  t.chain.push_back(device("fx"));
  rig.project.tracks.push_back(t);
  rig.project.master.chain.push_back(device("master_fx"));
  auto& fx = rig.add_node<CountingDevice>("fx");
  auto& master_fx = rig.add_node<CountingDevice>("master_fx");
  rig.compile();
  rig.render(k_hold + 48000, k_block, false);
  EXPECT_EQ(master_fx.calls, k_hold / k_block);

  graph::BlockIn offline;
  offline.offline = true;
  const std::uint64_t before = fx.calls;
  rig.render(4 * k_block, k_block, false, offline);
  EXPECT_EQ(fx.calls, before + 4);
}

}  // namespace
}  // namespace enginetest
