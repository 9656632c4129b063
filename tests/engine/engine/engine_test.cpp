// The engine object: its lock, the command entry, plan publication, bounce and latency watch.

#include "engine/engine/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine/io_shared.h"
#include "engine/engine/latency_report.h"
#include "engine/graph/automation_rt.h"
#include "engine/graph/scratch.h"
#include "engine/host_seam/ext_proc.h"
#include "engine/pdc/layout.h"
#include "tests/engine/engine/fixture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/live_play.h"

namespace enginetest {
namespace {

TEST(Engine, StartsUntitledWithAPublishedPlan) {
  auto engine = engine::Engine::create();
  EXPECT_EQ(engine->project().name, "Untitled");
  EXPECT_EQ(engine->project().sample_rate, 48000.0);
  // Dereferenced without a null check: even an empty project has to have a plan by the time
  // create() returns.
  EXPECT_EQ(engine->shared().plan.published()->tracks.size(), 0u);
  EXPECT_EQ(engine->shared().seek.load(), -1);
  EXPECT_FALSE(engine->shared().playing.load());
}

TEST(Engine, UnknownCommandsAreRefusedByName) {
  auto engine = engine::Engine::create();
  for (const nlohmann::json& args :
       {nlohmann::json(), nlohmann::json::object(), nlohmann::json{{"gesture", 3}}}) {
    // Null, empty and filled arguments all end in the same error, so the arguments have no say in
    // how an unknown name is answered.
    const auto result = engine->command("nope", args);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "unknown command 'nope'");
  }
  auto state = engine->lock_state();
  // One of the calls carried a "gesture" key; a refused command must not leave that gesture open
  // in the state.
  EXPECT_FALSE(state->gesture.has_value());
}

TEST(Engine, WaitersRunTheMainPumpBetweenSlices) {
  auto engine = engine::Engine::create();
  std::atomic<int> pumped{0};
  engine->set_main_pump([&] { ++pumped; });
  // The first pump stays installed. If this one took its place, the wait below would call it and
  // fail the test.
  engine->set_main_pump([] { FAIL() << "a second pump replaced the first"; });
  std::atomic<bool> held{false};
  std::thread holder([&] {
    auto state = engine->lock_state();
    // Set only once the lock is owned. The main thread spins on it, so the try calls below are
    // sure to meet a taken lock.
    held = true;
    // Held until the waiter has pumped a few times (or long past any slice), not for a fixed
    // time a loaded machine may spend before the waiter even starts waiting.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Three pumps let the holder go. If the pump never runs, the deadline frees the lock and the
    // count check fails instead of the test hanging.
    while (pumped.load() < 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::yield();
  // The try calls answer at once while another thread has the lock: busy here, an empty optional
  // for the statuses.
  EXPECT_TRUE(engine->try_fx_tap("fx_x").busy);
  EXPECT_FALSE(engine->try_ext_statuses().has_value());
  // Waits for the holder, pumping meanwhile. The returned guard is a temporary, so the lock is
  // free again at the end of this statement and the try calls below can succeed.
  engine->lock_state();
  holder.join();
  EXPECT_GE(pumped.load(), 3);
  const auto tap = engine->try_fx_tap("fx_x");
  // With the lock free, an unknown id reads as "not busy, no tap", which callers can tell apart
  // from a busy engine.
  EXPECT_FALSE(tap.busy);
  EXPECT_EQ(tap.tap, nullptr);
  ASSERT_TRUE(engine->try_ext_statuses().has_value());
  EXPECT_TRUE(engine->try_ext_statuses()->empty());
}

TEST(Engine, ListenerHearsPublishedPlans) {
  auto engine = engine::Engine::create();
  std::uint64_t heard = 0;
  engine->set_listener([&](std::uint64_t plans, const model::Project&) { heard = plans; });
  auto state = engine->lock_state();
  // Read under the same lock that covers the publish, so no other holder can move the counter in
  // between and the listener must hear exactly one more.
  const auto before = state->plans;
  engine::publish_plan(*state, engine->shared());
  engine->notify_listener(*state);
  EXPECT_EQ(heard, before + 1);
}

// Builds a one-track project through the engine's own state and graph sync.
void load_project(engine::Engine& engine, double gain_db) {
  // One second of a steady 0.5 on both channels. The project gets no asset record; the clip refers
  // to these samples by id alone.
  engine.put_audio("ast_dc", constant(48000, 0.5f, 0.5f));
  auto state = engine.lock_state();
  auto t = track("trk_a");
  t.name = "Lead";
  t.clips.push_back(audio_clip("ast_dc", 0.0, 0.5));
  auto util = device("fx_u", "utility");
  util.params["gain_db"] = gain_db;
  t.chain.push_back(util);
  state->project.tracks.push_back(t);
  // Syncing, unlike a bare publish_plan, also creates the utility's node, which this helper never
  // puts in the node table itself.
  engine::sync_graph(*state, engine.shared());
}

TEST(Engine, BounceRendersTheMixOrOneTrack) {
  auto engine = engine::Engine::create();
  load_project(*engine, 0.0);
  // Set by hand so that the checks after the bounces can show that rendering offline left the live
  // transport running.
  engine->shared().playing = true;
  const auto mix = engine->bounce(std::nullopt, 0.0, 0.25);
  ASSERT_TRUE(mix.ok());
  // 0.25 s at 48000 Hz is 12000 samples. Sample 5000 lies inside the half-second clip, where 0 dB
  // of gain leaves the source's 0.5.
  ASSERT_EQ(mix->left.size(), 12000u);
  EXPECT_NEAR(mix->left[5000], 0.5f, 1e-5);
  // Track names match without regard to case: "lead" finds "Lead". The range of 0.1 s gives 4800
  // samples.
  const auto one = engine->bounce(std::string_view("lead"), 0.0, 0.1);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->left.size(), 4800u);
  // The bounce renders a session of its own: the live side plays on, with nothing to reset.
  EXPECT_TRUE(engine->shared().playing.load());
  EXPECT_FALSE(engine->shared().reset.load());
  EXPECT_FALSE(engine->shared().suspended.load());
  const auto missing = engine->bounce(std::string_view("Bass"), 0.0, 0.1);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no track 'Bass'. Tracks: Lead (trk_a)");
  // A range that ends before it starts is a success with no samples, not an error.
  const auto backwards = engine->bounce(std::nullopt, 0.2, 0.1);
  ASSERT_TRUE(backwards.ok());
  EXPECT_TRUE(backwards->left.empty());
}

// Forgetting the decoded audio republishes a plan without it and leaves the project and its
// history as they were: the clip then renders silence.
TEST(Engine, ForgetAudioLetsGoOfTheDecodedAudioOnly) {
  auto engine = engine::Engine::create();
  load_project(*engine, 0.0);
  const model::Project before = engine->project();
  const std::uint64_t plans = engine->read_state()->plans;
  const std::size_t undo = engine->read_state()->undo.size();
  // Stored under the clip's asset id, so the check below shows that forgetting audio clears the
  // targets too. The temporary guard drops the lock before forget_audio runs.
  engine->lock_state()->targets->target_put("ast_dc", std::vector<float>(480, 0.5f));
  engine->forget_audio();
  {
    const auto state = engine->read_state();
    EXPECT_TRUE(state->audio.empty());
    EXPECT_FALSE(state->targets->target_known("ast_dc"));
    // Exactly one new plan, and no undo entry beside it: this is not an edit the user could take
    // back.
    EXPECT_EQ(state->plans, plans + 1);
    EXPECT_EQ(state->undo.size(), undo);
    EXPECT_EQ(state->project, before);
  }
  const auto mix = engine->bounce(std::nullopt, 0.0, 0.25);
  ASSERT_TRUE(mix.ok());
  // The length follows the requested range, so the bounce still has its 12000 samples with no
  // audio left to play.
  ASSERT_EQ(mix->left.size(), 12000u);
  EXPECT_EQ(mix->left[5000], 0.0f);
}

TEST(Engine, ParameterChangesReachTheLiveDevice) {
  auto engine = engine::Engine::create();
  load_project(*engine, 0.0);
  {
    auto state = engine->lock_state();
    state->project.tracks[0].chain[0].params["gain_db"] = -6.0;
    engine::sync_graph(*state, engine->shared());
  }
  // Plays through the live plan. A bounce renders in a session of its own and would not show that
  // the running device took the new gain.
  const engine::Bounce mix = test::play_live(*engine, 0.0, 0.1);
  // -6 dB is a factor of about 0.501, so the source's 0.5 comes out near 0.251.
  EXPECT_NEAR(mix.left[2000], 0.5 * std::pow(10.0, -6.0 / 20.0), 1e-4);
}

TEST(Engine, LatencyWatchRepublishesWhenAPluginChangesItsLatency) {
  auto engine = engine::Engine::create();
  auto plugin = test::silent_plugin();
  {
    auto state = engine->lock_state();
    auto t = track("trk_a");
    auto ext = device("fx_ext", "some.plugin");
    ext.kind = model::PluginKind::external;
    t.chain.push_back(ext);
    state->project.tracks.push_back(t);
    // The same plugin object goes into both tables under the device's id, and the test keeps its
    // own pointer so that it can change the delay later.
    state->ext["fx_ext"] = plugin;
    state->nodes["fx_ext"] = std::make_shared<graph::Node>(std::make_unique<engine::ExtProc>(plugin));
    engine::sync_graph(*state, engine->shared());
  }
  EXPECT_EQ(engine->latency()->devices.at("fx_ext"), 0u);
  // Nothing has changed since the sync, so a look at the latencies must not publish again.
  EXPECT_FALSE(engine->refresh_latency());
  plugin->delay = 512;
  // The engine's own latency watch thread may republish first; either way the change lands.
  const bool republished = engine->refresh_latency();
  EXPECT_TRUE(republished || engine->latency()->devices.at("fx_ext") == 512u);
  EXPECT_EQ(engine->latency()->devices.at("fx_ext"), 512u);
  EXPECT_EQ(engine->latency()->total, 512u);
  // Laying the plan out again for a new latency is no edit and adds no undo step.
  EXPECT_EQ(engine->undo_depth(), 0u);
  // While the engine is suspended the refresh reports no change, even though the plugin's delay
  // has just moved from 512 to 64.
  engine->shared().suspended = true;
  plugin->delay = 64;
  EXPECT_FALSE(engine->refresh_latency());
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// A bus fed through a 48-sample device, with an instrument of 16 samples: the instrument's
// lanes are read at the bus's input delay, its own latency taken off.
TEST(LatencyReport, InstrumentLanesTrailTheInputDelayLessTheInstrumentsOwn) {
  auto engine = engine::Engine::create();
  {
    auto state = engine->lock_state();
    auto a = track("trk_a");
    a.output = "trk_bus";
    a.chain.push_back(device("fx_l"));
    auto bus = track("trk_bus", model::TrackKind::bus);
    model::Plugin inst = device("inst");
    inst.kind = model::PluginKind::external;
    bus.instrument = inst;
    automation::Lane lane;
    lane.param = "fx:inst:gain";
    lane.index = 0;
    lane.points = {automation::Point{0.0, 0.5}};
    bus.automation.lanes.push_back(lane);
    state->project.tracks = {a, bus};
    // The nodes are put in by hand under the device ids, so publish_plan is enough and no sync has
    // to build them.
    state->nodes["fx_l"] = std::make_shared<graph::Node>(std::make_unique<LatencyDevice>(48));
    state->nodes["inst"] = std::make_shared<graph::Node>(std::make_unique<LatencyDevice>(16));
    engine::publish_plan(*state, engine->shared());
  }
  // Held to the end of the test, because `bus` points into this plan's track list.
  const graph::PlanPtr plan = engine->shared().plan.published();
  const graph::PTrack* bus = nullptr;
  for (const graph::PTrack& t : plan->tracks)
    if (t.id == "trk_bus") bus = &t;
  ASSERT_NE(bus, nullptr);
  ASSERT_TRUE(bus->automation && bus->automation->instrument);
  // Track A reaches the bus 48 samples late. Adding the instrument's own 16 would give 64, so 48
  // shows they were left out.
  EXPECT_EQ(bus->automation->instrument->offset, 48.0);
}

TEST(LatencyReport, ReportsDevicesAndDelayedTracks) {
  auto engine = engine::Engine::create();
  {
    auto state = engine->lock_state();
    auto a = track("trk_a");
    a.name = "A";
    auto d = device("fx_l");
    d.name = "Slow";
    // Bypassed, yet its 48 samples still count in the totals below.
    d.bypass = true;
    a.chain.push_back(d);
    auto b = track("trk_b");
    b.name = "B";
    state->project.tracks = {a, b, track("trk_c")};
    state->nodes["fx_l"] = std::make_shared<graph::Node>(std::make_unique<LatencyDevice>(48));
    engine::publish_plan(*state, engine->shared());
  }
  const auto report = pdc::cmd_latency_get(*engine);
  ASSERT_TRUE(report.ok());
  const nlohmann::json& r = report.value();
  EXPECT_EQ(r["total_samples"], 48);
  // 48 samples at 48000 Hz last exactly 1 ms.
  EXPECT_EQ(r["total_ms"], 1.0);
  EXPECT_EQ(r["sample_rate"], 48000.0);
  ASSERT_EQ(r["plugins"].size(), 1u);
  EXPECT_EQ(r["plugins"][0]["target_name"], "A");
  EXPECT_EQ(r["plugins"][0]["bypass"], true);
  EXPECT_EQ(r["plugins"][0]["latency_ms"], 1.0);
  ASSERT_EQ(r["tracks"].size(), 3u);
  EXPECT_EQ(r["tracks"][0]["latency_samples"], 48);
  // Compensation is the total less the track's own latency: 48 - 48 = 0 for A, 48 - 0 = 48 for B,
  // which has no devices.
  EXPECT_EQ(r["tracks"][0]["compensation_samples"], 0);
  EXPECT_EQ(r["tracks"][1]["compensation_samples"], 48);
  // One sample at 44100 Hz lasts about 0.0227 ms and is reported rounded.
  EXPECT_EQ(pdc::to_ms(1, 44100), 0.02);

  // The chain mixes a device with a known latency, an id the layout has never seen and a bare
  // number. They get 48, 0 and no change at all, so odd entries do not stop the annotation.
  nlohmann::json project = {{"tracks", {{{"chain", {{{"id", "fx_l"}}, {{"id", "fx_none"}}, 3}}}}},
                            {"master", {{"chain", nlohmann::json::array()}}}};
  pdc::annotate_project(project, *engine->latency());
  EXPECT_EQ(project["tracks"][0]["chain"][0]["latency_samples"], 48);
  EXPECT_EQ(project["tracks"][0]["chain"][1]["latency_samples"], 0);
  EXPECT_EQ(project["tracks"][0]["chain"][2], 3);
  EXPECT_EQ(project["latency"]["total_samples"], 48);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// The audio side keeps rendering while the engine republishes plans and changes device
// parameters: every new plan is picked up by pointer swap, the audio thread allocates and
// frees nothing, and retired plans are freed on the engine side.
TEST(Engine, AudioThreadRendersThroughRepublishingWithoutAllocating) {
  auto engine = engine::Engine::create();
  load_project(*engine, 0.0);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> audio_allocs{0};
  std::atomic<std::uint64_t> blocks{0};
  std::thread audio([&] {
    // Scratch and buffers are allocated before the counting scope opens, so the count covers only
    // the render loop.
    auto scratch = graph::Scratch::create();
    std::vector<float> l(256), r(256);
    graph::BlockIn in;
    engine->shared().plan.acquire();  // settle on a plan before counting
    test::AllocScope scope;
    std::uint64_t pos = 0;
    while (!stop.load()) {
      // Acquired anew for each block, which is how a freshly published plan gets picked up; the
      // reference serves this one block.
      const graph::Plan& plan = engine->shared().plan.acquire();
      // Wrapping at 20000 keeps every block inside the 24000-sample clip (19999 + 256 = 20255), so
      // there is always audio to render.
      graph::render_block(plan, pos % 20000, true, *scratch, in, l, r);
      pos += 256;
      blocks.fetch_add(1);
    }
    // Read before the thread's locals are destroyed, so freeing the buffers is not counted.
    audio_allocs = scope.count();
  });
  for (int i = 0; i < 200; ++i) {
    // The guard lives for one pass, so the lock is given up between edits. Each pass changes both
    // a device parameter and a track volume.
    auto state = engine->lock_state();
    state->project.tracks[0].chain[0].params["gain_db"] = -(i % 12);
    state->project.tracks[0].volume_db = -(i % 5);
    engine::sync_graph(*state, engine->shared());
  }
  while (blocks.load() < 500) std::this_thread::yield();
  // The wait for 500 blocks ensures the count covers real rendering even if the 200 edits finish
  // early.
  stop = true;
  audio.join();
  // Called after the join, when no block can still be reading a plan that is about to be freed.
  engine->shared().plan.collect();
  EXPECT_EQ(audio_allocs.load(), 0u);
}

}  // namespace
}  // namespace enginetest
