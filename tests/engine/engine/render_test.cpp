// The block renderer, tested on the audio it produces from compiled projects.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/registry.h"
#include "tests/engine/engine/fixture.h"
#include "tests/support/alloc_counter.h"

namespace enginetest {
namespace {

std::size_t first_nonzero(const std::vector<float>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != 0.0f) return i;
  }
  return v.size();
}

TEST(Render, ClipPlacementOffsetAndGainToTheSample) {
  Rig rig;
  rig.audio["a"] = impulse(4800, 100);
  auto t = track("t1");
  auto clip = audio_clip("a", 0.01, 0.05);  // starts at sample 480
  clip.offset = 50.0 / k_rate;              // skips the first 50 source frames
  clip.gain_db = -6.0;
  t.clips.push_back(clip);
  rig.project.tracks.push_back(t);
  rig.compile();
  const Out out = rig.render(2048, 100);
  const std::size_t at = first_nonzero(out.left);
  EXPECT_EQ(at, 480u + 50u);
  EXPECT_NEAR(out.left[at], std::pow(10.0, -6.0 / 20.0), 1e-6);
  EXPECT_NEAR(out.right[at], out.left[at], 1e-6);
}

TEST(Render, ClipFadesAndCutsAndSkips) {
  Rig rig;
  rig.audio["dc"] = constant(48000, 1.0f, 1.0f);
  auto t = track("t1");
  auto clip = audio_clip("dc", 0.0, 1000.0 / k_rate);
  clip.fade_in = 100.0 / k_rate;
  clip.fade_out = 1.0;  // longer than the clip: cut to its length
  t.clips.push_back(clip);
  auto muted = audio_clip("dc", 0.0, 0.1);
  muted.muted = true;
  t.clips.push_back(muted);
  auto beyond = audio_clip("dc", 0.0, 0.1);
  beyond.offset = 2.0;  // past the source's end
  t.clips.push_back(beyond);
  rig.project.tracks.push_back(t);
  const auto& plan = rig.compile();
  ASSERT_EQ(plan.tracks[0].clips.size(), 1u);
  EXPECT_EQ(plan.tracks[0].clips[0].fade_out, 1000u);
  const Out out = rig.render(1200);
  // Fade-in (d / 100) times fade-out (r / 1000) with r = 1000 - d.
  for (std::size_t d : {0u, 10u, 50u, 99u, 100u, 500u, 999u}) {
    const double in = d < 100 ? d / 100.0 : 1.0;
    const double fo = (1000.0 - d) / 1000.0;
    EXPECT_NEAR(out.left[d], in * fo, 1e-5) << d;
  }
  EXPECT_EQ(out.left[1000], 0.0f);
}

struct PanCase {
  double pan;
  double left;
  double right;
};

TEST(Render, VolumeAndPanLaw) {
  const PanCase cases[] = {
      {0.0, 1.0, 1.0},
      {-1.0, std::sqrt(2.0), 0.0},
      {1.0, 0.0, std::sqrt(2.0)},
      {0.5, std::cos(3 * M_PI / 8) * std::sqrt(2.0), std::sin(3 * M_PI / 8) * std::sqrt(2.0)},
      {3.0, 0.0, std::sqrt(2.0)},  // clamped
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.audio["dc"] = constant(48000, 1.0f, 1.0f);
    auto t = track("t1");
    t.pan = c.pan;
    t.volume_db = -12.0;
    t.clips.push_back(audio_clip("dc", 0.0, 1.0));
    rig.project.tracks.push_back(t);
    rig.compile();
    const Out out = rig.render(1024);
    const double g = std::pow(10.0, -12.0 / 20.0);
    EXPECT_NEAR(out.left[700], g * c.left, 1e-5) << c.pan;
    EXPECT_NEAR(out.right[700], g * c.right, 1e-5) << c.pan;
  }
}

TEST(Render, CentreAndHardPansAreExact) {
  const PanCase cases[] = {{0.0, 1.0, 1.0}, {-1.0, 1.4142135, 0.0}, {1.0, 0.0, 1.4142135}};
  for (const auto& c : cases) {
    Rig rig;
    rig.audio["dc"] = constant(48000, 1.0f, 1.0f);
    auto t = track("t1");
    t.pan = c.pan;
    t.clips.push_back(audio_clip("dc", 0.0, 1.0));
    rig.project.tracks.push_back(t);
    rig.compile();
    const Out out = rig.render(1024);
    EXPECT_EQ(out.left[700], static_cast<float>(c.left)) << c.pan;
    EXPECT_EQ(out.right[700], static_cast<float>(c.right)) << c.pan;
  }
}

TEST(Render, MuteRampsToSilenceOverOneBlock) {
  Rig rig;
  rig.audio["dc"] = constant(48000, 1.0f, 1.0f);
  auto t = track("t1");
  t.clips.push_back(audio_clip("dc", 0.0, 1.0));
  rig.project.tracks.push_back(t);
  rig.compile();
  rig.render(256, 256);
  rig.project.tracks[0].mute = true;
  rig.compile();
  const Out out = rig.render(256, 256);
  EXPECT_NEAR(out.left[0], 1.0f - 1.0f / 256, 1e-6);
  EXPECT_NEAR(out.left[127], 0.5f, 1e-6);
  EXPECT_EQ(out.left[255], 0.0f);
  const Out after = rig.render(256, 256);
  EXPECT_EQ(first_nonzero(after.left), after.left.size());
}

TEST(Render, SoloSilencesOthersButNotBusesOrMonitorRoutes) {
  Rig rig;
  rig.audio["dc"] = constant(48000, 1.0f, 1.0f);
  auto a = track("a");
  a.solo = true;
  a.output = "bus";
  a.clips.push_back(audio_clip("dc", 0.0, 1.0));
  auto b = track("b");
  b.clips.push_back(audio_clip("dc", 0.0, 1.0));
  auto cue = track("c");
  cue.output = "monitor";
  cue.volume_db = -6.0;
  cue.clips.push_back(audio_clip("dc", 0.0, 1.0));
  auto bus = track("bus", model::TrackKind::bus);
  rig.project.tracks = {a, b, cue, bus};
  rig.compile();
  const Out out = rig.render(1024);
  // a through the bus (unity) plus the monitor route at -6 dB; b is silent.
  EXPECT_NEAR(out.left[700], 1.0 + std::pow(10.0, -6.0 / 20.0), 1e-5);

  // Offline, the monitor route feeds nothing.
  graph::BlockIn offline;
  offline.offline = true;
  const Out off = rig.render(512, 512, true, offline);
  EXPECT_NEAR(off.left[300], 1.0, 1e-5);
}

TEST(Render, SendsFeedBusesAndInvalidRoutesFallBackToTheMaster) {
  Rig rig;
  rig.audio["dc"] = constant(48000, 1.0f, 1.0f);
  auto a = track("a");
  a.clips.push_back(audio_clip("dc", 0.0, 1.0));
  a.output = "nowhere";  // no such track: the master
  a.sends.push_back(model::TrackSend{"bus", -6.0});
  a.sends.push_back(model::TrackSend{"b", 0.0});  // not a bus: dropped
  a.sends.push_back(model::TrackSend{"a", 0.0});  // itself: dropped
  auto b = track("b");
  auto bus = track("bus", model::TrackKind::bus);
  bus.volume_db = -6.0;
  bus.sends.push_back(model::TrackSend{"bus2", 0.0});  // from a bus: dropped
  auto bus2 = track("bus2", model::TrackKind::bus);
  rig.project.tracks = {a, b, bus, bus2};
  const auto& plan = rig.compile();
  ASSERT_EQ(plan.tracks[0].sends.size(), 1u);
  EXPECT_FALSE(plan.tracks[0].out_bus.has_value());
  EXPECT_TRUE(plan.tracks[2].sends.empty());
  const Out out = rig.render(1024);
  const double half = std::pow(10.0, -6.0 / 20.0);
  EXPECT_NEAR(out.left[700], 1.0 + half * half, 1e-5);
}

// An impulse at the same time on every track reaches the master in the same sample, however
// the latencies of devices on tracks, buses, sends and the master chain differ.
TEST(Render, DelayCompensationAlignsEveryPath) {
  Rig rig;
  rig.audio["imp"] = impulse(48000, 0);
  const double t0 = 1000.0 / k_rate;
  auto a = track("a");
  a.output = "c";
  a.chain.push_back(device("lat_a"));
  auto b = track("b");
  b.output = "c";
  auto d = track("d");
  d.chain.push_back(device("lat_d1"));
  d.chain.push_back(device("lat_d2"));
  d.sends.push_back(model::TrackSend{"c", 0.0});
  auto e = track("e");
  auto c = track("c", model::TrackKind::bus);
  c.chain.push_back(device("lat_c"));
  for (auto* t : {&a, &b, &d, &e}) t->clips.push_back(audio_clip("imp", t0, 0.5));
  rig.project.tracks = {a, b, d, e, c};
  rig.project.master.chain.push_back(device("lat_m"));
  rig.add_node<LatencyDevice>("lat_a", 64);
  rig.add_node<LatencyDevice>("lat_d1", 100);
  rig.add_node<LatencyDevice>("lat_d2", 200);
  rig.add_node<LatencyDevice>("lat_c", 128);
  rig.add_node<LatencyDevice>("lat_m", 32);
  const auto& plan = rig.compile();
  // Bus input waits for d (300); bus out 428; the master waits for it; total 460.
  EXPECT_EQ(plan.pdc.info->master_input, 428u);
  EXPECT_EQ(plan.pdc.total, 460u);
  const Out out = rig.render(4096, 300);
  std::size_t hits = 0;
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    if (std::fabs(out.left[i]) > 1e-6) {
      ++hits;
      EXPECT_EQ(i, 1000u + 460u);
      EXPECT_NEAR(out.left[i], 5.0, 1e-5);  // a, b and d's send through the bus; d and e direct
    }
  }
  EXPECT_EQ(hits, 1u);
}

struct KeyCase {
  std::uint32_t before_key;  // latency on the keyed track ahead of the keyed device
  std::uint64_t aligned_at;  // where both impulses meet at the master
};

TEST(Render, SidechainKeyArrivesAlignedWithTheKeyedInput) {
  for (const KeyCase c : {KeyCase{0, 300}, KeyCase{500, 500}}) {
    Rig rig;
    rig.audio["imp"] = impulse(48000, 0);
    auto src = track("src");
    src.clips.push_back(audio_clip("imp", 1000.0 / k_rate, 0.5));
    src.chain.push_back(device("src_lat"));
    auto keyed = track("keyed");
    if (c.before_key > 0) keyed.chain.push_back(device("pre_lat"));
    auto comp = device("key_out", "compressor");
    comp.sidechain = model::SideKey{"src", true};
    keyed.chain.push_back(comp);
    rig.project.tracks = {keyed, src};  // the order must still put src first
    rig.add_node<LatencyDevice>("src_lat", 300);
    if (c.before_key > 0) rig.add_node<LatencyDevice>("pre_lat", c.before_key);
    rig.add_node<KeyOutDevice>("key_out");
    const auto& plan = rig.compile();
    ASSERT_EQ(plan.tracks[0].id, "src");
    const Out out = rig.render(4096, 256);
    EXPECT_NEAR(out.left[1000 + c.aligned_at], 2.0, 1e-5) << c.before_key;
    std::size_t hits = 0;
    for (float v : out.left) hits += std::fabs(v) > 1e-6;
    EXPECT_EQ(hits, 1u) << c.before_key;
  }
}

TEST(Render, BypassedLatencyDeviceKeepsTheChainDelay) {
  Rig rig;
  rig.audio["imp"] = impulse(48000, 0);
  auto t = track("t");
  t.clips.push_back(audio_clip("imp", 2000.0 / k_rate, 0.5));
  auto dev = device("lat");
  dev.bypass = true;
  t.chain.push_back(dev);
  rig.project.tracks = {t};
  rig.add_node<LatencyDevice>("lat", 512);
  rig.nodes["lat"]->bypass = true;
  rig.compile();
  const Out out = rig.render(4096, 256);
  EXPECT_EQ(first_nonzero(out.left), 2000u + 512u);
}

TEST(Render, OutputBeyond1024FramesIsLeftUntouched) {
  Rig rig;
  rig.audio["dc"] = constant(48000, 1.0f, 1.0f);
  auto t = track("t");
  t.clips.push_back(audio_clip("dc", 0.0, 1.0));
  rig.project.tracks = {t};
  rig.compile();
  std::vector<float> l(1500, 7.0f), r(1500, 7.0f);
  graph::render_block(*rig.plan, 0, true, *rig.scratch, {}, l, r);
  EXPECT_NEAR(l[1023], 1.0f, 1e-6);
  EXPECT_EQ(l[1024], 7.0f);
}

TEST(Render, StoppedTransportSilencesClipsButRunsInstruments) {
  Rig rig;
  rig.audio["dc"] = constant(48000, 1.0f, 1.0f);
  auto t = track("t");
  t.clips.push_back(audio_clip("dc", 0.0, 1.0));
  rig.project.tracks = {t};
  rig.compile();
  const Out out = rig.render(512, 512, false);
  EXPECT_EQ(first_nonzero(out.left), out.left.size());
}

// A whole block of a project with audio and MIDI clips, sends, buses, a sidechain, devices
// with latency and a built-in device allocates nothing and takes no lock it waits for.
TEST(Render, BlocksAllocateNothing) {
  Rig rig;
  rig.audio["dc"] = constant(96000, 0.25f, 0.25f);
  rig.audio["imp"] = impulse(96000, 10);
  auto a = track("a");
  a.clips.push_back(audio_clip("dc", 0.0, 1.5));
  a.output = "bus";
  a.sends.push_back(model::TrackSend{"fx", -3.0});
  a.chain.push_back(device("a_lat"));
  a.chain.push_back(device("a_util", "utility"));
  auto b = track("b");
  b.clips.push_back(audio_clip("imp", 0.1, 1.0));
  auto comp = device("b_key", "compressor");
  comp.sidechain = model::SideKey{"a", false};
  b.chain.push_back(comp);
  auto inst = track("inst", model::TrackKind::instrument);
  inst.instrument = device("inst_rec");
  model::Clip mc;
  mc.id = "m";
  mc.kind = model::ClipKind::midi;
  mc.start = 0.0;
  mc.length = 2.0;
  for (int i = 0; i < 64; ++i) {
    model::Note n;
    n.pitch = static_cast<std::uint8_t>(40 + i % 30);
    n.start = i * 0.125;
    n.length = 0.1;
    mc.notes.push_back(n);
  }
  mc.ctl.push_back(model::Ctl{0.5, 7, 100});
  inst.clips.push_back(mc);
  inst.sends.push_back(model::TrackSend{"fx", 0.0});
  auto bus = track("bus", model::TrackKind::bus);
  bus.chain.push_back(device("bus_lat"));
  auto fx = track("fx", model::TrackKind::bus);
  rig.project.tracks = {a, b, inst, bus, fx};
  rig.project.master.chain.push_back(device("m_lat"));
  rig.add_node<LatencyDevice>("a_lat", 100);
  rig.add_node<KeyOutDevice>("b_key");
  rig.add_node<RecorderDevice>("inst_rec");
  rig.add_node<LatencyDevice>("bus_lat", 64);
  rig.add_node<LatencyDevice>("m_lat", 32);
  auto util = dsp::create("utility");
  ASSERT_NE(util, nullptr);
  util->prepare(static_cast<float>(k_rate), 1024);
  rig.nodes["a_util"] = std::make_shared<graph::Node>(std::move(util));
  rig.compile();
  rig.render(1024, 512);  // warm-up

  std::vector<float> l(512), r(512);
  graph::BlockIn in = rig.live_in();
  test::AllocScope scope;
  for (int block = 0; block < 150; ++block) {
    in.reset = block == 40;
    graph::render_block(*rig.plan, rig.pos, true, *rig.scratch, in, l, r);
    rig.pos += 512;
  }
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(rig.counters.busy_skips.load(), 0u);
}

// The metronome on a tempo map with a ramp and a meter change, mixed into the live output.
TEST(Render, MetronomeBlocksAllocateNothing) {
  Rig rig;
  rig.project.metronome = true;
  rig.project.tempo.points = {{0.0, 90.0, true}, {8.0, 150.0, false}};
  rig.project.tempo.sigs = {{{7, 8}, 2}};
  rig.compile();
  rig.render(1024, 512);  // warm-up
  std::vector<float> l(512), r(512);
  graph::BlockIn in;
  float loudest = 0;
  test::AllocScope scope;
  for (int block = 0; block < 600; ++block) {
    std::fill(l.begin(), l.end(), 0.0f);
    graph::render_block(*rig.plan, rig.pos, true, *rig.scratch, in, l, r);
    for (float x : l) loudest = std::max(loudest, std::abs(x));
    rig.pos += 512;
  }
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_GT(loudest, 0.1f);  // it clicked
}

// The click of the first beat comes out with the delayed audio: as late as the plan's total
// latency (here a master device's), not at the transport position itself.
TEST(Render, MetronomeWaitsForThePlansLatency) {
  const auto clicks = [](std::uint32_t latency) {
    Rig rig;
    rig.project.metronome = true;
    rig.project.master.chain.push_back(device("lat"));
    rig.add_node<LatencyDevice>("lat", latency);
    EXPECT_EQ(rig.compile().pdc.total, latency);
    return rig.render(2048, 256).left;
  };
  const std::vector<float> plain = clicks(0);
  const std::vector<float> late = clicks(480);
  const std::size_t first = first_nonzero(plain);
  ASSERT_LT(first, 100u);
  EXPECT_EQ(first_nonzero(late), first + 480);
  for (std::size_t k = 0; k + 480 < late.size(); ++k) ASSERT_EQ(late[k + 480], plain[k]) << k;
}

// The master's meters read what is heard, the click included; offline there is no click,
// and nothing to read.
TEST(Render, MasterMetersShowTheClick) {
  const auto peak = [](const std::vector<float>& v) {
    float m = 0;
    for (float x : v) m = std::max(m, std::abs(x));
    return m;
  };
  for (const bool offline : {false, true}) {
    Rig rig;
    rig.project.metronome = true;
    rig.compile();
    graph::BlockIn in = rig.live_in();
    in.offline = offline;
    const Out out = rig.render(1024, 512, true, in);
    const float heard = std::max(peak(out.left), peak(out.right));
    EXPECT_EQ(heard > 0.1f, !offline) << offline;
    EXPECT_EQ(rig.master_rt->take_peak(0), peak(out.left)) << offline;
    EXPECT_EQ(rig.master_rt->take_peak(1), peak(out.right)) << offline;
  }
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Bypassing a device with latency crossfades to its delayed dry input over one block;
// switching it back keeps the dry signal for its latency, then fades to wet over 256.
TEST(Render, BypassOfALatencyDeviceCrossfades) {
  Rig rig;
  rig.audio["dc"] = constant(480000, 1.0f, 1.0f);
  auto t = track("t");
  t.clips.push_back(audio_clip("dc", 0.0, 10.0));
  t.chain.push_back(device("lat"));
  rig.project.tracks = {t};
  rig.add_node<LatencyDevice>("lat", 512, 0.5f);
  rig.compile();
  rig.render(4096, 256);  // device running; wet is 0.5
  rig.nodes["lat"]->bypass = true;
  const Out off = rig.render(256, 256);
  EXPECT_NEAR(off.left[0], 0.5f + 0.5f / 256, 1e-5);
  EXPECT_NEAR(off.left[127], 0.75f, 1e-5);
  EXPECT_NEAR(off.left[255], 1.0f, 1e-5);
  rig.render(1024, 256);
  rig.nodes["lat"]->bypass = false;
  const Out on = rig.render(1024, 256);
  EXPECT_NEAR(on.left[0], 1.0f, 1e-5);
  EXPECT_NEAR(on.left[511], 1.0f, 1e-5);
  EXPECT_NEAR(on.left[512 + 128], 0.75f, 1e-5);
  EXPECT_NEAR(on.left[800], 0.5f, 1e-5);
}

}  // namespace
}  // namespace enginetest
