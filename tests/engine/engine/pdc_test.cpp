// Delay lines and the compensation layout arithmetic.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/graph/plan.h"
#include "engine/graph/plan_reset.h"
#include "engine/pdc/layout.h"
#include "engine/pdc/line_store.h"
#include "engine/pdc/ring.h"

namespace {

std::vector<float> ramp_block(std::uint64_t first, std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(first + i);
  return v;
}

// A tap reading a ring in 64-frame blocks whose frame f holds f + 1000; `out` gathers what
// it read.
struct TapRun {
  pdc::Ring ring = pdc::Ring::sized_for(0);
  pdc::DelayTap tap;
  std::vector<float> l = std::vector<float>(64), r = std::vector<float>(64), out;
  std::uint64_t frame = 0;

  void step(std::uint64_t delay) {
    auto b = ramp_block(frame + 1000, 64);
    ring.write(b.data(), b.data(), 64);
    frame += 64;
    tap.read(ring, delay, false, l.data(), r.data(), 64);
    out.insert(out.end(), l.begin(), l.end());
  }
};

TEST(Ring, CapacityAndGrowthKeepFrameNumbers) {
  EXPECT_EQ(pdc::Ring::capacity_for(0), 4096u);
  EXPECT_EQ(pdc::Ring::capacity_for(3072), 4096u);
  EXPECT_EQ(pdc::Ring::capacity_for(5000), 8192u);
  EXPECT_EQ(pdc::Ring::capacity_for(2000000), 1048576u);

  pdc::Ring ring = pdc::Ring::sized_for(0);
  for (std::uint64_t f = 0; f < 10000; f += 500) {
    auto b = ramp_block(f, 500);
    ring.write(b.data(), b.data(), 500);
  }
  ring.grow_for(3000);
  EXPECT_EQ(ring.capacity(), 4096u);
  ring.grow_for(5000);
  EXPECT_EQ(ring.capacity(), 8192u);
  std::vector<float> l(4096), r(4096);
  ring.read(10000 - 4096, l.data(), r.data(), 4096);
  for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(l[i], static_cast<float>(10000 - 4096 + i));
}

TEST(DelayTap, FirstReadJumpsThenChangesGlideOver256Samples) {
  TapRun t;
  auto step = [&t](std::uint64_t delay) { t.step(delay); };
  const pdc::DelayTap& tap = t.tap;
  const std::vector<float>& out = t.out;
  step(0);
  EXPECT_EQ(out[0], 1000.0f);  // delay 0 returns the block just written
  step(100);                   // 0 -> 100: glide
  const std::size_t s = 64;
  EXPECT_EQ(out[s], 1000.0f + s);  // the first sample reads the old delay entirely
  step(300);                       // asked during the glide: ignored until it ends
  EXPECT_EQ(tap.delay, 100u);
  for (int i = 0; i < 4; ++i) step(100);
  const std::size_t after = 64 + 256 + 10;
  EXPECT_EQ(out[after], 1000.0f + after - 100);
  EXPECT_EQ(tap.fade, 0u);
  // Halfway through the glide the blend is about half of each.
  const std::size_t mid = 64 + 128;
  EXPECT_NEAR(out[mid], 1000.0f + mid - 50, 1.0f);
}

TEST(DelayTap, WantedDelayIsClampedToTheRing) {
  pdc::Ring ring = pdc::Ring::sized_for(0);
  pdc::DelayTap tap;
  std::vector<float> l(512), r(512);
  auto b = ramp_block(0, 512);
  ring.write(b.data(), b.data(), 512);
  tap.read(ring, 100000, false, l.data(), r.data(), 512);
  EXPECT_EQ(tap.delay, 4096u - 512u);
}

TEST(DelayTap, ChangeAskedDuringAGlideStartsItsOwnGlideAfterIt) {
  TapRun t;
  auto step = [&t](std::uint64_t delay) { t.step(delay); };
  const pdc::DelayTap& tap = t.tap;
  const std::vector<float>& out = t.out;
  step(0);
  step(100);  // glides 0 -> 100 over blocks 1 to 4
  for (int i = 0; i < 3; ++i) step(300);
  EXPECT_EQ(tap.delay, 100u);
  EXPECT_EQ(tap.fade, 0u);
  step(300);  // the first glide has ended: the waiting change starts its own
  EXPECT_EQ(tap.prev, 100u);
  EXPECT_EQ(tap.delay, 300u);
  EXPECT_EQ(tap.fade, pdc::k_glide - 64);
  const std::size_t s = 5 * 64;
  EXPECT_EQ(out[s], 1000.0f + s - 100);  // its first sample still reads the old delay
  for (int i = 0; i < 4; ++i) step(300);
  const std::size_t after = s + 256 + 5;
  EXPECT_EQ(out[after], 1000.0f + after - 300);
}

// The lines of one track (post- and pre-fader), its output and send heads, a latency device's
// dry line and a keyed device's input line, and the master's: after a reset each reads
// silence where history was, and each head takes its next delay at once.
TEST(PdcReset, ClearsHistoryAndLetsEveryHeadJump) {
  auto delay_line = [](std::uint64_t fade) {
    auto line = pdc::make_cell<pdc::DelayLine>();
    line->value.ring = pdc::Ring::sized_for(0);
    line->value.fade = fade;
    return line;
  };
  graph::Plan plan;
  graph::PTrack track;
  track.pdc.line = pdc::make_cell<pdc::TrackLine>();
  track.pdc.line->value.ring = pdc::Ring::sized_for(0);
  track.pdc.line->value.pre = pdc::Ring::sized_for(0);
  track.pdc.line->value.declick.signature = 7;
  track.pdc.line->value.declick.remaining = 40;
  track.pdc.out_tap = pdc::make_cell<pdc::DelayTap>();
  track.pdc.sends.push_back({pdc::make_cell<pdc::DelayTap>(), 0});
  pdc::DevicePdc device;
  device.dry_line = delay_line(356);
  device.pre_line = delay_line(0);
  track.pdc.devices.push_back(device);
  const auto line = track.pdc.line;
  const auto out_tap = track.pdc.out_tap;
  const auto send_tap = track.pdc.sends[0].tap;
  plan.tracks.push_back(std::move(track));
  pdc::DevicePdc master;
  master.dry_line = delay_line(300);
  plan.pdc.master.push_back(master);
  plan.pdc.declick = pdc::make_cell<pdc::Declick>();
  plan.pdc.declick->value.signature = 9;
  plan.pdc.declick->value.last_left = 0.5f;
  plan.pdc.declick->value.step_right = 0.25f;

  // Every head of the plan on the ring it reads; the pre-fader ring is read by keyed devices
  // through their own offsets, so it is checked as a ring only.
  struct Head {
    const char* what;
    pdc::Ring* ring;
    pdc::DelayTap* tap;
  };
  const Head heads[] = {
      {"track output", &line->value.ring, &out_tap->value},
      {"send", &line->value.ring, &send_tap->value},
      {"dry line", &device.dry_line->value.ring, &device.dry_line->value.tap},
      {"input line", &device.pre_line->value.ring, &device.pre_line->value.tap},
      {"master dry line", &master.dry_line->value.ring, &master.dry_line->value.tap},
  };
  pdc::Ring* const rings[] = {&line->value.ring, &*line->value.pre, &device.dry_line->value.ring,
                              &device.pre_line->value.ring, &master.dry_line->value.ring};
  std::vector<float> l(64), r(64);
  auto write = [&](std::uint64_t first) {
    auto b = ramp_block(first, 64);
    for (pdc::Ring* ring : rings) ring->write(b.data(), b.data(), 64);
  };
  // Playback: every head reads at 100 and is in the middle of a glide to 50.
  for (std::uint64_t k = 0; k < 4; ++k) {
    write(1000 + 64 * k);
    for (const Head& h : heads) h.tap->read(*h.ring, k < 3 ? 100 : 50, false, l.data(), r.data(), 64);
  }
  for (const Head& h : heads) ASSERT_GT(h.tap->fade, 0u) << h.what;
  device.dry_line->value.active = true;
  master.dry_line->value.active = true;

  pdc::reset(plan);

  std::vector<float> hl(256), hr(256);
  for (pdc::Ring* ring : rings) {
    EXPECT_EQ(ring->pos, 256u);
    ring->read(0, hl.data(), hr.data(), 256);
    EXPECT_EQ(std::count(hl.begin(), hl.end(), 0.0f), 256);
    EXPECT_EQ(std::count(hr.begin(), hr.end(), 0.0f), 256);
  }
  EXPECT_EQ(device.dry_line->value.fade, 0u);
  EXPECT_FALSE(device.dry_line->value.active);
  EXPECT_EQ(master.dry_line->value.fade, 0u);
  EXPECT_FALSE(master.dry_line->value.active);
  EXPECT_EQ(line->value.declick.signature, 0u);
  EXPECT_EQ(line->value.declick.remaining, 0u);
  EXPECT_EQ(plan.pdc.declick->value.signature, 0u);
  EXPECT_EQ(plan.pdc.declick->value.last_left, 0.0f);
  EXPECT_EQ(plan.pdc.declick->value.step_right, 0.0f);
  // The next block: at delay 32 its first 32 samples are cleared history, the rest the block,
  // read with no glide from the heads' old delays.
  write(5000);
  for (const Head& h : heads) {
    h.tap->read(*h.ring, 32, false, l.data(), r.data(), 64);
    EXPECT_EQ(h.tap->fade, 0u) << h.what;
    EXPECT_EQ(l[0], 0.0f) << h.what;
    EXPECT_EQ(l[31], 0.0f) << h.what;
    EXPECT_EQ(l[32], 5000.0f) << h.what;
    EXPECT_EQ(r[63], 5031.0f) << h.what;
  }
}

pdc::LayoutDevice dev(std::string id, std::uint64_t latency, bool live = true) {
  pdc::LayoutDevice d;
  d.id = std::move(id);
  d.latency = latency;
  d.live = live;
  return d;
}

pdc::LayoutTrack trk(std::string id, std::string output = "master", bool bus = false) {
  pdc::LayoutTrack t;
  t.id = id;
  t.name = id;
  t.output = std::move(output);
  t.bus = bus;
  return t;
}

TEST(Layout, WorkedExample) {
  pdc::LayoutInput in;
  auto a = trk("A", "C");
  auto b = trk("B", "C");
  b.chain = {dev("b1", 64)};
  auto c = trk("C", "master", true);
  c.chain = {dev("c1", 128)};
  in.tracks = {a, b, c};
  in.master = {dev("m1", 32)};
  pdc::LineStore store;
  const auto out = pdc::layout(in, store);
  EXPECT_EQ(out.plan.info->master_input, 192u);
  EXPECT_EQ(out.plan.total, 224u);
  EXPECT_EQ(out.tracks[0].out_delay, 64u);
  EXPECT_EQ(out.tracks[1].out_delay, 0u);
  EXPECT_EQ(out.tracks[2].out_delay, 0u);
  EXPECT_EQ(out.tracks[2].in_latency, 64u);
  EXPECT_EQ(out.plan.info->tracks[0].compensation, 64u);
}

TEST(Layout, SendsLowLatencyMonitoringCapsAndDeadDevices) {
  pdc::LayoutInput in;
  auto a = trk("A");
  a.sends = {"BUS", "nobus"};
  auto slow = trk("S", "BUS");
  slow.chain = {dev("s1", 500), dev("dead", 700, false)};
  auto mon = trk("M");
  mon.low_latency_monitor = true;
  mon.sends = {"BUS2"};
  mon.chain = {dev("huge", 1000000)};
  auto bus = trk("BUS", "master", true);
  auto bus2 = trk("BUS2", "master", true);
  in.tracks = {a, slow, mon, bus, bus2};
  pdc::LineStore store;
  const auto out = pdc::layout(in, store);
  ASSERT_EQ(out.tracks[0].sends.size(), 1u);
  EXPECT_EQ(out.tracks[0].sends[0].delay, 500u);
  EXPECT_EQ(out.tracks[2].out_latency, 524288u);
  EXPECT_EQ(out.tracks[2].out_delay, 0u);
  EXPECT_EQ(out.tracks[2].sends[0].delay, 0u);
  EXPECT_EQ(out.tracks[0].out_delay, 524288u);  // the master waits for the capped track
  EXPECT_EQ(out.tracks[1].devices.size(), 1u);  // the dead device has no record
  EXPECT_EQ(out.plan.info->devices.count("dead"), 0u);
  // A device that is not live still changes the chain signature.
  auto again = in;
  again.tracks[1].chain.pop_back();
  pdc::LineStore other;
  EXPECT_NE(pdc::layout(again, other).tracks[1].signature, out.tracks[1].signature);
  EXPECT_NE(out.tracks[1].signature, 0u);
}

TEST(Layout, KeyedDeviceDelaysInputOrReadsTheKeyBack) {
  struct Case {
    std::uint64_t before;
    std::uint64_t input_delay;
    std::uint64_t key_offset;
  };
  for (const Case c : {Case{100, 200, 0}, Case{500, 0, 200}}) {
    pdc::LayoutInput in;
    auto src = trk("SRC");
    src.chain = {dev("s", 300)};
    auto keyed = trk("K");
    auto comp = dev("comp", 0);
    comp.key_source = "SRC";
    comp.post_fader = true;
    keyed.chain = {dev("pre", c.before), comp};
    in.tracks = {src, keyed};
    pdc::LineStore store;
    const auto out = pdc::layout(in, store);
    const auto& rec = out.tracks[1].devices[1];
    EXPECT_EQ(rec.key_kind, pdc::k_key_post);
    EXPECT_EQ(rec.input_delay, c.input_delay);
    EXPECT_EQ(rec.key_offset, c.key_offset);
    EXPECT_GE(out.tracks[0].line->value.ring.capacity(), c.key_offset + 1024);
    in.keys_honoured = false;
    pdc::LineStore plain;
    EXPECT_EQ(pdc::layout(in, plain).tracks[1].devices[1].key_kind, pdc::k_key_none);
  }
}

TEST(Layout, PruningDropsLinesOfRemovedTracks) {
  pdc::LayoutInput in;
  auto a = trk("A");
  a.chain = {dev("a1", 10)};
  in.tracks = {a, trk("B")};
  pdc::LineStore store;
  pdc::layout(in, store);
  EXPECT_TRUE(store.has("t:A"));
  EXPECT_TRUE(store.has("e:A>master"));
  EXPECT_TRUE(store.has("dry:a1"));
  in.tracks = {trk("B")};
  pdc::layout(in, store);
  EXPECT_FALSE(store.has("t:A"));
  EXPECT_FALSE(store.has("e:A>master"));
  EXPECT_FALSE(store.has("dry:a1"));
  EXPECT_TRUE(store.has("t:B"));
}

TEST(Layout, EmptyProjectTotalsTheMasterChain) {
  pdc::LayoutInput in;
  in.master = {dev("m", 48)};
  pdc::LineStore store;
  const auto out = pdc::layout(in, store);
  EXPECT_TRUE(out.tracks.empty());
  EXPECT_EQ(out.plan.info->master_input, 0u);
  EXPECT_EQ(out.plan.total, 48u);
}

}  // namespace
