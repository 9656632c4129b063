// The graph sync through the whole program's engine: devices kept, replaced and dropped,
// hosted plugins loaded through a stand-in host, assets decoded, plugin states captured and
// pushed back, and a saved project opened again that plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base64/base64.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/sync_graph.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/library/project_io.h"
#include "engine/library_engine/engine_host.h"
#include "engine/media/wav_writer.h"
#include "engine/model/plugin_state.h"
#include "engine/model/reference.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/command_checks.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/live_play.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

constexpr double k_rate = 48000.0;
constexpr const char* k_uid = "vst3:Thing";

std::string no_host(const std::string& name) {
  return "plugin '" + name + "' needs the plugin host, which is not available in this build";
}

model::Plugin builtin(std::string id, std::string type) {
  model::Plugin p;
  p.id = std::move(id);
  p.type = std::move(type);
  p.name = p.type;
  return p;
}

model::Plugin hosted(std::string id, std::string name, std::optional<std::string> state = std::nullopt) {
  model::Plugin p;
  p.id = std::move(id);
  p.kind = model::PluginKind::external;
  p.type = k_uid;
  p.name = std::move(name);
  p.state = std::move(state);
  return p;
}

// One second of a 0.5 full-scale sine at 440 Hz, mono.
void write_tone(const fs::path& path) {
  std::vector<float> samples(static_cast<std::size_t>(k_rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / k_rate));
  const std::span<const float> channel(samples);
  ASSERT_TRUE(media::write_wav(path, std::span<const std::span<const float>>(&channel, 1), 32, k_rate).ok());
}

float peak(const engine::Bounce& b) {
  float p = 0;
  for (float v : b.left) p = std::max(p, std::abs(v));
  return p;
}

// A track "trk_a" that plays the asset "ast_tone" (at `path`) for its first second through
// `chain`, with `instrument` on a second, instrument track "trk_i".
model::Project song(const fs::path& path, std::vector<model::Plugin> chain,
                    std::optional<model::Plugin> instrument = std::nullopt) {
  model::Project p = model::Project::new_("Song", k_rate);
  model::Asset asset;
  asset.id = "ast_tone";
  asset.name = "tone";
  asset.path = path.string();
  asset.channels = 1;
  asset.sample_rate = k_rate;
  asset.frames = static_cast<std::uint64_t>(k_rate);
  asset.duration = 1.0;
  p.assets.emplace(asset.id, asset);
  model::Track a = model::Track::new_(model::TrackKind::audio, "A", 0);
  a.id = "trk_a";
  model::Clip clip;
  clip.id = "clip_tone";
  clip.kind = model::ClipKind::audio;
  clip.asset = "ast_tone";
  clip.start = 0;
  clip.length = 1.0;
  a.clips.push_back(clip);
  a.chain = std::move(chain);
  p.tracks.push_back(std::move(a));
  if (instrument) {
    model::Track i = model::Track::new_(model::TrackKind::instrument, "I", 1);
    i.id = "trk_i";
    i.instrument = std::move(instrument);
    p.tracks.push_back(std::move(i));
  }
  return p;
}

class GraphSync : public ::testing::Test {
 protected:
  GraphSync() { host_->loadable = {k_uid}; }

  // Makes `project` the engine's project and syncs as opening it would; the sync's warnings.
  std::vector<std::string> open(model::Project project) {
    auto state = engine_->lock_state();
    state->project = std::move(project);
    engine::sync_graph(*state, engine_->shared());
    return std::exchange(state->warnings, {});
  }
  json ok(std::string_view name, json args) { return test_support::ok(*engine_, name, args); }
  static std::vector<std::string> warnings(const json& answer) {
    return answer.contains("warnings") ? answer["warnings"].get<std::vector<std::string>>()
                                       : std::vector<std::string>{};
  }
  // A project change through the commands that touches no device.
  json touch() {
    static double bpm = 100;
    bpm += 1;
    return ok("project_set", {{"bpm", bpm}});
  }
  graph::NodePtr node(const std::string& id) {
    auto state = engine_->lock_state();
    auto it = state->nodes.find(id);
    return it == state->nodes.end() ? nullptr : it->second;
  }
  // The stand-in plugin running for `id`, or null.
  std::shared_ptr<test::SilentPlugin> plugin(const std::string& id) {
    auto state = engine_->lock_state();
    auto it = state->ext.find(id);
    return it == state->ext.end() ? nullptr : std::dynamic_pointer_cast<test::SilentPlugin>(it->second);
  }

  test_support::TempDir dir_{"tembrix-sync"};
  fs::path tone_ = dir_ / "tone.wav";
  std::shared_ptr<engine::Engine> engine_ = setup::new_engine(k_rate);
  std::shared_ptr<test::ListHost> host_ = std::make_shared<test::ListHost>();
};

TEST_F(GraphSync, ParameterChangeKeepsTheNodeAndSendsTheParameters) {
  write_tone(tone_);
  ASSERT_TRUE(open(song(tone_, {builtin("fx_gain", "utility")})).empty());
  const graph::NodePtr before = node("fx_gain");
  ASSERT_TRUE(before);
  EXPECT_NEAR(peak(test::play_live(*engine_, 0.0, 0.5)), 0.5, 0.01);

  ok("fx_set", {{"target", "trk_a"}, {"plugin", "fx_gain"}, {"params", {{"gain_db", -6.0}}}});
  EXPECT_EQ(node("fx_gain"), before);
  EXPECT_NEAR(peak(test::play_live(*engine_, 0.0, 0.5)), 0.5 * std::pow(10.0, -6.0 / 20.0), 0.01);
}

// An edit hands new parameters only to the device it changed, through the next plan; a
// change the audio side cannot take in place (a state text, a Tide wavetable) builds the
// device anew.
TEST_F(GraphSync, EditsReachOnlyTheirDeviceAndStructuralOnesBuildItAnew) {
  write_tone(tone_);
  ASSERT_TRUE(open(song(tone_, {builtin("fx_gain", "utility"), builtin("fx_other", "utility")},
                        builtin("fx_tide", "tide")))
                  .empty());
  struct Case {
    std::string device, target;
    json params;
    bool rebuilt;
  };
  const Case cases[] = {
      {"fx_gain", "trk_a", {{"gain_db", -6.0}}, false},
      {"fx_tide", "trk_i", {{"osc1_pos", 0.5}}, false},
      {"fx_tide", "trk_i", {{"osc1_table", 3}}, true},
  };
  for (const Case& c : cases) {
    const graph::NodePtr before = node(c.device);
    const graph::NodePtr other = node("fx_other");
    ASSERT_TRUE(before && other);
    const graph::NodeParamsPtr other_params = other->params;
    const graph::NodeParamsPtr old_params = before->params;
    ok("fx_set", {{"target", c.target}, {"plugin", c.device}, {"params", c.params}});
    EXPECT_EQ(node(c.device) != before, c.rebuilt) << c.params.dump();
    EXPECT_NE(node(c.device)->params, old_params) << c.params.dump();
    EXPECT_EQ(node("fx_other")->params, other_params) << c.params.dump();
    EXPECT_EQ(engine_->shared().plan.published()->tracks[0].chain_params[1], other_params);
  }
  const graph::NodePtr before = node("fx_other");
  {
    auto state = engine_->lock_state();
    state->project.tracks[0].chain[1].state = "{}";
    engine::sync_graph(*state, engine_->shared());
  }
  EXPECT_NE(node("fx_other"), before);
}

// A parameter that moves a device's latency: with no stream open the plan of the edit knows
// it at once; while one plays, the audio side hands the value over and the latency watch's
// next look lays the plan out again.
TEST_F(GraphSync, LatencyFollowsParametersTheAudioSideTook) {
  write_tone(tone_);
  ASSERT_TRUE(open(song(tone_, {builtin("fx_fl", "flanger")})).empty());
  const auto latency = [this] { return engine_->latency()->devices.at("fx_fl"); };
  const auto through_zero = [this](int on) {
    ok("fx_set", {{"target", "trk_a"}, {"plugin", "fx_fl"}, {"params", {{"through_zero", on}}}});
  };
  ASSERT_EQ(latency(), 0u);
  through_zero(1);
  const std::uint64_t zero_latency = latency();
  EXPECT_GT(zero_latency, 0u);

  engine_->shared().output_open.store(true);
  through_zero(0);
  EXPECT_EQ(latency(), zero_latency);  // the device has not taken the edit yet
  EXPECT_FALSE(engine_->refresh_latency());
  auto scratch = graph::Scratch::create();
  std::vector<float> left(256), right(256);
  graph::render_block(engine_->shared().plan.acquire(), 0, true, *scratch, {}, left, right);
  // This look or the watch's own, whichever comes first (a busy engine lock skips a look).
  for (int i = 0; i < 200 && latency() != 0; ++i) {
    if (!engine_->refresh_latency()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(latency(), 0u);
  engine_->shared().output_open.store(false);
}

// A latency the audio side noted between two edits reaches the plan of the next edit, even one
// of another track that leaves the device's own entry untouched (the watch is held off, so
// only the edit can lay the plan out again).
TEST_F(GraphSync, AnEditElsewhereLaysOutALatencyTheAudioSideNoted) {
  write_tone(tone_);
  ASSERT_TRUE(open(song(tone_, {builtin("fx_fl", "flanger")}, builtin("fx_syn", "synth"))).empty());
  const auto latency = [this] { return engine_->latency()->devices.at("fx_fl"); };
  ok("fx_set", {{"target", "trk_a"}, {"plugin", "fx_fl"}, {"params", {{"through_zero", 1}}}});
  ASSERT_GT(latency(), 0u);

  engine_->shared().output_open.store(true);
  engine_->shared().suspended.store(true);
  ok("fx_set", {{"target", "trk_a"}, {"plugin", "fx_fl"}, {"params", {{"through_zero", 0}}}});
  auto scratch = graph::Scratch::create();
  std::vector<float> left(256), right(256);
  graph::render_block(engine_->shared().plan.acquire(), 0, true, *scratch, {}, left, right);
  ASSERT_GT(latency(), 0u);  // the plan still holds the latency the device had
  ok("track_set", {{"track", "trk_i"}, {"volume_db", -3.0}});
  EXPECT_EQ(latency(), 0u);
  EXPECT_EQ(engine_->latency()->total, 0u);
  engine_->shared().suspended.store(false);
  engine_->shared().output_open.store(false);
}

// Devices stored in an older parameter layout come in as today's when a project is opened,
// and an old reverb keeps its classic sound: the tail rings on after the tone.
TEST_F(GraphSync, OldDeviceLayoutsAreUpgradedWhenOpenedAndRingOn) {
  write_tone(tone_);
  model::Plugin reverb = builtin("fx_rev", "reverb");
  reverb.params = {{"size", 0.5}, {"mix", 0.5}};
  model::Plugin eq = builtin("fx_eq", "eq");
  eq.params = {{"hp_on", 1}, {"hp_freq", 100}};
  auto state_of = [this] { return engine_->lock_state()->project.tracks[0].chain; };

  // Records made in memory are taken as they are.
  ASSERT_TRUE(open(song(tone_, {reverb, eq})).empty());
  EXPECT_EQ(state_of()[0].params, reverb.params);

  library::install_project(*library::host_of(*engine_), song(tone_, {reverb, eq}));
  const std::vector<model::Plugin> chain = state_of();
  EXPECT_EQ(
      chain[0].params,
      (dsp::ParamMap{
          {"algo", 0}, {"duck", 0}, {"high_cut", 20000}, {"mix", 0.5}, {"predelay_sync", 0}, {"size", 0.5}}));
  EXPECT_FALSE(chain[1].params.contains("hp_freq"));
  EXPECT_EQ(chain[1].params.at("b4_on"), 1);
  EXPECT_EQ(chain[1].params.at("b4_freq"), 100);
  auto mix = engine_->bounce(std::nullopt, 0.0, 2.0);
  ASSERT_TRUE(mix.ok());
  float tail = 0;
  for (std::size_t i = static_cast<std::size_t>(1.1 * k_rate); i < mix->left.size(); ++i)
    tail = std::max(tail, std::abs(mix->left[i]));
  EXPECT_GT(tail, 0.001f);
}

// A hosted device's node follows its isolation; a built-in's does not depend on it.
TEST_F(GraphSync, SignatureDecidesWhetherANodeIsReplaced) {
  engine_->set_plugin_host(host_);
  write_tone(tone_);
  ASSERT_TRUE(open(song(tone_, {builtin("fx_gain", "utility"), hosted("fx_ext", "Thing")})).empty());
  {
    auto state = engine_->lock_state();
    EXPECT_EQ(state->signatures.at("fx_gain"), "utility");
    EXPECT_EQ(state->signatures.at("fx_ext"), k_uid);
  }
  const graph::NodePtr builtin_before = node("fx_gain");
  const graph::NodePtr hosted_before = node("fx_ext");
  const auto first = plugin("fx_ext");
  ASSERT_TRUE(first);
  first->state = {7, 8, 9};

  // Turning isolation off restarts the plugin in process, with the state it held.
  ok("fx_set", {{"target", "trk_a"}, {"plugin", "fx_ext"}, {"isolate", false}});
  ASSERT_EQ(host_->loaded.size(), 2u);
  EXPECT_FALSE(host_->loaded[1].options.isolate);
  EXPECT_EQ(host_->loaded[1].options.name, "Thing");
  EXPECT_EQ(host_->loaded[1].max_block, 1024u);
  EXPECT_EQ(host_->loaded[1].sample_rate, k_rate);
  EXPECT_NE(node("fx_ext"), hosted_before);
  EXPECT_EQ(plugin("fx_ext"), host_->loaded[1].plugin);
  EXPECT_EQ(host_->loaded[1].plugin->states_set, std::vector<Bytes>{Bytes({7, 8, 9})});
  EXPECT_EQ(engine_->lock_state()->signatures.at("fx_ext"), std::string(k_uid) + "\x01" + "in-process");

  // The same flag on a built-in record changes nothing live.
  {
    auto state = engine_->lock_state();
    state->project.tracks[0].chain[0].isolate = !state->project.tracks[0].chain[0].isolate;
    engine::sync_graph(*state, engine_->shared());
  }
  EXPECT_EQ(node("fx_gain"), builtin_before);
  EXPECT_EQ(host_->loaded.size(), 2u);
}

TEST_F(GraphSync, RemovedDevicesLeaveEveryTableInOneSync) {
  engine_->set_plugin_host(host_);
  write_tone(tone_);
  open(song(tone_, {builtin("fx_gain", "utility"), hosted("fx_ext", "Thing")}, builtin("fx_synth", "synth")));
  {
    auto state = engine_->lock_state();
    for (const char* id : {"fx_gain", "fx_ext", "fx_synth"}) {
      EXPECT_TRUE(state->nodes.contains(id)) << id;
      EXPECT_TRUE(state->signatures.contains(id)) << id;
    }
    EXPECT_TRUE(state->taps.contains("fx_synth"));
    EXPECT_TRUE(state->ext.contains("fx_ext"));
  }
  ok("fx_remove", {{"target", "trk_a"}, {"plugin", "fx_ext"}});
  ok("track_remove", {{"track", "trk_i"}});
  auto state = engine_->lock_state();
  for (const char* id : {"fx_ext", "fx_synth"}) {
    EXPECT_FALSE(state->nodes.contains(id)) << id;
    EXPECT_FALSE(state->signatures.contains(id)) << id;
    EXPECT_FALSE(state->taps.contains(id)) << id;
    EXPECT_FALSE(state->ext.contains(id)) << id;
  }
  EXPECT_TRUE(state->nodes.contains("fx_gain"));
  // The removed track's realtime record stays for an undo that brings the track back.
  EXPECT_TRUE(state->track_rts.contains("trk_i"));
}

TEST_F(GraphSync, AReferenceWhoseAudioArrivesWithATrackEditIsPlayable) {
  model::Project p = song(tone_, {});
  reference::Reference r;
  r.id = "ref_tone";
  r.name = "Tone";
  r.asset = "ast_tone";
  p.references.push_back(r);
  (void)open(std::move(p));
  const auto installed = [this] {
    std::lock_guard lock(engine_->shared().monitor.lock);
    return engine_->shared().monitor.installed != nullptr;
  };
  EXPECT_FALSE(installed());
  write_tone(tone_);
  ok("track_set", {{"track", "trk_a"}, {"volume_db", -3.0}});
  EXPECT_TRUE(installed());
}

TEST_F(GraphSync, MissingAudioWarnsAtEveryChangeUntilTheFileIsThere) {
  const std::vector<std::string> opened = open(song(tone_, {}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind("missing audio " + tone_.string() + ": ", 0), 0u) << opened[0];
  EXPECT_GT(opened[0].size(), ("missing audio " + tone_.string() + ": ").size());  // with a reason
  EXPECT_EQ(warnings(touch()), opened);
  EXPECT_EQ(warnings(touch()), opened);

  write_tone(tone_);
  EXPECT_TRUE(warnings(touch()).empty());
  graph::AudioPtr loaded;
  {
    auto state = engine_->lock_state();
    ASSERT_TRUE(state->audio.contains("ast_tone"));
    loaded = state->audio.at("ast_tone");
    EXPECT_EQ(loaded->frames(), static_cast<std::size_t>(k_rate));
    EXPECT_TRUE(engine::missing_assets(*state).empty());
  }
  touch();
  EXPECT_EQ(engine_->lock_state()->audio.at("ast_tone"), loaded);  // decoded once
  auto mix = engine_->bounce(std::nullopt, 0.0, 0.5);
  ASSERT_TRUE(mix.ok());
  EXPECT_NEAR(peak(*mix), 0.5, 0.01);
}

// What a hosted device's creation does with the host and the record's state text.
TEST_F(GraphSync, HostedDevicesLoadOrSayWhyNot) {
  const std::string valid = base64::encode(Bytes{1, 2, 3, 4});
  struct Case {
    const char* what;
    bool with_host;
    const char* uid;
    std::optional<std::string> state;
    std::vector<std::string> warned;
    std::optional<std::vector<Bytes>> states_set;  // none: nothing loaded
  };
  const std::vector<Case> cases = {
      {"no host", false, k_uid, valid, {no_host("Thing")}, std::nullopt},
      {"a kind the host cannot load", true, "au:Other", valid, {no_host("Thing")}, std::nullopt},
      {"a failing load",
       true,
       "vst3:Broken",
       valid,
       {"could not load plugin 'Thing': it crashed"},
       std::nullopt},
      {"loaded with its state", true, k_uid, valid, {}, std::vector<Bytes>{{1, 2, 3, 4}}},
      {"loaded without a state", true, k_uid, std::nullopt, {}, std::vector<Bytes>{}},
      {"a state with a line break", true, k_uid, "AQID\nBA==", {}, std::vector<Bytes>{}},
      {"a state padded wrongly", true, k_uid, "AQIDBA=", {}, std::vector<Bytes>{}},
      {"a state with padding inside", true, k_uid, "AQ==AQID", {}, std::vector<Bytes>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine_ = setup::new_engine(k_rate);
    host_ = std::make_shared<test::ListHost>();
    host_->loadable = {k_uid};
    host_->failing["vst3:Broken"] = "it crashed";
    if (c.with_host) engine_->set_plugin_host(host_);
    model::Plugin device = hosted("fx_ext", "Thing", c.state);
    device.type = c.uid;
    write_tone(tone_);
    EXPECT_EQ(open(song(tone_, {device})), c.warned);
    EXPECT_EQ(node("fx_ext") != nullptr, c.states_set.has_value());
    if (c.states_set) {
      ASSERT_TRUE(plugin("fx_ext"));
      EXPECT_EQ(plugin("fx_ext")->states_set, *c.states_set);
    }
    // A failed creation is tried again, with its warning, at the next change.
    EXPECT_EQ(warnings(touch()), c.warned);
  }
}

// An edit that puts a preset's state into the running plugin, as the preset commands do.
commands::CmdResult load_preset(engine::Engine& engine, const Bytes& preset, bool known) {
  return commands::edit(engine, [&](engine::EngineState& s) -> commands::CmdResult {
    const std::string text = base64::encode(preset);
    model::set_plugin_state(s.project, "fx_ext", text);
    s.ext.at("fx_ext")->set_state(preset);
    if (known) engine::note_known_state(s, "fx_ext", text);
    return json::object();
  });
}

TEST_F(GraphSync, RedoPushesAStateBackOnlyWhenTheEngineHadSetIt) {
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "known" : "not known");
    engine_ = setup::new_engine(k_rate);
    engine_->set_plugin_host(host_);
    open(song(tone_, {hosted("fx_ext", "Thing", base64::encode(Bytes{1}))}));
    const auto running = plugin("fx_ext");
    ASSERT_TRUE(running);
    ASSERT_TRUE(load_preset(*engine_, Bytes{5, 5}, known).ok());
    running->states_set.clear();

    ok("undo", json::object());
    EXPECT_TRUE(running->states_set.empty());  // the old text was never the engine's own
    ok("redo", json::object());
    if (known) {
      EXPECT_EQ(running->states_set, std::vector<Bytes>{Bytes({5, 5})});
    } else {
      EXPECT_TRUE(running->states_set.empty());
    }
  }
}

TEST_F(GraphSync, ADuplicateLeavesTheOriginalsStateAlone) {
  engine_->set_plugin_host(host_);
  open(song(tone_, {hosted("fx_ext", "Thing", base64::encode(Bytes{1}))}));
  const auto running = plugin("fx_ext");
  ASSERT_TRUE(running);
  running->state = {4, 2};
  running->states_set.clear();

  // The copy's plugin starts with what the original holds now; the original's record keeps
  // its saved text, so undoing the copy pushes no older state into the running original.
  const json copy = ok("track_duplicate", {{"track", "trk_a"}});
  const std::string copy_device = copy["chain"][0]["id"].get<std::string>();
  EXPECT_EQ(copy["chain"][0]["state"], base64::encode(Bytes{4, 2}));
  EXPECT_EQ(engine_->project().tracks[0].chain[0].state, base64::encode(Bytes{1}));
  ASSERT_TRUE(plugin(copy_device));
  EXPECT_EQ(plugin(copy_device)->states_set, std::vector<Bytes>{Bytes({4, 2})});
  EXPECT_TRUE(running->states_set.empty());
  touch();
  EXPECT_TRUE(running->states_set.empty());
  ok("undo", json::object());
  EXPECT_TRUE(running->states_set.empty());
}

TEST_F(GraphSync, SavedProjectPlaysWhenOpenedAgain) {
  write_tone(tone_);
  ASSERT_TRUE(open(song(tone_, {builtin("fx_gain", "utility")})).empty());
  const fs::path folder = dir_ / "Saved";
  ok("project_save", {{"path", folder.string()}});

  auto reopened = setup::new_engine(k_rate);
  auto project = library::read_project_file(folder);
  ASSERT_TRUE(project.ok()) << project.error();
  library::install_project(*library::host_of(*reopened), std::move(*project));
  {
    auto state = reopened->lock_state();
    EXPECT_TRUE(state->warnings.empty());
    EXPECT_TRUE(state->audio.contains("ast_tone"));
  }
  auto mix = reopened->bounce(std::nullopt, 0.0, 0.5);
  ASSERT_TRUE(mix.ok());
  EXPECT_NEAR(peak(*mix), 0.5, 0.01);
}

// Saving captures the running plugins' states; opening the file again, even in the engine
// that saved it, starts each plugin from the state in the file.
TEST_F(GraphSync, SavingCapturesAndOpeningRestartsPluginsFromTheFile) {
  engine_->set_plugin_host(host_);
  write_tone(tone_);
  open(song(tone_, {hosted("fx_ext", "Thing", base64::encode(Bytes{1}))}));
  const auto running = plugin("fx_ext");
  ASSERT_TRUE(running);
  running->state = {9, 9};
  const fs::path folder = dir_ / "Saved";
  ok("project_save", {{"path", folder.string()}});
  auto project = library::read_project_file(folder);
  ASSERT_TRUE(project.ok()) << project.error();
  EXPECT_EQ(project->tracks[0].chain[0].state, base64::encode(Bytes{9, 9}));

  running->state = {3};
  library::install_project(*library::host_of(*engine_), std::move(*project));
  const auto restarted = plugin("fx_ext");
  ASSERT_TRUE(restarted);
  EXPECT_NE(restarted, running);
  EXPECT_EQ(restarted->states_set, std::vector<Bytes>{Bytes({9, 9})});
}

TEST(StateHash, IsFnv1aOverTheTextBytes) {
  EXPECT_EQ(engine::state_hash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(engine::state_hash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(engine::state_hash("foobar"), 0x85944171f73967e8ull);
}

}  // namespace
