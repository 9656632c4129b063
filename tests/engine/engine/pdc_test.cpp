// Delay lines and the compensation layout arithmetic.

#include <gtest/gtest.h>

#include <vector>

#include "engine/pdc/layout.h"
#include "engine/pdc/line_store.h"
#include "engine/pdc/ring.h"

namespace {

std::vector<float> ramp_block(std::uint64_t first, std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(first + i);
  return v;
}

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
  pdc::Ring ring = pdc::Ring::sized_for(0);
  pdc::DelayTap tap;
  std::vector<float> l(64), r(64), out;
  std::uint64_t frame = 0;
  auto step = [&](std::uint64_t delay) {
    auto b = ramp_block(frame + 1000, 64);  // frame f holds f + 1000
    ring.write(b.data(), b.data(), 64);
    frame += 64;
    tap.read(ring, delay, false, l.data(), r.data(), 64);
    out.insert(out.end(), l.begin(), l.end());
  };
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
