// Track order and the refusal of routings that would loop.

#include "engine/engine/sidechain.h"

#include <gtest/gtest.h>

#include "tests/engine/engine/fixture.h"

namespace enginetest {
namespace {

// The fixed name "Comp" matters: the refusal message in the feedback test quotes it.
model::Plugin keyed(std::string id, std::string type, std::string source) {
  auto d = device(std::move(id), std::move(type));
  d.name = "Comp";
  d.sidechain = model::SideKey{std::move(source), false};
  return d;
}

// Copies the ids out of the track pointers in the first half of order's result, so a test can
// compare the sequence as plain strings. The second half, the flag that turns false on a loop, is
// checked separately.
std::vector<std::string> ids(const model::Project& p) {
  std::vector<std::string> out;
  for (const auto* t : engine::sidechain::order(p).first) out.push_back(t->id);
  return out;
}

TEST(Sidechain, OrderPutsKeySourcesFirstAndBusesLast) {
  model::Project p = model::Project::new_("p", k_rate);
  auto bus = track("BUS", model::TrackKind::bus);
  auto a = track("A");
  a.chain.push_back(keyed("c", "compressor", "C"));
  auto b = track("B");
  auto c = track("C");
  p.tracks = {bus, a, b, c};
  // A is keyed from C and has to wait, so B goes first, then C, which frees A. The bus comes last
  // although the project lists it first.
  EXPECT_EQ(ids(p), (std::vector<std::string>{"B", "C", "A", "BUS"}));
  EXPECT_TRUE(engine::sidechain::order(p).second);
  // A keyed device of another type (or a hosted plugin) adds no dependency.
  p.tracks[1].chain[0].type = "eq";
  // With A no longer waiting for C, the tracks keep their project order and just the bus moves.
  EXPECT_EQ(ids(p), (std::vector<std::string>{"A", "B", "C", "BUS"}));
  // A chain of keys: each step takes the earliest track whose sources have gone.
  auto d = track("D");
  p.tracks = {a, b, c, d};
  p.tracks[0].chain[0] = keyed("c", "compressor", "D");
  p.tracks[1].chain.push_back(keyed("k", "gate", "A"));
  // A waits for D and B waits for A, so C goes first, then D, A and B.
  EXPECT_EQ(ids(p), (std::vector<std::string>{"C", "D", "A", "B"}));
}

// A feeds the bus through its output while its compressor is keyed from that bus, so each would
// have to be rendered before the other.
TEST(Sidechain, FeedbackLoopIsRefusedNamingDeviceAndTracks) {
  model::Project p = model::Project::new_("p", k_rate);
  auto a = track("trk_a");
  a.name = "Guitar";
  a.output = "trk_b";
  a.chain.push_back(keyed("c", "compressor", "trk_b"));
  auto b = track("trk_b", model::TrackKind::bus);
  b.name = "Drums";
  p.tracks = {a, b};
  const auto status = engine::sidechain::settle(p);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(
      status.error(),
      "that would make a feedback loop: Comp on 'Guitar' would be keyed from 'Drums', but 'Drums' already "
      "depends on 'Guitar' (it is fed by it, or keyed from it). Key it from a track that does not pass "
      "through 'Guitar', or change the routing first.");
  // The refused key is still in the project after settle, so ordering it still reports the loop.
  EXPECT_FALSE(engine::sidechain::order(p).second);
}

// A key from the track itself or from an id no track has is cleared without an error, on chains,
// instruments and the master alike.
TEST(Sidechain, SettleDropsStaleKeys) {
  model::Project p = model::Project::new_("p", k_rate);
  auto a = track("A");
  a.chain.push_back(keyed("self", "compressor", "A"));
  a.chain.push_back(keyed("gone", "gate", "Z"));
  a.instrument = keyed("inst", "compressor", "Z");
  p.tracks = {a, track("B")};
  p.master.chain.push_back(keyed("m", "compressor", "Z"));
  p.master.chain.push_back(keyed("m2", "compressor", "B"));
  ASSERT_TRUE(engine::sidechain::settle(p).ok());
  EXPECT_FALSE(p.tracks[0].chain[0].sidechain);
  EXPECT_FALSE(p.tracks[0].chain[1].sidechain);
  EXPECT_FALSE(p.tracks[0].instrument->sidechain);
  EXPECT_FALSE(p.master.chain[0].sidechain);
  // B exists, so this key stays.
  EXPECT_TRUE(p.master.chain[1].sidechain);
}

TEST(Sidechain, OnlyTheFirst256CandidatesAreOrdered) {
  model::Project p = model::Project::new_("p", k_rate);
  for (int i = 0; i < 300; ++i) p.tracks.push_back(track("t" + std::to_string(i)));
  p.tracks.push_back(track("bus", model::TrackKind::bus));
  const auto order = engine::sidechain::order(p).first;
  ASSERT_EQ(order.size(), 256u);
  // With no keys the order is the project's, so the 256 places go to t0 to t255, and the bus,
  // 301st in the list, is left out.
  EXPECT_EQ(order.back()->id, "t255");
}

}  // namespace
}  // namespace enginetest
