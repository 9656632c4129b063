// Offline rendering, the plan slot and the cue bus routes.

#include "engine/graph/offline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/graph/cue.h"
#include "engine/graph/plan_slot.h"
#include "tests/engine/engine/fixture.h"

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

// Scales its input and publishes a fixed first tap reading, when it has a tap.
class TapDevice : public dsp::Processor {
 public:
  TapDevice(float gain, std::optional<float> reading) : gain_(gain), reading_(reading) {
    if (reading_) tap_ = std::make_shared<dsp::tap::FxTap>(std::vector<dsp::tap::Ring>{});
  }
  void prepare(float, std::uint32_t) override {}
  void set_params(const dsp::ParamMap&) noexcept override {}
  void process(std::span<float> l, std::span<float> r, const dsp::BlockCtx&) noexcept override {
    for (float& v : l) v *= gain_;
    for (float& v : r) v *= gain_;
    if (tap_) tap_->set_bin(0, *reading_);
  }
  void reset() noexcept override {}
  std::shared_ptr<dsp::tap::FxTap> tap() noexcept override { return tap_; }

 private:
  float gain_;
  std::optional<float> reading_;
  std::shared_ptr<dsp::tap::FxTap> tap_;
};

TEST(Offline, ProbeReadsEachDevicesTap) {
  Rig rig;
  rig.audio["imp"] = impulse(48000, 0);
  auto t = track("t");
  t.clips.push_back(audio_clip("imp", 0.0, 0.5));
  for (const char* id : {"gr", "quiet", "plain", "nan"}) t.chain.push_back(device(id));
  rig.project.tracks.push_back(t);
  rig.add_node<TapDevice>("gr", 0.5f, 3.0f);
  rig.add_node<TapDevice>("quiet", 1.0f, 0.25f);
  rig.add_node<TapDevice>("plain", 1.0f, std::nullopt);
  rig.add_node<TapDevice>("nan", 1.0f, std::nanf(""));
  rig.compile();
  graph::probe_arm();
  graph::probe_begin(0);
  graph::render_offline_ctl(*rig.plan, 0, 1000, 0, 0, true,
                            [](std::span<const float>, std::span<const float>) { return true; });
  const auto stats = graph::probe_take();
  ASSERT_EQ(stats.size(), 4u);
  EXPECT_TRUE(stats[0].has_tap);
  EXPECT_DOUBLE_EQ(stats[0].tap_sum, 3.0 * 1000);
  EXPECT_EQ(stats[0].tap_frames, 1000u);
  EXPECT_EQ(stats[0].tap_max, 3.0f);
  EXPECT_NEAR(stats[0].out_energy, 0.25, 1e-9);
  EXPECT_TRUE(stats[1].has_tap);
  EXPECT_DOUBLE_EQ(stats[1].tap_sum, 0.25 * 1000);
  EXPECT_EQ(stats[1].tap_frames, 0u);  // never above 0.5
  EXPECT_FALSE(stats[2].has_tap);      // no tap
  EXPECT_FALSE(stats[3].has_tap);      // no finite reading
  EXPECT_EQ(stats[3].tap_sum, 0.0);
}

// An edit on another thread holds one of the records an offline render needs; the render
// waits for it, so the result is the undisturbed one.
TEST(Offline, WaitsForBusyRecordsAndStaysExact) {
  Rig rig;
  auto t = track("i", model::TrackKind::instrument);
  t.instrument = device("rec");
  t.chain.push_back(device("half"));
  model::Clip c;
  c.id = "m";
  c.kind = model::ClipKind::midi;
  c.length = 4.0;
  model::Note nt;
  nt.pitch = 60;
  nt.start = 0.025;  // sample 600, in the second block
  nt.length = 0.5;
  nt.velocity = 100;
  c.notes = {nt};
  t.clips.push_back(c);
  rig.project.tracks.push_back(t);
  rig.add_node<RecorderDevice>("rec");
  rig.add_node<TapDevice>("half", 0.5f, std::nullopt);
  rig.compile();
  auto all = [](std::span<const float>, std::span<const float>) { return true; };
  const auto clean = graph::render_offline_ctl(*rig.plan, 0, 2048, 0, 0, true, all);
  ASSERT_EQ(clean.first.size(), 2048u);
  ASSERT_NEAR(clean.first[600], 0.5f, 1e-6);

  const graph::PTrack& p = rig.plan->tracks[0];
  std::vector<std::pair<const char*, pdc::RtMutex*>> records = {{"instrument", &rig.nodes["rec"]->mutex},
                                                                {"chain device", &rig.nodes["half"]->mutex},
                                                                {"track record", &p.rt->mutex},
                                                                {"track line", &p.pdc.line->mutex}};
  for (const auto& [name, mutex] : records) {
    SCOPED_TRACE(name);
    // The edit starts once the render is under way, after its first block.
    std::thread edit;
    std::atomic<bool> held{false};
    auto start_edit = [&, mutex = mutex](std::span<const float>, std::span<const float>) {
      if (!edit.joinable()) {
        edit = std::thread([&held, mutex] {
          mutex->lock();
          held = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          mutex->unlock();
        });
        while (!held) std::this_thread::yield();
      }
      return true;
    };
    const auto got = graph::render_offline_ctl(*rig.plan, 0, 2048, 0, 0, true, start_edit);
    edit.join();
    EXPECT_EQ(got.first, clean.first);
    EXPECT_EQ(got.second, clean.second);
  }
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
  for (const auto& c : cases) EXPECT_EQ(graph::cue::route(c.text), c.route) << c.text;
}

TEST(Cue, ClearTouchesOnlyUsedPairs) {
  graph::cue::CueBus bus;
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

namespace enginetest {
namespace {

// Rendering one bus after its chain brings in everything that feeds it and nothing else;
// the master chain and gain do not apply.
TEST(Offline, SingleBusRenderIncludesItsFeedersOnly) {
  Rig rig;
  rig.audio["imp"] = impulse(48000, 0);
  auto a = track("a");
  a.output = "bus";
  a.clips.push_back(audio_clip("imp", 100.0 / k_rate, 0.5));
  auto s = track("s");
  s.sends.push_back(model::TrackSend{"bus", -6.0});
  s.clips.push_back(audio_clip("imp", 200.0 / k_rate, 0.5));
  auto other = track("other");
  other.clips.push_back(audio_clip("imp", 300.0 / k_rate, 0.5));
  auto bus = track("bus", model::TrackKind::bus);
  bus.volume_db = -20.0;  // before the fader: not applied
  rig.project.tracks = {a, s, other, bus};
  rig.project.master.volume_db = -30.0;
  const auto& plan = rig.compile();
  ASSERT_EQ(plan.tracks[3].id, "bus");
  auto [l, r] =
      graph::render_offline_ctl(plan, 0, 1000, graph::k_select_after_chain, 3, true,
                                [](std::span<const float>, std::span<const float>) { return true; });
  EXPECT_NEAR(l[100], 1.0f, 1e-5);
  EXPECT_NEAR(l[200], std::pow(10.0, -6.0 / 20.0), 1e-5);
  EXPECT_EQ(l[300], 0.0f);
}

// A send whose compensation delay changes glides to the new delay over 256 samples live and
// switches at once offline.
TEST(Offline, SendDelayChangeGlidesLiveAndJumpsOffline) {
  Rig rig;
  rig.audio["ramp"] = [] {
    auto a = std::make_shared<graph::AudioSource>();
    a->channels.assign(1, std::vector<float>(48000));
    for (std::size_t i = 0; i < 48000; ++i) a->channels[0][i] = static_cast<float>(i);
    return a;
  }();
  auto src = track("src");
  src.output = "other";  // no bus: the master
  src.sends.push_back(model::TrackSend{"bus", 0.0});
  src.clips.push_back(audio_clip("ramp", 0.0, 1.0));
  src.mute = false;
  auto slow = track("slow");
  slow.output = "bus";
  auto bus = track("bus", model::TrackKind::bus);
  rig.project.tracks = {src, slow, bus};
  rig.compile();
  rig.render(1024, 256);
  // The sibling gains 100 samples of latency: src's send must now wait 100 samples.
  rig.project.tracks[1].chain.push_back(device("lat"));
  rig.add_node<LatencyDevice>("lat", 100);
  const auto& plan = rig.compile();
  EXPECT_EQ(plan.tracks[0].pdc.sends[0].delay, 100u);
  // Only the send reaches the bus; read the bus through a single-track render of it live.
  graph::BlockIn in;
  in.solo_tag = graph::k_select_before_chain;
  in.solo_index = 2;
  const Out out = rig.render(512, 512, true, in);
  // Frame 1024 + k: the send starts at the old delay (0) and reaches 100 after 256 samples.
  EXPECT_NEAR(out.left[0], 1024.0f, 1e-2);
  EXPECT_NEAR(out.left[300], 1024.0f + 300.0f - 100.0f, 1e-2);
  EXPECT_NEAR(out.left[128], 1024.0f + 128.0f - 50.0f, 1.0f);

  // Offline the delay is in force from the first sample, and the bus's input latency is
  // removed, so the bus lines up with the timeline.
  auto [l, r] =
      graph::render_offline_ctl(plan, 2000, 2400, graph::k_select_before_chain, 2, true,
                                [](std::span<const float>, std::span<const float>) { return true; });
  ASSERT_EQ(l.size(), 400u);
  EXPECT_NEAR(l[0], 2000.0f, 1e-2);
  EXPECT_NEAR(l[1], 2001.0f, 1e-2);
  EXPECT_NEAR(l[399], 2399.0f, 1e-2);
}

}  // namespace
}  // namespace enginetest
