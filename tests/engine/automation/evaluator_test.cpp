// Lanes written with the automation commands and heard in rendered audio: exact gains of
// volume lanes, steps of hold points, pan law, mute, send and device parameter lanes, the
// same output whatever the block size, and no allocation on the render path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/automation_rt.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/model/project.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/command_checks.h"
#include "tests/support/commands_engine.h"
#include "tests/support/rate.h"

namespace {

using nlohmann::json;

using test_support::k_rate;

// A track "Tone" (id trk_tone) playing a constant 0.5 for 4 s, and a bus "Verb" (trk_bus).
struct Rendered : ::testing::Test {
  std::shared_ptr<engine::Engine> engine = test_support::commands_engine(k_rate);

  void SetUp() override {
    auto r = commands::edit(*engine, [](engine::EngineState& s) -> commands::CmdResult {
      model::Project& p = s.project;
      model::Track t = model::Track::new_(model::TrackKind::audio, "Tone", 0);
      t.id = "trk_tone";
      t.clips.push_back(model::Clip::audio("tone", "ast_tone", 0.0, 4.0));
      model::Asset& a = p.assets["ast_tone"];
      a.id = "ast_tone";
      a.channels = 1;
      a.sample_rate = 48000;
      a.frames = 4 * 48000;
      a.duration = 4.0;
      p.tracks.push_back(t);
      model::Track bus = model::Track::new_(model::TrackKind::bus, "Verb", 1);
      bus.id = "trk_bus";
      p.tracks.push_back(bus);
      return json::object();
    });
    ASSERT_TRUE(r.ok());
    auto audio = std::make_shared<graph::AudioSource>();
    audio->channels = {std::vector<float>(4 * 48000, 0.5f)};
    engine->put_audio("ast_tone", audio);
  }

  json ok(std::string_view name, json args) { return test_support::ok(*engine, name, args); }

  engine::Bounce bounce(double start, double end) {
    auto b = engine->bounce(std::nullopt, start, end);
    EXPECT_TRUE(b.ok());
    return b.ok() ? *b : engine::Bounce{};
  }

  // The published plan rendered from 0 in blocks of `block` frames.
  std::vector<float> render_in_blocks(std::size_t block, std::size_t frames, std::size_t* allocations) {
    graph::PlanPtr plan = engine->shared().plan.published();
    auto scratch = graph::Scratch::create();
    std::vector<float> left(frames), right(frames);
    graph::BlockIn in;
    in.offline = true;
    in.reset = true;
    test::AllocScope scope;
    for (std::size_t pos = 0; pos < frames; pos += block) {
      const std::size_t n = std::min(block, frames - pos);
      graph::render_block(*plan, pos, true, *scratch, in, std::span<float>(left.data() + pos, n),
                          std::span<float>(right.data() + pos, n));
      in.reset = false;
    }
    *allocations = scope.count();
    return left;
  }

  void expect_plain_fader(std::initializer_list<std::size_t> blocks);
};

float gain_of(double db) { return db <= -60 ? 0.0f : std::exp(static_cast<float>(db) * 0.115129255f); }

TEST_F(Rendered, VolumeRampGivesTheExactGains) {
  ok("automation_set",
     {{"target", "Tone"}, {"points", {{{"time", 1}, {"value", -20}}, {{"time", 2}, {"value", 0}}}}});
  const engine::Bounce b = bounce(0, 3);
  ASSERT_EQ(b.left.size(), 3u * 48000);
  for (std::size_t i : {0, 47999, 48000, 60000, 72000, 84000, 96000, 120000}) {
    const double t = static_cast<double>(i);
    const double db = t <= 48000 ? -20 : t >= 96000 ? 0 : -20 + 20 * (t - 48000) / 48000;
    const float want = 0.5f * gain_of(static_cast<float>(db)) * std::cos(0.7853982f) * 1.4142135f;
    EXPECT_NEAR(b.left[i], want, 2e-6) << i;
    EXPECT_NEAR(b.right[i], want, 2e-6) << i;
  }
}

TEST_F(Rendered, HoldPointsStepOnTheirSampleAndMuteSilences) {
  ok("automation_set",
     {{"target", "Tone"},
      {"points", {{{"time", 0}, {"value", 0}, {"curve", "hold"}}, {{"time", 0.5}, {"value", -6}}}}});
  ok("automation_set", {{"target", "Tone"}, {"param", "mute"}, {"points", {{{"time", 1}, {"value", 1}}}}});
  const engine::Bounce b = bounce(0, 1.5);
  const float full = b.left[23999];
  EXPECT_NEAR(full, 0.5f, 1e-6);
  EXPECT_LT(b.left[24000], full);  // the glide starts on the point's own sample
  EXPECT_NEAR(b.left[24000 + 64], 0.5f * gain_of(-6), 1e-6);
  EXPECT_NEAR(b.left[47999], 0.5f * gain_of(-6), 1e-6);
  EXPECT_LT(b.left[48000], b.left[47999]);
  EXPECT_EQ(b.left[48000 + 64], 0.0f);  // 0 -> 1 of gain takes 64 samples at 48 kHz
}

TEST_F(Rendered, PanLawAtTheLaneValues) {
  // Held lane values: the hard pans and the centre are exact, the far side silent.
  ok("automation_set", {{"target", "Tone"},
                        {"param", "pan"},
                        {"points",
                         {{{"time", 0}, {"value", -1}, {"curve", "hold"}},
                          {{"time", 1}, {"value", 0}, {"curve", "hold"}},
                          {{"time", 2}, {"value", 1}, {"curve", "hold"}},
                          {{"time", 3}, {"value", 0.5}}}}});
  const engine::Bounce b = bounce(0, 4);
  struct Held {
    std::size_t at;
    float left, right;
  };
  const float half_a = std::cos(1.5f * 0.7853982f) * 1.4142135f;
  const float half_b = std::sin(1.5f * 0.7853982f) * 1.4142135f;
  for (const Held& h : {Held{1000, 0.5f * 1.4142135f, 0.0f}, Held{60000, 0.5f, 0.5f},
                        Held{108000, 0.0f, 0.5f * 1.4142135f}}) {
    EXPECT_EQ(b.left[h.at], h.left) << h.at;
    EXPECT_EQ(b.right[h.at], h.right) << h.at;
  }
  EXPECT_NEAR(b.left[156000], 0.5f * half_a, 1e-6);
  EXPECT_NEAR(b.right[156000], 0.5f * half_b, 1e-6);
}

TEST_F(Rendered, SendLaneSetsTheBusLevel) {
  ASSERT_TRUE(commands::edit(*engine, [](engine::EngineState& s) -> commands::CmdResult {
                s.project.tracks[0].sends.push_back({"trk_bus", 0});
                s.project.tracks[0].volume_db = -60;  // the fader lane below overrides it
                return json::object();
              }).ok());
  // The send takes the post-fader signal: silent at -60 dB, the track's own level at 0 dB.
  ok("automation_set", {{"target", "Tone"}, {"points", {{{"time", 0}, {"value", 0}}}}});
  ok("automation_set",
     {{"target", "Tone"},
      {"send", "Verb"},
      {"points", {{{"time", 0}, {"value", -60}, {"curve", "hold"}}, {{"time", 1}, {"value", 0}}}}});
  const engine::Bounce b = bounce(0, 2);
  EXPECT_NEAR(b.left[10000], 0.5f, 1e-6);  // the track alone
  EXPECT_NEAR(b.left[60000], 1.0f, 1e-6);  // the track and its send at unity
}

TEST_F(Rendered, DeviceLaneChangesTheSound) {
  const json fx = ok("fx_add", {{"target", "Tone"}, {"type", "utility"}});
  ok("automation_set",
     {{"target", "Tone"},
      {"plugin", fx["id"]},
      {"param", "gain_db"},
      {"points", {{{"time", 0}, {"value", 0}, {"curve", "hold"}}, {{"time", 1}, {"value", -12}}}}});
  const engine::Bounce b = bounce(0, 2);
  EXPECT_NEAR(b.left[20000], 0.5f, 1e-4);
  EXPECT_NEAR(b.left[90000], 0.5f * std::pow(10.0f, -12.0f / 20.0f), 1e-3);
}

// A Current builds its chords from its set-up rows; a lane moving one would build them on the
// audio thread. The lane commands refuse those rows and a lane already in a project does not
// play; its playing rows stay automatable, and nothing allocates while they move.
TEST_F(Rendered, CurrentsSetUpRowsAreNotAutomated) {
  const json fx = ok("fx_add", {{"target", "Tone"}, {"type", "current"}});
  const std::string id = fx["id"];
  const std::string refusal =
      "'Current' cannot automate 'key': the device builds its set-up anew when it changes, which "
      "cannot happen while it plays; set it with fx_set";
  const json points = {{{"time", 0}, {"value", 0}}, {{"time", 0.02}, {"value", 7}}};
  for (const json& args : {json{{"target", "Tone"}, {"plugin", id}, {"param", "Key"}, {"points", points}},
                           json{{"target", "Tone"}, {"param", "fx:" + id + ":key"}, {"points", points}}}) {
    auto r = engine->command("automation_set", args);
    EXPECT_FALSE(r.ok()) << args.dump();
    if (!r.ok()) {
      EXPECT_EQ(r.error(), refusal) << args.dump();
    }
  }
  const json targets = ok("automation_targets", {{"target", "Tone"}});
  EXPECT_EQ(targets.dump().find("fx:" + id + ":scale"), std::string::npos);
  EXPECT_NE(targets.dump().find("fx:" + id + ":strum_ms"), std::string::npos);

  ok("automation_set", {{"target", "Tone"},
                        {"plugin", id},
                        {"param", "strum_ms"},
                        {"points", {{{"time", 0}, {"value", 0}}, {{"time", 0.05}, {"value", 200}}}}});
  ASSERT_TRUE(
      commands::edit(*engine, [&](engine::EngineState& s) -> commands::CmdResult {
        automation::Lane key;
        key.param = "fx:" + id + ":key";
        key.points = {{0.0, 0, automation::Curve::linear, 0}, {0.05, 11, automation::Curve::linear, 0}};
        s.project.tracks[0].automation.lanes.push_back(key);
        return json::object();
      }).ok());
  std::size_t allocations = 0;
  render_in_blocks(64, 4800, &allocations);
  EXPECT_EQ(allocations, 0u);
}

TEST_F(Rendered, EveryBlockSizeGivesTheSameOutputWithoutAllocating) {
  ok("automation_set", {{"target", "Tone"},
                        {"points",
                         {{{"time", 0.01}, {"value", -30}},
                          {{"time", 0.02}, {"value", 0}, {"curve", "hold"}},
                          {{"time", 0.03}, {"value", -12}, {"bend", 0.7}},
                          {{"time", 0.05}, {"value", 0}}}}});
  ok("automation_set", {{"target", "Tone"},
                        {"param", "pan"},
                        {"points", {{{"time", 0.015}, {"value", -0.5}}, {{"time", 0.04}, {"value", 0.8}}}}});
  const std::size_t frames = 3000;
  std::size_t allocations = 0;
  const std::vector<float> reference = render_in_blocks(1024, frames, &allocations);
  EXPECT_EQ(allocations, 0u);
  for (std::size_t block : {1, 17, 64}) {
    EXPECT_EQ(render_in_blocks(block, frames, &allocations), reference) << block;
    EXPECT_EQ(allocations, 0u) << block;
  }
}

TEST_F(Rendered, SendLanesGiveTheSameBusWhateverTheBlockSize) {
  // The track and its bus: a send lane that holds, glides up bent, holds again (its settled
  // gain mixed straight from the delay tap) and steps down.
  ASSERT_TRUE(commands::edit(*engine, [](engine::EngineState& s) -> commands::CmdResult {
                s.project.tracks[0].sends.push_back({"trk_bus", -6});
                return json::object();
              }).ok());
  ok("automation_set", {{"target", "Tone"},
                        {"send", "Verb"},
                        {"points",
                         {{{"time", 0.005}, {"value", -40}},
                          {{"time", 0.011}, {"value", -40}, {"bend", 0.5}},
                          {{"time", 0.024}, {"value", -3}, {"curve", "hold"}},
                          {{"time", 0.041}, {"value", -20}}}}});
  const std::size_t frames = 3000;
  std::size_t allocations = 0;
  const std::vector<float> reference = render_in_blocks(1024, frames, &allocations);
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(reference[2800], 0.5f);  // the track's 0.5 and what its send adds
  for (std::size_t block : {1, 17, 64}) {
    EXPECT_EQ(render_in_blocks(block, frames, &allocations), reference) << block;
    EXPECT_EQ(allocations, 0u) << block;
  }
}

// The track's fader gains worked out the plain way: every lane evaluated at every sample with
// eval(), the library's exp, cos and sin, and the smoothing stepped sample by sample.
std::vector<float> plain_fader(const graph::automation_rt::TrackAuto& a, std::size_t frames) {
  auto copy = [](const std::optional<graph::automation_rt::CLane>& lane) {
    return lane ? lane->points : std::vector<graph::automation_rt::CPt>{};
  };
  const auto volume = copy(a.volume), pan = copy(a.pan), mute = copy(a.mute);
  std::size_t cv = 0, cp = 0, cm = 0;
  std::vector<float> out(frames);
  float cur = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i);
    const float g =
        volume.empty() ? 1.0f : graph::automation_rt::lane_gain(graph::automation_rt::eval(volume, cv, t));
    const float p = pan.empty() ? 0.0f : std::clamp(graph::automation_rt::eval(pan, cp, t), -1.0f, 1.0f);
    const bool muted = !mute.empty() && graph::automation_rt::eval(mute, cm, t) >= 0.5f;
    const float target = (muted ? 0.0f : g) * std::cos((p + 1.0f) * 0.7853982f) * 1.4142135f;
    if (i == 0) {
      cur = target;
    } else if (cur < target) {
      cur = std::min(cur + a.slew, target);
    } else {
      cur = std::max(cur - a.slew, target);
    }
    out[i] = 0.5f * cur;
  }
  return out;
}

// The first 3,000 samples of "Tone" rendered in blocks of each size agree with plain_fader()
// within 2e-6, without allocating.
void Rendered::expect_plain_fader(std::initializer_list<std::size_t> blocks) {
  graph::PlanPtr plan = engine->shared().plan.published();
  const auto track = std::find_if(plan->tracks.begin(), plan->tracks.end(),
                                  [](const graph::PTrack& t) { return t.id == "trk_tone"; });
  ASSERT_NE(track, plan->tracks.end());
  ASSERT_TRUE(track->automation);
  const std::size_t frames = 3000;
  const std::vector<float> want = plain_fader(*track->automation, frames);
  for (std::size_t block : blocks) {
    std::size_t allocations = 0;
    const std::vector<float> got = render_in_blocks(block, frames, &allocations);
    for (std::size_t i = 0; i < frames; ++i) ASSERT_NEAR(got[i], want[i], 2e-6) << block << " at " << i;
    EXPECT_EQ(allocations, 0u) << block;
  }
}

TEST_F(Rendered, ChunkedEvaluationMatchesThePlainOne) {
  // Points inside blocks, bent and straight ramps across block borders, a hold, mute spans
  // that start and end inside blocks (held, and sloped below and across the middle), and lanes
  // that end early (then hold their last value).
  ok("automation_set", {{"target", "Tone"},
                        {"points",
                         {{{"time", 0.0021}, {"value", -30}, {"curve", "hold"}},
                          {{"time", 0.0104}, {"value", -24}, {"bend", 0.6}},
                          {{"time", 0.0201}, {"value", -3}},
                          {{"time", 0.0263}, {"value", -9}, {"bend", -0.9}},
                          {{"time", 0.0412}, {"value", 2}}}}});
  ok("automation_set",
     {{"target", "Tone"},
      {"param", "pan"},
      {"points", {{{"time", 0.004}, {"value", -0.8}, {"bend", 0.3}}, {{"time", 0.052}, {"value", 0.9}}}}});
  // Commands write mute lanes as steps; a project file may hold sloped ones, so this lane is
  // put in directly.
  ASSERT_TRUE(commands::edit(*engine, [](engine::EngineState& s) -> commands::CmdResult {
                using automation::Curve;
                automation::Lane mute;
                mute.param = "mute";
                mute.points = {{0.0303, 1, Curve::hold, 0},  {0.0331, 0, Curve::linear, 0.5},
                               {0.036, 0.4, Curve::hold, 0}, {0.040, 0.2, Curve::linear, 0},
                               {0.047, 0.9, Curve::hold, 0}, {0.0493, 0, Curve::linear, 0}};
                s.project.tracks[0].automation.lanes.push_back(mute);
                return json::object();
              }).ok());
  expect_plain_fader({64, 17});
}

TEST_F(Rendered, RunsOfOneValueAndSlopesOfEverySteepnessMatchThePlainEvaluation) {
  // Runs of points sharing a value (held and straight, read as one stretch), ramps out of and
  // into them, a ramp steep enough for the smoothing to lag and gentle ones it follows, and a
  // pan lane with a run and a straight glide.
  ok("automation_set", {{"target", "Tone"},
                        {"points",
                         {{{"time", 0.001}, {"value", -6}},
                          {{"time", 0.003}, {"value", -6}, {"curve", "hold"}},
                          {{"time", 0.005}, {"value", -6}},
                          {{"time", 0.008}, {"value", -6}},
                          {{"time", 0.012}, {"value", -40}},
                          {{"time", 0.0125}, {"value", -40}},
                          {{"time", 0.02}, {"value", -40}, {"bend", -0.4}},
                          {{"time", 0.035}, {"value", 0}},
                          {{"time", 0.036}, {"value", 0}, {"curve", "hold"}},
                          {{"time", 0.05}, {"value", -12}}}}});
  ok("automation_set", {{"target", "Tone"},
                        {"param", "pan"},
                        {"points",
                         {{{"time", 0}, {"value", 0.3}},
                          {{"time", 0.01}, {"value", 0.3}},
                          {{"time", 0.02}, {"value", 0.3}},
                          {{"time", 0.045}, {"value", -0.6}}}}});
  expect_plain_fader({64, 17, 1});
}

}  // namespace
