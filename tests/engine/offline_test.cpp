// Offline rendering, the plan slot and the cue bus routes.

#include "engine/graph/offline.h"

#include <gtest/gtest.h>

#include "engine/graph/cue.h"
#include "engine/graph/plan_slot.h"
#include "tests/engine/fixture.h"

namespace enginetest {
namespace {

struct OfflineRig : Rig {
  OfflineRig() {
    audio["imp"] = impulse(48000, 0);
    auto t = track("t");
    t.clips.push_back(audio_clip("imp", 100.0 / k_rate, 0.5));
    t.chain.push_back(device("lat"));
    project.tracks.push_back(t);
    add_node<LatencyDevice>("lat", 300);
    compile();
  }
};

TEST(Offline, RendersIn512BlocksAndDropsTheLatency) {
  OfflineRig rig;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::size_t seen = 0;
  auto [l, r] = graph::render_offline_ctl(*rig.plan, 0, 1000, graph::k_select_none, 0, true,
                                          [&](std::span<const float> pl, std::span<const float>) {
                                            pieces.emplace_back(seen, pl.size());
                                            seen += pl.size();
                                            return true;
                                          });
  ASSERT_EQ(l.size(), 1000u);
  // 1300 frames as 512, 512, 276; the first piece holds frames 300 to 512.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].second, 212u);
  EXPECT_EQ(pieces[1].second, 512u);
  EXPECT_EQ(pieces[2].second, 276u);
  EXPECT_NEAR(l[100], 1.0f, 1e-6);  // aligned to the timeline
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i != 100) {
      ASSERT_EQ(l[i], 0.0f) << i;
    }
  }
}

TEST(Offline, EarlyStopEmptyRangeAndSelection) {
  OfflineRig rig;
  auto stop = graph::render_offline_ctl(*rig.plan, 0, 48000, graph::k_select_none, 0, true,
                                        [](std::span<const float>, std::span<const float>) { return false; });
  EXPECT_EQ(stop.first.size(), 512u - 300u);
  auto empty = graph::render_offline_ctl(*rig.plan, 500, 100, graph::k_select_none, 0, true,
                                         [](std::span<const float>, std::span<const float>) { return true; });
  EXPECT_TRUE(empty.first.empty());
  // One track after its chain: its own latency is removed.
  auto track = graph::render_offline_ctl(*rig.plan, 0, 1000, graph::k_select_after_chain, 0, true,
                                         [](std::span<const float>, std::span<const float>) { return true; });
  ASSERT_EQ(track.first.size(), 1000u);
  EXPECT_NEAR(track.first[100], 1.0f, 1e-6);
  auto none = graph::render_offline_ctl(*rig.plan, 0, 1000, graph::k_select_after_chain, 5, true,
                                        [](std::span<const float>, std::span<const float>) { return true; });
  for (float v : none.first) ASSERT_EQ(v, 0.0f);
}

TEST(Offline, ProbeCapturesOnlyWhenArmed) {
  OfflineRig rig;
  graph::probe_begin(0);
  graph::render_offline_ctl(*rig.plan, 0, 1000, 0, 0, true,
                            [](std::span<const float>, std::span<const float>) { return true; });
  EXPECT_TRUE(graph::probe_take().empty());
  graph::probe_arm();
  graph::probe_begin(0);
  graph::render_offline_ctl(*rig.plan, 0, 1000, 0, 0, true,
                            [](std::span<const float>, std::span<const float>) { return true; });
  const auto stats = graph::probe_take();
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].frames, 1300u);
  EXPECT_NEAR(stats[0].in_energy, 1.0, 1e-9);
  EXPECT_NEAR(stats[0].out_energy, 1.0, 1e-9);
}

TEST(PlanSlot, AudioSideTakesNewPlansAndNeverFreesThem) {
  auto first = graph::Plan::empty(48000);
  std::weak_ptr<const graph::Plan> first_weak = first;
  graph::PlanSlot slot(first);
  first.reset();
  EXPECT_EQ(&slot.acquire(), first_weak.lock().get());
  auto second = graph::Plan::empty(44100);
  std::weak_ptr<const graph::Plan> second_weak = second;
  slot.publish(std::move(second));
  EXPECT_FALSE(first_weak.expired());  // still the audio side's
  EXPECT_EQ(slot.acquire().rate, 44100.0f);
  EXPECT_FALSE(first_weak.expired());  // retired, not freed on the audio side
  EXPECT_EQ(slot.collect(), 1u);
  EXPECT_TRUE(first_weak.expired());
  // A plan published twice before the audio side looks is replaced without being played.
  slot.publish(graph::Plan::empty(22050));
  slot.publish(graph::Plan::empty(96000));
  EXPECT_EQ(slot.acquire().rate, 96000.0f);
  EXPECT_EQ(slot.published()->rate, 96000.0f);
}

TEST(Cue, RouteNames) {
  struct Case {
    const char* text;
    std::optional<unsigned> route;
  };
  const Case cases[] = {{"  MONITOR ", 0u}, {"Out 5-6", 2u},  {"hw:7", 3u},        {"cue", 0u},
                        {"out 4", {}},      {"out 3-4", 1u},  {"Out:3", 1u},       {"outputs 5/6", 2u},
                        {"out7", 3u},       {"out 9-10", {}}, {"out +3", {}},      {"outputs", {}},
                        {"main", {}},       {"", {}},         {"monitor only", 0u}};
  for (const auto& c : cases) EXPECT_EQ(cue::route(c.text), c.route) << c.text;
}

TEST(Cue, ClearTouchesOnlyUsedPairs) {
  cue::CueBus bus;
  bus.left[1][0] = 5.0f;
  bus.left[2][0] = 5.0f;
  bus.used[2] = true;
  bus.clear(0);
  EXPECT_FALSE(bus.used[2]);
  EXPECT_EQ(bus.left[2][0], 5.0f);
  bus.used[2] = true;
  bus.clear(16);
  EXPECT_EQ(bus.left[2][0], 0.0f);
  EXPECT_EQ(bus.left[1][0], 5.0f);
}

}  // namespace
}  // namespace enginetest
