// The live engine after an edit brings in step only what the edit changed: every node, delay
// line and compiled track entry the edit did not touch stays the same object, a value of a
// device that keeps its node reaches it without a new plan, and what the session then plays
// equals what a session built from scratch from the same project plays, sample for sample.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/new_device.h"
#include "engine/graph/audio_source.h"
#include "engine/graph/automation_rt.h"
#include "engine/graph/plan.h"
#include "engine/model/ids.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/live_play.h"

// Named apart from the graph sync tests it is compiled with.
namespace incremental_sync {
namespace {

using nlohmann::json;

constexpr double k_rate = 48000.0;
constexpr double k_seconds = 0.5;

graph::AudioPtr noise(unsigned seed) {
  auto a = std::make_shared<graph::AudioSource>();
  a->channels.assign(2, std::vector<float>(static_cast<std::size_t>(k_rate * k_seconds)));
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& ch : a->channels) {
    for (float& v : ch) {
      x = x * 1664525u + 1013904223u;
      v = (static_cast<float>(x >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }
  }
  return a;
}

model::Plugin device(engine::Engine& engine, const char* type) {
  auto state = engine.lock_state();
  return engine::builtin_plugin(*state, type).value().record;
}

// `count` tracks and a bus: even tracks audio tracks playing noise, odd ones instrument tracks
// with a synth and a clip of notes; each with an EQ and a compressor, a send to the bus and a
// volume lane; every third track's compressor follows a lane of its own.
model::Project project_of(engine::Engine& engine, int count) {
  model::Project p = model::Project::new_("Edits", k_rate);
  model::Asset asset;
  asset.id = "ast_noise";
  asset.name = "noise";
  asset.path = "noise.wav";
  asset.channels = 2;
  asset.sample_rate = k_rate;
  asset.frames = static_cast<std::uint64_t>(k_rate * k_seconds);
  asset.duration = k_seconds;
  p.assets.emplace(asset.id, asset);
  model::Track bus = model::Track::new_(model::TrackKind::bus, "Bus", 0);
  bus.id = "trk_bus";
  p.tracks.push_back(bus);
  for (int i = 0; i < count; ++i) {
    const bool inst = i % 2 == 1;
    model::Track t = model::Track::new_(inst ? model::TrackKind::instrument : model::TrackKind::audio,
                                        "T" + std::to_string(i), p.tracks.size());
    t.id = "trk_" + std::to_string(i);
    t.volume_db = -18.0;
    t.sends.push_back({"trk_bus", -12.0});
    for (const char* type : {"eq", "compressor"}) {
      model::Plugin fx = device(engine, type);
      fx.id = "fx_" + std::string(type) + std::to_string(i);
      t.chain.push_back(std::move(fx));
    }
    if (inst) {
      model::Plugin synth = device(engine, "synth");
      synth.id = "fx_synth" + std::to_string(i);
      t.instrument = std::move(synth);
      std::vector<model::Note> notes;
      for (int n = 0; n < 4; ++n)
        notes.push_back({static_cast<std::uint8_t>(48 + (n * 7 + i) % 24), 100, n * 0.25, 0.2, {}});
      model::Clip clip = model::Clip::midi("Part", std::move(notes), 0.0, k_seconds);
      clip.id = "clip_" + std::to_string(i);
      t.clips.push_back(std::move(clip));
    } else {
      model::Clip c;
      c.id = "clip_" + std::to_string(i);
      c.kind = model::ClipKind::audio;
      c.asset = "ast_noise";
      c.length = k_seconds;
      t.clips.push_back(std::move(c));
    }
    automation::Lane volume;
    volume.param = "volume";
    volume.points = {{0.0, -18.0, automation::Curve::linear, 0.0},
                     {k_seconds, -24.0, automation::Curve::linear, 0.0}};
    t.automation.lanes.push_back(std::move(volume));
    if (i % 3 == 0) {
      automation::Lane threshold;
      threshold.param = "fx:fx_compressor" + std::to_string(i) + ":threshold_db";
      threshold.points = {{0.0, -10.0, automation::Curve::linear, 0.0},
                          {k_seconds, -30.0, automation::Curve::linear, 0.0}};
      t.automation.lanes.push_back(std::move(threshold));
    }
    p.tracks.push_back(std::move(t));
  }
  return p;
}

std::shared_ptr<engine::Engine> open(const model::Project& project) {
  auto e = setup::new_engine(k_rate);
  e->put_audio("ast_noise", noise(7));
  auto state = e->lock_state();
  state->project = project;
  engine::sync_graph(*state, e->shared());
  return e;
}

// What the live session holds, by id: every node, and per plan track the pieces compiled for it.
struct Held {
  std::map<std::string, graph::NodePtr> nodes;
  std::map<std::string, const graph::PTrack*> tracks;
  graph::PlanPtr plan;
};

Held held(engine::Engine& e) {
  Held h;
  auto state = e.lock_state();
  for (const auto& [id, node] : state->nodes) h.nodes.emplace(id, node);
  h.plan = e.shared().plan.published();
  for (const graph::PTrack& t : h.plan->tracks) h.tracks.emplace(t.id, &t);
  return h;
}

// Whether a plan track entry is the one compiled before: the same delay line, automation
// and event list (the renderer hears a changed list by its id).
bool same_entry(const graph::PTrack& a, const graph::PTrack& b) {
  return a.pdc.line == b.pdc.line && a.automation == b.automation && a.events.id == b.events.id &&
         a.chain == b.chain && a.rt == b.rt;
}

// The whole mix of the live plan against the same project built from scratch.
void expect_sounds_like_a_fresh_build(engine::Engine& edited) {
  auto fresh = open(edited.project());
  const engine::Bounce a = test::play_live(edited, 0.0, k_seconds, k_rate);
  const engine::Bounce b = test::play_live(*fresh, 0.0, k_seconds, k_rate);
  ASSERT_EQ(a.left.size(), b.left.size());
  std::size_t differ = 0;
  float loudest = 0;
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    differ += a.left[i] != b.left[i] || a.right[i] != b.right[i];
    loudest = std::max(loudest, std::abs(a.left[i]));
  }
  EXPECT_GT(loudest, 0.001f);
  EXPECT_EQ(differ, 0u);
}

TEST(IncrementalSync, AKnobTurnKeepsEveryNodeAndPlanAndSoundsLikeAFullRebuild) {
  auto e = open(project_of(*setup::new_engine(k_rate), 100));
  const Held before = held(*e);
  ASSERT_EQ(before.nodes.size(), 250u);
  auto r = e->command(
      "fx_set", {{"target", "trk_41"}, {"plugin", "fx_compressor41"}, {"params", {{"threshold_db", -31.0}}}});
  ASSERT_TRUE(r.ok()) << r.error();
  const Held after = held(*e);
  // No device was made again, and the value went to the node without a plan being compiled.
  EXPECT_EQ(after.nodes, before.nodes);
  EXPECT_EQ(after.plan, before.plan);
  EXPECT_EQ(after.nodes.at("fx_compressor41")->params->values.at("threshold_db"), -31.0);
  expect_sounds_like_a_fresh_build(*e);
}

TEST(IncrementalSync, AFaderMoveCompilesOnlyItsTrack) {
  auto e = open(project_of(*setup::new_engine(k_rate), 100));
  const Held before = held(*e);
  auto r = e->command("track_set", {{"track", "trk_41"}, {"volume_db", -7.0}});
  ASSERT_TRUE(r.ok()) << r.error();
  const Held after = held(*e);
  EXPECT_EQ(after.nodes, before.nodes);
  ASSERT_NE(after.plan, before.plan);
  for (const auto& [id, entry] : after.tracks) {
    EXPECT_EQ(same_entry(*entry, *before.tracks.at(id)), id != "trk_41") << id;
    // An untouched track's entry is the very object of the plan before, not a copy of it.
    EXPECT_EQ(entry == before.tracks.at(id), id != "trk_41") << id;
  }
  expect_sounds_like_a_fresh_build(*e);
}

// Each edit on a fresh session of 12 tracks, then the session against one built from scratch
// from the edited project; the devices the edit did not reach keep their nodes.
TEST(IncrementalSync, EditsSoundLikeAFullRebuild) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, json>> commands;
  };
  const json eq_gain = {{"target", "trk_4"}, {"plugin", "fx_eq4"}, {"params", {{"b2_gain", 6.0}}}};
  const json fader = {{"track", "trk_2"}, {"volume_db", -3.0}, {"pan", 0.4}};
  const json point = {{"target", "trk_4"},
                      {"plugin", "fx_compressor4"},
                      {"param", "threshold_db"},
                      {"points", json::array({json{{"time", 0.1}, {"value", -25.0}}})}};
  const json notes = {{"clip", "clip_7"},
                      {"notes", json::array({json{{"pitch", 60}, {"start", 0.0}, {"length", 0.3}}})}};
  const std::vector<Case> cases = {
      {"knob", {{"fx_set", eq_gain}}},
      {"automated knob",
       {{"fx_set", json{{"target", "trk_3"}, {"plugin", "fx_compressor3"}, {"params", {{"ratio", 8.0}}}}}}},
      {"instrument knob",
       {{"fx_set", json{{"target", "trk_5"}, {"plugin", "fx_synth5"}, {"params", {{"cutoff", 900.0}}}}}}},
      {"bypass", {{"fx_set", json{{"target", "trk_2"}, {"plugin", "fx_eq2"}, {"bypass", true}}}}},
      {"fader", {{"track_set", fader}}},
      {"automation point", {{"automation_set", point}}},
      {"notes", {{"midi_notes_set", notes}}},
      {"device added", {{"fx_add", json{{"target", "trk_6"}, {"type", "compressor"}}}}},
      {"device removed", {{"fx_remove", json{{"target", "trk_6"}, {"plugin", "fx_eq6"}}}}},
      {"devices reordered",
       {{"fx_move", json{{"target", "trk_8"}, {"plugin", "fx_compressor8"}, {"index", 0}}}}},
      {"sidechain",
       {{"fx_sidechain", json{{"target", "trk_2"}, {"plugin", "fx_compressor2"}, {"source", "trk_4"}}}}},
      {"track added", {{"track_add", json{{"kind", "audio"}, {"name", "New"}}}}},
      {"track removed", {{"track_remove", json{{"track", "trk_3"}}}}},
      {"tempo", {{"project_set", json{{"bpm", 97}}}}},
      {"undone", {{"track_set", fader}, {"undo", json::object()}}},
      {"redone", {{"fx_set", eq_gain}, {"undo", json::object()}, {"redo", json::object()}}},
  };
  const model::Project project = project_of(*setup::new_engine(k_rate), 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = open(project);
    const Held before = held(*e);
    for (const auto& [name, args] : c.commands) {
      auto r = e->command(name, args);
      ASSERT_TRUE(r.ok()) << name << ": " << r.error();
    }
    const Held after = held(*e);
    std::size_t kept = 0;
    for (const auto& [id, node] : after.nodes) {
      const auto was = before.nodes.find(id);
      kept += was != before.nodes.end() && was->second == node;
    }
    // Every device still in the project kept its node.
    std::size_t present = 0;
    for (const auto& [id, node] : before.nodes) present += after.nodes.contains(id);
    EXPECT_EQ(kept, present);
    expect_sounds_like_a_fresh_build(*e);
  }
}

// Two audio tracks playing noise, each with a compressor keyed from a bus ("T" from "Z",
// "K" from "Y"), and the two buses. Each waits for its key: the order is Y, K, Z, T.
model::Project linked_project(engine::Engine& engine) {
  model::Project p = project_of(engine, 0);
  p.tracks.clear();
  const auto audio_track = [&](const char* id, const char* key) {
    model::Track t = model::Track::new_(model::TrackKind::audio, id, p.tracks.size());
    t.id = id;
    t.volume_db = -12.0;
    model::Plugin fx = device(engine, "compressor");
    fx.id = std::string("fx_c") + id;
    fx.sidechain = model::SideKey{key, false};
    t.chain.push_back(std::move(fx));
    model::Clip c;
    c.id = std::string("clip_") + id;
    c.kind = model::ClipKind::audio;
    c.asset = "ast_noise";
    c.length = k_seconds;
    t.clips.push_back(std::move(c));
    p.tracks.push_back(std::move(t));
  };
  audio_track("trk_t", "trk_z");
  audio_track("trk_k", "trk_y");
  for (const char* id : {"trk_y", "trk_z"}) {
    model::Track bus = model::Track::new_(model::TrackKind::bus, id, p.tracks.size());
    bus.id = id;
    p.tracks.push_back(std::move(bus));
  }
  return p;
}

std::vector<std::string> plan_order(engine::Engine& e) {
  std::vector<std::string> out;
  for (const graph::PTrack& t : e.shared().plan.published()->tracks) out.push_back(t.id);
  return out;
}

// The processing order is kept between edits only while no track's links change: an edit of
// a send, an output or a key orders the tracks again, as a fresh build would.
TEST(IncrementalSync, ALinkChangeOrdersTheTracksAgain) {
  struct Case {
    const char* name;
    const char* command;
    json args;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {"fader", "track_set", {{"track", "trk_t"}, {"volume_db", -6.0}}, {"trk_y", "trk_k", "trk_z", "trk_t"}},
      {"send added",
       "track_set",
       {{"track", "trk_t"}, {"sends", json::array({json{{"bus", "trk_y"}}})}},
       {"trk_z", "trk_t", "trk_y", "trk_k"}},
      {"output routed",
       "track_set",
       {{"track", "trk_t"}, {"output", "trk_y"}},
       {"trk_z", "trk_t", "trk_y", "trk_k"}},
      {"sidechain set",
       "fx_sidechain",
       {{"target", "trk_k"}, {"plugin", "fx_ctrk_k"}, {"source", "trk_z"}},
       {"trk_y", "trk_z", "trk_t", "trk_k"}},
  };
  const model::Project project = linked_project(*setup::new_engine(k_rate));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = open(project);
    ASSERT_EQ(plan_order(*e), (std::vector<std::string>{"trk_y", "trk_k", "trk_z", "trk_t"}));
    // A fader move first, so that the order the edit finds is one kept from an edit before.
    auto first = e->command("track_set", {{"track", "trk_k"}, {"volume_db", -9.0}});
    ASSERT_TRUE(first.ok()) << first.error();
    auto r = e->command(c.command, c.args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(plan_order(*e), c.order);
    EXPECT_EQ(plan_order(*open(e->project())), c.order);
    expect_sounds_like_a_fresh_build(*e);
  }
}

}  // namespace
}  // namespace incremental_sync
