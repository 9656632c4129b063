// Offline renders (export, bounce, analysis) build sessions of their own: they leave what is
// playing exactly as it would have been, and all three render the same range alike.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/commands/analysis_source.h"
#include "engine/commands/edit.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/media/load.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/export/tools.h"
#include "tests/support/fake_plugins.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr double k_session_rate = 48000.0;
constexpr std::size_t k_live_block = 256;

model::Plugin builtin_device(const char* id, const char* type) {
  model::Plugin p;
  p.id = id;
  p.type = type;
  p.name = type;
  p.params = dsp::default_params(type);
  return p;
}

// A song of one audio track: a 0.1 s tone, then two seconds in which its reverb and delay
// ring out, with a compressor on the master whose envelope follows them.
std::shared_ptr<engine::Engine> ringing_song() {
  auto engine = setup::new_engine(k_session_rate);
  auto tone = std::make_shared<graph::AudioSource>();
  tone->sample_rate = k_session_rate;
  tone->channels.assign(2, std::vector<float>(static_cast<std::size_t>(2 * k_session_rate)));
  for (std::size_t i = 0; i < static_cast<std::size_t>(0.1 * k_session_rate); ++i) {
    const float v =
        0.5f * static_cast<float>(std::sin(2 * M_PI * 330.0 * static_cast<double>(i) / k_session_rate));
    tone->channels[0][i] = v;
    tone->channels[1][i] = -v;
  }
  engine->put_audio("ast_tone", tone);
  auto made = commands::edit(*engine, [](engine::EngineState& s) -> commands::CmdResult {
    model::Track lead = model::Track::new_(model::TrackKind::audio, "Lead", 0);
    lead.id = "trk_lead";
    lead.clips.push_back(model::Clip::audio("tone", "ast_tone", 0.0, 2.0));
    model::Plugin reverb = builtin_device("fx_verb", "reverb");
    reverb.params["size"] = 0.9;
    reverb.params["mix"] = 0.6;
    lead.chain = {reverb, builtin_device("fx_echo", "delay")};
    s.project.tracks = {lead};
    s.project.master.chain = {builtin_device("fx_comp", "compressor")};
    return json::object();
  });
  EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
  return engine;
}

// The live output as the audio side renders it, block by block from the song's start; `between`
// runs once after `at` blocks.
std::vector<float> live_output(engine::Engine& engine, std::size_t blocks, std::size_t at,
                               const std::function<void()>& between) {
  auto scratch = graph::Scratch::create();
  std::vector<float> out, left(k_live_block), right(k_live_block);
  graph::BlockIn in;
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b == at && between) between();
    const graph::PlanPtr plan = engine.shared().plan.published();
    graph::render_block(*plan, b * k_live_block, true, *scratch, in, left, right);
    out.insert(out.end(), left.begin(), left.end());
    out.insert(out.end(), right.begin(), right.end());
  }
  return out;
}

std::vector<float> read_left_right(const std::filesystem::path& path, std::vector<float>& right) {
  auto loaded = media::load(path, k_session_rate);
  EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
  if (!loaded.ok()) return {};
  right = loaded->audio->channels.at(1);
  return loaded->audio->channels.at(0);
}

class OfflineSession : public export_test::Scratch {};

// While the reverb tail of the tone rings in the live output, a bounce, an analysis or an
// export renders the song: the live output goes on sample for sample as without it.
TEST_F(OfflineSession, RendersLeaveTheRingingLiveOutputAsItWas) {
  const std::size_t blocks = static_cast<std::size_t>(1.5 * k_session_rate) / k_live_block;
  const std::size_t at = static_cast<std::size_t>(0.3 * k_session_rate) / k_live_block;  // the tail rings
  std::vector<float> undisturbed;
  {
    auto engine = ringing_song();
    undisturbed = live_output(*engine, blocks, at, nullptr);
  }
  float tail = 0;
  for (std::size_t i = 2 * at * k_live_block; i < 2 * (at + 8) * k_live_block; ++i)
    tail = std::max(tail, std::abs(undisturbed[i]));
  ASSERT_GT(tail, 1e-3f) << "no tail rings where the render runs";

  const fs::path file = dir_ / "mix.wav";
  struct Case {
    const char* name;
    std::function<void(engine::Engine&)> render;
  };
  const Case cases[] = {
      {"bounce of the mix", [](engine::Engine& e) { ASSERT_TRUE(e.bounce(std::nullopt, 0.0, 1.0).ok()); }},
      {"bounce of the track", [](engine::Engine& e) { ASSERT_TRUE(e.bounce("Lead", 0.0, 1.0).ok()); }},
      {"analysis of the mix",
       [](engine::Engine& e) { ASSERT_TRUE(commands::analyze_source(e, "mix", 0.0, 1.0, true).ok()); }},
      {"analysis before the inserts",
       [](engine::Engine& e) { ASSERT_TRUE(commands::analyze_source(e, "Lead", 0.0, 1.0, false).ok()); }},
      {"export",
       [&file](engine::Engine& e) {
         ASSERT_TRUE(e.command("export_mix", {{"path", file.string()}, {"end", 1.0}}).ok());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = ringing_song();
    engine->shared().playing = true;
    const std::vector<float> heard = live_output(*engine, blocks, at, [&] { c.render(*engine); });
    EXPECT_TRUE(heard == undisturbed) << "the offline render changed the live output";
    EXPECT_TRUE(engine->shared().playing.load());
    EXPECT_FALSE(engine->shared().reset.load());
  }
}

// The same range of the same song comes out of the export, a bounce and an analysis as the
// same samples; a track's bounce and its analysis after the inserts agree too.
TEST_F(OfflineSession, ExportBounceAndAnalysisOfARangeAreTheSameSamples) {
  auto engine = ringing_song();
  const fs::path file = dir_ / "range.wav";
  auto exported = engine->command(
      "export_mix",
      {{"path", file.string()}, {"start", 0.05}, {"end", 1.25}, {"tail", "none"}, {"bit_depth", 32}});
  ASSERT_TRUE(exported.ok()) << exported.error();
  std::vector<float> file_right;
  const std::vector<float> file_left = read_left_right(file, file_right);
  ASSERT_EQ(file_left.size(), static_cast<std::size_t>(1.2 * k_session_rate));

  auto bounced = engine->bounce(std::nullopt, 0.05, 1.25);
  ASSERT_TRUE(bounced.ok()) << bounced.error();
  auto measured = commands::analyze_source(*engine, "mix", 0.05, 1.25, true);
  ASSERT_TRUE(measured.ok()) << measured.error();
  EXPECT_TRUE(bounced->left == file_left);
  EXPECT_TRUE(bounced->right == file_right);
  EXPECT_TRUE(measured->left == file_left);
  EXPECT_TRUE(measured->right == file_right);

  auto track = engine->bounce("Lead", 0.05, 1.25);
  ASSERT_TRUE(track.ok()) << track.error();
  auto track_measured = commands::analyze_source(*engine, "Lead", 0.05, 1.25, true);
  ASSERT_TRUE(track_measured.ok()) << track_measured.error();
  EXPECT_FALSE(track->left == bounced->left);  // without the master's compressor
  EXPECT_TRUE(track->left == track_measured->left);
  EXPECT_TRUE(track->right == track_measured->right);
}

// A hosted device renders offline as a new instance with the running one's state; the
// running one is only read. An instance that cannot be made is named in the bounce's words.
TEST_F(OfflineSession, HostedDevicesRenderAsInstancesOfTheirOwn) {
  auto engine = ringing_song();
  auto host = std::make_shared<test::ListHost>();
  host->loadable = {"vst3:Thing"};
  engine->set_plugin_host(host);
  ASSERT_TRUE(commands::edit(*engine, [](engine::EngineState& s) -> commands::CmdResult {
                model::Plugin thing;
                thing.id = "fx_thing";
                thing.kind = model::PluginKind::external;
                thing.type = "vst3:Thing";
                thing.name = "Thing";
                s.project.tracks[0].chain.push_back(thing);
                return json::object();
              }).ok());
  ASSERT_EQ(host->loaded.size(), 1u);
  const std::shared_ptr<test::SilentPlugin> running = host->loaded[0].plugin;
  running->state = {7, 8, 9};

  auto bounced = engine->bounce(std::nullopt, 0.0, 0.5);
  ASSERT_TRUE(bounced.ok()) << bounced.error();
  ASSERT_EQ(host->loaded.size(), 2u);
  EXPECT_EQ(host->loaded[1].plugin->states_set, (std::vector<std::vector<std::uint8_t>>{{7, 8, 9}}));
  EXPECT_EQ(host->loaded[1].max_block, 1024u);
  EXPECT_TRUE(running->states_set.empty());
  EXPECT_TRUE(engine->lock_state()->warnings.empty());

  host->failing["vst3:Thing"] = "the plugin file is gone";
  auto answer = engine->command("analyze", {{"target", "mix"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->value("warnings", json()),
            json::array({"'Thing' was left out of the analysis: the plugin file is gone"}));
  ASSERT_TRUE(engine->bounce(std::nullopt, 0.0, 0.5).ok());
  EXPECT_EQ(engine->lock_state()->warnings,
            std::vector<std::string>{"'Thing' was left out of the bounce: the plugin file is gone"});
}

}  // namespace
